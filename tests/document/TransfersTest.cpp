// Transfers between panes: what the document hands the transfer queue for
// uploads and downloads (a recording queue stands in for it), the
// server-to-server copy between two vsftpd and the move on one server, both
// on the panes' own clients, and the removal of moved local sources.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "DocumentFixture.h"
#include "FtpPeer.h"
#include "ServiceInterfaces.h"
#include "TransferList.h"
#include "Trash.h"

namespace tarvo::test {
namespace {

// Checks what becomes of a transfer the document is asked for. In the first half a recording queue
// replaces the real one through a static override: an accepted copy call returns at once, a thread
// hands list, server record and paths to AddTasks, and the tests wait for iAddingDnDItems to fall
// before they read what was recorded. In between stands a test of the plain path helpers. The
// second half connects test panes to started vsftpd servers and looks at the files on disk
// afterwards, because those transfers run on the panes' clients and not through the queue.
CServerInfo RecordFor(const FtpPeer& peer, bool withPassword = true)
{
    CServerInfo server;
    server.iName = PStringCreateWithUTF8("loopback");
    server.iAddr = (peer.Host() + ":" + std::to_string(peer.Port())).c_str();
    server.iUser = peer.User().c_str();
    server.iPass = withPassword ? peer.Password().c_str() : "";
    return server;
}

// A transfer queue that records what it is given.
class RecordingQueue : public ITransferManager {
public:
    struct Call {
        int kind = 0;
        CFileInfoList list;
        CServerInfo server;
        std::string remote;
        std::string local;
        NQueuePane* pane = nullptr;
        std::thread::id thread;
    };
    void Show(QObject*) override { ++shown; }
    int MainState() const override { return kIdle; }
    QWidget* Window() override { return nullptr; }
    bool IsWindowVisible() const override { return false; }
    bool IsLocked() const override { return false; }
    void SetLocked(bool) override {}
    std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo& server,
                                        const std::string& remotePath, const std::string& localPath,
                                        NQueuePane* pane) override
    {
        // AddTasks runs on the hand-off thread, so the record is written under the lock. It is
        // kept before the refusal, which is why a refused call still counts in calls.
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back({kind, list, server, remotePath, localPath, pane, std::this_thread::get_id()});
        if (refuse) return std::nullopt;
        // One row per accepted call. Its pointer is just the address of the record, since
        // StartAddedTasks takes nothing but the number of rows.
        return NMTMRowList{reinterpret_cast<NMTMRow*>(&calls.back())};
    }
    void StartAddedTasks(const NMTMRowList& rows) override { started += static_cast<int>(rows.size()); }

    std::mutex lock;
    std::vector<Call> calls;
    int started = 0;
    int shown = 0;
    bool refuse = false;
};

// The item names of a list after its header, and the header.
std::vector<std::string> Names(const CFileInfoList& list)
{
    std::vector<std::string> names;
    bool first = true;
    for (SFileInfo* node = list.iList; node != nullptr; node = node->iNext) {
        // The first node is the header, which names a folder and no item. A null name becomes
        // empty text so that the entry still counts.
        if (!first) names.push_back(node->iEntry->iName.Value != nullptr ? node->iEntry->iName.Value : "");
        first = false;
    }
    return names;
}
// Needs a list with at least the header in it; the reference points into the list and lasts no
// longer than that node.
const FileInfoClass& Header(const CFileInfoList& list)
{
    return *list.iList->iEntry;
}

// The item keeps the path relative to the pane's folder, while the entry gets the part after the
// last slash: "docs/b.txt" becomes an entry "b.txt".
SPaneItem RemoteItem(const std::string& relative, bool folder = false)
{
    const size_t slash = relative.rfind('/');
    const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    FileInfoClass entry(name.c_str(), 5, folder ? WENX_ATTR_FOLDER : 0, UTCDateTime{}, nullptr, nullptr,
                        nullptr);
    return {QString::fromStdString(relative), entry};
}

// A local pane on the left and a right one that is remote by its fields alone, with no client or
// server behind it; tests that need a client set one themselves. The stored password is empty, so
// one that turns up in a call came from somewhere else.
class TransfersTest : public testing::Test {
protected:
    void SetUp() override
    {
        NDocument::sTransferManagerOverride = &queue;
        f.left.SetType(BT_LOCAL);
        f.right.SetType(BT_REMOTE);
        f.right.iRemotePath = "/up";
        f.right.iConnectInfo.iAddr = "127.0.0.1:21";
        f.right.iConnectInfo.iPass = "";
    }
    void TearDown() override
    {
        // A hand-off still running ends before the queue goes.
        f.PumpUntil([&] { return !f.doc->iAddingDnDItems; }, 5000);
        // The override is static and would otherwise point at a destroyed queue in the next test.
        NDocument::sTransferManagerOverride = nullptr;
    }
    std::string LocalFile(const std::string& rel, const std::string& content = "x")
    {
        const std::string path = local.File(rel);
        std::ofstream(path) << content;
        return path;
    }
    // True once the hand-off is over, false after ten seconds. The tests read queue.calls without
    // its lock, which they can do only after this wait.
    bool WaitHandOff()
    {
        return f.PumpUntil([&] { return !f.doc->iAddingDnDItems; }, 10000);
    }

