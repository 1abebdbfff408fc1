// Connect, login and reconnect against vsftpd, proftpd and pure-ftpd on
// loopback, in clear text and with explicit TLS; certificates that fail the
// check are refused until the user approves exactly that certificate.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "CServerInfo.h"
#include "FtpClientFixture.h"
#include "PeerUtil.h"
#include "TestCA.h"

namespace tarvo::test {
namespace {

// One run of a test: kind picks the server program. The tls flag picks the certificate in SetUp
// and the mode the tests connect in, so server and client agree.
struct PeerCase {
    FtpPeerKind kind;
    bool tls;
};

std::string CaseName(const testing::TestParamInfo<PeerCase>& info)
{
    std::string name = FtpPeer::KindName(info.param.kind);
    // Test names may hold only letters, digits and underscores, so hyphens go: a kind called
    // pure-ftpd with tls set would give pureftpd_Tls.
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name + (info.param.tls ? "_Tls" : "_Plain");
}

class FtpLoginPeerTest : public testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override
    {
        std::string why;
        const TestCertificate* certificate = GetParam().tls ? &TestCA::Shared().Good() : nullptr;
        // A server that can't be started skips the test instead of failing it. The macro also
        // returns, and gtest then leaves out the test body, so the tests can use f.Peer()
        // unchecked.
        if (!f.StartPeer(GetParam().kind, certificate, &why)) GTEST_SKIP() << why;
    }

    ROzoClient& c() { return f.Client(); }
    FtpClientFixture f;
};

TEST_P(FtpLoginPeerTest, ConnectsLogsInAndChangesFolders)
{
    ASSERT_TRUE(f.Peer()->MakeDir("sub"));
    ASSERT_TRUE(f.Connect(f.PeerAddress(), GetParam().tls));
    // The result of Connect isn't enough: it is also true when the certificate is refused, as the
    // certificate test below shows. The client's own state tells whether there is a session.
    ASSERT_TRUE(c().iConnected.Get()) << "error " << c().iLastError << "\n" << f.TraceText();
    // Compared in both modes, so a TLS run that quietly goes on in clear text fails too.
    EXPECT_EQ(c().iControlTlsReady, GetParam().tls);
    EXPECT_TRUE(f.Owner().questions.empty()) << "a trusted certificate asks nothing";

    ASSERT_TRUE(f.Login(f.Peer()->User(), f.Peer()->Password()));
    ASSERT_TRUE(c().iLoggedIn.Get()) << "error " << c().iLastError << "\n" << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_FALSE(c().iClearData);
    // Encrypting the control connection doesn't cover the data connections. PBSZ 0 followed by
    // PROT P asks the server to protect those as well.
    if (GetParam().tls) {
        EXPECT_TRUE(f.Traced("PBSZ 0"));
        EXPECT_TRUE(f.Traced("PROT P"));
    }

    EXPECT_EQ(f.RawCommand("PWD"), 257);
    EXPECT_EQ(f.RawCommand("CWD", "sub"), 250);
    EXPECT_EQ(f.RawCommand("PWD"), 257);
    // iReply holds the latest reply, so this has to follow the second PWD directly. Only "/sub" is
    // looked for, because the folder a login starts in may differ between servers.
    EXPECT_NE(std::string(c().iReply.Text()).find("/sub"), std::string::npos) << c().iReply.Text();

    // Checked last, so the trace searched includes the login and the commands after it.
    EXPECT_FALSE(f.Traced(f.Peer()->Password()));
}

TEST_P(FtpLoginPeerTest, WrongPasswordIsRefused)
{
    ASSERT_TRUE(f.Connect(f.PeerAddress(), GetParam().tls));
    ASSERT_TRUE(c().iConnected.Get());
    // Login returns true here although the server refuses the password. The refusal shows only in
    // iLoggedIn and iLastError.
    ASSERT_TRUE(f.Login(f.Peer()->User(), "not-the-password"));
    EXPECT_FALSE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iLastError, FtpLogin5Err) << f.TraceText();
}

