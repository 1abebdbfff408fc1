/*
 * Runs a cloud service through the blocking operations of ROzoClient. Connect makes the service
 * partner and then a pipe; a worker calls BeginPartnerRequest, sends its request and sleeps in
 * WaitForPartner until a byte arrives on that pipe, and the outcome ends up in iLastError and
 * iReply. Disconnect raises the abort flag, waits for the worker and then takes partner and pipe
 * apart. The current folder is held twice, as iServicePath for the service and iCurrentDir for the
 * engine, and SetCurrentPathUtf8 sets both.
 */
#include "CBaseClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <arpa/inet.h>
#include <poll.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "TraceStyles.h"
#include "net/CIoControl.h"

namespace {

const char* TextOf(const char* text)
{
    return text != nullptr ? text : "";
}

// Writes the host's first IPv4 address as text. When the lookup fails, out keeps its old content
// and Connect goes on regardless.
void LookUpHost(const char* host, char* out, size_t size)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host == nullptr || *host == '\0' || getaddrinfo(host, nullptr, &hints, &found) != 0 ||
        found == nullptr)
        return;
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, out,
              static_cast<socklen_t>(size));
    freeaddrinfo(found);
}

} // namespace

CBaseClient::CBaseClient()
{
    iStopOnErrorCode = false;
    iCurrentDirKnown = false;
    iChmodSupported = false;
}

CBaseClient::~CBaseClient()
{
    // Inside a destructor this call runs CBaseClient's own Disconnect, even where a derived class
    // overrides it.
    Disconnect(true);
    iPartner.reset();
}

// ---------------------------------------------------------------- connection

bool CBaseClient::Connect(int)
{
    iLastError = FtpNoErr;
    iRestState = 1;
    iPretState = 1;
    iAbort.Set(false);
    iGreeting223 = false;
    TraceFormat(WENX_TRACE_CONNECT, "%s %s (%s)\r", "Connecting", GetServiceName(), TextOf(iHostName.Value));
    if (!CreateServicePartner() || !iPartner) {
        std::printf("%s client initialization error\n", GetServiceName());
        iLastError = FtpConnErr;
        return false;
    }
    // The partner has to exist by now: CloseWakePipe detaches it from an old pipe and MakeWakePipe
    // attaches it to the new write end.
    CloseWakePipe();
    if (!MakeWakePipe()) {
        iLastError = FtpConnErr;
        return false;
    }
    iConnected.Set(true);
    LookUpHost(iHostName.Value, iHostAddressText, sizeof iHostAddressText);
    TraceFormat(WENX_TRACE_REPLY, " - %s\r", "OK");
    LogClientId();
    return true;
}

bool CBaseClient::Disconnect(bool wait)
{
    iAbort.Set(true);
    // Gives a running command up to 35 x 0.1 s = 3.5 s to end after the abort flag. The worker
    // itself skips this, as it would be waiting for its own command.
    if (wait && !OnWorkerThread() && iCommand.Get() != WENX_CMD_RECONNECT)
        for (int sleeps = 0; sleeps < 35 && iCommand.Get() != WENX_CMD_NONE; ++sleeps)
            usleep(100000);
    // The pipe is closed only when no worker can be waiting on it.
    WakeAndWaitForWorker();
    if (iConnected.Get()) Trace("Disconnected\r", WENX_TRACE_INFO);
    CutPartnerLoose();
    iConnected.Set(false);
    if (!OnWorkerThread()) iCommand.Set(WENX_CMD_NONE);
    iLoggedIn.Set(false);
    CloseWakePipe();
    return true;
}

void CBaseClient::ReplacePartner(std::shared_ptr<NBaseClient> partner)
{
    CutPartnerLoose();
    iPartner = std::move(partner);
    if (iPartner && iWakePipe[1] > 0) iPartner->Link()->Attach(iWakePipe[1]);
}

void CBaseClient::CutPartnerLoose()
{
    if (!iPartner) return;
    // Others may share the partner and keep it alive after the reset, so its pointer back to this
    // client is cleared first.
    iPartner->setIClient(nullptr);
    iPartner.reset();
}

