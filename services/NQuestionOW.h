#pragma once
// NQuestionOW: the file-exists sheet. It shows where the new and the
// existing item are, their sizes and dates side by side (what differs in
// red), and ends with Replace 1, Skip 8, Resume 64 or Cancel 2; with
// "the same for all" ticked 4, 16, 128 or 79; Replace with an edited name
// ends with 0 and the new name in iName. The state of the box carries over
// to the next sheet ("QOWCheck").
#include <QString>

#include <cstdint>

#include "OverwriteQuestion.h"
#include "platform/ui/PSheet.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class NQuestionOW : public PSheet {
public:
    static constexpr int kReplace = 1;
    static constexpr int kCancel = 2;
    static constexpr int kSkip = 8;
    static constexpr int kResume = 64;

    explicit NQuestionOW(QWidget* parent = nullptr);

    // format takes the item's name and folder as its two arguments. False
    // when the record cannot be read.
    bool SetMessage(const std::string& format, const COverwriteRecord* record, const QString& folder);
    // Folders: no sizes to compare.
    void SetUndefinedSizes();
    // A folder that exists takes the new items in: Replace is titled Merge.
    void SetFolderItem();
    void SetButtons(uint32_t mask);
    void ApplyForAll();
    void ButtonPressed(int tag);
    bool iApplyAll() const;
    void setIApplyAll(bool on);

    QString iName; // the item's name; after a rename the new name
    QCheckBox* iCheck = nullptr;
    QPushButton* iReplaceBt = nullptr;
    QPushButton* iSkipBt = nullptr;
    QPushButton* iResumeBt = nullptr;
    QPushButton* iCancelBt = nullptr;
    QLabel* iMessage1 = nullptr;
    QLabel* iMessage2 = nullptr;
    QLabel* iIcon = nullptr;
    QLabel* iMessage = nullptr;
    QLabel* iSize1 = nullptr;
    QLabel* iSize2 = nullptr;
    QLabel* iDate1 = nullptr;
    QLabel* iDate2 = nullptr;
    QLineEdit* iNewName = nullptr;

protected:
    // Escape is Cancel.
    void reject() override { ButtonPressed(kCancel); }
    // The sheet stays centred over its window, also when the window gets
    // its place or moves after the sheet opened.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NameEdited(const QString& text);
    void CentreOverWindow();
    const char* iReplaceKey = "BtnReplace";
};
