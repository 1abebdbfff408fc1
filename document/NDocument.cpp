// The connection document: lifecycle, client creation and connection,
// command dispatch and the client's messages.
#include "NDocument.h"

#include <QPointer>
#include <QTimer>

#include <cstring>
#include <optional>

#include "CPortComm.h"
#include "NZIP.h"
#include "CommandChain.h"
#include "CtCPeer.h"
#include "DBOfflineBrowser.h"
#include "Localization.h"
#include "NClientFactory.h"
#include "ProtocolTable.h"
#include "NMTM.h"
#include "NQuestion.h"
#include "QuestionRules.h"
#include "SecretStore.h"
#include "browser/NFileBrowser.h"
#include "TraceStyles.h"
#include "NFormat.h"

int32_t NDocument::sMaxReconnects = 3;
int32_t NDocument::sReconnectDelayMs = 1000;
bool NDocument::sFavoritesTipOffered = false;

namespace {

// The open documents, for the refresh after queued uploads.
std::vector<NDocument*>& LiveDocuments()
{
    // Created on first use. The constructor adds a document and the destructor removes it, so the
    // entries are living documents.
    static std::vector<NDocument*> documents;
    return documents;
}

} // namespace

NDocument::NDocument(QObject* parent) : QObject(parent)
{
    // Each document of the run gets the next serial number, shown in its
    // window's title.
    static int32_t sessions = 0;
    iSession = ++sessions;
    LiveDocuments().push_back(this);
    // A static function is installed, so the handler does not depend on this document's lifetime,
    // and each further document installs the same one.
    NMTM::SetFolderChanged(&NDocument::RefreshAllRemoteBrowsersForServer);
}

NDocument::~NDocument()
{
    // Leaves the list before anything is torn down, so that a server-wide refresh cannot find a
    // document on its way out.
    std::erase(LiveDocuments(), this);
    WindowWillClose();
    for (NDocumentPane* pane : {iLBrws, iRBrws}) {
        if (pane == nullptr) continue;
        StopNoopTimer(pane);
        if (pane->iFtp) {
            // The target is cleared before the disconnect, so the client no longer points at a
            // document and pane that are going away.
            pane->iFtp->SetTarget(nullptr, nullptr);
            pane->iFtp->Disconnect(true);
        }
    }
}

void NDocument::SetPanes(NDocumentPane* left, NDocumentPane* right)
{
    // Either pane may be null; the other one then has a null opposite.
    iLBrws = left;
    iRBrws = right;
    if (left != nullptr) {
        left->iLeftSide = true;
        left->iOppositeBrowser = right;
    }
    if (right != nullptr) {
        right->iLeftSide = false;
        right->iOppositeBrowser = left;
    }
}

bool NDocument::HasPane(const NDocumentPane* pane) const
{
    // Compares addresses without reading through the pointer, so delayed callbacks can test a pane
    // that may be gone.
    return pane != nullptr && (pane == iLBrws || pane == iRBrws);
}

void NDocument::WindowWillClose()
{
    // Set before the questions are answered, because StartWaitingCommand and NoopTimer check it
    // and must not start new work on a closing window.
    iWindowIsClosing = true;
    iDesk.AnswerAll();
}

// ------------------------------------------------------------ connection

std::string NDocument::ConnectAddress(const CServerInfo& server)
{
    const std::string addr = server.iAddr.Value != nullptr ? server.iAddr.Value : "";
    const std::string proxy = server.iProxy.Value != nullptr ? server.iProxy.Value : "";
    if (server.iFire == 0 || proxy.empty()) return addr;
    // The proxy replaces the host and keeps the port: "host:2121" with proxy "gate" gives
    // "gate:2121". The search starts at 1, so a colon in first place is not taken for the start of
    // a port.
    const size_t colon = addr.find(':', 1);
    return colon == std::string::npos ? proxy : proxy + addr.substr(colon);
}

