#include <QPointer>
// The engine's questions of a pane's workers: the document's own branches
// (the data questions, the copy source, the cloud sign-in, the login it
// keeps); the rest go to the question desk. Every question gets exactly one
// answer: now, from the end of its sheet, or 2 when the window closes or the
// client goes first.
#include <cstring>

#include "CPortComm.h"
#include "ProtocolTable.h"
#include "Localization.h"
#include "NDocument.h"
#include "NFindFile.h"
#include "NWindowSheets.h"
#include "QuestionButtons.h"
#include "QuestionRules.h"
#include "SecretStore.h"
#include "cloud/NBaseClient.h"

using xstring::Text;

void NDocument::RunCloudSignIn(NDocumentPane* brws, NBaseClient* partner, CPortComm* sender)
{
    // The partner signs in through the user's browser; the question waits
    // like a sheet's and is answered 1 when the sign-in succeeded. The kept
    // sign-in (a secret-store reference) becomes the record's password.
    const uint64_t waiting = iDesk.Wait(sender, brws);
    QPointer<NDocument> self(this);
    partner->RunSigninThenHandler(
        nullptr, [self, waiting, brws](const std::optional<SSignInError>& error,
                                       const std::optional<std::string>& persistence, NBaseClient* signedIn) {
            if (!self) return;
            if (!self->iDesk.IsWaiting(waiting))
                return; // answered already (the pane or the window went away)
            if (!error && persistence) {
                brws->iConnectInfo.iPass = persistence->c_str();
                const std::optional<std::string> user =
                    signedIn ? signedIn->SignedInUsername() : std::nullopt;
                if (user) brws->iConnectInfo.iUser = user->c_str();
            }
            self->iDesk.Answer(waiting, error ? WENX_ANSWER_CANCEL : WENX_ANSWER_REPLACE);
        });
}

bool NDocument::ReadQuestion(const CPortMessage& message, ROzoClient* client, SAskedQuestion& out)
{
    const SQuestion* question = CPortComm::QuestionOf(message);
    if (client == nullptr || question == nullptr || CPortComm::QuestionPort(message) == nullptr) return false;
    out.code = static_cast<uint32_t>(question->code);
    out.buttons = question->buttons;
    out.hasDetail = !std::holds_alternative<std::monostate>(question->detail);
    if (const std::string* text = question->Detail<std::string>())
        out.text = *text;
    else if (const CString* name = question->Detail<CString>())
        out.text = PStringToUTF8(name->Get());
    else if (const COverwriteRecord* record = question->Detail<COverwriteRecord>()) {
        out.text = record->empty() ? std::string() : PStringToUTF8((*record)[0].Get());
        out.record = *record;
    } else if (CFileInfoList* const* list = question->Detail<CFileInfoList*>())
        out.list = *list;
    else if (const int64_t* number = question->Detail<int64_t>())
        out.number = *number;
    else if (NBaseClient* const* partner = question->Detail<NBaseClient*>())
        out.partner = *partner;
    else if (FileInfoClass* const* entry = question->Detail<FileInfoClass*>())
        out.entry = *entry;
    return true;
}

void NDocument::ShowFtpClientMessage(NDocumentPane* brws, int32_t type, const SAskedQuestion& question,
                                     CPortComm* sender)
{
    if (sender == nullptr) return;
    auto answerNow = [sender](uint32_t code) { sender->SetAnswer(code, 0, nullptr); };
    // No one to ask, or one question per window: the worker asks again in
    // 100 ms.
    if (iWindowIsClosing || brws == nullptr) {
        answerNow(WENX_ANSWER_CANCEL);
        return;
    }
    if (iDesk.AnswerIfNoOneAsks(sender)) return;
    // Local copies and archives ask through their own owners (not in this
    // window yet).
    if (type != WENX_PORT_CLIENT || !brws->iFtp || sender != brws->iFtp.get() || brws->iFtp->IsStopping()) {
        answerNow(WENX_ANSWER_CANCEL);
        return;
    }
    if (AnswerOwnQuestion(brws, question, sender)) return;
    const SDeskQuestion asked{sender,
                              brws,
                              question.code,
                              question.buttons,
                              question.text,
                              question.record ? &*question.record : nullptr,
                              question.hasDetail,
                              type};
    iDesk.Ask(asked, [&](SDeskSheet& sheet, NQuestionDesk::Reply& reply) {
        return ShapeClientSheet(brws, type, question, sender, sheet, reply);
    });
}

