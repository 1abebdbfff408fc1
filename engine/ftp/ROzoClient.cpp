/*
 * Runs the commands of one remote connection and holds the state that the owner's thread and the
 * worker share. DoCommand fills the command cell through SetCommand and starts the worker; Run
 * reads the cell, dispatches the code and lets EndRun empty the cell before the owner is told. A
 * second set of fields, the stored command and its parameters, lets an interrupted command be
 * resumed later. Closing goes the other way round: the worker is stopped and waited for first, and
 * only then is the connection shut. The rest puts questions to the user and keeps the settings and
 * the offline cache key in step.
 */
#include "ftp/ROzoClient.h"

#include <sys/socket.h>
#include <time.h>

#include <cstdio>
#include <cstring>

#include "CStrTokenizer.h"
#include "CommandParams.h"
#include "CUserAnswers.h"
#include "DBOfflineBrowser.h"
#include "foundation/Clock.h"
#include "EngineUtils.h"
#include "HistoryEvents.h"
#include "PortOwner.h"
#include "TextConversion.h"
#include "TraceStyles.h"

namespace {

// The client whose Run executes on this thread, if any.
thread_local const ROzoClient* tRunningClient = nullptr;

// Element i of an array of C strings ("" when the array or the element is
// missing).
const char* Element(const void* argument, int i)
{
    if (argument == nullptr) return "";
    return TextOrEmpty(static_cast<const char* const*>(argument)[i]);
}

void SleepMs(unsigned ms)
{
    CThread::SleepMicroseconds(static_cast<unsigned long>(ms) * 1000UL);
}

uint32_t MonotonicTicks()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ns =
        static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
    // The low 32 bits of the nanoseconds wrap about every 4.3 seconds, so the value serves as an
    // id for the trace and not as a clock.
    return static_cast<uint32_t>(ns & 0xFFFFFFFFULL);
}

} // namespace

// ---------------------------------------------------------------- lifecycle

ROzoClient::ROzoClient()
{
    iCommand.Set(WENX_CMD_NONE);
    iLoggedIn.Set(false);
    iUploadPermissions = -1;
    iClientId = MonotonicTicks();
    RegisterCopyClient(this);
}

ROzoClient::~ROzoClient()
{
    // Inside a destructor a virtual call reaches this class's own Disconnect, even when the object
    // was a derived client.
    Disconnect(true);
    // Nothing of this object may be used by a worker from here on.
    StopAndWait();
    UnregisterCopyClient(this);
    iFindPattern.reset();
    DestroyOfflineBrowser();
    iStoredParamList.reset();
    iParamList.reset();
    iServerInfo.reset();
    FreeTextMasks();
}

bool ROzoClient::OnWorkerThread() const
{
    // The variable belongs to the calling thread, so the worker of another client compares unequal
    // here and counts as an outside thread.
    return tRunningClient == this;
}

// ---------------------------------------------------------------- command cell

bool ROzoClient::DoCommand(ECommands code, const void* argument, CFileInfoList** listOut)
{
    // A busy cell is given up to nine polls of 100 ms, about 0.9 s, before the command is refused.
    // A keep-alive is not polled for, since WaitForFinish below waits for it to end.
    ECommands pending = iCommand.Get();
    if (pending != WENX_CMD_NONE && pending != WENX_CMD_NOOP) {
        for (int poll = 0; poll < 9; ++poll) {
            pending = iCommand.Get();
            if (pending == WENX_CMD_NONE || pending == WENX_CMD_NOOP) break;
            SleepMs(100);
        }
        if (pending != WENX_CMD_NONE && pending != WENX_CMD_NOOP) {
            // The value tested above was read before the last sleep, so one more read catches a
            // command that ended during it.
            pending = iCommand.Get();
            if (pending != WENX_CMD_NONE && pending != WENX_CMD_NOOP) return false;
        }
    }
    // A running keep-alive (or the end of the last command) is waited for.
    WaitForFinish();
    // Without this a command with one text would still carry the second and third texts of the
    // command before it. A resume gets its whole set from the stored copy instead.
    if (code != WENX_CMD_RESUME) ClearCommandParameters();
    if (!SetCommand(code, argument, listOut)) return false;
    iLastError = FtpNoErr;
    return Start(false);
}

