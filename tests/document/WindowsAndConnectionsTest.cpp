// Windows and connections: the same server, the neighbour
// window, favoured paths; a closing window answers its waiting question; a
// pane connected to a server is found by host, port, protocol and user.
#include <gtest/gtest.h>

#include <ostream>

#include "DocumentFixture.h"
#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "document/NConnectionWindows.h"
#include "document/ServerMatch.h"

namespace tarvo::test {
namespace {

// Fills only the fields the match table varies. A port is not a field of its own here: it stays
// inside the address text, as in "ftp.example.org:2121".
CServerInfo Server(const char* addr, const char* user, int16_t protocol = PROTOCOL_FTP)
{
    CServerInfo server;
    server.iAddr = addr;
    server.iUser = user;
    server.iProtocol = protocol;
    return server;
}

// One row of the table: two servers and whether SameServer must take them for one. The name and
// protocol fields stand in the order in which Server takes them.
struct MatchCase {
    const char* a;
    const char* userA;
    int16_t protocolA;
    const char* b;
    const char* userB;
    int16_t protocolB;
    bool same;
};

// Field by field: printed as raw bytes, the padding would be read
// uninitialised.
void PrintTo(const MatchCase& c, std::ostream* os)
{
    *os << c.a << " " << c.userA << " " << c.protocolA << " / " << c.b << " " << c.userB << " "
        << c.protocolB;
}

class ServerMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(ServerMatchTest, SameHostPortProtocolAndUser)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(SameServer(Server(c.a, c.userA, c.protocolA), Server(c.b, c.userB, c.protocolB)), c.same)
        << c.a << " / " << c.b;
}

// A missing port counts as the default of the protocol: 21 in the rows with protocol 0, 22 in the
// row with protocol 1. So "FTP.Example.org" equals "ftp.example.org:21", with case ignored in the
// host, while port 2121 differs. An empty user matches another empty user but not "anna". The last
// row has colons inside the brackets as well as before the port.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerMatchTest,
    testing::Values(MatchCase{"ftp.example.org", "anna", 0, "ftp.example.org", "anna", 0, true},
                    MatchCase{"FTP.Example.org", "anna", 0, "ftp.example.org:21", "anna", 0, true},
                    MatchCase{"ftp.example.org:2121", "anna", 0, "ftp.example.org", "anna", 0, false},
                    MatchCase{"ftp.example.org", "anna", 0, "ftp.example.org", "bert", 0, false},
                    MatchCase{"ftp.example.org", "", 0, "ftp.example.org", "anna", 0, false},
                    MatchCase{"ftp.example.org", "", 0, "ftp.example.org", "", 0, true},
                    MatchCase{"ftp.example.org", "anna", 0, "ftp.example.org", "anna", 2, false},
                    MatchCase{"host.example.org", "anna", 1, "host.example.org:22", "anna", 1, true},
                    MatchCase{"ftp.example.org", "anna", 0, "ftp.example.net", "anna", 0, false},
                    MatchCase{"[::1]:2121", "anna", 0, "[::1]:2121", "anna", 0, true}));

TEST(ConnectionWindowsTest, NeighbourToTheRight)
{
    // The result is an index into the list. From 100 the nearest larger value is 300, at index 1,
    // although 400 comes first. With nothing beyond 100 the answer is still index 0, while an
    // empty list or a lone 10000 gives -1.
    EXPECT_EQ(NConnectionWindows::BrowserToTheRight({400, 300}, 100), 1);
    EXPECT_EQ(NConnectionWindows::BrowserToTheRight({50, 80}, 100), 0);
    EXPECT_EQ(NConnectionWindows::BrowserToTheRight({}, 100), -1);
    EXPECT_EQ(NConnectionWindows::BrowserToTheRight({10000}, 100), -1);
}

TEST(ConnectionWindowsTest, FavoredPath)
{
    std::string dir;
    std::string select;
    NConnectionWindows::SplitFavoredPath("/a/b/c", false, dir, select);
    EXPECT_EQ(dir, "/a/b");
    EXPECT_EQ(select, "c");
    // With true the whole path is the folder. The variable select still holds "c" from the call
    // before, so the empty result shows that the function clears it.
    NConnectionWindows::SplitFavoredPath("/a/b/c", true, dir, select);
    EXPECT_EQ(dir, "/a/b/c");
    EXPECT_EQ(select, "");
    // The parent of a top-level name is "/" and not an empty string.
    NConnectionWindows::SplitFavoredPath("/top", false, dir, select);
    EXPECT_EQ(dir, "/");
    EXPECT_EQ(select, "top");
}

