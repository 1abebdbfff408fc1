// Data connections: PASV and PORT, PRET, REST, the transfer command, TLS on
// the data socket and the data primitives.
#include "ftp/ROzoConnection.h"

#include "ftp/FtpTls.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Monotonic time, so a change of the system clock cannot stretch or cut a time limit. Only the
// difference between two calls has a meaning.
double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The fixed receive buffer of a data socket. Left to the kernel's automatic
// sizing, a fast local download with our 16 KiB reads runs about a third
// slower; 4 MiB (the kernel doubles it, within net.core.rmem_max) is as large
// as the usual automatic limit, so a fast long-distance link keeps its full
// window. It must be set before the connection is made (the window scale is
// fixed then); an accepted socket inherits it from its listener.
constexpr int kDataReceiveBuffer = 4 * 1024 * 1024;

int NewDataSocket()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Descriptor 0 counts as a failure, because CreateListenSocket takes a value below 1 as "no
    // socket". It is closed first so that it does not leak.
    if (socket < 1) {
        if (socket == 0) ::close(socket);
        return -1;
    }
    // The result is not checked: a socket with a smaller buffer still transfers, only with a
    // smaller window.
    setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &kDataReceiveBuffer, sizeof kDataReceiveBuffer);
    return socket;
}

// Next token of text from pos, skipping delimiters before it; false at the end.
bool NextToken(const std::string& text, size_t& pos, const char* delimiters, std::string& token)
{
    // A run of delimiters counts as one, so an empty token is never returned.
    pos = text.find_first_not_of(delimiters, pos);
    if (pos == std::string::npos) return false;
    size_t end = text.find_first_of(delimiters, pos);
    if (end == std::string::npos) end = text.size();
    token = text.substr(pos, end - pos);
    // Steps over the delimiter that ended the token. The next call can then use another delimiter
    // set without meeting this one again.
    pos = end < text.size() ? end + 1 : end;
    return true;
}

// Drops whatever stands before the number: "227 Entering Passive Mode (192" gives "192". The
// result is empty when the token does not end in a digit.
std::string TrailingDigits(const std::string& token)
{
    size_t i = token.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(token[i - 1])))
        --i;
    return token.substr(i);
}

} // namespace

bool ROzoConnection::ParsePassiveReply(const char* text, std::string& address, uint16_t& port)
{
    const std::string reply = text ? text : "";
    size_t pos = 0;
    std::string token;
    address.clear();
    for (int i = 0; i < 4; ++i) {
        if (!NextToken(reply, pos, ",.", token)) return false;
        const std::string digits = TrailingDigits(token);
        std::string octet;
        // Leading zeros are removed, in base 10 and not octal: "010" becomes "10". The text then
        // has the form AddressText gives, which EnterPassiveMode compares it with.
        if (digits.size() > 1 && digits[0] == '0') {
            const long value = std::strtol(digits.c_str(), nullptr, 10);
            if (value <= 255) octet = std::to_string(value);
        } else {
            octet = digits.substr(0, 3);
        }
        if (i) address += '.';
        address += octet;
    }
    // The closing bracket is a delimiter from here on, so that "137)" still ends in digits.
    std::string high, low;
    if (!NextToken(reply, pos, ",.)", high) || !NextToken(reply, pos, ",.)", low)) return false;
    // Each port byte is 0 to 255; anything else is not a usable reply.
    const std::string hd = TrailingDigits(high), ld = TrailingDigits(low);
    // At most three digits each, so strtol cannot overflow before the range test.
    if (hd.empty() || ld.empty() || hd.size() > 3 || ld.size() > 3) return false;
    const long h = std::strtol(hd.c_str(), nullptr, 10);
    const long l = std::strtol(ld.c_str(), nullptr, 10);
    if (h > 255 || l > 255) return false;
    port = static_cast<uint16_t>(h * 256 + l);
    return true;
}

