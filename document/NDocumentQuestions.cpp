#include <QPointer>
// The engine's questions of a pane's workers, and the sheet answers of the
// document. Every question gets exactly one answer: now, from the end of
// its sheet, or 2 when the window closes or the client goes first.
#include <algorithm>
#include <cstring>

#include "CPortComm.h"
#include "EServerProtocol.h"
#include "Localization.h"
#include "NDocument.h"
#include "QuestionButtons.h"
#include "QuestionRules.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "cloud/NBaseClient.h"

using xstring::Text;

using tarvo::foundation::UserDefaults;

uint64_t NDocument::Wait(CPortComm* port, NDocumentPane* pane)
{
    const uint64_t id = iNextQuestion++;
    iWaiting.push_back({ id, port, pane });
    return id;
}

bool NDocument::Answer(uint64_t question, uint32_t code, const std::string& bytes, bool withZero)
{
    for (auto it = iWaiting.begin(); it != iWaiting.end(); ++it) {
        if (it->id != question)
            continue;
        CPortComm* port = it->port;
        iWaiting.erase(it);
        const uint32_t length = static_cast<uint32_t>(bytes.size() + (withZero ? 1 : 0));
        port->SetAnswer(
            code, bytes.empty() && !withZero ? 0 : length, bytes.empty() && !withZero ? nullptr : bytes.c_str());
        return true;
    }
    return false;
}

void NDocument::AnswerAllOf(CPortComm* port)
{
    for (auto it = iWaiting.begin(); it != iWaiting.end();) {
        if (it->port == port) {
            CPortComm* asking = it->port;
            it = iWaiting.erase(it);
            asking->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        } else {
            ++it;
        }
    }
}

void NDocument::AnswerAll()
{
    while (!iWaiting.empty())
        AnswerAllOf(iWaiting.front().port);
}

void NDocument::RunCloudSignIn(NDocumentPane* brws, NBaseClient* partner, CPortComm* sender)
{
    // The partner signs in through the user's browser; the question waits
    // like a sheet's and is answered 1 when the sign-in succeeded. The kept
    // sign-in (a secret-store reference) becomes the record's password.
    const uint64_t waiting = Wait(sender, brws);
    QPointer<NDocument> self(this);
    partner->RunSigninThenHandler(
        nullptr, [self, waiting, brws](const std::optional<SSignInError>& error,
                                       const std::optional<std::string>& persistence, NBaseClient* signedIn) {
            if (!self)
                return;
            const bool stillWaiting = std::any_of(self->iWaiting.begin(), self->iWaiting.end(),
                                                  [waiting](const SWaitingQuestion& w) { return w.id == waiting; });
            if (!stillWaiting)
                return;  // answered already (the pane or the window went away)
            if (!error && persistence) {
                brws->iConnectInfo.iPass = persistence->c_str();
                const std::optional<std::string> user = signedIn ? signedIn->SignedInUsername() : std::nullopt;
                if (user)
                    brws->iConnectInfo.iUser = user->c_str();
            }
            self->Answer(waiting, error ? WENX_ANSWER_CANCEL : WENX_ANSWER_REPLACE, "", false);
        });
}

bool NDocument::ReadQuestion(const CPortMessage& message, ROzoClient* client, SAskedQuestion& out)
{
    const SQuestion* question = CPortComm::QuestionOf(message);
    if (client == nullptr || question == nullptr || CPortComm::QuestionPort(message) == nullptr)
        return false;
    out.code = static_cast<uint32_t>(question->code);
    out.buttons = question->buttons;
    out.hasDetail = !std::holds_alternative<std::monostate>(question->detail);
    if (const std::string* text = question->Detail<std::string>())
        out.text = *text;
    else if (const CString* name = question->Detail<CString>())
        out.text = PStringToUTF8(name->Get());
    else if (const COverwriteRecord* record = question->Detail<COverwriteRecord>())
    {
        out.text = record->empty() ? std::string() : PStringToUTF8((*record)[0].Get());
        out.record = *record;
    }
    else if (CFileInfoList* const* list = question->Detail<CFileInfoList*>())
        out.list = *list;
    else if (const int64_t* number = question->Detail<int64_t>())
        out.number = *number;
    else if (NBaseClient* const* partner = question->Detail<NBaseClient*>())
        out.partner = *partner;
    return true;
}