bool ROzoClient::SetCommand(ECommands code, const void* argument, CFileInfoList** listOut)
{
    // These codes are accepted without filling the cell. A worker started for one finds
    // WENX_CMD_NONE and passes through the common begin and end steps only.
    if (code == WENX_CMD_NONE || code == WENX_CMD_RESERVED31 || code == WENX_CMD_RESERVED32) return true;
    // Tested ahead of the cell, so that a list command without a list is refused before it can
    // replace iStoredCommand.
    if (CommandNeedsList(code) && argument == nullptr) return false;

    // A busy cell keeps its command, and the parameters that its worker
    // reads stay untouched.
    if (iCommand.Get() != WENX_CMD_NONE) {
        // A refused command is remembered for a later resume, unless StoreCommand has saved a
        // parameter set: the stored code must go on matching those parameters.
        if (!iKeepStored) iStoredCommand = code;
        return false;
    }

    if (!StoreCommandParameters(code, argument, listOut)) return false;

    iResultText = "";
    if (code == WENX_CMD_RESUME) {
        // The resume code itself does not enter the cell. The stored code does, so Run dispatches
        // the original command with the parameters that StoreCommandParameters has just restored.
        iCommand.Set(iStoredCommand);
    } else {
        if (!iKeepStored) iStoredCommand = code;
        iCommand.Set(code);
    }
    iQuestionButtons = WENX_BUTTONS_ALL_CHOICES;
    return true;
}

void ROzoClient::CopyParamList(const CFileInfoList* list, CFileInfoList** listOut)
{
    // The caller keeps its own list. The pointer given out leads to the client's copy and is stale
    // as soon as iParamList is reset, for example by the next DoCommand.
    iParamList = list != nullptr ? std::make_unique<CFileInfoList>(*list) : nullptr;
    if (listOut != nullptr) *listOut = iParamList.get();
}

bool ROzoClient::StoreCommandParameters(ECommands code, const void* argument, CFileInfoList** listOut)
{
    // The same argument is viewed both as a text and as a list, and Element below reads it as an
    // array of texts. Only the view that fits the code may be used, as nothing in the pointer
    // tells its type.
    const char* text = static_cast<const char*>(argument);
    const CFileInfoList* list = static_cast<const CFileInfoList*>(argument);
    // The copy goes to listOut for all of these but the queued upload.
    if (CommandNeedsList(code)) {
        if (list == nullptr) return false;
        CopyParamList(list, code == WENX_CMD_TASK_PUT ? nullptr : listOut);
        return true;
    }
    if (code == WENX_CMD_CONNECT || code == WENX_CMD_RECONNECT) iConnectAttempts = 0;
    // Setting and getting the default permissions end in the same HandleDefaultPermissions call.
    // SetCommand can also be called without DoCommand's clearing, so an old text is removed here.
    if (code == WENX_CMD_GET_DEFAULT_PERMS) iParam1 = "";
    if (code == WENX_CMD_RESUME) RestoreStoredCommand();
    int texts = 0;
    switch (CommandParamShape(code, &texts)) {
    case EParamShape::Text:
        iParam1 = TextOrEmpty(text);
        break;
    case EParamShape::Texts:
        // The array carries no length. It must have at least as many slots as the command has
        // texts, and never fewer than two; a null slot becomes an empty text.
        iParam1 = Element(argument, 0);
        iParam2 = Element(argument, 1);
        if (texts >= 3) iParam3 = Element(argument, 2);
        // CHMOD and CHOWN: the fourth text follows the third.
        if (texts == 4) iParam3 += Element(argument, 3);
        break;
    case EParamShape::List:
        CopyParamList(list, nullptr);
        break;
    case EParamShape::None:
        // Commands without parameters, and codes above the last one.
        break;
    }
    return true;
}

bool ROzoClient::IsIdle()
{
    return iCommand.Get() == WENX_CMD_NONE;
}

void ROzoClient::StoreCommand()
{
    // Takes a full copy of the parameters. While iKeepStored is set, SetCommand leaves
    // iStoredCommand alone, so a different command may run in between and the saved one can still
    // be resumed.
    iStoredParam1 = iParam1;
    iStoredParam2 = iParam2;
    iStoredParam3 = iParam3;
    iStoredParamList = iParamList != nullptr ? std::make_unique<CFileInfoList>(*iParamList) : nullptr;
    iKeepStored = true;
}

