// The work a script or droplet leaves in a pane before it connects: after
// the login the pane downloads the items, queues the upload, sends an edited
// file back or queues one named download, against vsftpd; the waiting
// caller hears the result.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "DocumentFixture.h"
#include "CUserAnswers.h"
#include "FtpPeer.h"
#include "NStatusRecords.h"
#include "PaneItems.h"
#include "ServiceInterfaces.h"
#include "viewers/BBEditInfo.h"

namespace tarvo::test {
namespace {

// A transfer queue that records what it is given, and when.
class RecordingQueue : public ITransferManager {
public:
    // One AddTasks call as it arrived. The login state is stored with it, because a test that
    // looks later could no longer tell whether the pane was logged in at that moment.
    struct Call {
        int kind = 0;
        CFileInfoList list;
        std::string remote, local;
        bool loggedIn = false;
    };
    void Show(QObject*) override {}
    int MainState() const override { return kIdle; }
    QWidget* Window() override { return nullptr; }
    bool IsWindowVisible() const override { return false; }
    bool IsLocked() const override { return false; }
    void SetLocked(bool) override {}
    // Nothing is transferred: the call is noted and an engaged but empty row list goes back, which
    // a caller can tell from nullopt. A test that needs the rows to end reports it itself through
    // TransferFinishedFromTM.
    std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo&,
                                        const std::string& remotePath, const std::string& localPath,
                                        NQueuePane*) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // The chain stops at the first null, so a call without a pane or without a client is
        // recorded as not logged in.
        calls.push_back(
            {kind, list, remotePath, localPath, pane && pane->iFtp && pane->iFtp->iLoggedIn.Get()});
        return NMTMRowList{};
    }
    void StartAddedTasks(const NMTMRowList&) override {}

    // Guards calls. The mutex is not recursive and AddTasks takes it, so a test must not hold it
    // while pumping for a call; the wait conditions lock only for one look.
    std::mutex lock;
    std::vector<Call> calls;
    // Not owned, and may be null. SetUp points it at the fixture's right pane.
    NDocumentPane* pane = nullptr;
};

// The first node is the head of the list and not an item, so it is skipped: head, one, two gives
// {one, two}. An empty list gives an empty vector, and a null path becomes an empty string.
std::vector<std::string> ItemPaths(const CFileInfoList& list)
{
    std::vector<std::string> out;
    bool first = true;
    for (SFileInfo* node = list.iList; node != nullptr; node = node->iNext) {
        if (!first) out.push_back(node->iEntry->iPath.Value != nullptr ? node->iEntry->iPath.Value : "");
        first = false;
    }
    return out;
}