void NDocument::ShowFtpClientMessage(
    NDocumentPane* brws, int32_t type, const SAskedQuestion& question, CPortComm* sender)
{
    const bool hasDetail = question.hasDetail;
    if (sender == nullptr)
        return;
    auto answerNow = [sender](uint32_t code) { sender->SetAnswer(code, 0, nullptr); };
    // No one to ask.
    if (iSheets == nullptr || iWindowIsClosing || brws == nullptr) {
        answerNow(WENX_ANSWER_CANCEL);
        return;
    }
    // One question per window: the worker asks again in 100 ms.
    if (iSheets->IsSheetShown()) {
        answerNow(WENX_ANSWER_ASK_AGAIN);
        return;
    }
    // Local copies and archives ask through their own owners (not in this
    // window yet).
    if (type != WENX_PORT_CLIENT || !brws->iFtp || sender != brws->iFtp.get()) {
        answerNow(WENX_ANSWER_CANCEL);
        return;
    }
    ROzoClient* client = brws->iFtp.get();
    if (client->IsStopping()) {
        answerNow(WENX_ANSWER_CANCEL);
        return;
    }
    const uint32_t code = question.code;
    if (code == FtpGetCLT) {
        AnswerCopySource(question, sender);
        return;
    }
    if ((code == FtpDropboxSignIn || code == FtpGoogleSignIn) && question.partner != nullptr) {
        RunCloudSignIn(brws, question.partner, sender);
        return;
    }
    uint32_t buttons = question.buttons;
    const SQuestionRoute route = RouteQuestion(code);
    const bool videoServer = brws->iConnectInfo.iProtocol == PROTOCOL_YOUTUBE;
    std::string suffix = QuestionSuffix(code, type, buttons, videoServer);
    int icon = route.icon;

    switch (route.action) {
    case EQuestionAction::AnswerNow:
    case EQuestionAction::FoundFile:
    case EQuestionAction::FileRemoved:
    case EQuestionAction::FileReady: answerNow(route.answer); return;
    case EQuestionAction::SetSize:
    case EQuestionAction::SetSizeOpposite:
        ShowFolderSizes(route.action == EQuestionAction::SetSize ? brws : brws->iOppositeBrowser, question.list);
        answerNow(route.answer);
        return;
    case EQuestionAction::AccountName:
        // The account a cloud sign-in found becomes the record's user.
        if (!question.text.empty())
            brws->iConnectInfo.iUser = question.text.c_str();
        answerNow(route.answer);
        return;
    case EQuestionAction::SaveFirewall:
        if (hasDetail)
            brws->iConnectInfo.SetFire(static_cast<uint16_t>(question.number));
        answerNow(1);
        return;
    case EQuestionAction::Exists:
        if (!UserDefaults::Standard().Bool("warnExisting", true) || !hasDetail) {
            answerNow(4);
            return;
        }
        if (question.record) {
            AskFileExists(brws, question, sender);
            return;
        }
        break;
    case EQuestionAction::Certificate: {
        if (!hasDetail) {
            answerNow(WENX_ANSWER_CANCEL);
            return;
        }
        // A certificate that failed the check, or an unknown host key: the
        // client's text names host, port, the reason or key type, and the
        // SHA-256 fingerprint; "Connect" or "Cancel".
        // An unknown SSH host key is a plain question; a certificate that
        // failed its check is a warning.
        const std::string text = question.text;
        const int icon = brws->iConnectInfo.iProtocol == PROTOCOL_SFTP ? kIconQuestion : 2;
        const uint64_t id = Wait(sender, brws);
        iSheets->ShowQuestion(
            text, kQYes | kQCancel, icon,
            [this, self = QPointer<NDocument>(this), id](int pressed) {
                if (!self)
                    return;
                Answer(id, pressed == 1 ? 1 : 2, "", false);
            },
            "BtnConnect");
        return;
    }
    case EQuestionAction::ValuePrompt: {
        std::string prompt = route.key != nullptr ? PLocalization::LookupUTF8(route.key) : std::string();
        if (route.key == nullptr && code == FtpUserPassSshErr)
            prompt = question.text;
        const uint64_t id = Wait(sender, brws);
        iSheets->ShowValuePrompt(
            prompt, route.secure, [this, self = QPointer<NDocument>(this), id](int pressed, const std::string& value) {
                if (!self)
                    return;
                if (pressed == 1)
                    Answer(id, 1, value, true);
                else
                    Answer(id, WENX_ANSWER_CANCEL, "", false);
            });
        return;
    }
    case EQuestionAction::LoginSheet: {
        const std::string password = question.text;
        const uint64_t id = Wait(sender, brws);
        iSheets->ShowLogin("", password, "",
            [this, self = QPointer<NDocument>(this), brws, id](
                int pressed, const std::string& user, const std::string& pass, bool) {
                if (!self)
                    return;
                UserPassRetype(brws, pressed, user, pass, false, id);
            });
        return;
    }
    case EQuestionAction::Message: break;
    }

    // Message sheets.
    std::string text;
    if (route.action == EQuestionAction::Exists) {
        // A name without a record: the message with the client's buttons.
        text = FormatWithArguments(PLocalization::LookupUTF8(route.key), question.text);
    } else if (code == FtpReplyErr) {
        const bool toOpen = brws->iAsyncCommand == WENX_CMD_GET_TO_OPEN;
        buttons = ReplyErrorButtons(buttons, toOpen);
        const std::string reply = hasDetail ? question.text : "Transfer error.";
        text = FormatWithArguments(
            PLocalization::LookupUTF8("MsgReplyErr2"), DisplayFromServer(brws, reply.c_str()).toStdString(), suffix);
    } else if (code == FtpAborArr && !hasDetail) {
        answerNow(WENX_ANSWER_CANCEL);
        return;
    } else {
        if (code == FtpDiskFullErr)
            DiskFullSuffixAndIcon(buttons, suffix, icon);
        const std::string name = question.text;
        text = QuestionMessage(code, name, suffix, buttons, type);
    }
    if (code != FtpReplyErr && brws->iAsyncCommand == WENX_CMD_GET_TO_OPEN) {
        // A download to open is not stopped for a question: the worker is
        // answered at once and the message is only shown.
        answerNow(WENX_ANSWER_CANCEL);
        iSheets->ShowQuestion(text, kQCancel, icon, [](int) {});
        return;
    }
    const uint64_t id = Wait(sender, brws);
    iSheets->ShowQuestion(text, buttons, icon, [this, self = QPointer<NDocument>(this), id](int pressed) {
        if (!self)
            return;
        Answer(id, AnswerForReturnCode(pressed, false), "", false);
    });
}