void ROzoClient::RestoreStoredCommand()
{
    iParam1 = iStoredParam1;
    iParam2 = iStoredParam2;
    iParam3 = iStoredParam3;
    iParamList = iStoredParamList != nullptr ? std::make_unique<CFileInfoList>(*iStoredParamList) : nullptr;
    // The saved set is used up by restoring it: a second restore without a StoreCommand in between
    // gives empty texts and no list.
    iStoredParam1 = "";
    iStoredParam2 = "";
    iStoredParam3 = "";
    iStoredParamList.reset();
    iKeepStored = false;
}

bool ROzoClient::StopCommand()
{
    RequestStop();
    // Lifts the protection of the stored command, so the next command may take its place. The
    // saved parameters themselves stay until they are restored or overwritten.
    iKeepStored = false;
    return true;
}

void ROzoClient::ClearCommandParameters()
{
    iParam1 = "";
    iParam2 = "";
    iParam3 = "";
    iParamList.reset();
}

void ROzoClient::FreeTextMasks()
{
    FreeDirList(iTextMasks);
    // EndRun calls this after each command and the destructor calls it again, so the pointers are
    // cleared to keep a list from being freed twice.
    iTextMasks = nullptr;
    FreeDirList(iDefaultMasks);
    iDefaultMasks = nullptr;
}

// ---------------------------------------------------------------- the worker

int ROzoClient::Run()
{
    tRunningClient = this;
    // The code is read once and kept, because EndRun empties the cell while the history record and
    // the error rules still need to know which command ran.
    const ECommands code = iCommand.Get();
    const double start = GetTimeSeconds();
    BeginRun();

    const bool ok = RunCommand(code);

    RecordRunHistory(code, ok, start, GetTimeSeconds());
    EndRun(code, ok);
    // EndRun has told the owner by now, so Run touches nothing but the thread's own variable from
    // here on.
    tRunningClient = nullptr;
    return 0;
}

void ROzoClient::BeginRun()
{
    iReply.Clear();
    iSpeed = 0;
    iLastError = FtpNoErr;
    iRecordItem = true;
    if (iLogClientId) {
        // The id is traced once per request: the flag is cleared here and later commands stay
        // silent until it is set again.
        TraceFormat(WENX_TRACE_INFO, "Start using client id: %X\r", iClientId);
        iLogClientId = false;
    }
}

