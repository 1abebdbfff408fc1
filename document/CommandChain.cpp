/*
 * Turns the facts of a finished command into decisions, without keeping state or carrying anything
 * out. ClassifyFailure looks for connection failures, ChainStep names the next step for
 * completions that had none, and ShouldReportError decides separately whether the generic alert
 * appears. The remaining functions answer questions about a command by its number: what to run
 * after login, what may be resumed, which status key to show and whether the pane locks.
 */
#include "CommandChain.h"

#include "EFtpErrors.h"
#include "ProtocolTable.h"

ECompletionFailure ClassifyFailure(const SCompletionFacts& f)
{
    if (f.error == FtpLogin5Err) return ECompletionFailure::LoginRefused;
    // The connection errors count only for the connect command. FtpConnErr from a listing falls
    // through to None, and ChainStep answers it with NoListSheet.
    if (f.error == FtpLogin4Err ||
        ((f.error == FtpConnErr || f.error == FtpConn0Err) && f.command == WENX_CMD_CONNECT))
        return ECompletionFailure::RetrySheet;
    // A close during connect or login is not taken for a broken connection; it yields None, and
    // ChainStep then chooses Disconnect or the WebDAV retry.
    const bool broken =
        f.error == FtpSendErr || f.error == FtpRecvErr || f.error == FtpAbortErr || f.error == FtpAbortErr2 ||
        (f.error == FtpClosedErr && f.command != WENX_CMD_CONNECT && f.command != WENX_CMD_LOGIN);
    if (!broken) return ECompletionFailure::None;
    // A stop by the user is never followed by a reconnection.
    if (f.error == FtpAbortErr) return ECompletionFailure::StoppedBroken;
    // FtpAbortErr2 arrives here as well; only FtpAbortErr is treated as the user's stop.
    return ECompletionFailure::Reconnect;
}

// Each test is a reason to stay silent; an error that passes all of them is shown.
bool ShouldReportError(const SCompletionFacts& f)
{
    const int32_t c = f.command;
    const int32_t e = f.error;
    if (e == FtpNoErr || e == FtpFileFound) return false;
    if (c == 0 || c == WENX_CMD_REMOVE || c == WENX_CMD_MOVE) return false;
    if (c == WENX_CMD_LIST_SUBFOLDER || c == WENX_CMD_NOOP || c == WENX_CMD_RAW_CONSOLE ||
        c == WENX_CMD_GET_INFO || c == WENX_CMD_GET_LINKS)
        return false;
    // For these two commands a reply such as 550, class 5, is an expected answer and not worth an
    // alert.
    if ((c == WENX_CMD_GET_DEFAULT_PERMS || c == WENX_CMD_OPEN_FOLDER) && f.replyClass == 5) return false;
    if (e == FtpUserErr && (c == WENX_CMD_FOLDER_SIZE || c == WENX_CMD_ITEMS_SIZE)) return false;
    if (c == WENX_CMD_CHMOD || c == WENX_CMD_CHOWN || c == WENX_CMD_CHMOD_MASKED) return false;
    if (f.syncMarked && (c == WENX_CMD_CWD || c == WENX_CMD_LIST)) return false;
    if (c == WENX_CMD_SET_DEFAULT_PERMS) return false;
    if (e > 25) return false;
    // The last reply was a 2xx, a success by the server's account, so the error code alone raises
    // no alert.
    if (f.replyClass == 2) return false;
    if (f.errorAlertUp) return false;
    // ChainStep answers this same case with WebDavRetry, so an alert would come before the retry
    // had its chance.
    if (c == WENX_CMD_LOGIN && CapabilitiesOf(f.protocol).retriesBareAddress && f.webDavBareAddress)
        return false;
    return true;
}

