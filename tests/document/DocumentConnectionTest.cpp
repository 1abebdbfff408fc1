// The road of one request against real servers on loopback: connect (the
// login question answered), list, down and up, refresh after a change; a
// refused certificate; a dropped connection; stop.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "DocumentFixture.h"
#include "EServerProtocol.h"
#include "FakeFtpServer.h"
#include "FtpPeer.h"
#include "Localization.h"
#include "TestCA.h"

namespace tarvo::test {
namespace {

class DocumentPeerTest : public testing::Test {
protected:
    void StartVsftpd(const FtpPeerOptions& options = {})
    {
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        peer = std::make_unique<FtpPeer>(FtpPeerKind::Vsftpd);
        ASSERT_TRUE(peer->Start(options)) << peer->Error();
        ASSERT_TRUE(peer->MakeDir("docs"));
        ASSERT_TRUE(peer->MakeDir("docs/sub"));
        ASSERT_TRUE(peer->WriteFile("a.txt", "alpha"));
        ASSERT_TRUE(peer->WriteFile("docs/b.txt", "beta"));
    }
    // Connects the right pane with an empty user name, so that the server
    // record's login is asked for and answered with the test account.
    void ConnectAskingForLogin()
    {
        f.sheets.loginAnswer = {1, peer->User(), peer->Password()};
        CServerInfo server = RecordFor(peer->Host(), peer->Port(), "", "");
        f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
        ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
        ASSERT_EQ(f.right.Type(), BT_REMOTE) << f.right.trace;
    }

    DocumentFixture f;
    std::unique_ptr<FtpPeer> peer;
};

TEST_F(DocumentPeerTest, ConnectsListsGoesDownAndUpAndRefreshesAfterAChange)
{
    StartVsftpd();
    if (IsSkipped()) return;
    ConnectAskingForLogin();
    EXPECT_EQ(f.sheets.Count(ShownSheet::Login), 1);
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
    EXPECT_EQ(f.right.iRemotePath, "/");
    EXPECT_TRUE(f.right.HasRow("a.txt"));
    EXPECT_TRUE(f.right.HasRow("docs"));
    EXPECT_FALSE(f.right.iLocked);
    // The answered login went into the pane's record.
    EXPECT_STREQ(f.right.iConnectInfo.iUser.Value, peer->User().c_str());

    FileInfoClass* docs = f.right.iListing.FindByName("docs");
    ASSERT_NE(docs, nullptr);
    const FileInfoClass entry(*docs);
    f.doc->GoRemoteFolderDown(&f.right, &entry);
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.iRemotePath == "/docs"; }))
        << f.right.trace;
    EXPECT_TRUE(f.right.HasRow("b.txt"));
    EXPECT_TRUE(f.right.HasRow("sub"));
    EXPECT_FALSE(f.right.HasRow("a.txt"));
    EXPECT_EQ(f.right.iSelectRemoteOn, "..");

    ASSERT_TRUE(f.doc->GoRemoteFolderUp(&f.right));
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.iRemotePath == "/"; }))
        << f.right.trace;
    EXPECT_TRUE(f.right.HasRow("docs"));
    // Back up, the folder just left is the row to select.
    EXPECT_EQ(f.right.iSelectRemoteOn, "docs");

    ASSERT_TRUE(peer->WriteFile("new.txt", "fresh"));
    EXPECT_FALSE(f.right.HasRow("new.txt"));
    f.doc->RefreshBrowser(&f.right);
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("new.txt"); }))
        << f.right.trace;
    EXPECT_TRUE(f.right.HasRow("a.txt"));
    EXPECT_EQ(f.right.iRemotePath, "/");
    // No error was shown on the way.
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 0);
}

