/*
 * Creates client TLS sessions on sockets, reports on the server's certificate and records the
 * certificates that were approved. All sessions share one context, built on first need. Its verify
 * callback lets every handshake go on, so after the handshake the caller must run CheckTlsPeer and
 * act on the result before sending anything private. SetTlsExpectedHost belongs between
 * CreateTlsSession and the handshake, which does the name check. CTlsApprovals looks in a set in
 * memory and in a text file, both under one mutex.
 */
#include "FtpTls.h"

#include "XdgFolders.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace {

SSL_CTX* gContext = nullptr;
std::once_flag gContextOnce;
std::once_flag gSeedOnce;
char gSeedFileName[256] = {0};

std::mutex gApprovalsMutex;
std::string gApprovalsPath;            // empty: the default path
std::set<std::string> gRunApprovals;   // approvals of this run (also when the file failed)

std::string LowerHost(const std::string& host) {
    std::string h = host;
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
    return h;
}

// The exact text stored and compared: host "Files", port 21 gives "files 21 " and then the
// fingerprint.
std::string ApprovalLine(const std::string& host, uint16_t port, const std::string& fingerprint) {
    return LowerHost(host) + " " + std::to_string(port) + " " + fingerprint;
}

// The caller must hold gApprovalsMutex. It is not recursive, so code that holds it calls this and
// not StorePath.
std::string ApprovalsPathLocked() {
    if (!gApprovalsPath.empty()) return gApprovalsPath;
    return tarvo::foundation::XdgFolders::ProductDataFolder() + "/TrustedCertificates";
}

}  // namespace

void WriteTlsRandomSeed() {
    if (gSeedFileName[0]) RAND_write_file(gSeedFileName);
}

void LoadTlsRandomSeed() {
    std::call_once(gSeedOnce, [] {
        if (!RAND_file_name(gSeedFileName, sizeof gSeedFileName)) {
            gSeedFileName[0] = 0;
            return;
        }
        // -1 reads the whole file. The exit handler is registered only after a successful load
        // with a seeded generator, so output of an unseeded one is not saved.
        if (RAND_load_file(gSeedFileName, -1) > 0 && RAND_status() == 1)
            std::atexit(WriteTlsRandomSeed);
    });
}

int VerifyTlsCertificate(int preverified, X509_STORE_CTX* context) {
    // The library keeps its verdict in the TLS object's verify result; the
    // handshake goes on so that the caller can show the certificate to the
    // user and decide (CheckTlsPeer).
    (void)preverified;
    (void)context;
    return 1;
}

void InitTlsContext() {
    std::call_once(gContextOnce, [] {
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        // The once flag still counts this run as done: the context stays null and later
        // CreateTlsSession calls return null.
        if (!context) return;
        SSL_CTX_set_options(context, SSL_OP_ALL);
        // TLS 1.2: every data connection must resume the control connection's
        // session, and FTP servers that require that (vsftpd, proftpd) do not
        // resume TLS 1.3 tickets dependably, so data connections would be
        // refused.
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, VerifyTlsCertificate);
        // A client cache is not searched by the library itself; to resume, the control
        // connection's session must be set on the data connection's SSL object.
        SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT);
        SSL_CTX_set_default_verify_paths(context);
        gContext = context;
    });
}

bool AddTlsTrustedCaFile(const char* path) {
    if (!path || !*path) return false;
    InitTlsContext();
    if (!gContext) return false;
    const bool ok = X509_STORE_load_file(SSL_CTX_get_cert_store(gContext), path) == 1;
    // Errors left in this thread's queue could make SSL_get_error misreport a later, unrelated TLS
    // call.
    ERR_clear_error();
    return ok;
}