// Returns true when iDataSocket is connected and, where needed, encrypted, so that data can flow.
// In passive mode we connect before the transfer command is sent; in active mode we listen first
// and accept after its reply. iCountCommandTime is off during these steps, and the whole span is
// added to iCommandTime once, on success only.
bool ROzoConnection::OpenDataConnection(const char* command, const char* argument, bool usePret,
                                        uint64_t restartOffset)
{
    const double start = Seconds();
    iCountCommandTime = false;
    // Every failure leaves through here, so no listener, socket or TLS state is left for the next
    // transfer and iCountCommandTime is on again.
    auto fail = [this] {
        CloseDataConnection();
        iCountCommandTime = true;
        return false;
    };

    // PRET names the coming transfer before PASV, so it has to go first. Its result is ignored: a
    // server that refuses it is still asked for PASV.
    if (usePret && iPassiveMode) SendPret(command, argument);

    if (iPassiveMode) {
        if (!EnterPassiveMode()) {
            // EnterPassiveMode sets FtpSrvErr for a 5xx answer to PASV. Other errors, such as a
            // failed connect or an unreadable reply, do not lead to PORT.
            if (iLastError != FtpSrvErr) return fail();
            // PASV refused: this connection goes on in active mode.
            iPassiveMode = false;
            iLastError = FtpNoErr;
            if (!SendPort()) return fail();
        }
    } else if (!SendPort()) {
        return fail();
    }

    // REST applies to the command that follows it directly, so it is sent after PASV or PORT and
    // nothing may come between it and the transfer command.
    if (restartOffset != 0) {
        // The largest 64-bit offset has 20 digits, so 32 characters are enough.
        char offset[32];
        std::snprintf(offset, sizeof offset, "%llu", static_cast<unsigned long long>(restartOffset));
        if (SendCommand("REST", offset) < 1 || ReadReply(0) < 1) return fail();
        if (iReply.iClass != 3) iLastError = FtpRESTNotSupp;
    }

    // One reply: the preliminary 1xx that opens the transfer (its final
    // reply comes after the data).
    if (SendCommand(command, argument) < 1 || ReceiveReply(0) < 1) return fail();
    // Classes 1 and 2 go on; a 425 or 550, for example, ends here with FtpReplyErr.
    if (iReply.iClass >= 3) {
        iLastError = FtpReplyErr;
        return fail();
    }

    // The server connects once it has the transfer command. If it was quicker than its reply, the
    // connection already waits in the queue of the listener that SendPort opened.
    if (!iPassiveMode && !AcceptDataConnection()) return fail();

    // Only 1 is success: 0, an interruption and a refused certificate all end the transfer.
    if (iTlsActive && !iClearData && DataTlsHandshake() != 1) return fail();

    iCountCommandTime = true;
    iCommandTime += Seconds() - start;
    return true;
}

// Takes the address of the control connection and changes the port only, which also keeps the
// address family. On success iDataSocket owns the new socket; the old one must have been closed
// before, as it is simply overwritten here.
bool ROzoConnection::ConnectDataSocket(uint16_t port)
{
    sockaddr_storage address = iControlPeer;
    if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
    else
        reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
    SyncStopRequest();
    std::string error;
    // The limit is in milliseconds: replySeconds of 60 gives 60000. The buffer size is passed
    // along because it has to be set before connecting.
    CSocketFd fd = CTcpConnector::ConnectAddress(address, iIo, static_cast<int>(iLimits.replySeconds * 1000),
                                                 error, kDataReceiveBuffer);
    if (!fd.Valid()) {
        // An interrupted connect is not reported as a connection error. EnterPassiveMode reads
        // iLastError to tell the two apart and does not retry after an interruption.
        if (!AbortOrStop()) {
            SetErrorCause(FtpConnErr, nullptr, error + ".");
            TraceFormat(WENX_TRACE_ERROR, "%s.\r", error.c_str());
        }
        return false;
    }
    SetSocketTimeouts(fd.Get(), iLimits.ioWaitMs);
    // Without Release, the local CSocketFd would close the descriptor on return.
    iDataSocket = fd.Release();
    iLastError = FtpNoErr;
    return true;
}

// Sends PASV up to four times and tries each port it gets twice, so a dead data port costs at most
// eight connects. A reply that is refused or cannot be read ends the loop at once, as does an
// interruption.
bool ROzoConnection::EnterPassiveMode()
{
    const std::string peer = CTcpConnector::AddressText(iControlPeer);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (SendCommand("PASV") < 1 || ReadReply(0) < 1) return false;
        if (iReply.iCode != 227 && iReply.iCode != 27) {
            // Only 5xx gives FtpSrvErr, the error that makes OpenDataConnection turn to PORT. A
            // 4xx such as 425 gives FtpReplyErr and ends the attempt.
            if (iReply.iClass == 5)
                SetErrorCause(FtpSrvErr, "FtpSrvErrPasv", iReply.HasText() ? iReply.Text() : "");
            else
                iLastError = FtpReplyErr;
            return false;
        }
        std::string address;
        uint16_t port = 0;
        if (!ParsePassiveReply(iReply.Text(), address, port)) {
            iLastError = FtpInitErr;
            return false;
        }
        iDataPort = port;
        // The data connection goes to the server we are talking to, whatever
        // address the reply named.
        if (address != peer) Trace("Server address for PASV mode has been changed!\n", WENX_TRACE_FAILURE);

        // Frees the socket of an earlier attempt, since ConnectDataSocket overwrites iDataSocket.
        CloseDataConnection();
        bool connected = ConnectDataSocket(port);
        if (!connected && iLastError != FtpDiscErr && iLastError != FtpUserErr)
            connected = ConnectDataSocket(port);
        if (!connected && (iLastError == FtpDiscErr || iLastError == FtpUserErr)) return false;
        if (connected) return true;
    }
    return false;
}

