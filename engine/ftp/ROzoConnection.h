#pragma once
// ROzoConnection: the network layer under every protocol client. It owns the
// control and data sockets, sends FTP commands, reads and judges replies,
// writes the connection's trace, runs TLS on both connections and applies the
// inactivity limits and the user's abort flag to every blocking operation.
//
// Everything here runs on the client's worker thread, except raising iAbort
// and waking the worker (WakeWorker). The transport itself (connect, waits,
// TLS, certificate trust) is engine/net's; this class adds FTP to it.
// Socket-level results: -1 failure, -2 the worker was asked to stop, -3 the
// user's abort flag, -4 time-out or closed connection, -5 nothing yet.
#include "CCMutex.h"
#include "CPortComm.h"
#include "CProtected.h"
#include "CReply.h"
#include "CString.h"
#include "CThread.h"
#include "EFtpErrors.h"
#include "NameConverters.h"
#include "TextConversion.h"
#include "TraceStyles.h"
#include "XString.h"
#include "net/CIoControl.h"
#include "net/CTcpConnector.h"
#include "net/CTlsChannel.h"

#include <netinet/in.h>
#include <openssl/ssl.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Fills an IPv4 address for a name (a numeric address is never looked up).
// With addressIndex, successive calls cycle through the host's addresses.
bool ResolveHostAddress(sockaddr_in* out, const char* name, uint16_t port, int* addressIndex);
// 1 when the socket has no pending error; otherwise errno becomes EPIPE and
// the result is -1.
int IsSocketConnected(int socket);

// The user's abort flag. It lives in the connection's I/O control, so that
// raising it ends every wait of the worker at once.
class CAbortFlag {
public:
    explicit CAbortFlag(CIoControl& io) : iIo(io) {}
    void Set(bool abort) { abort ? iIo.Abort() : iIo.ClearAbort(); }
    bool Get() const { return iIo.Aborted(); }

private:
    CIoControl& iIo;
};

class ROzoConnection : public CThread, public CPortComm {
public:
    // Socket-level results.
    static constexpr int kIoFailed = -1;
    static constexpr int kIoStopped = -2;
    static constexpr int kIoAborted = -3;
    static constexpr int kIoClosed = -4;
    static constexpr int kIoNothingYet = -5;
    // Control TLS handshake: the certificate was refused.
    static constexpr int kTlsCertificateRefused = -6;

    // Sizes of the buffers.
    static constexpr int kLineSize = 8192;
    static constexpr int kTransferSize = 16384;
    // Bounds of one reply: a line, and all lines of a multi-line reply. A
    // server that goes on past them (or past the reply time limit) is cut off.
    static constexpr int kMaxReplyLine = 64 * 1024;
    static constexpr int kMaxReplyBytes = 4 * 1024 * 1024;
    // Binary uploads read and send larger chunks than kTransferSize: fewer
    // system calls, checks and progress reports per byte.
    static constexpr int kUploadChunkSize = 256 * 1024;
    // Binary downloads receive into chunks of this size, for the same reason.
    static constexpr int kDownloadChunkSize = 256 * 1024;

    ROzoConnection();
    ~ROzoConnection() override;

    // ---- control connection ----

    // Opens a TCP connection. Without socketOut: the control connection to
    // host (a host name, address or server URL; the port given, else 21, or 22
    // with sftpMode). With socketOut: a further connection to host:port whose
    // socket is stored there. socket: an existing socket to use, or 0/-1 to
    // make one. addressIndex (may be null) cycles through the host's
    // addresses on successive connects.
    bool ConnectSocket(const char* host, int* socketOut, uint16_t port, int socket, int* addressIndex,
                       bool sftpMode);
    // The steps of the control connection without the URL and the trace:
    // the host's address (the one addressIndex names, as ConnectSocket; its
    // text in iHostAddressText), then the connection to it.
    bool ResolveControlAddress(const char* host, uint16_t port, int* addressIndex, sockaddr_storage* address);
    bool ConnectControlAddress(const sockaddr_storage& address, uint16_t port, bool sftpMode);
    // The control connection's target from a host or server URL: host name,
    // user, password, path and port text; the port to use.
    uint16_t ApplyControlTarget(const char* host, uint16_t port, bool sftpMode);
    // 0 when connected; -1 failure, -2 stop, -3 abort.
    int ConnectWithTimeout(int socket, const sockaddr* address, socklen_t length);

    // Sends "command argument" (or "command" alone). Returns the byte count
    // sent, or 0, -2, -3 on failure. A command or argument holding CR or LF
    // is refused (FtpSendErr), as is a line over 1024 characters
    // (FtpCmdTooLong); nothing is sent then.
    int SendCommand(const char* command, const char* argument = nullptr);

