/*
 * Drives an OpenSSL client connection over a descriptor the caller owns. Open takes one of two
 * shared contexts, one per policy, and builds the SSL from it. ResumeSessionOf may then offer
 * another channel's session before Handshake runs. Handshake, Read and Write share one pattern:
 * Call makes a single library call under the channel's lock, and Wait then sleeps without the lock
 * until the socket is ready in the direction OpenSSL asked for. Certificate faults don't stop the
 * handshake, so the caller must check the verdict before sending anything private.
 */
#include "net/CTlsChannel.h"

#include "net/CTlsTrust.h"

#include <openssl/err.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <climits>

namespace {

// Writes through a TLS object use write(), which raises the broken-pipe
// signal when the peer has gone. The application installs its own handler; a
// process that kept the default one ignores the signal from now on.
void IgnoreBrokenPipeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // With a null new action, sigaction only reports the current handler, so a handler the
        // application installed is left in place.
        struct sigaction current;
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
    });
}

// The handshake lets every certificate through; CTlsTrust::Check judges it
// afterwards from the verify result.
int LetHandshakeFinish(int, X509_STORE_CTX*)
{
    // The verify error stays recorded in the SSL, where SSL_get_verify_result finds it after the
    // handshake.
    return 1;
}

// The mutex guards both pointers. Each is null until its policy is first used and then stays for
// the life of the process.
struct SContexts {
    std::mutex mutex;
    SSL_CTX* modern = nullptr;
    SSL_CTX* ftp = nullptr;
};

SContexts& Contexts()
{
    static SContexts contexts;
    return contexts;
}

SSL_CTX* MakeContext(ETlsPolicy policy)
{
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    SSL_CTX_set_options(context, SSL_OP_ALL);
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (policy == ETlsPolicy::FtpTls12) {
        // Every FTP data connection must resume the control connection's
        // session, and FTP servers that require that do not resume TLS 1.3
        // tickets dependably: data connections would be refused.
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT);
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, LetHandshakeFinish);
    // Read ahead into a larger buffer: one system call takes in several
    // records instead of two calls (header, body) per record.
    SSL_CTX_set_read_ahead(context, 1);
    // A TLS record carries at most 16 KiB of data, so 128 KiB has room for seven full records with
    // their headers.
    SSL_CTX_set_default_read_buffer_len(context, 128 * 1024);
    CTlsTrust::Shared().Configure(context);
    return context;
}

} // namespace

SSL_CTX* CTlsChannel::Context(ETlsPolicy policy)
{
    SContexts& c = Contexts();
    std::lock_guard<std::mutex> lock(c.mutex);
    // A reference to the slot, so that the new context is stored for later callers. If making it
    // fails, the slot stays null and the next call tries again.
    SSL_CTX*& slot = policy == ETlsPolicy::FtpTls12 ? c.ftp : c.modern;
    if (!slot) slot = MakeContext(policy);
    return slot;
}

bool CTlsChannel::TrustCaFile(const std::string& path)
{
    // The file joins the shared list before the contexts are locked. A context made in between
    // gets it through Configure, and one made earlier gets it in the loop below.
    if (!CTlsTrust::Shared().AddCaFile(path)) return false;
    SContexts& c = Contexts();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (SSL_CTX* context : {c.modern, c.ftp})
        if (context) X509_STORE_load_file(SSL_CTX_get_cert_store(context), path.c_str());
    ERR_clear_error();
    return true;
}