bool ROzoClient::RunCommand(ECommands code)
{
    // A code that has no operation below leaves this as it is and so ends as a success.
    bool ok = true;
    switch (code) {
    case WENX_CMD_CONNECT:
        ok = Connect(-1);
        break;
    case WENX_CMD_RECONNECT:
        ok = ConnectNewSocket();
        break;
    case WENX_CMD_LOGIN:
        ok = Login();
        break;
    case WENX_CMD_LIST:
    case WENX_CMD_REFRESH:
        ok = GetListing(nullptr, nullptr, false);
        break;
    case WENX_CMD_LIST_SUBFOLDER:
        ok = ListSubfolder();
        break;
    case WENX_CMD_CWD:
    case WENX_CMD_OPEN_FOLDER:
        ok = ChangeDir(nullptr);
        break;
    case WENX_CMD_CDUP:
        ok = ChangeDirUp();
        break;
    case WENX_CMD_PWD:
        ok = GetCurrentDir(nullptr);
        break;
    case WENX_CMD_GET:
    case WENX_CMD_GET_TO_OPEN:
        ok = DownloadList();
        break;
    case WENX_CMD_PUT:
        ok = UploadList();
        break;
    case WENX_CMD_PUT_EDITED:
        CThread::SleepMicroseconds(500);
        ok = UploadList();
        break;
    case WENX_CMD_MKDIR:
        ok = MakeDir(nullptr);
        break;
    case WENX_CMD_REMOVE:
        ok = DeleteList();
        break;
    case WENX_CMD_RENAME:
        ok = Rename(nullptr, nullptr);
        break;
    case WENX_CMD_MOVE:
        ok = MoveList();
        break;
    case WENX_CMD_FOLDER_SIZE:
        ok = CalculateFolderSize(nullptr, nullptr, nullptr, 0);
        break;
    case WENX_CMD_FIND:
        ok = FindFiles();
        break;
    case WENX_CMD_CHMOD:
        ok = SetPermissionsOfList(nullptr, nullptr);
        break;
    case WENX_CMD_CHOWN:
        ok = SetOwnerOfList();
        break;
    case WENX_CMD_SET_DEFAULT_PERMS:
    case WENX_CMD_GET_DEFAULT_PERMS:
        ok = HandleDefaultPermissions(nullptr);
        break;
    case WENX_CMD_CWD_PWD:
        ok = ChangeDirAndGetCurrent();
        break;
    case WENX_CMD_SIZE:
        ok = GetCurrentSize();
        break;
    case WENX_CMD_NOOP:
        ok = KeepAlive();
        break;
    case WENX_CMD_RAW:
        ok = ExecuteRawCommand();
        break;
    case WENX_CMD_RAW_CONSOLE:
        // The flag is up only for this one call; a plain raw command that goes through the same
        // function later must find it cleared.
        iRawConsole = true;
        ok = ExecuteRawCommand();
        iRawConsole = false;
        break;
    case WENX_CMD_SYNGET:
        std::printf("WENX_CMD_SYNGET NOT IMPLEMENTED\n");
        std::fflush(stdout);
        break;
    case WENX_CMD_SYNPUT:
        std::printf("WENX_CMD_SYNPUT NOT IMPLEMENTED\n");
        std::fflush(stdout);
        break;
    case WENX_CMD_SYNCHRO:
        std::printf("WENX_CMD_SYNCHRO NOT IMPLEMENTED\n");
        std::fflush(stdout);
        break;
    case WENX_CMD_SERVER_COPY:
        ok = ServerCopyAsTarget();
        break;
    case WENX_CMD_SERVER_COPY_SOURCE:
        ok = ServerCopyAsSource();
        break;
    case WENX_CMD_CONNECT_TLS:
        ok = ConnectSecure();
        break;
    case WENX_CMD_ITEMS_SIZE:
        ok = CalculateItemsSize();
        break;
    case WENX_CMD_CHMOD_MASKED:
        ok = ChangePermissionsMasked();
        break;
    case WENX_CMD_TASK_GET:
        ok = DownloadFirstOfList();
        break;
    case WENX_CMD_TASK_PUT:
        ok = UploadFirstOfList();
        break;
    case WENX_CMD_GET_INFO:
        ok = GetInfo();
        break;
    case WENX_CMD_GET_LINKS:
        ok = GetLinks();
        break;
    default:
        // Idle, the reserved codes and codes above the last one.
        break;
    }
    return ok;
}

// The FTP and FTPS client records its logins and folder changes (the entry
// point drops a record at once when no history log takes records).
void ROzoClient::RecordRunHistory(ECommands code, bool ok, double start, double end)
{
    // GetProtocolKind is virtual, so a derived client that reports another kind runs through here
    // without leaving a record.
    if ((code == WENX_CMD_LOGIN || code == WENX_CMD_CWD) && GetProtocolKind() == CLIENT_KIND_FTP) {
        const SHistoryStatus status = HistoryStatus(ok);
        RecordHistoryEvent(TextOrEmpty(iHostName.Value), TextOrEmpty(iUserName.Value),
                           HistoryPathOf(code, ok).Value, code, status.status, status.text.c_str(), start,
                           end);
    }
}

void ROzoClient::EndRun(ECommands code, bool ok)
{
    // Only a success clears the stored command. After a failure it stays, and a resume can put it
    // into the cell again.
    if (ok && code == iStoredCommand) iStoredCommand = WENX_CMD_NONE;

    // A success clears the error except for an abort, and a failure clears only FtpDiscErr. A
    // rename is left out because GetRenameNames sets FtpFileExistErr as a finding that must reach
    // the owner even when the user agreed to replace the file.
    if (code != WENX_CMD_RENAME) {
        if (ok) {
            if (iLastError != FtpAbortErr) iLastError = FtpNoErr;
        } else if (iLastError == FtpDiscErr) {
            iLastError = FtpNoErr;
        }
    }

    FreeTextMasks();
    // The cell is emptied before the owner is told, since the owner may answer with the next
    // command at once and SetCommand refuses a full cell.
    iCommand.Set(WENX_CMD_NONE);
    SendFinished();
}