bool CBaseClient::MakeWakePipe()
{
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    // Descriptor 0 would read as "not open".
    for (int& end : ends) {
        if (end == 0) {
            // Duplicates to the lowest free descriptor from 1 up. If that fails, end becomes -1
            // and the check at the end returns false.
            const int moved = fcntl(end, F_DUPFD_CLOEXEC, 1);
            close(end);
            end = moved;
        }
    }
    iWakePipe[0] = ends[0];
    iWakePipe[1] = ends[1];
    // With a full pipe a write now fails at once instead of blocking the writer.
    fcntl(iWakePipe[1], F_SETFL, O_NONBLOCK);
    if (iPartner) iPartner->Link()->Attach(iWakePipe[1]);
    return iWakePipe[0] > 0 && iWakePipe[1] > 0;
}

void CBaseClient::CloseWakePipe()
{
    // Detached before closing, because the system may give the same descriptor number to another
    // file, and a late wake-up would be written there.
    if (iPartner) iPartner->Link()->Detach();
    for (int& end : iWakePipe) {
        if (end > 0) close(end);
        end = 0;
    }
}

// ---------------------------------------------------------------- hand-shake

uint64_t CBaseClient::BeginPartnerRequest()
{
    if (!iPartner) return 0;
    // The generation first: a completion of the previous one can no longer
    // set the error after it has been cleared.
    const uint64_t generation = iPartner->Link()->Begin(iWakePipe[0]);
    iPartner->setIError(std::nullopt);
    return generation;
}

bool CBaseClient::WaitForPartner()
{
    if (!iPartner) {
        syslog(LOG_WARNING, "%s Client not initialised.", GetServiceName());
        return false;
    }
    for (;;) {
        // The connection's I/O control also ends the wait at once when the
        // owner raises the abort flag; a stop request is seen within 0.5 s.
        const EIoWait waited = iIo.WaitReady(iWakePipe[0], POLLIN, 500);
        // A timeout without a stop request starts another round. Otherwise the abort flag, which
        // Disconnect raises, gives FtpDiscErr and a plain stop request gives FtpUserErr;
        // GetListingOfFolder relies on that difference.
        if (waited == EIoWait::TimedOut || waited == EIoWait::Ended) {
            if (waited == EIoWait::TimedOut && !IsAborted()) continue;
            iLastError = iAbort.Get() ? FtpDiscErr : FtpUserErr;
            iPartner->CancelQuery();
            DrainAfterCancel();
            return false;
        }
        char byte = 0;
        // The request is given up while the old descriptor is still open, since Abandon is passed
        // it; then a fresh pipe is made for the next request.
        if (waited == EIoWait::Failed || read(iWakePipe[0], &byte, 1) != 1) {
            DrainAfterCancel();
            CloseWakePipe();
            MakeWakePipe();
            return false;
        }
        const std::optional<std::string> error = iPartner->iError();
        if (error) {
            iLastError = FtpReplyErr;
            iReply.Parse(error->c_str());
            return false;
        }
        iLastError = FtpNoErr;
        iReply.Clear();
        return true;
    }
}

void CBaseClient::DrainAfterCancel()
{
    // The cancelled request usually ends at once; its byte is taken here.
    pollfd fd{iWakePipe[0], POLLIN, 0};
    // Left in the pipe, this byte would end the next request's wait before its answer exists.
    if (iWakePipe[0] > 0 && poll(&fd, 1, 800) > 0 && (fd.revents & POLLIN) != 0) {
        char byte = 0;
        (void)!read(iWakePipe[0], &byte, 1);
    }
    // Whatever comes later belongs to a dead generation and wakes nobody.
    if (iPartner) iPartner->Link()->Abandon(iWakePipe[0]);
}

std::string CBaseClient::PartnerErrorText() const
{
    if (!iPartner) return std::string();
    return iPartner->iError().value_or(std::string());
}

void CBaseClient::TraceCommandResult(bool ok)
{
    if (ok)
        Trace("DONE\r", WENX_TRACE_SUCCESS);
    else if (iLastError == FtpDiscErr || iLastError == FtpUserErr || iLastError == FtpAbortErr)
        Trace("ABORT\r", WENX_TRACE_FAILURE);
    else
        TraceFormat(WENX_TRACE_FAILURE, "ERROR %s\r", PartnerErrorText().c_str());
}

