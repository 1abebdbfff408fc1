// Commands asked of a side while its client runs another: a refresh waits
// for the running listing and runs after it, repeated refreshes run once,
// different commands run in the order asked, and a command that cannot
// wait says so in the side's status line. A scripted server on loopback
// answers in the order the script gives, so an extra or a missing listing,
// or a command out of order, shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "DocumentFixture.h"
#include "FakeFtpServer.h"
#include "Localization.h"

namespace tarvo::test {
namespace {

class BusySideTest : public testing::Test {
protected:
    void SetUp() override
    {
        ExpectUnixLogin(fake);
        fake.Expect("FEAT", "211 no features");
        ExpectListing("-rw-r--r-- 1 u g 3 Jan 1 2020 a.txt\r\n");
    }
    void ExpectListing(const std::string& rows)
    {
        fake.ExpectPasv();
        fake.ExpectTransfer("LIST", rows);
    }
    // A refresh asks for the folder first.
    void ExpectRefresh(const std::string& rows)
    {
        fake.Expect("PWD", "257 \"/\" is current");
        ExpectListing(rows);
    }
    // Connects the right side and waits until it has listed its folder.
    void Connect()
    {
        fake.SetFallback("257 \"/\" is current");
        ASSERT_TRUE(fake.Start());
        CServerInfo server = RecordFor("127.0.0.1", fake.Port(), "u", "p");
        f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
        ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
        ASSERT_TRUE(f.right.HasRow("a.txt")) << f.right.trace;
    }
    // Until the script is used up and the side runs nothing.
    void WaitForTheScript()
    {
        ASSERT_TRUE(f.PumpUntil([&] { return fake.ScriptDone() && f.right.iAsyncCommand == 0; }))
            << f.right.trace;
        // Nothing more was sent after the script: no command ran twice.
        f.PumpUntil([] { return false; }, 300);
        EXPECT_TRUE(fake.Errors().empty()) << fake.Errors().front();
        EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 0) << f.right.trace;
    }
    size_t Listings() const
    {
        const std::vector<std::string> sent = fake.Commands();
        return static_cast<size_t>(std::count_if(
            sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("LIST", 0) == 0; }));
    }

    DocumentFixture f;
    FakeFtpServer fake;
};

// Refreshes asked while a refresh runs, once or three times: one more
// listing runs after it, and the pane shows that one.
class RepeatedRefresh : public BusySideTest, public testing::WithParamInterface<int> {};

TEST_P(RepeatedRefresh, RunsOnceAfterTheRunningListing)
{
    ExpectRefresh("-rw-r--r-- 1 u g 3 Jan 1 2020 a.txt\r\n");
    ExpectRefresh("-rw-r--r-- 1 u g 3 Jan 1 2020 a.txt\r\n-rw-r--r-- 1 u g 3 Jan 1 2020 b.txt\r\n");
    Connect();
    if (HasFatalFailure()) return;

    f.doc->RefreshBrowser(&f.right);
    ASSERT_EQ(f.right.iAsyncCommand, WENX_CMD_REFRESH);
    for (int i = 0; i < GetParam(); ++i)
        f.doc->RefreshBrowser(&f.right, true);
    WaitForTheScript();
    EXPECT_EQ(Listings(), 3u) << "the connection's, the running one and one more";
    EXPECT_TRUE(f.right.HasRow("b.txt")) << "the last listing is shown";
}

INSTANTIATE_TEST_SUITE_P(AskedOnceOrThreeTimes, RepeatedRefresh, testing::Values(1, 3));

TEST_F(BusySideTest, TwoDifferentCommandsAskedWhileAListingRunsRunInOrder)
{
    ExpectRefresh("drwxr-xr-x 2 u g 4096 Jan 1 2020 docs\r\n");
    fake.Expect("CWD /docs", "250 in docs");
    ExpectListing("drwxr-xr-x 2 u g 4096 Jan 1 2020 sub\r\n");
    fake.Expect("CWD /docs/sub", "250 in sub");
    ExpectListing("-rw-r--r-- 1 u g 3 Jan 1 2020 deep.txt\r\n");
    Connect();
    if (HasFatalFailure()) return;

    f.doc->RefreshBrowser(&f.right);
    ASSERT_EQ(f.right.iAsyncCommand, WENX_CMD_REFRESH);
    f.doc->SwitchToVisitedRemoteFolder("/docs", &f.right);
    f.doc->SwitchToVisitedRemoteFolder("/docs/sub", &f.right);
    WaitForTheScript();
    EXPECT_EQ(f.right.iRemotePath, "/docs/sub") << f.right.trace;
    EXPECT_TRUE(f.right.HasRow("deep.txt"));
}

TEST_F(BusySideTest, ACommandThatCannotWaitSaysSoInTheStatusLine)
{
    ExpectRefresh("-rw-r--r-- 1 u g 3 Jan 1 2020 a.txt\r\n");
    Connect();
    if (HasFatalFailure()) return;

    f.doc->RefreshBrowser(&f.right);
    ASSERT_EQ(f.right.iAsyncCommand, WENX_CMD_REFRESH);
    const std::string busy = PLocalization::LookupUTF8("StatBUSY");
    ASSERT_NE(busy, "StatBUSY") << "the status text is in the table";
    // The keep-alive is skipped without a word: its timer fires again.
    EXPECT_FALSE(f.doc->BeginAsyncCommand(WENX_CMD_NOOP, nullptr, &f.right));
    EXPECT_EQ(std::count(f.right.statuses.begin(), f.right.statuses.end(), busy), 0);
    // A login cannot wait behind the listing.
    const char* login[3] = {"u", "p", ""};
    EXPECT_FALSE(f.doc->BeginAsyncCommand(WENX_CMD_LOGIN, login, &f.right));
    EXPECT_EQ(f.right.statuses.back(), busy);
    // Nor can a fetch into an editor, which sets what follows the running command.
    f.right.statuses.clear();
    FileInfoClass* a = f.right.iListing.FindByName("a.txt");
    ASSERT_NE(a, nullptr);
    f.doc->EditWithBBEdit(&f.right, false, {SPaneItem{"a.txt", FileInfoClass(*a)}});
    ASSERT_FALSE(f.right.statuses.empty());
    EXPECT_EQ(f.right.statuses.back(), busy);
    WaitForTheScript();
    EXPECT_EQ(Listings(), 2u);
}

TEST_F(BusySideTest, ADisconnectDropsWhatWaited)
{
    Connect();
    if (HasFatalFailure()) return;
    fake.SetFallback("502 Command not scripted");

    // The refresh starts; what waits behind it goes with the connection.
    f.doc->RefreshBrowser(&f.right);
    ASSERT_NE(f.right.iAsyncCommand, 0);
    f.doc->SwitchToVisitedRemoteFolder("/docs", &f.right);
    EXPECT_EQ(f.right.iWaitingCommands.Size(), 1u);
    f.doc->SetDisconnectedState(&f.right);
    EXPECT_TRUE(f.right.iWaitingCommands.Empty());
    f.PumpUntil([] { return false; }, 300);
    const std::vector<std::string> sent = fake.Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "CWD /docs"), 0);
}

} // namespace
} // namespace tarvo::test
