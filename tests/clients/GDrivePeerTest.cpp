/*
 * Runs a CGDrive client against a stub Google service and a fake browser, and compares what the
 * client shows, traces and asks with what the stub then holds. Tests mostly seed the stub, log in,
 * list a folder and then run commands on the names shown, so a listing often has to come before
 * the command that uses its names. Run returning true does not mean the command succeeded:
 * iLastError carries the outcome and is checked separately.
 */
#include "GoogleFixture.h"

#include "ClientCommand.h"
#include "DBOfflineBrowser.h"
#include "HistoryEvents.h"
#include "PeerUtil.h"
#include "PropertyList.h"
#include "google/CGDrive.h"

#include "cloud/CloudSettings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace tarvo::test;

namespace {

const std::string kAnn = "ann@example.com";
const std::string kBob = "bob@example.com";
// The marks begin with a space and go between stem and extension, as in "a" + k2 + ".txt". The
// literal is split so that the digit is not read as part of the hex escape.
const std::string k2 = " \xC2\xAB"
                       "2\xC2\xBB";
const std::string k3 = " \xC2\xAB"
                       "3\xC2\xBB";

class DriveTest : public ::testing::Test {
protected:
    // Both accounts exist from the start, and the browser sign-in ends up with Ann until a test
    // calls SetSigningIn again.
    DriveTest() : g(std::make_unique<CGDrive>())
    {
        g.google.AddAccount(kAnn);
        g.google.AddAccount(kBob);
        g.google.SetSigningIn(kAnn);
    }
    // The cast is unchecked and holds because the constructor gives the fixture a CGDrive.
    CGDrive& c() { return static_cast<CGDrive&>(g.f.Client()); }
    bool List(const std::string& folder)
    {
        // LIST gets no path and relies on the CWD before it. Both commands must run through, and
        // the last error must be clear as well.
        return g.f.Run(WENX_CMD_CWD, folder.c_str()) && g.f.Run(WENX_CMD_LIST, "") &&
               c().iLastError == FtpNoErr;
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> names;
        FileInfoClass* e = nullptr;
        // GetNext advances i itself, so the loop has no step of its own.
        for (int32_t i = 0; c().iListing.GetNext(&e, &i);)
            names.push_back(EntryName(e));
        return names;
    }
    FileInfoClass* Shown(const std::string& name) { return c().iListing.FindByName(name.c_str()); }

    GoogleFixture g;
    TempDir local{"tarvo-gdrive"};
};

// A download of entries of the listing shown.
CFileInfoList Download(const std::string& folder, const std::vector<FileInfoClass*>& items)
{
    // The first entry is a header that carries the local target folder; the items to fetch follow
    // it.
    CFileInfoList list;
    FileInfoClass* header = new FileInfoClass();
    header->iPath = folder.c_str();
    header->iSize = 2;
    list.Add(header);
    // The items are copied, so the list does not refer to entries of the client's listing. A null
    // from a name that was not found is skipped, which would leave the header alone.
    for (FileInfoClass* item : items)
        if (item) list.Add(new FileInfoClass(*item));
    return list;
}

CFileInfoList Upload(const std::string& remote, const std::string& localPath, const std::string& name,
                     uint32_t bits = 0)
{
    CFileInfoList list;
    // As with downloads, the target comes first, here the remote folder as a full path, and then
    // the local file with the name it is to get.
    list.Add(
        new FileInfoClass(remote.c_str(), 2, WENX_ATTR_FULLPATH, UTCDateTime{}, nullptr, nullptr, nullptr));
    list.Add(new FileInfoClass(localPath.c_str(), name.c_str(), 0, bits, UTCDateTime{}, nullptr, 0));
    return list;
}

} // namespace

