#pragma once
// CTlsChannel: the client side of one TLS connection over a connected
// descriptor that the caller keeps. It owns its SSL, runs the handshake and
// reads and writes with bounded waits that a stop or abort on the I/O control
// ends at once. The certificate is judged after the handshake with
// CTlsTrust::Check (the handshake itself lets any certificate through, so
// that the user can be shown one that fails).
//
// Versions: TLS 1.2 or later; FTP alone caps its channels at TLS 1.2, as its
// data connections must resume the control connection's session.
//
//   CTlsChannel tls;
//   std::string error;
//   if (!tls.Open(fd.Get(), host, ETlsPolicy::Tls12OrLater, error) ||
//       tls.Handshake(io, 30000, error) != 1) fail(error);
//   STlsVerdict verdict;
//   if (!CTlsTrust::Shared().Check(tls.Ssl(), host, port, verdict)) ask(verdict);
#include "net/CIoControl.h"

#include <openssl/ssl.h>

class CTlsTrust;

#include <cstddef>
#include <mutex>
#include <string>

enum class ETlsPolicy {
    Tls12OrLater, // every protocol but FTP
    FtpTls12,     // FTP: TLS 1.2 only, client session cache
};

class CTlsChannel {
public:
    // Results besides a positive count (and 1 for a finished handshake).
    static constexpr int kClosed = 0; // the peer ended the session
    static constexpr int kFailed = -1;
    static constexpr int kEnded = -2;    // stop or abort on the I/O control
    static constexpr int kTimedOut = -5; // nothing within the wait

    CTlsChannel() = default;
    ~CTlsChannel() { Close(); }
    CTlsChannel(const CTlsChannel&) = delete;
    CTlsChannel& operator=(const CTlsChannel&) = delete;

    // Makes the SSL for fd, expecting host in the certificate (name or IP
    // address), and makes fd non-blocking (every wait is the channel's own).
    // Frees an earlier SSL first. trust: the roots to verify with,
    // when not the shared trust's.
    bool Open(int fd, const std::string& host, ETlsPolicy policy, std::string& error,
              const CTlsTrust* trust = nullptr);
    // Offers other's session for resumption (call before the handshake).
    void ResumeSessionOf(const CTlsChannel& other);
    bool SessionReused() const;

    // 1 when done; kTimedOut after timeoutMs; kEnded; kFailed (error says why).
    int Handshake(CIoControl& io, int timeoutMs, std::string& error);
    // One read or write, waiting at most timeoutMs for the socket: a positive
    // count, kClosed (read), kFailed, kEnded or kTimedOut.
    int Read(void* buffer, size_t size, CIoControl& io, int timeoutMs);
    int Write(const void* data, size_t size, CIoControl& io, int timeoutMs);

    // Sends close_notify when the handshake had finished (without waiting)
    // and frees the SSL. The descriptor stays open.
    void Close();

    SSL* Ssl() const { return iSsl; }
    bool IsOpen() const { return iSsl != nullptr; }
    bool Ready() const { return iReady; }

    // The process's context for a policy (made on first use, with the
    // shared trust's CA files).
    static SSL_CTX* Context(ETlsPolicy policy);
    // Trusts the CAs of a PEM file in the shared trust and in every context
    // already made. False when the file holds none.
    static bool TrustCaFile(const std::string& path);

private:
    // One library call under the channel's lock; the wait that follows is
    // made without it.
    template <class F> int Call(F call, int& sslError);
    int Wait(int sslError, CIoControl& io, int timeoutMs);

    SSL* iSsl = nullptr;
    int iFd = -1;
    bool iReady = false;
    mutable std::mutex iLock;
};
