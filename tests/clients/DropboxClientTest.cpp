// The Dropbox client against a stub of the Dropbox interface and its sign-in
// on loopback, with the fake browser in place of the user's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "DropboxStub.h"
#include "FakeBrowser.h"
#include "HistoryEvents.h"
#include "CloudFixture.h"
#include "PropertyList.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "dropbox/CDropboxClient.h"

using namespace tarvo::test;

namespace {

// Reads in binary so that no byte is changed. A file that cannot be opened gives an empty string,
// so compare with content that is not empty.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DropboxClientTest : public testing::Test {
protected:
    // The stub has to run and its settings have to be in place before the client is made, since
    // the client takes its addresses from them.
    DropboxClientTest()
    {
        EXPECT_TRUE(stub.Start());
        stub.UseSettings();
        MakeFixture();
    }
    void MakeFixture()
    {
        // Ends the old fixture before the new one is built. The assignment alone would build the
        // new one while the old was still alive.
        f.reset();
        f = std::make_unique<CloudFixture>(std::make_unique<CDropboxClient>());
        // Stands in for the window. The account name is noted and answered 1, the sign-in is
        // started and answered later through the port, and other questions get 1. What the sign-in
        // reports is kept in the members below for the tests to check.
        f->Owner().answerer = [this](const CloudQuestion& q, CPortComm* port) -> uint32_t {
            if (q.code == FtpSetUserName) {
                accountNames.push_back(q.text);
                return 1;
            }
            if (q.code != FtpDropboxSignIn || q.partner == nullptr) return 1;
            // The window's part: run the partner's sign-in, answer by its outcome.
            q.partner->RunSigninThenHandler(
                nullptr, [this, port](const std::optional<SSignInError>& error,
                                      const std::optional<std::string>& persistence, NBaseClient*) {
                    signInError = error;
                    // Written only when there is something to store, so a failed sign-in leaves
                    // the earlier value as it was.
                    if (persistence) storedPassword = *persistence;
                    // The command waits for this answer: 2 makes the login fail, 1 lets it go on.
                    port->SetAnswer(error ? 2 : 1, 0, nullptr);
                });
            return kAnswerLater;
        };
    }
    // The cast holds because MakeFixture is what fills f, and it builds nothing but a
    // CDropboxClient.
    CDropboxClient& c() { return static_cast<CDropboxClient&>(f->Client()); }
    bool Connect()
    {
        const char* arguments[2] = {"Dropbox", ""};
        // Run tells that the command ended; the flag tells that there is a connection.
        return f->Run(WENX_CMD_CONNECT, arguments) && c().iConnected.Get();
    }
    // The password decides the way in: a stored reference logs in silently, while an empty text
    // leads to the browser.
    bool Login(const std::string& password)
    {
        const char* arguments[3] = {"", password.c_str(), ""};
        return f->Run(WENX_CMD_LOGIN, arguments, 30) && c().iLoggedIn.Get();
    }
    bool SignedIn() { return Connect() && Login(""); }
    // Looks in the listing of the latest LIST and gives null when the name is not there.
    FileInfoClass* Find(const std::string& name)
    {
        FileInfoClass* e = nullptr;
        for (int32_t i = 0; c().iListing.GetNext(&e, &i);)
            if (EntryName(e) == name) return e;
        return nullptr;
    }
    static double Since(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Searches for the refresh token and for the openings "access-" and "code-". An ordinary trace
    // line holding one of these would count as a leak too.
    bool TraceLeaksASecret()
    {
        const std::string trace = f->TraceText();
        return trace.find("refresh-1") != std::string::npos || trace.find("access-") != std::string::npos ||
               trace.find("code-") != std::string::npos;
    }

    DropboxStub stub;
    FakeBrowser browser;
    // Declared after the stub and the browser, so it is destroyed before them and the client does
    // not outlive what it talks to.
    std::unique_ptr<CloudFixture> f;
    std::optional<SSignInError> signInError;
    std::string storedPassword;
    std::vector<std::string> accountNames;
};

} // namespace

