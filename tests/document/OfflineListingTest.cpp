// The offline listing cache in a connection window: a folder change shows
// the cached rows of its target before the server answers, and the
// server's listing after; the preference turns that off; a failed listing
// takes its folder's cached listing away; a connection that breaks under
// a cached folder returns to the client's own; S3 never answers from the
// cache; a Dropbox login forgets what the cache held of the account.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>

#include "DBOfflineBrowser.h"
#include "CloudDocumentScope.h"
#include "DocumentFixture.h"
#include "DropboxStub.h"
#include "EServerProtocol.h"
#include "FakeBrowser.h"
#include "FakeFtpServer.h"
#include "FtpPeer.h"
#include "Localization.h"
#include "MotoPeer.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "cloud/CloudSettings.h"
#include "tests/window/TestPrefs.h"
#include "CloudClientMakers.h"
#include "NClientFactory.h"

namespace tarvo::test {
namespace {

// A preferences object for the test's lifetime, with offline browsing set.
class TestPrefs {
public:
    explicit TestPrefs(bool offline)
    {
        MakeTestPrefs(home, secrets, defaults, prefs);
        prefs->SetOfflineBrws(offline);
    }
    TempDir home{"tarvo-offline-prefs"};
    std::unique_ptr<foundation::SecretStore> secrets;
    std::unique_ptr<foundation::UserDefaults> defaults;
    std::unique_ptr<NPrefs> prefs;
};

class OfflineListingTest : public testing::Test {
protected:
    void StartVsftpd()
    {
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        peer = std::make_unique<FtpPeer>(FtpPeerKind::Vsftpd);
        ASSERT_TRUE(peer->Start()) << peer->Error();
        ASSERT_TRUE(peer->MakeDir("a"));
        ASSERT_TRUE(peer->MakeDir("a/b"));
        ASSERT_TRUE(peer->WriteFile("top.txt", "top"));
        ASSERT_TRUE(peer->WriteFile("a/two.txt", "two"));
        ASSERT_TRUE(peer->WriteFile("a/b/one.txt", "one"));
    }
    void Connect()
    {
        CServerInfo server = RecordFor(peer->Host(), peer->Port(), peer->User(), peer->Password());
        f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
        ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
        ASSERT_EQ(f.right.iRemotePath, "/") << f.right.trace;
    }
    void Enter(const char* name, const QString& path)
    {
        FileInfoClass* row = f.right.iListing.FindByName(name);
        ASSERT_NE(row, nullptr) << name;
        const FileInfoClass entry(*row);
        f.doc->GoRemoteFolderDown(&f.right, &entry);
        ASSERT_NE(f.right.iAsyncCommand, 0);
        expectedPath = path;
    }
    void Up(const QString& path)
    {
        ASSERT_TRUE(f.doc->GoRemoteFolderUp(&f.right));
        expectedPath = path;
    }
    void WaitThere()
    {
        ASSERT_TRUE(f.PumpUntil([&] {
            return f.right.iAsyncCommand == 0 && f.right.iRemotePath == expectedPath;
        })) << f.right.trace;
    }
    // Connected, and /a and /a/b were listed once (and so cached).
    void VisitAB()
    {
        Connect();
        Enter("a", "/a");
        WaitThere();
        Enter("b", "/a/b");
        WaitThere();
        ASSERT_TRUE(f.right.HasRow("one.txt"));
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows = f.right.rows;
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    DocumentFixture f;
    std::unique_ptr<FtpPeer> peer;
    QString expectedPath;
};

TEST_F(OfflineListingTest, FolderChangeShowsCachedRowsAtOnceThenTheServersListing)
{
    StartVsftpd();
    if (IsSkipped()) return;
    VisitAB();
    ASSERT_TRUE(peer->WriteFile("a/b/fresh.txt", "fresh"));

    // Up: the cached rows of /a, while the server has not answered yet.
    Up("/a");
    EXPECT_EQ(f.right.iAsyncCommand, WENX_CMD_CDUP);
    EXPECT_EQ(f.right.iRemotePath, "/a");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b", "two.txt"}));
    EXPECT_NE(f.right.iListing.FindByName(".."), nullptr);
    WaitThere();
    EXPECT_TRUE(f.right.HasRow("b"));
    EXPECT_EQ(f.right.iSelectRemoteOn, "b");

    // Down again: the cached /a/b has no fresh.txt; the server's has.
    Enter("b", "/a/b");
    EXPECT_EQ(f.right.iAsyncCommand, WENX_CMD_CWD);
    EXPECT_EQ(f.right.iRemotePath, "/a/b");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"one.txt"}));
    WaitThere();
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.HasRow("fresh.txt"); }, 5000)) << f.right.trace;
    EXPECT_TRUE(f.right.HasRow("one.txt"));
    EXPECT_EQ(f.right.iRemotePath, "/a/b");
    EXPECT_FALSE(f.right.iLocked);

    // Up to the root: its cached listing has no ".." entry.
    Up("/a");
    WaitThere();
    Up("/");
    EXPECT_EQ(f.right.iRemotePath, "/");
    EXPECT_TRUE(f.right.HasRow("top.txt"));
    EXPECT_EQ(f.right.iListing.FindByName(".."), nullptr);
    WaitThere();
    EXPECT_TRUE(f.right.HasRow("a"));
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 0);
}