ROzoClient::SHistoryStatus ROzoClient::HistoryStatus(bool ok) const
{
    SHistoryStatus out;
    // FTP replies from 400 up are failures. A failed command with reply 550 is recorded as 550;
    // one with reply 226 and an error set gets status 0 and the error's text.
    const bool replyFailed = iReply.iCode >= 400;
    if (ok || replyFailed || iLastError == FtpNoErr) {
        out.status = iReply.iCode;
        out.text = TextOrEmpty(iReply.Text());
        return out;
    }
    out.status = 0;
    const CString reply = CString(PStringCreateWithUTF8(TextOrEmpty(iReply.Text())));
    out.text = Utf8Of(GetFtpErrorText(iLastError, reply, iHostName.Value).Get());
    return out;
}

XString ROzoClient::HistoryPathOf(ECommands code, bool ok) const
{
    if (code != WENX_CMD_CWD) return XString("-");
    // After a change the record names the folder reached; after a failed
    // one, the folder that was asked for.
    if (ok && iCurrentDir.GetLength() > 0) return iCurrentDir;
    // A relative name is joined to the folder the client was in: "/pub" and "docs" give
    // "/pub/docs", while "/docs" stays as it is. With no known folder the name is recorded alone.
    if (iParam1.GetAt(0) == '/' || iCurrentDir.GetLength() == 0) return iParam1;
    XString path = iCurrentDir;
    if (!path.HasTrailingSlash()) path += "/";
    path += TextOrEmpty(iParam1.Value);
    return path;
}

// ---------------------------------------------------------------- connection

int32_t ROzoClient::GetProtocolKind()
{
    return CLIENT_KIND_FTP;
}

SClientCapabilities ROzoClient::Capabilities() const
{
    SClientCapabilities offered;
    offered.transferTypes = true;
    offered.restResume = true;
    offered.sizeQuery = true;
    offered.refetchAfterResumeMismatch = true;
    offered.abortEndsTransfer = true;
    offered.numberedReplies = true;
    return offered;
}

void ROzoClient::WakeAndWaitForWorker()
{
    // The worker may get here itself, through Disconnect during a command. Waiting for its own end
    // would never return, so it goes straight on.
    if (OnWorkerThread() || !IsRunning()) return;
    // An empty cell means that EndRun has already been reached; such a worker needs no stop
    // request, only the wait below.
    if (iCommand.Get() != WENX_CMD_NONE) {
        // Wake a worker blocked on a socket through its I/O control; the
        // descriptors stay the worker's and are closed only once it has
        // ended, so that none is reused under it.
        RequestStop();
        WakeWorker();
    }
    WaitForFinish();
    ClearWake();
}

bool ROzoClient::Disconnect(bool wait)
{
    // Back to the initial -1, so that what was found out about this server is not carried over to
    // the next connection.
    iRestState = -1;
    iPretState = -1;
    iAbort.Set(true);

    if (wait) {
        ECommands pending = iCommand.Get();
        // Run empties the cell only in EndRun. A call made on the worker itself with wait set
        // therefore sleeps all 35 rounds, unless the running command is a reconnect.
        for (int sleeps = 0; pending != WENX_CMD_NONE && pending != WENX_CMD_RECONNECT && sleeps < 35;
             ++sleeps) {
            SleepMs(100);
            pending = iCommand.Get();
        }
    }

    iCurrentDir = "";
    iCurrentDirKnown = false;
    iLoggedIn.Set(false);

    // This must come before Quit, which works on the connection that the worker may still be
    // using.
    WakeAndWaitForWorker();
    if (!iConnected.Get()) return true;
    const bool result = Quit(true);
    // Errors met while closing are not left for the owner to find; the return value alone tells
    // how Quit went.
    iLastError = FtpNoErr;
    return result;
}

void ROzoClient::CloseConnection()
{
    iRestState = -1;
    iPretState = -1;
    iAbort.Set(true);
    iCurrentDir = "";
    // Unlike Disconnect, this gives a running command no time to end by itself, calls Quit without
    // asking whether the client is connected, and leaves iLastError as it is.
    WakeAndWaitForWorker();
    Quit(false);
}

void ROzoClient::SetUploadPermissions(int64_t value)
{
    iUploadPermissions = value;
}

bool ROzoClient::IsAborted()
{
    // Two signals count: the stop request made to the thread, and the client's own flag, which
    // Disconnect and CloseConnection set.
    if (CThread::IsStopRequested()) return true;
    return iAbort.Get();
}

