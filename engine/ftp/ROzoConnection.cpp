// The control connection: connecting, commands, replies, trace, the
// inactivity limits and quitting.
#include "ftp/ROzoConnection.h"

#include "EngineBridges.h"
#include "ServerURL.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The steady clock does not follow changes of the system time, so differences between two calls
// are valid time spans. A single value means nothing as a date.
double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Writes through a TLS object must not raise the broken-pipe signal either;
// clear sends use MSG_NOSIGNAL. The application installs its own handler; a
// process that kept the default one ignores the signal from now on.
void IgnoreBrokenPipeOnce()
{
    static std::once_flag once;
    // Connections may be created in several threads; call_once keeps the test and the change of
    // the handler from running twice.
    std::call_once(once, [] {
        struct sigaction current;
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
}

// The text without leading and trailing characters below 33.
std::string TrimControl(const char* text)
{
    // Null gives an empty string, and " host\r\n" gives "host". The casts to unsigned char matter:
    // bytes from 128 up, as in UTF-8 names, could otherwise compare as negative and be trimmed.
    if (!text) return {};
    const char* b = text;
    while (*b && static_cast<unsigned char>(*b) < 33)
        ++b;
    const char* e = b + std::strlen(b);
    while (e > b && static_cast<unsigned char>(e[-1]) < 33)
        --e;
    return std::string(b, e);
}

// The IPv4 address of a plain or IPv4-mapped address.
bool Ipv4Of(const sockaddr_storage& address, in_addr& out)
{
    if (address.ss_family == AF_INET) {
        out = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
        return true;
    }
    const auto& six = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    if (address.ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&six)) return false;
    // A mapped address keeps its IPv4 part in the last 4 of its 16 bytes, hence the offset of 12.
    // When the function returns false, out is left unchanged.
    std::memcpy(&out, six.s6_addr + 12, 4);
    return true;
}

bool HasLetter(const char* name)
{
    for (; *name; ++name)
        if (std::isalpha(static_cast<unsigned char>(*name))) return true;
    return false;
}

} // namespace

