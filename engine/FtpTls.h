#pragma once
// TLS for FTP connections: the one client context of the process, a TLS
// object per socket, the random seed file, the check of a server's
// certificate and the store of certificates the user approved.
//
// OpenSSL 3 is thread-safe: each connection guards its own TLS objects with
// a lock of its own, so that parallel connections never wait on each other.
#include <openssl/ssl.h>

#include <cstdint>
#include <string>

// A new TLS object bound to the socket, ready for a client handshake. Loads
// the seed file and makes the context on first use. The caller owns the
// result (shut down and freed under the connection's TLS lock). Null on
// failure.
SSL* CreateTlsSession(int socket);

// Reads the random seed file once per process (RANDFILE, else ~/.rnd) and,
// when that seeded the generator, writes it back at exit.
void LoadTlsRandomSeed();
void WriteTlsRandomSeed();
// Makes the process's client context once (TLS 1.2 or later, peer
// verification, client session cache, system trust store).
void InitTlsContext();
// The context's peer-verification callback. It lets the handshake finish;
// the verdict is read afterwards with CheckTlsPeer, which also consults the
// approved certificates.
int VerifyTlsCertificate(int preverified, X509_STORE_CTX* context);

// Adds the certificates of a PEM file to the trusted roots (a setting, used
// by tests for their own CA). True when the file was loaded.
bool AddTlsTrustedCaFile(const char* path);

// Sets what the peer check expects of the server: the host name (sent as SNI
// when it is a name) or the IPv4 address the certificate must name.
bool SetTlsExpectedHost(SSL* tls, const char* host);

// The verdict on a completed handshake.
struct STlsPeerCheck {
    bool trusted = false;       // chain and host name verified
    bool hasCertificate = false;
    std::string reason;         // why it failed, for the user
    std::string fingerprint;    // SHA-256 of the server's certificate, "AB:CD:..."
};
void CheckTlsPeer(SSL* tls, STlsPeerCheck& out);

// SHA-256 fingerprint of a certificate as colon-separated hex pairs.
std::string TlsFingerprintOf(X509* certificate);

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
