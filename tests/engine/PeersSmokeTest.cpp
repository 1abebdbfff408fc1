// Proves the loopback test peers: the real FTP servers log in and list over PASV (plain
// and with explicit TLS), the test certificates verify as intended, and the scripted
// fake server follows its script.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "FakeFtpServer.h"
#include "FtpPeer.h"
#include "PeerUtil.h"
#include "TestCA.h"

namespace tarvo::test {
namespace {

// One run of the real-server tests: which server program, and whether it is set up for explicit
// TLS.
struct PeerCase {
    FtpPeerKind kind;
    bool tls;
};

// GoogleTest accepts only letters, digits and underscores in these names, so hyphens are removed:
// a kind called a-b would give ab_Tls or ab_Plain.
std::string CaseName(const testing::TestParamInfo<PeerCase>& info)
{
    std::string name = FtpPeer::KindName(info.param.kind);
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name + (info.param.tls ? "_Tls" : "_Plain");
}

// curl against 127.0.0.1 only; returns its exit code (-1 when it could not run).
int RunCurl(const FtpPeer& peer, const std::vector<std::string>& extra, std::string* output)
{
    // The noproxy option keeps proxy settings in the environment from diverting the request. The
    // 20-second limit is shorter than the one for RunProgram below, so curl gives up first and can
    // say why.
    std::vector<std::string> argv = {FindProgram("curl"),
                                     "-s",
                                     "-S",
                                     "--max-time",
                                     "20",
                                     "--noproxy",
                                     "*",
                                     "--user",
                                     peer.User() + ":" + peer.Password()};
    // The extra options go in before the URL, which stays the last argument.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back("ftp://127.0.0.1:" + std::to_string(peer.Port()) + "/");
    int rc = -1;
    if (!RunProgram(argv, "", output, &rc, 30000)) return -1;
    return rc;
}

class RealPeerTest : public testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override
    {
        std::string why;
        // A server that is not available skips the test with the reason instead of failing it.
        // Skipping here also keeps the test body from running, so peer_ is never used while null.
        if (!FtpPeer::Available(GetParam().kind, &why)) GTEST_SKIP() << why;
        peer_ = std::make_unique<FtpPeer>(GetParam().kind);
        FtpPeerOptions options;
        if (GetParam().tls) {
            ca_ = &TestCA::Shared();
            ASSERT_TRUE(ca_->ok()) << ca_->error();
            options.explicitTls = true;
            options.certFile = ca_->Good().certFile;
            options.keyFile = ca_->Good().keyFile;
        }
        // The options are complete before the start. The file and the folder written next are what
        // the listing tests look for.
        ASSERT_TRUE(peer_->Start(options)) << peer_->Error();
        ASSERT_TRUE(peer_->WriteFile("hello.txt", "hello from the peer\n"));
        ASSERT_TRUE(peer_->MakeDir("sub"));
    }