void NDocument::DeleteClient(NDocumentPane* brws)
{
    if (!brws->iFtp) return;
    // A question of this client is answered before its worker is waited for.
    iDesk.AnswerAllOf(brws->iFtp.get());
    brws->iFtp->Disconnect(true);
    brws->iFtp.reset();
}

// Prepares the pane's client and, except for CT_FRESH_CLIENT, starts the connect command.
// CT_RECONNECT keeps an existing client, its rows and its path; the other types build a new
// client. A null server means the record already in the pane. Nothing happens while the pane runs
// a command.
void NDocument::ConnectFtpClient(NDocumentPane* brws, const CServerInfo* server, int32_t type)
{
    if (brws == nullptr) return;
    if (brws->iAsyncCommand != 0) return;
    // Nothing asked of the last connection runs on this one.
    brws->iWaitingCommands.Clear();
    brws->iConnectFailure.clear();
    brws->ShowConnectFailure("");
    if (server != nullptr) brws->iConnectInfo = *server;
    CServerInfo& record = brws->iConnectInfo;

    if (!(type == CT_RECONNECT && brws->iFtp)) {
        DeleteClient(brws);
        int32_t protocol = record.iProtocol;
        std::string error;
        brws->iFtp = CreateClientForProtocol(protocol, error);
        if (!brws->iFtp) {
            // A protocol this build has no client for: the pane says so and
            // stays as it was.
            ShowStatus(brws, nullptr);
            brws->SetStatus(QString::fromStdString(error));
            Trace(brws, WENX_TRACE_ERROR, error);
            // A fresh client is made behind the scenes, so its failure shows in the status and
            // trace but raises no sheet.
            if (iSheets != nullptr && type != CT_FRESH_CLIENT) iSheets->ShowQuestion(error, 1, 0, [](int) {});
            return;
        }
        FixUpRecord(record);
        if (ProtocolRow(protocol).editable) brws->SetEditable(true);
        InitFtp(brws);
        // With a fresh client the pane goes on showing its listing, so its type is left alone.
        if (type != CT_FRESH_CLIENT) {
            if (brws->Type() == BT_REMOTE) brws->BrowserRemoteDisconnected();
            brws->SetType(BT_REMOTE);
        }
    }
    // A fresh client opens no connection and must not overwrite the type of the last real one.
    if (type != CT_FRESH_CLIENT) brws->iConnectType = type;

    ROzoClient* client = brws->iFtp.get();
    if (client != nullptr) {
        // On a reconnect the kept client may still have an open question and a live connection;
        // both end before the settings change.
        iDesk.AnswerAllOf(client);
        client->Disconnect(true);
        // Copied outside the creation branch, so that a reconnect, which skips that branch, also
        // picks up a changed record.
        client->iPassiveMode = record.iPassive;
        client->iListLa = record.iListLa;
        client->iPercentDecode = record.iPercent;
    }
    if (type == CT_FRESH_CLIENT) return;

    // The flag works once: a selection set by the caller survives this connect, and the next one
    // falls back to "..".
    if (!brws->iUseSelectRemoteOn) brws->SetSelectRemoteOn("..");
    brws->iUseSelectRemoteOn = false;
    StopNoopTimer(brws);
    const std::string address = ConnectAddress(record);
    brws->SetType(BT_REMOTE);
    if (type == CT_RECONNECT) {
        // The pane's last path becomes the record's iRemote, so a reconnect carries the folder
        // with it instead of clearing the listing.
        record.iRemote = PStringCreateWithUTF8(brws->iRemotePath.toStdString());
    } else {
        brws->CloseGetInfoWindows();
        // Nothing the pane showed before (a local folder, another server's
        // listing) stays under a new connection.
        brws->RemoveAllRows();
        brws->iListing.RemoveAll();
        brws->SetRemotePath(QString());
    }
    const std::string option = CapabilitiesOf(record.iProtocol).connectOption;
    if (type != CT_RECONNECT && client != nullptr) {
        client->iUserName = "";
        client->iPassword = "";
    }
    if (client != nullptr) {
        client->SetTraceLevel(3);
        // A client that already has its offline browser needs its target again and nothing more;
        // InitFtp would create a second offline browser for it.
        if (client->iOffline != nullptr)
            client->SetTarget(this, brws);
        else
            InitFtp(brws);
    }
    brws->iUserStopped = false;
    // Address first, option second. Both pointers lead into locals and end with this function.
    const char* arguments[2] = {address.c_str(), option.c_str()};
    BeginAsyncCommand(WENX_CMD_CONNECT, arguments, brws);
}