    DocumentFixture f;
    RecordingQueue queue;
    TempDir local{"tarvo-xfer-local"};
};

TEST_F(TransfersTest, UploadQueuesCopiesOfTheItemsWithoutNestedOnesOnAThread)
{
    ASSERT_EQ(mkdir(local.File("dir").c_str(), 0755), 0);
    const std::string inner = LocalFile("dir/inner.txt");
    const std::string file = LocalFile("file.txt", "hello");
    const std::string folder = local.File("dir");
    // The child before its parent: still sent once, inside its folder.
    ASSERT_TRUE(f.doc->CopyLocalFilesToRemoteFromArray({inner, file, folder}, nullptr, &f.right, false));
    // The flag is up as soon as the call returns, so it marks the hand-off from its very start.
    EXPECT_TRUE(f.doc->iAddingDnDItems);
    // A second drop while the first is handed on is refused.
    EXPECT_FALSE(f.doc->CopyLocalFilesToRemoteFromArray({file}, nullptr, &f.right, false));
    ASSERT_TRUE(WaitHandOff());

    ASSERT_EQ(queue.calls.size(), 1u);
    const RecordingQueue::Call& call = queue.calls.front();
    EXPECT_EQ(call.kind, ITransferManager::kUpload);
    EXPECT_NE(call.thread, std::this_thread::get_id());
    EXPECT_EQ(call.remote, "/up");
    // The local path is the folder that holds both items, and with two of them the header carries
    // the flag for several.
    EXPECT_EQ(call.local, local.path());
    EXPECT_STREQ(Header(call.list).iName.Value, "/up");
    EXPECT_EQ(Header(call.list).iAttrib, WENX_LIST_SEVERAL | WENX_LIST_TARGET_FOLDER);
    ASSERT_EQ(Names(call.list), (std::vector<std::string>{"dir", "file.txt"}));
    const FileInfoClass* sent = call.list.FindByName("file.txt");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->iSize, 5u);
    EXPECT_STREQ(sent->iPath.Value, file.c_str());
    EXPECT_NE(call.list.FindByName("dir")->iAttrib & WENX_ATTR_FOLDER, 0u);
    EXPECT_EQ(queue.started, 1);
    // No drop row: the pane lists its folder again afterwards.
    EXPECT_TRUE(f.right.iNeedRefresh);
}

TEST_F(TransfersTest, UploadOntoAFolderRowOfAWindowsServerAndAMove)
{
    const std::string file = LocalFile("one.txt");
    SPaneItem row = RemoteItem("sub", true);
    ASSERT_TRUE(f.doc->CopyLocalFilesToRemoteFromArray({file}, &row, &f.right, true));
    ASSERT_TRUE(WaitHandOff());
    ASSERT_EQ(queue.calls.size(), 1u);
    const FileInfoClass& header = Header(queue.calls[0].list);
    // The row's folder is joined to the pane's: "/up" and "sub" give "/up/sub". With a single item
    // the flag for several is missing, the header shows the item's name and the local path is the
    // file and not its folder.
    EXPECT_STREQ(header.iName.Value, "/up/sub");
    EXPECT_EQ(header.iAttrib, WENX_LIST_MOVE | WENX_LIST_TARGET_FOLDER);
    EXPECT_EQ(PStringToUTF8(header.DisplayName().Get()), "one.txt");
    EXPECT_EQ(queue.calls[0].local, file);
    // The upload lands in a subfolder, so the listing of /up needs no refresh.
    EXPECT_FALSE(f.right.iNeedRefresh);
    // A missing single source is refused at once.
    EXPECT_FALSE(f.doc->CopyLocalFilesToRemoteFromArray({local.File("gone.txt")}, nullptr, &f.right, false));
    EXPECT_FALSE(f.doc->iAddingDnDItems);
}

