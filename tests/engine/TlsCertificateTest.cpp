// The check of a server's certificate on the control connection: the test
// CA's good certificate passes; a wrong name, a self-signed and an expired
// certificate are refused until the user approves exactly that certificate
// for that host and port, which is then remembered. Also the approvals store
// and the random seed file.
#include "ConnectionTestSupport.h"
#include "FtpPeer.h"
#include "ftp/FtpTls.h"
#include "PeerUtil.h"
#include "TestCA.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace tarvo::test {
namespace {

// Runs the TLS handshake of a control connection against a local vsftpd, once for each kind of
// certificate, then tests the approvals store and the random seed on their own. The test parameter
// picks the certificate, SetUp starts the peer with it, and Handshake takes a fresh connection
// from the socket to the TLS result. The approvals store is shared by the whole process through
// static calls, so a test that uses it first points it at a temporary file and resets the path
// afterwards. The seed tests run in a forked child, because they change the environment and depend
// on what happens at exit.
std::string FingerprintOfFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return {};
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    const std::string fingerprint = TlsFingerprintOf(certificate);
    X509_free(certificate);
    return fingerprint;
}

// CertName uses the value as an index into its table, so the order here and there must stay the
// same: Expired is 3 and takes the fourth name.
enum class Cert { Good, WrongName, SelfSigned, Expired };

std::string CertName(const testing::TestParamInfo<Cert>& info)
{
    static const char* const kNames[] = {"Good", "WrongName", "SelfSigned", "Expired"};
    return kNames[static_cast<int>(info.param)];
}

class TlsCertificateTest : public testing::TestWithParam<Cert> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ca.ok()) << ca.error();
        ASSERT_TRUE(store.ok());
        // The store must be redirected before any handshake. Since the folder is new for each
        // test, an approval given for one certificate kind can't answer for the next.
        CTlsApprovals::SetStorePath(store.File("TrustedCertificates"));
        // Without this CA among the trusted ones, even the good certificate would need approval.
        ASSERT_TRUE(AddTlsTrustedCaFile(ca.CAFile().c_str()));
        std::string why;
        // A skip leaves peer null. TearDown still runs after it, so it must not touch peer.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        peer = std::make_unique<FtpPeer>(FtpPeerKind::Vsftpd);
        FtpPeerOptions options;
        options.explicitTls = true;
        options.certFile = Certificate().chainFile;
        options.keyFile = Certificate().keyFile;
        ASSERT_TRUE(peer->Start(options)) << peer->Error();
    }
    void TearDown() override { CTlsApprovals::SetStorePath(""); }

    const TestCertificate& Certificate() const
    {
        switch (GetParam()) {
        case Cert::WrongName:
            return ca.WrongName();
        case Cert::SelfSigned:
            return ca.SelfSigned();
        case Cert::Expired:
            return ca.Expired();
        default:
            return ca.Good();
        }
    }

    // Connects, asks for TLS and returns the handshake's result.
    int Handshake(ConnectionHarness& h, bool approve)
    {
        TestConnection& c = h.connection;
        c.approve = approve;
        // The chain stops at the first step that fails: connect, greeting, AUTH TLS, then its
        // reply, where 234 means the server is ready for the handshake. The codes -100 and -101
        // belong to this test and tell a failed preparation from a result of the handshake itself.
        // The host given here is also the one the approval is looked up under.
        if (!c.ConnectSocket("localhost", nullptr, static_cast<uint16_t>(peer->Port()), -1, nullptr, false) ||
            !c.GetReply() || c.SendCommand("AUTH", "TLS") < 1 || c.ReadReply(0) < 1 || c.iReply.iCode != 234)
            return -100;
        c.iTlsActive = true;
        if (!c.CreateControlTls()) return -101;
        return c.ControlTlsHandshake();
    }

    TestCA ca;
    TempDir store{"tarvo-approvals"};
    // Declared last, so it is destroyed first, while the certificate files and folders it was
    // started with still exist.
    std::unique_ptr<FtpPeer> peer;
};

