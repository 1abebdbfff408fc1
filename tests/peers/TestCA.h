#pragma once
// A throw-away certificate authority and server certificates for loopback TLS tests.
// Every file is PEM, written in the object's own temporary folder (removed with it).
//
//   TestCA ca;
//   ASSERT_TRUE(ca.ok()) << ca.error();
//   peer.Start({.explicitTls = true, .certFile = ca.Good().certFile, .keyFile = ca.Good().keyFile});
//   client.SetCAFile(ca.CAFile());

#include <string>

#include "PeerUtil.h"

namespace tarvo::test {

// One server certificate and its private key (RSA 2048, unencrypted).
struct TestCertificate {
    std::string certFile;  // the certificate alone
    std::string keyFile;   // its private key
    std::string chainFile; // certificate followed by the issuing CA (same as certFile when self-signed)
};

class TestCA {
public:
    TestCA(); // makes every file (RSA key generation: a few hundred ms); check ok()
    // One instance for the whole test program, made on first use and removed at exit.
    static const TestCA& Shared();
    TestCA(const TestCA&) = delete;
    TestCA& operator=(const TestCA&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // The CA certificate to trust (e.g. curl --cacert, the client's CA file).
    const std::string& CAFile() const { return caFile_; }
    // Issued by the CA for 127.0.0.1 and localhost (SAN IP:127.0.0.1, DNS:localhost).
    const TestCertificate& Good() const { return good_; }
    // Issued by the CA, valid now, for another name only (DNS:wrong-name.invalid).
    const TestCertificate& WrongName() const { return wrongName_; }
    // Self-signed, with the right names, not issued by the CA.
    const TestCertificate& SelfSigned() const { return selfSigned_; }
    // Issued by the CA with the right names, expired (validity ended a day ago).
    const TestCertificate& Expired() const { return expired_; }
    // The folder that holds all files.
    const std::string& Folder() const { return dir_.path(); }

private:
    bool Make();
    TempDir dir_{"tarvo-ca"};
    bool ok_ = false;
    std::string error_;
    std::string caFile_;
    TestCertificate good_, wrongName_, selfSigned_, expired_;
};

} // namespace tarvo::test