// Binds the listener and records its port in iDataPort, but does not listen yet; SendPort does
// that.
bool ROzoConnection::CreateListenSocket()
{
    CloseDataConnection();
    const int listener = NewDataSocket();
    if (listener < 1) {
        iLastError = FtpSockErr;
        return false;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the kernel pick a free port, which getsockname then reads back.
    any.sin_port = 0;
    socklen_t length = sizeof any;
    if (bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) < 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&any), &length) < 0) {
        ::close(listener);
        iLastError = FtpSockErr;
        return false;
    }
    iDataPort = ntohs(any.sin_port);
    iDataSocket = listener;
    return true;
}

bool ROzoConnection::SendPort()
{
    if (!CreateListenSocket()) return false;
    // The listener is bound to all interfaces and so has no address of its own to announce;
    // iLocalAddress supplies it.
    const uint32_t a = ntohl(iLocalAddress.s_addr);
    char argument[64];
    std::snprintf(argument, sizeof argument, "%d,%d,%d,%d,%d,%d", (a >> 24) & 255, (a >> 16) & 255,
                  (a >> 8) & 255, a & 255, iDataPort >> 8, iDataPort & 255);
    // Listening starts before PORT is sent, otherwise a quick server could find the port closed.
    if (listen(iDataSocket, 1) < 0) {
        iLastError = FtpInitErr;
        return false;
    }
    if (SendCommand("PORT", argument) < 1 || ReadReply(0) < 1) return false;
    if (iReply.iClass == 2) {
        iLastError = FtpNoErr;
        return true;
    }
    iLastError = FtpReplyErr;
    return false;
}

// Returns the new descriptor, -1 on an error or timeout, or the code of AbortOrStop when
// interrupted.
int ROzoConnection::AcceptWithTimeout(int listenSocket, sockaddr* address, socklen_t* length)
{
    // The server connects within the reply time limit, or not at all.
    const double deadline = Seconds() + iLimits.replySeconds;
    for (;;) {
        SyncStopRequest();
        // Waits in short steps, so that interruptions and the deadline are tested between them.
        // With steps of 1000 ms and a limit of 60 seconds, it gives up after about 61 seconds at
        // the latest.
        const EIoWait wait = iIo.WaitReady(listenSocket, POLLIN, iLimits.connectPollMs);
        if (wait == EIoWait::Ready) break;
        if (wait == EIoWait::Failed) return -1;
        if (const int interrupted = AbortOrStop()) return interrupted;
        if (Seconds() > deadline) {
            iLastError = FtpTimeoutErr;
            return -1;
        }
    }
    return accept4(listenSocket, address, length, SOCK_CLOEXEC);
}

// Replaces the listener in iDataSocket with the accepted connection. On failure the listener stays
// there and CloseDataConnection closes it.
bool ROzoConnection::AcceptDataConnection()
{
    int accepted;
    for (;;) {
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        accepted = AcceptWithTimeout(iDataSocket, reinterpret_cast<sockaddr*>(&from), &length);
        if (accepted < 1) {
            if (accepted == 0) ::close(accepted);
            // An interruption or a timeout keeps its own error, so the caller can tell it from a
            // failed accept.
            if (iLastError != FtpDiscErr && iLastError != FtpUserErr && iLastError != FtpTimeoutErr)
                iLastError = FtpInitErr;
            return false;
        }
        // Compares addresses without ports, and an IPv4-mapped IPv6 control peer matches its plain
        // IPv4 form.
        if (CTcpConnector::SameAddress(from, iControlPeer)) break;
        // Only the server may connect to the data port.
        TraceFormat(WENX_TRACE_ERROR, "Data connection from %s refused: it does not come from the server.\r",
                    CTcpConnector::AddressText(from).c_str());
        ::close(accepted);
    }
    ::close(iDataSocket);
    iDataSocket = accepted;
    SetSocketTimeouts(iDataSocket, iLimits.ioWaitMs);
    return true;
}

// Sends the whole coming command as the argument, as in "PRET RETR a.txt", or "PRET LIST" when
// there is no argument.
bool ROzoConnection::SendPret(const char* command, const char* argument)
{
    std::string line = command ? command : "";
    if (argument && *argument) {
        line += ' ';
        line += argument;
    }
    if (SendCommand("PRET", line.c_str()) < 1) return false;
    return GetReply();
}