// A file that cannot be opened reads as an empty string, which lets the tests wait for a file by
// polling until the text is not empty. A missing file and an empty one look the same.
std::string ReadLocal(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PendingRequestTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        peer = std::make_unique<FtpPeer>(FtpPeerKind::Vsftpd);
        ASSERT_TRUE(peer->Start()) << peer->Error();
        ASSERT_TRUE(peer->MakeDir("docs"));
        ASSERT_TRUE(peer->MakeDir("docs/sub"));
        ASSERT_TRUE(peer->MakeDir("up"));
        ASSERT_TRUE(peer->WriteFile("docs/a.txt", "alpha"));
        ASSERT_TRUE(peer->WriteFile("docs/sub/b.txt", "beta"));
        queue.pane = &f.right;
        // Both hooks are static and outlive the fixture, while the queue and the captured this do
        // not, so TearDown has to clear them.
        NDocument::sTransferManagerOverride = &queue;
        // Codes are kept in order of arrival. The tests below expect 3 for a request that
        // succeeded, 2 for one that failed or left an item behind, and 1 when the login failed.
        NDocument::sDropletReply = [this](uint16_t code) { replies.push_back(code); };
        f.left.SetType(BT_LOCAL);
        server = RecordFor(peer->Host(), peer->Port(), peer->User(), peer->Password());
    }
    void TearDown() override
    {
        // Items still being added may yet reach the queue, so this wait comes before the override
        // is cleared. TearDown also runs after a skipped SetUp, so it must not touch peer.
        f.PumpUntil([&] { return !f.doc->iAddingDnDItems; }, 5000);
        NDocument::sTransferManagerOverride = nullptr;
        NDocument::sDropletReply = nullptr;
    }
    // The pane connects with the request waiting in it.
    void Connect(std::unique_ptr<BBEditInfo> request)
    {
        // The request has to be in the pane before the connection starts, since it is taken up
        // after the login. The pane owns it from here; a null iBBEditInfo later shows that it was
        // used up or dropped.
        f.right.iBBEditInfo = std::move(request);
        f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
    }
    // The pane connects to download items of "/docs" into the local folder.
    void ConnectToDownload(const std::vector<std::string>& items)
    {
        auto request = std::make_unique<BBEditInfo>();
        request->SetItems(&items, true);
        // The folders go into a copy, so the record used to connect keeps its own paths. Items are
        // relative to iRemote: "sub/b.txt" means /docs/sub/b.txt.
        CServerInfo copy = server;
        copy.iRemote = CString("/docs", kPStringEncodingUTF8);
        copy.iLocal = local.path().c_str();
        request->SetServerInfo(&copy);
        Connect(std::move(request));
    }
    bool WaitQuiet()
    {
        // The first two conditions can also hold before a connection has begun, so the client and
        // its login are checked as well. The client pointer is tested before it is followed.
        return f.PumpUntil([&] {
            return f.right.iAsyncCommand == 0 && !f.doc->iAddingDnDItems && f.right.iFtp &&
                   f.right.iFtp->iLoggedIn.Get();
        });
    }

    DocumentFixture f;
    std::unique_ptr<FtpPeer> peer;
    RecordingQueue queue;
    std::vector<uint16_t> replies;
    CServerInfo server;
    TempDir local{"tarvo-pending-local"};
};

TEST_F(PendingRequestTest, ADownloadRequestFetchesItsItemsIntoTheLocalFolderAfterTheLogin)
{
    if (IsSkipped()) return;
    // Items relative to the record's folder, which the login did not enter;
    // a name that would leave the local folder is not taken.
    ConnectToDownload({"a.txt", "sub/b.txt", "sub/.."});
    ASSERT_TRUE(f.PumpUntil([&] { return !ReadLocal(local.File("b.txt")).empty(); })) << f.right.trace;
    // The arrival of b.txt does not prove that the work is over. The checks for what must be
    // absent mean something only once the pane is quiet.
    ASSERT_TRUE(WaitQuiet()) << f.right.trace;
    EXPECT_EQ(ReadLocal(local.File("a.txt")), "alpha");
    EXPECT_EQ(ReadLocal(local.File("b.txt")), "beta");
    struct stat st {};
    // Items land flat in the local folder: "sub/b.txt" arrives as b.txt, and no "sub" folder is
    // made for it or for "sub/..".
    EXPECT_NE(::stat(local.File("sub").c_str(), &st), 0);
    EXPECT_FALSE(f.right.iBBEditInfo);
    // The name that was not taken does not lower the result here, unlike a name with a line break
    // in the later tests.
    EXPECT_EQ(replies, std::vector<uint16_t>{3});
}

TEST_F(PendingRequestTest, AnUploadRequestIsQueuedIntoItsFolderOnceLoggedIn)
{
    if (IsSkipped()) return;
    const std::string one = local.File("one.txt");
    const std::string two = local.File("two.txt");
    std::ofstream(one) << "1";
    std::ofstream(two) << "22";
    auto request = std::make_unique<BBEditInfo>();
    const std::vector<std::string> items{one, two};
    request->SetItems(&items, false);
    request->SetServerInfo(&server);
    request->SetRemotePath("/up");
    Connect(std::move(request));
    ASSERT_TRUE(f.PumpUntil([&] {
        std::lock_guard<std::mutex> guard(queue.lock);
        return !queue.calls.empty();
    })) << f.right.trace;
    std::lock_guard<std::mutex> guard(queue.lock);
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].kind, ITransferManager::kUpload);
    // The flag was stored inside AddTasks, so it proves the order: login first, then queueing.
    EXPECT_TRUE(queue.calls[0].loggedIn);
    EXPECT_EQ(queue.calls[0].remote, "/up");
    EXPECT_EQ(ItemPaths(queue.calls[0].list), items);
    // Queued is not done: the answer waits for the rows' end.
    EXPECT_TRUE(replies.empty());
}