TEST_F(DropboxClientTest, SignsInThroughTheBrowserThenSilentlyFromTheStoredLogin)
{
    ASSERT_TRUE(Connect()) << f->TraceText();
    EXPECT_STREQ(c().iHostName.Value, "127.0.0.1");
    ASSERT_TRUE(Login("")) << f->TraceText();
    EXPECT_EQ(f->QuestionCount(FtpDropboxSignIn), 1);
    EXPECT_FALSE(signInError.has_value());
    // What is kept as the password is a reference into the secret store; the token itself stays
    // out of the server record.
    ASSERT_TRUE(tarvo::foundation::SecretStore::IsReference(storedPassword)) << storedPassword;
    EXPECT_STREQ(c().iPassword.Value, storedPassword.c_str());
    std::string refId, secret;
    ASSERT_TRUE(tarvo::foundation::SecretStore::IdFromReference(storedPassword, refId));
    ASSERT_TRUE(f->Secrets().LookupById(refId, secret));
    // The stored secret is the account id, an "@" and the refresh token, so one entry is enough to
    // renew the login.
    EXPECT_EQ(secret, "dbid:AAH4f99@refresh-1");
    EXPECT_EQ(accountNames, std::vector<std::string>{"user@example.com"});
    EXPECT_STREQ(c().iUserName.Value, "user@example.com");
    ASSERT_EQ(browser.Opened().size(), 1u);
    // The opened address has to carry the program's own client id.
    EXPECT_NE(browser.Opened()[0].find("client_id=tarvoftpdesktop"), std::string::npos);

    // A new connection logs in from the stored reference, without a question.
    ASSERT_TRUE(c().Disconnect(true));
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Login(storedPassword)) << f->TraceText();
    // Still one question and one opened page, both from the first login: the second used the
    // stored token alone.
    EXPECT_EQ(f->QuestionCount(FtpDropboxSignIn), 1);
    EXPECT_EQ(browser.Opened().size(), 1u);
    EXPECT_EQ(stub.CallCount("/oauth2/token"), 2) << "the code, then the refresh";
    ASSERT_TRUE(f->Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    EXPECT_FALSE(TraceLeaksASecret()) << f->TraceText();
}

TEST_F(DropboxClientTest, ARefusedOrAbandonedSignInIsAnsweredTwoAndTheLoginFails)
{
    stub.refuseSignIn = true;
    ASSERT_TRUE(Connect());
    // A stored secret has the form account@token. This text has no "@" and is no reference, so it
    // cannot be used and the client asks for a sign-in.
    EXPECT_FALSE(Login("no-at-sign"));
    // The login fails with the code of the question itself, which sets a refused sign-in apart
    // from a network error.
    EXPECT_EQ(c().iLastError, FtpDropboxSignIn);
    ASSERT_TRUE(signInError.has_value());
    EXPECT_EQ(signInError->code, -1000);
    EXPECT_TRUE(storedPassword.empty());

    // From here on the browser opens the page and never returns, so only the time limit can end
    // the sign-in.
    browser.SetMode(FakeBrowser::Mode::Abandon);
    tarvo::foundation::UserDefaults::Standard().Set("dropboxSignInSeconds",
                                                    tarvo::foundation::PropertyValue::Real(1));
    ASSERT_TRUE(Connect()); // a new partner reads the shorter limit
    const auto start = std::chrono::steady_clock::now();
    // Forgets the refusal from the first half; otherwise the check for an error below would pass
    // on the old value.
    signInError.reset();
    EXPECT_FALSE(Login(""));
    // The limit was set to one second; the rest is room for a slow machine.
    EXPECT_LT(Since(start), 5);
    EXPECT_EQ(c().iLastError, FtpDropboxSignIn);
    ASSERT_TRUE(signInError.has_value());
    // One question for each of the two logins, so neither asked again after its failure.
    EXPECT_EQ(f->QuestionCount(FtpDropboxSignIn), 2);
}

