/*
 * Runs protocol-client commands for an owner, one at a time, and reports how each ended.
 * BeginAsyncCommand gets a client through CreateClient and notes the command in iAsyncCommand,
 * which marks the task as busy until Finish or DropClient sets it back to 0. Port messages reach
 * CocoaResponseHandler, which forwards them to the delegate or, for the finished message, calls
 * Finish; that copies the results out of the client before letting it go. BeginThreadAsyncCommand
 * parks its request in iWaitingStart, and TryWaitingStart polls until the task is idle. A listener
 * shared by all tasks hears transfers start and end.
 */
#include "NFtpTask.h"

#include <atomic>

#include "CPortComm.h"
#include "EClientKind.h"
#include "ECommands.h"
#include "EFtpErrors.h"
#include "NClientManager.h"
#include "NMTMRow.h"
#include "PDelayedCalls.h"
#include "ftp/ROzoClient.h"

namespace {

std::atomic<NFtpTask::TransferListener> gTransferListener{nullptr};

void TellTransfer(bool started)
{
    // The pointer is loaded once, so the test and the call use the same listener even if
    // SetTransferListener replaces it in between.
    if (NFtpTask::TransferListener listener = gTransferListener.load()) listener(started);
}

// Finish and DropClient apply this same test as the start does, so a listener that counts gets no
// end for an information command whose start it never heard.
bool RaisesTransferCount(int32_t command)
{
    return command == WENX_CMD_RESUME || command == WENX_CMD_TASK_GET || command == WENX_CMD_TASK_PUT;
}

// Codes after which the connection is not worth keeping.
bool DropsClient(int32_t code)
{
    switch (code) {
    case FtpSendErr:
    case FtpRecvErr:
    case FtpSendDataErr:
    case FtpRecvDataErr:
    case FtpInitErr:
    case FtpClosedErr:
    case FtpAbortErr:
        return true;
    default:
        return false;
    }
}

} // namespace

void NFtpTask::SetTransferListener(TransferListener listener)
{
    gTransferListener = listener;
}

NFtpTask::~NFtpTask()
{
    // The retry timer's lambda holds this pointer and must not fire once the task is gone.
    PDelayedCalls::Cancel(this);
    CPortComm::RemoveLiveObject(this);
}

void NFtpTask::SetServerInfo(const CServerInfo* record)
{
    if (iDelegate != nullptr && iClient != nullptr) {
        // The port is unbound before the client goes back; otherwise messages of the client's next
        // use could still be addressed to this task.
        if (iClient->iFtp != nullptr) iClient->iFtp->ResetTarget(nullptr, nullptr);
        iDelegate->CM()->ReleaseClient(iClient, this);
    }
    iClient = nullptr;
    if (record != nullptr) iServerInfo = std::make_unique<CServerInfo>(*record);
}

void NFtpTask::AssignDownloadedFileName(const CFileInfoList* list)
{
    // Entry 0 is the folder the items belong to, so a list needs at least two entries to name a
    // file. For a folder entry followed by three files, iFName becomes the first file's display
    // name. The walk uses a copy because GetNext cannot be called on a const list.
    if (list == nullptr || list->GetCount() < 2) return;
    CFileInfoList copy(*list);
    FileInfoClass* entry = nullptr;
    int32_t index = 1;
    if (copy.GetNext(&entry, &index) && entry != nullptr) iFName = PStringToUTF8(entry->DisplayName().Get());
}

bool NFtpTask::CreateClient()
{
    if (iDelegate == nullptr || iServerInfo == nullptr) return false;
    NClientManager* pool = iDelegate->CM();
    if (iClient != nullptr) {
        // A client kept from an earlier command goes back first, so the task never holds two.
        pool->ReleaseClient(iClient, this);
        iClient = nullptr;
    }
    NMTMRow* row = iInfo;
    if (!iLogin5 && row != nullptr && row->iConnClosed)
        iClient = pool->RetainClient(*iServerInfo, this, false);
    else
        iClient = pool->RetainClientGrab(*iServerInfo, this, iLogin5);
    if (iClient == nullptr) {
        // This return tells the owner nothing and leaves iConnClosed set. NMTM::Start reads that
        // flag to keep the row waiting instead of failing it.
        if (row != nullptr && row->iConnClosed && pool->IsThereAnyConnectedClient(*iServerInfo))
            return false; // the row waits for the server's busy client
        // The owner hears of this finish from inside the start, before BeginAsyncCommand has
        // returned, so its handler must cope with being called that early.
        iDelegate->FtpTask_CommandFinished(FtpLogin5Err, this);
        if (row != nullptr) row->iConnClosed = false;
        return false;
    }
    ROzoClient* client = iClient->iFtp;
    if (client == nullptr) return false;
    client->SetTarget(this, this);
    client->SetTraceLevel(row != nullptr ? 3 : 0);
    client->iListLa = iServerInfo->iListLa;
    return true;
}