TEST_F(TransfersTest, HandOffWorksOnACopyOfTheRecordWithTheLoginPassword)
{
    // The stored record has no password; the client logged in with one.
    f.right.iFtp = std::make_unique<ROzoClient>();
    // No server is involved: the client is marked as connected by hand, which is enough for its
    // password to be taken.
    f.right.iFtp->iConnected.Set(true);
    f.right.iFtp->iPassword = "typed";
    const std::string file = LocalFile("p.txt");
    ASSERT_TRUE(f.doc->CopyLocalFilesToRemoteFromArray({file}, nullptr, &f.right, false));
    // The pane's strings change while the thread runs: the hand-off has its own.
    f.right.iRemotePath = "/elsewhere";
    f.right.iConnectInfo.iAddr = "127.0.0.2:21";
    ASSERT_TRUE(WaitHandOff());
    f.right.iFtp->iConnected.Set(false);
    f.right.iFtp.reset();
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_STREQ(queue.calls[0].server.iPass.Value, "typed");
    EXPECT_STREQ(queue.calls[0].server.iAddr.Value, "127.0.0.1:21");
    EXPECT_EQ(queue.calls[0].remote, "/up");
    // The typed password went into the copy; the pane's record still has none.
    EXPECT_EQ(f.right.iConnectInfo.iPass.GetLength(), 0u);
}

TEST_F(TransfersTest, DownloadQueuesTheRowsNamedByTheirPathsInThePane)
{
    const SPaneItems rows = {RemoteItem("docs/b.txt"), RemoteItem("docs", true), RemoteItem("a.txt")};
    // docs/b.txt lies inside docs and is dropped, and the rest comes out sorted: a.txt, docs.
    ASSERT_TRUE(f.doc->CopyRemoteFilesToLocal(rows, &f.right, local.path()));
    ASSERT_TRUE(WaitHandOff());
    ASSERT_EQ(queue.calls.size(), 1u);
    const RecordingQueue::Call& call = queue.calls.front();
    EXPECT_EQ(call.kind, ITransferManager::kDownload);
    EXPECT_EQ(call.remote, "/up");
    EXPECT_EQ(call.local, local.path());
    EXPECT_EQ(Names(call.list), (std::vector<std::string>{"a.txt", "docs"}));
    const FileInfoClass& header = Header(call.list);
    EXPECT_STREQ(header.iPath.Value, local.path().c_str());
    EXPECT_STREQ(header.iName.Value, "/up");
    EXPECT_EQ(header.iAttrib, WENX_LIST_SEVERAL | WENX_LIST_TARGET_FOLDER);

    // A cut from another folder: a move, from that folder, and this pane is
    // not listed again.
    queue.calls.clear();
    ASSERT_TRUE(f.doc->CopyRemoteFilesToLocal({RemoteItem("c.txt")}, &f.right, local.path(),
                                              QString("/other"), true));
    ASSERT_TRUE(WaitHandOff());
    ASSERT_EQ(queue.calls.size(), 1u);
    const FileInfoClass& moved = Header(queue.calls[0].list);
    EXPECT_EQ(moved.iAttrib, WENX_LIST_MOVE | WENX_LIST_SOURCE_FOLDER | WENX_LIST_TARGET_FOLDER);
    // The folder of the cut also travels in iUser, beside the flag for a source folder.
    EXPECT_STREQ(moved.iUser.Get(), "/other");
    EXPECT_STREQ(moved.iName.Value, "/other");
    EXPECT_EQ(PStringToUTF8(moved.DisplayName().Get()), "c.txt");
    EXPECT_FALSE(f.right.iNeedRefresh);
}

