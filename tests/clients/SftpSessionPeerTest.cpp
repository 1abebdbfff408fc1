// The SFTP client against OpenSSH's sshd and proftpd: host keys, every login
// kind, PWD and CWD.
#include <gtest/gtest.h>

#include <fstream>

#include "ConnectFailures.h"
#include "SftpClientFixture.h"
#include "sftp/CSshKeyBridge.h"

namespace tarvo::test {
namespace {

class SftpSession : public ::testing::Test {
protected:
    void Start(SshPeerOptions options = {})
    {
        options.kind = kind;
        std::string why;
        if (!f.StartPeer(options, &why)) GTEST_SKIP() << why;
    }
    SshPeerKind kind = SshPeerKind::OpenSsh;
    SftpClientFixture f;
};

// What every server passes; key logins are OpenSSH's (SftpSession).
class SftpServerSession : public SftpSession, public ::testing::WithParamInterface<SshPeerKind> {
protected:
    SftpServerSession() { kind = GetParam(); }
};

TEST_P(SftpServerSession, UnknownHostKeyIsAskedWithFingerprintAndRemembered)
{
    Start();
    if (IsSkipped()) return;
    // "No": no connection, nothing remembered, no login attempted.
    f.Owner().answerer = [](const SftpQuestion&) { return std::make_pair(2u, std::string()); };
    ASSERT_TRUE(f.Connect(f.PeerAddress()));
    EXPECT_FALSE(f.Client().iConnected.Get());
    EXPECT_EQ(f.Client().iLastError, FtpAuthErr);
    ASSERT_EQ(f.QuestionCount(FtpAuthErr), 1);
    const std::string text = f.Owner().questions[0].text;
    EXPECT_NE(text.find("ssh-ed25519"), std::string::npos) << text;
    EXPECT_NE(text.find("SHA256:"), std::string::npos) << text;
    EXPECT_EQ(ReadTextFile(f.KnownHostsFile()), "");
    EXPECT_EQ(f.Peer().LogText().find("Accepted"), std::string::npos);

    // The fingerprint shown is the one ssh-keygen gives for the server's key.
    std::string out;
    int code = -1;
    const std::string pub = f.Work().File("host.pub");
    WriteTextFile(pub, f.Peer().HostPublicKey() + "\n");
    ASSERT_TRUE(RunProgram({FindProgram("ssh-keygen"), "-l", "-E", "sha256", "-f", pub}, "", &out, &code));
    const std::string expected =
        out.substr(out.find("SHA256:"), out.find(' ', out.find("SHA256:")) - out.find("SHA256:"));
    EXPECT_NE(text.find(expected), std::string::npos) << text << " / " << out;

    // "Yes": connected, and the key is in our known-hosts file in OpenSSH's form.
    f.Owner().answerer = nullptr;
    ASSERT_TRUE(f.ConnectAndLogin()) << f.TraceText();
    EXPECT_EQ(f.QuestionCount(FtpAuthErr), 2);
    const std::string known = ReadTextFile(f.KnownHostsFile());
    const std::string keyBody = f.Peer().HostPublicKey().substr(0, f.Peer().HostPublicKey().rfind(' '));
    EXPECT_NE(known.find("[127.0.0.1]:" + std::to_string(f.Peer().Port()) + " " + keyBody), std::string::npos)
        << known;

    // A later connection knows the key and asks nothing.
    f.NewClient();
    ASSERT_TRUE(f.ConnectAndLogin());
    EXPECT_EQ(f.QuestionCount(FtpAuthErr), 2);
}

TEST_P(SftpServerSession, ChangedHostKeyIsRefusedWithoutQuestion)
{
    Start();
    if (IsSkipped()) return;
    ASSERT_TRUE(f.ConnectAndLogin());
    const int port = f.Peer().Port();
    f.Client().Disconnect(true);
    f.Peer().ForgetHostKey();
    // The reinstalled server, on the same port when it is still free.
    std::string why;
    ASSERT_TRUE(f.Peer().Start()) << f.Peer().Error();
    if (f.Peer().Port() != port) {
        // Port taken in between: the entry for the old port is moved over.
        std::string known = ReadTextFile(f.KnownHostsFile());
        const std::string from = "]:" + std::to_string(port), to = "]:" + std::to_string(f.Peer().Port());
        known.replace(known.find(from), from.size(), to);
        WriteTextFile(f.KnownHostsFile(), known, 0600);
    }
    const int questionsBefore = f.QuestionCount(FtpAuthErr);
    f.NewClient();
    ASSERT_TRUE(f.Connect(f.PeerAddress()));
    EXPECT_FALSE(f.Client().iConnected.Get());
    EXPECT_EQ(f.Client().iLastError, FtpAuthErr);
    EXPECT_EQ(f.QuestionCount(FtpAuthErr), questionsBefore);
    EXPECT_NE(std::string(f.Client().iReply.Text()).find("has changed"), std::string::npos);
    EXPECT_NE(f.TraceText().find("has changed"), std::string::npos);
}

TEST_P(SftpServerSession, PasswordLoginThenPwdAndCwd)
{
    Start();
    if (IsSkipped()) return;
    ASSERT_TRUE(f.Peer().MakeDir("sub"));
    ASSERT_TRUE(f.ConnectAndLogin()) << f.TraceText();
    EXPECT_EQ(std::string(f.Client().iCurrentDir.Value), f.Peer().RootDir());
    EXPECT_NE(f.TraceText().find("LOGIN OK"), std::string::npos);

    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "sub"));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr);
    EXPECT_EQ(std::string(f.Client().iCurrentDir.Value), f.Peer().RootDir() + "/sub");
    ASSERT_TRUE(f.Run(WENX_CMD_PWD, ""));
    EXPECT_EQ(std::string(f.Client().iResultText.Value), f.Peer().RootDir() + "/sub");

    // A missing folder, or a file, leaves the working path as it was.
    ASSERT_TRUE(f.Peer().WriteFile("sub/file", "x"));
    for (const char* target : {"missing", "file"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(f.Run(WENX_CMD_CWD, target));
        EXPECT_EQ(f.Client().iLastError, FtpReplyErr);
        EXPECT_EQ(std::string(f.Client().iCurrentDir.Value), f.Peer().RootDir() + "/sub");
    }
    ASSERT_TRUE(f.Run(WENX_CMD_CDUP, ""));
    EXPECT_EQ(std::string(f.Client().iCurrentDir.Value), f.Peer().RootDir());
    EXPECT_FALSE(f.Client().iCurrentDirKnown);
    // ".." at the root stays at the root.
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/"));
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, ".."));
    EXPECT_EQ(std::string(f.Client().iCurrentDir.Value), "/");
    ASSERT_TRUE(f.Run(WENX_CMD_NOOP, ""));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr);
}

