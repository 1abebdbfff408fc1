#pragma once
// NFavorEntry: the naming sheet of a new favourite ("FavoriteMgr"): the
// proposed title to edit, or the path itself as the title. The choice is
// remembered (the preference FavorPrefStatic).
#include <QString>

#include "services/NSheet.h"

class QLineEdit;
class QLabel;
class QRadioButton;

class NFavorEntry : public NSheet {
public:
    explicit NFavorEntry(QWidget* parent = nullptr);
    ~NFavorEntry() override;

    void SetEdit(const QString& name, const QString& path);
    // 1 the typed name, 2 the path.
    void RadioChanged(int tag);
    int Choice() const;
    // The chosen title once OK was pressed.
    const QString& Name() const { return iName; }

    QLineEdit* iFavorName = nullptr;
    QLabel* iStatic = nullptr;
    QRadioButton* iRadioName = nullptr;
    QRadioButton* iRadioPath = nullptr;

private:
    void ButtonPressed(int tag);

    QString iName;
};
