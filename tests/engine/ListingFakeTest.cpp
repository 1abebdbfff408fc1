// Listings against the scripted control server: listing styles no loopback
// server produces, link resolution, the "-la" fall-back, broken and
// unanswered listings and the offline cache, and PROT C after a failed
// protected listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CServerInfo.h"
#include "DBOfflineBrowser.h"
#include "FakeFtpServer.h"
#include "FtpClientFixture.h"
#include "ListingParser.h"
#include "PeerUtil.h"
#include "TextConversion.h"

namespace tarvo::test {
namespace {

// Preferences of these tests: hidden entries and links shown, links resolved
// as asked, and the cache folder inside the test's own temporary folder.
class ListingProvider : public TestEngineProvider {
public:
    bool ShowAlias() const override { return showAlias; }
    bool ResolveLinks() const override { return resolveLinks; }
    std::string CachesFolder() const override { return caches.path(); }

    bool showAlias = true;
    bool resolveLinks = false;
    TempDir caches{"tarvo-listing-cache"};
};

// A test queues its whole script first, then calls LogIn, then runs commands. SetUp has already
// put the login exchange at the head of the script, so the calls to Expect and ExpectList must
// follow in the order in which the client will send its commands.
class ListingFakeTest : public testing::Test {
protected:
    // With showHidden on, the first listing is asked as "LIST -la". A test that wants plain LIST
    // from the start turns it off again before it runs the command.
    void SetUp() override
    {
        previous = InstallEngineProvider(&provider);
        provider.showHidden = true;
        ExpectUnixLogin(fake);
    }
    // Members are destroyed in reverse order, so provider goes before f and its client. The engine
    // must stop pointing at provider here, and the cache is dropped while the provider that names
    // its folder is still installed.
    void TearDown() override
    {
        c().iNames.UseNone();
        c().SetOfflineBrowser(nullptr);
        InstallEngineProvider(previous);
    }
    // A failing ASSERT leaves only this helper, not the test that called it, so later failures in
    // the same test may just follow from a failed login.
    void LogIn()
    {
        ASSERT_TRUE(fake.Start());
        ASSERT_TRUE(f.Connect("127.0.0.1:" + std::to_string(fake.Port()), false));
        ASSERT_TRUE(f.Login("u", "p"));
        ASSERT_TRUE(c().iLoggedIn.Get());
        c().iNames.UseProcessUTF8();
        // Taken last, so that Sent() begins with the first command after the login exchange.
        loginCommands = fake.Commands().size();
    }
    void WithCache()
    {
        c().SetOfflineBrowser(new DBOfflineBrowser(true));
        ASSERT_NE(c().iOffline, nullptr);
    }
    // Queues one complete listing: PASV, then the command with its opening reply, data and final
    // reply. The first call also queues FEAT, which the client asks once per connection, ahead of
    // its first listing. An empty final reply stands for a server that never answers after the
    // data.
    void ExpectList(const std::string& data, const std::string& command = "LIST",
                    const std::string& final = "226 Transfer complete")
    {
        if (!featuresAsked) fake.Expect("FEAT", "211 no features");
        featuresAsked = true;
        fake.ExpectPasv();
        fake.ExpectTransfer(command, data, "150 Here comes the listing", final);
    }
    std::vector<std::string> Sent() const
    {
        const auto all = fake.Commands();
        return std::vector<std::string>(all.begin() + static_cast<long>(loginCommands), all.end());
    }
    // The cache is keyed by host, user and path, so this is meaningful only after LogIn and
    // WithCache. Without an offline browser the answer is false, and a stored listing of length 0
    // counts as none.
    bool CachedListingExists(const char* path)
    {
        return c().iOffline &&
               c().iOffline->LookupListingFile(c().iHostName.Value, c().iUserName.Value, path, 0)
                       .GetLength() > 0;
    }
    FileInfoClass* Find(const char* name) { return c().iListing.FindByName(name); }
    // A null text becomes "", because a std::string must not be built from a null pointer. The
    // entry itself must not be null.
    static std::string Display(const FileInfoClass* e)
    {
        const XString text = e->DisplayName().GetXString();
        return text.Value ? text.Value : "";
    }
    ROzoClient& c() { return f.Client(); }

