// SCFtpClient: session, host key, login, path commands and the would-block rule.
#include "sftp/SCFtpClient.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>

#include "CServerInfo.h"
#include "EClientKind.h"
#include "EngineQuestion.h"
#include "EngineUtils.h"
#include "PortOwner.h"
#include "XdgFolders.h"
#include "sftp/CSshKeyBridge.h"
#include "sftp/SshKnownHosts.h"

namespace {

// Guards gKnownHostsPath, which all clients share. KnownHostsPath returns a copy made under the
// lock, so a later change does not touch a text in use.
std::mutex gKnownHostsLock;
std::string gKnownHostsPath;

// Turns a null Value into an empty text, so the result can go to string functions and std::string,
// which do not take null.
const char* TextOf(const XString& text)
{
    return text.Value != nullptr ? text.Value : "";
}

unsigned int LengthOf(const XString& text)
{
    return static_cast<unsigned int>(text.GetLength());
}

// On x86 this is CPUID leaf 7, subleaf 0, where bit 29 of EBX reports the SHA extensions. A
// processor without that leaf makes the call return 0 and counts as having none, as does any other
// architecture.
bool ProcessorHasSha256Instructions()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 29)) != 0;
#elif defined(__aarch64__)
    return (getauxval(AT_HWCAP) & HWCAP_SHA2) != 0;
#else
    return false;
#endif
}

// The library's own list of MACs with the one that computes fastest here
// first: the MAC was a third of the client's time on a large download.
// With SHA instructions in the processor HMAC-SHA-256 runs at about twice
// the speed of HMAC-SHA-512; without them it is the other way round.
const char* MacPreference()
{
    // Both lists hold the same eight names and differ in the order of the first two. In SSH the
    // first name of the client that the server also knows is used, so the order changes speed and
    // not which servers can be reached.
    static const char* const kSha256First =
        "hmac-sha2-256,hmac-sha2-512,hmac-sha1,hmac-sha1-96,hmac-md5,hmac-md5-96,hmac-ripemd160,"
        "hmac-ripemd160@openssh.com";
    static const char* const kSha512First =
        "hmac-sha2-512,hmac-sha2-256,hmac-sha1,hmac-sha1-96,hmac-md5,hmac-md5-96,hmac-ripemd160,"
        "hmac-ripemd160@openssh.com";
    // The processor does not change while the program runs, so it is asked once.
    static const bool sha256 = ProcessorHasSha256Instructions();
    return sha256 ? kSha256First : kSha512First;
}

} // namespace

// ---------------------------------------------------------------- construction

SCFtpClient::SCFtpClient() : iKeyBridge(std::make_unique<CSshKeyBridge>())
{
    std::strcpy(iRealPath, ".");
    // Names are UTF-8 until a record names its encoding (SetServerInfo).
    iNames.UseProcessUTF8();
    static std::once_flag started;
    // The library's global setup must not run in two threads at once, and clients may be
    // constructed on several threads. A failure is printed and construction goes on.
    std::call_once(started, [] {
        if (libssh2_init(0) != 0) std::printf("SSH init error.\n");
    });
}

SCFtpClient::~SCFtpClient()
{
    // Waits for a worker and frees the session while the members it uses still exist.
    Disconnect(true);
}

// An empty path brings back the default in the product's data folder.
void SCFtpClient::SetKnownHostsPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(gKnownHostsLock);
    gKnownHostsPath = path;
}

std::string SCFtpClient::KnownHostsPath()
{
    std::lock_guard<std::mutex> guard(gKnownHostsLock);
    if (!gKnownHostsPath.empty()) return gKnownHostsPath;
    return tarvo::foundation::XdgFolders::ProductDataFolder() + "/known_hosts";
}

int32_t SCFtpClient::GetProtocolKind()
{
    return CLIENT_KIND_SFTP;
}

SClientCapabilities SCFtpClient::Capabilities() const
{
    SClientCapabilities offered;
    offered.sizeQuery = true;
    return offered;
}

int SCFtpClient::SendData(int32_t length)
{
    const int sent = ROzoClient::SendData(length);
    // The base class reports a failed send with the general code; here it is narrowed to the code
    // for data.
    if (iLastError == FtpSendErr) iLastError = FtpSendDataErr;
    return sent;
}

// ---------------------------------------------------------------- the would-block rule