void NDocument::ConnectFtpClientForBrowser(NDocumentPane* brws)
{
    if (brws != nullptr) ConnectFtpClient(brws, nullptr, CT_RECONNECT);
}

void NDocument::DelayedConnectFtpClientForBrowser(NDocumentPane* brws)
{
    // Unlike a reconnect, this type replaces the client and empties the listing, but it keeps the
    // pane's record.
    if (brws != nullptr) ConnectFtpClient(brws, nullptr, CT_DELAYED);
}

void NDocument::InitFtp(NDocumentPane* brws)
{
    if (brws == nullptr) return;
    brws->iMakeingStoredCmd = false;
    ROzoClient* client = brws->iFtp.get();
    if (client == nullptr) return;
    client->SetTraceLevel(2);
    client->SetTarget(this, brws);
    // The client gets the address of the pane's own record, not of the one a caller passed to
    // ConnectFtpClient, which need not outlive that call.
    client->SetServerInfo(&brws->iConnectInfo);
    client->SetOfflineBrowser(new DBOfflineBrowser(0));
    brws->SetPlacardInfo2(true);
}

std::string NDocument::LoginPassword(const NDocumentPane* brws) const
{
    const std::string stored =
        brws->iConnectInfo.iPass.Value != nullptr ? brws->iConnectInfo.iPass.Value : "";
    // A stored value that is not a reference is itself the password and needs no lookup.
    if (!tarvo::foundation::SecretStore::IsReference(stored)) return stored;
    std::string id;
    std::string secret;
    if (tarvo::foundation::SecretStore::IdFromReference(stored, id) &&
        tarvo::foundation::SecretStore::Shared().LookupById(id, secret))
        return secret;
    // A reference whose secret is gone: the server asks, or refuses.
    return "";
}

// ------------------------------------------------------------ dispatch

