#pragma once
// The sheets of the document, shown on its window through the window's
// sheet queue.
#include <QPointer>
#include <QWidget>

#include "NSheetHost.h"

class NWindowSheets : public NSheetHost {
public:
    explicit NWindowSheets(QWidget* window) : iWindow(window) {}

    bool IsSheetShown() const override;
    void ShowQuestion(const std::string& text, uint32_t buttons, int icon, std::function<void(int code)> done,
                      const std::string& okTitleKey = "", const std::string& noTitleKey = "") override;
    void ShowValuePrompt(const std::string& prompt, bool secure,
                         std::function<void(int code, const std::string& value)> done) override;
    void ShowLogin(
        const std::string& user, const std::string& password, const std::string& replyText,
        std::function<void(int code, const std::string& user, const std::string& password, bool remember)>
            done) override;
    void ShowPeerLogin(
        const std::string& user, const std::string& password,
        std::function<void(int code, const std::string& user, const std::string& password)> done) override;
    void ShowFileExists(const SFileExistsAsk& ask,
                        std::function<void(int code, const std::string& newName)> done) override;

    // A one-line entry with its tool tip, holding text (selected) at first;
    // done gets 1 with the entered text, or 2.
    void ShowEntry(const QString& prompt, const QString& tip, const QString& text,
                   std::function<void(int code, const QString& value)> done);

    // The address book has no entry for the login: the remember box is off.
    bool iCanRemember = false;

private:
    QPointer<QWidget> iWindow;
};