EChainStep ChainStep(const SCompletionFacts& f)
{
    const bool ok = f.error == FtpNoErr;
    switch (f.command) {
    case WENX_CMD_CONNECT:
        return ok ? EChainStep::PlacardThenLogin : EChainStep::Disconnect;
    case WENX_CMD_LOGIN:
        if (ok) return EChainStep::AfterLogin;
        if (CapabilitiesOf(f.protocol).retriesBareAddress && f.webDavBareAddress)
            return EChainStep::WebDavRetry;
        return EChainStep::Disconnect;
    case WENX_CMD_LIST:
    case WENX_CMD_REFRESH:
        if (ok) return EChainStep::ListingSteps;
        // Tested before the sync mark, so a marked client gets the sheet too.
        if (f.error == FtpConnErr) return EChainStep::NoListSheet;
        return f.syncMarked ? EChainStep::ChangeToRemotePath : EChainStep::ListingSteps;
    case WENX_CMD_LIST_SUBFOLDER:
        return EChainStep::SubfolderReady;
    case WENX_CMD_CWD:
        return ok ? EChainStep::FolderSteps : EChainStep::InvalidFolderList;
    // The outcome is not looked at here: a failed MKDIR leads to the same listing as a successful
    // one.
    case WENX_CMD_CDUP:
    case WENX_CMD_MKDIR:
        return EChainStep::ListAfterChange;
    case WENX_CMD_PWD:
        return EChainStep::PwdDone;
    case WENX_CMD_SET_DEFAULT_PERMS:
    case WENX_CMD_CWD_PWD:
        return EChainStep::FolderSteps;
    case WENX_CMD_OPEN_FOLDER:
        return ok ? EChainStep::OpenFolderList : EChainStep::OpenFolderFailed;
    case WENX_CMD_NOOP:
        return EChainStep::ResumeIfStored;
    case WENX_CMD_GET:
    case WENX_CMD_PUT:
    case WENX_CMD_REMOVE:
    case WENX_CMD_RENAME:
    case WENX_CMD_MOVE:
    case WENX_CMD_FOLDER_SIZE:
    case WENX_CMD_FIND:
    case WENX_CMD_CHMOD:
    case WENX_CMD_CHOWN:
    case WENX_CMD_GET_DEFAULT_PERMS:
    case WENX_CMD_GET_TO_OPEN:
    case WENX_CMD_PUT_EDITED:
    case WENX_CMD_SIZE:
    case WENX_CMD_RAW:
    case WENX_CMD_SYNGET:
    case WENX_CMD_SYNPUT:
    case WENX_CMD_SYNCHRO:
    case WENX_CMD_SERVER_COPY:
    case WENX_CMD_SERVER_COPY_SOURCE:
    case WENX_CMD_ITEMS_SIZE:
    case WENX_CMD_CHMOD_MASKED:
    case WENX_CMD_GET_INFO:
    case WENX_CMD_GET_LINKS:
        return EChainStep::TransferCompletion;
    default:
        return EChainStep::Nothing;
    }
}

// Without a folder the answer is LIST, whatever accountIsDot says.
ECommands AfterLoginCommand(bool hasFolderToEnter, bool accountIsDot)
{
    if (!hasFolderToEnter) return WENX_CMD_LIST;
    return accountIsDot ? WENX_CMD_OPEN_FOLDER : WENX_CMD_CWD_PWD;
}

// Refuses the connection's own steps, LIST, REFRESH and the keep-alive. Everything else may be
// resumed, including LIST_SUBFOLDER and numbers not named here.
bool CanResumeStoredCommand(int32_t stored)
{
    switch (stored) {
    case WENX_CMD_NONE:
    case WENX_CMD_CONNECT:
    case WENX_CMD_RECONNECT:
    case WENX_CMD_LOGIN:
    case WENX_CMD_LIST:
    case WENX_CMD_REFRESH:
    case WENX_CMD_NOOP:
        return false;
    default:
        return true;
    }
}

// Related commands share a key, for example 10 and 37 both give "StatGET". A number without a
// case, such as 24, gives the empty string, never a null pointer.
const char* StartStatusKey(int32_t command)
{
    switch (command) {
    case 1:
    case 2:
        return "StatCONN";
    case 3:
        return "StatLOGN";
    case 4:
    case 5:
    case 6:
        return "StatLIST";
    case 7:
    case 26:
        return "StatCWD";
    case 8:
        return "StatCDUP";
    case 9:
        return "StatPWD";
    case 10:
    case 37:
        return "StatGET";
    case 11:
    case 36:
        return "StatPUT";
    case 12:
        return "StatMKD";
    case 13:
        return "StatRMV";
    case 14:
        return "StatREN";
    case 15:
        return "StatMOV";
    case 16:
    case 27:
    case 39:
        return "StatSIZE";
    case 17:
        return "StatFIND";
    case 18:
    case 40:
        return "StatPERM";
    case 19:
        return "StatOGSET";
    case 20:
        return "StatSDEFP";
    case 21:
        return "StatGDEFP";
    case 22:
        return "StatGETBBE";
    case 23:
        return "StatPUTBBE";
    case 25:
        return "StatCDIFDIR";
    case 28:
        return "StatNOOP";
    case 29:
    case 30:
        return "StatRAWCMD";
    case 33:
        return "StatSYNGET";
    case 34:
        return "StatSYNPUT";
    case 35:
        return "StatSynchro";
    case 43:
        return "StatGetInfo";
    case 44:
        return "StatGetLinks";
    default:
        return "";
    }
}

// Locking is the default, so a new command locks the pane unless it is added to this list: 4 locks
// at once, 7 does not.
bool LocksPaneAtStart(int32_t command)
{
    switch (command) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 26:
    case 28:
    case 43:
    case 44:
        return false;
    default:
        return true;
    }
}
