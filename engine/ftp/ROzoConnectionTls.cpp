// TLS of the control connection: the TLS object after AUTH, the handshake
// (its loop serves the data connections too) and the check of the server's
// certificate.
#include "ftp/ROzoConnection.h"

#include "ftp/FtpTls.h"

#include <chrono>
#include <string>

namespace {

double Seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool ROzoConnection::CreateControlTls()
{
    LoadTlsRandomSeed();
    std::string error;
    // Cleared first, so a failed Open cannot leave the flag of an earlier connection set.
    iControlTlsReady = false;
    if (!iControlTls.Open(iControlSocket, iHostName.Value ? iHostName.Value : "", ETlsPolicy::FtpTls12,
                          error)) {
        iLastError = FtpConnErr;
        return false;
    }
    return true;
}

// Returns 1 when the handshake is done, 0 after a failure or timeout with iLastError set, or the
// code of AbortOrStop. Each caller chooses the errors that fit its connection.
int ROzoConnection::RunTlsHandshake(CTlsChannel& tls, EFtpErrors timeoutError, EFtpErrors failureError,
                                    const char* what)
{
    const double start = Seconds();
    for (;;) {
        SyncStopRequest();
        std::string reason;
        const int r = tls.Handshake(iIo, iLimits.ioWaitMs, reason);
        if (r == 1) return 1;
        // An ended wait is handled like a timed-out one: AbortOrStop decides whether there is a
        // request to obey, otherwise the handshake goes on.
        if (r == CTlsChannel::kTimedOut || r == CTlsChannel::kEnded) {
            if (const int interrupted = AbortOrStop()) return interrupted;
            // The limit covers the whole handshake; progress does not restart it.
            if (Seconds() - start > iLimits.replySeconds) {
                iLastError = timeoutError;
                TraceFormat(WENX_TRACE_ERROR, "%s timed out.\r", what);
                return 0;
            }
            continue;
        }
        iLastError = failureError;
        TraceFormat(WENX_TRACE_ERROR, "%s failed: %s\r", what, reason.c_str());
        return 0;
    }
}

int ROzoConnection::ControlTlsHandshake()
{
    if (!iControlTls.IsOpen()) {
        iLastError = FtpConnErr;
        return 0;
    }
    const int handshake = RunTlsHandshake(iControlTls, FtpClosedErr, FtpConnErr, "TLS handshake");
    if (handshake != 1) return handshake;

    const std::string host = iHostName.Value ? iHostName.Value : "";
    STlsVerdict verdict;
    if (!CTlsTrust::Shared().Check(iControlTls.Ssl(), host, iControlPort, verdict)) {
        // Without a certificate there is no fingerprint to show or approve, so the user is not
        // asked.
        if (!verdict.iHasCertificate) {
            iLastError = FtpAuthErr;
            TraceFormat(WENX_TRACE_ERROR, "The TLS connection to %s was refused: %s.\r", host.c_str(),
                        verdict.iReason.c_str());
            return kTlsCertificateRefused;
        }
        const std::string text = "The certificate of " + host + ":" + std::to_string(iControlPort) +
                                 " is not trusted (" + verdict.iReason +
                                 ").\nSHA-256 fingerprint: " + verdict.iFingerprintSha256;
        Trace((text + "\r").c_str(), WENX_TRACE_ERROR);
        if (!AskTlsCertificateApproval(text.c_str())) {
            iLastError = FtpAuthErr;
            Trace("The certificate was refused.\r", WENX_TRACE_ERROR);
            return kTlsCertificateRefused;
        }
        // The approval is tied to host, port and fingerprint together.
        CTlsApprovals::Approve(host, iControlPort, verdict.iFingerprintSha256);
        // Removes the FtpAuthErr that AskTlsCertificateApproval set before asking.
        iLastError = FtpNoErr;
    }
    // DataTlsHandshake compares this with the certificate of a data connection that did not resume
    // the session.
    iControlFingerprint = verdict.iFingerprintSha256;
    iControlTlsReady = true;
    return 1;
}

bool ROzoConnection::AskTlsCertificateApproval(const char* text)
{
    // Set before the question, so a refusal already has its error; only the approved path clears
    // it.
    iLastError = FtpAuthErr;
    const uint32_t answer = ForwardMsgAndWait(
        {FtpAuthErr, WENX_BUTTONS_YES_CANCEL, std::string(text ? text : "")}, nullptr, nullptr);
    // Any other answer counts as a refusal.
    return answer == WENX_ANSWER_REPLACE;
}