    FtpClientFixture f;
    ListingProvider provider;
    IEngineProvider* previous = nullptr;
    FakeFtpServer fake;
    size_t loginCommands = 0;
    // A test that queues FEAT by hand must set this too, or the next ExpectList would queue a
    // second FEAT that the client does not send.
    bool featuresAsked = false;
};

// Ten lines that give six entries. The "total" line, "." and ".." are no entries, and
// "../../escape" is dropped because its name would lead out of the folder. The last line has no
// line end on purpose: it must still be read when the data simply stops.
const char kUnixListing[] =
    "total 12\r\n"
    "drwxr-xr-x    3 ftp      ftp          4096 Jan 05 12:34 .\r\n"
    "drwxr-xr-x    9 ftp      ftp          4096 Feb 03  2021 ..\r\n"
    "-rw-r--r--    1 ftp      ftp          1234 Jan 05  2019 a b.txt\r\n"
    "-rw-------    1 ftp      ftp             7 Mar 01  2020 .hidden\r\n"
    "drwxr-xr-x    2 ftp      ftp          4096 Apr 01  2020 sub\r\n"
    "lrwxrwxrwx    1 ftp      ftp             9 Jan 05  2019 docs -> /var/docs\r\n"
    "-rw-r--r--    1 ftp      ftp             3 Jan 05  2019 \xc3\xa9t\xc3\xa9.txt\r\n"
    "-rw-r--r--    1 ftp      ftp             3 Jan 05  2019 ../../escape\r\n"
    "-rw-r--r--    1 ftp      ftp             5 Jan 05  2019 no-line-end";

// The six names looked up here are all of the six entries counted, so none of the four other lines
// can have slipped in.
TEST_F(ListingFakeTest, UnixListingThroughTheListCommand)
{
    ExpectList(kUnixListing, "LIST -la");
    LogIn();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    ASSERT_EQ(c().iListing.GetCount(), 6);

    const FileInfoClass* file = Find("a b.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->iSize, 1234u);
    EXPECT_STREQ(file->iUser.Get(), "ftp");
    EXPECT_STREQ(file->iPerm.Get(), "-rw-r--r--");
    ASSERT_NE(Find(".hidden"), nullptr);
    // Attributes are compared whole, not bit by bit, so an extra flag on the entry also fails the
    // test.
    EXPECT_EQ(Find(".hidden")->iAttrib, WENX_ATTR_HIDDEN);
    ASSERT_NE(Find("sub"), nullptr);
    EXPECT_EQ(Find("sub")->iAttrib, WENX_ATTR_FOLDER);
    // Resolving is off: the link keeps its own name only.
    const FileInfoClass* link = Find("docs");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->iAttrib, WENX_ATTR_LINK);
    EXPECT_EQ(Display(link), "docs");
    const FileInfoClass* accented = Find("\xc3\xa9t\xc3\xa9.txt");
    ASSERT_NE(accented, nullptr);
    // Seven characters from nine bytes: each accented letter takes two bytes in UTF-8, so a name
    // decoded byte by byte would have length 9.
    EXPECT_EQ(accented->DisplayName().GetLength(), 7);
    EXPECT_NE(Find("no-line-end"), nullptr);
    EXPECT_EQ(Find("../../escape"), nullptr);
    EXPECT_EQ(c().iListingStyle, WENX_LIST_UNIX);
    EXPECT_TRUE(fake.WaitForScriptDone(2000));
    // The text after << is evaluated only when the check fails, so the first error is never read
    // from an empty list.
    EXPECT_TRUE(fake.Errors().empty()) << fake.Errors()[0];
}

// Each link costs two commands: CWD to the target, and CWD back to "/", which is sent even after a
// refused change. The reply decides the attribute: 250 for /var/docs adds the folder flag to docs,
// while 550 for target.txt leaves note a plain link. The ordinary file causes no CWD.
TEST_F(ListingFakeTest, LinksAreResolvedByChangingIntoTheirTargets)
{
    provider.resolveLinks = true;
    ExpectList("lrwxrwxrwx 1 a b 9 Jan 5 2019 docs -> /var/docs\r\n"
               "lrwxrwxrwx 1 a b 9 Jan 5 2019 note -> target.txt\r\n"
               "-rw-r--r-- 1 a b 9 Jan 5 2019 target.txt\r\n",
               "LIST -la");
    fake.Expect("CWD /var/docs", "250 ok");
    fake.Expect("CWD /", "250 ok");
    fake.Expect("CWD target.txt", "550 not a folder");
    fake.Expect("CWD /", "250 ok");
    LogIn();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    const FileInfoClass* docs = Find("docs");
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->iAttrib, WENX_ATTR_LINK | WENX_ATTR_FOLDER);
    const FileInfoClass* note = Find("note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->iAttrib, WENX_ATTR_LINK);
    EXPECT_TRUE(fake.WaitForScriptDone(2000));
    EXPECT_TRUE(fake.Errors().empty()) << fake.Errors()[0];
}

TEST_F(ListingFakeTest, DosAndVmsListings)
{
    ExpectList("01-05-19  12:34PM       <DIR>          sub\r\n"
               "12-31-98  12:10AM            1024 My File.txt\r\n",
               "LIST -la");
    // FEAT was queued by the ExpectList above and is not repeated, but every transfer needs a PASV
    // of its own. The second listing is scripted as plain LIST, after the first came back in DOS
    // style.
    fake.ExpectPasv();
    fake.ExpectTransfer("LIST", "Directory DISK$USER:[SMITH]\r\n\r\n"
                                "A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;12\r\n"
                                "     10/12   21-JUN-1999 10:13  [SMITH]  (RWED,RWED,RE,)\r\n"
                                "SUBDIR.DIR;1  1/3   2-JAN-2001 08:00  [SMITH]  (RWE,RWE,,)\r\n"
                                "Total of 2 files, 11/15 blocks.\r\n");
    LogIn();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    ASSERT_EQ(c().iListing.GetCount(), 2);
    ASSERT_NE(Find("sub"), nullptr);
    EXPECT_EQ(Find("sub")->iAttrib, WENX_ATTR_FOLDER);
    ASSERT_NE(Find("My File.txt"), nullptr);
    EXPECT_EQ(Find("My File.txt")->iSize, 1024u);
    EXPECT_EQ(c().iListingStyle, WENX_LIST_DOS);

    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    ASSERT_EQ(c().iListing.GetCount(), 2);
    ASSERT_NE(Find("A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;12"), nullptr);
    // The size and date of this entry stand on the line after its name, and the parser has to join
    // the two. Of "10/12" the first number counts, in blocks of 512 bytes: 10 * 512 = 5120.
    EXPECT_EQ(Find("A_VERY_LONG_FILE_NAME_THAT_FILLS_THE_COLUMN.TXT;12")->iSize, 10u * 512);
    ASSERT_NE(Find("SUBDIR.DIR;1"), nullptr);
    EXPECT_EQ(Find("SUBDIR.DIR;1")->iAttrib, WENX_ATTR_FOLDER);
}

TEST_F(ListingFakeTest, CompleteListingIsCachedAndReadBackOffline)
{
    ExpectList(kUnixListing, "LIST -la");
    LogIn();
    WithCache();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_TRUE(CachedListingExists("/"));
    const size_t sent = fake.Commands().size();

    // Emptied so that the six entries found afterwards can only have come from the cache.
    c().iListing.RemoveAll();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, "O"));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_EQ(c().iListing.GetCount(), 6);
    EXPECT_NE(Find("a b.txt"), nullptr);
    EXPECT_EQ(fake.Commands().size(), sent); // the server was not asked
}