bool ROzoClient::IsStopRequested()
{
    // With iStopOnErrorCode set, which is the default, only these two error codes stop the work,
    // and the abort flag is not looked at.
    if (iStopOnErrorCode) return iLastError == FtpDiscErr || iLastError == FtpUserErr;
    return IsAborted();
}

// ---------------------------------------------------------------- settings

void ROzoClient::CopySettingsFrom(ROzoClient& other)
{
    if (&other == this) return;
    // The three parts of the connected state are read under the other client's lock and written
    // under this one's. The locks are never held together, so two clients copying from each other
    // cannot block one another.
    bool value = false, changed = false, waiting = false;
    {
        CCMutexGuard hold(other.iConnected);
        value = other.iConnected.iVar;
        changed = other.iConnected.iNewValue;
        waiting = other.iConnected.iIsWaiting;
    }
    {
        CCMutexGuard hold(iConnected);
        iConnected.iVar = value;
        iConnected.iNewValue = changed;
        iConnected.iIsWaiting = waiting;
    }

    iHostName = other.iHostName;
    iUserName = other.iUserName;
    iPassword = other.iPassword;
    iCurrentDir = other.iCurrentDir;
    iPathType = other.iPathType;
    iSystemType = other.iSystemType;
    iNames = other.iNames;
}

void ROzoClient::SetServerInfo(const CServerInfo* record)
{
    if (record == nullptr) return;
    iServerInfo = std::make_unique<CServerInfo>(*record);
    // File names in the record's encoding; the video and drive services
    // always speak UTF-8.
    const bool service = record->iProtocol == PROTOCOL_YOUTUBE || record->iProtocol == PROTOCOL_GDRIVE ||
                         record->iProtocol == PROTOCOL_DROPBOX;
    iNames.UseEncoding(service ? kTextEncodingUTF8 : record->iUnicode);
    // The cache key needs both the record and the cache. SetOfflineBrowser makes the same call, so
    // the two may be set in either order.
    KeyOfflineBrowser();
}