bool NFtpTask::BeginAsyncCommand(int32_t command, const CFileInfoList* list)
{
    // Earlier results go first, so a start that fails does not leave the previous command's answer
    // to be read. The last host and user stay until the next finish.
    iLastParam4.RemoveAll();
    iLastInfoData.reset();
    iLastCommand = command;
    if (!CreateClient()) return false;
    ROzoClient* client = iClient->iFtp;
    switch (command) {
    case WENX_CMD_RESUME:
        list = nullptr;
        break;
    case WENX_CMD_TASK_GET:
        AssignDownloadedFileName(list);
        [[fallthrough]];
    case WENX_CMD_TASK_PUT:
        // A pooled client may still be ending an aborted command.
        while (iClient->iAborting.load())
            CThread::SleepMicroseconds(50000);
        break;
    case WENX_CMD_GET_INFO:
    case WENX_CMD_GET_LINKS:
        break;
    default:
        // Any other command is merely noted here with its client ready; DoCommand is not called
        // for it.
        iAsyncCommand = command;
        return true;
    }
    if (client->DoCommand(static_cast<ECommands>(command), list, nullptr)) {
        if (RaisesTransferCount(command)) TellTransfer(true);
        iAsyncCommand = command;
        return true;
    }
    // With the flag cleared, NMTM::Start marks the row as failed instead of leaving it to wait for
    // a client.
    if (iInfo != nullptr) iInfo->iConnClosed = false;
    iAsyncCommand = 0;
    return false;
}

void NFtpTask::BeginThreadAsyncCommand(int32_t command, const CFileInfoList& list, const CServerInfo& server,
                                       const std::string& infoPath)
{
    iWaitingStart = std::make_unique<SWaitingStart>(SWaitingStart{command, list, server, infoPath});
    PDelayedCalls::Cancel(this, "BeginThreadAsyncCommand");
    TryWaitingStart();
}

void NFtpTask::TryWaitingStart()
{
    if (iWaitingStart == nullptr) return;
    if (iAsyncCommand != 0 || IsStillAborting()) {
        PDelayedCalls::Perform(this, "BeginThreadAsyncCommand", 0.5, [this] { TryWaitingStart(); });
        return;
    }
    // The request is moved out before it runs, so IsStartWaiting is already false, and a new
    // request made by the owner during the start is not lost.
    const std::unique_ptr<SWaitingStart> start = std::move(iWaitingStart);
    SetServerInfo(&start->server);
    iInfoPath = start->infoPath;
    BeginAsyncCommand(start->command, &start->list);
}

bool NFtpTask::AbortCurrentCommand()
{
    iWaitingStart.reset();
    PDelayedCalls::Cancel(this, "BeginThreadAsyncCommand");
    // An abort already under way also answers true, as there is nothing new to stop;
    // IsStillAborting tells it apart from an idle client.
    if (iClient == nullptr || iClient->iFtp == nullptr || iClient->iAborting.load() ||
        iClient->iFtp->IsIdle())
        return true;
    // The worker sees the stop and its sockets wake; the finish message then
    // reports the abort, and the client is dropped rather than pooled.
    iClient->iAborting = true;
    iClient->iFtp->StopCommand();
    iClient->iFtp->iAbort.Set(true);
    return false;
}

bool NFtpTask::IsStillAborting() const
{
    return iClient != nullptr && iClient->iAborting.load();
}

void NFtpTask::Disconnect()
{
    if (iClient != nullptr && iClient->iFtp != nullptr) {
        iClient->iFtp->StopCommand();
        iClient->iFtp->iAbort.Set(true);
    }
}

void NFtpTask::DropClient()
{
    iWaitingStart.reset();
    PDelayedCalls::Cancel(this);
    if (iClient == nullptr || iDelegate == nullptr) return;
    if (ROzoClient* client = iClient->iFtp) {
        // Once the port is unbound no finish message comes back to this task, so the transfer's
        // end is told below instead of in Finish.
        client->ResetTarget(nullptr, nullptr);
        client->StopCommand();
        client->iAbort.Set(true);
    }
    if (RaisesTransferCount(iAsyncCommand)) TellTransfer(false);
    iAsyncCommand = 0;
    iDelegate->CM()->DeallocClient(&iClient);
    iClient = nullptr;
}