// Runs the document against a real vsftpd. The peer is declared after the document fixture and is
// therefore destroyed first.
class ConnectedWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        // A skip here leaves peer null. GoogleTest then does not run the test body, which would
        // dereference it.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        peer = std::make_unique<FtpPeer>(FtpPeerKind::Vsftpd);
        ASSERT_TRUE(peer->Start()) << peer->Error();
        ASSERT_TRUE(peer->WriteFile("a.txt", "alpha"));
    }
    // Needs a started peer, because the port is read from it. The password is the peer's own
    // whatever user is asked for, so two records can differ in the user alone.
    CServerInfo Record(const std::string& user) const
    {
        CServerInfo server;
        server.iAddr = (peer->Host() + ":" + std::to_string(peer->Port())).c_str();
        server.iUser = user.c_str();
        server.iPass = peer->Password().c_str();
        return server;
    }

    DocumentFixture f;
    std::unique_ptr<FtpPeer> peer;
};

TEST_F(ConnectedWindowTest, ClosingWindowAnswersItsWaitingQuestion)
{
    // The held sheet keeps the question of the login without a user open, so that the window
    // closes while the worker still waits for an answer.
    f.sheets.hold = true;
    CServerInfo server = Record("");
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.PumpUntil([&] { return f.doc->WaitingQuestions() == 1; })) << f.right.trace;
    ROzoClient* client = f.right.iFtp.get();
    ASSERT_TRUE(f.doc->WindowShouldClose());
    // Nothing is pumped between the close and this check: the question must be answered inside
    // WindowShouldClose itself.
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
    // The worker got its answer (2) and ended the login.
    ASSERT_TRUE(f.PumpUntil([&] { return client->iCommand.Get() == WENX_CMD_NONE; }, 5000));
    // The login flag is read only after the worker has finished, so a late success could not slip
    // past the check.
    client->WaitForFinish();
    EXPECT_FALSE(client->iLoggedIn.Get());
}

TEST_F(ConnectedWindowTest, ConnectionFoundByHostPortProtocolAndUserAndLentToTheQueue)
{
    if (IsSkipped()) return;
    CServerInfo server = Record(peer->User());
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
    ASSERT_EQ(f.right.Type(), BT_REMOTE);

    // The full record finds the pane. Each probe after it changes one thing, the user, then the
    // port by one, then the protocol, and must find nothing.
    EXPECT_EQ(f.doc->IsConnectedWithReady(server, true, nullptr), &f.right);
    EXPECT_EQ(f.doc->IsConnectedWithReady(Record("someone-else"), true, nullptr), nullptr);
    CServerInfo otherPort = server;
    otherPort.iAddr = (peer->Host() + ":" + std::to_string(peer->Port() + 1)).c_str();
    EXPECT_EQ(f.doc->IsConnectedWithReady(otherPort, true, nullptr), nullptr);
    CServerInfo withTls = server;
    withTls.iProtocol = PROTOCOL_FTPS;
    EXPECT_EQ(f.doc->IsConnectedWithReady(withTls, true, nullptr), nullptr);
    // The right pane already holds a connection and the left one has none.
    EXPECT_FALSE(f.doc->AllowNewConnection(&f.right));
    EXPECT_TRUE(f.doc->AllowNewConnection(&f.left));

    NConnectionWindows windows;
    windows.iDocuments = {f.doc.get()};
    EXPECT_EQ(windows.FindActiveConnection(server, "/"), &f.right);
    // The client changes owner: the caller gets the connected one, and the pane is left with
    // another client, so its iFtp is never null here. The pane notes the lent folder, "/", in
    // iStolenFtpWithPath.
    std::unique_ptr<ROzoClient> taken = windows.TryToGrabClient(server);
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->iConnected.Get());
    EXPECT_EQ(f.right.iStolenFtpWithPath, "/");
    ASSERT_NE(f.right.iFtp, nullptr);
    EXPECT_NE(f.right.iFtp.get(), taken.get());
    // The pane is not lent twice.
    EXPECT_EQ(windows.TryToGrabClient(server), nullptr);
    // The taker owns the connection now and ends it itself, while the peer and the document still
    // exist.
    taken->Disconnect(true);
    f.Pump();
}

} // namespace
} // namespace tarvo::test