TEST_F(DriveTest, SignsInInTheBrowserAndRestoresTheKeptSignIn)
{
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    EXPECT_EQ(g.f.QuestionCount(FtpGoogleSignIn), 1);
    EXPECT_TRUE(g.f.TraceHas("Logged as " + kAnn)) << g.f.TraceText();
    EXPECT_STREQ(c().iUserName.Value, kAnn.c_str());
    // Copied into a string because the client is disconnected before the value is used again as
    // the password.
    const std::string kept = c().iPassword.Value;
    EXPECT_EQ(kept.rfind("mokt.secret|", 0), 0u) << "the record keeps a reference, not the token";
    std::string secret;
    // The reference has to lead back to the refresh token, or the next login would have nothing to
    // restore.
    ASSERT_TRUE(ResolveCloudSecret(kept, secret));
    EXPECT_NE(secret.find("refresh-"), std::string::npos);
    EXPECT_EQ(g.browser.Opened().size(), 1u);
    const std::string opened = g.browser.Opened()[0];
    EXPECT_NE(opened.find("code_challenge_method=S256"), std::string::npos);
    EXPECT_NE(opened.find("auth%2Fdrive"), std::string::npos);
    EXPECT_EQ(c().SignedInUserNameOnly(), "ann");

    // The next login restores it: no question, no browser.
    c().Disconnect(true);
    // The counts below are totals since the start of the test, so an unchanged 1 means that this
    // login neither asked nor opened the browser.
    ASSERT_TRUE(g.ConnectAndLogin(kept)) << g.f.TraceText();
    EXPECT_EQ(g.f.QuestionCount(FtpGoogleSignIn), 1);
    EXPECT_EQ(g.browser.Opened().size(), 1u);
    EXPECT_STREQ(c().iUserName.Value, kAnn.c_str());
    EXPECT_TRUE(List("/"));
}

TEST_F(DriveTest, ARevokedSignInOrARefusalEndsInAClearLoginResult)
{
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    const std::string kept = c().iPassword.Value;
    c().Disconnect(true);

    // The kept sign-in was revoked: the user signs in afresh.
    g.google.RevokeRefreshTokens();
    // The reference still resolves locally, but the service no longer accepts the token, so the
    // login goes back to the browser and the total of questions rises to 2.
    ASSERT_TRUE(g.ConnectAndLogin(kept)) << g.f.TraceText();
    EXPECT_EQ(g.f.QuestionCount(FtpGoogleSignIn), 2);
    c().Disconnect(true);

    // The user refuses in the browser: the login fails and says so.
    g.google.SetSigningIn("");
    // An empty account stands for a refusal. The login must fail without leaving a user name from
    // the earlier sign-ins.
    EXPECT_FALSE(g.ConnectAndLogin());
    EXPECT_TRUE(g.f.TraceHas("Cannot login to Google Drive")) << g.f.TraceText();
    EXPECT_STREQ(c().iUserName.Value, "");
}

TEST_F(DriveTest, BrowsesFoldersWithDuplicateNamesAndGoogleDocuments)
{
    // With two items to a page, the six in "/Docs" take three requests, two of them with a page
    // token.
    g.google.SetPageSize(2);
    const std::string docs = g.google.AddFolder(kAnn, "root", "Docs");
    const std::string a1 = g.google.AddFile(kAnn, docs, "a.txt", "one");
    const std::string a2 = g.google.AddFile(kAnn, docs, "a.txt", "two");
    const std::string a3 = g.google.AddFile(kAnn, docs, "a.txt", "three");
    g.google.AddFile(kAnn, docs, "notes", "n1");
    g.google.AddFile(kAnn, docs, "notes", "n2");
    g.google.AddFile(kAnn, docs, "Plan", "", "application/vnd.google-apps.document");
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();

    ASSERT_TRUE(List("/")) << g.f.TraceText();
    EXPECT_EQ(Shown(), std::vector<std::string>{"Docs"});
    EXPECT_TRUE(g.f.TraceHas("LIST /"));
    ASSERT_TRUE(List("/Docs")) << g.f.TraceText();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a.txt", "a" + k2 + ".txt", "a" + k3 + ".txt", "notes",
                                                 "notes" + k2, "Plan"}));
    // A listed entry keeps the item's identifier in iUser and its undecorated name in iGroup, so
    // the decoration of the shown name can always be undone.
    EXPECT_STREQ(Shown("a" + k3 + ".txt")->iUser.Get(), a3.c_str());
    EXPECT_STREQ(Shown("a" + k3 + ".txt")->iGroup.Get(), "a.txt");
    EXPECT_NE(Shown("a.txt")->iPath.Value, nullptr) << "the web link";
    for (const StubRequest& r : g.google.RequestsTo("/drive/v3/files?"))
        EXPECT_NE(r.Query("fields").find("webViewLink"), std::string::npos);
    EXPECT_GE(g.google.RequestsTo("pageToken=").size(), 2u) << "every page is read";

    // Each decorated name reaches its own item.
    CFileInfoList get = Download(local.path(), {Shown("a" + k2 + ".txt"), Shown("a" + k3 + ".txt")});
    ASSERT_TRUE(g.f.Run(WENX_CMD_GET, &get));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    // The contents differ on purpose: they are what tells the items of one name apart.
    EXPECT_EQ(ReadTextFile(local.File("a" + k2 + ".txt")), "two");
    EXPECT_EQ(ReadTextFile(local.File("a" + k3 + ".txt")), "three");
    EXPECT_FALSE(a1.empty() || a2.empty());

    // A Google document is listed, and its download is refused plainly.
    CFileInfoList doc = Download(local.path(), {Shown("Plan")});
    // The command itself still runs to its end; the refusal shows as a question to the user and a
    // line in the trace.
    ASSERT_TRUE(g.f.Run(WENX_CMD_GET, &doc));
    EXPECT_EQ(g.f.QuestionCount(FtpReplyErr), 1) << "the user is told";
    EXPECT_TRUE(g.f.TraceHas("is a Google document")) << g.f.TraceText();
    struct stat st {};
    // stat has to fail: not even an empty file may be left behind.
    EXPECT_NE(stat(local.File("Plan").c_str(), &st), 0) << "no local file for it";
}