    // Null in the plain cases, so it may be used only after checking the tls parameter.
    const TestCA* ca_ = nullptr; // with TLS: the program's shared test CA
    std::unique_ptr<FtpPeer> peer_;
};

TEST_P(RealPeerTest, ServesOnItsOwnLoopbackPortWithItsOwnRoot)
{
    EXPECT_EQ(peer_->Host(), "127.0.0.1");
    EXPECT_GT(peer_->Port(), 0);
    EXPECT_LE(peer_->PassivePortLow(), peer_->PassivePortHigh());
    EXPECT_FALSE(peer_->RootDir().empty());
    EXPECT_EQ(peer_->ReadFile("hello.txt"), "hello from the peer\n");
}

TEST_P(RealPeerTest, RawSocketLogsInAndListsOverPasv)
{
    RawFtpSocket ftp;
    ASSERT_TRUE(ftp.Connect(peer_->Port()));
    FtpReply greeting = ftp.ReadReply();
    ASSERT_EQ(greeting.code, 220) << greeting.text;
    // This branch stops at the reply to AUTH TLS, as no handshake is made on the raw socket. The
    // encrypted listing is covered by the curl test.
    if (GetParam().tls) {
        // Clear-text login is refused, and AUTH TLS is offered.
        EXPECT_FALSE(ftp.Login(peer_->User(), peer_->Password()));
        // A second connection is used so that the refused login on the first cannot affect the
        // answer to AUTH TLS.
        RawFtpSocket again;
        ASSERT_TRUE(again.Connect(peer_->Port()));
        ASSERT_EQ(again.ReadReply().code, 220);
        FtpReply auth = again.Command("AUTH TLS");
        EXPECT_EQ(auth.code, 234) << auth.text;
        return;
    }
    ASSERT_TRUE(ftp.Login(peer_->User(), peer_->Password())) << peer_->LogText();
    FtpReply pwd = ftp.Command("PWD");
    EXPECT_EQ(pwd.code, 257);
    EXPECT_NE(pwd.text.find("\"/\""), std::string::npos) << "the root folder is shown as /: " << pwd.text;
    EXPECT_EQ(ftp.Command("TYPE A").code, 200);
    std::string listing;
    FtpReply final;
    ASSERT_TRUE(ftp.PassiveTransfer("LIST", &listing, &final)) << final.text << "\n" << peer_->LogText();
    EXPECT_NE(listing.find("hello.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("sub"), std::string::npos) << listing;
    EXPECT_EQ(ftp.Command("QUIT").code, 221);
}

TEST_P(RealPeerTest, CurlLogsInAndLists)
{
    if (FindProgram("curl").empty()) GTEST_SKIP() << "curl is not installed";
    std::string out;
    std::vector<std::string> extra = {"--ftp-pasv"};
    // With ssl-reqd curl fails rather than carrying on in clear text, so success proves that TLS
    // was used.
    if (GetParam().tls) extra.insert(extra.end(), {"--ssl-reqd", "--cacert", ca_->CAFile()});
    ASSERT_EQ(RunCurl(*peer_, extra, &out), 0) << out << "\n" << peer_->LogText();
    EXPECT_NE(out.find("hello.txt"), std::string::npos) << out;
    if (GetParam().tls) {
        // Without our CA the certificate is not trusted: the server really presents it.
        std::string refused;
        // Only the CA option differs from the run above, so the failure comes from checking the
        // certificate.
        EXPECT_NE(RunCurl(*peer_, {"--ftp-pasv", "--ssl-reqd"}, &refused), 0) << refused;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Peers, RealPeerTest,
    testing::Values(PeerCase{FtpPeerKind::Vsftpd, false}, PeerCase{FtpPeerKind::Vsftpd, true},
                    PeerCase{FtpPeerKind::Proftpd, false}, PeerCase{FtpPeerKind::Proftpd, true},
                    PeerCase{FtpPeerKind::PureFtpd, false}, PeerCase{FtpPeerKind::PureFtpd, true}),
    CaseName);

class TwoPeersTest : public testing::TestWithParam<FtpPeerKind> {};

// Two servers of one kind run side by side with their own ports and roots.
TEST_P(TwoPeersTest, RunSideBySide)
{
    std::string why;
    if (!FtpPeer::Available(GetParam(), &why)) GTEST_SKIP() << why;
    FtpPeer a(GetParam()), b(GetParam());
    ASSERT_TRUE(a.Start()) << a.Error();
    ASSERT_TRUE(b.Start()) << b.Error();
    EXPECT_NE(a.Port(), b.Port());
    EXPECT_NE(a.RootDir(), b.RootDir());
    ASSERT_TRUE(a.WriteFile("only-a.txt", "a"));
    ASSERT_TRUE(b.WriteFile("only-b.txt", "b"));
    for (FtpPeer* p : {&a, &b}) {
        RawFtpSocket ftp;
        ASSERT_TRUE(ftp.Connect(p->Port()));
        ASSERT_EQ(ftp.ReadReply().code, 220);
        ASSERT_TRUE(ftp.Login(p->User(), p->Password()));
        std::string listing;
        ASSERT_TRUE(ftp.PassiveTransfer("NLST", &listing)) << p->LogText();
        // Each server must show its own file and not the other's, which a shared root folder would
        // break.
        bool isA = p == &a;
        EXPECT_EQ(listing.find(isA ? "only-a.txt" : "only-b.txt") != std::string::npos, true) << listing;
        EXPECT_EQ(listing.find(isA ? "only-b.txt" : "only-a.txt"), std::string::npos) << listing;
    }
    // Read before Stop, so that the process can still be looked for afterwards.
    pid_t pid = a.Pid();
    a.Stop();
    EXPECT_FALSE(a.Running());
    // Signal 0 sends nothing and only tests whether the process exists. A child that had ended but
    // not been waited for would still count, so -1 also shows that it was collected.
    EXPECT_EQ(kill(pid, 0), -1) << "the stopped server's process is gone";
    EXPECT_EQ(ConnectLoopback(b.Port(), 2000) >= 0, true) << "the other server still runs";
}

INSTANTIATE_TEST_SUITE_P(Peers, TwoPeersTest,
                         testing::Values(FtpPeerKind::Vsftpd, FtpPeerKind::Proftpd, FtpPeerKind::PureFtpd),
                         [](const testing::TestParamInfo<FtpPeerKind>& info) {
                             std::string n = FtpPeer::KindName(info.param);
                             n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                             return n;
                         });

// ---- Test certificates ----

int VerifyCert(const TestCA& ca, const std::string& certFile, const char* ip)
{
    // Returns X509_V_OK or OpenSSL's error code, so a test can ask for one particular reason. A
    // file that cannot be opened gives -1.
    FILE* f = fopen(certFile.c_str(), "r");
    if (!f) return -1;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_load_file(store, ca.CAFile().c_str());
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    // No intermediate certificates are passed, so the chain has to be built from this certificate
    // and the CA file alone.
    X509_STORE_CTX_init(ctx, store, cert, nullptr);
    // The expected address belongs to the check itself and must be set before X509_verify_cert
    // runs. The parameter object stays owned by the context and is not freed here.
    X509_VERIFY_PARAM_set1_ip_asc(X509_STORE_CTX_get0_param(ctx), ip);
    int result = X509_verify_cert(ctx) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
    // The context refers to the store and the certificate, so it is freed before them.
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    X509_free(cert);
    return result;
}

TEST(TestCATest, CertificatesVerifyAsNamed)
{
    TestCA ca;
    ASSERT_TRUE(ca.ok()) << ca.error();
    EXPECT_EQ(VerifyCert(ca, ca.Good().certFile, "127.0.0.1"), X509_V_OK);
    // The same certificate is refused for another loopback address, so the success above is not
    // due to the address being ignored.
    EXPECT_EQ(VerifyCert(ca, ca.Good().certFile, "127.0.0.2"), X509_V_ERR_IP_ADDRESS_MISMATCH);
    EXPECT_EQ(VerifyCert(ca, ca.WrongName().certFile, "127.0.0.1"), X509_V_ERR_IP_ADDRESS_MISMATCH);
    EXPECT_EQ(VerifyCert(ca, ca.Expired().certFile, "127.0.0.1"), X509_V_ERR_CERT_HAS_EXPIRED);
    // The certificate is its own issuer and is not in the store, hence this code and not a missing
    // issuer.
    EXPECT_EQ(VerifyCert(ca, ca.SelfSigned().certFile, "127.0.0.1"), X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT);
    EXPECT_EQ(access(ca.Good().keyFile.c_str(), R_OK), 0);
    EXPECT_EQ(access(ca.Good().chainFile.c_str(), R_OK), 0);
}

// ---- Scripted fake server ----

TEST(FakeFtpServerTest, FollowsScriptWithOddPasvAndListing)
{
    FakeFtpServer fake;
    // The hyphen after the code marks a reply that goes on; the line with a space ends it.
    // ReadReply must return both lines as one reply.
    fake.SetGreeting("220-first line\n220 fake ready");
    // The steps are answered in the order in which they are added, so the client calls below have
    // to follow the same order.
    fake.Expect("USER ", "331 password please");
    fake.Expect("PASS ", "230 in");
    fake.Expect("AUTH TLS", "534 not here");
    // The two marks are filled in with the data port as high and low byte. Leaving out the usual
    // parentheses checks that the client finds the numbers without them.
    fake.ExpectPasv("227 Entering Passive Mode 127,0,0,1,{p1},{p2} (without parentheses)");
    fake.ExpectTransfer("LIST", "-rw-r--r-- 1 u g 3 Jan 01 2020 a.txt\r\n");
    ASSERT_TRUE(fake.Start());

    RawFtpSocket ftp(5000);
    ASSERT_TRUE(ftp.Connect(fake.Port()));
    FtpReply greeting = ftp.ReadReply();
    EXPECT_EQ(greeting.code, 220);
    EXPECT_EQ(greeting.text, "220-first line\n220 fake ready");
    // Login sends USER and PASS and so uses up the first two steps.
    ASSERT_TRUE(ftp.Login("someone", "secret"));
    EXPECT_EQ(ftp.Command("AUTH TLS").code, 534);
    std::string listing;
    FtpReply final;
    ASSERT_TRUE(ftp.PassiveTransfer("LIST", &listing, &final)) << final.text;
    EXPECT_EQ(listing, "-rw-r--r-- 1 u g 3 Jan 01 2020 a.txt\r\n");
    EXPECT_EQ(final.code, 226);
    // The script has to be finished before NOOP is sent, so that the fallback answers it.
    EXPECT_TRUE(fake.WaitForScriptDone(5000));
    EXPECT_EQ(ftp.Command("NOOP").code, 502) << "beyond the script: the fallback";
    EXPECT_EQ(fake.Commands(),
              (std::vector<std::string>{"USER someone", "PASS secret", "AUTH TLS", "PASV", "LIST", "NOOP"}));
    // A command after the end of the script is recorded in Commands but is not an error.
    EXPECT_TRUE(fake.Errors().empty());
}

TEST(FakeFtpServerTest, ConnectsBackForPortAndReceivesUploads)
{
    FakeFtpServer fake;
    fake.ExpectPort();
    fake.ExpectUpload("STOR ");
    fake.ExpectPort("EPRT");
    fake.ExpectTransfer("RETR ", "payload");
    ASSERT_TRUE(fake.Start());

    RawFtpSocket ftp(5000);
    ASSERT_TRUE(ftp.Connect(fake.Port()));
    ASSERT_EQ(ftp.ReadReply().code, 220);
    // The active order must match the script: PORT with an upload first, then EPRT with a
    // download.
    for (bool eprt : {false, true}) {
        int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(listen(lfd, 1), 0);
        // bind was given port 0, so the system picked a free port, and it can only be read back
        // here.
        getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
        int port = ntohs(addr.sin_port);
        // PORT carries the port as two bytes: 50000 becomes 195,80, since 195 * 256 + 80 = 50000.
        // EPRT writes it in full, and its 1 stands for IPv4.
        std::string cmd =
            eprt ? "EPRT |1|127.0.0.1|" + std::to_string(port) + "|"
                 : "PORT 127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
        EXPECT_EQ(ftp.Command(cmd).code, 200);
        ASSERT_TRUE(ftp.SendLine(eprt ? "RETR f" : "STOR f"));
        EXPECT_EQ(ftp.ReadReply().code, 150);
        // The socket has been listening since before the command was sent, so the server's
        // connection is waiting or about to arrive. One is enough, and the listener is closed at
        // once.
        int dfd = accept(lfd, nullptr, nullptr);
        close(lfd);
        ASSERT_GE(dfd, 0);
        if (eprt) {
            std::string data;
            EXPECT_TRUE(ReadUntilClosed(dfd, &data, 5000));
            EXPECT_EQ(data, "payload");
        } else {
            EXPECT_TRUE(WriteAll(dfd, "uploaded bytes"));
        }
        // For the upload, closing is what marks the end of the data, so it has to come before
        // waiting for the final 226.
        close(dfd);
        EXPECT_EQ(ftp.ReadReply().code, 226);
    }
    EXPECT_EQ(fake.ReceivedData(), "uploaded bytes");
    EXPECT_TRUE(fake.Errors().empty());
}

TEST(FakeFtpServerTest, RecordsMismatchesAndDrops)
{
    FakeFtpServer fake;
    fake.Expect("USER ", "331 ok");
    fake.Expect("PASS ", "421 going away", FakeFtpServer::After::Close);
    ASSERT_TRUE(fake.Start());
    RawFtpSocket ftp(5000);
    ASSERT_TRUE(ftp.Connect(fake.Port()));
    ASSERT_EQ(ftp.ReadReply().code, 220);
    // A command that does not match gets 500 and is noted as an error but does not use up the
    // step, so the USER that follows still gets its 331.
    EXPECT_EQ(ftp.Command("PWD").code, 500);
    EXPECT_EQ(ftp.Command("USER x").code, 331);
    EXPECT_EQ(ftp.Command("PASS y").code, 421);
    std::string rest;
    EXPECT_TRUE(ReadUntilClosed(ftp.fd(), &rest, 5000)) << "the fake closed the connection";
    // Just the PWD counts; the closing after PASS was part of the script.
    ASSERT_EQ(fake.Errors().size(), 1u);
    EXPECT_NE(fake.Errors()[0].find("PWD"), std::string::npos);
}

TEST(FakeFtpServerTest, GreetingCanCloseOrStall)
{
    FakeFtpServer closing;
    closing.SetGreeting("421 Too many users", FakeFtpServer::After::Close);
    ASSERT_TRUE(closing.Start());
    RawFtpSocket a(5000);
    ASSERT_TRUE(a.Connect(closing.Port()));
    EXPECT_EQ(a.ReadReply().code, 421);
    // The reply arrives in full before the connection ends. The data is not needed, so null is
    // passed for it.
    EXPECT_TRUE(ReadUntilClosed(a.fd(), nullptr, 5000));

    FakeFtpServer stalling;
    stalling.SetGreeting("", FakeFtpServer::After::Stall);
    ASSERT_TRUE(stalling.Start());
    // The short limit is chosen because no reply is expected, and the test has to sit it out.
    RawFtpSocket b(200);
    ASSERT_TRUE(b.Connect(stalling.Port()));
    ASSERT_TRUE(b.SendLine("USER x"));
    // Waiting until the server has the command shows that the missing reply is due to the stall
    // and not to a command still on its way. ReadReply reports that as code 0.
    EXPECT_TRUE(stalling.WaitForCommands(1, 5000));
    EXPECT_EQ(b.ReadReply().code, 0) << "no reply while stalled";
    EXPECT_EQ(stalling.Commands(), std::vector<std::string>{"USER x"});
    // The destructors stop both servers even with a client still connected.
}

} // namespace
} // namespace tarvo::test