TEST_F(PendingRequestTest, AnEditedFileIsSentBackAndANamedFileQueuedForDownload)
{
    if (IsSkipped()) return;
    const std::string edited = local.File("notes.txt");
    std::ofstream(edited) << "edited text";
    auto request = std::make_unique<BBEditInfo>(edited, &server, "/up", "notes.txt", 2);
    Connect(std::move(request));
    ASSERT_TRUE(f.PumpUntil([&] { return peer->ReadFile("up/notes.txt") == "edited text"; }))
        << f.right.trace;
    ASSERT_TRUE(WaitQuiet()) << f.right.trace;
    EXPECT_EQ(f.right.iSelectRemoteOn, "notes.txt");
    EXPECT_TRUE(replies.empty()); // no script waits for an edited file

    ASSERT_TRUE(f.doc->DownloadFiles(local.File("copy.txt"), "/docs", &f.right, "a.txt"));
    ASSERT_TRUE(f.PumpUntil([&] { return !f.doc->iAddingDnDItems; }));
    std::lock_guard<std::mutex> guard(queue.lock);
    // The edited file has already reached the server, yet the only call is the download, so the
    // file was sent without the queue.
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].kind, ITransferManager::kDownload);
    // The queue is given the folder, not the full path of copy.txt that DownloadFiles received.
    EXPECT_EQ(queue.calls[0].local, local.path());
    EXPECT_EQ(queue.calls[0].remote, "/docs");
    // Missing arguments start nothing.
    EXPECT_FALSE(f.doc->DownloadFiles("", "/docs", &f.right, "a.txt"));
    EXPECT_FALSE(f.doc->SaveBBEditFile("", "/up", 2, &f.right, true));
    EXPECT_FALSE(f.doc->UploadFiles({}, "/up", &f.right));
    EXPECT_FALSE(f.doc->DownloadFilesFromArray({"a.txt"}, "", "", &f.right));
}

TEST_F(PendingRequestTest, ARequestWhoseConnectionFailsIsAnsweredAndDropped)
{
    if (IsSkipped()) return;
    // Changed before the request copies its server information and before Connect, so both use the
    // wrong password.
    server.iPass = "wrong";
    f.sheets.loginAnswer = {2, "", ""};
    auto request = std::make_unique<BBEditInfo>();
    const std::vector<std::string> items{local.File("x")};
    request->SetItems(&items, false);
    request->SetServerInfo(&server);
    request->SetRemotePath("/up");
    Connect(std::move(request));
    ASSERT_TRUE(f.PumpUntil([&] { return !replies.empty(); })) << f.right.trace;
    EXPECT_EQ(replies, std::vector<uint16_t>{1});
    EXPECT_FALSE(f.right.iBBEditInfo);
    std::lock_guard<std::mutex> guard(queue.lock);
    EXPECT_TRUE(queue.calls.empty());
}

// The queue's totals for a pane whose rows have all ended.
NStatusForObject Ended(uint64_t errorRows)
{
    NStatusForObject record;
    record.iValues[NStatusForObject::kAllItems] = 2;
    record.iValues[NStatusForObject::kErrorRows] = errorRows;
    return record;
}