TEST_P(FtpLoginPeerTest, ReconnectsAfterTheServerDropsTheSession)
{
    ASSERT_TRUE(f.ConnectAndLogin(GetParam().tls)) << "error " << c().iLastError << "\n" << f.TraceText();
    // Taken after the login, when the server has a process for this session. The server's own
    // process isn't in the set and stays alive to accept the reconnect.
    const std::set<pid_t> sessions = DescendantProcesses(f.Peer()->Pid());
    ASSERT_FALSE(sessions.empty());
    for (pid_t pid : sessions)
        kill(pid, SIGKILL);
    // The signals take effect some time after kill returns. Without this wait the NOOP below could
    // still be answered by a living session.
    ASSERT_TRUE(WaitUntil([&] { return DescendantProcesses(f.Peer()->Pid()).empty(); }, 5000));
    // The old session is gone.
    EXPECT_EQ(f.RawCommand("NOOP"), 0);

    // A command finds the connection lost and reconnects on its own; its
    // parameters are kept.
    c().iParam1 = "first parameter";
    c().iParam2 = "second parameter";
    f.Provider().connRetry = 2;
    // No user or password is passed here, so the client has to log in again with what it kept from
    // the first login.
    ASSERT_TRUE(c().Reconnect(nullptr)) << "error " << c().iLastError << "\n" << f.TraceText();
    EXPECT_TRUE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iControlTlsReady, GetParam().tls);
    // Reconnecting logs in on the same client. These two checks catch a login that leaves its own
    // values in the parameters of the waiting command.
    EXPECT_STREQ(c().iParam1.Value, "first parameter");
    EXPECT_STREQ(c().iParam2.Value, "second parameter");
    EXPECT_TRUE(f.Traced("Server disconnected. Reconnecting..."));
    EXPECT_EQ(f.RawCommand("PWD"), 257);
    // By now the trace covers two logins, the second one made by the client itself.
    EXPECT_FALSE(f.Traced(f.Peer()->Password()));
}

TEST_P(FtpLoginPeerTest, ConnectForEntryFollowsTheRecord)
{
    CServerInfo record;
    record.iAddr = f.PeerAddress().c_str();
    record.iUser = f.Peer()->User().c_str();
    record.iPass = f.Peer()->Password().c_str();
    // The protocol is the only thing in this test that asks for TLS. ConnectForEntry gets no flag,
    // and the client's own one is cleared below.
    record.iProtocol = GetParam().tls ? PROTOCOL_FTPS : PROTOCOL_FTP;
    c().SetServerInfo(&record);
    c().iTlsActive = false; // a pooled client that never used TLS before
    ASSERT_TRUE(c().ConnectForEntry(nullptr)) << "error " << c().iLastError << "\n" << f.TraceText();
    EXPECT_TRUE(c().iLoggedIn.Get());
    EXPECT_EQ(c().iControlTlsReady, GetParam().tls);
    EXPECT_EQ(f.RawCommand("PWD"), 257);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, FtpLoginPeerTest,
    testing::Values(PeerCase{FtpPeerKind::Vsftpd, false}, PeerCase{FtpPeerKind::Vsftpd, true},
                    PeerCase{FtpPeerKind::Proftpd, false}, PeerCase{FtpPeerKind::Proftpd, true},
                    PeerCase{FtpPeerKind::PureFtpd, false}, PeerCase{FtpPeerKind::PureFtpd, true}),
    CaseName);

// ---------------------------------------------------------------- certificates

enum class BadCertificate { WrongName, SelfSigned, Expired };

// There is no tls flag as in PeerCase: these tests always connect with TLS, since a certificate is
// what they are about.
struct CertificateCase {
    FtpPeerKind kind;
    BadCertificate certificate;
};

class FtpLoginCertificateTest : public testing::TestWithParam<CertificateCase> {
protected:
    void SetUp() override
    {
        const TestCA& ca = TestCA::Shared();
        // Without the test certificates the test fails, while a server that can't start only skips
        // it. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_TRUE(ca.ok()) << ca.error();
        const TestCertificate* certificate = &ca.WrongName();
        if (GetParam().certificate == BadCertificate::SelfSigned)
            certificate = &ca.SelfSigned();
        else if (GetParam().certificate == BadCertificate::Expired)
            certificate = &ca.Expired();
        std::string why;
        if (!f.StartPeer(GetParam().kind, certificate, &why)) GTEST_SKIP() << why;
        // The lambda reads approve each time a question comes, so a test can change its mind
        // between two connects without setting a new answerer. Questions with another code get the
        // default answer.
        f.Owner().answerer = [this](const ClientQuestion& q) {
            ClientAnswer a;
            if (q.code == FtpAuthErr) a.code = approve ? WENX_ANSWER_REPLACE : WENX_ANSWER_CANCEL;
            return a;
        };
    }

