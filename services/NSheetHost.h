#pragma once
// The sheets that the connection document opens on its window: questions
// and error alerts, one-line value prompts and the login sheet. The window
// implements it over its sheet queue (one sheet at a time, later ones wait);
// each end callback runs once, on the main thread, when the sheet ends.
#include <cstdint>
#include <functional>
#include <string>

#include "OverwriteQuestion.h"

// What the file-exists sheet shows: the question's format (name and folder
// as arguments), the item's record, and the button mask of the asker.
struct SFileExistsAsk {
    std::string format;
    COverwriteRecord record;
    std::string folder;
    uint32_t buttons = 0;
    bool folderItem = false; // a folder: no sizes to compare
};

class NSheetHost {
public:
    virtual ~NSheetHost() = default;

    // True while the window shows a sheet (a question then waits).
    virtual bool IsSheetShown() const = 0;
    // A question or error alert with the button mask and icon number; done
    // gets the code of the pressed button. okTitleKey and noTitleKey, when
    // not empty, title the OK and the No button for this alert only.
    virtual void ShowQuestion(const std::string& text, uint32_t buttons, int icon,
                              std::function<void(int code)> done, const std::string& okTitleKey = "",
                              const std::string& noTitleKey = "") = 0;
    // A value prompt (secure: a password field); done gets 1 with the text,
    // or 2.
    virtual void ShowValuePrompt(const std::string& prompt, bool secure,
                                 std::function<void(int code, const std::string& value)> done) = 0;
    // The login sheet with user and password filled in; done gets 1 with the
    // new values and whether they are to be remembered, or 2.
    virtual void ShowLogin(
        const std::string& user, const std::string& password, const std::string& replyText,
        std::function<void(int code, const std::string& user, const std::string& password, bool remember)>
            done) = 0;
    // The peer-login sheet of another copy's sharing server, filled with
    // user and password; done gets 1 with the typed values, or 2. A host
    // without the sheet cancels.
    virtual void
    ShowPeerLogin(const std::string& user, const std::string& password,
                  std::function<void(int code, const std::string& user, const std::string& password)> done)
    {
        (void)user;
        (void)password;
        done(2, "", "");
    }
    // The file-exists sheet; done gets its code (1, 8, 64, 2; 4, 16, 128, 79
    // for all; 0 with the new name). A record the sheet cannot read ends at
    // once with 4. A host without the sheet cancels.
    virtual void ShowFileExists(const SFileExistsAsk& ask,
                                std::function<void(int code, const std::string& newName)> done)
    {
        (void)ask;
        done(2, "");
    }
};