TEST_F(OfflineListingTest, PreferenceOffShowsNothingEarlyAndListsOnTheServer)
{
    StartVsftpd();
    if (IsSkipped()) return;
    TestPrefs prefs(false);
    VisitAB();
    ASSERT_TRUE(peer->WriteFile("a/b/fresh.txt", "fresh"));

    Up("/a");
    EXPECT_EQ(f.right.iRemotePath, "/a/b");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"one.txt"}));
    WaitThere();
    EXPECT_TRUE(f.right.HasRow("two.txt"));

    Enter("b", "/a/b");
    EXPECT_EQ(f.right.iRemotePath, "/a");
    EXPECT_TRUE(f.right.HasRow("two.txt"));
    WaitThere();
    // The listing came from the server, not from the cached /a/b.
    EXPECT_TRUE(f.right.HasRow("fresh.txt")) << f.right.trace;
    EXPECT_TRUE(f.right.HasRow("one.txt"));
}

TEST_F(OfflineListingTest, ConnectionDroppedUnderACachedFolderReturnsToTheClientsFolder)
{
    StartVsftpd();
    if (IsSkipped()) return;
    VisitAB();
    // A folder named as the one being entered, inside it: entering it by
    // mistake after the reconnection would show.
    ASSERT_TRUE(peer->MakeDir("a/b/b"));
    Up("/a");
    WaitThere();

    for (pid_t pid : DescendantProcesses(peer->Pid()))
        kill(pid, SIGKILL);
    Enter("b", "/a/b");
    EXPECT_EQ(f.right.iRemotePath, "/a/b");
    WaitThere();
    // Connected again in /a, the interrupted change went into /a/b.
    EXPECT_TRUE(f.right.HasRow("one.txt")) << f.right.trace;
    EXPECT_EQ(f.right.Type(), BT_REMOTE);
    EXPECT_EQ(f.right.iConnectType, CT_RECONNECT) << f.right.trace;
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 0);
}

// Replies no real server gives: a refused listing of a folder the client
// may enter, a refused move up. The fake server scripts them after a login
// in "/" and a visit to /sub, which leave both folders cached.
class OfflineListingFakeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ExpectUnixLogin(fake);
        fake.Expect("FEAT", "211 no features");
        fake.ExpectPasv();
        fake.ExpectTransfer(
            "LIST", "drwxr-xr-x 2 u g 4096 Jan 1 2020 sub\r\n-rw-r--r-- 1 u g 3 Jan 1 2020 a.txt\r\n");
        fake.Expect("CWD sub", "250 in sub");
        fake.ExpectPasv();
        fake.ExpectTransfer("LIST", "-rw-r--r-- 1 u g 3 Jan 1 2020 s.txt\r\n");
    }
    void ConnectAndEnterSub()
    {
        fake.SetFallback("200 ok");
        ASSERT_TRUE(fake.Start());
        CServerInfo server = RecordFor("127.0.0.1", fake.Port(), "u", "p");
        f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
        ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
        FileInfoClass* sub = f.right.iListing.FindByName("sub");
        ASSERT_NE(sub, nullptr);
        const FileInfoClass entry(*sub);
        f.doc->GoRemoteFolderDown(&f.right, &entry);
        ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("s.txt"); }))
            << f.right.trace;
        ASSERT_NE(f.right.iFtp->LookupOfflineListing("/").GetLength(), 0);
    }
    // Up: the cached root is shown at once; then the script runs out.
    void GoUpAndFinish()
    {
        ASSERT_TRUE(f.doc->GoRemoteFolderUp(&f.right));
        EXPECT_EQ(f.right.iRemotePath, "/");
        EXPECT_TRUE(f.right.HasRow("a.txt"));
        ASSERT_TRUE(f.PumpUntil([&] {
            return fake.ScriptDone() && f.right.iAsyncCommand == 0 && f.sheets.open == 0;
        })) << f.right.trace;
        EXPECT_TRUE(fake.Errors().empty()) << fake.Errors().front();
        ASSERT_EQ(f.sheets.Count(ShownSheet::Question), 1);
    }

    DocumentFixture f;
    FakeFtpServer fake;
};

TEST_F(OfflineListingFakeTest, FailedListingDropsTheCachedListingOfItsFolder)
{
    fake.Expect("CDUP", "250 up");
    fake.Expect("PWD", "257 \"/\" is current");
    fake.ExpectPasv();
    fake.Expect("LIST", "550 Permission denied");
    ConnectAndEnterSub();
    GoUpAndFinish();
    const std::string noList = PLocalization::LookupUTF8("MsgNoList");
    EXPECT_EQ(f.sheets.shown.back().text.rfind(noList, 0), 0u) << f.sheets.shown.back().text;
    // Neither the stale rows nor their cached listing are left.
    EXPECT_FALSE(f.right.HasRow("a.txt"));
    EXPECT_EQ(f.right.iFtp->LookupOfflineListing("/").GetLength(), 0);
    EXPECT_NE(f.right.iFtp->LookupOfflineListing("/sub").GetLength(), 0);
}