TEST_F(DocumentPeerTest, IdlePaneKeepsItsConnectionAlive)
{
    StartVsftpd();
    if (IsSkipped()) return;
    CServerInfo server = RecordFor(peer->Host(), peer->Port(), peer->User(), peer->Password());
    server.iKeepAlive = true;
    server.iKeepSec = 1;
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
    const std::string noop = PLocalization::LookupUTF8("StatNOOP");
    ASSERT_TRUE(f.PumpUntil(
        [&] {
            return std::find(f.right.statuses.begin(), f.right.statuses.end(), noop) !=
                       f.right.statuses.end() &&
                   f.right.iAsyncCommand == 0;
        },
        10000));
    EXPECT_EQ(f.right.Type(), BT_REMOTE);
    EXPECT_TRUE(f.right.HasRow("a.txt"));
    // A command of the user stops the timer; its completion arms it again.
    ASSERT_NE(f.right.iNoopTimer, nullptr);
    f.doc->RefreshBrowser(&f.right);
    EXPECT_EQ(f.right.iNoopTimer, nullptr);
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0; }));
    EXPECT_NE(f.right.iNoopTimer, nullptr);
}

TEST_F(DocumentPeerTest, LoginSheetCancelledLeavesThePaneDisconnected)
{
    StartVsftpd();
    if (IsSkipped()) return;
    f.sheets.loginAnswer = {2, "", ""};
    CServerInfo server = RecordFor(peer->Host(), peer->Port(), "", "");
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.Type() == BT_LOCAL && f.right.iAsyncCommand == 0; }))
        << f.right.trace;
    EXPECT_EQ(f.sheets.Count(ShownSheet::Login), 1);
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
    EXPECT_TRUE(f.right.rows.empty());
}

// While the login is asked for, the pane that showed a local folder shows
// none of it, names the server it connects to and never says "Connected".
TEST_F(DocumentPeerTest, WhileTheLoginIsAskedThePaneNamesItsServerAndIsNotConnected)
{
    StartVsftpd();
    if (IsSkipped()) return;
    TempDir local("tarvo-doc-local");
    std::ofstream(local.File("local-only.txt")) << "x";
    f.right.SetType(BT_LOCAL);
    ASSERT_TRUE(f.doc->FillFileListFromDir(&f.right, QString::fromStdString(local.path())));
    ASSERT_TRUE(f.right.HasRow("local-only.txt"));
    f.sheets.hold = true;
    CServerInfo server = RecordFor(peer->Host(), peer->Port(), "", "");
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.Count(ShownSheet::Login) == 1; })) << f.right.trace;
    EXPECT_TRUE(f.right.rows.empty()) << "the local folder's rows stayed";
    const std::vector<std::string>& statuses = f.right.statuses;
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), PLocalization::LookupUTF8("StatCON0")), 0);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Connecting to loopback…"), statuses.end());
    EXPECT_NE(f.right.statuses.back(), PLocalization::LookupUTF8("StatCON0"));
}

TEST_F(DocumentPeerTest, UntrustedCertificateAnsweredNoLeavesThePaneDisconnected)
{
    const TestCA& ca = TestCA::Shared();
    ASSERT_TRUE(ca.ok()) << ca.error();
    FtpPeerOptions options;
    options.explicitTls = true;
    options.certFile = ca.SelfSigned().chainFile;
    options.keyFile = ca.SelfSigned().keyFile;
    StartVsftpd(options);
    if (IsSkipped()) return;
    std::string asked;
    f.sheets.questionAnswer = [&](const std::string& text, uint32_t) {
        if (asked.empty()) asked = text;
        return 2;
    };
    CServerInfo server = RecordFor(peer->Host(), peer->Port(), peer->User(), peer->Password());
    server.iProtocol = PROTOCOL_FTPS;
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.PumpUntil([&] {
        return !asked.empty() && f.right.iAsyncCommand == 0 && f.sheets.open == 0;
    })) << f.right.trace;
    // The question names host, port and the certificate's fingerprint.
    EXPECT_NE(asked.find("127.0.0.1:" + std::to_string(peer->Port())), std::string::npos) << asked;
    EXPECT_NE(asked.find("SHA-256"), std::string::npos) << asked;
    EXPECT_EQ(f.right.Type(), BT_LOCAL);
    EXPECT_TRUE(f.right.rows.empty());
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
    // Nothing was logged in: the refused certificate ended the connection.
    EXPECT_EQ(f.right.trace.find("USER"), std::string::npos) << f.right.trace;
}

