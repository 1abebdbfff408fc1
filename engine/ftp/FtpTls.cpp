/*
 * Prepares client TLS sessions for FTP sockets and judges the server's certificate.
 * CreateTlsSession seeds the random generator before it takes the shared context; CheckTlsPeer
 * belongs after the handshake, when there is a verify result to read.
 */
#include "ftp/FtpTls.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <mutex>

namespace {

std::once_flag gSeedOnce;
char gSeedFileName[256] = {0};

} // namespace

void WriteTlsRandomSeed()
{
    if (gSeedFileName[0]) RAND_write_file(gSeedFileName);
}

void LoadTlsRandomSeed()
{
    std::call_once(gSeedOnce, [] {
        if (!RAND_file_name(gSeedFileName, sizeof gSeedFileName)) {
            // An empty name keeps WriteTlsRandomSeed from writing when no file name could be
            // found.
            gSeedFileName[0] = 0;
            return;
        }
        if (RAND_load_file(gSeedFileName, -1) > 0 && RAND_status() == 1) std::atexit(WriteTlsRandomSeed);
    });
}

void InitTlsContext()
{
    CTlsChannel::Context(ETlsPolicy::FtpTls12);
}

bool AddTlsTrustedCaFile(const char* path)
{
    return path && *path && CTlsChannel::TrustCaFile(path);
}

SSL* CreateTlsSession(int socket)
{
    LoadTlsRandomSeed();
    SSL_CTX* context = CTlsChannel::Context(ETlsPolicy::FtpTls12);
    if (!context) return nullptr;
    SSL* tls = SSL_new(context);
    if (!tls) return nullptr;
    if (SSL_set_fd(tls, socket) != 1) {
        SSL_free(tls);
        return nullptr;
    }
    // A write that must be repeated may then pass the same data from another address, which
    // OpenSSL otherwise refuses.
    SSL_set_mode(tls, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_connect_state(tls);
    return tls;
}

std::string TlsFingerprintOf(X509* certificate)
{
    return CTlsTrust::FingerprintOf(certificate);
}

void CheckTlsPeer(SSL* tls, STlsPeerCheck& out)
{
    out = STlsPeerCheck();
    X509* certificate = tls ? SSL_get1_peer_certificate(tls) : nullptr;
    // OpenSSL's verify result also reads X509_V_OK when no certificate came, so its presence is
    // tested first.
    if (!certificate) {
        out.reason = "the server sent no certificate";
        return;
    }
    out.hasCertificate = true;
    out.fingerprint = TlsFingerprintOf(certificate);
    X509_free(certificate);
    const long result = SSL_get_verify_result(tls);
    out.trusted = result == X509_V_OK;
    if (!out.trusted) out.reason = X509_verify_cert_error_string(result);
}