// ---------------------------------------------------------------- paths

std::string CBaseClient::ParentPath(const std::string& path)
{
    // /a/b gives /a, and /a gives /. A trailing slash counts as a separator, so /a/ gives /a; the
    // callers here pass iCurrentDir, which has it trimmed.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string CBaseClient::ServicePathOf(const std::string& name) const
{
    // Trailing slashes go first, so /docs/ and a.txt give /docs/a.txt, and an empty path gives
    // /a.txt.
    std::string path = iServicePath;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path + "/" + name;
}

void CBaseClient::SetCurrentPath(const std::string& path)
{
    if (iServicePathSet && path == iServicePath) return;
    SetCurrentPathUtf8(path.c_str());
}

void CBaseClient::SetCurrentPathUtf8(const char* path)
{
    iServicePath = MakeServicePath(path);
    iServicePathSet = true;
    std::string current = IsServiceRootPath(iServicePath) ? std::string("/") : iServicePath;
    if (current.size() > 1 && current.back() == '/') current.pop_back();
    iCurrentDir = current.c_str();
    if (iServicePath.empty() || iServicePath[0] != '/') syslog(LOG_DEBUG, "-");
}

bool CBaseClient::GetCurrentDir(XString* out)
{
    (out != nullptr ? *out : iResultText) = iCurrentDir;
    return true;
}

bool CBaseClient::ChangeDir(const char* folder)
{
    // Null means the folder is in iParam1. With /a/b current, .. leads to /a, c is added to the
    // service path and /x replaces it. The result is true in each case, so success does not show
    // that the folder exists on the service.
    std::string path = folder != nullptr ? folder : TextOf(iParam1.Value);
    if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    if (path == TextOf(iCurrentDir.Value)) return true;
    TraceFormat(WENX_TRACE_COMMAND, "CWD %s\r", path.c_str());
    if (!path.empty() && path[0] == '/')
        SetCurrentPathUtf8(path.c_str());
    else if (path == "..")
        SetCurrentPathUtf8(ParentPath(TextOf(iCurrentDir.Value)).c_str());
    else
        SetCurrentPath(ServicePathOf(path));
    iLastError = FtpNoErr;
    Trace("DONE.\r", WENX_TRACE_SUCCESS);
    return true;
}

bool CBaseClient::ChangeDirAndGetCurrent()
{
    if (!ChangeDir(nullptr)) return false;
    return GetCurrentDir(nullptr);
}

bool CBaseClient::ChangeDirUp()
{
    const std::string current = TextOf(iCurrentDir.Value);
    const std::string parent = current.empty() ? std::string("/") : ParentPath(current);
    Trace("CDUP\r", WENX_TRACE_COMMAND);
    SetCurrentPathUtf8(parent.c_str());
    Trace("DONE\r", WENX_TRACE_SUCCESS);
    iLastError = FtpNoErr;
    return true;
}

bool CBaseClient::GetListingOfFolder(CFileInfoList* list, bool cacheAllowed)
{
    // Lists a subfolder by stepping into it and back; iListingSubfolder is set just while
    // GetListing runs. After FtpDiscErr the path is left where it is; otherwise iCurrentDir and
    // iResultText return to the starting folder.
    const std::string saved = iServicePath;
    const std::string sub = TextOf(iParam1.Value);
    if (!sub.empty()) SetCurrentPath(ServicePathOf(sub));
    iListingSubfolder = !sub.empty();
    const bool ok = GetListing(list, nullptr, cacheAllowed);
    iListingSubfolder = false;
    if (iLastError != FtpDiscErr) {
        SetCurrentPath(saved);
        iResultText = iCurrentDir;
    }
    return ok;
}

bool CBaseClient::MakeDirForUpload(bool* create, XString& name, XString& errorText, bool replace)
{
    // The base gets false for replace; the real value is in iMakeDirForUpload for as long as the
    // call runs. Passing a copy keeps the caller's name unchanged.
    iMakeDirForUpload = replace;
    XString copy(name);
    const bool ok = ROzoClient::MakeDirForUpload(create, copy, errorText, false);
    iMakeDirForUpload = false;
    return ok;
}
