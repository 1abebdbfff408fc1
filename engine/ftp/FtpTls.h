#pragma once
// TLS for FTP connections, over the shared transport (net/CTlsChannel,
// net/CTlsTrust): FTP's policy (TLS 1.2 only, as its data connections resume
// the control connection's session), the random seed file, and the older
// helpers that the FTP code and its tests call.
#include "net/CTlsChannel.h"
#include "net/CTlsTrust.h"

#include <openssl/ssl.h>

#include <cstdint>
#include <string>

// A new TLS object of FTP's context bound to the socket, ready for a client
// handshake. Loads the seed file on first use. The caller owns the result.
// Null on failure.
SSL* CreateTlsSession(int socket);

// Reads the random seed file once per process (RANDFILE, else ~/.rnd) and,
// when that seeded the generator, writes it back at exit.
void LoadTlsRandomSeed();
void WriteTlsRandomSeed();
// Makes FTP's client context once.
void InitTlsContext();

// Adds the certificates of a PEM file to the trusted roots of every TLS user
// (a setting, used by tests for their own CA). True when the file was loaded.
bool AddTlsTrustedCaFile(const char* path);

// The verdict on a completed handshake, without the user's approvals.
struct STlsPeerCheck {
    bool trusted = false; // chain and host name verified
    bool hasCertificate = false;
    std::string reason;      // why it failed, for the user
    std::string fingerprint; // SHA-256 of the server's certificate, "AB:CD:..."
};
void CheckTlsPeer(SSL* tls, STlsPeerCheck& out);

// SHA-256 fingerprint of a certificate as colon-separated hex pairs.
std::string TlsFingerprintOf(X509* certificate);