    // Reply reading. limit > 0 bounds the waits of one line (each at most
    // about a second) and the retries after a stop request.
    int ReceiveLine(int limit);
    // One reply into iReply (multi-line replies joined by LF); the result is
    // a positive count (read the code and class from iReply), or -2 stop,
    // -3 abort, -4 closed, time-out or any other failure (421 included:
    // FtpClosedErr).
    int ReceiveReply(int limit);
    // As ReceiveReply, skipping preliminary (1xx) replies.
    int ReadReply(int limit);
    // Reads a reply and judges it: classes below 3 succeed; otherwise
    // FtpReplyErr. A 221, 226, 426, 451 (or an ABOR answer) is taken for the
    // leftover of an earlier transfer or abort, and the reply after it is
    // judged: read the final reply of a transfer with ReadReply instead.
    bool GetReply();

    // Urgent abort sequence (clear connections only) and "ABOR".
    void SendAbort();
    // Ends the session (QUIT) and closes both sockets; always true.
    bool Quit(bool waitForReply);

    // ---- trace ----
    void Trace(const char* text, int32_t style, size_t length = 0);
    void TraceFormat(int32_t style, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void SetTraceLevel(int32_t level) { iTraceLevel = level; }
    void SetSharingPeer(bool sharing) { iSharingPeer = sharing; }

    void GetLocalAddress();
    // The text of iLastError for the user: the code's text, and, when the
    // failure set a cause for this code, the cause's own text in its place
    // and the reason on a line of its own.
    void GetErrorText(CString& out);
    // Sets iLastError to code with what failed: textKey (null: the code's own
    // key) and the system's or server's reason in UTF-8 (may be empty).
    void SetErrorCause(EFtpErrors code, const char* textKey, const std::string& reason);
    void ClearErrorCause() { iErrorCause = SErrorCause{}; }
    // True when the last error came with a cause of its own.
    bool HasErrorCause() const { return iLastError != FtpNoErr && iErrorCause.code == iLastError; }

    // ---- socket primitives with the inactivity limits ----
    int ReceiveWithTimeout(int socket, void* buffer, size_t size, int flags);
    int SendWithTimeout(int socket, const void* data, size_t length, int flags);
    int CheckAbortDuringIo(int result);
    // Sleeps in steps, ending early on abort (-3) or stop (-2); 0 when the
    // whole time passed.
    int SleepUnlessAborted(uint32_t seconds);

    // ---- data connections ----
    // Prepares the data connection (optional PRET; PASV, falling back to
    // PORT for good when PASV is refused with 5xx; REST when the offset is
    // not 0, FtpRESTNotSupp when refused), sends the command, reads its
    // preliminary reply and, under TLS with a protected data channel, runs
    // the data handshake resuming the control session. The final reply comes
    // after the data (ReadReply). On failure the data connection is closed.
    virtual bool OpenDataConnection(const char* command, const char* argument, bool usePret,
                                    uint64_t restartOffset);
    bool EnterPassiveMode();
    bool SendPort();
    bool CreateListenSocket();
    bool AcceptDataConnection();
    int AcceptWithTimeout(int listenSocket, sockaddr* address, socklen_t* length);
    bool SendPret(const char* command, const char* argument);
    void CloseDataConnection();
    int ReceiveData(uint32_t flags) { return ReceiveDataAt(0, flags); }
    int ReceiveDataAt(int32_t offset, uint32_t flags);
    virtual int SendData(int32_t length);
    int SendBuffer(int32_t length);
    // The buffer of kUploadChunkSize bytes for binary uploads (made on first
    // use, owned), and the send of length bytes of it on the data connection.
    char* UploadChunk();
    int SendUploadChunk(int32_t length);
    // The buffer of kDownloadChunkSize bytes for binary downloads (made on
    // first use, owned), and a receive into it from the data connection.
    char* DownloadChunk();
    int ReceiveDownloadChunk();

    // ---- TLS of the control connection (explicit TLS after AUTH) ----
    // Makes iControlTls for the control socket, expecting iHostName in the
    // server's certificate. False (FtpConnErr) when it cannot be made.
    bool CreateControlTls();
    // Runs the client handshake on iControlTls, waiting for the socket between
    // tries and testing abort and stop. Then checks the certificate: one that
    // fails is accepted only when the user approved exactly that certificate
    // for this host and port (asked through AskTlsCertificateApproval when not
    // yet approved). 1 when the connection is protected (iControlTlsReady);
    // 0 when the handshake failed; -2 stop; -3 abort; kTlsCertificateRefused
    // (FtpAuthErr) when the certificate was refused.
    int ControlTlsHandshake();
    // Asks the user whether to accept a certificate that failed the check:
    // question FtpAuthErr whose detail is the address of a NUL-terminated
    // UTF-8 text naming the host, the port, the reason and the SHA-256
    // fingerprint. True for the answer 1. A derived client may override it to
    // set its question buttons first.
    virtual bool AskTlsCertificateApproval(const char* text);

    // Wakes the worker from the owner's thread: its waits end at once and it
    // sees the stop request. The worker's descriptors stay untouched.
    void WakeWorker();
    // Withdraws the wake-up once the worker has ended.
    void ClearWake();

    // ---- fields ----
    // Stop and abort requests, limits and waits of the worker's I/O.
    CIoControl iIo;
    EFtpErrors iLastError = FtpNoErr;
    // What made the last failure, told with its code's text.
    struct SErrorCause {
        EFtpErrors code = FtpNoErr;
        const char* textKey = nullptr;
        std::string reason;
    };
    SErrorCause iErrorCause;
    CReply iReply{true};
    bool iPassiveMode = true;
    // The file-name converters; clients that share settings
    // (CopySettingsFrom) share an own pair.
    CNameConverters iNames;
    bool iPercentDecode = false;
    CTlsChannel iControlTls;
    bool iControlTlsReady = false;
    CTlsChannel iDataTls;
    bool iDataTlsReady = false;
    bool iTlsActive = false;
    bool iClearData = false;
    int iControlSocket = -1;
    int iDataSocket = -1;
    uint16_t iDataPort = 0;
    in_addr iLocalAddress{};
    int32_t iLeftoverLength = 0;
    CAbortFlag iAbort{iIo};
    char iLineBuffer[kLineSize + 1] = {0};
    char iLeftover[kLineSize + 1] = {0};
    char iTransferBuffer[kTransferSize + 1] = {0};
    char iHostAddressText[64] = {0};
    // The line-end conversion's output; empty while uploads are not converted.
    std::vector<char> iUploadBuffer;
    CProtected<bool> iConnected;
    XString iInitialPath{""};
    bool iInSession = false;
    int32_t iTraceLevel = 0;
    XString iHostName{""};
    XString iUserName{""};
    XString iPassword{""};
    XString iPortText{""};
    bool iWaitingForReply = false;
    // Set while a console command runs: its replies also go to the console.
    bool iRawConsole = false;
    bool iSharingPeer = false;
    bool iCountCommandTime = true;
    // Seconds spent in commands and replies (while iCountCommandTime is set).
    double iCommandTime = 0;

    // Time limits of this connection (tests shorten them).
    SConnectionLimits& iLimits = iIo.iLimits;
    // The last reply wait ended because the reply time limit passed.
    bool iReplyTimedOut = false;
    // Bytes of the reply being read, and when it must have ended (0: not
    // reading one).
    size_t iReplyBytes = 0;
    double iReplyDeadline = 0;
    // Item size and kind for the keep-alive progress reports sent while a
    // transfer waits for data (set by the transfer code).
    uint64_t iIdleItemSize = 0;
    bool iIdleSeveralItems = false;

protected:
    // The TLS channel that carries a socket's traffic, or null for clear text.
    CTlsChannel* TlsForSocket(int socket);
    // Adds the seconds since start to iCommandTime.
    void AddCommandTime(double start);
    // Brings the I/O control's stop request in line with the thread's.
    void SyncStopRequest();
    // A reply over its size cap or past its deadline: FtpReplyErr or
    // FtpTimeoutErr, traced; the connection is no longer in step.
    int ReplyTooLong();
    int ReplyTimedOut();
    // Closes the control connection at once (no QUIT): it is out of step.
    void DropControlConnection();

private:
    int ReceiveImpl(int socket, void* buffer, size_t size, int flags, int maxWaits);
    int ReadAttempt(int socket, void* buffer, size_t size, int flags);
    int SendAttempt(int socket, const void* data, size_t length, int flags);
    int DataTlsHandshake();
    // A data connection to the control peer's address at port.
    bool ConnectDataSocket(uint16_t port);
    // The host's addresses; the one addressIndex names (see ConnectSocket).
    bool PickAddress(const char* host, uint16_t port, int* addressIndex, sockaddr_storage* address);
    CSocketFd OpenTcp(const sockaddr_storage& address, bool sftpMode);
    bool StillWanted();
    void CloseSocket(int& socket);
    // kIoAborted (FtpDiscErr) after the user's abort, kIoStopped (FtpUserErr)
    // when the worker was asked to stop, otherwise 0.
    int AbortOrStop();
    // The client handshake on tls over socket, waiting for the socket between
    // tries and testing abort and stop. what names the handshake in the trace
    // ("<what> timed out.", "<what> failed: <reason>"). 1 when done; 0 after
    // a time-out (timeoutError) or a failure (failureError); -2 stop; -3 abort.
    int RunTlsHandshake(CTlsChannel& tls, EFtpErrors timeoutError, EFtpErrors failureError, const char* what);
    // Receive and send time-outs of a socket.
    static void SetSocketTimeouts(int socket, int milliseconds);

public:
    // The address and port of a PASV reply (exposed for tests); false when
    // the reply names no address or port.
    static bool ParsePassiveReply(const char* text, std::string& address, uint16_t& port);

private:
    // Peer of the control connection: passive connects go there, and active
    // mode accepts only it.
    sockaddr_storage iControlPeer{};
    uint16_t iControlPort = 0;
    // Certificate of the control connection, accepted (trusted or approved).
    std::string iControlFingerprint;
    std::unique_ptr<char[]> iUploadChunk;
    std::unique_ptr<char[]> iDownloadChunk;
};