SSL* CreateTlsSession(int socket) {
    LoadTlsRandomSeed();
    InitTlsContext();
    if (!gContext) return nullptr;
    SSL* tls = SSL_new(gContext);
    if (!tls) return nullptr;
    if (SSL_set_fd(tls, socket) != 1) {
        // SSL_set_fd does not hand over the socket, so freeing the session leaves it open for the
        // caller to close.
        SSL_free(tls);
        return nullptr;
    }
    // Lets a repeated SSL_write pass the same bytes from another address, for instance after the
    // buffer was reallocated.
    SSL_set_mode(tls, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_connect_state(tls);
    return tls;
}

bool SetTlsExpectedHost(SSL* tls, const char* host) {
    if (!tls || !host || !*host) return false;
    in_addr numeric;
    // A numeric IPv4 host is matched against the certificate's IP entries. No server name is sent,
    // as that extension carries DNS names only.
    if (inet_pton(AF_INET, host, &numeric) == 1)
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host) == 1;
    // A wildcard must fill a whole label: "*" may match, "f*" may not.
    X509_VERIFY_PARAM_set_hostflags(SSL_get0_param(tls), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool sni = SSL_set_tlsext_host_name(tls, host) == 1;
    // The name check is set even if the server name could not be; the result needs both.
    return SSL_set1_host(tls, host) == 1 && sni;
}

std::string TlsFingerprintOf(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-256 gives 32 bytes, so the text has 64 digits and 31 colons, 95 characters. pair holds
    // at most a colon, two digits and the terminator.
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    std::string text;
    char pair[4];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
        text += pair;
    }
    return text;
}

void CheckTlsPeer(SSL* tls, STlsPeerCheck& out) {
    out = STlsPeerCheck();
    X509* certificate = tls ? SSL_get1_peer_certificate(tls) : nullptr;
    if (!certificate) {
        out.reason = "the server sent no certificate";
        return;
    }
    out.hasCertificate = true;
    out.fingerprint = TlsFingerprintOf(certificate);
    X509_free(certificate);
    // The certificate test has to come first, because OpenSSL also reports X509_V_OK when the peer
    // sent none.
    const long result = SSL_get_verify_result(tls);
    out.trusted = result == X509_V_OK;
    if (!out.trusted) out.reason = X509_verify_cert_error_string(result);
}

void CTlsApprovals::SetStorePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(gApprovalsMutex);
    gApprovalsPath = path;
    // Approvals held in memory belong to the previous store and must not carry over to the new
    // one.
    gRunApprovals.clear();
}

std::string CTlsApprovals::StorePath() {
    std::lock_guard<std::mutex> lock(gApprovalsMutex);
    return ApprovalsPathLocked();
}

bool CTlsApprovals::IsApproved(const std::string& host, uint16_t port, const std::string& fingerprint) {
    if (host.empty() || fingerprint.empty()) return false;
    const std::string wanted = ApprovalLine(host, port, fingerprint);
    std::lock_guard<std::mutex> lock(gApprovalsMutex);
    if (gRunApprovals.count(wanted)) return true;
    std::ifstream file(ApprovalsPathLocked());
    std::string line;
    // Whole lines are compared, so another port or a changed certificate needs its own approval. A
    // missing file simply yields no lines.
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == wanted) return true;
    }
    return false;
}

bool CTlsApprovals::Approve(const std::string& host, uint16_t port, const std::string& fingerprint) {
    if (host.empty() || fingerprint.empty()) return false;
    // Whitespace in the host would break the one-line, space-separated record.
    for (char c : host)
        if (std::isspace(static_cast<unsigned char>(c))) return false;
    const std::string line = ApprovalLine(host, port, fingerprint);
    std::lock_guard<std::mutex> lock(gApprovalsMutex);
    // Comes before the file is touched, so the approval holds for this run even when false is
    // returned.
    gRunApprovals.insert(line);
    const std::string path = ApprovalsPathLocked();
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        tarvo::foundation::XdgFolders::MakeFolders(path.substr(0, slash));
    // Mode 0600 applies only when the file is created here, and O_NOFOLLOW refuses a path that
    // ends in a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string record = line + "\n";
    // One write call with O_APPEND puts the whole record at the end of the file; a partial write
    // is reported as failure.
    const bool ok = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    return ::close(fd) == 0 && ok;
}