bool CTlsChannel::Open(int fd, const std::string& host, ETlsPolicy policy, std::string& error,
                       const CTlsTrust* trust)
{
    // Must come before iLock is taken below, because Close locks the same non-recursive mutex.
    Close();
    IgnoreBrokenPipeOnce();
    SSL_CTX* context = Context(policy);
    if (!context) {
        error = "TLS is not available";
        return false;
    }
    std::lock_guard<std::mutex> lock(iLock);
    iSsl = SSL_new(context);
    if (!iSsl || SSL_set_fd(iSsl, fd) != 1) {
        if (iSsl) SSL_free(iSsl);
        iSsl = nullptr;
        error = "Cannot make a TLS connection";
        return false;
    }
    iFd = fd;
    const int flags = fcntl(fd, F_GETFL, 0);
    // On a blocking descriptor SSL_read could sleep inside Call while holding iLock, and neither
    // the timeout nor a stop would end it.
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // Lets a repeated write pass its data at another address. The bytes themselves must still be
    // the same.
    SSL_set_mode(iSsl, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_connect_state(iSsl);
    if (!host.empty()) CTlsTrust::SetExpectedHost(iSsl, host);
    // The shared trust's roots are already in the context; another trust needs a store of its own.
    // The SSL takes its own reference, so ours is released right away.
    if (trust && trust != &CTlsTrust::Shared()) {
        X509_STORE* store = trust->NewStore();
        SSL_set1_verify_cert_store(iSsl, store);
        X509_STORE_free(store);
    }
    return true;
}

// The two locks are taken one after the other, never together, so two channels offering sessions
// to each other can't deadlock. The counted reference from SSL_get1_session keeps the session
// alive between them.
void CTlsChannel::ResumeSessionOf(const CTlsChannel& other)
{
    if (&other == this || !iSsl) return;
    SSL_SESSION* session = nullptr;
    {
        std::lock_guard<std::mutex> lock(other.iLock);
        if (other.iSsl) session = SSL_get1_session(other.iSsl);
    }
    if (!session) return;
    std::lock_guard<std::mutex> lock(iLock);
    SSL_set_session(iSsl, session);
    SSL_SESSION_free(session);
}

bool CTlsChannel::SessionReused() const
{
    std::lock_guard<std::mutex> lock(iLock);
    return iSsl && SSL_session_reused(iSsl) == 1;
}

template <class F> int CTlsChannel::Call(F call, int& sslError)
{
    std::lock_guard<std::mutex> lock(iLock);
    if (!iSsl) {
        sslError = SSL_ERROR_SSL;
        return -1;
    }
    // SSL_get_error also looks at this thread's error queue. A stale entry would turn a plain
    // "want read" into a failure.
    ERR_clear_error();
    const int n = call(iSsl);
    sslError = n > 0 ? SSL_ERROR_NONE : SSL_get_error(iSsl, n);
    return n;
}

int CTlsChannel::Wait(int sslError, CIoControl& io, int timeoutMs)
{
    // Handshake passes its errors here unfiltered, so this is where a fatal one becomes kFailed.
    if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE) return kFailed;
    // The direction follows OpenSSL's request, not the caller's operation: a read may first need
    // to send, and a write may need to receive.
    switch (io.WaitReady(iFd, sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, timeoutMs)) {
    case EIoWait::Ready:
        return 1;
    case EIoWait::TimedOut:
        return kTimedOut;
    case EIoWait::Ended:
        return kEnded;
    case EIoWait::Failed:
        break;
    }
    return kFailed;
}

int CTlsChannel::Handshake(CIoControl& io, int timeoutMs, std::string& error)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers all rounds: with 30000 ms given and 12000 spent, the next wait gets
    // 18000. A negative timeout sets no deadline and is passed on as -1.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int sslError = SSL_ERROR_NONE;
        char reason[256] = {0};
        const int r = Call(
            [&](SSL* ssl) {
                const int n = SSL_connect(ssl);
                // Peeking leaves the entry in the queue, where SSL_get_error still needs it.
                if (n != 1) ERR_error_string_n(ERR_peek_error(), reason, sizeof reason);
                return n;
            },
            sslError);
        if (r == 1) {
            iReady = true;
            return 1;
        }
        int left = -1;
        if (timeoutMs >= 0) {
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Clamped to 0 because a negative value stands for no deadline.
            left = ms > 0 ? static_cast<int>(ms) : 0;
        }
        const int waited = Wait(sslError, io, left);
        if (waited == 1) continue;
        if (waited == kTimedOut)
            error = "timed out";
        else if (waited == kEnded)
            error = "stopped";
        else
            error = reason[0] ? reason : "connection closed";
        return waited;
    }
}

// At most one wait per call: a record that needs more than one arrival is
// read by a later call (kTimedOut meanwhile: "nothing yet").
int CTlsChannel::Read(void* buffer, size_t size, CIoControl& io, int timeoutMs)
{
    const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    for (int attempt = 0;; ++attempt) {
        int sslError = SSL_ERROR_NONE;
        // The library is asked before any wait. With read-ahead it may already hold whole records,
        // which poll on the socket would not report.
        const int n = Call([&](SSL* ssl) { return SSL_read(ssl, buffer, length); }, sslError);
        if (n > 0) return n;
        // Only the peer's close_notify counts as a clean end. A connection that drops without one
        // gives kFailed.
        if (sslError == SSL_ERROR_ZERO_RETURN) return kClosed;
        if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE) return kFailed;
        if (attempt > 0) return kTimedOut;
        if (const int w = Wait(sslError, io, timeoutMs); w != 1) return w;
    }
}

int CTlsChannel::Write(const void* data, size_t size, CIoControl& io, int timeoutMs)
{
    const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    for (int attempt = 0;; ++attempt) {
        int sslError = SSL_ERROR_NONE;
        const int n = Call([&](SSL* ssl) { return SSL_write(ssl, data, length); }, sslError);
        if (n > 0) return n;
        if (sslError != SSL_ERROR_WANT_READ && sslError != SSL_ERROR_WANT_WRITE) return kFailed;
        // Part of the data may already be sent by now. To go on after kTimedOut, the caller must
        // pass the same bytes again.
        if (attempt > 0) return kTimedOut;
        if (const int w = Wait(sslError, io, timeoutMs); w != 1) return w;
    }
}

void CTlsChannel::Close()
{
    std::lock_guard<std::mutex> lock(iLock);
    if (iSsl) {
        // OpenSSL treats a shutdown during the handshake as an error, hence the check of iReady.
        if (iReady) SSL_shutdown(iSsl);
        SSL_free(iSsl);
    }
    iSsl = nullptr;
    iReady = false;
    iFd = -1;
}