TEST_P(TlsCertificateTest, BadCertificatesNeedTheUsersApproval)
{
    const std::string fingerprint = FingerprintOfFile(Certificate().certFile);
    ASSERT_FALSE(fingerprint.empty());

    // With approve false, a result of 1 can only come from the trusted CA, not from an answer by
    // the user.
    if (GetParam() == Cert::Good) {
        ConnectionHarness h;
        EXPECT_EQ(Handshake(h, false), 1);
        EXPECT_EQ(h.connection.asked, 0);
        EXPECT_TRUE(h.connection.iControlTlsReady);
        return;
    }

    { // Refused: asked once, with the fingerprint; nothing remembered.
        // Each block has its own connection, so only the store links them. Their order matters:
        // the refusal must come before anything is stored, and the last block relies on the
        // approval given in the middle one.
        ConnectionHarness h;
        EXPECT_EQ(Handshake(h, false), ROzoConnection::kTlsCertificateRefused);
        EXPECT_EQ(h.connection.iLastError, FtpAuthErr);
        EXPECT_FALSE(h.connection.iControlTlsReady);
        EXPECT_EQ(h.connection.asked, 1);
        EXPECT_NE(h.connection.askedText.find(fingerprint), std::string::npos) << h.connection.askedText;
        EXPECT_FALSE(
            CTlsApprovals::IsApproved("localhost", static_cast<uint16_t>(peer->Port()), fingerprint));
    }
    { // Approved: the connection is protected and the approval stored.
        ConnectionHarness h;
        EXPECT_EQ(Handshake(h, true), 1);
        EXPECT_EQ(h.connection.asked, 1);
        EXPECT_TRUE(h.connection.iControlTlsReady);
        EXPECT_EQ(h.connection.iLastError, FtpNoErr);
    }
    { // Remembered: not asked again.
        ConnectionHarness h;
        EXPECT_EQ(Handshake(h, false), 1);
        EXPECT_EQ(h.connection.asked, 0);
    }
    EXPECT_NE(ReadTextFile(store.File("TrustedCertificates")).find(fingerprint), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Certificates, TlsCertificateTest,
                         testing::Values(Cert::Good, Cert::WrongName, Cert::SelfSigned, Cert::Expired),
                         CertName);

// The host is matched without regard to case, while a different port, a fingerprint that differs
// in one digit or another host isn't covered. A host with a space can't be approved at all.
TEST(TlsApprovalsTest, AnApprovalHoldsForOneHostPortAndCertificate)
{
    TempDir dir("tarvo-approvals");
    const std::string path = dir.File("sub/TrustedCertificates");
    CTlsApprovals::SetStorePath(path);
    EXPECT_TRUE(CTlsApprovals::Approve("Example.COM", 990, "AA:BB"));
    EXPECT_TRUE(CTlsApprovals::IsApproved("example.com", 990, "AA:BB"));
    EXPECT_FALSE(CTlsApprovals::IsApproved("example.com", 21, "AA:BB"));
    EXPECT_FALSE(CTlsApprovals::IsApproved("example.com", 990, "AA:BC"));
    EXPECT_FALSE(CTlsApprovals::IsApproved("other.com", 990, "AA:BB"));
    EXPECT_FALSE(CTlsApprovals::Approve("bad host", 21, "AA:BB"));

    // The store survives: a fresh start reads the file.
    CTlsApprovals::SetStorePath(path);
    EXPECT_TRUE(CTlsApprovals::IsApproved("example.com", 990, "AA:BB"));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: only the owner may read or
    // write the list.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CTlsApprovals::SetStorePath("");
}

// Runs body in a child process with a clean environment; true when it exits 0.
template <class Body> bool InChild(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        clearenv();
        // std::exit runs the handlers registered for exit, which _exit would skip, and the seed is
        // expected to be written back then.
        std::exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(TlsSeedTest, SeedFileIsReadAndWrittenBackAtExit)
{
    TempDir dir("tarvo-seed");
    const std::string seed = dir.File("seed");
    const std::string original(2048, 'x');
    ASSERT_TRUE(WriteTextFile(seed, original, 0600));
    EXPECT_TRUE(InChild([&] {
        setenv("RANDFILE", seed.c_str(), 1);
        LoadTlsRandomSeed();
        // The child only reports that it got this far; the parent judges the outcome by the file.
        return true;
    }));
    const std::string after = ReadTextFile(seed);
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, original);
}

TEST(TlsSeedTest, WithoutHomeOrRandfileTlsStillWorks)
{
    EXPECT_TRUE(InChild([] {
        LoadTlsRandomSeed();
        // The environment is empty here, so neither RANDFILE nor HOME can lead to a seed file.
        // SSL_free accepts null, so a failed creation needs no branch.
        SSL* tls = CreateTlsSession(0);
        const bool ok = tls != nullptr;
        SSL_free(tls);
        return ok;
    }));
}

} // namespace
} // namespace tarvo::test