TEST_F(PendingRequestTest, AnUploadIsAnsweredWhenItsRowsEndWithTheirResult)
{
    if (IsSkipped()) return;
    const std::string one = local.File("one.txt");
    const std::string bad = local.File("bad\nname.txt");
    std::ofstream(one) << "1";
    std::ofstream(bad) << "2";
    struct Case {
        std::vector<std::string> items;
        uint64_t errorRows;
        uint16_t answer;
    } cases[] = {
        {{one}, 0, 3}, {{one}, 1, 2}, {{bad, one}, 0, 2}, // the name with a line break stays behind
    };
    for (const Case& c : cases) {
        // The cases share one fixture. A reply, trace or call left from the case before would
        // satisfy a wait or a check too early.
        replies.clear();
        f.right.trace.clear();
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            queue.calls.clear();
        }
        auto request = std::make_unique<BBEditInfo>();
        request->SetItems(&c.items, false);
        request->SetServerInfo(&server);
        request->SetRemotePath("/up");
        Connect(std::move(request));
        ASSERT_TRUE(f.PumpUntil([&] {
            std::lock_guard<std::mutex> guard(queue.lock);
            return !queue.calls.empty() && !f.doc->iAddingDnDItems;
        })) << f.right.trace;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            EXPECT_EQ(ItemPaths(queue.calls[0].list), std::vector<std::string>{one});
        }
        // The trace shows the line break as a backslash and an n, so the search text is escaped
        // too. Only the case with two items contains such a name.
        const bool refused = f.right.trace.find("\"" + local.File("bad\\nname.txt") +
                                                "\" was not transferred") != std::string::npos;
        EXPECT_EQ(refused, c.items.size() == 2) << f.right.trace;
        EXPECT_TRUE(replies.empty());
        NStatusForObject running = Ended(0);
        // With an item still active the report is not an end, so the request must stay unanswered.
        running.iValues[NStatusForObject::kActiveItems] = 1;
        f.right.TransferFinishedFromTM(true, &running);
        EXPECT_TRUE(replies.empty());
        const NStatusForObject ended = Ended(c.errorRows);
        f.right.TransferFinishedFromTM(true, &ended);
        f.right.TransferFinishedFromTM(true, &ended); // once
        EXPECT_EQ(replies, std::vector<uint16_t>{c.answer});
    }
}

TEST_F(PendingRequestTest, ADownloadIsAnsweredWhenItEndsAndANameWithALineBreakStaysBehind)
{
    if (IsSkipped()) return;
    // The answer comes with the files in place, and not before.
    std::vector<std::pair<uint16_t, std::string>> answered;
    // This replaces the fixture's hook, so replies stays empty here. The files are read inside the
    // hook, at the moment of the answer: one sent before b.txt arrived would record only "alpha".
    NDocument::sDropletReply = [&](uint16_t code) {
        answered.push_back({code, ReadLocal(local.File("a.txt")) + ReadLocal(local.File("b.txt"))});
    };
    // In FTP a CR LF ends a command, so the middle name, sent as it stands, would put a DELE
    // command on a line of its own.
    ConnectToDownload({"a.txt", "bad\r\nDELE a.txt", "sub/b.txt"});
    ASSERT_TRUE(f.PumpUntil([&] { return !answered.empty(); })) << f.right.trace;
    ASSERT_TRUE(WaitQuiet()) << f.right.trace;
    // Exactly one answer: both good files are in place, and the name left behind makes the code 2
    // instead of 3.
    EXPECT_EQ(answered, (std::vector<std::pair<uint16_t, std::string>>{{2, "alphabeta"}}));
    EXPECT_NE(f.right.trace.find("\"bad\\r\\nDELE a.txt\" was not transferred"), std::string::npos)
        << f.right.trace;
    EXPECT_EQ(peer->ReadFile("docs/a.txt"), "alpha"); // nothing of the name reached the server
    EXPECT_TRUE(f.right.iFtp->iLoggedIn.Get());       // the connection stays
}

TEST_F(PendingRequestTest, ADownloadStoppedAtAFailedItemIsAnsweredAsFailed)
{
    if (IsSkipped()) return;
    // The person answers the missing file's question with Cancel.
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 2; };
    ConnectToDownload({"missing.txt"});
    ASSERT_TRUE(f.PumpUntil([&] { return !replies.empty(); })) << f.right.trace;
    EXPECT_EQ(replies, std::vector<uint16_t>{2}) << f.right.trace;
    // The store is shared beyond this fixture, so a remembered answer could decide a question in a
    // later test.
    CUserAnswers::Shared().ClearAll(); // the Cancel is remembered for the account
}

} // namespace
} // namespace tarvo::test