bool ROzoClient::MatchesProtocol(int32_t protocol)
{
    // Several protocols share one kind of client, so kinds are compared and not protocol codes:
    // FTP and FTPS both fit an FTP client. An unlisted protocol fits none.
    const int32_t kind = GetProtocolKind();
    switch (protocol) {
    case PROTOCOL_FTP:
    case PROTOCOL_FTPS:
        return kind == CLIENT_KIND_FTP;
    case PROTOCOL_SFTP:
        return kind == CLIENT_KIND_SFTP;
    case PROTOCOL_WEBDAV:
    case PROTOCOL_IDISK:
        return kind == CLIENT_KIND_WEBDAV;
    case PROTOCOL_S3:
        return kind == CLIENT_KIND_S3;
    case PROTOCOL_YOUTUBE:
        return kind == CLIENT_KIND_YOUTUBE;
    case PROTOCOL_GDRIVE:
        return kind == CLIENT_KIND_GDRIVE;
    case PROTOCOL_DROPBOX:
        return kind == CLIENT_KIND_DROPBOX;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- questions

uint32_t ROzoClient::Ask(const SQuestion& question, XString* answerText)
{
    uint32_t length = 0;
    char* bytes = nullptr;
    iQuestionButtons = question.buttons;
    const uint32_t code = ForwardMsgAndWait(question, &length, &bytes);
    if (answerText != nullptr) {
        std::string text;
        // The bytes are copied by their length, so they need not end in a NUL.
        if (bytes != nullptr && length > 0) text.assign(bytes, length);
        // The answer ends at its first NUL, if it has one.
        *answerText = text.c_str();
    }
    return code;
}

uint32_t ROzoClient::AskAndRemember(const SQuestion& question, XString* answerText)
{
    const uint32_t answer = Ask(question, answerText);
    CUserAnswers::Shared().SetAnswer(question.code, static_cast<int32_t>(answer), this);
    return answer;
}

bool ROzoClient::AskForMissingValue(XString& value, EFtpErrors questionCode)
{
    if (value.GetLength() == 0) {
        const char* detail = "";
        if (questionCode == FtpUserNameErr)
            detail = TextOrEmpty(iParam2.Value);
        else if (questionCode == FtpUserPassSshErr)
            detail = TextOrEmpty(iParam3.Value);
        XString answer("");
        if (Ask({questionCode, WENX_BUTTONS_YES_CANCEL, std::string(detail)}, &answer) !=
            WENX_ANSWER_REPLACE) {
            // The value was refused: that is the command's error.
            iLastError = questionCode;
            return false;
        }
        if (questionCode == FtpUserNameErr) {
            // The answer for a user name can hold two lines. From "ann\nsecret" the first becomes
            // the user name and the rest replaces the password in iParam2; without a second line
            // the password given earlier stays.
            CStrTokenizer tokens(answer.Value);
            const char* user = tokens.NextToken("\n", nullptr);
            if (user != nullptr) {
                value = user;
                const char* rest = tokens.NextToken("", nullptr);
                if (rest != nullptr && *rest != '\0') iParam2 = rest;
            }
        } else {
            value = answer;
        }
        iLastError = FtpNoErr; // the missing value is there now
    }
    // A lone newline stands for a value left empty on purpose. It is not of length 0, so a value
    // that comes in that way skips the question and is emptied here.
    if (value == "\n") value = "";
    return true;
}

bool ROzoClient::GetRenameNames(bool skip)
{
    // Without a list there is nothing to take, and iParam1 and iParam2 are left as they are.
    if (skip || iParamList == nullptr) return true;
    if (iParamList->GetCount() < 2) return false;

    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    iParamList->GetNext(&entry, &index);
    iParam1 = entry->iName;
    iParamList->RemoveFirst();
    // The new name has moved to the front after the removal, so the walk starts again from 0.
    index = 0;
    iParamList->GetNext(&entry, &index);
    iParam2 = entry->iName;
    iParamList->RemoveFirst();

    // Both name entries are gone by now and only the folder's listing is left. Searching earlier
    // would find the new name's own entry and report a conflict each time.
    FileInfoClass* existing = iParamList->FindByName(iParam2);
    if (existing != nullptr) {
        // The new name is taken: that stays the command's finding, replaced
        // or not.
        iLastError = FtpFileExistErr;
        const CString displayName =
            existing->HasDisplayName() ? existing->DisplayName() : MakeCFString(iParam2.Value);
        if (Ask({FtpFileExistErr, WENX_BUTTONS_YES_CANCEL, displayName}) != WENX_ANSWER_REPLACE) return false;
    }

    iParamList.reset();
    return true;
}

int32_t ROzoClient::FindStoredAnswer()
{
    CUserAnswers& answers = CUserAnswers::Shared();
    // The lowest code with a stored cancel wins. The 0 returned below also stands for none found.
    for (int32_t code = 0; code < kFtpErrorCount; ++code)
        if (answers.IsCancelStored(code, this)) return code;
    return 0;
}

void ROzoClient::LogClientId()
{
    TraceFormat(WENX_TRACE_INFO, "Client id: %X\r", iClientId);
}

CString ROzoClient::MakeCFString(const char* text)
{
    CString out;
    ConvertTextToCString(text, out, iNames.Reader(), iPercentDecode);
    return out;
}

// ---------------------------------------------------------------- offline cache

void ROzoClient::SetOfflineBrowser(DBOfflineBrowser* cache)
{
    // The attached cache is freed first, so cache must not be the one already attached. One that
    // fails to open is freed as well, which leaves iOffline either null or open.
    DestroyOfflineBrowser();
    iOffline.reset(cache);
    if (iOffline != nullptr && !iOffline->Open()) DestroyOfflineBrowser();
    KeyOfflineBrowser();
}

// Cached listings of one host and user are kept apart by protocol and port.
void ROzoClient::KeyOfflineBrowser()
{
    if (iOffline == nullptr || iServerInfo == nullptr) return;
    // The port is the digits after the last ':' of "host[:port]"; 0 means the default.
    const char* addr = iServerInfo->iAddr.Value ? iServerInfo->iAddr.Value : "";
    const char* colon = strrchr(addr, ':');
    int32_t port = 0;
    // All characters after the last colon must be digits: "host:2121" gives 2121, while "host",
    // "host:" and "[::1]" keep 0, the last because "1]" is not a number.
    if (colon != nullptr && colon[1] != '\0' && strspn(colon + 1, "0123456789") == strlen(colon + 1))
        port = atoi(colon + 1);
    iOffline->SetEndpoint(iServerInfo->iProtocol, port);
}

void ROzoClient::DestroyOfflineBrowser()
{
    iOffline.reset();
}