TEST_F(TransfersTest, RefusedHandOffsNotifyAndStartNothing)
{
    queue.refuse = true;
    // True here means that the hand-off began; the queue refuses later, on the thread, so nothing
    // is started.
    ASSERT_TRUE(f.doc->CopyRemoteFilesToLocal({RemoteItem("a.txt")}, &f.right, local.path()));
    ASSERT_TRUE(WaitHandOff());
    EXPECT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.started, 0);
    // Not from a local pane, not without rows, not to no folder.
    EXPECT_FALSE(f.doc->CopyRemoteFilesToLocal({RemoteItem("a.txt")}, &f.left, local.path()));
    EXPECT_FALSE(f.doc->CopyRemoteFilesToLocal({}, &f.right, local.path()));
    EXPECT_FALSE(f.doc->CopyRemoteFilesToLocal({RemoteItem("a.txt")}, &f.right, ""));
    EXPECT_EQ(queue.calls.size(), 1u);
}

TEST_F(TransfersTest, DoubleClickOnALocalFileUploadsOpensOrDoesNothing)
{
    const std::string file = LocalFile("d.txt");
    FileInfoClass entry(file.c_str(), "d.txt", 1, 0, UTCDateTime{}, nullptr, 0);
    const SPaneItem item{"d.txt", entry};
    std::vector<std::string> opened;
    // Catches the paths instead of launching a program. The hook holds a reference to opened and
    // is static, so it is cleared before the test ends.
    NDocument::sOpenFilesHook = [&](const std::vector<std::string>& paths) { opened = paths; };

    // A connected remote pane opposite: the selection is uploaded to it.
    f.right.iFtp = std::make_unique<ROzoClient>();
    f.right.iFtp->iConnected.Set(true);
    f.doc->DoubleClick(&f.left, item, 0, {item});
    ASSERT_TRUE(WaitHandOff());
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].kind, ITransferManager::kUpload);
    EXPECT_TRUE(opened.empty());
    // Option opens it with its application.
    f.doc->DoubleClick(&f.left, item, 0x0800, {item});
    EXPECT_EQ(opened, std::vector<std::string>{file});
    // One side shown only: it opens.
    opened.clear();
    // The client is still connected, so it is the collapsed side alone that turns the upload into
    // opening.
    f.doc->iCollapsedSide = 10;
    f.doc->DoubleClick(&f.left, item, 0, {item});
    EXPECT_EQ(opened, std::vector<std::string>{file});
    f.doc->iCollapsedSide = 0;
    // Opposite not connected: nothing.
    f.right.iFtp->iConnected.Set(false);
    f.doc->DoubleClick(&f.left, item, 0, {item});
    EXPECT_EQ(queue.calls.size(), 1u);
    f.right.iFtp.reset();
    NDocument::sOpenFilesHook = nullptr;
}

TEST_F(TransfersTest, OptionDoubleClickOnARemoteFolderDownloadsItIntoTheOppositeFolder)
{
    f.left.iCurrentPathString = QString::fromStdString(local.path());
    const SPaneItem folder = RemoteItem("docs", true);
    f.doc->DoubleClick(&f.right, folder, 0x0800, {folder});
    ASSERT_TRUE(WaitHandOff());
    ASSERT_EQ(queue.calls.size(), 1u);
    EXPECT_EQ(queue.calls[0].kind, ITransferManager::kDownload);
    EXPECT_EQ(queue.calls[0].local, local.path());
    EXPECT_EQ(Names(queue.calls[0].list), std::vector<std::string>{"docs"});
    // A locked pane does nothing.
    f.right.iLocked = true;
    f.doc->DoubleClick(&f.right, folder, 0x0800, {folder});
    EXPECT_FALSE(f.doc->iAddingDnDItems);
    f.right.iLocked = false;
}

TEST_F(TransfersTest, OpenRuleOfTheChosenRows)
{
    SPaneItem up = RemoteItem("..", true);
    FileInfoClass localFile(LocalFile("o.txt").c_str(), "o.txt", 1, 0, UTCDateTime{}, nullptr, 0);
    const SPaneItem file{"o.txt", localFile};
    // The ".." row cannot be opened and does not count: alone it gives false, beside a file it
    // leaves the answer true.
    EXPECT_FALSE(f.doc->DetermineOpenFile(&f.left, {up}));
    EXPECT_TRUE(f.doc->DetermineOpenFile(&f.left, {up, file}));
    EXPECT_FALSE(f.doc->DetermineOpenFile(&f.left, {}));
    EXPECT_FALSE(f.doc->DetermineOpenFile(&f.right, {RemoteItem("docs", true)}));
    EXPECT_TRUE(f.doc->DetermineOpenFile(&f.right, {RemoteItem("a.txt")}));
    f.right.iAsyncCommand = WENX_CMD_LIST;
    EXPECT_FALSE(f.doc->DetermineOpenFile(&f.right, {RemoteItem("a.txt")}));
    f.right.iAsyncCommand = 0;
    // A row without an entry cannot be told to be a file, so the answer is no.
    EXPECT_FALSE(f.doc->DetermineOpenFile(&f.right, {SPaneItem{"x", std::nullopt}}));
}