TEST_F(OfflineListingFakeTest, RefusedMoveUpShowsTheClientsFolderAgain)
{
    fake.Expect("CDUP", "550 not allowed");
    fake.Expect("PWD", "257 \"/sub\" is current");
    fake.ExpectPasv();
    fake.ExpectTransfer("LIST",
                        "-rw-r--r-- 1 u g 3 Jan 1 2020 s.txt\r\n-rw-r--r-- 1 u g 3 Jan 1 2020 t.txt\r\n");
    ConnectAndEnterSub();
    GoUpAndFinish();
    // The server's listing of /sub replaced the cached root.
    EXPECT_EQ(f.right.iRemotePath, "/sub");
    EXPECT_EQ(f.right.rows, (std::vector<std::string>{"s.txt", "t.txt"}));
    EXPECT_NE(f.right.iFtp->LookupOfflineListing("/").GetLength(), 0);
}

// S3 folder changes never answer from the cache, though it holds the folder.
TEST(OfflineListingS3Test, NoCachedRowsForAnS3Folder)
{
    MotoPeer moto;
    if (!moto.Available()) GTEST_SKIP() << "moto_server is not installed";
    ASSERT_TRUE(moto.Start(false)) << moto.Error();
    ASSERT_EQ(moto.Request("PUT", "/tarvo-offline", moto.Secret()), 200);
    ASSERT_EQ(moto.Request("PUT", "/tarvo-offline/inside.txt", moto.Secret()), 200);

    DocumentFixture f;
    CServerInfo server;
    server.iName = PStringCreateWithUTF8("moto");
    server.iAddr = moto.Endpoint().c_str();
    server.iUser = moto.KeyId().c_str();
    server.iPass = moto.Secret().c_str();
    server.iProtocol = PROTOCOL_S3;
    f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
    ASSERT_TRUE(f.right.HasRow("tarvo-offline")) << f.right.trace;
    auto enterBucket = [&] {
        FileInfoClass* bucket = f.right.iListing.FindByName("tarvo-offline");
        ASSERT_NE(bucket, nullptr);
        const FileInfoClass entry(*bucket);
        f.doc->GoRemoteFolderDown(&f.right, &entry);
    };
    enterBucket();
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("inside.txt"); }))
        << f.right.trace;
    const QString inside = f.right.iRemotePath;
    ASSERT_TRUE(f.doc->GoRemoteFolderUp(&f.right));
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("tarvo-offline"); }))
        << f.right.trace;
    ASSERT_NE(f.right.iFtp->LookupOfflineListing(inside.toUtf8().constData()).GetLength(), 0);

    enterBucket();
    EXPECT_NE(f.right.iAsyncCommand, 0);
    EXPECT_FALSE(f.right.HasRow("inside.txt"));
    EXPECT_TRUE(f.right.HasRow("tarvo-offline"));
    EXPECT_NE(f.right.iRemotePath, inside);
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("inside.txt"); }))
        << f.right.trace;
    EXPECT_EQ(f.right.iRemotePath, inside);
}

// A Dropbox account's listings may change anywhere between two sessions:
// its login drops what the cache held of it.
TEST(OfflineListingCloudTest, DropboxLoginDropsTheAccountsCachedListings)
{
    DropboxStub stub;
    ASSERT_TRUE(stub.Start());
    stub.UseSettings();
    stub.AddFile("/a.txt", "A");
    CloudDocumentScope cloud("tarvo-doc-offline-cloud");
    {
        DocumentFixture f;
        const char* user = "user@example.com";
        auto cached = [&](const char* path) {
            DBOfflineBrowser cache(false);
            cache.Open();
            cache.SetEndpoint(PROTOCOL_DROPBOX, 0);
            return cache.LookupListingFile("127.0.0.1", user, path, 0).GetLength() > 0;
        };
        {
            DBOfflineBrowser cache(false);
            cache.Open();
            cache.SetEndpoint(PROTOCOL_DROPBOX, 0);
            cache.LookupListingFile("127.0.0.1", user, "/old", 0);
            FILE* file = cache.CreateListingFile();
            ASSERT_NE(file, nullptr);
            std::string line;
            ASSERT_TRUE(DBOfflineBrowser::FormatListingLine(
                FileInfoClass("gone.txt", 1, 0, UTCDateTime{}, nullptr, nullptr, nullptr), line));
            std::fputs(line.c_str(), file);
            ASSERT_TRUE(cache.StoreListing(file));
        }
        ASSERT_TRUE(cached("/old"));

        ASSERT_TRUE(ConnectCloudPane(f, PROTOCOL_DROPBOX)) << f.right.trace;
        EXPECT_TRUE(f.right.HasRow("a.txt")) << f.right.trace;
        EXPECT_FALSE(cached("/old"));
        // What was listed after the login is cached again.
        EXPECT_TRUE(cached("/"));
    }
}

} // namespace
} // namespace tarvo::test