    ROzoClient& c() { return f.Client(); }
    bool approve = false;
    FtpClientFixture f;
};

TEST_P(FtpLoginCertificateTest, IsRefusedUntilItsFingerprintIsApproved)
{
    // Refused: no login goes out, and the attempt is not repeated.
    ASSERT_TRUE(f.Connect(f.PeerAddress(), true));
    EXPECT_FALSE(c().iConnected.Get());
    EXPECT_EQ(c().iLastError, FtpAuthErr);
    // Exactly one question shows that the client didn't try again by itself. It is an ASSERT
    // because the next lines read questions[0].
    ASSERT_EQ(f.QuestionCount(FtpAuthErr), 1);
    EXPECT_NE(f.Owner().questions[0].text.find("SHA-256"), std::string::npos) << f.Owner().questions[0].text;
    EXPECT_NE(f.Owner().questions[0].text.find(std::to_string(f.Peer()->Port())), std::string::npos);
    // Login is called on purpose without a connection. The call itself succeeds, but no USER
    // command may reach the trace.
    ASSERT_TRUE(f.Login(f.Peer()->User(), f.Peer()->Password()));
    EXPECT_FALSE(c().iLoggedIn.Get());
    EXPECT_FALSE(f.Traced("USER "));

    // Approved: the session goes on.
    approve = true;
    ASSERT_TRUE(f.Connect(f.PeerAddress(), true));
    ASSERT_TRUE(c().iConnected.Get()) << "error " << c().iLastError << "\n" << f.TraceText();
    EXPECT_TRUE(c().iControlTlsReady);
    // The count went from 1 to 2: the earlier refusal wasn't remembered as an answer, so the same
    // certificate was asked about again.
    EXPECT_EQ(f.QuestionCount(FtpAuthErr), 2);
    ASSERT_TRUE(f.Login(f.Peer()->User(), f.Peer()->Password()));
    EXPECT_TRUE(c().iLoggedIn.Get()) << "error " << c().iLastError << "\n" << f.TraceText();

    // Remembered for this host and port: no question the next time.
    approve = false;
    // Ends the approved session so that the next Connect has to check the certificate anew. With
    // approve false again, a further question would be answered with cancel and the connect would
    // fail.
    c().Disconnect(true);
    ASSERT_TRUE(f.Connect(f.PeerAddress(), true));
    EXPECT_TRUE(c().iConnected.Get());
    EXPECT_EQ(f.QuestionCount(FtpAuthErr), 2);
}

std::string CertificateCaseName(const testing::TestParamInfo<CertificateCase>& info)
{
    std::string name = FtpPeer::KindName(info.param.kind);
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    switch (info.param.certificate) {
    case BadCertificate::WrongName:
        return name + "_WrongName";
    case BadCertificate::SelfSigned:
        return name + "_SelfSigned";
    case BadCertificate::Expired:
        return name + "_Expired";
    }
    // Each enumerator returns above. This line is reached only by a value outside the enum and
    // keeps the function from ending without a result.
    return name;
}

// Vsftpd gets all three kinds of bad certificate, the other two servers one each, which makes five
// runs instead of nine.
INSTANTIATE_TEST_SUITE_P(Certificates, FtpLoginCertificateTest,
                         testing::Values(CertificateCase{FtpPeerKind::Vsftpd, BadCertificate::WrongName},
                                         CertificateCase{FtpPeerKind::Vsftpd, BadCertificate::SelfSigned},
                                         CertificateCase{FtpPeerKind::Vsftpd, BadCertificate::Expired},
                                         CertificateCase{FtpPeerKind::Proftpd, BadCertificate::SelfSigned},
                                         CertificateCase{FtpPeerKind::PureFtpd, BadCertificate::Expired}),
                         CertificateCaseName);

} // namespace
} // namespace tarvo::test