SCFtpClient::EWait SCFtpClient::WaitSocket(double start, double stopGraceSeconds, double* idleSince)
{
    // One round of waiting after a library call would have blocked. Again tells the caller to
    // repeat the call; with every other result iLastError is already set and the caller must give
    // up. An abort is tested before a stop, so it wins when both are present.
    SyncStopRequest();
    if (iAbort.Get()) {
        iLastError = FtpDiscErr;
        return EWait::Aborted;
    }
    const bool stopping = CThread::IsStopRequested() || iIo.Stopped();
    // The grace time counts from the start of the call, not from the stop. With 3 seconds, a stop
    // after 1 second lets the call go on for up to 2 more; with 0 it ends at this check.
    if (stopping && GetTimeSeconds() - start >= stopGraceSeconds) {
        iLastError = FtpUserErr;
        return EWait::Stopped;
    }
    if (iSession == nullptr || iControlSocket < 0) {
        iLastError = FtpAbortErr;
        return EWait::Aborted;
    }
    // The library may need to write in order to read, for example during a key exchange, so it is
    // asked what it waits for instead of assuming input. Both directions can be set together.
    const int directions = libssh2_session_block_directions(iSession);
    short events = 0;
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND) events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) events |= POLLOUT;
    if (events == 0) events = POLLIN;
    EIoWait waited = EIoWait::TimedOut;
    if (stopping) {
        // A stop within its grace time: the wake-up stays pending, so the
        // wait is on the socket alone (still bounded).
        pollfd waiter{iControlSocket, events, 0};
        // The time limit brings the loop back to the checks above even if the socket stays silent.
        const int ready = ::poll(&waiter, 1, iLimits.ioWaitMs);
        waited = ready > 0 ? EIoWait::Ready : ready == 0 ? EIoWait::TimedOut : EIoWait::Failed;
    } else {
        waited = iIo.WaitReady(iControlSocket, events, iLimits.ioWaitMs);
    }
    const double now = GetTimeSeconds();
    switch (waited) {
    case EIoWait::Ready:
        *idleSince = now;
        // The idle time starts again whenever the socket becomes ready, so the limit below applies
        // to silence and not to the whole length of a call.
        return EWait::Again;
    case EIoWait::Ended:
        // Abort or stop: told apart by the next round.
        return WaitSocket(start, stopGraceSeconds, idleSince);
    case EIoWait::Failed:
        // A signal interrupted the wait, which says nothing about the connection.
        if (errno == EINTR) return EWait::Again;
        iLastError = FtpClosedErr;
        return EWait::Aborted;
    case EIoWait::TimedOut:
    default:
        break;
    }
    // With a limit of 30 seconds, a call that sees traffic every 10 seconds can run for minutes,
    // while one with 31 silent seconds ends here.
    if (now - *idleSince > iLimits.replySeconds) {
        // Stays set until EndSession, so the calls that follow end at once through EndIfStalled.
        iStalled = true;
        iLastError = FtpTimeoutErr;
        iReply.Clear();
        iReply.AppendLine("The server did not answer in time.");
        return EWait::TimedOut;
    }
    return EWait::Again;
}

// After one time-out, each further call would wait the full limit again on the same dead line.
// They fail here with FtpClosedErr instead, which marks the connection as gone.
bool SCFtpClient::EndIfStalled()
{
    if (!iStalled) return false;
    iLastError = FtpClosedErr;
    return true;
}

// Runs a library call until it stops answering EAGAIN. libssh2 expects the same call with the same
// arguments each time, so what the lambda captures must stay unchanged meanwhile. The result is
// the library's own code, or kEnded when waiting was given up; iLastError is then set and the
// library has no message worth showing.
int SCFtpClient::Repeat(const std::function<int()>& call, double stopGraceSeconds)
{
    if (EndIfStalled()) return kEnded;
    const double start = GetTimeSeconds();
    double idleSince = start;
    for (;;) {
        const int rc = call();
        if (rc != LIBSSH2_ERROR_EAGAIN) return rc;
        if (WaitSocket(start, stopGraceSeconds, &idleSince) != EWait::Again) return kEnded;
    }
}

// The counterpart of Repeat for calls that return a pointer.
void* SCFtpClient::RepeatPointer(const std::function<void*()>& call)
{
    if (EndIfStalled()) return nullptr;
    const double start = GetTimeSeconds();
    double idleSince = start;
    for (;;) {
        void* result = call();
        // Null can mean a failure or a call that would block, and only the session's last error
        // tells them apart.
        if (result != nullptr || iSession == nullptr ||
            libssh2_session_last_errno(iSession) != LIBSSH2_ERROR_EAGAIN)
            return result;
        if (WaitSocket(start, 0, &idleSince) != EWait::Again) return nullptr;
    }
}