TEST_P(SftpServerSession, WrongPasswordIsDenied)
{
    Start();
    if (IsSkipped()) return;
    ASSERT_TRUE(f.Connect(f.PeerAddress()));
    ASSERT_TRUE(f.Login(f.Peer().User(), "not the password"));
    EXPECT_FALSE(f.Client().iLoggedIn.Get());
    EXPECT_EQ(f.Client().iLastError, FtpLogin5Err);
    EXPECT_NE(f.TraceText().find("LOGIN denied."), std::string::npos);
    // The refusal names the server, the user and the library's reason.
    const std::string text = ErrorText(f.Client());
    for (const std::string& part :
         {std::string("127.0.0.1"), f.Peer().User(), std::string("Authentication failed")})
        EXPECT_NE(text.find(part), std::string::npos) << text;
}

TEST_F(SftpSession, UnknownHostAndClosedPortNameWhatFailedAndWhy)
{
    ClosedPort closed;
    ASSERT_NE(closed.port, 0);
    for (const ConnectFailure& c : ConnectFailures(closed, ":22")) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(f.Connect(c.address));
        ExpectToldFailure(f.Client(), c);
    }
}

TEST_P(SftpServerSession, KeyboardInteractiveOnlyServerTakesThePassword)
{
    SshPeerOptions options;
    options.password = false;
    options.publicKey = false;
    Start(options);
    if (IsSkipped()) return;
    ASSERT_TRUE(f.ConnectAndLogin()) << f.TraceText() << f.Peer().LogText();
    EXPECT_NE(f.Peer().LogText().find("keyboard-interactive"), std::string::npos);
}