bool NDocument::ShapeClientSheet(NDocumentPane* brws, int32_t type, const SAskedQuestion& question,
                                 CPortComm* sender, SDeskSheet& sheet, NQuestionDesk::Reply& reply)
{
    switch (sheet.action) {
    case EQuestionAction::Certificate:
        // An unknown SSH host key is a plain question; a certificate that
        // failed its check is a warning.
        if (CapabilitiesOf(brws->iConnectInfo.iProtocol).speaksSsh) sheet.icon = kIconQuestion;
        break;
    case EQuestionAction::LoginSheet:
        // An empty password stays empty (a line of its own).
        sheet.loginBytes = [](const std::string& user, const std::string& password) {
            std::string bytes = user + "\n" + (password.empty() ? "\n" : password);
            if (bytes.size() > 1023) bytes.resize(1023);
            return bytes;
        };
        OfferRemember(brws);
        reply = [this, self = QPointer<NDocument>(this), brws](const SDeskReply& ended) {
            if (!self) return;
            if (ended.remember) RememberLogin(brws, ended.pressed, ended.user, ended.password);
            KeepLogin(brws, ended.pressed, ended.user, ended.password);
        };
        break;
    case EQuestionAction::Message:
        if (question.code == FtpReplyErr) {
            const bool toOpen = brws->iAsyncCommand == WENX_CMD_GET_TO_OPEN;
            const bool videoServer = CapabilitiesOf(brws->iConnectInfo.iProtocol).videos;
            sheet.buttons = ReplyErrorButtons(question.buttons, toOpen);
            const std::string reply = question.hasDetail ? question.text : "Transfer error.";
            sheet.text =
                FormatWithArguments(PLocalization::LookupUTF8("MsgReplyErr2"),
                                    DisplayFromServer(brws, reply.c_str()).toStdString(),
                                    QuestionSuffix(question.code, type, question.buttons, videoServer));
        } else if (brws->iAsyncCommand == WENX_CMD_GET_TO_OPEN) {
            // A download to open is not stopped for a question: the worker is
            // answered at once and the message is only shown.
            sender->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
            iDesk.Inform(sheet.text, sheet.icon);
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

bool NDocument::AnswerOwnQuestion(NDocumentPane* brws, const SAskedQuestion& question, CPortComm* sender)
{
    const uint32_t code = question.code;
    if (code == FtpGetCLT) {
        AnswerCopySource(question, sender);
        return true;
    }
    if ((code == FtpDropboxSignIn || code == FtpGoogleSignIn) && question.partner != nullptr) {
        RunCloudSignIn(brws, question.partner, sender);
        return true;
    }
    if (code == FtpBBEReady && RemoteZipFetched(brws, question.entry)) {
        sender->SetAnswer(1, 0, nullptr);
        return true;
    }
    if (code == FtpBBEReady && FileReady(brws, question.entry, sender)) return true;
    const SQuestionRoute route = RouteQuestion(code);
    switch (route.action) {
    case EQuestionAction::SetSize:
    case EQuestionAction::SetSizeOpposite:
        ShowFolderSizes(route.action == EQuestionAction::SetSize ? brws : brws->iOppositeBrowser,
                        question.list);
        break;
    case EQuestionAction::AccountName:
        // The account a cloud sign-in found becomes the record's user.
        if (!question.text.empty()) brws->iConnectInfo.iUser = question.text.c_str();
        break;
    case EQuestionAction::SaveFirewall:
        if (question.hasDetail) brws->iConnectInfo.SetFire(static_cast<uint16_t>(question.number));
        break;
    case EQuestionAction::FoundFile:
    case EQuestionAction::FileRemoved:
        // The find window of the pane takes the item or the removed entries;
        // the search or the delete goes on.
        if (NFindFile* window = brws->iFindWindow) {
            if (route.action == EQuestionAction::FoundFile)
                window->AddFoundFile(question.entry);
            else
                window->FileRemoved(question.list);
        }
        sender->SetAnswer(WENX_ANSWER_REPLACE, 0, nullptr);
        return true;
    default:
        return false;
    }
    sender->SetAnswer(route.answer, 0, nullptr);
    return true;
}

std::function<void(const CServerInfo&, const std::string&, const std::string&)> NDocument::sRememberLogin;

void NDocument::OfferRemember(NDocumentPane* brws)
{
    if (auto* sheets = dynamic_cast<NWindowSheets*>(iSheets))
        sheets->iCanRemember = brws->iConnectInfo.GetABObject() != nullptr && sRememberLogin;
}

void NDocument::RememberLogin(NDocumentPane* brws, int returnCode, const std::string& user,
                              const std::string& password)
{
    if (returnCode == WENX_ANSWER_REPLACE && HasPane(brws) && brws->iConnectInfo.GetABObject() &&
        sRememberLogin)
        sRememberLogin(brws->iConnectInfo, user, password);
}

void NDocument::KeepLogin(NDocumentPane* brws, int returnCode, const std::string& user,
                          const std::string& password)
{
    if (returnCode == WENX_ANSWER_REPLACE && HasPane(brws)) {
        brws->iConnectInfo.iUser = user.c_str();
        // An empty password stays empty.
        brws->iConnectInfo.iPass = password.empty() ? "\n" : password.c_str();
    }
}

void NDocument::UserPassRetype(NDocumentPane* brws, int returnCode, const std::string& user,
                               const std::string& password)
{
    KeepLogin(brws, returnCode, user, password);
    if (returnCode != WENX_ANSWER_REPLACE || !HasPane(brws)) {
        if (HasPane(brws)) SetDisconnectedState(brws);
        return;
    }
    brws->iConnecting = true;
    if (CapabilitiesOf(brws->iConnectInfo.iProtocol).speaksSsh) {
        if (brws->iFtp && brws->iFtp->iConnected.Get()) SetDisconnectedState(brws);
        ConnectFtpClientForBrowser(brws);
        return;
    }
    const std::string pass = password.empty() ? "\n" : password;
    const std::string account = Text(brws->iConnectInfo.iAcct);
    const char* arguments[3] = {user.c_str(), pass.c_str(), account.c_str()};
    if (!BeginAsyncCommand(WENX_CMD_LOGIN, arguments, brws)) SetDisconnectedState(brws);
}

void NDocument::ReconnectAnswer(NDocumentPane* brws, int returnCode, bool storeCommand)
{
    if (brws == nullptr || !HasPane(brws)) return;
    if (returnCode != 1 || !brws->iFtp) {
        SetDisconnectedState(brws);
        return;
    }
    ROzoClient* client = brws->iFtp.get();
    if (storeCommand && !brws->iMakeingStoredCmd) client->StoreCommand();
    brws->StoreSelectRemoteOn();
    if (client->iUserName.GetLength() > 0) brws->iConnectInfo.iUser = client->iUserName;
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