void SCFtpClient::SetLibraryError(bool keepSet)
{
    // Abort, stop and time-out were set by WaitSocket and say more than the library could, so they
    // are kept. With keepSet, any other error already present is kept as well.
    if (iLastError == FtpDiscErr || iLastError == FtpUserErr || iLastError == FtpTimeoutErr) return;
    if (EndIfStalled()) return;
    if (keepSet && iLastError != FtpNoErr) return;
    if (iSession == nullptr) {
        iLastError = FtpAbortErr;
        return;
    }
    std::string text = LibraryMessage();
    // A connection that broke is not a refusal of the server: the owner
    // connects again.
    switch (libssh2_session_last_errno(iSession)) {
    // The broken-line codes are sorted out first, because the general case at the end would report
    // them as a refusal by the server.
    case LIBSSH2_ERROR_SOCKET_SEND:
        iLastError = FtpSendErr;
        return;
    case LIBSSH2_ERROR_SOCKET_RECV:
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
    case LIBSSH2_ERROR_CHANNEL_CLOSED:
        iReply.Clear();
        iReply.AppendLine(text.c_str());
        iLastError = FtpClosedErr;
        return;
    default:
        break;
    }
    // An SFTP status names the server's reason.
    if (iSftp != nullptr && libssh2_session_last_errno(iSession) == LIBSSH2_ERROR_SFTP_PROTOCOL) {
        const unsigned long status = libssh2_sftp_last_error(iSftp);
        static const char* const kStatus[] = {
            "OK",          "end of file",   "no such file",    "permission denied",    "failure",
            "bad message", "no connection", "connection lost", "operation unsupported"};
        // The status is the index into the table, so 3 adds " (permission denied)". Codes past its
        // end add nothing, and the library's text stands alone.
        if (status < sizeof kStatus / sizeof kStatus[0]) text += std::string(" (") + kStatus[status] + ")";
    }
    iReply.Clear();
    iReply.AppendLine(text.c_str());
    iLastError = FtpReplyErr;
}

// ---------------------------------------------------------------- paths

const char* SCFtpClient::NameOrParam(const char* name, const XString& param) const
{
    // Null alone selects the parameter; an empty name is used as given. The pointer may belong to
    // the parameter, so a caller that changes it needs a copy.
    return name != nullptr ? name : TextOf(param);
}

XString SCFtpClient::PathOf(const char* name) const
{
    // With no current folder yet, names are taken relative to ".", the folder the server starts
    // the login in.
    XString path = iCurrentDir.GetLength() > 0 ? iCurrentDir : XString(".");
    path.AppendPathComponent(name, WENX_PATH_UNIX, false);
    return path;
}

// ---------------------------------------------------------------- connect

bool SCFtpClient::ConnectSecure()
{
    iAbort.Set(false);
    XString address = iParam1;
    // An address without a port gets the SSH port: "example.org" becomes "example.org:22".
    if (address.Find(':') < 0) address += ":22";
    // Success is read from iLastError below, so an error from an earlier command must not remain.
    iLastError = FtpNoErr;
    ConnectSocket(TextOf(address), nullptr, 0, -1, nullptr, true);
    return iLastError == FtpNoErr;
}