TEST_F(DriveTest, MakesRenamesMovesAndTrashes)
{
    g.google.AddFile(kAnn, "root", "a.txt", "one");
    const std::string second = g.google.AddFile(kAnn, "root", "a.txt", "two");
    const std::string third = g.google.AddFile(kAnn, "root", "a.txt", "three");
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    ASSERT_TRUE(List("/"));

    ASSERT_TRUE(g.f.Run(WENX_CMD_MKDIR, "New"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    ASSERT_EQ(g.google.Children(kAnn, "root").size(), 4u);
    // The new folder comes after the three seeded files, hence index 3.
    const std::string made = g.google.Children(kAnn, "root")[3].id;
    EXPECT_EQ(g.google.File(kAnn, made).mimeType, "application/vnd.google-apps.folder");

    // The list holds pairs, the old name and then the new one. The decorated name has to lead to
    // the second item.
    ASSERT_TRUE(g.f.RunList(WENX_CMD_RENAME, {ListEntry("a" + k2 + ".txt"), ListEntry("b.txt")}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    EXPECT_EQ(g.google.File(kAnn, second).name, "b.txt");
    // The third item is still plainly "a.txt" in the service: decorations exist only in what the
    // client shows.
    EXPECT_EQ(g.google.File(kAnn, third).name, "a.txt");

    // Listing again renumbers the names. With the second item now called "b.txt", the third moves
    // up from 3 to 2, and the removal below relies on that.
    ASSERT_TRUE(List("/"));
    // The first entry is the target folder, the rest are the items to move.
    ASSERT_TRUE(g.f.RunList(WENX_CMD_MOVE, {ListEntry("/New", true), ListEntry("b.txt")}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    EXPECT_EQ(g.google.File(kAnn, second).parents, std::vector<std::string>{made});

    // "Delete" moves to the trash; a name without an item is reported.
    ASSERT_TRUE(g.f.RunList(WENX_CMD_REMOVE, {ListEntry("a" + k2 + ".txt"), ListEntry("ghost.txt")}));
    // One bad name makes the whole command report an error, but the item that was found is trashed
    // all the same.
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_NE(std::string(c().iReply.Text()).find("ghost.txt"), std::string::npos) << g.f.TraceText();
    // The item must still exist with its trashed flag set, which a real deletion would not leave.
    EXPECT_TRUE(g.google.Has(kAnn, third));
    EXPECT_TRUE(g.google.File(kAnn, third).trashed);
    EXPECT_FALSE(g.google.File(kAnn, second).trashed);
}

TEST_F(DriveTest, ARefusedTrashIsAnErrorEvenWithoutErrorItems)
{
    const std::string a = g.google.AddFile(kAnn, "root", "a.txt", "one");
    g.google.Refuse(a);
    // The refusal then comes without error details, so the client has only the HTTP status to go
    // by and must not take the reply for a success.
    g.google.SetBareRefusals(true);
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    ASSERT_TRUE(List("/"));
    ASSERT_TRUE(g.f.RunList(WENX_CMD_REMOVE, {ListEntry("a.txt")}));
    EXPECT_EQ(c().iLastError, FtpReplyErr) << g.f.TraceText();
    EXPECT_TRUE(g.f.TraceHas("ERROR HTTP error 500")) << g.f.TraceText();
    EXPECT_FALSE(g.google.File(kAnn, a).trashed);
}

TEST_F(DriveTest, DownloadsAndUploadsWithProgress)
{
    // A changed letter at every 997th byte makes a lost, repeated or shifted block visible, which
    // a run of equal bytes would hide.
    std::string big(700 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 997)
        big[i] = static_cast<char>('a' + i % 26);
    g.google.AddFile(kAnn, "root", "big.bin", big);
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    ASSERT_TRUE(List("/"));

    CFileInfoList get = Download(local.path(), {Shown("big.bin")});
    ASSERT_TRUE(g.f.Run(WENX_CMD_GET, &get, 60));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    // Compared inside EXPECT_TRUE so that a mismatch does not print both 700 KiB strings.
    EXPECT_TRUE(ReadTextFile(local.File("big.bin")) == big);
    EXPECT_GE(c().iBytesDone, static_cast<double>(big.size()));
    EXPECT_TRUE(g.f.TraceHas("Scanning for viruses..."));

    const std::string source = local.File("up.bin");
    // The added tail makes the uploaded content differ from the file already in the folder.
    ASSERT_TRUE(WriteTextFile(source, big + "tail"));
    CFileInfoList put = Upload("/", source, "up.bin");
    // The counter is read before the upload because the download has already raised it.
    const double before = c().iBytesDone;
    ASSERT_TRUE(g.f.Run(WENX_CMD_PUT, &put, 60));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    std::vector<StubDriveFile> root = g.google.Children(kAnn, "root");
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[1].name, "up.bin");
    EXPECT_TRUE(root[1].content == big + "tail");
    EXPECT_GE(g.google.RequestsTo("/upload/session/").size(), 3u) << "sent in chunks";
    EXPECT_GT(c().iBytesDone, before);
}

TEST_F(DriveTest, InformationOfItems)
{
    const std::string a = g.google.AddFile(kAnn, "root", "a.txt", "one");
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    ASSERT_TRUE(List("/"));
    ASSERT_TRUE(g.f.RunList(WENX_CMD_GET_INFO, {ListEntry("a.txt")}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    // These checks stop the test at once, since the lines below reach into the data.
    ASSERT_TRUE(c().iInfoData);
    ASSERT_TRUE(c().iInfoData->IsArray());
    ASSERT_EQ(c().iInfoData->AsArray().size(), 1u);
    const auto& info = c().iInfoData->AsArray()[0].AsDictionary();
    EXPECT_EQ(info.at("id").AsString(), a);
    EXPECT_NE(info.at("webLink").AsString().find(a), std::string::npos);
    // Each owner is written as name<address> followed by a space, so the trailing space is part of
    // the expected text.
    EXPECT_EQ(info.at("owners").AsString(), "Owner<owner@example.com> ");
}

TEST_F(DriveTest, ASecondAccountsSamePathNeverReachesTheFirstsItem)
{
    g.google.AddFile(kAnn, "root", "x.txt", "ann one");
    // Ann's second "x.txt" is shown under the very name that Bob's file really has, so one path
    // stands for a different item in each account.
    const std::string annSecond = g.google.AddFile(kAnn, "root", "x.txt", "ann two");
    const std::string bobs = g.google.AddFile(kBob, "root", "x" + k2 + ".txt", "bob's own");
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    ASSERT_TRUE(List("/"));
    ASSERT_NE(Shown("x" + k2 + ".txt"), nullptr);

    // Bob's client runs beside Ann's, which keeps its listing.
    CGDrive bob;
    // Bob's client reports to the same owner as Ann's, which is why the commands below wait on
    // that owner's finished count.
    bob.SetTarget(&g.f.Owner(), &g.f.Owner());
    g.google.SetSigningIn(kBob);
    const char* connect[2] = {"", ""};
    const char* login[3] = {"", "", ""};
    ASSERT_TRUE(RunClientCommand(g.f.Dispatcher(), bob, g.f.Owner().finished, WENX_CMD_CONNECT, connect, 30));
    ASSERT_TRUE(RunClientCommand(g.f.Dispatcher(), bob, g.f.Owner().finished, WENX_CMD_LOGIN, login, 30));
    ASSERT_STREQ(bob.iUserName.Value, kBob.c_str());
    CFileInfoList remove;
    // Bob has listed nothing, so his client must resolve the name itself. Taking the identifier
    // from Ann's decorated names would aim at her item.
    remove.Add(new FileInfoClass(ListEntry("x" + k2 + ".txt")));
    ASSERT_TRUE(RunClientCommand(g.f.Dispatcher(), bob, g.f.Owner().finished, WENX_CMD_REMOVE, &remove, 30));
    EXPECT_EQ(bob.iLastError, FtpNoErr);
    EXPECT_TRUE(g.google.File(kBob, bobs).trashed);
    EXPECT_FALSE(g.google.File(kAnn, annSecond).trashed);
    // Disconnected and pumped while bob still exists: it is a local object and goes before the
    // fixture does.
    bob.Disconnect(true);
    g.f.Pump();
}

TEST_F(DriveTest, AnUploadOverSeveralItemsOfItsNameAsksAndReplacesThemAll)
{
    g.google.AddFile(kAnn, "root", "a.txt", "old one");
    g.google.AddFile(kAnn, "root", "a.txt", "old two");
    g.google.AddFile(kAnn, "root", "b.txt", "other");
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    ASSERT_TRUE(List("/"));
    const std::string source = local.File("a.txt");
    ASSERT_TRUE(WriteTextFile(source, "new"));
    CFileInfoList put = Upload("/", source, "a.txt");
    ASSERT_TRUE(g.f.Run(WENX_CMD_PUT, &put, 60));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    // One question covers both old items; it is not asked once for each.
    EXPECT_EQ(g.f.QuestionCount(FtpAborArr), 1) << "there are 2 items of that name";
    std::vector<std::string> names;
    std::string content;
    for (const StubDriveFile& item : g.google.Children(kAnn, "root")) {
        names.push_back(item.name);
        if (item.name == "a.txt") content = item.content;
    }
    // The new file comes last because it was added after the others, and neither of the old
    // "a.txt" items is left among the children.
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "a.txt"}));
    EXPECT_EQ(content, "new");
}

TEST_F(DriveTest, AnIdentifierGoneStaleIsResolvedAfreshOnce)
{
    const std::string old = g.google.AddFolder(kAnn, "root", "Sub");
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    // This listing is what gives the client the identifier that is about to go stale.
    ASSERT_TRUE(List("/"));
    // The folder is replaced by another of the same name behind our back.
    g.google.Remove(kAnn, old);
    const std::string fresh = g.google.AddFolder(kAnn, "root", "Sub");
    g.google.AddFile(kAnn, fresh, "inside.txt", "x");
    // The path is unchanged but now belongs to another identifier. The client has to look it up
    // again instead of failing on the old one.
    ASSERT_TRUE(List("/Sub")) << g.f.TraceText();
    EXPECT_EQ(Shown(), std::vector<std::string>{"inside.txt"});
}

TEST_F(DriveTest, StoppingDuringTheBrowserSignInEndsTheLogin)
{
    g.browser.SetMode(FakeBrowser::Mode::Abandon);
    const char* connect[2] = {"", ""};
    ASSERT_TRUE(g.f.Run(WENX_CMD_CONNECT, connect));
    const char* login[3] = {"", "", ""};
    // Read before the start, so that WaitFinished can tell the end of this login from that of the
    // connect.
    const int before = g.f.Owner().finished;
    ASSERT_TRUE(g.f.Start(WENX_CMD_LOGIN, login));
    // Waits until the browser has been opened, so that the stop falls in the middle of the sign-in
    // and not before it.
    ASSERT_TRUE(g.f.Dispatcher().PumpUntil([&] { return !g.browser.Opened().empty(); }, 10));
    c().StopCommand();
    c().Disconnect(true);
    // The login has to end by itself within the limit; a wait that ignored the stop would fail
    // here.
    ASSERT_TRUE(g.f.WaitFinished(before, 10));
    EXPECT_FALSE(c().iLoggedIn.Get());
    EXPECT_TRUE(g.f.TraceHas("Cannot login to Google Drive")) << g.f.TraceText();
}

TEST_F(DriveTest, FolderAndFileCommandsAreRecordedInTheHistory)
{
    std::vector<SHistoryEvent> events;
    // The sink writes to a local vector by reference, so it must be replaced before the vector
    // goes out of scope.
    InstallHistorySink([&](const SHistoryEvent& e) { events.push_back(e); });
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        g.google.AddFile(kAnn, "root", name, "x");
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    ASSERT_TRUE(List("/"));
    ASSERT_TRUE(g.f.Run(WENX_CMD_MKDIR, "New"));
    ASSERT_TRUE(g.f.RunList(WENX_CMD_RENAME, {ListEntry("d.txt"), ListEntry("e.txt")}));
    ASSERT_TRUE(g.f.RunList(WENX_CMD_REMOVE, {ListEntry("a.txt")}));
    ASSERT_TRUE(g.f.RunList(WENX_CMD_REMOVE, {ListEntry("b.txt"), ListEntry("c.txt"), ListEntry("e.txt")}));
    // Pumping comes before the sink is taken out, so that events still queued are recorded.
    g.f.Pump();
    InstallHistorySink({});
    std::vector<std::pair<int32_t, std::string>> recorded;
    for (const SHistoryEvent& e : events)
        if (e.iCommand >= WENX_CMD_MKDIR && e.iCommand <= WENX_CMD_RENAME)
            recorded.emplace_back(e.iCommand, PStringToUTF8(e.iPath));
    // A rename is recorded as the full old path and the bare new name. Removing one item records
    // its path, removing several only their number: three items make one event.
    EXPECT_EQ(recorded,
              (std::vector<std::pair<int32_t, std::string>>{{WENX_CMD_MKDIR, "/New"},
                                                            {WENX_CMD_RENAME, "/d.txt --> e.txt"},
                                                            {WENX_CMD_REMOVE, "/a.txt"},
                                                            {WENX_CMD_REMOVE, "3 selected items"}}));
    // Goes through the events dropped above too: each one must name the account.
    for (const SHistoryEvent& e : events)
        EXPECT_EQ(e.iUser, kAnn);
}

TEST_F(DriveTest, ACachedListingServesTheFolderAndItsIdentifiers)
{
    const std::string docs = g.google.AddFolder(kAnn, "root", "Docs");
    g.google.AddFile(kAnn, docs, "a.txt", "one");
    g.google.AddFile(kAnn, docs, "a.txt", "two");
    // Set before the listing, so that "/Docs" is kept when it is read from the service.
    c().SetOfflineBrowser(new DBOfflineBrowser(true));
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    ASSERT_TRUE(List("/Docs")) << g.f.TraceText();
    g.google.AddFile(kAnn, docs, "later.txt", "3");
    // The new file is already in the service at this point, so its absence below, along with an
    // unchanged request count, shows that the service was not asked.
    const size_t lists = g.google.RequestsTo("/drive/v3/files?").size();
    // The argument "O" asks for the kept listing, whereas List passes an empty one and reads live.
    ASSERT_TRUE(g.f.Run(WENX_CMD_LIST, "O"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a.txt", "a" + k2 + ".txt"}));
    EXPECT_EQ(g.google.RequestsTo("/drive/v3/files?").size(), lists) << "listed from the cache";
    // The identifier is kept with the entry, so the second "a.txt" can still be told from the
    // first.
    EXPECT_STREQ(Shown("a" + k2 + ".txt")->iUser.Get(), g.google.Children(kAnn, docs)[1].id.c_str());

    // The cached entries name their items: a download needs no lookup.
    CFileInfoList get = Download(local.path(), {Shown("a" + k2 + ".txt")});
    ASSERT_TRUE(g.f.Run(WENX_CMD_GET, &get));
    EXPECT_EQ(ReadTextFile(local.File("a" + k2 + ".txt")), "two") << g.f.TraceText();
    EXPECT_EQ(g.google.RequestsTo("/drive/v3/files?").size(), lists);

    ASSERT_TRUE(List("/Docs"));
    // The two old items and "later.txt" make three: the kept listing must not stand in for a live
    // one.
    EXPECT_EQ(Shown().size(), 3u) << "a live listing sees the new file";
}