bool NDocument::BeginAsyncCommand(int32_t command, const void* param, NDocumentPane* brws)
{
    // The result is true when the command has started or waits behind the running one, and false
    // when it is refused. The refusals are tested before the pane changes, so a refused command
    // leaves iAsyncCommand as it was.
    if (brws == nullptr || !brws->iFtp) return false;
    if (!brws->iStolenFtpWithPath.isEmpty()) {
        // The transfer queue holds the pane's client and has none to give
        // back: the user may connect the pane again.
        if (iSheets != nullptr && !iSheets->IsSheetShown()) {
            NQuestion::SetButtonsTextTemp("ABConnect", "BtnCancel", nullptr, nullptr);
            iSheets->ShowQuestion(PLocalization::LookupUTF8("OneLimitMsg1") + "\n" +
                                      PLocalization::LookupUTF8("OneLimitMsg2"),
                                  kQYes | kQNo, 2, [this, self = QPointer<NDocument>(this), brws](int code) {
                                      // The sheet is answered later. The QPointer turns null if
                                      // the document is gone by then, and HasPane tells whether
                                      // the pane still belongs to it.
                                      if (!self) return;
                                      if (code != 1 || !HasPane(brws)) return;
                                      brws->iConnectType = CT_RECONNECT;
                                      // The mark is cleared before connecting, otherwise the
                                      // connect command would come back to this branch and ask the
                                      // same question again.
                                      brws->iStolenFtpWithPath.clear();
                                      ConnectFtpClient(brws, nullptr, CT_RECONNECT);
                                  });
        }
        return false;
    }
    ROzoClient* client = brws->iFtp.get();
    const CServerInfo& record = brws->iConnectInfo;
    // Tested before the busy case, so these commands cannot enter the waiting queue of a video
    // server either.
    if (CapabilitiesOf(record.iProtocol).videos &&
        (command == 10 || command == 22 || command == 33 || command == 37 || command == 41))
        return false;
    // From here on the pane is idle, so the client's stored command can be read and its worker
    // started.
    if (brws->iAsyncCommand != 0) return AskWhenBusy(command, param, brws);
    if (command == WENX_CMD_RESUME) {
        if (!CanResumeStoredCommand(client->GetStoredCommand())) return false;
        brws->iMakeingStoredCmd = true;
    }
    // A folder change with offline browsing shows the cached listing of its
    // target; the cache is read before the worker gets the client.
    std::string offlineFolder;
    CFileInfoList offlineListing;
    const bool offline = ReadOfflineAnswer(brws, command, param, offlineFolder, offlineListing);
    // A sharing peer's login carries the program's marker.
    if (command == WENX_CMD_CONNECT) client->SetSharingPeer(record.iAcct == CTC_PEER_PREFIX);
    if (!client->DoCommand(static_cast<ECommands>(command), param, nullptr)) return false;
    // A resume is recorded under the code of the command it continues, so later checks of
    // iAsyncCommand see that command and not the resume. This is set after DoCommand accepts, so a
    // refusal leaves the pane idle.
    brws->iAsyncCommand = command == WENX_CMD_RESUME ? client->GetStoredCommand() : command;
    brws->iListOfflineOptimize = false;
    BeginCommand(command == WENX_CMD_RESUME ? client->GetStoredCommand() : command, brws);
    if (offline) ShowOfflineAnswer(brws, command, offlineFolder, offlineListing);
    return true;
}

bool NDocument::AskWhenBusy(int32_t command, const void* param, NDocumentPane* brws)
{
    // Waiting and joining a waiting command both count as accepted. A command that cannot wait is
    // refused with the busy status, a skipped one without a word.
    switch (brws->iWaitingCommands.Ask(command, param)) {
    case CommandQueue::EAsked::Waits:
    case CommandQueue::EAsked::JoinsWaiting:
        return true;
    case CommandQueue::EAsked::CannotWait:
        ShowStatus(brws, "StatBUSY");
        return false;
    case CommandQueue::EAsked::Skipped:
        break;
    }
    return false;
}

void NDocument::StartWaitingCommand(NDocumentPane* brws)
{
    // A command that starts sets iAsyncCommand and so ends the loop; a refused one leaves it at 0
    // and the next is taken, until the queue is empty. The pane is checked anew on each turn.
    while (!iWindowIsClosing && HasPane(brws) && brws->iAsyncCommand == 0) {
        // The waiting commands were meant for the connection that is now lost, so they are dropped
        // and not kept for the next one.
        if (brws->Type() != BT_REMOTE || !brws->iFtp || !brws->iFtp->iConnected.Get()) {
            brws->iWaitingCommands.Clear();
            return;
        }
        std::optional<SWaitingCommand> next = brws->iWaitingCommands.TakeNext();
        if (!next) return;
        if (next->Command() == WENX_CMD_REFRESH) brws->iFtp->ForgetCurrentDir();
        // A command refused now is dropped; the next one is tried.
        BeginAsyncCommand(next->Command(), next->Param(), brws);
    }
}

// May be empty. BeginCommand tests it first and calls it for a connect, but not for a reconnect.
std::function<void(const CServerInfo&)> NDocument::sConnectionStarting;