// Returns 1 on success, 0 on failure, kTlsCertificateRefused, or the interruption code of
// RunTlsHandshake. A failure can leave iDataTls open; CloseDataConnection clears it.
int ROzoConnection::DataTlsHandshake()
{
    if (!iControlTls.IsOpen()) {
        iLastError = FtpConnErr;
        return 0;
    }
    LoadTlsRandomSeed();
    std::string error;
    if (!iDataTls.Open(iDataSocket, iHostName.Value ? iHostName.Value : "", ETlsPolicy::FtpTls12, error)) {
        iLastError = FtpInitErr;
        return 0;
    }
    // The session must be offered before the handshake starts. Some FTP servers refuse a data
    // connection that does not resume the control session.
    iDataTls.ResumeSessionOf(iControlTls);

    const int handshake =
        RunTlsHandshake(iDataTls, FtpInitErr, FtpInitErr, "TLS handshake of the data connection");
    if (handshake != 1) return handshake;

    // A resumed session is the control connection's own; a fresh one must be
    // trusted or carry the certificate accepted for the control connection.
    if (!iDataTls.SessionReused()) {
        STlsPeerCheck check;
        CheckTlsPeer(iDataTls.Ssl(), check);
        // An empty fingerprint never counts as a match, even if none was stored for the control
        // connection.
        if (!check.trusted && (check.fingerprint.empty() || check.fingerprint != iControlFingerprint)) {
            iLastError = FtpAuthErr;
            TraceFormat(WENX_TRACE_ERROR, "The certificate of the data connection was refused (%s).\r",
                        check.reason.c_str());
            return kTlsCertificateRefused;
        }
    }
    iDataTlsReady = true;
    return 1;
}

// TLS is closed first, while its descriptor is still open. Setting -1 makes a second call
// harmless: the number may belong to another file by then.
void ROzoConnection::CloseDataConnection()
{
    iDataTls.Close();
    iDataTlsReady = false;
    if (iDataSocket >= 0) ::close(iDataSocket);
    iDataSocket = -1;
}

// Receives behind the offset bytes already in iTransferBuffer, which lets a caller keep an
// unfinished piece at the front.
int ROzoConnection::ReceiveDataAt(int32_t offset, uint32_t flags)
{
    if (offset < 0 || offset > kTransferSize - 1) {
        iLastError = FtpMemErr;
        return -1;
    }
    const int result = ReceiveWithTimeout(iDataSocket, iTransferBuffer + offset, kTransferSize - offset,
                                          static_cast<int>(flags));
    if (iLastError == FtpRecvErr) iLastError = FtpRecvDataErr;
    // Ends the data with a zero for use as text. A full read puts it at index kTransferSize, so
    // the buffer needs one byte more than that.
    if (result > 0) iTransferBuffer[offset + result] = 0;
    return result;
}

int ROzoConnection::SendData(int32_t length)
{
    if (length < 0 || length > kTransferSize) {
        iLastError = FtpMemErr;
        return -1;
    }
    const int result = SendWithTimeout(iDataSocket, iTransferBuffer, static_cast<size_t>(length), 0);
    if (iLastError == FtpSendErr) iLastError = FtpSendDataErr;
    return result;
}

int ROzoConnection::SendBuffer(int32_t length)
{
    if (iUploadBuffer.empty() || length < 0) {
        iLastError = FtpMemErr;
        return -1;
    }
    const int result = SendWithTimeout(iDataSocket, iUploadBuffer.data(), static_cast<size_t>(length), 0);
    if (iLastError == FtpSendErr) iLastError = FtpSendDataErr;
    return result;
}

// The buffer is made on first use and stays owned by this object. The caller fills it from the
// start, then passes the length to SendUploadChunk.
char* ROzoConnection::UploadChunk()
{
    if (!iUploadChunk) iUploadChunk = std::make_unique<char[]>(kUploadChunkSize);
    return iUploadChunk.get();
}

int ROzoConnection::SendUploadChunk(int32_t length)
{
    // Fails with FtpMemErr if UploadChunk was never called, since there is nothing to send.
    if (!iUploadChunk || length < 0 || length > kUploadChunkSize) {
        iLastError = FtpMemErr;
        return -1;
    }
    const int result = SendWithTimeout(iDataSocket, iUploadChunk.get(), static_cast<size_t>(length), 0);
    if (iLastError == FtpSendErr) iLastError = FtpSendDataErr;
    return result;
}

char* ROzoConnection::DownloadChunk()
{
    if (!iDownloadChunk) iDownloadChunk = std::make_unique<char[]>(kDownloadChunkSize);
    return iDownloadChunk.get();
}

// Each call writes from the start of the chunk, so the caller must use the bytes before the next
// call. Unlike ReceiveDataAt, it adds no closing zero.
int ROzoConnection::ReceiveDownloadChunk()
{
    const int result = ReceiveWithTimeout(iDataSocket, DownloadChunk(), kDownloadChunkSize, 0);
    if (iLastError == FtpRecvErr) iLastError = FtpRecvDataErr;
    return result;
}