TEST_F(SftpSession, StoredKeyRoundTrip)
{
    SshPeerOptions options;
    options.password = false;
    options.keyboardInteractive = false;
    Start(options);
    if (IsSkipped()) return;
    const std::string keyFile = f.Peer().AuthorizeNewKey("ed25519", "key pass");
    ASSERT_FALSE(keyFile.empty());
    long id = 0;
    // Stored with a wrong pass phrase: the login asks for the right one.
    ASSERT_TRUE(f.Keys().StoreKey(keyFile, "wrong", "", &id));
    const std::string password = "mokt.ssh_key|" + std::to_string(id);
    f.Owner().answerer = [](const SftpQuestion& q) {
        if (q.code == FtpUserPassErr) return std::make_pair(1u, std::string("key pass"));
        return std::make_pair(1u, std::string());
    };
    ASSERT_TRUE(f.Connect(f.PeerAddress()));
    ASSERT_TRUE(f.Login(f.Peer().User(), password));
    EXPECT_TRUE(f.Client().iLoggedIn.Get()) << f.TraceText() << f.Peer().LogText();
    EXPECT_EQ(f.QuestionCount(FtpUserPassErr), 1);
    EXPECT_NE(f.Peer().LogText().find("Accepted publickey"), std::string::npos);

    // The typed pass phrase serves the rest of the run: no question the next time.
    f.NewClient();
    ASSERT_TRUE(f.Connect(f.PeerAddress()));
    ASSERT_TRUE(f.Login(f.Peer().User(), password));
    EXPECT_TRUE(f.Client().iLoggedIn.Get());
    EXPECT_EQ(f.QuestionCount(FtpUserPassErr), 1);

    f.Keys().RenameKey(id, "renamed");
    EXPECT_EQ(f.Keys().NameOf(id).value_or(""), "renamed");
    f.NewClient();
    ASSERT_TRUE(f.Connect(f.PeerAddress()));
    ASSERT_TRUE(f.Login(f.Peer().User(), password));
    EXPECT_TRUE(f.Client().iLoggedIn.Get());

    // A removed key: no key found, and no fall-back to a password.
    f.Keys().RemoveKey(id);
    f.NewClient();
    ASSERT_TRUE(f.Connect(f.PeerAddress()));
    ASSERT_TRUE(f.Login(f.Peer().User(), password));
    EXPECT_FALSE(f.Client().iLoggedIn.Get());
    EXPECT_EQ(f.Client().iLastError, FtpConnErr);
    // The store file never held the key or its pass phrase in clear.
    const std::string raw = ReadTextFile(f.Keys().FilePath());
    EXPECT_EQ(raw.find("OPENSSH"), std::string::npos);
    EXPECT_EQ(raw.find("key pass"), std::string::npos);
}

// What the README says: libssh2 1.10 signs RSA keys only with SHA-1
// ("ssh-rsa"), which OpenSSH 8.8 and later refuse; ed25519 and ECDSA work.
TEST_F(SftpSession, KeyTypesThatLogIn)
{
    SshPeerOptions options;
    options.password = false;
    options.keyboardInteractive = false;
    Start(options);
    if (IsSkipped()) return;
    const struct {
        const char* type;
        bool works;
    } cases[] = {{"ed25519", true}, {"ecdsa", true}, {"rsa", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        const std::string keyFile = f.Peer().AuthorizeNewKey(k.type, "");
        ASSERT_FALSE(keyFile.empty());
        long id = 0;
        ASSERT_TRUE(f.Keys().StoreKey(keyFile, "", k.type, &id));
        f.NewClient();
        ASSERT_TRUE(f.Connect(f.PeerAddress()));
        ASSERT_TRUE(f.Login(f.Peer().User(), "mokt.ssh_key|" + std::to_string(id)));
        EXPECT_EQ(f.Client().iLoggedIn.Get(), k.works) << f.TraceText();
        if (!k.works) {
            EXPECT_EQ(f.Client().iLastError, FtpAuthErr);
        }
    }
}

TEST_P(SftpServerSession, DisconnectWhileWaitingEndsTheCommand)
{
    Start();
    if (IsSkipped()) return;
    ASSERT_TRUE(f.ConnectAndLogin());
    // Disconnect from the owner's thread while a command may still run.
    ASSERT_TRUE(f.Client().DoCommand(WENX_CMD_NOOP, "", nullptr));
    f.Client().Disconnect(true);
    f.Pump();
    EXPECT_FALSE(f.Client().iConnected.Get());
    EXPECT_EQ(f.Client().iSession, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Servers, SftpServerSession, ::testing::ValuesIn(kSftpServers), ServerKindName);

} // namespace
} // namespace tarvo::test
