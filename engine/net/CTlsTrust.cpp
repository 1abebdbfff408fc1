/*
 * Decides whether a server certificate is accepted, from the CA roots, the expected host and the
 * user's stored approvals. There are two ways in. For the program's own connections, Check reads
 * the verify result after the handshake. For libcurl, CurlSslCtxCallback prepares the context, and
 * VerifyForCurl decides during the handshake. Both fall back on CTlsApprovals::IsApproved when
 * verification fails. The list of CA files is guarded by the trust's own mutex, the approvals and
 * their file by a separate global one.
 */
#include "net/CTlsTrust.h"

#include "foundation/XdgFolders.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

namespace {

// Guards the two variables below and also this process's reads and appends of the store file.
std::mutex gApprovalsMutex;
std::string gApprovalsPath;          // empty: the default path
std::set<std::string> gRunApprovals; // approvals of this run (also when the file failed)

std::string LowerHost(const std::string& host)
{
    std::string h = host;
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return std::tolower(c); });
    return h;
}

// The key for both the run's set and the file, compared as a whole. Host "Example.NET", port 443
// and fingerprint "AB:CD" give "example.net 443 AB:CD".
std::string ApprovalLine(const std::string& host, uint16_t port, const std::string& fingerprint)
{
    return LowerHost(host) + " " + std::to_string(port) + " " + fingerprint;
}

// The caller must hold gApprovalsMutex.
std::string ApprovalsPathLocked()
{
    if (!gApprovalsPath.empty()) return gApprovalsPath;
    return tarvo::foundation::XdgFolders::ProductDataFolder() + "/TrustedCertificates";
}

bool IsIpAddress(const std::string& host)
{
    unsigned char buffer[sizeof(in6_addr)];
    // Accepts bare addresses only: "::1" passes, "[::1]" doesn't.
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// What a libcurl context's verify callback needs: the peer the handle talks to.
struct SCurlPeer {
    std::string host;
    uint16_t port = 0;
};

// OpenSSL calls this when a context is freed, with a null pointer if the context never got a peer;
// delete accepts that.
void FreeCurlPeer(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*)
{
    delete static_cast<SCurlPeer*>(pointer);
}

// Registered once per process, as the same index must serve both to store the peer and to find it
// again.
int CurlPeerIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeCurlPeer);
    return index;
}

// Lets a chain fault pass only for a leaf certificate the user approved for
// this host and port; the store's error is then cleared, so that libcurl's
// own look at the verify result agrees.
int VerifyForCurl(int preverified, X509_STORE_CTX* store)
{
    if (preverified) return 1;
    // The callback gets no user pointer, so the peer is reached step by step: from the store
    // context to the SSL, then to its SSL_CTX and the data kept there.
    SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const SCurlPeer* peer =
        ssl ? static_cast<const SCurlPeer*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CurlPeerIndex()))
            : nullptr;
    // The server's own certificate, even when the fault lies with an issuer further up the chain,
    // because approvals are recorded for the leaf.
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    if (!peer || !leaf) return 0;
    if (!CTlsApprovals::IsApproved(peer->host, peer->port, CTlsTrust::FingerprintOf(leaf))) return 0;
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

// Host and port of the handle's URL (the default port of its scheme when it
// names none).
bool CurlTarget(CURL* curl, SCurlPeer& out)
{
    char* url = nullptr;
    // The URL string belongs to the handle and must not be freed, unlike the host and port strings
    // below.
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return false;
    CURLU* parts = curl_url();
    if (!parts) return false;
    bool ok = false;
    if (curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK) {
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            out.host = host;
            // An IPv6 host comes in brackets.
            if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
                out.host = out.host.substr(1, out.host.size() - 2);
            out.port = static_cast<uint16_t>(std::strtoul(port, nullptr, 10));
            ok = !out.host.empty();
        }
        // curl_free accepts null, so this also holds when one of the two parts could not be read.
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parts);
    return ok;
}

} // namespace

CTlsTrust& CTlsTrust::Shared()
{
    static CTlsTrust trust;
    return trust;
}

bool CTlsTrust::AddCaFile(const std::string& path)
{
    if (path.empty()) return false;
    // The file is tried in a throwaway store first, so that a path without usable certificates
    // never enters the list.
    X509_STORE* probe = X509_STORE_new();
    const bool ok = probe && X509_STORE_load_file(probe, path.c_str()) == 1;
    X509_STORE_free(probe);
    ERR_clear_error();
    if (!ok) return false;
    std::lock_guard<std::mutex> lock(iMutex);
    if (std::find(iCaFiles.begin(), iCaFiles.end(), path) == iCaFiles.end()) iCaFiles.push_back(path);
    return true;
}

// Returns a copy, so that Configure and NewStore can read the files without holding the lock.
std::vector<std::string> CTlsTrust::CaFiles() const
{
    std::lock_guard<std::mutex> lock(iMutex);
    return iCaFiles;
}

void CTlsTrust::Configure(SSL_CTX* context) const
{
    if (!context) return;
    SSL_CTX_set_default_verify_paths(context);
    for (const std::string& file : CaFiles())
        X509_STORE_load_file(SSL_CTX_get_cert_store(context), file.c_str());
    // Failed loads leave entries in the thread's error queue, which could mislead a later
    // SSL_get_error.
    ERR_clear_error();
}

X509_STORE* CTlsTrust::NewStore() const
{
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    X509_STORE_set_default_paths(store);
    for (const std::string& file : CaFiles())
        X509_STORE_load_file(store, file.c_str());
    ERR_clear_error();
    return store;
}