void NFtpTask::CocoaResponseHandler(const CPortMessage& message)
{
    if (!iHandlerActive || iDelegate == nullptr) return;
    switch (message.id) {
    case WENX_MSG_QUESTION: {
        CPortComm* port = CPortComm::QuestionPort(message);
        if (port == nullptr) return;
        const SQuestion* question = CPortComm::QuestionOf(message);
        if (question == nullptr) {
            port->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
            return;
        }
        const uint32_t buttons = question->buttons;
        iDelegate->FtpTask_WFRMessage(question, question->Text(), this, question->code, buttons, port);
        break;
    }
    case WENX_MSG_FINISHED:
        // Finish uses iClient without a test, so a finish message that arrives after the client
        // has gone is ignored here.
        if (iClient != nullptr) Finish();
        break;
    case WENX_MSG_PROGRESS:
    case WENX_MSG_PROGRESS_ITEMS:
    case WENX_MSG_PROGRESS_SPEED:
    case WENX_MSG_PROGRESS_ITEMS_SPEED:
        if (const SPortProgress* progress = message.Get<SPortProgress>())
            iDelegate->FtpTask_Progress(*progress, this, message.id);
        break;
    case WENX_MSG_STATUS:
        if (const SPortText* status = message.Get<SPortText>())
            iDelegate->FtpTask_WFRMessage(nullptr, status->text, this, WENX_STATUS_ITEM_IN_WORK, 0, nullptr);
        break;
    case WENX_MSG_TRACE:
        if (const SPortTrace* line = message.Get<SPortTrace>()) iDelegate->FtpTask_Trace(line, 0, this);
        break;
    case WENX_MSG_PROGRESS_NO_SIZE:
        iDelegate->FtpTask_ProgressTO(this);
        break;
    default:
        break;
    }
}

void NFtpTask::Finish()
{
    ROzoClient* client = iClient->iFtp;
    int32_t code =
        iClient->iAborting.load() ? FtpAbortErr : (client != nullptr ? client->iLastError : FtpMemErr);
    iClient->iAborting = false;
    if (RaisesTransferCount(iAsyncCommand)) TellTransfer(false);
    // A task whose items were all declined at a file-exists question ends
    // as skipped. Only those questions count: a "no" remembered for another
    // question of the account must not turn a later success into a failure.
    if (code == FtpNoErr && client != nullptr) {
        const int32_t stored = client->FindStoredAnswer();
        if (stored == FtpDirExistErr || stored == FtpFileExistErr) code = stored;
    }
    // The trace goes out while the client is still held, because the owner reads the error text
    // from it.
    if (code != FtpNoErr && code != FtpAbortErr) iDelegate->FtpTask_Trace(nullptr, code, this);
    const int32_t kind = client != nullptr ? client->GetProtocolKind() : CLIENT_KIND_FTP;
    bool loginFailed = code == FtpLogin5Err;
    // For SFTP a failed connection is handled as a refused login: the client is dropped, and the
    // owner may be told to try another one.
    if (code == FtpConnErr && kind == CLIENT_KIND_SFTP) {
        loginFailed = true;
        code = FtpLogin5Err;
    }
    // A refused login becomes FtpConn0Err once: on FTP when the reply was 530, on other protocols
    // regardless of the reply. When iLogin5 was already set for this command the plain code is
    // passed on, which keeps the fallback from repeating.
    const bool otherClient = loginFailed && !iLogin5 &&
                             (kind != CLIENT_KIND_FTP || (client != nullptr && client->iReply.iCode == 530));
    // All that the owner may ask for later is copied now; after the release below the client may
    // be lent out again or gone.
    if (client != nullptr && client->iParamList) iLastParam4 = *client->iParamList;
    if (client != nullptr) iLastInfoData = client->iInfoData;
    if (client != nullptr) {
        iLastHost = client->iHostName.Value != nullptr ? client->iHostName.Value : "";
        iLastUser = client->iUserName.Value != nullptr ? client->iUserName.Value : "";
    }
    NClientManager* pool = iDelegate->CM();
    if (client != nullptr) client->ResetTarget(nullptr, nullptr);
    if (DropsClient(code) || loginFailed) {
        pool->DeallocClient(&iClient);
    } else {
        pool->ReleaseClient(iClient, this);
    }
    iClient = nullptr;
    iLogin5 = false;
    // Idle before the owner hears of it, so that the owner may start the
    // task again from its handler.
    iLastCommand = iAsyncCommand;
    iAsyncCommand = 0;
    iDelegate->FtpTask_CommandFinished(otherClient ? FtpConn0Err : code, this);
}