void NDocument::BeginCommand(int32_t command, NDocumentPane* brws)
{
    // A keep-alive command comes from this timer's own timeout, so stopping the timer here would
    // destroy it while its signal is still being delivered. Other commands stop it.
    if (command != WENX_CMD_NOOP) StopNoopTimer(brws);
    if (LocksPaneAtStart(command)) {
        brws->Lock();
    } else if (command != WENX_CMD_NOOP && command != 0) {
        // A folder change shows its progress only when it takes a while.
        QTimer::singleShot(500, this, [this, brws, command] {
            // After the half second the command may have ended, another may be running or the pane
            // may be gone; it is locked only if the same command code is still active.
            if (HasPane(brws) && brws->iHandlerActive && brws->iAsyncCommand == command) brws->Lock();
        });
    }
    brws->iNoData = false;
    const char* key = StartStatusKey(command);
    if (*key != '\0') ShowStatus(brws, key);
    if (command == WENX_CMD_CONNECT || command == WENX_CMD_RECONNECT) {
        brws->iConnecting = true;
        if (command == WENX_CMD_CONNECT && sConnectionStarting) sConnectionStarting(brws->iConnectInfo);
        const QString server = NFileBrowser::ServerTitle(brws->iConnectInfo);
        brws->SetTabTitle(server);
        brws->SetStatus(QString::fromStdString(
            FormatWithArguments(PLocalization::LookupUTF8("StatCONNTO"), server.toStdString())));
        brws->SetTransferIcon("connectIco");
        brws->TransferStartedFromTM(false, true);
    } else if (command == WENX_CMD_LOGIN) {
        brws->SetTransferIcon("connectIco");
        brws->TransferStartedFromTM(false, true);
    } else if (command >= WENX_CMD_LIST && command <= WENX_CMD_REFRESH) {
        // The range test takes in each code from LIST to REFRESH, so a command numbered between
        // them gets the list icon too.
        brws->SetTransferIcon("listIco");
        brws->TransferStartedFromTM(false, true);
    }
}

// ------------------------------------------------------------ messages

void NDocument::CocoaResponseHandler(const CPortMessage& message)
{
    // The owner's run-time type picks the route: a local copier, the archive tool, then a pane. A
    // cast that does not fit gives null, so an unknown owner falls through to the pane check,
    // where a question is cancelled and other messages are dropped.
    if (auto* copier = dynamic_cast<NLocalCopier*>(message.owner)) {
        LocalCopierMessage(copier, message);
        return;
    }
    if (auto* zip = dynamic_cast<NZIP*>(message.owner)) {
        ZipMessage(dynamic_cast<NDocumentPane*>(zip->iBrowser), message);
        return;
    }
    NDocumentPane* brws = dynamic_cast<NDocumentPane*>(message.owner);
    if (brws != nullptr && IsZipMessage(brws, message)) {
        ZipMessage(brws, message);
        return;
    }
    if (brws == nullptr || !brws->iHandlerActive || !HasPane(brws)) {
        // A question no pane here will take still gets its one answer.
        if (message.id == WENX_MSG_QUESTION)
            if (CPortComm* port = CPortComm::QuestionPort(message))
                port->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        return;
    }
    switch (message.id) {
    case WENX_MSG_QUESTION: {
        CPortComm* port = CPortComm::QuestionPort(message);
        if (port == nullptr) return;
        // A true result means the question has been dealt with, so no sheet is shown for it.
        if (AnswerTransferQuestion(brws, message)) return;
        SAskedQuestion question;
        // The asker must be the pane's present client and the question readable; otherwise it is
        // answered with a cancel rather than left open.
        if (port != brws->iFtp.get() || !ReadQuestion(message, brws->iFtp.get(), question)) {
            // Local copies and archives ask through owners not in this window.
            port->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
            return;
        }
        ShowFtpClientMessage(brws, port->iKind, question, port);
        break;
    }
    case WENX_MSG_FINISHED:
        if (!brws->iFtp) {
            fprintf(stderr, "CPortComm is NULL!\n");
            return;
        }
        FinishAsyncCommand(brws);
        // The client is tested again, not assumed to outlast FinishAsyncCommand. The mark counts
        // down to 0 and no further.
        if (brws->iFtp && brws->iFtp->iSyncBrowsingMark > 0) --brws->iFtp->iSyncBrowsingMark;
        break;
    case WENX_MSG_STATUS:
        if (const SPortText* status = message.Get<SPortText>())
            brws->SetStatus(QString::fromStdString(status->text));
        break;
    case WENX_MSG_TRACE:
        if (const SPortTrace* line = message.Get<SPortTrace>()) brws->AppendTrace(line->style, line->text);
        break;
    default:
        // Progress reaches the pane's own display; nothing else to do here.
        break;
    }
}