// The name becomes the suffix of the test's name, so it must be unique and made of letters and
// digits only.
struct BrokenCase {
    const char* name;
    const char* finalReply;
};

class ListingBrokenTest : public ListingFakeTest, public testing::WithParamInterface<BrokenCase> {};

// All of the listing data arrives in each case; only the final reply differs. That shows that the
// reply, not the amount of data, decides whether a listing is complete and may be cached.
TEST_P(ListingBrokenTest, FailsAndIsNeverCached)
{
    // Keeps the unanswered case short: the client gives up waiting for the reply after one second.
    c().iLimits.replySeconds = 1;
    ExpectList(kUnixListing, "LIST -la", GetParam().finalReply);
    LogIn();
    WithCache();
    // Run tells only that the command came to an end; the failure of the listing itself is in
    // iLastError.
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_NE(c().iLastError, FtpNoErr);
    EXPECT_FALSE(CachedListingExists("/"));
}

INSTANTIATE_TEST_SUITE_P(FinalReplies, ListingBrokenTest,
                         testing::Values(BrokenCase{"Aborted", "426 Connection closed; transfer aborted."},
                                         BrokenCase{"Refused", "550 Failed to list"},
                                         BrokenCase{"Unanswered", ""}),
                         [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST_F(ListingFakeTest, EmptyListingWithPositiveReplySucceeds)
{
    // With "-la" an empty result would make the client ask again with plain LIST, so hidden
    // entries are off here.
    provider.showHidden = false;
    ExpectList("");
    LogIn();
    // Without this entry a count of 0 would also be met by a client that never touched the old
    // list.
    c().iListing.Add(new FileInfoClass("stale", 0, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_EQ(c().iListing.GetCount(), 0);
}

TEST_F(ListingFakeTest, RefusedLongListingFallsBackToPlainList)
{
    // FEAT and PASV are queued by hand because the refusal comes instead of a transfer, which
    // ExpectList cannot express. The plain LIST that follows gets a fresh PASV from ExpectList.
    fake.Expect("FEAT", "211 no features");
    featuresAsked = true;
    fake.ExpectPasv();
    fake.Expect("LIST -la", "501 unknown option");
    ExpectList("-rw-r--r-- 1 a b 3 Jan 5 2019 plain\r\n");
    ExpectList("-rw-r--r-- 1 a b 3 Jan 5 2019 again\r\n");
    LogIn();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_NE(Find("plain"), nullptr);
    // "-la" is not tried again on this connection.
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_NE(Find("again"), nullptr);
    const auto sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "LIST -la"), 1);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "LIST"), 2);
}