TEST_F(DocumentPeerTest, DroppedConnectionReconnectsAndReturnsToItsFolder)
{
    StartVsftpd();
    if (IsSkipped()) return;
    ConnectAskingForLogin();
    FileInfoClass* docs = f.right.iListing.FindByName("docs");
    ASSERT_NE(docs, nullptr);
    const FileInfoClass entry(*docs);
    f.doc->GoRemoteFolderDown(&f.right, &entry);
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.iRemotePath == "/docs"; }));
    ROzoClient* before = f.right.iFtp.get();

    // The server drops the session: its session processes end, the
    // listener stays.
    const std::set<pid_t> sessions = DescendantProcesses(peer->Pid());
    ASSERT_FALSE(sessions.empty());
    for (pid_t pid : sessions)
        kill(pid, SIGKILL);
    ASSERT_TRUE(peer->WriteFile("docs/c.txt", "gamma"));

    f.doc->RefreshBrowser(&f.right);
    ASSERT_TRUE(f.PumpUntil([&] {
        return f.right.iAsyncCommand == 0 && f.right.iRemotePath == "/docs" && f.right.HasRow("c.txt");
    })) << f.right.trace;
    EXPECT_EQ(f.right.Type(), BT_REMOTE);
    EXPECT_TRUE(f.right.HasRow("b.txt"));

    // Dropped again, while the pane enters a folder: the pane connects
    // again, goes back to its folder and then runs the interrupted change.
    const std::set<pid_t> again = DescendantProcesses(peer->Pid());
    ASSERT_FALSE(again.empty());
    for (pid_t pid : again)
        kill(pid, SIGKILL);
    FileInfoClass* sub = f.right.iListing.FindByName("sub");
    ASSERT_NE(sub, nullptr);
    const FileInfoClass subEntry(*sub);
    f.doc->GoRemoteFolderDown(&f.right, &subEntry);
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.iRemotePath == "/docs/sub"; }))
        << f.right.trace;
    EXPECT_EQ(f.right.Type(), BT_REMOTE);
    // The same client connected again, without asking for the login again.
    EXPECT_EQ(f.right.iFtp.get(), before);
    EXPECT_EQ(f.sheets.Count(ShownSheet::Login), 1);
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 0);
    EXPECT_EQ(f.right.iConnectType, CT_RECONNECT) << f.right.trace;
}

TEST(DocumentStopTest, StopEndsARunningListingAtOnce)
{
    DocumentFixture f;
    FakeFtpServer fake;
    ExpectUnixLogin(fake);
    fake.Expect("FEAT", "211 no features");
    fake.ExpectPasv();
    // The server holds the listing back until the client gives it up.
    fake.Expect("LIST", "");
    fake.Expect("", "426 Listing aborted\n226 ABOR successful");
    fake.SetFallback("200 ok");
    ASSERT_TRUE(fake.Start());
    CServerInfo server = RecordFor("127.0.0.1", fake.Port(), "u", "p");
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.PumpUntil([&] {
        const auto sent = fake.Commands();
        return f.right.iAsyncCommand == WENX_CMD_LIST && !sent.empty() && sent.back().rfind("LIST", 0) == 0;
    })) << f.right.trace;
    EXPECT_TRUE(f.doc->BrowserCanBeStopped(&f.right));

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(f.doc->Stop(&f.right));
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0; }, 5000)) << f.right.trace;
    // Well within one reply wait of the server (20 s here).
    EXPECT_LT(clock.elapsed(), 3000);
    f.Pump();
    // A stop is never followed by a reconnection.
    EXPECT_EQ(f.right.Type(), BT_LOCAL);
    EXPECT_EQ(f.right.iAsyncCommand, 0);
    EXPECT_NE(f.right.trace.find("Stopped by the user."), std::string::npos) << f.right.trace;
}

} // namespace
} // namespace tarvo::test