TEST_F(DropboxClientTest, AListingFollowsItsContinuationsAndKeepsOnlyFilesAndFolders)
{
    // Two entries a page: the five in /Photos need three pages, which is one list_folder call and
    // two continuations. The root has one entry and needs no continuation.
    stub.pageSize = 2;
    stub.AddFolder("/Photos");
    stub.AddFolder("/Photos/2024");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        stub.AddFile(std::string("/Photos/") + name, std::string(10, 'x'));
    ASSERT_TRUE(SignedIn()) << f->TraceText();
    ASSERT_TRUE(f->Run(WENX_CMD_LIST, ""));
    // The service's root is the empty path, not "/", so the client has to translate it.
    EXPECT_EQ(stub.LastBody("files/list_folder"), R"({"path":"","recursive":false})");
    // With a null argument ChangeDir takes the folder from iParam1; the request body checked below
    // shows the resulting path.
    c().iParam1 = "Photos";
    ASSERT_TRUE(c().ChangeDir(nullptr));
    ASSERT_TRUE(f->Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    EXPECT_EQ(f->ListingNames(), (std::vector<std::string>{"2024", "a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(stub.CallCount("files/list_folder/continue"), 2);
    EXPECT_EQ(stub.LastBody("files/list_folder"), R"({"path":"/Photos","recursive":false})");
    // Stops the test here when the folder is missing, since the next line reads through the
    // pointer.
    ASSERT_NE(Find("2024"), nullptr);
    EXPECT_NE(Find("2024")->iAttrib & WENX_ATTR_FOLDER, 0u);
    EXPECT_EQ(Find("a.jpg")->iSize, 10u);
    EXPECT_NE(UnixSecondsFromUTCDateTime(Find("a.jpg")->iTime), 0);
    // The group column shows the modification time as text, while iTime holds it as a value.
    EXPECT_STREQ(Find("a.jpg")->iGroup.Get(), "2024-01-05 12:34:56 +0000");
    EXPECT_TRUE(f->TraceHas("DONE. 5 items."));
}

TEST(DropboxNames, ANameFromTheServiceIsOnePlainPathComponent)
{
    std::vector<SDropboxEntry> records;
    // Names that could leave the target folder or are no single component have to be dropped:
    // "..", ".", one with a slash and the empty one. "..hidden" only begins like a parent
    // reference and has to stay.
    for (const char* name : {"ok.txt", "..", ".", "a/b", "", "..hidden"})
        records.push_back(SDropboxEntry{false, name, "id", "", "", 1});
    // The length is given because the literal holds a zero byte: 3 + 1 + 4 = 8. Without it the
    // string would end at "nul" and count as an ordinary name.
    records.push_back(SDropboxEntry{false, std::string("nul\0byte", 8), "id", "", "", 1});
    CFileInfoList list;
    // A static method, so the filter can be tested without a client or a connection.
    CDropboxClient::AddMetadataToList(records, &list);
    std::vector<std::string> names;
    FileInfoClass* e = nullptr;
    for (int32_t i = 0; list.GetNext(&e, &i);)
        names.push_back(EntryName(e));
    EXPECT_EQ(names, (std::vector<std::string>{"ok.txt", "..hidden"}));
}

TEST_F(DropboxClientTest, TheRateLimitMakesTheListingRetryableAndAMissingFolderAReplyError)
{
    ASSERT_TRUE(SignedIn());
    stub.rateLimitedListings = 1;
    ASSERT_TRUE(f->Run(WENX_CMD_LIST, ""));
    // A rate limit is reported like a closed connection, an error that can be tried again, and not
    // as a refusal by the service.
    EXPECT_EQ(c().iLastError, FtpClosedErr) << f->TraceText();
    // Changing to a folder that does not exist succeeds; the mistake shows only when the folder is
    // listed.
    ASSERT_TRUE(c().ChangeDir("/Nowhere"));
    ASSERT_TRUE(f->Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_TRUE(f->TraceHas("ERROR path/not_found")) << f->TraceText();
}

TEST_F(DropboxClientTest, FolderRenameMoveAndDeleteBatchesWithAFailedEntry)
{
    stub.AddFolder("/Docs");
    stub.AddFile("/Docs/a.txt", "A");
    stub.AddFile("/Docs/b.txt", "B");
    stub.AddFile("/Docs/c.txt", "C");
    stub.AddFile("/Docs/d.txt", "D");
    // A batch runs on at the service, and its first two status checks answer "in progress", so the
    // client has to keep asking.
    stub.batchInProgressChecks = 2;
    ASSERT_TRUE(SignedIn());
    ASSERT_TRUE(c().ChangeDir("/Docs"));

    ASSERT_TRUE(f->Run(WENX_CMD_MKDIR, "Target"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    EXPECT_TRUE(stub.Exists("/Docs/Target"));
    // The same folder again: the service's conflict has to come back as an error, not as a silent
    // success.
    ASSERT_TRUE(f->Run(WENX_CMD_MKDIR, "Target"));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_TRUE(f->TraceHas("ERROR path/conflict/folder")) << f->TraceText();

    // A rename list is a pair, the old name and then the new one.
    ASSERT_TRUE(f->RunList(WENX_CMD_RENAME, {ListEntry("a.txt"), ListEntry("renamed.txt")}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    EXPECT_TRUE(stub.Exists("/Docs/renamed.txt"));
    EXPECT_TRUE(f->TraceHas("REN /Docs/a.txt to /Docs/renamed.txt"));

    // In a move list the first entry is the target folder and the others are what moves into it.
    ASSERT_TRUE(
        f->RunList(WENX_CMD_MOVE, {ListEntry("Target", true), ListEntry("b.txt"), ListEntry("renamed.txt")}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    EXPECT_TRUE(stub.Exists("/Docs/Target/b.txt"));
    EXPECT_TRUE(stub.Exists("/Docs/Target/renamed.txt"));
    EXPECT_EQ(stub.CallCount("files/move_batch/check_v2"), 3) << "two answers in progress, then complete";

    // One entry of a complete batch fails: the command fails and names it.
    stub.failPath = "/Docs/d.txt";
    ASSERT_TRUE(f->RunList(WENX_CMD_REMOVE, {ListEntry("c.txt"), ListEntry("d.txt")}));
    // The command counts as failed although c.txt is gone: entries that succeeded are not undone.
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_FALSE(stub.Exists("/Docs/c.txt"));
    EXPECT_TRUE(stub.Exists("/Docs/d.txt"));
    EXPECT_NE(std::string(c().iReply.Text()).find("/Docs/d.txt"), std::string::npos) << c().iReply.Text();
    // With the fault removed the same entry can be deleted, so the failure left nothing stuck
    // behind.
    stub.failPath.clear();
    ASSERT_TRUE(f->RunList(WENX_CMD_REMOVE, {ListEntry("d.txt")}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    EXPECT_FALSE(stub.Exists("/Docs/d.txt"));
}

TEST_F(DropboxClientTest, DownloadsAFileAndUploadsTwelveMebibytesInChunks)
{
    const std::string data(300000, 'q');
    stub.AddFile("/report.bin", data);
    ASSERT_TRUE(SignedIn());
    TempDir local("tarvo-dropbox-local");
    CFileInfoList list;
    FileInfoClass* header = new FileInfoClass();
    // The header entry of the list: the local folder as the path and the transfer type in iSize.
    header->iPath = local.path().c_str();
    header->iSize = 2;
    list.Add(header);
    list.Add(new FileInfoClass("report.bin", data.size(), 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f->Run(WENX_CMD_GET, &list, 60));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    // Compared inside EXPECT_TRUE so that a failure does not print 300000 characters.
    EXPECT_TRUE(ReadFile(local.File("report.bin")) == data);

    std::string big(12 * 1024 * 1024, '\0');
    // The pattern repeats every 251 bytes, which does not divide the chunk size, so chunks that
    // are swapped or shifted give different content.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 % 251);
    ASSERT_TRUE(WriteTextFile(local.File("big.bin"), big));
    CFileInfoList up;
    up.Add(new FileInfoClass("/", 2, 0x100, UTCDateTime{}, nullptr, nullptr, nullptr));
    const std::string path = local.File("big.bin");
    up.Add(new FileInfoClass(path.c_str(), "big.bin", big.size(), 0, UTCDateTime{}, nullptr, 0));
    ASSERT_TRUE(f->Run(WENX_CMD_PUT, &up, 120));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    // The number after "@" is the offset. The first two parts have 5242880 bytes each, which makes
    // 10485760, and the last has 2097152, which makes 12582912. The finish offset is therefore the
    // whole size, 12 * 1024 * 1024.
    EXPECT_EQ(stub.UploadLog(), (std::vector<std::string>{"start 5242880", "append 5242880@5242880",
                                                          "append 2097152@10485760", "finish @12582912"}))
        << f->TraceText();
    EXPECT_TRUE(stub.Data("/big.bin") == big);
    // An upload replaces a file of the same name instead of making a renamed copy.
    EXPECT_NE(stub.LastBody("files/upload_session/finish").find(R"("mode":"overwrite")"), std::string::npos);
}

TEST_F(DropboxClientTest, LinksAreReadAndMadeWhereMissing)
{
    stub.AddFile("/a.txt", "A");
    stub.AddFile("/b.txt", "B");
    stub.AddFile("/c.txt", "C");
    // The links of x.txt and y.txt belong to no requested item. They fill up the pages, so the
    // wanted link has to be found among others.
    stub.AddLink("/x.txt", "https://db.example/s/x");
    stub.AddLink("/y.txt", "https://db.example/s/y");
    stub.AddLink("/a.txt", "https://db.example/s/a");
    // A link for the team only does not count as public, so c.txt is treated as having none.
    stub.AddLink("/c.txt", "https://db.example/s/c-team", "team_only");
    ASSERT_TRUE(SignedIn());
    // "A.txt" is asked for while the service has "a.txt", and b.txt has no link at all, so one
    // result is expected.
    ASSERT_TRUE(f->RunList(WENX_CMD_GET_INFO, {ListEntry("A.txt"), ListEntry("b.txt")}));
    ASSERT_TRUE(c().iInfoData);
    ASSERT_EQ(c().iInfoData->AsArray().size(), 1u)
        << "only the public link of a.txt (paths compare without case)";
    EXPECT_EQ(stub.CallCount("sharing/list_shared_links"), 2) << "two pages of links";

    ASSERT_TRUE(f->RunList(WENX_CMD_GET_LINKS, {ListEntry("a.txt"), ListEntry("c.txt")}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    // Only c.txt needs a new link; the public one of a.txt is used again.
    EXPECT_EQ(stub.CallCount("sharing/create_shared_link_with_settings"), 1);
    EXPECT_TRUE(f->TraceHas("CREATE LINK for c.txt"));
    EXPECT_FALSE(f->TraceHas("CREATE LINK for a.txt"));
    ASSERT_EQ(c().iInfoData->AsArray().size(), 2u);
    // Results stand in the order of the request, so index 1 is c.txt, with the link just made.
    const auto* url = c().iInfoData->AsArray()[1].Find("webLink");
    ASSERT_NE(url, nullptr);
    EXPECT_NE(url->AsString().find("db.example/s/new"), std::string::npos);
}

TEST_F(DropboxClientTest, AnExpiredTokenIsRenewedAndARefusedRenewalAsksToSignInAgain)
{
    stub.AddFile("/a.txt", "A");
    ASSERT_TRUE(SignedIn());
    // The access token stops working but the refresh token is still good, so the listing renews it
    // by itself and the question count stays at 1.
    stub.ExpireAccessTokens();
    ASSERT_TRUE(f->Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    EXPECT_EQ(f->ListingNames(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(f->QuestionCount(FtpDropboxSignIn), 1);

    stub.ExpireAccessTokens();
    // Now the renewal is turned down too. The command has to ask for a new sign-in and then finish
    // the same listing.
    stub.refuseRefresh = true;
    ASSERT_TRUE(f->Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
    EXPECT_EQ(f->QuestionCount(FtpDropboxSignIn), 2) << "signed in again, then listed";
    EXPECT_EQ(f->ListingNames(), std::vector<std::string>{"a.txt"});
    EXPECT_FALSE(TraceLeaksASecret()) << f->TraceText();
}

// Each kind of command, stopped while its request hangs: it ends within
// bounded time, with nothing marked done.
TEST_F(DropboxClientTest, AStopInTheMiddleOfEachKindOfCommandEndsItSoon)
{
    stub.AddFolder("/Docs");
    stub.AddFile("/Docs/a.txt", "A");
    stub.AddFile("/Docs/big.bin", std::string(100000, 'b'));
    ASSERT_TRUE(SignedIn());
    ASSERT_TRUE(c().ChangeDir("/Docs"));
    TempDir local("tarvo-dropbox-stop");
    const std::string upPath = local.File("up.bin");
    // Six mebibytes are more than one chunk of 5242880 bytes, so the upload has to reach the
    // append call on which its case stalls.
    ASSERT_TRUE(WriteTextFile(upPath, std::string(6 * 1024 * 1024, 'u')));

    struct Case {
        // The stub hangs on this endpoint, which fixes the point at which the command is stopped.
        const char* endpoint;
        ECommands code;
        // Fills the command's list. Left empty for commands that take a text instead, here LIST
        // and MKDIR.
        std::function<void(CFileInfoList&)> fill;
        // Checked after the stop. The cases share one tree, so a.txt also has to survive the
        // rename for the delete that follows.
        std::function<bool()> nothingDone;
    };
    const std::vector<Case> cases = {
        {"files/list_folder", WENX_CMD_LIST, nullptr, [&] { return c().iListing.GetCount() == 0; }},
        {"files/create_folder_v2", WENX_CMD_MKDIR, nullptr, [&] { return !stub.Exists("/Docs/New"); }},
        {"files/move_v2", WENX_CMD_RENAME,
         [](CFileInfoList& l) {
             l.Add(new FileInfoClass(ListEntry("a.txt")));
             l.Add(new FileInfoClass(ListEntry("b.txt")));
         },
         [&] { return stub.Exists("/Docs/a.txt"); }},
        {"files/delete_batch/check", WENX_CMD_REMOVE,
         [](CFileInfoList& l) { l.Add(new FileInfoClass(ListEntry("a.txt"))); },
         [&] { return stub.Exists("/Docs/a.txt"); }},
        {"files/download", WENX_CMD_GET,
         [&](CFileInfoList& l) {
             FileInfoClass* header = new FileInfoClass();
             header->iPath = local.path().c_str();
             header->iSize = 2;
             l.Add(header);
             l.Add(new FileInfoClass("big.bin", 100000, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
         },
         [&] {
             struct stat st {};
             // Part of the file may remain after the stop, but not one of full length that would
             // look complete.
             return lstat(local.File("big.bin").c_str(), &st) != 0 || st.st_size < 100000;
         }},
        {"files/upload_session/append_v2", WENX_CMD_PUT,
         [&](CFileInfoList& l) {
             l.Add(new FileInfoClass("/Docs", 2, 0x100, UTCDateTime{}, nullptr, nullptr, nullptr));
             l.Add(
                 new FileInfoClass(upPath.c_str(), "up.bin", 6 * 1024 * 1024, 0, UTCDateTime{}, nullptr, 0));
         },
         [&] { return !stub.Exists("/Docs/up.bin"); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.endpoint);
        {
            // The stub's own threads read these settings, so they are changed under its lock.
            std::lock_guard<std::mutex> hold(stub.lock);
            stub.stallOn = item.endpoint;
            stub.batchInProgressChecks = 0;
        }
        // Both counts are taken before the start, so a request or an ending that comes very
        // quickly is not missed.
        const int seen = stub.CallCount(item.endpoint);
        const int before = f->Owner().finished;
        CFileInfoList list;
        if (item.fill) item.fill(list);
        // Start returns while the command is still running, unlike Run; the test needs that in
        // order to stop it halfway.
        const bool started = item.fill ? f->Start(item.code, &list)
                                       : f->Start(item.code, item.code == WENX_CMD_MKDIR ? "New" : "");
        ASSERT_TRUE(started);
        // Stops only once the request has reached the stub, so the command is known to be waiting
        // for an answer.
        ASSERT_TRUE(f->Dispatcher().PumpUntil([&] { return stub.CallCount(item.endpoint) > seen; }, 20))
            << f->TraceText();
        const auto start = std::chrono::steady_clock::now();
        c().StopCommand();
        ASSERT_TRUE(f->WaitFinished(before, 5));
        // Stricter than the five seconds allowed for the wait, which only keep the test from
        // hanging.
        EXPECT_LT(Since(start), 3.5);
        EXPECT_TRUE(item.nothingDone()) << f->TraceText();
        EXPECT_TRUE(f->TraceHas("ABORT")) << f->TraceText();
        std::lock_guard<std::mutex> hold(stub.lock);
        // Lifts the stall so that the next case, and the listing after the loop, are not held up.
        stub.stallOn.clear();
    }
    // The connection still works after all of that.
    ASSERT_TRUE(f->Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f->TraceText();
}

TEST_F(DropboxClientTest, HistoryRecordsNameTheItemOrTheCountAndNeverAToken)
{
    stub.AddFolder("/Docs");
    stub.AddFile("/Docs/a.txt", "A");
    stub.AddFile("/Docs/b.txt", "B");
    stub.AddFile("/Docs/c.txt", "C");
    std::vector<std::pair<int32_t, std::string>> records;
    std::string texts;
    // The sink collects into locals of this test. Commands and paths are compared exactly; the
    // status texts go into one string to be searched.
    InstallHistorySink([&](const SHistoryEvent& e) {
        records.emplace_back(e.iCommand, PStringToUTF8(e.iPath));
        texts += PStringToUTF8(e.iStatusText) + "\n";
    });
    ASSERT_TRUE(SignedIn());
    ASSERT_TRUE(f->Run(WENX_CMD_MKDIR, "Top"));
    ASSERT_TRUE(c().ChangeDir("/Docs"));
    ASSERT_TRUE(f->RunList(WENX_CMD_REMOVE, {ListEntry("a.txt")}));
    ASSERT_TRUE(f->RunList(WENX_CMD_REMOVE, {ListEntry("b.txt"), ListEntry("c.txt")}));
    // Neither name exists, so the rename fails; it still has to leave a record, with the reason in
    // its status text.
    ASSERT_TRUE(f->RunList(WENX_CMD_RENAME, {ListEntry("missing"), ListEntry("other")}));
    // Lets events that are still waiting reach the sink before it is taken away.
    f->Pump();
    // The sink refers to locals of this test, so it has to be gone before they are.
    InstallHistorySink({});
    // Exactly four records: signing in and changing folder add none. One removed item is named by
    // its path and two are given as a count. At the root the folder "/" and the joining slash make
    // "//Top".
    EXPECT_EQ(records, (std::vector<std::pair<int32_t, std::string>>{
                           {WENX_CMD_MKDIR, "//Top"},
                           {WENX_CMD_REMOVE, "/Docs/a.txt"},
                           {WENX_CMD_REMOVE, "2 selected items"},
                           {WENX_CMD_RENAME, "/Docs/missing --> /Docs/other"}}));
    EXPECT_NE(texts.find("from_lookup/not_found"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("access-"), std::string::npos);
}