bool CTlsTrust::SetExpectedHost(SSL* ssl, const std::string& host)
{
    if (!ssl || host.empty()) return false;
    // No SNI here, since that extension carries DNS names only.
    if (IsIpAddress(host)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    // "*.example.net" can still match, but "w*.example.net" can't.
    X509_VERIFY_PARAM_set_hostflags(SSL_get0_param(ssl), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const bool sni = SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
    return SSL_set1_host(ssl, host.c_str()) == 1 && sni;
}

// The 32 digest bytes give 95 characters: 64 hex digits and 31 colons. A failure gives an empty
// string, which the approvals refuse to match or store.
std::string CTlsTrust::FingerprintOf(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1) return {};
    std::string text;
    char pair[4];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, i ? ":%02X" : "%02X", digest[i]);
        text += pair;
    }
    return text;
}

bool CTlsTrust::Check(SSL* ssl, const std::string& host, uint16_t port, STlsVerdict& verdict) const
{
    verdict = STlsVerdict();
    X509* certificate = ssl ? SSL_get1_peer_certificate(ssl) : nullptr;
    // Must be tested before the verify result, because OpenSSL reports X509_V_OK when the peer
    // presented no certificate at all.
    if (!certificate) {
        verdict.iReason = "the server sent no certificate";
        return false;
    }
    verdict.iHasCertificate = true;
    verdict.iFingerprintSha256 = FingerprintOf(certificate);
    X509_free(certificate);
    const long result = SSL_get_verify_result(ssl);
    if (result == X509_V_OK) {
        verdict.iTrusted = true;
        return true;
    }
    // The reason stays set when an approval then makes the certificate trusted, so the caller can
    // still tell what was overridden.
    verdict.iReason = X509_verify_cert_error_string(result);
    if (CTlsApprovals::IsApproved(host, port, verdict.iFingerprintSha256)) {
        verdict.iTrusted = true;
        verdict.iApproved = true;
    }
    return verdict.iTrusted;
}

CURLcode CTlsTrust::CurlSslCtxCallback(CURL* curl, void* sslCtx, void* trust)
{
    SSL_CTX* context = static_cast<SSL_CTX*>(sslCtx);
    const CTlsTrust* self = trust ? static_cast<const CTlsTrust*>(trust) : &Shared();
    if (!context) return CURLE_SSL_CERTPROBLEM;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    self->Configure(context);
    // Once SSL_CTX_set_ex_data succeeds, the context owns the peer and FreeCurlPeer deletes it.
    // Until then it is deleted here.
    auto* peer = new SCurlPeer;
    if (!CurlTarget(curl, *peer) || SSL_CTX_set_ex_data(context, CurlPeerIndex(), peer) != 1) {
        delete peer;
        return CURLE_SSL_CERTPROBLEM;
    }
    // The host is checked with the chain, so that an approval covers a
    // certificate for another name too.
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
    if (IsIpAddress(peer->host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, peer->host.c_str());
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // A length of 0 tells OpenSSL to measure the string itself.
        X509_VERIFY_PARAM_set1_host(param, peer->host.c_str(), 0);
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, VerifyForCurl);
    return CURLE_OK;
}

void CTlsApprovals::SetStorePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gApprovalsMutex);
    gApprovalsPath = path;
    // Approvals given while the old store was in use must not count for the new one.
    gRunApprovals.clear();
}

std::string CTlsApprovals::StorePath()
{
    std::lock_guard<std::mutex> lock(gApprovalsMutex);
    return ApprovalsPathLocked();
}

bool CTlsApprovals::IsApproved(const std::string& host, uint16_t port, const std::string& fingerprint)
{
    if (host.empty() || fingerprint.empty()) return false;
    const std::string wanted = ApprovalLine(host, port, fingerprint);
    std::lock_guard<std::mutex> lock(gApprovalsMutex);
    if (gRunApprovals.count(wanted)) return true;
    // The file is read anew on each miss in the run's set, so lines added by another process count
    // at once. A missing file simply yields no lines.
    std::ifstream file(ApprovalsPathLocked());
    std::string line;
    while (std::getline(file, line)) {
        // Accepts a file saved with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == wanted) return true;
    }
    return false;
}

bool CTlsApprovals::Approve(const std::string& host, uint16_t port, const std::string& fingerprint)
{
    if (host.empty() || fingerprint.empty()) return false;
    // Spaces separate the fields and a newline ends the record, so a host containing either would
    // corrupt the store.
    for (char c : host)
        if (std::isspace(static_cast<unsigned char>(c))) return false;
    const std::string line = ApprovalLine(host, port, fingerprint);
    std::lock_guard<std::mutex> lock(gApprovalsMutex);
    // Comes before any file work, so that the approval holds for this run even if a later step
    // fails.
    gRunApprovals.insert(line);
    const std::string path = ApprovalsPathLocked();
    const size_t slash = path.rfind('/');
    // A slash at position 0 means the file sits in the root folder, and there is nothing to
    // create.
    if (slash != std::string::npos && slash > 0)
        tarvo::foundation::XdgFolders::MakeFolders(path.substr(0, slash));
    // O_NOFOLLOW makes the open fail if the file itself is a symbolic link. A new file is readable
    // and writable by its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string record = line + "\n";
    // The record goes out in one appending write, and a short count is reported as failure.
    const bool ok = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    // close stands first, so that the descriptor is released even when the write failed.
    return ::close(fd) == 0 && ok;
}
