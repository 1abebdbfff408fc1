// TLS of the control connection: the TLS object after AUTH, the handshake
// (its loop serves the data connections too) and the check of the server's
// certificate.
#include "ROzoConnection.h"

#include "FtpTls.h"

#include <openssl/err.h>

#include <chrono>
#include <string>

namespace {

double Seconds() {
    using namespace std::chrono;
    // The steady clock does not follow changes of the system time, so a clock adjustment can
    // neither end nor prolong a handshake.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool ROzoConnection::CreateControlTls() {
    // The old object is freed and replaced under the lock that RunTlsHandshake holds around
    // SSL_connect, so the pointer does not change during such a call.
    iTlsLock.Lock();
    if (iControlTls) SSL_free(iControlTls);
    iControlTls = CreateTlsSession(iControlSocket);
    if (iControlTls) SetTlsExpectedHost(iControlTls, iHostName.Value);
    iTlsLock.Unlock();
    // The new object has not shaken hands yet; ControlTlsHandshake sets the flag again once the
    // certificate is accepted.
    iControlTlsReady = false;
    if (!iControlTls) {
        iLastError = FtpConnErr;
        return false;
    }
    return true;
}

// Returns 1 when the handshake is done, 0 after a failure or timeout with iLastError set, or the
// nonzero value of AbortOrStop. The lock is held for one SSL_connect step at a time and is free
// during the wait.
int ROzoConnection::RunTlsHandshake(SSL* tls, int socket, EFtpErrors timeoutError, EFtpErrors failureError,
                                    const char* what) {
    const double start = Seconds();
    for (;;) {
        iTlsLock.Lock();
        // SSL_get_error also looks at this thread's error queue, so an entry left by an earlier
        // call could turn a plain "want read" into a failure.
        ERR_clear_error();
        const int r = SSL_connect(tls);
        const int error = r == 1 ? SSL_ERROR_NONE : SSL_get_error(tls, r);
        char reason[256] = {0};
        if (r != 1) ERR_error_string_n(ERR_peek_error(), reason, sizeof reason);
        iTlsLock.Unlock();
        if (r == 1) return 1;
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (const int interrupted = AbortOrStop()) return interrupted;
            // The limit covers the whole handshake, not each wait, and is tested only between
            // waits.
            if (Seconds() - start > iLimits.replySeconds) {
                iLastError = timeoutError;
                TraceFormat(WENX_TRACE_ERROR, "%s timed out.\r", what);
                return 0;
            }
            WaitForSocket(socket, error == SSL_ERROR_WANT_WRITE, iLimits.ioWaitMs);
            continue;
        }
        iLastError = failureError;
        TraceFormat(WENX_TRACE_ERROR, "%s failed: %s\r", what, reason[0] ? reason : "connection closed");
        return 0;
    }
}

// Passes on any RunTlsHandshake result other than 1, and returns kTlsCertificateRefused when the
// peer is not accepted.
int ROzoConnection::ControlTlsHandshake() {
    if (!iControlTls) {
        iLastError = FtpConnErr;
        return 0;
    }
    const int handshake = RunTlsHandshake(iControlTls, iControlSocket, FtpClosedErr, FtpConnErr, "TLS handshake");
    if (handshake != 1) return handshake;

    STlsPeerCheck check;
    CheckTlsPeer(iControlTls, check);
    const std::string host = iHostName.Value ? iHostName.Value : "";
    if (!check.trusted) {
        // Without a certificate there is no fingerprint to approve, so the user is not asked.
        if (!check.hasCertificate) {
            iLastError = FtpAuthErr;
            TraceFormat(WENX_TRACE_ERROR, "The TLS connection to %s was refused: %s.\r", host.c_str(),
                        check.reason.c_str());
            return kTlsCertificateRefused;
        }
        // An approval is bound to host, port and fingerprint together: another certificate on the
        // same server asks again.
        if (!CTlsApprovals::IsApproved(host, iControlPort, check.fingerprint)) {
            const std::string text = "The certificate of " + host + ":" + std::to_string(iControlPort) +
                                     " is not trusted (" + check.reason + ").\nSHA-256 fingerprint: " +
                                     check.fingerprint;
            Trace((text + "\r").c_str(), WENX_TRACE_ERROR);
            if (!AskTlsCertificateApproval(text.c_str())) {
                iLastError = FtpAuthErr;
                Trace("The certificate was refused.\r", WENX_TRACE_ERROR);
                return kTlsCertificateRefused;
            }
            CTlsApprovals::Approve(host, iControlPort, check.fingerprint);
            // AskTlsCertificateApproval set FtpAuthErr before asking; an approval has to clear it.
            iLastError = FtpNoErr;
        }
    }
    iControlFingerprint = check.fingerprint;
    iControlTlsReady = true;
    return 1;
}

// Only WENX_ANSWER_REPLACE counts as consent; every other answer refuses the certificate.
bool ROzoConnection::AskTlsCertificateApproval(const char* text) {
    iLastError = FtpAuthErr;
    const uint32_t answer = ForwardMsgAndWait({FtpAuthErr, WENX_BUTTONS_YES_CANCEL, std::string(text ? text : "")}, nullptr, nullptr);
    return answer == WENX_ANSWER_REPLACE;
}
