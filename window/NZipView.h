#pragma once
// NZipView: the options of a new archive, asked before its file is chosen:
// the kind (tags 1 tar, 2 tgz, 4 zip, 5 tbz), the compression level of a
// zip with its value, and a password switch and field that stay off: an
// archive packed from here never gets a password.
#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

class NZipView : public QDialog {
public:
    explicit NZipView(QWidget* parent);

    // The tags of the controls, as ZipActions takes them.
    static constexpr int kTypeTag = 1;
    static constexpr int kPassSwitchTag = 3;
    static constexpr int kLevelTag = 4;
    // Brings the controls in line after the control of the tag changed.
    void ZipActions(int tag);

    // The chosen kind (the tag of the chosen item).
    int Type() const;
    void SetType(int tag);
    // The archive's parameters: for a zip, its level.
    std::vector<std::string> Params() const;
    // The name a new archive of the kind is offered under: the first item's
    // display name with its extension replaced by the kind's.
    static QString PackName(const QString& displayName, int type);
    // The extension of the kind ("zip", "tgz", "tar", "tbz").
    static QString Extension(int type);

    QComboBox* iZipType = nullptr;
    QSlider* iZipComprLevel = nullptr;
    QLabel* iZipComprLevelValue = nullptr;
    QCheckBox* iZipPassSwitch = nullptr;
    QLineEdit* iZipPassword = nullptr;
};