void NDocument::UserPassRetype(NDocumentPane* brws, int returnCode, const std::string& user,
    const std::string& password, bool afterFinishedCommand, uint64_t question)
{
    if (returnCode == 1 && HasPane(brws)) {
        brws->iConnectInfo.iUser = user.c_str();
        // An empty password stays empty.
        brws->iConnectInfo.iPass = password.empty() ? "\n" : password.c_str();
    }
    if (afterFinishedCommand) {
        if (returnCode != 1 || !HasPane(brws)) {
            if (HasPane(brws))
                SetDisconnectedState(brws);
            return;
        }
        brws->iConnecting = true;
        if (brws->iConnectInfo.iProtocol == PROTOCOL_SFTP) {
            if (brws->iFtp && brws->iFtp->iConnected.Get())
                SetDisconnectedState(brws);
            ConnectFtpClientForBrowser(brws);
            return;
        }
        const std::string pass = password.empty() ? "\n" : password;
        const std::string account = Text(brws->iConnectInfo.iAcct);
        const char* arguments[3] = { user.c_str(), pass.c_str(), account.c_str() };
        if (!BeginAsyncCommand(WENX_CMD_LOGIN, arguments, brws))
            SetDisconnectedState(brws);
        return;
    }
    if (returnCode == 1) {
        std::string bytes = user + "\n" + (password.empty() ? "\n" : password);
        if (bytes.size() > 1023)
            bytes.resize(1023);
        Answer(question, 1, bytes, false);
    } else {
        Answer(question, WENX_ANSWER_CANCEL, "", false);
    }
}

void NDocument::ReconnectAnswer(NDocumentPane* brws, int returnCode, bool storeCommand)
{
    if (brws == nullptr || !HasPane(brws))
        return;
    if (returnCode != 1 || !brws->iFtp) {
        SetDisconnectedState(brws);
        return;
    }
    ROzoClient* client = brws->iFtp.get();
    if (storeCommand && !brws->iMakeingStoredCmd)
        client->StoreCommand();
    brws->StoreSelectRemoteOn();
    if (client->iUserName.GetLength() > 0)
        brws->iConnectInfo.iUser = client->iUserName;
    // A password kept in the secret store stays a reference in the record.
    const bool reference = tarvo::foundation::SecretStore::IsReference(Text(brws->iConnectInfo.iPass));
    if (reference)
        ;
    else if (client->iPassword.GetLength() > 0)
        brws->iConnectInfo.iPass = client->iPassword;
    else if (brws->iConnectInfo.iPass.GetLength() == 0 && brws->iConnectInfo.iUser.GetLength() > 0)
        brws->iConnectInfo.iPass = "\n";
    brws->SetChangeDirAfterLogin(brws->iRemotePath);
    ConnectFtpClientForBrowser(brws);
}
