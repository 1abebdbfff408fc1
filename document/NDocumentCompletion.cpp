// Command completion: what follows a finished command of a pane's client,
// the disconnected state and the display of a finished listing.
#include <QPointer>
#include <QTimer>

#include <utility>

#include "CPortComm.h"
#include "CommandChain.h"
#include "ProtocolTable.h"
#include "Localization.h"
#include "NDemo.h"
#include "NDocument.h"
#include "NPrefs.h"
#include "QuestionRules.h"
#include "TraceStyles.h"
#include "viewers/BBEditInfo.h"

using xstring::Text;

namespace {

// Takes a pane from one finished client command to the next. FinishAsyncCommand collects the
// outcome into SCompletionFacts, lets ClassifyFailure pick out connection failures, and otherwise
// follows the step that ChainStep names: login, folder change, listing, working directory or
// transfer. Most steps begin another command whose end comes back through the same method, so the
// state between them lives in pane flags such as iLogin, iListOfflineOptimize and iNeedRefresh.
// SetDisconnectedState is the common way out, turning a remote pane back into a local one.
bool IsRootPath(const QString& path)
{
    return path == "/" || path.isEmpty() ||
           (path.size() == 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

// Keeps at least one character, so that the root stays a path: "/a//" becomes "/a", while "//" and
// "/" both end as "/".
QString WithoutTrailingSeparator(QString path)
{
    while (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\')))
        path.chop(1);
    return path;
}

bool WebDavBareAddress(const CServerInfo& record)
{
    const std::string addr = Text(record.iAddr);
    const size_t dot = addr.find('.');
    const size_t slash = addr.rfind('/');
    if (addr.empty() || addr.back() == '/') return true;
    return slash == std::string::npos || (dot != std::string::npos && slash < dot);
}

} // namespace

// Reads the client's results only after the worker is done, then handles the outcome in a fixed
// order: a stop by the user, connection failures, the error alert, the next step of the chain. The
// first two mostly return early and so skip the waiting commands and the keep-alive at the end.
void NDocument::FinishAsyncCommand(NDocumentPane* brws)
{
    if (iWindowIsClosing) return;
    if (!HasPane(brws)) {
        fprintf(stderr, "Error: Released browser.\n");
        return;
    }
    if (!brws->iFtp) return;
    ROzoClient* client = brws->iFtp.get();
    // The worker has posted its end; wait for its last steps to be done
    // before reading its results.
    client->WaitForFinish();

    StopNoopTimer(brws);
    const int32_t running = brws->iAsyncCommand;
    if (running == 4 || running == 5 || running == 6 || running == 13 || running == 16 || running == 17 ||
        running == 22) {
        brws->TransferFromBrwsFinished();
        brws->iConnecting = false;
    }
    brws->SetTransferIcon(nullptr);
    if (running > 1 && client->iLoggedIn.Get()) ShowStatus(brws, "StatCON0");

    const int32_t e = client->iLastError;
    const int32_t c = running;
    // The command number is already copied, so the field can be cleared before any further step.
    // The chain below begins new commands, and the keep-alive test at the end relies on a nonzero
    // value meaning that one of them is running.
    brws->iAsyncCommand = 0;
    const bool stopped = brws->iUserStopped;
    brws->iUserStopped = false;
    // A stopped folder-size count marks the folders it did not reach.
    if (stopped && c == WENX_CMD_FOLDER_SIZE) FolderSizeCompletion(brws, e, true);
    if (e != 0 && brws->iConnecting) {
        brws->TransferFromBrwsFinished();
        brws->iConnecting = false;
    }

    SCompletionFacts facts;
    facts.command = c;
    facts.error = e;
    facts.replyClass = client->iReply.iClass;
    facts.protocol = brws->iConnectInfo.iProtocol;
    facts.syncMarked = client->iSyncBrowsingMark > 0;
    facts.webDavBareAddress = WebDavBareAddress(brws->iConnectInfo);
    facts.errorAlertUp = brws->iIsReportingError;
    // The download a script waits for has ended, unless a reconnection runs it again.
    if (brws->iScriptWait == c && ClassifyFailure(facts) != ECompletionFailure::Reconnect)
        AnswerScript(brws, e == FtpNoErr);

    if (stopped && e != FtpNoErr) {
        // The user stopped the command: no alert, no retry, no reconnection.
        brws->iMakeingStoredCmd = false;
        // An aborted or lost connection cannot be used again, so the pane goes back to local. If
        // the connection survived the stop, the pane stays remote and only its controls are
        // restored.
        if (client->iAbort.Get() || !client->iConnected.Get())
            SetDisconnectedState(brws);
        else
            UpdateControlItems(brws);
        return;
    }

    // A connection that could not be made: the pane tells why once it gives up.
    if (e != FtpNoErr && (c == WENX_CMD_CONNECT || c == WENX_CMD_LOGIN))
        brws->iConnectFailure = ConnectFailureText(brws, client, e);

    // Connection failures.
    switch (ClassifyFailure(facts)) {
    case ECompletionFailure::LoginRefused: {
        if (iSheets == nullptr) {
            SetDisconnectedState(brws);
            return;
        }
        // Not logged in: no listing of the session before shows under the
        // login sheet.
        ShowStatus(brws, "StatNOTCONN");
        brws->RemoveAllRows();
        brws->iListing.RemoveAll();
        OfferRemember(brws);
        iSheets->ShowLogin(Text(client->iUserName), Text(client->iPassword), LoginRefusal(client),
                           [this, self = QPointer<NDocument>(this), brws](int code, const std::string& user,
                                                                          const std::string& password,
                                                                          bool remember) {
                               // The sheet can outlive both the document and the pane, so each is
                               // checked when the answer comes. Remembering the login needs only
                               // the document; trying it again needs the pane as well.
                               if (!self) return;
                               if (remember) RememberLogin(brws, code, user, password);
                               if (HasPane(brws)) UserPassRetype(brws, code, user, password);
                           });
        return;
    }
    case ECompletionFailure::RetrySheet: {
        CString errorText;
        client->GetErrorText(errorText);
        const std::string text =
            "Connection error\n" +
            (e == FtpLogin4Err ? PLocalization::LookupUTF8("FtpLogin4Err") : PStringToUTF8(errorText.Get()));
        ShowStatus(brws, "StatNOTCONN");
        if (iSheets == nullptr) {
            SetDisconnectedState(brws);
            return;
        }
        iSheets->ShowQuestion(
            text, 1026, 2,
            [this, self = QPointer<NDocument>(this), brws](int code) {
                if (!self) return;
                if (HasPane(brws)) ReconnectAnswer(brws, code, false);
            },
            "BtnRetry");
        return;
    }
    case ECompletionFailure::Reconnect:
    case ECompletionFailure::StoppedBroken:
        BrokenConnection(brws, c, e, stopped || ClassifyFailure(facts) == ECompletionFailure::StoppedBroken);
        return;
    case ECompletionFailure::None:
        break;
    }

    // Other errors.
    brws->iMakeingStoredCmd = false;
    if (ShouldReportError(facts)) {
        // The cached listing of a folder that could not be listed is stale.
        if (c == WENX_CMD_LIST || c == WENX_CMD_REFRESH)
            DropCachedListings(brws, Text(client->iCurrentDir).c_str());
        ShowErrorAlert(brws, c);
    }

    const bool ok = e == FtpNoErr;
    switch (ChainStep(facts)) {
    case EChainStep::PlacardThenLogin:
        brws->SetPlacardInfo2(true);
        StartLogin(brws);
        break;
    case EChainStep::Disconnect:
        // A password marked for clearing is dropped when the login itself ends the chain. The mark
        // is reset in either case, so that it cannot wipe the password of a later connection.
        if (c == WENX_CMD_LOGIN && brws->iClearPassword) brws->iConnectInfo.iPass = "";
        brws->iClearPassword = false;
        SetDisconnectedState(brws);
        break;
    case EChainStep::AfterLogin:
        brws->iConnectFailure.clear();
        if (brws->iClearPassword) brws->iConnectInfo.iPass = "";
        brws->iClearPassword = false;
        AfterLogin(brws);
        break;
    case EChainStep::WebDavRetry: {
        // Tries again with the user name as the folder: address "a.b" and user "u" give "a.b/u".
        // The new address is stored in the record, so WebDavBareAddress finds a folder in it when
        // this second attempt finishes and no longer reports it as bare.
        CServerInfo& record = brws->iConnectInfo;
        std::string addr = Text(record.iAddr);
        if (!addr.empty() && addr.back() != '/') addr += '/';
        addr += Text(record.iUser);
        record.iAddr = addr.c_str();
        const char* arguments[2] = {addr.c_str(), ""};
        BeginAsyncCommand(WENX_CMD_CONNECT, arguments, brws);
        break;
    }
    case EChainStep::ListingSteps:
        ListingSteps(brws, c, ok);
        break;
    case EChainStep::NoListSheet: {
        const std::string reply = client->iReply.HasText() ? client->iReply.Text() : "";
        const std::string text = reply.empty() ? PLocalization::LookupUTF8("MsgNoList")
                                               : PLocalization::LookupUTF8("MsgNoList2") + "\n" + reply;
        if (iSheets != nullptr) iSheets->ShowQuestion(text, 1, 0, [](int) {});
        SetDisconnectedState(brws);
        break;
    }
    case EChainStep::ChangeToRemotePath:
        // Without a remote path there is nothing to change to, and the finished command is treated
        // as a listing instead.
        if (!brws->iRemotePath.isEmpty()) {
            const std::string path = ServerFromDisplay(brws, brws->iRemotePath);
            BeginAsyncCommand(WENX_CMD_CWD, path.c_str(), brws);
        } else {
            ListingSteps(brws, c, ok);
        }
        break;
    case EChainStep::SubfolderReady:
        brws->SubfolderListingReady(e == FtpNoErr);
        UpdateControlItems(brws);
        break;
    case EChainStep::FolderSteps:
        // The path is brought up to date first, because FolderSteps may begin the listing at once.
        if (c == WENX_CMD_CWD_PWD) FinishPwdCommand(brws, e);
        FolderSteps(brws, c, ok);
        break;
    case EChainStep::InvalidFolderList: {
        const char* option = OfflinePreferenceOn() ? "O" : "";
        if (!BeginAsyncCommand(WENX_CMD_LIST, option, brws)) UpdateControlItems(brws);
        break;
    }
    case EChainStep::ListAfterChange:
        ListAfterChange(brws, c, ok);
        break;
    case EChainStep::PwdDone:
        FinishPwdCommand(brws, e);
        UpdateControlItems(brws);
        break;
    case EChainStep::OpenFolderList:
        brws->iLogin = false;
        brws->iCwdOnLink = false;
        brws->iConnectInfo.iAcct = "";
        if (!BeginAsyncCommand(WENX_CMD_LIST, "", brws)) UpdateControlItems(brws);
        break;
    case EChainStep::OpenFolderFailed:
        brws->iUseOfflineBrowsing = false;
        UpdateControlItems(brws);
        break;
    case EChainStep::ResumeIfStored: {
        // Zero and WENX_CMD_NOOP both mean that no interrupted work is waiting to be resumed.
        const int32_t stored = client->GetStoredCommand();
        if (stored != 0 && stored != WENX_CMD_NOOP) BeginAsyncCommand(WENX_CMD_RESUME, nullptr, brws);
        break;
    }
    case EChainStep::TransferCompletion:
        TransferCompletion(brws, c, e);
        break;
    case EChainStep::Nothing:
        break;
    }

    // What was asked while the command ran.
    StartWaitingCommand(brws);
    // Keep-alive.
    if (brws->iAsyncCommand == 0 && c != WENX_CMD_CONNECT && c != WENX_CMD_LOGIN && brws->iFtp)
        ArmNoopTimer(brws);
}

// Ends in one of three ways: disconnected at once after a stop, disconnected with a sheet when the
// attempts are used up, or a new attempt set on a timer. The attempt counter is kept in the pane
// across calls and returns to zero on giving up or when AfterLogin runs.
void NDocument::BrokenConnection(NDocumentPane* brws, int32_t command, int32_t error, bool stopped)
{
    (void)error;
    if (brws->iListOfflineOptimize) {
        // The pane showed the cached listing of a folder the client never
        // reached: the reconnection returns to the client's own folder.
        brws->iListOfflineOptimize = false;
        brws->SetRemotePath(WithoutTrailingSeparator(DisplayFromServer(brws, brws->iFtp->iCurrentDir.Value)));
    }
    if (stopped) {
        // The user stopped the command: no reconnection follows.
        SetDisconnectedState(brws);
        ShowStatus(brws, "StatNOTCONN");
        return;
    }
    if (brws->iReconnectAttempts >= sMaxReconnects) {
        brws->iReconnectAttempts = 0;
        Trace(brws, WENX_TRACE_ERROR, PLocalization::LookupUTF8("FtpClosedErr"));
        SetDisconnectedState(brws);
        ShowStatus(brws, "StatNOTCONN");
        if (iSheets != nullptr)
            iSheets->ShowQuestion(PLocalization::LookupUTF8("FtpClosedErr") + "\n" +
                                      PLocalization::LookupUTF8("MsgReconnect2"),
                                  1, 2, [](int) {});
        return;
    }
    if (brws->iMakeingStoredCmd && iSheets != nullptr)
        iSheets->ShowQuestion(PLocalization::LookupUTF8("FtpClosedErr") + "\n" +
                                  PLocalization::LookupUTF8("MsgReconnect2"),
                              1, 2, [](int) {});
    const int32_t attempt = brws->iReconnectAttempts++;
    // The wait doubles from the second attempt on and is capped: attempts 0, 1, 2, 3 and 4 wait 0,
    // 1, 2, 4 and 8 times sReconnectDelayMs, and later ones stay at 8. The zero case is split off
    // because a shift by -1 is undefined.
    const int delay = attempt == 0 ? 0 : std::min(sReconnectDelayMs << (attempt - 1), 8 * sReconnectDelayMs);
    (void)command;
    QTimer::singleShot(delay, this, [this, brws] {
        // During the delay the pane may have been closed, disconnected or given another command.
        // In each of these cases the planned reconnection no longer applies.
        if (!HasPane(brws) || iWindowIsClosing || brws->iAsyncCommand != 0 || brws->Type() != BT_REMOTE)
            return;
        ReconnectAnswer(brws, 1, true);
        if (brws->iAsyncCommand == 0) ShowStatus(brws, "StatNOTCONN");
    });
}

// Builds the text from the client's error, replaced by its reply for FtpAuthErr, or from a hint
// about folder permissions if that leaves nothing. iIsReportingError stays set until the sheet is
// answered and reaches the next completion as errorAlertUp.
void NDocument::ShowErrorAlert(NDocumentPane* brws, int32_t command)
{
    if (iSheets == nullptr) return;
    ROzoClient* client = brws->iFtp.get();
    CString errorText;
    client->GetErrorText(errorText);
    std::string info = PStringToUTF8(errorText.Get());
    // A refused certificate or host key: the client's own account of it.
    if (client->iLastError == FtpAuthErr && client->iReply.HasText() && *client->iReply.Text() != '\0')
        info = client->iReply.Text();
    if (info.empty()) {
        info = "Check the folder permissions";
        if (client->iCurrentDir.GetLength() > 0) info += ":\n" + Text(client->iCurrentDir);
    }
    const bool listing = command == WENX_CMD_LIST || command == WENX_CMD_REFRESH;
    const std::string title = listing ? PLocalization::LookupUTF8("MsgNoList") : "The request failed:";
    brws->iIsReportingError = true;
    // OK and Disconnect.
    iSheets->ShowQuestion(
        title + "\n" + info, 0x9, 2,
        [this, self = QPointer<NDocument>(this), brws, command](int code) {
            if (!self) return;
            if (!HasPane(brws)) return;
            brws->iIsReportingError = false;
            if (code == 8) {
                // Stop is put off to the next turn of the event loop, so that it runs after this
                // sheet's callback has returned. The pane is looked up again because it may be
                // gone by then.
                QTimer::singleShot(0, this, [this, brws] {
                    if (HasPane(brws)) Stop(brws, true);
                });
                return;
            }
            // Only a failed refresh leads back to the home folder. After any other command the
            // pane stays where it is.
            if (command == WENX_CMD_REFRESH) GoBackFolder(brws);
        },
        "BtnOK", "ADisc");
}

void NDocument::StartLogin(NDocumentPane* brws)
{
    // A true result means that the peer login has taken over, and no ordinary login command may
    // follow.
    if (StartPeerLogin(brws)) return;
    const CServerInfo& record = brws->iConnectInfo;
    std::string user = Text(record.iUser);
    if (record.iFire != 0 && record.iProxy.GetLength() > 0) {
        const std::string addr = Text(record.iAddr);
        user += "@" + addr.substr(0, addr.find(':'));
    }
    // A line feed is a password confirmed empty.
    const std::string password = LoginPassword(brws);
    // Where the bucket is the home, the third login argument carries the remote folder of the
    // record instead of the account.
    const std::string account = CapabilitiesOf(record.iProtocol).bucketIsHome
                                    ? PStringToUTF8(record.iRemote.Get())
                                    : Text(record.iAcct);
    const char* arguments[3] = {user.c_str(), password.c_str(), account.c_str()};
    if (!BeginAsyncCommand(WENX_CMD_LOGIN, arguments, brws)) {
        brws->iClearPassword = false;
        SetDisconnectedState(brws);
    }
}

void NDocument::AfterLogin(NDocumentPane* brws)
{
    ROzoClient* client = brws->iFtp.get();
    CServerInfo& record = brws->iConnectInfo;
    // A login that succeeded ends the series of attempts, so the next broken connection is retried
    // without delay again.
    brws->iReconnectAttempts = 0;
    const SCapabilities& can = CapabilitiesOf(record.iProtocol);
    if (!can.cacheKeptOverLogin) DropCachedListings(brws, nullptr);
    if (!can.percentDecode) client->iPercentDecode = false;
    if (record.iSetPerm) client->SetUploadPermissions(record.iPermVal);
    brws->iRemoteHome =
        can.bucketIsHome ? XString(PStringToUTF8(record.iRemote.Get()).c_str()) : client->iCurrentDir;
    ShowStatus(brws, "StatCHKST");
    // A script's or droplet's request takes the place of the first listing.
    if (RunPendingRequest(brws)) return;
    brws->iLogin = true;
    const QString initial = QString::fromStdString(PStringToUTF8(record.iRemote.Get()));
    // A folder asked for during this session wins over the initial folder of the record. With both
    // empty, folder is empty and AfterLoginCommand is told so.
    const QString folder = !brws->iChangeDirAfterLogin.isEmpty() ? brws->iChangeDirAfterLogin : initial;
    const bool accountIsDot = Text(record.iAcct) == ".";
    const ECommands next = AfterLoginCommand(!folder.isEmpty(), accountIsDot);
    bool started = false;
    if (next == WENX_CMD_LIST) {
        record.iAcct = "";
        started = BeginAsyncCommand(WENX_CMD_LIST, "P", brws);
    } else {
        const std::string path = ServerFromDisplay(brws, folder);
        // The request is used up here; left in place it would also redirect the next login. The
        // path has been worked out already, and folder is a copy of its own.
        brws->SetChangeDirAfterLogin(QString());
        started = BeginAsyncCommand(next, path.c_str(), brws);
    }
    if (!started) {
        UpdateControlItems(brws);
        brws->RemoveAllRows();
    }
    // After a reconnection with interrupted work, only the selection is restored here. The work
    // itself is resumed when a later command completes, in FolderSteps or the ResumeIfStored step.
    const int32_t stored = client->GetStoredCommand();
    if (stored != 0 && stored != WENX_CMD_NOOP && brws->iConnectType == CT_RECONNECT)
        brws->RestoreSelectRemoteOn();
}

void NDocument::ListingSteps(NDocumentPane* brws, int32_t command, bool ok)
{
    ROzoClient* client = brws->iFtp.get();
    brws->SetRemotePath(WithoutTrailingSeparator(DisplayFromServer(brws, client->iCurrentDir.Value)));
    (void)ok;
    bool next = false;
    // False means that the client does not know its folder and a PWD command was needed. The path
    // and the tip are then left alone, since FinishPwdCommand has no valid folder to show yet.
    if (!FinishLISTCommand(brws, &next, command, &client->iListing)) {
        UpdateControlItems(brws);
        return;
    }
    ShowFavoritesTip(brws);
    FinishPwdCommand(brws, client->iLastError);
    UpdateControlItems(brws);
}

void NDocument::ShowFavoritesTip(NDocumentPane* brws)
{
    NPrefs* prefs = NPrefs::Shared();
    if (sFavoritesTipOffered || !prefs || !prefs->ShowDemo(NDemo::kTipFavorites)) return;
    // The tip is marked as offered only once a button is there to point at, so a pane without one
    // leaves it for a later listing.
    QWidget* button = brws->FavoritesButton();
    if (!button) return;
    sFavoritesTipOffered = true;
    NDemo::ShowDemo(NDemo::kTipFavorites, button);
}

// The tests go by priority: a request to stop after the folder change, then interrupted work to
// resume after a reconnection, then failure, and last the normal listing. Each path clears iLogin,
// which AfterLogin set, or runs with it already false.
void NDocument::FolderSteps(NDocumentPane* brws, int32_t command, bool ok)
{
    ROzoClient* client = brws->iFtp.get();
    if (brws->iStopAfterCwd) {
        UpdateControlItems(brws);
        brws->iStopAfterCwd = false;
        brws->iLogin = false;
        return;
    }
    const int32_t stored = client->GetStoredCommand();
    if (stored != 0 && stored != WENX_CMD_NOOP && brws->iConnectType == CT_RECONNECT &&
        BeginAsyncCommand(WENX_CMD_RESUME, nullptr, brws)) {
        brws->iLogin = false;
        return;
    }
    // During a login a failed folder change does not stop here but goes on to the listing, so that
    // the pane still shows the folder the client is in. Outside a login the offline flags are
    // dropped.
    if (!ok && !brws->iLogin) {
        brws->iUseOfflineBrowsing = false;
        brws->iListOfflineOptimize = false;
        UpdateControlItems(brws);
        if (command == WENX_CMD_SET_DEFAULT_PERMS || command == WENX_CMD_CWD_PWD)
            ListAfterChange(brws, command, ok);
        return;
    }
    brws->iLogin = false;
    if (command == WENX_CMD_SET_DEFAULT_PERMS)
        UpdateControlItems(brws);
    else
        ListAfterChange(brws, command, ok);
}

void NDocument::ListAfterChange(NDocumentPane* brws, int32_t command, bool ok)
{
    ROzoClient* client = brws->iFtp.get();
    brws->iCwdOnLink = false;
    if (brws->iListOfflineOptimize) {
        brws->iListOfflineOptimize = false;
        if (ok) {
            // The pane shows the cached listing of the folder: the server's
            // own listing is merged into it.
            brws->SetTransferIcon(nullptr);
            if (!BeginAsyncCommand(WENX_CMD_REFRESH, nullptr, brws)) UpdateControlItems(brws);
            return;
        }
        // The change failed: the pane shows the client's own folder again.
    }
    // With synchronized browsing on, a folder missing on this side is no reason to list again: the
    // pane keeps what it shows.
    if (command == WENX_CMD_CWD && !ok && client->iSyncBrowsingMark > 0) {
        UpdateControlItems(brws);
        return;
    }
    // Counts on only when the mark is already set: 0 stays 0, while 1 becomes 2.
    if (client->iSyncBrowsingMark > 0) ++client->iSyncBrowsingMark;
    const char* option = OfflineBrowsingOn(brws) ? "O" : "";
    if (!BeginAsyncCommand(WENX_CMD_LIST, option, brws)) UpdateControlItems(brws);
}

// ------------------------------------------------------------ states

void NDocument::SetDisconnectedState(NDocumentPane* brws)
{
    if (brws == nullptr) return;
    // A request that waited for a connection that did not come is answered and dropped.
    if (brws->iBBEditInfo && brws->iBBEditInfo->iItems && sDropletReply) sDropletReply(1);
    // A transfer a script waits for ends with the connection.
    if (brws->iScriptWait != NDocumentPane::kScriptWaitsForQueue) AnswerScript(brws, false);
    // Must come after the droplet reply above, which still looks into the request.
    brws->iBBEditInfo.reset();
    brws->CloseGetInfoWindows();
    brws->EnableDosDrive(false, QString());
    brws->SetTransferIcon(nullptr);
    brws->SetStatus(QString());
    brws->SetChangeDirAfterLogin(QString());
    brws->SetRemotePath(QString());
    // A pane that is already local has no session to close. It stops here with its path and status
    // cleared, and Disconnected is not emitted.
    if (brws->Type() == BT_LOCAL) return;
    if (brws->iFtp) {
        iDesk.AnswerAllOf(brws->iFtp.get());
        // Aborts and wakes a running command instead of giving it seconds
        // to end: the window does not wait.
        brws->iFtp->Disconnect(brws->iAsyncCommand == 0 && brws->iFtp->IsIdle());
    }
    // Cleared only after Disconnect, whose argument reads it to tell an idle client from a busy
    // one. The waiting commands go too, as they were meant for the session that has just ended.
    brws->iAsyncCommand = 0;
    brws->iWaitingCommands.Clear();
    brws->iRemoteHome = "";
    StopNoopTimer(brws);
    brws->RemoveAllRows();
    brws->iListing.RemoveAll();
    brws->CanFavor(true);
    brws->Unlock();
    brws->SetType(BT_LOCAL);
    // Runs after SetType, so this pane no longer counts: the document stays edited only if the
    // other pane is still remote.
    iEdited = (iLBrws != nullptr && iLBrws->Type() == BT_REMOTE) ||
              (iRBrws != nullptr && iRBrws->Type() == BT_REMOTE);
    if (!brws->iCurrentPathString.isEmpty()) FillFileListFromDir(brws, brws->iCurrentPathString);
    // The exchange empties the stored text as it is shown, so one failure is told once and does
    // not reappear at the next disconnection.
    if (!brws->iConnectFailure.empty()) brws->ShowConnectFailure(std::exchange(brws->iConnectFailure, ""));
    emit Disconnected(brws);
}

// Names the server by its record name, or by its address if the name is empty, and adds the reason
// on a second line. An empty reason leaves the first line alone.
std::string NDocument::ConnectFailureText(NDocumentPane* brws, ROzoClient* client, int32_t error)
{
    const CServerInfo& record = brws->iConnectInfo;
    const std::string server = record.iName.Get() != nullptr && !PStringToUTF8(record.iName.Get()).empty()
                                   ? PStringToUTF8(record.iName.Get())
                                   : Text(record.iAddr);
    std::string reason;
    if (error == FtpLogin5Err) {
        reason = LoginRefusal(client);
    } else if (error == FtpLogin4Err) {
        reason = PLocalization::LookupUTF8("FtpLogin4Err");
    } else {
        CString errorText;
        client->GetErrorText(errorText);
        reason = errorText.Get() != nullptr ? PStringToUTF8(errorText.Get()) : std::string();
    }
    std::string text = FormatWithArguments(PLocalization::LookupUTF8("MsgConnFailed"), server);
    if (!reason.empty()) text += "\n" + reason;
    return text;
}

// Moves the client's listing into the pane: a subfolder or refresh is merged into the rows,
// anything else replaces them. Returns false when the client's folder is unknown, and nextCmd then
// tells whether the PWD command could be started. A null nextCmd skips that check.
bool NDocument::FinishLISTCommand(NDocumentPane* brws, bool* nextCmd, int32_t command, CFileInfoList* listing)
{
    brws->iUseOfflineBrowsing = false;
    if (command != WENX_CMD_LIST_SUBFOLDER && command != WENX_CMD_REFRESH) {
        brws->RemoveAllRows();
        brws->iListing = std::move(*listing);
        AddFileListToBrowser(brws, &brws->iListing, brws->iSelectRemoteOn);
    } else {
        brws->MergeRow(nullptr, std::move(*listing));
        emit ListingShown(brws);
    }
    listing->RemoveAll();
    brws->iNeedRefresh = false;
    if (nextCmd == nullptr) return true;
    ROzoClient* client = brws->iFtp.get();
    if (client->iCurrentDirKnown) {
        *nextCmd = false;
        return true;
    }
    brws->iCwdOnLink = false;
    if (BeginAsyncCommand(WENX_CMD_PWD, nullptr, brws))
        *nextCmd = true;
    else
        UpdateControlItems(brws);
    return false;
}

// FtpReplyErr and FtpUserErr still leave the client's folder usable, so the path is shown. Any
// other error blanks it.
void NDocument::FinishPwdCommand(NDocumentPane* brws, int32_t lastError)
{
    if (lastError != 0 && lastError != FtpReplyErr && lastError != FtpUserErr) {
        brws->SetRemotePath(QString());
        return;
    }
    ROzoClient* client = brws->iFtp.get();
    brws->SetRemotePath(WithoutTrailingSeparator(DisplayFromServer(brws, client->iCurrentDir.Value)));
    ShowDosDrive(brws);
}

std::string NDocument::LoginRefusal(ROzoClient* client)
{
    // The client's own account of a refusal that no server reply tells
    // (an SSH login), else the server's reply.
    if (client->HasErrorCause()) {
        CString errorText;
        client->GetErrorText(errorText);
        return PStringToUTF8(errorText.Get());
    }
    const std::string reply = client->iReply.HasText() ? client->iReply.Text() : "";
    // A reply of five characters or fewer holds no explanation: "530" with its line end is exactly
    // five. Callers get an empty string and show no reason.
    return reply.size() > 5 ? reply : "";
}

// Gives the pane back to the user after a command. Without a connection only the transfer icon is
// cleared; the lock and the buttons stay as they are.
void NDocument::UpdateControlItems(NDocumentPane* brws)
{
    if (brws->iFtp && brws->iFtp->iConnected.Get()) {
        if (brws->iFtp->iLoggedIn.Get()) ShowStatus(brws, "StatCON0");
        brws->SetTransferIcon(nullptr);
        brws->CanGoUp(!IsRootPath(brws->iRemotePath));
        brws->CanFavor(brws->iConnectInfo.GetABObject() != nullptr);
        brws->Unlock();
        iEdited = true;
    }
    brws->SetTransferIcon(nullptr);
}

void NDocument::GoBackFolder(NDocumentPane* brws)
{
    // Without a back history here, the home folder is the way back.
    const QString home = DisplayFromServer(brws, brws->iRemoteHome.Value);
    // Nothing happens if home is unknown or already shown. This also keeps a refresh that fails in
    // the home folder from sending the pane there again and again.
    if (!home.isEmpty() && brws->iRemotePath != home) {
        const std::string path = ServerFromDisplay(brws, home);
        brws->SetSelectRemoteOn("..");
        brws->iUseOfflineBrowsing = true;
        BeginAsyncCommand(WENX_CMD_CWD, path.c_str(), brws);
    }
}