TEST(FilterNestedItems, SortsThenDropsEveryItemInsideAnother)
{
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    // Whole path parts count, not bare prefixes: "dir2" begins with "dir" and stays, while "dir/x"
    // goes. Equal paths fold into one, and the result is sorted even where the input was not.
    const std::vector<Case> cases = {
        {{"dir/a", "dir"}, {"dir"}},
        {{"dir", "dir/a", "dir/b/c"}, {"dir"}},
        {{"dir2", "dir", "dir/x"}, {"dir", "dir2"}},
        {{"a", "a"}, {"a"}},
        {{"/t/d/f", "/t/d", "/t/e"}, {"/t/d", "/t/e"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterNestedPaths(c.in), c.out);
    // The common path ends at a folder boundary: the three share "/t". A single path is its own
    // answer, and paths with nothing in common give the root.
    EXPECT_EQ(CommonSuperPath({"/t/a/x", "/t/a/y", "/t/b"}), "/t");
    EXPECT_EQ(CommonSuperPath({"/t/a"}), "/t/a");
    EXPECT_EQ(CommonSuperPath({"/a/x", "/b/y"}), "/");
}

// ------------------------------------------------------------ real servers

class ServerTransfersTest : public testing::Test {
protected:
    // False leaves the reason in skipWhy, and the caller skips the test instead of failing it, as
    // a missing vsftpd says nothing about the document.
    bool Start(FtpPeer& peer)
    {
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) {
            skipWhy = why;
            return false;
        }
        if (!peer.Start()) {
            skipWhy = peer.Error();
            return false;
        }
        return true;
    }
    void Connect(TestPane& pane, const FtpPeer& peer)
    {
        CServerInfo server = RecordFor(peer);
        f.doc->ConnectFtpClient(&pane, &server, CT_NEW);
        ASSERT_TRUE(f.WaitIdle(pane)) << pane.trace;
        ASSERT_EQ(pane.Type(), BT_REMOTE) << pane.trace;
    }
    // Copies the entry out of the pane's listing, so the item outlasts a new listing. A missing
    // name fails the test and yields an empty item.
    SPaneItem Row(TestPane& pane, const std::string& name)
    {
        FileInfoClass* entry = pane.iListing.FindByName(name.c_str());
        EXPECT_NE(entry, nullptr) << name;
        return entry != nullptr ? SPaneItem{QString::fromStdString(name), *entry} : SPaneItem{};
    }
    // Looks into the server's folder on disk, past the FTP side, so a stale listing cannot hide
    // the result. lstat also finds a link that leads nowhere.
    bool Exists(const FtpPeer& peer, const std::string& rel)
    {
        struct stat st {};
        return lstat((peer.RootDir() + "/" + rel).c_str(), &st) == 0;
    }

    DocumentFixture f;
    std::string skipWhy;
};

TEST_F(ServerTransfersTest, CopiesFromOneServerToAnotherOnThePanesClients)
{
    FtpPeer one(FtpPeerKind::Vsftpd);
    FtpPeer two(FtpPeerKind::Vsftpd);
    if (!Start(one) || !Start(two)) GTEST_SKIP() << skipWhy;
    ASSERT_TRUE(one.WriteFile("a.txt", "alpha"));
    ASSERT_TRUE(one.MakeDir("docs"));
    ASSERT_TRUE(one.WriteFile("docs/b.txt", "beta"));
    ASSERT_TRUE(two.MakeDir("in"));
    Connect(f.left, one);
    Connect(f.right, two);

    const SPaneItem target = Row(f.right, "in");
    ASSERT_TRUE(f.doc->CopyRemoteFilesToRemote(&f.left, {Row(f.left, "a.txt"), Row(f.left, "docs")}, &target,
                                               &f.right));
    // Both panes may be idle before the nested file has gone over, so its content is part of the
    // condition.
    ASSERT_TRUE(f.PumpUntil([&] {
        return f.right.iAsyncCommand == 0 && f.left.iAsyncCommand == 0 &&
               two.ReadFile("in/docs/b.txt") == "beta";
    })) << f.right.trace
        << f.left.trace;
    EXPECT_EQ(two.ReadFile("in/a.txt"), "alpha");
    // A copy keeps the sources.
    EXPECT_EQ(one.ReadFile("a.txt"), "alpha");
    // Nothing of these names existed at the target, so nobody had to be asked.
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 0);
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
}