// Fills in an IPv4 address for a name or a dotted number. With addressIndex, repeated calls step
// through the addresses of the name: for three addresses the index goes 0, 1, 2 and back to 0. An
// index past the end is reset to 0 and gives false, so the next call starts over.
bool ResolveHostAddress(sockaddr_in* out, const char* name, uint16_t port, int* addressIndex)
{
    if (!out || !name) return false;
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    if (!HasLetter(name)) {
        if (addressIndex) *addressIndex = 0;
        return inet_aton(name, &out->sin_addr) != 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return false;
    std::vector<in_addr> addresses;
    for (addrinfo* a = list; a; a = a->ai_next)
        if (a->ai_family == AF_INET)
            addresses.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    // The addresses have been copied by now, so the system's list can be released before the
    // remaining checks return.
    freeaddrinfo(list);
    if (addresses.empty()) return false;
    if (!addressIndex) {
        out->sin_addr = addresses[0];
        return true;
    }
    const int i = *addressIndex < 0 ? 0 : *addressIndex;
    if (static_cast<size_t>(i) >= addresses.size()) {
        *addressIndex = 0;
        return false;
    }
    out->sin_addr = addresses[i];
    *addressIndex = static_cast<size_t>(i + 1) < addresses.size() ? i + 1 : 0;
    return true;
}

// Reports 1 when the kernel holds no pending error for the socket, otherwise -1 with errno set to
// EPIPE. Nothing is sent, so a peer that vanished silently is not noticed here.
int IsSocketConnected(int socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return 1;
    errno = EPIPE;
    return -1;
}

ROzoConnection::ROzoConnection() : CPortComm(WENX_PORT_CLIENT)
{
    IgnoreBrokenPipeOnce();
}

// Destroying an open connection still says goodbye to the server and may wait briefly for its
// reply.
ROzoConnection::~ROzoConnection()
{
    Quit(true);
}

// Takes the descriptor by reference and sets it to -1, so a second call cannot close a number the
// system has meanwhile given to something else.
void ROzoConnection::CloseSocket(int& socket)
{
    if (socket >= 0) ::close(socket);
    socket = -1;
}

void ROzoConnection::AddCommandTime(double start)
{
    iCommandTime += Seconds() - start;
}

void ROzoConnection::SetSocketTimeouts(int socket, int milliseconds)
{
    timeval tv;
    tv.tv_sec = milliseconds / 1000;
    // The remainder is turned into microseconds: 1500 ms become 1 second and 500000 microseconds.
    tv.tv_usec = (milliseconds % 1000) * 1000;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Brings the stop state of iIo in line with the user's request, in both directions. The I/O steps
// call it before they wait, so a stale stop does not end a new wait, and a wake from WakeWorker
// without a request behind it is cleared here.
void ROzoConnection::SyncStopRequest()
{
    if (IsStopRequested()) {
        if (!iIo.Stopped()) iIo.Stop();
    } else if (iIo.Stopped()) {
        iIo.ClearStop();
    }
}

// Ends a wait in progress by way of the stop state of iIo. It records no abort or stop, so the
// woken code goes by AbortOrStop to see whether there is a reason to quit.
void ROzoConnection::WakeWorker()
{
    iIo.Stop();
}

void ROzoConnection::ClearWake()
{
    iIo.ClearStop();
}

// Gives 0 when work may go on. An abort is tested before a stop and wins when both are set; each
// leaves its own error code for the caller to pass on.
int ROzoConnection::AbortOrStop()
{
    if (iAbort.Get()) {
        iLastError = FtpDiscErr;
        return kIoAborted;
    }
    if (IsStopRequested()) {
        iLastError = FtpUserErr;
        return kIoStopped;
    }
    return 0;
}

// ---------------------------------------------------------------- connect

uint16_t ROzoConnection::ApplyControlTarget(const char* host, uint16_t port, bool sftpMode)
{
    // Accepts a bare host or a whole server URL and returns the port to use. User name and
    // password from the URL only fill empty fields, so values set before take precedence.
    iHostName = TrimControl(host).c_str();
    XString urlHost, user, password, path, portText;
    uint8_t protocol = sftpMode ? 1 : 0;
    if (DecomposeServerUrl(iHostName.Value, &urlHost, &protocol, &user, &password, &path, &portText)) {
        if (urlHost.GetLength() > 0) iHostName = urlHost;
        if (iUserName.GetLength() == 0) iUserName = user;
        if (iPassword.GetLength() == 0) iPassword = password;
        iInitialPath = path.Value ? path : XString("");
        iPortText = portText.Value ? portText : XString("");
    }
    if (port == 0) port = sftpMode ? 22 : 21;
    if (iPortText.GetLength() > 0) {
        const uint16_t urlPort = static_cast<uint16_t>(std::strtol(iPortText.Value, nullptr, 10));
        // A usable port in the URL beats the argument, which in turn beats the default of 21 or
        // 22. With 2121 in the URL and 21 passed in, the result is 2121; 0 and 65535 in the URL
        // are ignored.
        if (urlPort != 0 && urlPort != 65535) port = urlPort;
    }
    return port;
}

bool ROzoConnection::ConnectSocket(const char* host, int* socketOut, uint16_t port, int socket,
                                   int* addressIndex, bool sftpMode)
{
    // The connector makes its own socket.
    if (socket >= 0) ::close(socket);
    // Without socketOut this makes the control connection and the object keeps the socket. With
    // it, only a socket is opened, and the caller owns it and has to close it.
    if (socketOut == nullptr) {
        // The control connection, to a host or server URL.
        iConnected.Set(false);
        iAbort.Set(false);
        ClearErrorCause();
        port = ApplyControlTarget(host, port, sftpMode);
        sockaddr_storage address{};
        if (!ResolveControlAddress(iHostName.Value, port, addressIndex, &address)) return false;
        TraceFormat(WENX_TRACE_CONNECT, "%s %s (%s:%d)\r", "Connecting",
                    iHostName.Value ? iHostName.Value : "", iHostAddressText, port);
        return ConnectControlAddress(address, port, sftpMode);
    }
    sockaddr_storage address{};
    if (!PickAddress(host, port, addressIndex, &address)) return false;
    CSocketFd fd = OpenTcp(address, sftpMode);
    if (!fd.Valid() || !StillWanted()) return false;
    *socketOut = fd.Release();
    return true;
}

bool ROzoConnection::ResolveControlAddress(const char* host, uint16_t port, int* addressIndex,
                                           sockaddr_storage* address)
{
    if (!PickAddress(host, port, addressIndex, address)) return false;
    std::snprintf(iHostAddressText, sizeof iHostAddressText, "%s",
                  CTcpConnector::AddressText(*address).c_str());
    return true;
}

bool ROzoConnection::PickAddress(const char* host, uint16_t port, int* addressIndex,
                                 sockaddr_storage* address)
{
    // A stop request has to reach iIo before the lookup and the connect that follow, or an old
    // state would decide them.
    SyncStopRequest();
    std::vector<sockaddr_storage> addresses;
    std::string error;
    if (!CTcpConnector::Resolve(host ? host : "", port, addresses, error)) {
        SetErrorCause(FtpSrvErr, "FtpSrvErrHost", error + ".");
        return false;
    }
    // With addressIndex, successive calls cycle through the host's addresses.
    size_t index = 0;
    if (addressIndex) {
        index = *addressIndex > 0 ? static_cast<size_t>(*addressIndex) : 0;
        // An index left over from a host with more addresses starts again at 0. With two addresses
        // the caller's index goes 0, 1, 0, so a retry takes the other address.
        if (index >= addresses.size()) index = 0;
        *addressIndex = index + 1 < addresses.size() ? static_cast<int>(index + 1) : 0;
    }
    *address = addresses[index];
    return true;
}

// Until the release near the end, fd owns the socket, so every early return closes it and leaves
// iControlSocket alone.
bool ROzoConnection::ConnectControlAddress(const sockaddr_storage& address, uint16_t port, bool sftpMode)
{
    CSocketFd fd = OpenTcp(address, sftpMode);
    if (!fd.Valid()) return false;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // The socket's own address is preferred because a machine can have several. When it is not
    // IPv4 or is zero, the general address of the machine takes its place; without either, the
    // connect fails.
    if (getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        Ipv4Of(local, iLocalAddress) && iLocalAddress.s_addr != 0) {
        // the address the server sees (PORT names it)
    } else if (!GetMyIPAddress(&iLocalAddress)) {
        iLastError = FtpSockErr;
        return false;
    }
    iControlPeer = address;
    iControlPort = port;
    if (!StillWanted()) return false;
    // Bytes left from an earlier connection would otherwise be read as the start of this server's
    // greeting.
    iLeftoverLength = 0;
    iControlSocket = fd.Release();
    return true;
}

// A bounded connect to address; the time-outs of the FTP sockets set.
CSocketFd ROzoConnection::OpenTcp(const sockaddr_storage& address, bool sftpMode)
{
    iLastError = FtpConnErr;
    std::string error;
    CSocketFd fd =
        CTcpConnector::ConnectAddress(address, iIo, static_cast<int>(iLimits.replySeconds * 1000), error);
    if (!fd.Valid()) {
        // An abort or stop has already set its own error code here; only a real failure may record
        // a cause and appear in the trace.
        if (!AbortOrStop()) {
            SetErrorCause(FtpConnErr, nullptr, error + ".");
            TraceFormat(WENX_TRACE_ERROR, "%s.\r", error.c_str());
        }
        return fd;
    }
    // An SFTP socket is left without these time-outs.
    if (!sftpMode) SetSocketTimeouts(fd.Get(), iLimits.ioWaitMs);
    return fd;
}

// After a connect: false (FtpDiscErr) when the user aborted meanwhile,
// otherwise the connection counts as made.
bool ROzoConnection::StillWanted()
{
    iLastError = FtpNoErr;
    if (iAbort.Get()) {
        iLastError = FtpDiscErr;
        return false;
    }
    iConnected.Set(true);
    return true;
}

// Connects the caller's socket without blocking, so that an abort or stop is noticed between
// polls. Gives 0 on success, -1 on failure with the error code left at FtpConnErr, or the code
// from AbortOrStop. The socket is not closed here in any case.
int ROzoConnection::ConnectWithTimeout(int socket, const sockaddr* address, socklen_t length)
{
    iLastError = FtpConnErr;
    const int flags = fcntl(socket, F_GETFL, 0);
    fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    // Each way out has to put the original flags back, since the caller's socket may be meant to
    // block.
    auto restore = [&] { fcntl(socket, F_SETFL, flags); };
    int pending = 0;
    if (connect(socket, address, length) < 0) {
        if (errno != EINPROGRESS) {
            restore();
            return -1;
        }
        for (;;) {
            SyncStopRequest();
            const EIoWait wait = iIo.WaitReady(socket, POLLOUT, iLimits.connectPollMs);
            if (wait == EIoWait::Ready) break;
            if (wait == EIoWait::Failed) {
                restore();
                return -1;
            }
            if (const int interrupted = AbortOrStop()) {
                restore();
                return interrupted;
            }
        }
        // A socket also becomes writable when its connect fails, so being ready proves nothing;
        // SO_ERROR holds the actual outcome.
        socklen_t size = sizeof pending;
        getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &size);
    }
    restore();
    if (const int interrupted = AbortOrStop()) return interrupted;
    if (pending != 0) {
        // The outcome is put into errno only now, because the calls in between could have
        // overwritten it.
        errno = pending;
        return -1;
    }
    iLastError = FtpNoErr;
    return 0;
}

// ---------------------------------------------------------------- commands

int ROzoConnection::SendCommand(const char* command, const char* argument)
{
    if (!command) command = "";
    if (!argument) argument = "";
    // A line break inside a file name or argument would end the command early, and the server
    // would take the rest as a second command. Such a command is refused as a whole.
    if (std::strpbrk(command, "\r\n") || std::strpbrk(argument, "\r\n")) {
        iLastError = FtpSendErr;
        Trace("Command not sent: it holds a line break.\r", WENX_TRACE_ERROR);
        return 0;
    }
    // The limit counts command and argument without the space and the line end: 4 and 1020
    // characters still pass, 4 and 1021 do not.
    if (std::strlen(command) + std::strlen(argument) > 1024) {
        iLastError = FtpCmdTooLong;
        return 0;
    }
    const bool isPass = std::strcmp(command, "PASS") == 0;
    const bool isAcct = std::strcmp(command, "ACCT") == 0;
    std::string line = command;
    // PASS keeps its space even with an empty password, so the line is "PASS " rather than a
    // command without a parameter.
    if (*argument || isPass) {
        line += ' ';
        line += argument;
    }
    // The real line must not reach the trace for these two commands; only the name and a fixed
    // number of stars are shown, which hides the length too.
    if (isPass || (isAcct && *argument)) {
        const std::string masked = std::string(command) + " ********\r";
        Trace(masked.c_str(), WENX_TRACE_COMMAND);
    } else {
        const std::string traced = line + "\r";
        Trace(traced.c_str(), WENX_TRACE_COMMAND);
    }
    line += "\r\n";

    const double start = Seconds();
    int result;
    for (;;) {
        result = SendWithTimeout(iControlSocket, line.data(), line.size(), 0);
        // Outside a session a user stop does not give up the command: it is tried again until it
        // is sent, fails or is aborted.
        if (result == kIoStopped && !iInSession) continue;
        break;
    }
    if (result == kIoAborted) {
        iLastError = FtpSendErr;
        return kIoAborted;
    }
    if (result < 1) {
        iLastError = FtpSendErr;
        return result == kIoStopped ? kIoStopped : 0;
    }
    if (iCountCommandTime) AddCommandTime(start);
    return result;
}

// ---------------------------------------------------------------- replies

int ROzoConnection::ReceiveLine(int limit)
{
    // Puts one line, with its newline and a closing NUL, into iLineBuffer and keeps what arrived
    // beyond it in iLeftover for the next call. A positive result is the size of the last read,
    // not the length of the line, so callers may only test its sign.
    int have = 0;
    if (iLeftoverLength > 0) {
        have = iLeftoverLength > kLineSize ? kLineSize : iLeftoverLength;
        std::memmove(iLineBuffer, iLeftover, have);
        iLeftoverLength = 0;
    }
    int last = have;
    int reads = 0;
    size_t lineBytes = static_cast<size_t>(have);
    for (;;) {
        if (char* newline = static_cast<char*>(std::memchr(iLineBuffer, '\n', have))) {
            // For the 11 bytes "220 Hi\r\n331", end is 8, and the 3 bytes "331" wait in iLeftover.
            // NUL bytes right after the newline are dropped, or the next line would begin with one
            // and look empty.
            const int end = static_cast<int>(newline - iLineBuffer) + 1;
            int rest = end;
            while (rest < have && iLineBuffer[rest] == 0)
                ++rest;
            iLeftoverLength = have - rest;
            std::memcpy(iLeftover, iLineBuffer + rest, iLeftoverLength);
            iLeftover[iLeftoverLength] = 0;
            iLineBuffer[end] = 0;
            iReplyBytes += static_cast<size_t>(end);
            return last > 0 ? last : end;
        }
        // A line longer than the buffer keeps its start; the tail is read
        // over the last 100 bytes. A line that never ends is cut off.
        if (have >= kLineSize) have = kLineSize - 100;
        // lineBytes counts everything received, also the bytes overwritten at the end of the
        // buffer. Testing have instead would never reach the limit, since it is set back again and
        // again.
        if (lineBytes > static_cast<size_t>(kMaxReplyLine) ||
            iReplyBytes + lineBytes > static_cast<size_t>(kMaxReplyBytes))
            return ReplyTooLong();
        // A server that sends a byte now and then satisfies the limit of each single read; this
        // deadline covers the whole reply.
        if (iReplyDeadline > 0 && Seconds() > iReplyDeadline) return ReplyTimedOut();
        const int result =
            ReceiveImpl(iControlSocket, iLineBuffer + have, kLineSize - have, 0, limit > 0 ? limit : 0);
        ++reads;
        if (result == kIoStopped && !iInSession && (limit <= 0 || reads < limit)) continue;
        if (result < 1) {
            // A wait that ends in the middle of a line keeps what arrived, so
            // the next read goes on with the same line.
            if (result < 0 && have > 0) {
                std::memcpy(iLeftover, iLineBuffer, have);
                iLeftoverLength = have;
                iLeftover[have] = 0;
            }
            iLineBuffer[have] = 0;
            return result;
        }
        have += result;
        last = result;
        lineBytes += static_cast<size_t>(result);
        iLineBuffer[have] = 0;
        // Bytes that keep coming never hide the user's stop or abort.
        if (const int interrupted = AbortOrStop()) return interrupted;
    }
}

// The rest of an oversized reply could still arrive and be taken for the answer to the next
// command, so the connection is given up. The error code is set last, where nothing in the
// shutdown can replace it.
int ROzoConnection::ReplyTooLong()
{
    Trace("The server's reply is too long. Tarvo FTP is disconnecting.\r", WENX_TRACE_ERROR);
    DropControlConnection();
    iLastError = FtpReplyErr;
    return kIoFailed;
}

// Ends the connection without QUIT, for when the reply stream can no longer be followed. The TLS
// channel is closed before the socket it runs on, and the kept bytes are discarded with them.
void ROzoConnection::DropControlConnection()
{
    iControlTls.Close();
    iControlTlsReady = false;
    CloseDataConnection();
    CloseSocket(iControlSocket);
    iLeftoverLength = 0;
    iConnected.Set(false);
}

int ROzoConnection::ReplyTimedOut()
{
    TraceFormat(WENX_TRACE_INFO,
                "The server's reply did not end within %d seconds. Tarvo FTP is disconnecting.\r",
                static_cast<int>(iLimits.replySeconds));
    DropControlConnection();
    iLastError = FtpTimeoutErr;
    iReplyTimedOut = true;
    return kIoFailed;
}

// Reads one complete reply of one or more lines into iReply. A positive limit bounds the empty
// waits of each line, while the deadline set here bounds the whole reply. 0 means no limit on the
// number of waits.
int ROzoConnection::ReceiveReply(int limit)
{
    iReply.Clear();
    iReplyBytes = 0;
    iReplyTimedOut = false;
    // The whole reply, however many lines, within the reply time limit.
    iReplyDeadline = Seconds() + iLimits.replySeconds;
    // Resets the waiting state on each return; left set, it would make a later data transfer use
    // the reply time limit instead of the data limit.
    struct SEndReply {
        ROzoConnection& c;
        ~SEndReply()
        {
            c.iWaitingForReply = false;
            c.iReplyDeadline = 0;
        }
    } endReply{*this};
    iWaitingForReply = true;
    int result = ReceiveLine(limit);
    iWaitingForReply = false;
    if (result == 0) {
        iLastError = FtpClosedErr;
        return kIoClosed;
    }
    if (result == kIoStopped || result == kIoAborted) return result;
    if (result < 0) return kIoClosed;

    iReply.Parse(iLineBuffer);
    if (iReply.iMultiLine) {
        const int32_t code = iReply.iCode;
        for (;;) {
            iWaitingForReply = true;
            const int next = ReceiveLine(limit);
            iWaitingForReply = false;
            if (next < 1) return next;
            CReply line(iLineBuffer);
            // After "230-Welcome" the reply ends only at a line with code 230 that does not
            // announce more. "150 text" in between is kept as ordinary text, and "230 Done" closes
            // it.
            const bool last = !line.iNoCode && !line.iMultiLine && line.iCode == code;
            // Inner lines are kept whole (with another code too); the last
            // one gives its text.
            iReply.AppendLine(last ? line.Text() : iLineBuffer);
            if (last) break;
        }
    }
    // With 421 the server announces that it is closing the connection, so the reply counts as a
    // lost connection even though it was read in full.
    if (iReply.iCode == 421) {
        iLastError = FtpClosedErr;
        return kIoClosed;
    }
    std::string traced = std::to_string(iReply.iCode) + " " + iReply.Text() + "\r";
    Trace(traced.c_str(), iReply.iClass == 5 ? WENX_TRACE_FAILURE : WENX_TRACE_SUCCESS);
    // The console shows its replies whatever the trace level.
    if (iRawConsole) SendTrace(WENX_TRACE_RAWCMD, kRawReplyMark + traced.substr(0, traced.size() - 1));
    return result;
}

// Reads over preliminary replies of class 1 and returns with the first other one: after "150
// Opening" it goes on to "226 Done". The limit applies to each reply anew.
int ROzoConnection::ReadReply(int limit)
{
    const double start = Seconds();
    int result;
    do {
        result = ReceiveReply(limit);
    } while (result > 0 && iReply.iClass == 1);
    if (iCountCommandTime) AddCommandTime(start);
    return result;
}

// Reads the answer to a command and is true only for classes below 3. A 331 therefore gives false,
// and code that expects such an answer has to use ReadReply and look at iReply itself.
bool ROzoConnection::GetReply()
{
    if (ReadReply(0) < 1) return false;
    auto leftover = [this] {
        const int32_t c = iReply.iCode;
        const char* text = iReply.Text();
        return c == 221 || c == 226 || c == 426 || c == 451 || (c == 225 && std::strstr(text, "ABOR")) ||
               (c == 500 && std::strstr(text, "no command to abort"));
    };
    // These codes may belong to an earlier transfer or abort, so another reply is read: "226 Done"
    // may come before the "250" that answers the current command. A further leftover is read over
    // once more. The limit of 40 waits keeps this from lasting the full reply time.
    if (leftover()) {
        if (ReadReply(40) < 1) return false;
        const int32_t c = iReply.iCode;
        if (c == 426 || c == 226 || (c == 225 && std::strstr(iReply.Text(), "ABOR"))) {
            if (ReadReply(40) < 1) return false;
        }
    }
    if (iReply.iClass < 3) return true;
    if (iLastError != FtpClosedErr) iLastError = FtpReplyErr;
    return false;
}

void ROzoConnection::SendAbort()
{
    // The Telnet interrupt and synch bytes would travel outside the TLS
    // stream; a protected connection sends ABOR alone.
    if (!iControlTlsReady && iControlSocket > 0) {
        // These are the Telnet marker, interrupt and data mark. The marker goes out as urgent data
        // so that a server busy with a transfer can notice it ahead of the normal stream.
        const unsigned char iac = 255, ip = 244, dm = 242;
        send(iControlSocket, &iac, 1, MSG_OOB | MSG_NOSIGNAL);
        send(iControlSocket, &ip, 1, MSG_NOSIGNAL);
        send(iControlSocket, &iac, 1, MSG_OOB | MSG_NOSIGNAL);
        send(iControlSocket, &dm, 1, MSG_NOSIGNAL);
    }
    SendCommand("ABOR");
}

// Says goodbye when the connection still looks usable, then closes everything and resets the
// state. It may be called again: with no control socket only the cleanup runs.
bool ROzoConnection::Quit(bool waitForReply)
{
    if (iControlSocket >= 0) {
        if (iConnected.Get()) {
            // A peer that no longer reads must not hold up the shutdown, so sending is limited to
            // 3 seconds.
            timeval tv{3, 0};
            setsockopt(iControlSocket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            if (IsSocketConnected(iControlSocket) > 0) {
                // The bytes are written directly, not through SendCommand, whose send gives way to
                // an abort. sizeof includes the closing NUL, hence the - 1.
                static const char kQuit[] = "QUIT\r\n";
                if (iControlTlsReady && iControlTls.IsOpen()) {
                    // Sent even after an abort: a separate control, bounded.
                    CIoControl quiet;
                    iControlTls.Write(kQuit, sizeof kQuit - 1, quiet, iLimits.ioWaitMs);
                } else {
                    send(iControlSocket, kQuit, sizeof kQuit - 1, MSG_NOSIGNAL);
                }
                Trace("QUIT\r", WENX_TRACE_COMMAND);
                if (waitForReply) {
                    ReadReply(3);
                    // A server that closes without answering QUIT is an ordinary end, so it is
                    // recorded as closed and not as a read error.
                    if (iLastError == FtpRecvErr) iLastError = FtpClosedErr;
                }
            }
            Trace("Disconnected\r", WENX_TRACE_INFO);
        }
        iControlTls.Close();
        iControlTlsReady = false;
        CloseSocket(iControlSocket);
    }
    CloseDataConnection();
    iLeftoverLength = 0;
    iControlFingerprint.clear();
    iConnected.Set(false);
    iHostAddressText[0] = 0;
    return true;
}

// ---------------------------------------------------------------- trace

void ROzoConnection::Trace(const char* text, int32_t style, size_t length)
{
    if (iTraceLevel == 0 || !text) return;
    if (length == 0) length = std::strlen(text);
    // Long texts go in pieces; each piece ends at its first NUL.
    constexpr size_t kPiece = 1022;
    size_t done = 0;
    // A text of 2500 characters goes out as 1022, 1022 and 456. The test stands at the end so that
    // an empty text still produces one empty entry.
    do {
        const size_t n = length - done < kPiece ? length - done : kPiece;
        SendTrace(style, std::string(text + done, strnlen(text + done, n)));
        done += n;
    } while (done < length);
}

void ROzoConnection::TraceFormat(int32_t style, const char* format, ...)
{
    if (iTraceLevel == 0 || !format) return;
    // A longer text is cut to 1022 characters, which is just one piece for Trace. Names and server
    // text belong in the arguments: used as the format, their percent signs would be read as
    // fields.
    char text[1023];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    Trace(text, style);
}

// ---------------------------------------------------------------- helpers

void ROzoConnection::GetLocalAddress()
{
    sockaddr_in local;
    socklen_t length = sizeof local;
    if (iControlSocket >= 0 &&
        getsockname(iControlSocket, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_addr.s_addr != 0) {
        iLocalAddress = local.sin_addr;
        return;
    }
    in_addr machine;
    // When this fails too, iLocalAddress keeps its former value.
    if (GetMyIPAddress(&machine)) iLocalAddress = machine;
}

void ROzoConnection::GetErrorText(CString& out)
{
    // The server's own words explain a refused command best, so they are shown as they came,
    // converted from the server's encoding.
    if (iLastError == FtpReplyErr) {
        out = CString();
        ConvertTextToCString(iReply.Text(), out, iNames.Reader(), iPercentDecode);
        return;
    }
    const bool caused = HasErrorCause();
    out.LoadLocalized(caused && iErrorCause.textKey ? iErrorCause.textKey : GetFtpErrorKey(iLastError));
    // A percent sign in the message marks the place for the host name; messages without one are
    // left as they are. A known reason follows on a line of its own.
    if (out.Text().find(u'%') != std::u16string::npos) out.FormatWithText(iHostName.Value);
    if (caused && !iErrorCause.reason.empty())
        out = CString(PStringCreate(out.Text() + u"\n" +
                                    CString(iErrorCause.reason.c_str(), kPStringEncodingUTF8).Text()));
}

// textKey may be null, in which case GetErrorText uses the message that belongs to iLastError and
// only adds the reason.
void ROzoConnection::SetErrorCause(EFtpErrors code, const char* textKey, const std::string& reason)
{
    iLastError = code;
    iErrorCause = SErrorCause{code, textKey, reason};
}

int ROzoConnection::SleepUnlessAborted(uint32_t seconds)
{
    // There are two steps per second, so 10 seconds make 20 steps, and sleepStepMs has to be 500
    // for the total to be right. The wider type keeps the doubling from overflowing.
    const uint64_t steps = static_cast<uint64_t>(seconds) * 2;
    for (uint64_t i = 0; i < steps; ++i) {
        SyncStopRequest();
        iIo.WaitReady(-1, 0, iLimits.sleepStepMs);
        if (const int interrupted = AbortOrStop()) return interrupted;
    }
    return 0;
}

int ROzoConnection::CheckAbortDuringIo(int result)
{
    const bool aborted = iAbort.Get();
    const bool stopped = IsStopRequested();
    if (aborted) iLastError = FtpDiscErr;
    if (stopped) iLastError = FtpUserErr;
    // A finished result is passed on even when an abort or stop is pending, so bytes already read
    // or sent are not lost to the caller. Only an attempt that brought nothing is turned into the
    // interruption.
    if (result != kIoNothingYet) return result;
    if (aborted) return kIoAborted;
    if (stopped) return kIoStopped;
    return kIoNothingYet;
}

// ---------------------------------------------------------------- socket I/O

CTlsChannel* ROzoConnection::TlsForSocket(int socket)
{
    // A closed socket is -1 and could match a stored descriptor that is closed as well, so
    // negative values are sorted out first. Null means that the bytes travel in the clear.
    if (socket < 0) return nullptr;
    if (socket == iDataSocket && iDataTlsReady && iDataTls.IsOpen()) return &iDataTls;
    if (socket == iControlSocket && iControlTlsReady && iControlTls.IsOpen()) return &iControlTls;
    return nullptr;
}

namespace {

// A TLS channel's result as a socket-level one.
int FromTls(int n)
{
    if (n > 0) return n;
    // A closed channel becomes 0, the value recv gives at the end of a stream, so callers need not
    // know which kind they read from.
    if (n == CTlsChannel::kClosed) return 0;
    if (n == CTlsChannel::kFailed) return ROzoConnection::kIoFailed;
    return ROzoConnection::kIoNothingYet; // timed out or ended: the caller tests abort and stop
}

} // namespace

// Makes one bounded try: a byte count, 0 at the end of the stream, kIoFailed, or kIoNothingYet
// when the wait brought nothing. Deciding whether to try again is left to ReceiveImpl.
int ROzoConnection::ReadAttempt(int socket, void* buffer, size_t size, int flags)
{
    SyncStopRequest();
    if (CTlsChannel* tls = TlsForSocket(socket))
        return FromTls(tls->Read(buffer, size, iIo, iLimits.ioWaitMs));
    if (socket < 1) {
        errno = EBADF;
        return kIoFailed;
    }
    // Read first and wait only when nothing is there: a busy transfer then
    // costs one system call per chunk.
    for (int attempt = 0;; ++attempt) {
        const ssize_t n = recv(socket, buffer, size, flags | MSG_DONTWAIT);
        if (n >= 0) return static_cast<int>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return kIoFailed;
        // The second try follows a successful wait. If it is empty as well, control goes back so
        // that abort and time limits are tested.
        if (attempt > 0) return kIoNothingYet;
        const EIoWait wait = iIo.WaitReady(socket, POLLIN, iLimits.ioWaitMs);
        if (wait == EIoWait::Failed) return kIoFailed;
        if (wait != EIoWait::Ready) return kIoNothingYet;
    }
}

int ROzoConnection::SendAttempt(int socket, const void* data, size_t length, int flags)
{
    // One attempt waits at most ioWaitMs, so that abort and stop are tested
    // at least once a second (a request wakes the wait at once).
    SyncStopRequest();
    if (CTlsChannel* tls = TlsForSocket(socket)) {
        const int n = FromTls(tls->Write(data, length, iIo, iLimits.ioWaitMs));
        // 0 is no valid outcome for sending: passed on, it would look neither like progress nor
        // like a wait, so a closed channel becomes a failure.
        return n == 0 ? kIoFailed : n;
    }
    if (socket < 1) {
        errno = EBADF;
        return kIoFailed;
    }
    // Send first and wait only when the socket's buffer is full.
    for (int attempt = 0;; ++attempt) {
        const ssize_t n = send(socket, data, length, flags | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) return static_cast<int>(n);
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return kIoFailed;
        if (attempt > 0) return kIoNothingYet;
        const EIoWait wait = iIo.WaitReady(socket, POLLOUT, iLimits.ioWaitMs);
        if (wait == EIoWait::Failed) return kIoFailed;
        if (wait != EIoWait::Ready) return kIoNothingYet;
    }
}

int ROzoConnection::ReceiveWithTimeout(int socket, void* buffer, size_t size, int flags)
{
    return ReceiveImpl(socket, buffer, size, flags, 0);
}

// Repeats ReadAttempt until bytes arrive, the stream ends, the user interrupts or a limit is
// reached. It returns after the first bytes, so the time measured from start is pure silence.
int ROzoConnection::ReceiveImpl(int socket, void* buffer, size_t size, int flags, int maxWaits)
{
    const double start = Seconds();
    double lastReport = start;
    int waits = 0;
    for (;;) {
        const int result = CheckAbortDuringIo(ReadAttempt(socket, buffer, size, flags));
        if (result != kIoNothingYet) {
            // Only a failure gets an error code here. The end of the stream, 0, is left to the
            // caller, as ReceiveReply does when it sets FtpClosedErr.
            if (result == kIoFailed) iLastError = FtpRecvErr;
            return result;
        }
        const double now = Seconds();
        const double limit = iWaitingForReply ? iLimits.replySeconds : iLimits.dataSeconds;
        if (now - start > limit) {
            TraceFormat(WENX_TRACE_INFO, "No data received in last %d seconds. Tarvo FTP is disconnecting.\r",
                        static_cast<int>(now - start));
            iLastError = FtpClosedErr;
            iReplyTimedOut = iWaitingForReply;
            return kIoClosed;
        }
        // With maxWaits 3 the third empty attempt returns kIoNothingYet and the connection stays
        // open, whereas the time limit above reports it as closed.
        if (maxWaits > 0 && ++waits >= maxWaits) {
            iLastError = FtpTimeoutErr;
            return kIoNothingYet;
        }
        if (now - lastReport >= iLimits.progressSeconds) {
            ReportProgress(0, iIdleItemSize, iIdleSeveralItems);
            lastReport = now;
        }
    }
}

// Sends the whole block or reports a failure; a positive result is the full length. After a
// failure the caller does not learn how much has gone out, so the block cannot simply be sent
// again.
int ROzoConnection::SendWithTimeout(int socket, const void* data, size_t length, int flags)
{
    // A connection that failed meanwhile makes the first send fail (no
    // separate look at the socket's error: a system call per chunk).
    if (socket < 1) {
        iLastError = FtpSendErr;
        return kIoFailed;
    }
    const char* bytes = static_cast<const char*>(data);
    const double start = Seconds();
    double lastReport = start;
    size_t sent = 0;
    while (sent < length) {
        const int result = CheckAbortDuringIo(SendAttempt(socket, bytes + sent, length - sent, flags));
        if (result > 0) {
            // The system may take only part of the data: of 10 bytes it might accept 4, and the
            // next round offers the remaining 6.
            sent += static_cast<size_t>(result);
            continue;
        }
        if (result == kIoNothingYet) {
            const double now = Seconds();
            const double limit = iWaitingForReply ? iLimits.replySeconds : iLimits.dataSeconds;
            if (now - start > limit) {
                TraceFormat(WENX_TRACE_INFO,
                            "Couldn't send any data in last %d seconds. Tarvo FTP is disconnecting.\r",
                            static_cast<int>(now - start));
                iLastError = FtpClosedErr;
                return kIoClosed;
            }
            if (now - lastReport >= iLimits.progressSeconds) {
                ReportProgress(0, iIdleItemSize, iIdleSeveralItems);
                lastReport = now;
            }
            continue;
        }
        if (result == kIoStopped || result == kIoAborted) return result;
        iLastError = FtpSendErr;
        return kIoFailed;
    }
    return static_cast<int>(sent);
}
