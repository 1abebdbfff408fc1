/*
 * Turns each request of the document into a sheet on iWindow and passes the sheet's end back
 * through the caller's callback. A method creates its sheet, fills it, then begins it, and the end
 * handler reads the fields before the sheet is freed. NNewEntry and NLoginFailed free themselves
 * through NSheet::Begin, while the file-exists sheet is freed by its handler here.
 */
#include "NWindowSheets.h"

#include <QLineEdit>

#include "NCtCAuthorize.h"
#include "NQuestion.h"
#include "NQuestionOW.h"
#include "NSheet.h"
#include "platform/ui/PSheet.h"

bool NWindowSheets::IsSheetShown() const
{
    // iWindow is a QPointer and reads as null once the window is destroyed, so the answer is then
    // false.
    return iWindow != nullptr && PSheetQueue::HasSheet(iWindow);
}

void NWindowSheets::ShowQuestion(const std::string& text, uint32_t buttons, int icon,
                                 std::function<void(int code)> done, const std::string& okTitleKey,
                                 const std::string& noTitleKey)
{
    // Without a text no sheet opens, but the asker still gets its answer, a cancel, before this
    // call returns.
    if (text.empty()) {
        if (done) done(2);
        return;
    }
    // An empty key becomes a null pointer. The other pointers refer to the strings of the caller
    // and hold only as long as those do.
    NQuestion::ShowSheet(text, buttons, icon, iWindow, std::move(done),
                         okTitleKey.empty() ? nullptr : okTitleKey.c_str(),
                         noTitleKey.empty() ? nullptr : noTitleKey.c_str());
}

void NWindowSheets::ShowValuePrompt(const std::string& prompt, bool secure,
                                    std::function<void(int code, const std::string& value)> done)
{
    auto* sheet = new NNewEntry(QString::fromStdString(prompt), secure, iWindow);
    // The handler may use the bare sheet pointer because NSheet::Begin deletes the sheet only some
    // time after done has returned.
    sheet->Begin(iWindow, [sheet, done](int code) {
        if (done) done(code, code == 1 ? sheet->Text().toStdString() : std::string());
    });
}

void NWindowSheets::ShowEntry(const QString& prompt, const QString& tip, const QString& text,
                              std::function<void(int code, const QString& value)> done)
{
    auto* sheet = new NNewEntry(prompt, false, iWindow);
    sheet->iNewEntryField->setToolTip(tip);
    sheet->iNewEntryField->setText(text);
    // With the text selected, the first key typed replaces it.
    sheet->iNewEntryField->selectAll();
    sheet->Begin(iWindow, [sheet, done](int code) {
        if (done) done(code, code == 1 ? sheet->Text() : QString());
    });
}

void NWindowSheets::ShowLogin(const std::string& user, const std::string& password,
                              const std::string& replyText,
                              std::function<void(int, const std::string&, const std::string&, bool)> done)
{
    auto* sheet = new NLoginFailed(QString::fromStdString(user), QString::fromStdString(password),
                                   QString::fromStdString(replyText), iWindow);
    if (!iCanRemember) sheet->DisableAddToAB();
    // The fields are passed on after a cancel too, so done must go by the code and not by whether
    // the values are empty.
    sheet->Begin(iWindow, [sheet, done](int code) {
        if (done)
            done(code, sheet->User().toStdString(), sheet->Password().toStdString(),
                 sheet->iRememberUserPass());
    });
}

void NWindowSheets::ShowPeerLogin(const std::string& user, const std::string& password,
                                  std::function<void(int, const std::string&, const std::string&)> done)
{
    auto* sheet = new NCtCAuthorize(iWindow);
    sheet->SetUser(user.c_str(), password.c_str());
    sheet->Begin(iWindow, [sheet, done](int code) {
        if (done) done(code, sheet->iUserS.toStdString(), sheet->iPassS.toStdString());
    });
}

void NWindowSheets::ShowFileExists(const SFileExistsAsk& ask,
                                   std::function<void(int code, const std::string& newName)> done)
{
    auto* sheet = new NQuestionOW(iWindow);
    if (!sheet->SetMessage(ask.format, &ask.record, QString::fromStdString(ask.folder))) {
        // The sheet was never begun, so no end handler will free it. done runs inside this call,
        // not later.
        delete sheet;
        done(4, "");
        return;
    }
    if (ask.folderItem) {
        sheet->SetUndefinedSizes();
        sheet->SetFolderItem();
    }
    sheet->SetButtons(ask.buttons);
    // A sheet that goes with its window ends with 2 and is no longer read.
    QPointer<NQuestionOW> alive(sheet);
    // The codes pass unchanged, because 0, 4, 8 and the others each mean something to the asker.
    // The name is copied out before done runs, and alive is tested again afterwards because done
    // may itself bring the sheet down. deleteLater waits until the sheet's own code has returned.
    sheet->BeginSheet(iWindow, [alive, done](int code) {
        const std::string name = alive && code == 0 ? alive->iName.toStdString() : std::string();
        done(alive ? code : 2, name);
        if (alive) alive->deleteLater();
    });
}