void NDocument::StopNoopTimer(NDocumentPane* brws)
{
    if (brws != nullptr && brws->iNoopTimer) {
        brws->iNoopTimer->stop();
        // The pointer must become null, since ArmNoopTimer takes an existing timer as already
        // armed.
        brws->iNoopTimer.reset();
    }
}

void NDocument::ArmNoopTimer(NDocumentPane* brws)
{
    const CServerInfo& record = brws->iConnectInfo;
    // Needs keep-alive switched on, a positive interval and an idle pane. A timer that exists is
    // left running, so repeated calls do not restart its interval.
    if (!record.iKeepAlive || record.iKeepSec <= 0 || brws->iNoopTimer || brws->iAsyncCommand != 0) return;
    brws->iNoopTimer = std::make_unique<QTimer>();
    // The record counts in seconds and the timer in milliseconds: 30 becomes 30000.
    brws->iNoopTimer->setInterval(record.iKeepSec * 1000);
    connect(brws->iNoopTimer.get(), &QTimer::timeout, this, [this, brws] { NoopTimer(brws); });
    brws->iNoopTimer->start();
}

void NDocument::NoopTimer(NDocumentPane* brws)
{
    // The timeout holds a plain pane pointer, so membership is checked before the pane is read.
    if (iWindowIsClosing || !HasPane(brws) || !brws->iFtp) return;
    // For a protocol that sends no such command the tick passes without effect.
    if (ProtocolRow(brws->iConnectInfo.iProtocol).sendsNoop) BeginAsyncCommand(WENX_CMD_NOOP, nullptr, brws);
}

void NDocument::ShowStatus(NDocumentPane* brws, const char* key)
{
    // A null key clears the status line.
    brws->SetStatus(key == nullptr ? QString() : L(key));
}

void NDocument::Trace(NDocumentPane* brws, int style, const std::string& text)
{
    brws->AppendTrace(style, text);
}

SPaneFacts NDocument::FactsOf(const NDocumentPane* brws) const
{
    SPaneFacts facts;
    // Without a pane the defaults go back, which describe an idle local pane.
    if (brws == nullptr) return facts;
    facts.type = brws->Type();
    facts.protocol = brws->iConnectInfo.iProtocol;
    facts.busy = brws->iAsyncCommand != 0;
    // An empty path in a local pane stands for the list of volumes.
    facts.showsVolumeList = brws->Type() == BT_LOCAL && brws->iCurrentPathString.isEmpty();
    facts.showsArchive = brws->ContainsZipListing().has_value();
    return facts;
}

void NDocument::RefreshAllRemoteBrowsersForServer(const CServerInfo& server, const QString& folder)
{
    // Trailing separators of both kinds are cut, so "/pub/" and "/pub" match; a single "/" stays,
    // as the root would otherwise become an empty path.
    auto trimmed = [](QString path) {
        while (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\')))
            path.chop(1);
        return path;
    };
    const QString wanted = trimmed(folder);
    // A copy is walked, so a document added to the list during a refresh does not disturb the
    // loop.
    const std::vector<NDocument*> documents = LiveDocuments();
    for (NDocument* doc : documents)
        for (NDocumentPane* pane : {doc->iLBrws, doc->iRBrws})
            if (doc->IsBrowserConnected(pane, server, true) && trimmed(pane->iRemotePath) == wanted)
                doc->RefreshBrowser(pane);
}
