#pragma once
// CTlsTrust: whether a server's certificate is trusted. A certificate is
// trusted when its chain leads to a system CA (or to one of the extra CA
// files, a setting that tests use for their own CA) and it names the host;
// otherwise only when the user approved exactly that certificate (its
// SHA-256 fingerprint) for that host and port (CTlsApprovals).
//
// Our own TLS connections check a finished handshake with Check. A libcurl
// handle reaches the same trust through its OpenSSL context:
//
//   curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &CTlsTrust::CurlSslCtxCallback);
//   curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &CTlsTrust::Shared());
#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct STlsVerdict {
    bool iTrusted = false;  // chain and host verified, or approved by the user
    bool iApproved = false; // trusted only through the user's approval
    bool iHasCertificate = false;
    std::string iReason;            // why the check failed, for the user
    std::string iFingerprintSha256; // "AB:CD:..."
};

class CTlsTrust {
public:
    // The trust of the process (its extra CA files come from the settings).
    static CTlsTrust& Shared();

    // Adds the certificates of a PEM file to the trusted roots of contexts
    // configured from now on. False when the file holds none.
    bool AddCaFile(const std::string& path);
    std::vector<std::string> CaFiles() const;
    // Loads the system CAs and the extra CA files into context's store.
    void Configure(SSL_CTX* context) const;
    // A new store with the same roots (the caller frees it).
    X509_STORE* NewStore() const;

    // The verdict on a finished handshake of ssl with host:port (the host
    // name check needs SetExpectedHost before the handshake). True when
    // trusted.
    bool Check(SSL* ssl, const std::string& host, uint16_t port, STlsVerdict& verdict) const;

    // Sets what the check expects: the host name (also sent as SNI) or the
    // IP address the certificate must name.
    static bool SetExpectedHost(SSL* ssl, const std::string& host);
    // SHA-256 of a certificate as colon-separated hex pairs.
    static std::string FingerprintOf(X509* certificate);

    // For CURLOPT_SSL_CTX_FUNCTION, with a CTlsTrust* as CURLOPT_SSL_CTX_DATA:
    // TLS 1.2 or later, the trust's CA files, and the user's approvals for
    // the handle's host and port. Keep CURLOPT_SSL_VERIFYPEER on.
    static CURLcode CurlSslCtxCallback(CURL* curl, void* sslCtx, void* trust);

private:
    mutable std::mutex iMutex;
    std::vector<std::string> iCaFiles;
};

// Certificates that the user accepted although they failed the check: one
// (host, port, SHA-256 fingerprint) per line in a small file under the
// product's data folder. Safe to use from any thread.
class CTlsApprovals {
public:
    // The store file (tests point it at a folder of their own); empty
    // restores the default "<data folder>/TrustedCertificates".
    static void SetStorePath(const std::string& path);
    static std::string StorePath();

    static bool IsApproved(const std::string& host, uint16_t port, const std::string& fingerprint);
    // Remembers the approval; false when the store could not be written (the
    // approval then holds for this run only).
    static bool Approve(const std::string& host, uint16_t port, const std::string& fingerprint);
};
