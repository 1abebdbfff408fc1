#pragma once
// NGoToFolder: the one-line sheet of the Go To Folder command and of the
// raw command: a prompt, the entry field (focused once the sheet shows), an
// optional Browse button and Cancel. It ends with kGo, kBrowse or kCancel;
// iName holds the entered text from then on. With a folder check, Go ends
// the sheet only when the check accepts the text; otherwise the check has
// written its complaint into iMessage, which the next edit clears.
#include <QString>

#include <functional>

#include "NSheet.h"

class QLabel;
class QLineEdit;
class QPushButton;

class NGoToFolder : public NSheet {
public:
    static constexpr int kGo = 1;
    static constexpr int kCancel = 2;
    static constexpr int kBrowse = 3;

    // goKey: the string key of the first button; browse: a Browse button.
    NGoToFolder(const QString& prompt, const QString& text, const char* goKey, bool browse,
                QWidget* parent = nullptr);
    // Begins on window; done runs once with the code. The sheet deletes
    // itself shortly after its end.
    void BeginGoTo(QWidget* window, std::function<void(int code, const QString& name)> done);

    QLineEdit* iNewEntryField = nullptr;
    QLabel* iPrompt = nullptr;
    QPushButton* iGo = nullptr;
    QPushButton* iBrowse = nullptr; // null without Browse
    QLabel* iMessage = nullptr;
    QString iName;
    std::function<bool(const QString& name, QLabel* message)> iCheckFolder;

protected:
    void showEvent(QShowEvent* event) override;
};