TEST_F(ServerTransfersTest, ADropInsideOnePaneMovesOnTheServer)
{
    FtpPeer one(FtpPeerKind::Vsftpd);
    if (!Start(one)) GTEST_SKIP() << skipWhy;
    ASSERT_TRUE(one.WriteFile("a.txt", "alpha"));
    ASSERT_TRUE(one.WriteFile("b.txt", "beta"));
    ASSERT_TRUE(one.MakeDir("docs"));
    Connect(f.right, one);

    const SPaneItem target = Row(f.right, "docs");
    // Even a drag that was a copy moves inside one pane; the folder into
    // itself is left out.
    ASSERT_TRUE(f.doc->CopyRemoteFilesToRemote(&f.right, {Row(f.right, "a.txt"), Row(f.right, "docs")},
                                               &target, &f.right));
    // The wait is for the pane's own row to go; the disk is checked separately below.
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && !f.right.HasRow("a.txt"); }))
        << f.right.trace;
    EXPECT_EQ(one.ReadFile("docs/a.txt"), "alpha");
    EXPECT_FALSE(Exists(one, "a.txt"));
    EXPECT_TRUE(f.right.HasRow("b.txt"));
    // Without a target there is nowhere to move to.
    EXPECT_FALSE(f.doc->CopyRemoteFilesToRemote(&f.right, {Row(f.right, "b.txt")}, nullptr, &f.right));
}

TEST_F(ServerTransfersTest, AMovedUploadTrashesOnlyTheSourcesThatArrived)
{
    FtpPeer one(FtpPeerKind::Vsftpd);
    if (!Start(one)) GTEST_SKIP() << skipWhy;
    ASSERT_TRUE(one.MakeDir("up"));
    // A folder where the second file should go: its upload fails.
    ASSERT_TRUE(one.MakeDir("up/bad.txt"));
    Connect(f.right, one);
    TempDir local("tarvo-move-src");
    std::ofstream(local.File("ok.txt")) << "fine";
    std::ofstream(local.File("bad.txt")) << "blocked";
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 8; }; // skip what fails

    // Runs one moving upload straight through BeginAsyncCommand, without the queue: a header with
    // target and flags first, then the one source file. It stays until the command is done, so the
    // local list outlives it.
    auto move = [&](const char* name) {
        CFileInfoList list;
        auto* header = new FileInfoClass();
        header->iName = "/up";
        header->iAttrib = WENX_LIST_MOVE | WENX_LIST_TARGET_FOLDER | WENX_LIST_SEVERAL;
        header->iSize = WENX_LIST_TYPE_BINARY;
        list.Add(header);
        struct stat st {};
        stat(local.File(name).c_str(), &st);
        list.Add(new FileInfoClass(local.File(name).c_str(), name, static_cast<uint64_t>(st.st_size), 0,
                                   UTCDateTime{}, nullptr, 0));
        ASSERT_TRUE(f.doc->BeginAsyncCommand(WENX_CMD_PUT, &list, &f.right));
        // An idle pane is not enough for the failing file, as its question sheet has to be closed
        // too.
        ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.sheets.open == 0; }))
            << f.right.trace;
    };
    move("ok.txt");
    EXPECT_EQ(one.ReadFile("up/ok.txt"), "fine");
    struct stat st {};
    EXPECT_NE(lstat(local.File("ok.txt").c_str(), &st), 0) << "the source that arrived went to the Trash";
    // The file is looked for in the Trash as well, since a plain deletion would also make the
    // check above pass.
    std::ifstream trashed(tarvo::foundation::HomeTrashFolder() + "/files/ok.txt");
    EXPECT_TRUE(trashed.good());

    move("bad.txt");
    // The folder up/bad.txt blocks the upload, the answer skips it, and the source must still be
    // in place.
    EXPECT_EQ(lstat(local.File("bad.txt").c_str(), &st), 0) << "a source that did not arrive stays";
    EXPECT_EQ(f.doc->WaitingQuestions(), 0u);
}

} // namespace
} // namespace tarvo::test
