// A pane against sshd on loopback through the document: the unknown host
// key is asked about with its type and SHA-256 fingerprint ("Cancel" leaves
// the pane disconnected, "Connect" lists), and a dropped session connects
// again and returns to its folder.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include "DocumentFixture.h"
#include "EServerProtocol.h"
#include "Localization.h"
#include "services/QuestionButtons.h"
#include "SshPeer.h"
#include "sftp/SCFtpClient.h"

namespace tarvo::test {
namespace {

class DocumentSftpTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!SshPeer::Available(&why)) GTEST_SKIP() << why;
        ASSERT_TRUE(peer.Start()) << peer.Error();
        ASSERT_TRUE(peer.MakeDir("docs"));
        ASSERT_TRUE(peer.WriteFile("a.txt", "alpha"));
        ASSERT_TRUE(peer.WriteFile("docs/b.txt", "beta"));
        savedKnownHosts = SCFtpClient::KnownHostsPath();
        SCFtpClient::SetKnownHostsPath(hosts.File("known_hosts"));
    }
    void TearDown() override
    {
        if (!savedKnownHosts.empty()) SCFtpClient::SetKnownHostsPath(savedKnownHosts);
    }
    CServerInfo Record() const
    {
        CServerInfo server;
        server.iName = PStringCreateWithUTF8("sshd");
        server.iAddr = (peer.Host() + ":" + std::to_string(peer.Port())).c_str();
        server.iUser = peer.User().c_str();
        server.iPass = peer.Password().c_str();
        server.iProtocol = PROTOCOL_SFTP;
        return server;
    }
    // Connects the right pane, the host-key question answered with code.
    void Connect(int code)
    {
        asked.clear();
        f.sheets.questionAnswer = [this, code](const std::string& text, uint32_t) {
            asked.push_back(text);
            return code;
        };
        CServerInfo server = Record();
        f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
        ASSERT_TRUE(f.PumpUntil([&] {
            return f.right.iAsyncCommand == 0 && f.sheets.open == 0 && !f.right.iConnecting;
        })) << f.right.trace;
    }

    SshPeer peer;
    TempDir hosts{"tarvo-doc-hosts"};
    std::string savedKnownHosts;
    DocumentFixture f;
    std::vector<std::string> asked;
};

TEST_F(DocumentSftpTest, UnknownHostKeyIsAskedCancelRefusesConnectLists)
{
    Connect(2);
    // The host-key question, then the failure is told.
    ASSERT_GE(asked.size(), 1u) << f.right.trace;
    EXPECT_LE(asked.size(), 2u) << asked.back();
    const std::string& text = asked.front();
    EXPECT_NE(text.find("ssh-ed25519"), std::string::npos) << text;
    EXPECT_NE(text.find("SHA256:"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(peer.Port())), std::string::npos) << text;
    ASSERT_FALSE(f.sheets.shown.empty());
    EXPECT_EQ(f.sheets.shown.front().icon, kIconQuestion)
        << "the host-key question is a question, not an error";
    EXPECT_EQ(f.right.Type(), BT_LOCAL);
    EXPECT_TRUE(f.right.rows.empty());
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);

    Connect(1);
    ASSERT_EQ(asked.size(), 1u) << asked.back();
    ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
    EXPECT_EQ(f.right.Type(), BT_REMOTE) << f.right.trace;
    EXPECT_TRUE(f.right.HasRow("a.txt"));
    EXPECT_TRUE(f.right.HasRow("docs"));

    // The key is known now: connecting again asks nothing.
    f.doc->SetDisconnectedState(&f.right);
    Connect(2);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(f.right.Type(), BT_REMOTE) << f.right.trace;
}

// A refused password: the login sheet tells the refusal with the library's
// reason, and under it the pane says it is not connected and shows nothing
// of the session it had before.
TEST_F(DocumentSftpTest, AWrongPasswordIsToldAndLeavesThePaneNotConnected)
{
    Connect(1);
    ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
    ASSERT_TRUE(f.right.HasRow("a.txt"));
    f.sheets.hold = true;
    f.right.statuses.clear();
    CServerInfo server = Record();
    server.iPass = "not the password";
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.Count(ShownSheet::Login) == 1; })) << f.right.trace;
    const std::string told = f.sheets.shown.back().text;
    for (const std::string& part :
         {std::string("127.0.0.1"), peer.User(), std::string("Authentication failed")})
        EXPECT_NE(told.find(part), std::string::npos) << told;
    const std::vector<std::string>& statuses = f.right.statuses;
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), PLocalization::LookupUTF8("StatCON0")), 0)
        << "a pane says it is connected only once logged in";
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), PLocalization::LookupUTF8("StatNOTCONN"));
    EXPECT_TRUE(f.right.rows.empty()) << "the listing of the session before stayed";
}

TEST_F(DocumentSftpTest, DroppedSessionConnectsAgainAndReturnsToItsFolder)
{
    Connect(1);
    ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
    ASSERT_EQ(f.right.Type(), BT_REMOTE) << f.right.trace;
    FileInfoClass* docs = f.right.iListing.FindByName("docs");
    ASSERT_NE(docs, nullptr);
    const FileInfoClass entry(*docs);
    f.doc->GoRemoteFolderDown(&f.right, &entry);
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("b.txt"); }))
        << f.right.trace;
    const std::string folder = f.right.iRemotePath.toStdString();
    ROzoClient* before = f.right.iFtp.get();

    // The server drops the session; the listener stays.
    const std::set<pid_t> sessions = DescendantProcesses(peer.Pid());
    ASSERT_FALSE(sessions.empty());
    for (pid_t pid : sessions)
        kill(pid, SIGKILL);
    ASSERT_TRUE(peer.WriteFile("docs/c.txt", "gamma"));
    f.doc->RefreshBrowser(&f.right);
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("c.txt"); }))
        << f.right.trace;
    EXPECT_EQ(f.right.Type(), BT_REMOTE);
    EXPECT_EQ(f.right.iRemotePath.toStdString(), folder);
    EXPECT_EQ(f.right.iFtp.get(), before);
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 1); // only the first host-key question
    EXPECT_EQ(f.sheets.Count(ShownSheet::Login), 0);
}

} // namespace
} // namespace tarvo::test