bool SCFtpClient::Connect(int socket)
{
    // Set at the start so that the early returns below leave an error behind. The order that
    // follows matters: the old session ends, the new one is made and configured, and then come the
    // socket, the handshake and the host key.
    iLastError = FtpConnErr;
    iAbort.Set(false);
    iConnected.Set(false);
    iLoggedIn.Set(false);
    std::strcpy(iRealPath, ".");
    iUploadPermissions = -1;
    // SFTP reads and writes at any offset: the shared transfer walks must
    // not probe for FTP's REST on this connection.
    iRestState = 1;
    iCurrentDir = "";
    iCurrentDirKnown = false;
    // Also clears iStalled, without which the first Repeat on the new connection would end at
    // once.
    EndSession();

    // The last argument is what SshKeyboardInteractiveResponse gets back through its abstract
    // pointer to find this client.
    iSession = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
    if (iSession == nullptr) {
        // ConnectSocket has not been given the socket yet, so it is closed here or it would stay
        // open.
        if (socket > 0) ::close(socket);
        return false;
    }
    // From here on library calls answer EAGAIN instead of waiting, so they have to go through
    // Repeat or RepeatPointer to be completed.
    libssh2_session_set_blocking(iSession, 0);
    // The preferences take part in the handshake, so they must be set before it. Each direction is
    // negotiated separately and needs its own call.
    libssh2_session_method_pref(iSession, LIBSSH2_METHOD_MAC_CS, MacPreference());
    libssh2_session_method_pref(iSession, LIBSSH2_METHOD_MAC_SC, MacPreference());

    if (!ConnectSocket(TextOf(iParam1), nullptr, 0, socket, nullptr, true)) {
        EndSession();
        return false;
    }
    // libssh2 sends every SSH packet with a send of its own: with Nagle's
    // rule the second of two requests in a row waited for the answer to the
    // first, a round trip per file on a tree of small files.
    const int noDelay = 1;
    setsockopt(iControlSocket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    iLastError = FtpConnErr;
    const int rc = Repeat([&] { return libssh2_session_handshake(iSession, iControlSocket); });
    bool ok = rc == 0;
    // The host key is checked before the connection counts as made, and so before Login sends a
    // password.
    if (ok) ok = CheckHostKey();
    if (!ok) {
        std::string reason;
        if (rc != 0 && rc != kEnded) {
            // The message belongs to the session and has to be copied before EndSession frees it.
            reason = LibraryMessage();
            if (!reason.empty()) {
                Trace(reason.c_str(), WENX_TRACE_SUCCESS);
                Trace("\n", WENX_TRACE_SUCCESS);
            }
        }
        EndSession();
        Quit(false);
        // A refused host key has already left its own reply and error. Other failures become
        // FtpConnErr with the library's reason, if there is one.
        const bool hostKeyRefused = iLastError == FtpAuthErr;
        if (!hostKeyRefused)
            SetErrorCause(FtpConnErr, nullptr, reason.empty() ? reason : "SSH: " + reason + ".");
        return false;
    }
    iLastError = FtpNoErr;
    iConnected.Set(true);
    LogClientId();
    return true;
}

// Compares the key presented in the handshake with the known-hosts file. A match passes without a
// question, an unknown key needs the user's approval, and a changed key or an unreadable file ends
// the connection.
bool SCFtpClient::CheckHostKey()
{
    size_t length = 0;
    int type = 0;
    const char* key = libssh2_session_hostkey(iSession, &length, &type);
    if (key == nullptr) {
        iLastError = FtpConnErr;
        return false;
    }
    // An empty port text means the SSH port. The port is part of the lookup, so two servers on one
    // host can have different keys.
    const int port = iPortText.GetLength() > 0 ? std::atoi(iPortText.Value) : 22;
    const std::string host = TextOf(iHostName);
    const char* sha256 = libssh2_hostkey_hash(iSession, LIBSSH2_HOSTKEY_HASH_SHA256);
    SshKnownHosts knownHosts(KnownHostsPath());
    const SshKnownHosts::EVerdict verdict = knownHosts.Check(iSession, host, port, key, length, type);
    const std::string fingerprint = SshKnownHosts::FingerprintText(sha256);
    const std::string typeName = SshKnownHosts::KeyTypeName(type);
    switch (verdict) {
    case SshKnownHosts::EVerdict::Match:
        return true;
    // No question is asked here: going on takes removing the old key from the file first.
    case SshKnownHosts::EVerdict::Changed: {
        const std::string text = "The host key of " + host + " (port " + std::to_string(port) +
                                 ") has changed: the server now presents a " + typeName +
                                 " key with the fingerprint " + fingerprint +
                                 ". The connection was refused. If the server was reinstalled, remove "
                                 "its old key from " +
                                 KnownHostsPath() + ".";
        iReply.Clear();
        iReply.AppendLine(text.c_str());
        TraceFormat(WENX_TRACE_FAILURE, "%s\n", text.c_str());
        iLastError = FtpAuthErr;
        return false;
    }
    case SshKnownHosts::EVerdict::Unknown: {
        const std::string text = "The authenticity of host " + host + " (port " + std::to_string(port) +
                                 ") can't be established. Its " + typeName + " key fingerprint is " +
                                 fingerprint + ". Do you trust this host?";
        TraceFormat(WENX_TRACE_INFO, "Host key %s %s\n", typeName.c_str(), fingerprint.c_str());
        if (!AskHostKeyApproval(text.c_str())) {
            iReply.Clear();
            iReply.AppendLine("The host key was not accepted.");
            iLastError = FtpAuthErr;
            return false;
        }
        // The user has approved the key, so a failure to save it is traced and the connection goes
        // on.
        if (!knownHosts.Add(iSession, host, port, key, length, type))
            Trace("The host key could not be remembered.\n", WENX_TRACE_FAILURE);
        return true;
    }
    // Without a readable file a changed key could not be told from an unknown one, so the
    // connection is refused and nothing is asked.
    case SshKnownHosts::EVerdict::Failed:
    default:
        iReply.Clear();
        iReply.AppendLine(("The known-hosts file " + KnownHostsPath() + " cannot be read.").c_str());
        iLastError = FtpAuthErr;
        return false;
    }
}

// WENX_ANSWER_REPLACE is the one answer taken as approval; every other answer refuses the key.
bool SCFtpClient::AskHostKeyApproval(const char* text)
{
    iQuestionButtons = WENX_BUTTONS_YES_CANCEL;
    const uint32_t answer =
        Ask({FtpAuthErr, WENX_BUTTONS_YES_CANCEL, std::string(text != nullptr ? text : "")});
    return answer == WENX_ANSWER_REPLACE;
}

// Frees things from the inside out: open file handles, the SFTP channel, then the session they
// live in. Without a session it just clears the stall mark, so calling it twice does no harm.
void SCFtpClient::EndSession()
{
    iStalled = false;
    if (iSession == nullptr) return;
    // Without blocking, the library gives up on a channel whose close would
    // wait and then frees nothing; a short time limit keeps a dead peer from
    // holding the disconnect.
    libssh2_session_set_blocking(iSession, 1);
    libssh2_session_set_timeout(iSession, kEndSessionMilliseconds);
    if (!CloseUnclosedHandles() && iControlSocket >= 0) {
        // The peer did not answer in time: on a shut line nothing waits.
        shutdown(iControlSocket, SHUT_RDWR);
        CloseUnclosedHandles();
    }
    // Handles still in the list belong to the session that is about to go, so their pointers must
    // not be kept for the next one.
    iUnclosedHandles.clear();
    if (iSftp != nullptr) {
        libssh2_sftp_shutdown(iSftp);
        iSftp = nullptr;
    }
    libssh2_session_disconnect_ex(iSession, SSH_DISCONNECT_BY_APPLICATION, kDisconnectText, "");
    // A result other than 0 means the session was not freed. With the socket shut down there is
    // nothing left to wait for, and the second call can finish.
    if (libssh2_session_free(iSession) != 0 && iControlSocket >= 0) {
        shutdown(iControlSocket, SHUT_RDWR);
        libssh2_session_free(iSession);
    }
    iSession = nullptr;
}

// When waiting was given up, the handle is still allocated in the library. It is remembered so
// that EndSession can close it before the session goes.
int SCFtpClient::CloseHandle(LIBSSH2_SFTP_HANDLE* handle)
{
    const int rc = Repeat([&] { return libssh2_sftp_close_handle(handle); });
    if (rc == kEnded) iUnclosedHandles.push_back(handle);
    return rc;
}

// True when no handle is left. EndSession uses a false result to shut the line and try once more.
bool SCFtpClient::CloseUnclosedHandles()
{
    std::vector<LIBSSH2_SFTP_HANDLE*> left;
    // A close that waited in vain keeps its handle; any other answer freed it.
    for (LIBSSH2_SFTP_HANDLE* handle : iUnclosedHandles) {
        const int rc = libssh2_sftp_close_handle(handle);
        if (rc == LIBSSH2_ERROR_EAGAIN || rc == LIBSSH2_ERROR_TIMEOUT) left.push_back(handle);
    }
    iUnclosedHandles.swap(left);
    return iUnclosedHandles.empty();
}

bool SCFtpClient::Disconnect(bool wait)
{
    // Set first, so that a worker waiting in WaitSocket gives up at its next round.
    iAbort.Set(true);
    if (iSession != nullptr && wait) {
        // Waits at most 35 times 100 milliseconds, 3.5 seconds, for the work to end by itself.
        for (int sleeps = 0; !IsIdle() && sleeps < 35; ++sleeps)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The sessions are freed only once no worker is inside a library call.
    WakeAndWaitForWorker();
    EndSession();
    iConnected.Set(false);
    iLoggedIn.Set(false);
    iCurrentDir = "";
    iCurrentDirKnown = false;
    Quit(false);
    return true;
}

bool SCFtpClient::Reconnect(const char* folder)
{
    // After a stop by the user or an abort the connection is meant to stay down.
    if (iLastError == FtpUserErr || IsAborted()) return false;
    const XString saved1 = iParam1;
    const XString saved2 = iParam2;
    // Connect and Login take their input from iParam1 and iParam2. They are borrowed here, and the
    // saved values are put back below whether or not the new connection succeeds.
    iParam1 = iHostName;
    // Host "example.org" with port "2222" becomes "example.org:2222"; a host text that already has
    // a colon is left as it is.
    if (iPortText.GetLength() > 0 && iHostName.Find(':') < 0) {
        iParam1 += ":";
        iParam1 += iPortText.Value;
    }
    // Copied first because the pointer may lead into a text that connecting or logging in changes.
    const XString folderCopy(folder);
    Trace("Server disconnected. Reconnecting...\n", WENX_TRACE_FAILURE);
    bool ok = ConnectNewSocket();
    if (ok) {
        iParam1 = iUserName;
        iParam2 = iPassword;
        ok = Login();
    }
    iParam1 = saved1;
    iParam2 = saved2;
    // With a folder given, success also means that the folder was reached.
    if (ok && folder != nullptr) return ChangeDir(folderCopy.Value);
    return ok;
}

// ---------------------------------------------------------------- login

void SCFtpClient::SshKeyboardInteractiveResponse(const char*, int, const char*, int, int promptCount,
                                                 const LIBSSH2_USERAUTH_KBDINT_PROMPT*,
                                                 LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract)
{
    // A server may send a round without any prompt; there is nothing to answer then.
    if (promptCount < 1 || abstract == nullptr || *abstract == nullptr) return;
    auto* client = static_cast<SCFtpClient*>(*abstract);
    const char* password = TextOf(client->iPassword);
    const size_t length = std::strlen(password);
    // libssh2 frees the answer with its allocator (malloc by default).
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return;
    std::memcpy(copy, password, length + 1);
    // The first prompt gets the password; further prompts are left without an answer from here.
    responses[0].text = copy;
    responses[0].length = static_cast<unsigned int>(length);
}

bool SCFtpClient::LoginWithKey(const XString& user)
{
    std::vector<char> key(kKeyBufferSize);
    char passphrase[CSshKeyBridge::kPassphraseSize] = {0};
    // Goes in as the size of the buffer and comes back as the length of the key.
    size_t length = key.size();
    const long id = iKeyBridge->GetKeyData(TextOf(iPassword), key.data(), &length, passphrase);
    if (id == 0) {
        iLastError = FtpConnErr;
        return false;
    }
    // Keeps the length inside the buffer whatever the bridge reports, since the library reads that
    // many bytes.
    length = std::min(length, key.size());
    int rc = 0;
    // At most five tries with the key. Only a key that cannot be read with its pass phrase leads
    // to another; success, a refusal by the server or an ended wait leaves the loop.
    for (int attempt = 0; attempt < 5; ++attempt) {
        rc = Repeat([&] {
            return libssh2_userauth_publickey_frommemory(iSession, TextOf(user), LengthOf(user), nullptr, 0,
                                                         key.data(), length, passphrase);
        });
        // The key cannot be read with this pass phrase (PEM keys say FILE,
        // OpenSSH-format keys KEYFILE_AUTH_FAILED).
        if (rc != LIBSSH2_ERROR_FILE && rc != LIBSSH2_ERROR_KEYFILE_AUTH_FAILED) break;
        // The key cannot be read with this pass phrase: ask for the right one.
        XString answer("");
        if (!AskForMissingValue(answer, FtpUserPassErr) || answer.GetLength() == 0) break;
        // Cuts an answer that is too long to fit and always ends the text with a zero.
        std::snprintf(passphrase, sizeof passphrase, "%s", TextOf(answer));
        iKeyBridge->StorePassphrase(id, passphrase);
    }
    std::fill(key.begin(), key.end(), 0);
    std::memset(passphrase, 0, sizeof passphrase);
    if (rc == 0) return true;
    const std::string refusal = rc != kEnded ? LibraryMessage() : std::string();
    if (rc != kEnded) TraceFormat(WENX_TRACE_INFO, "%s (%d)\n", refusal.c_str(), rc);
    // An abort or a stop keeps its own error. Otherwise an empty user name is named as the cause,
    // because Login does not ask for one before a key login.
    if (iLastError != FtpDiscErr && iLastError != FtpUserErr) {
        if (user.GetLength() == 0)
            iLastError = FtpUserNameErr;
        else
            SetErrorCause(FtpAuthErr, nullptr,
                          "User \"" + std::string(TextOf(user)) + "\": " + refusal + ".");
    }
    Trace("LOGIN denied.\n", WENX_TRACE_FAILURE);
    return false;
}

// Tries the password method first and then keyboard-interactive with the same password, as some
// servers offer only the latter.
bool SCFtpClient::LoginWithPassword(const XString& user)
{
    const int rc = Repeat([&] {
        return libssh2_userauth_password_ex(iSession, TextOf(user), LengthOf(user), TextOf(iPassword),
                                            LengthOf(iPassword), nullptr);
    });
    if (rc == 0) return true;
    const bool abortedBefore = rc == kEnded && iLastError == FtpDiscErr;
    // A wait that was given up does not go on to the second method. A stop keeps FtpUserErr, while
    // a time-out is reported as a failed login.
    if (rc == kEnded && iLastError != FtpDiscErr) {
        // A stop or a time-out ends the login.
        Trace("LOGIN denied.\n", WENX_TRACE_FAILURE);
        if (iLastError != FtpUserErr) iLastError = FtpLogin5Err;
        return false;
    }
    if (abortedBefore) {
        Trace("LOGIN aborted.\n", WENX_TRACE_INFO);
        return false;
    }
    // The library's account of the refused password, told if the
    // keyboard-interactive attempt fails as well.
    const std::string refusal = LibraryMessage();
    // The refusal had to be read before this call, which can replace the session's last error.
    const int kbd = Repeat([&] {
        return libssh2_userauth_keyboard_interactive_ex(iSession, TextOf(user), LengthOf(user),
                                                        &SCFtpClient::SshKeyboardInteractiveResponse);
    });
    if (kbd == 0) return true;
    if (kbd == kEnded && iLastError == FtpDiscErr) {
        Trace("LOGIN aborted.\n", WENX_TRACE_INFO);
        return false;
    }
    SetErrorCause(FtpLogin5Err, nullptr,
                  "User \"" + std::string(TextOf(user)) +
                      "\": " + (refusal.empty() ? LibraryMessage() : refusal) + ".");
    Trace("LOGIN denied.\n", WENX_TRACE_FAILURE);
    return false;
}

// The zero as last argument leaves the text in the library's hands, so it is copied at once.
// Without a session the result is empty.
std::string SCFtpClient::LibraryMessage() const
{
    char* message = nullptr;
    if (iSession != nullptr) libssh2_session_last_error(iSession, &message, nullptr, 0);
    return message != nullptr ? message : "";
}

// Takes user and password from iParam1 and iParam2, proves them by key or password, opens the SFTP
// channel and asks for the start folder. The login counts as done only when that folder was
// answered, so iLoggedIn implies a working SFTP channel at that moment.
bool SCFtpClient::Login()
{
    iSftp = nullptr;
    iLastError = FtpConnErr;
    iAbort.Set(false);
    iUserName = iParam1;
    iPassword = iParam2;
    ClearErrorCause();
    TraceFormat(WENX_TRACE_COMMAND, "LOGIN %s\n", TextOf(iUserName));

    const bool keyLogin =
        iKeyBridge != nullptr && iPassword.GetLength() > 0 && iKeyBridge->PasswordIsSshKey(TextOf(iPassword));
    // A key login skips this question, since the password text already names the key.
    if (!keyLogin) {
        if (!AskForMissingValue(iParam1, FtpUserNameErr)) {
            iLastError = FtpUserNameErr;
            Trace("LOGIN Failed.\n", WENX_TRACE_FAILURE);
            return false;
        }
        // Taken again because the question may have changed the parameters since the first copy.
        iUserName = iParam1;
        iPassword = iParam2;
        iLastError = FtpConnErr;
    }
    if (iHistory && iAccountSent.GetLength() == 0) iAccountSent = iParam3;
    if (iSession == nullptr) {
        Trace("No SSH.\n", WENX_TRACE_FAILURE);
        return false;
    }
    const XString user = iUserName;
    if (!(keyLogin ? LoginWithKey(user) : LoginWithPassword(user))) return false;

    iLastError = FtpConnErr;
    iSftp = static_cast<LIBSSH2_SFTP*>(RepeatPointer([&]() -> void* { return libssh2_sftp_init(iSession); }));
    // If the error is still the one set above, the library refused the channel and its reason is
    // fetched. Otherwise RepeatPointer has left a more exact one.
    if (iSftp == nullptr && iLastError == FtpConnErr) SetLibraryError();
    iCurrentDir = ".";
    if (iSftp != nullptr && GetCurrentDir(nullptr)) {
        // The result is not used: a missing start folder does not undo the login, and the error it
        // may leave is cleared just below.
        if (iInitialPath.GetLength() > 0) ChangeDir(iInitialPath.Value);
        ForgetCurrentDir();
        iLastError = FtpNoErr;
        iConnected.Set(true);
        iLoggedIn.Set(true);
        Trace("LOGIN OK\n", WENX_TRACE_SUCCESS);
        return true;
    }
    // A failed login must not return with FtpNoErr, which callers would read as success.
    if (iLastError == FtpNoErr) iLastError = FtpConnErr;
    if (iSftp != nullptr) {
        libssh2_sftp_shutdown(iSftp);
        iSftp = nullptr;
    }
    Trace("No SSH session.\n", WENX_TRACE_FAILURE);
    return false;
}

// ---------------------------------------------------------------- PWD and CWD

bool SCFtpClient::ResolvePath(const XString& path, bool isCwd)
{
    // Shared by PWD and CWD: the server turns the path into an absolute one, which goes to
    // iRealPath. On failure iRealPath keeps its former value, as the answer arrives in a local
    // buffer.
    if (iSftp == nullptr) {
        iLastError = FtpAbortErr;
        Trace(isCwd ? "CWD failed.\n" : "PWD failed.\n", WENX_TRACE_FAILURE);
        return false;
    }
    char answer[sizeof iRealPath];
    const int rc = Repeat(
        [&] {
            // One byte less than the buffer is offered, because the answer comes without an end
            // mark and the zero is written at answer[rc].
            return libssh2_sftp_symlink_ex(iSftp, TextOf(path), LengthOf(path), answer, sizeof answer - 1,
                                           LIBSSH2_SFTP_REALPATH);
        },
        3.0);
    // A stop held back by the 3 seconds of grace takes effect here: the answer has been read off
    // the line but is not used.
    if (rc >= 0 && CThread::IsStopRequested()) iLastError = FtpUserErr;
    if (rc < 0 || iLastError == FtpUserErr) {
        if (iLastError == FtpUserErr) return false;
        // After kEnded the error is already set, and the library's last error would be no more
        // than the pending EAGAIN.
        if (rc != kEnded) SetLibraryError();
        Trace(isCwd ? "CWD failed.\n" : "PWD failed.\n", WENX_TRACE_FAILURE);
        return false;
    }
    answer[rc] = '\0';
    std::memcpy(iRealPath, answer, static_cast<size_t>(rc) + 1);
    return true;
}

bool SCFtpClient::GetCurrentDir(XString* out)
{
    Trace("PWD\n", WENX_TRACE_COMMAND);
    const XString path = iCurrentDir.GetLength() > 0 ? iCurrentDir : XString(".");
    // A PWD in the middle of other work must not lose FtpFileFound, so that one value is put back
    // after success; other earlier errors are cleared.
    const EFtpErrors before = iLastError;
    if (!ResolvePath(path, false)) return false;
    iCurrentDir = iRealPath;
    if (out != nullptr)
        *out = iRealPath;
    else
        iResultText = iRealPath;
    TraceFormat(WENX_TRACE_SUCCESS, "PWD OK: %s\n", iRealPath);
    if (iLastError != FtpUserErr) iLastError = before == FtpFileFound ? FtpFileFound : FtpNoErr;
    iCurrentDirKnown = true;
    return true;
}

bool SCFtpClient::ChangeDir(const char* folder)
{
    // A copy, so the target stays the same even if the text it came from changes during the
    // command.
    const XString target(NameOrParam(folder, iParam1));
    XString path;
    if (target.IsAbsolutePath(WENX_PATH_UNIX)) {
        path = target;
    } else if (target == "..") {
        XString current = iCurrentDir.GetLength() > 0 ? iCurrentDir : XString(".");
        path = current == "/" ? XString("/") : XString::ParentPathOf(current);
        // When no parent is left, an absolute path ends at "/" and a relative one such as "."
        // turns into "..", which the server resolves.
        if (path.GetLength() == 0) path = current.GetAt(0) == '/' ? "/" : "..";
    } else {
        path = PathOf(target.Value);
    }
    TraceFormat(WENX_TRACE_COMMAND, "CWD %s\n", TextOf(path));
    if (!ResolvePath(path, true)) return false;
    // A CWD must reach a folder, not a file.
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const XString resolved(iRealPath);
    // A resolved path may still name a file, or nothing at all, depending on the server, so it is
    // looked up. This kind of stat follows symbolic links, so a link to a folder is accepted.
    const int rc = Repeat([&] {
        return libssh2_sftp_stat_ex(iSftp, TextOf(resolved), LengthOf(resolved), LIBSSH2_SFTP_STAT,
                                    &attributes);
    });
    // Servers may leave out the permissions. The kind of entry is then unknown, and the folder is
    // accepted because the stat itself succeeded.
    if (rc != 0 || ((attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS) &&
                    !LIBSSH2_SFTP_S_ISDIR(attributes.permissions))) {
        if (rc == 0) {
            iReply.Clear();
            iReply.AppendLine("Not a folder.");
            iLastError = FtpReplyErr;
        } else if (rc != kEnded) {
            SetLibraryError();
        }
        if (iLastError != FtpUserErr) Trace("CWD failed.\n", WENX_TRACE_FAILURE);
        return false;
    }
    // Set only now, so every failure above leaves the former folder in place.
    iCurrentDir = resolved;
    // After ".." the path is not counted as known until a GetCurrentDir confirms it.
    iCurrentDirKnown = !(target == "..");
    Trace("CWD OK\n", WENX_TRACE_SUCCESS);
    if (iLastError != FtpUserErr) iLastError = FtpNoErr;
    return true;
}

bool SCFtpClient::ChangeDirAndGetCurrent()
{
    if (!ChangeDir(nullptr)) return false;
    return GetCurrentDir(nullptr);
}

bool SCFtpClient::ChangeDirUp()
{
    iCurrentDirKnown = false;
    return ChangeDir("..");
}

bool SCFtpClient::QuerySystemType(XString& out)
{
    // SFTP has no counterpart to FTP's SYST command, so nothing is sent and the answer is fixed.
    out = "*";
    iUnixText = false;
    return true;
}

bool SCFtpClient::KeepAlive()
{
    // Resolving the current folder is a small request that the server must answer, so it both
    // causes traffic and shows whether the line still works.
    return GetCurrentDir(nullptr);
}

bool SCFtpClient::FinishTransfer(bool, int32_t, bool)
{
    // An error left by the transfer is turned into a closed connection with a reconnect stored as
    // the command, whatever the error was. The arguments play no part here.
    if (iLastError == FtpNoErr) return true;
    iStoredCommand = WENX_CMD_RECONNECT;
    iLastError = FtpClosedErr;
    return false;
}