// The server accepts "-la" with a 226 but sends no entry. The client takes that as an option not
// understood, asks once more without it and clears iLongListing.
TEST_F(ListingFakeTest, LongListingWithNothingUnderstoodIsAskedAgainPlain)
{
    ExpectList("", "LIST -la");
    ExpectList("-rw-r--r-- 1 a b 3 Jan 5 2019 plain\r\n");
    LogIn();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_NE(Find("plain"), nullptr);
    EXPECT_FALSE(c().iLongListing);
}

// A protected data channel that cannot be set up: PROT C is sent only when
// the server record allows a clear data channel.
class ListingProtCTest : public ListingFakeTest, public testing::WithParamInterface<bool> {};

TEST_P(ListingProtCTest, ClearDataOnlyWhenAllowed)
{
    const bool allowed = GetParam();
    provider.showHidden = false; // no "-la" retry in between
    ExpectList("-rw-r--r-- 1 a b 3 Jan 5 2019 secret\r\n");
    // The exchange after the failed protected listing is PROT C, a new PASV and a second LIST. In
    // the other case the script ends with the first listing, and "secret" must not reach the list.
    if (allowed) {
        fake.Expect("PROT C", "200 Protection level set to Clear");
        ExpectList("-rw-r--r-- 1 a b 3 Jan 5 2019 clear\r\n");
    }
    LogIn();
    CServerInfo record;
    record.iProtC = allowed;
    c().SetServerInfo(&record);
    c().iTlsActive = true; // as after AUTH TLS; the data channel cannot be protected here
    c().iClearData = false;
    const bool finished = f.Run(WENX_CMD_LIST, "");
    // Reset before the ASSERT below, since a failing ASSERT would leave the test with TLS still
    // marked active for TearDown.
    c().iTlsActive = false;
    ASSERT_TRUE(finished);
    const auto sent = Sent();
    const bool protC = std::find(sent.begin(), sent.end(), "PROT C") != sent.end();
    EXPECT_EQ(protC, allowed);
    if (allowed) {
        EXPECT_EQ(c().iLastError, FtpNoErr);
        EXPECT_TRUE(c().iClearData);
        EXPECT_NE(Find("clear"), nullptr);
    } else {
        EXPECT_NE(c().iLastError, FtpNoErr);
        EXPECT_FALSE(c().iClearData);
        EXPECT_EQ(c().iListing.GetCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Record, ListingProtCTest, testing::Bool());

// The entries go to the caller's list, and the folder is named through iParam1, which must be set
// before the call. The client changes into "sub", lists it and goes back, so iCurrentDir is "/"
// again at the end.
TEST_F(ListingFakeTest, ListingOfFolderReturnsToTheCurrentFolder)
{
    fake.Expect("CWD sub", "250 ok");
    ExpectList("-rw-r--r-- 1 a b 3 Jan 5 2019 inner\r\n", "LIST -la");
    fake.Expect("CWD /", "250 ok");
    LogIn();
    c().iParam1 = "sub";
    CFileInfoList list;
    ASSERT_TRUE(c().GetListingOfFolder(&list, false));
    f.Pump();
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_NE(list.FindByName("inner"), nullptr);
    EXPECT_STREQ(c().iCurrentDir.Value, "/");
    EXPECT_TRUE(fake.WaitForScriptDone(2000));
    EXPECT_TRUE(fake.Errors().empty()) << fake.Errors()[0];
}

} // namespace
} // namespace tarvo::test
