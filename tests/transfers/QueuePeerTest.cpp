// Transfers through the queue against real servers on loopback: vsftpd and
// OpenSSH's sshd.
#include <gtest/gtest.h>

#include <QMenu>

#include <QAction>

#include <sys/stat.h>

#include <sys/time.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "CuttingRelay.h"
#include "FtpPeer.h"
#include "NMTMWindow.h"
#include "NPrefs.h"
#include "QueueFixture.h"
#include "SshPeer.h"
#include "UserDefaults.h"

namespace tarvo::test {
namespace {

// mt19937 gives the same sequence for the same seed everywhere, so a failure repeats with the same
// bytes. All 256 byte values can occur, zero bytes and line ends included, so a transfer that
// changed line ends or stopped at a zero would show. A size of 0 gives an empty string.
std::string RandomContent(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& c : text)
        c = static_cast<char>(random() & 0xFF);
    return text;
}

// lstat looks at the link itself, so a dangling link counts as present. Any error counts as
// absent.
bool Exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

CServerInfo FtpServer(const FtpPeer& peer, int port = 0)
{
    CServerInfo server;
    server.iAddr = ("127.0.0.1:" + std::to_string(port != 0 ? port : peer.Port())).c_str();
    server.iUser = peer.User().c_str();
    server.iPass = peer.Password().c_str();
    server.iProtocol = PROTOCOL_FTP;
    return server;
}

// A port other than 0 replaces the server's own, which lets a test send the client through a
// CuttingRelay while the user and password stay those of the real server.
CServerInfo SftpServer(const SshPeer& peer, int port = 0)
{
    CServerInfo server;
    server.iAddr = ("127.0.0.1:" + std::to_string(port != 0 ? port : peer.Port())).c_str();
    server.iUser = peer.User().c_str();
    server.iPass = peer.Password().c_str();
    server.iProtocol = PROTOCOL_SFTP;
    return server;
}

// A running server of either kind and its record.
struct Peer {
    // StartPeer fills one of the two pointers. The helpers below fall back to ssh when ftp is
    // null, so they may be called only after StartPeer returned true.
    std::unique_ptr<FtpPeer> ftp;
    std::unique_ptr<SshPeer> ssh;
    CServerInfo server;
    std::string remoteRoot; // the remote folder of RootDir()

    std::string Root() const { return ftp ? ftp->RootDir() : ssh->RootDir(); }
    bool Write(const std::string& rel, const std::string& text) const
    {
        return ftp ? ftp->WriteFile(rel, text) : ssh->WriteFile(rel, text);
    }
    bool MakeDir(const std::string& rel) const { return ftp ? ftp->MakeDir(rel) : ssh->MakeDir(rel); }
    // Reads the file from the server's folder on disk and not through a client, so a check does
    // not depend on the code under test.
    std::string Read(const std::string& rel) const { return ReadTextFile(Root() + "/" + rel); }
};

// Starts the server, or says why it cannot run.
bool StartPeer(bool sftp, Peer& peer, std::string* why)
{
    // The tests skip when this returns false, so a machine without the server program reports a
    // skip with the reason and not a failure.
    if (!sftp) {
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, why)) return false;
        peer.ftp = std::make_unique<FtpPeer>(FtpPeerKind::Vsftpd);
        FtpPeerOptions options;
        // Passive FTP takes a data connection for each file and each listing, so transfers in
        // quick succession or side by side need a range of ports, not one.
        options.passivePortCount = 40;
        if (!peer.ftp->Start(options)) {
            *why = peer.ftp->Error();
            return false;
        }
        peer.server = FtpServer(*peer.ftp);
        peer.remoteRoot = "/";
        return true;
    }
    if (!SshPeer::Available(why)) return false;
    peer.ssh = std::make_unique<SshPeer>();
    if (!peer.ssh->Start()) {
        *why = peer.ssh->Error();
        return false;
    }
    peer.server = SftpServer(*peer.ssh);
    // SFTP is given the real path on the machine, so the remote folder equals Root(), while the
    // FTP server shows the same folder as "/".
    peer.remoteRoot = peer.ssh->RootDir();
    return true;
}

// The parameter chooses the server: false for FTP, true for SFTP.
class QueuePeer : public ::testing::TestWithParam<bool> {};

TEST_P(QueuePeer, DownloadAndUploadThroughTheQueue)
{
    Peer peer;
    std::string why;
    if (!StartPeer(GetParam(), peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    const std::string content = RandomContent(700 * 1024 + 3, 1);
    ASSERT_TRUE(peer.Write("get.bin", content));
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload,
                        DownloadList(peer.remoteRoot, f.local.path(), {{"get.bin", content.size()}}),
                        peer.server, peer.remoteRoot, f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    const NMTMRow* row = f.queue->Nodes().front().get();
    EXPECT_EQ(row->State(), MTM_ROW_FINISHED) << row->iTrace;
    EXPECT_EQ(ReadTextFile(f.local.File("get.bin")), content);
    EXPECT_EQ(row->pProgress, 100);

    const std::string upload = RandomContent(300 * 1024, 2);
    ASSERT_TRUE(WriteTextFile(f.local.File("put.bin"), upload));
    ASSERT_TRUE(f.Queue(ITransferManager::kUpload,
                        UploadList(peer.remoteRoot, f.local.path(), {{"put.bin", upload.size()}}),
                        peer.server, peer.remoteRoot, f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    // New rows go to the front of the list, so this is the upload; the finished download stands
    // behind it.
    EXPECT_EQ(f.queue->Nodes().front()->State(), MTM_ROW_FINISHED) << f.queue->Nodes().front()->iTrace;
    EXPECT_EQ(peer.Read("put.bin"), upload);
    // The clients stay pooled for the next task, none is lent.
    EXPECT_EQ(f.queue->CM()->NumberOfActiveClients(), 0);
    EXPECT_GE(f.queue->CM()->Count(), 1);
    EXPECT_EQ(f.queue->MainState(), ITransferManager::kIdle);
}

// The queue's own clients read the names inside a folder in the record's
// encoding (UTF-8 by default): the files arrive under the names they read
// as, a name that is not UTF-8 under its Latin-1 reading.
TEST_P(QueuePeer, FolderWithNamesBeyondAsciiDownloadsUnderTheirNames)
{
    Peer peer;
    std::string why;
    if (!StartPeer(GetParam(), peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    // The literal is split because a hex escape takes every hex digit that follows: in "\xAFc" the
    // letter c would become part of the escape. The same holds for the d after \xB8.
    const std::string folder = "\xC3\x9Cn\xC3\xAF"
                               "c\xC3\xB8"
                               "d\xC3\xA9 kansio";
    ASSERT_TRUE(peer.MakeDir(folder));
    ASSERT_TRUE(peer.MakeDir(folder + "/\xE6\x97\xA5\xE6\x9C\xAC"));
    ASSERT_TRUE(peer.Write(folder + "/Sauna_j\xC3\xA4rvi_01.jpg", "sauna"));
    ASSERT_TRUE(peer.Write(folder + "/\xE6\x97\xA5\xE6\x9C\xAC/Holiday pics \xE2\x98\x80.txt", "sun"));
    // The byte E9 is é in Latin-1, but followed by a dot it is not valid UTF-8. The file is
    // therefore expected locally with C3 A9, the UTF-8 form of é.
    ASSERT_TRUE(peer.Write(folder + "/caf\xE9.txt", "latin"));
    CFileInfoList list = DownloadList(peer.remoteRoot, f.local.path(), {{folder, 0}});
    // The first node is the base entry, so iNext leads to the folder. DownloadList made it a plain
    // file item, and without the attribute it would be queued as one.
    list.iList->iNext->iEntry->iAttrib = WENX_ATTR_FOLDER;
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload, list, peer.server, peer.remoteRoot, f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    EXPECT_EQ(f.queue->Nodes().front()->State(), MTM_ROW_FINISHED) << f.queue->Nodes().front()->iTrace;
    EXPECT_EQ(ReadTextFile(f.local.File(folder + "/Sauna_j\xC3\xA4rvi_01.jpg")), "sauna");
    EXPECT_EQ(ReadTextFile(f.local.File(folder + "/\xE6\x97\xA5\xE6\x9C\xAC/Holiday pics \xE2\x98\x80.txt")),
              "sun");
    EXPECT_EQ(ReadTextFile(f.local.File(folder + "/caf\xC3\xA9.txt")), "latin");
}

// With "remove finished transfers" chosen, a row that finished leaves the
// list; a row that failed stays for the person to see.
TEST_P(QueuePeer, FinishedRowsLeaveTheListWhenChosen)
{
    Peer peer;
    std::string why;
    if (!StartPeer(GetParam(), peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    TempDir home{"tarvo-queue-remove"};
    foundation::UserDefaults defaults(home.File("defaults.plist"));
    NPrefs prefs(defaults);
    prefs.SetRemoveDoneFromTM(true);
    ASSERT_TRUE(peer.Write("done.bin", "done"));
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload,
                        DownloadList(peer.remoteRoot, f.local.path(), {{"done.bin", 4}}), peer.server,
                        peer.remoteRoot, f.local.path()));
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload,
                        DownloadList(peer.remoteRoot, f.local.path(), {{"missing.bin", 4}}), peer.server,
                        peer.remoteRoot, f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    // WaitFinished only needs final states and may return with the finished row still listed, so
    // its removal is waited for separately.
    ASSERT_TRUE(f.PumpUntil([&] { return f.queue->Nodes().size() == 1; }, 20000));
    EXPECT_NE(f.queue->Nodes().front()->State(), MTM_ROW_FINISHED);
    EXPECT_EQ(ReadTextFile(f.local.File("done.bin")), "done");
}

INSTANTIATE_TEST_SUITE_P(FtpAndSftp, QueuePeer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sftp" : "Ftp"; });

TEST(QueueTransfers, TwoHundredFilesAtFourTasksArriveByteForByte)
{
    Peer peer;
    std::string why;
    if (!StartPeer(false, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    f.queue->SetMaxNumberOfTasks(4);
    ASSERT_TRUE(peer.MakeDir("many"));
    std::vector<std::pair<std::string, uint64_t>> files;
    std::vector<std::string> contents;
    for (int i = 0; i < 200; ++i) {
        // Sizes stay below 20000 and wrap: i = 0 gives an empty file, i = 50 gives 19850 and i =
        // 51 gives 247. Each file has its own seed, so bytes that landed in the wrong file would
        // show.
        contents.push_back(RandomContent(static_cast<size_t>(i * 397 % 20000), 100 + i));
        files.emplace_back("f" + std::to_string(i) + ".dat", contents.back().size());
        ASSERT_TRUE(peer.Write("many/" + files.back().first, contents.back()));
    }
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload, DownloadList("/many", f.local.path(), files),
                        peer.server, "/many", f.local.path()));
    int mostActive = 0;
    ASSERT_TRUE(f.PumpUntil([&] {
        // Sampled each time the condition is checked, so a short peak between two checks can be
        // missed. The lower bound of 2 below shows that tasks did run side by side.
        mostActive = std::max(mostActive, f.queue->CountActiveTasks());
        return f.AllFinal();
    }));
    EXPECT_EQ(f.queue->Nodes().front()->State(), MTM_ROW_FINISHED);
    EXPECT_LE(mostActive, 4);
    EXPECT_GE(mostActive, 2);
    for (size_t i = 0; i < files.size(); ++i)
        ASSERT_EQ(ReadTextFile(f.local.File(files[i].first)), contents[i]) << files[i].first;
    // Tasks, not files, set the number of connections.
    EXPECT_LE(f.queue->CM()->Count(), 4);
}

// "Transfers at once" of the preferences sets how many rows the queue runs
// when it next starts waiting work; the transfer window's stepper sets the
// same number.
TEST(QueueTransfers, TheChosenTransfersAtOnceLimitTheQueue)
{
    Peer peer;
    std::string why;
    if (!StartPeer(false, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    TempDir home{"tarvo-queue-at-once"};
    foundation::UserDefaults defaults(home.File("defaults.plist"));
    NPrefs prefs(defaults);
    EXPECT_EQ(f.queue->MaxNumberOfTasks(), prefs.MaxNumOfAutoTransfer());
    // The number is shared in both directions: setting it on the queue shows in the preferences,
    // and the 1 set in the preferences afterwards is what the run below has to keep to.
    f.queue->SetMaxNumberOfTasks(3);
    EXPECT_EQ(prefs.MaxNumOfAutoTransfer(), 3);
    prefs.SetMaxNumOfAutoTransfer(1);
    ASSERT_TRUE(peer.MakeDir("few"));
    std::vector<std::pair<std::string, uint64_t>> files;
    for (int i = 0; i < 6; ++i) {
        files.emplace_back("f" + std::to_string(i) + ".dat", 5);
        ASSERT_TRUE(peer.Write("few/" + files.back().first, "bytes"));
    }
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload, DownloadList("/few", f.local.path(), files), peer.server,
                        "/few", f.local.path()));
    int mostActive = 0;
    ASSERT_TRUE(f.PumpUntil([&] {
        mostActive = std::max(mostActive, f.queue->CountActiveTasks());
        return f.AllFinal();
    }));
    EXPECT_EQ(mostActive, 1);
    for (const auto& [name, size] : files)
        EXPECT_EQ(ReadTextFile(f.local.File(name)), "bytes") << name;
}

TEST(QueueTransfers, MoveRemovesOnlyTheSourcesThatArrived)
{
    Peer peer;
    std::string why;
    if (!StartPeer(false, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_TRUE(WriteTextFile(f.local.File(name), std::string("new ") + name));
    // Only b.txt has a counterpart on the server, so it alone raises the file-exists question;
    // a.txt and c.txt go through unasked.
    ASSERT_TRUE(peer.Write("b.txt", "old b"));
    // The existing b.txt is skipped: its source must stay.
    f.exists = [](const std::string&, uint32_t) { return 8; };
    ASSERT_TRUE(
        f.Queue(ITransferManager::kUpload,
                UploadList("/", f.local.path(), {{"a.txt", 9}, {"b.txt", 9}, {"c.txt", 9}}, WENX_LIST_MOVE),
                peer.server, "/", f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    EXPECT_EQ(f.queue->WaitingQuestions(), 0u);
    EXPECT_EQ(peer.Read("a.txt"), "new a.txt");
    EXPECT_EQ(peer.Read("c.txt"), "new c.txt");
    EXPECT_EQ(peer.Read("b.txt"), "old b");
    EXPECT_FALSE(Exists(f.local.File("a.txt")));
    EXPECT_FALSE(Exists(f.local.File("c.txt")));
    EXPECT_TRUE(Exists(f.local.File("b.txt")));
    // Moved sources went to the Trash, not away.
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/";
    // The tests of the program share one Trash, so the name a.txt may be taken already; the second
    // name covers that case.
    EXPECT_TRUE(Exists(trash + "a.txt") || Exists(trash + "a.2.txt"));
}

// Whoever follows uploads hears of each upload row's end: its local files,
// and why they did not arrive.
TEST(QueueTransfers, UploadEndsAreToldWithTheirFilesAndWhy)
{
    Peer peer;
    std::string why;
    if (!StartPeer(false, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    std::vector<std::pair<std::vector<std::string>, std::string>> ended;
    f.queue->SetUploadEnded([&](const std::vector<std::string>& paths, const std::string& failure) {
        ended.emplace_back(paths, failure);
    });
    ASSERT_TRUE(WriteTextFile(f.local.File("page.html"), "<p>\n"));
    ASSERT_TRUE(peer.MakeDir("locked"));
    // Mode 0555 lets the server enter and list the folder but not create a file in it. Permission
    // bits do not bind root, so the refusal needs a server process that runs as an ordinary user.
    ASSERT_EQ(::chmod((peer.Root() + "/locked").c_str(), 0555), 0);

    ASSERT_TRUE(f.Queue(ITransferManager::kUpload, UploadList("/", f.local.path(), {{"page.html", 4}}),
                        peer.server, "/", f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].first, std::vector<std::string>{f.local.File("page.html")});
    EXPECT_EQ(ended[0].second, "");

    // The server refuses the file: the failure says so.
    ASSERT_TRUE(f.Queue(ITransferManager::kUpload, UploadList("/locked", f.local.path(), {{"page.html", 4}}),
                        peer.server, "/locked", f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    ::chmod((peer.Root() + "/locked").c_str(), 0755);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1].first, std::vector<std::string>{f.local.File("page.html")});
    // vsftpd's own words for the refusal.
    EXPECT_NE(ended[1].second.find("Could not create file"), std::string::npos) << ended[1].second;
    EXPECT_EQ(f.queue->Nodes().front()->State(), MTM_ROW_ERROR);
}

// A batch pane hears of its server's state after its own rows ended: a
// failed row restarted from the transfer window that then completes shows
// as completed there, not as failed.
TEST(QueueTransfers, ABatchPaneFollowsARowRestartedAfterItsBatchEnded)
{
    Peer peer;
    std::string why;
    if (!StartPeer(false, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    // A pane that only records: last is replaced whole by each report, and finished counts the
    // calls about ended transfers.
    struct BatchPane : NQueuePane {
        std::map<std::string, NStatusForServer> last;
        int finished = 0;
        void SetServerStates(const std::map<std::string, NStatusForServer>& records) override
        {
            last = records;
        }
        void TransferFinishedFromTM(bool, const NStatusForObject*) override { ++finished; }
        bool FollowsServers() const override { return true; }
        bool Shows(int32_t state) const
        {
            // all_of is true for an empty range, so without the first test a pane that had heard
            // nothing would pass for any state.
            return !last.empty() && std::all_of(last.begin(), last.end(), [state](const auto& record) {
                return record.second.iState == state;
            });
        }
    } pane;
    ASSERT_TRUE(WriteTextFile(f.local.File("page.html"), "<p>\n"));
    ASSERT_TRUE(peer.MakeDir("locked"));
    ASSERT_EQ(::chmod((peer.Root() + "/locked").c_str(), 0555), 0);
    // AddTasks is called directly because the fixture's Queue passes no pane.
    auto rows = f.queue->AddTasks(ITransferManager::kUpload,
                                  UploadList("/locked", f.local.path(), {{"page.html", 4}}), peer.server,
                                  "/locked", f.local.path(), &pane);
    ASSERT_TRUE(rows && rows->size() == 1u);
    f.queue->StartAddedTasks(*rows);
    ASSERT_TRUE(f.WaitFinished());
    // The pane's two kinds of news are waited for together, so the test does not depend on which
    // comes first or on their arriving with the row's final state.
    ASSERT_TRUE(f.PumpUntil([&] { return pane.finished > 0 && pane.Shows(MTM_ROW_ERROR); }, 20000));
    NMTMRow* row = f.queue->Nodes().front().get();
    ASSERT_EQ(row->State(), MTM_ROW_ERROR);

    ASSERT_EQ(::chmod((peer.Root() + "/locked").c_str(), 0755), 0);
    f.queue->MTMRowRestart(row);
    ASSERT_TRUE(f.WaitFinished());
    EXPECT_EQ(row->State(), MTM_ROW_FINISHED) << row->iTrace;
    EXPECT_EQ(peer.Read("locked/page.html"), "<p>\n");
    EXPECT_TRUE(f.PumpUntil([&] { return pane.Shows(MTM_ROW_FINISHED); }, 20000));

    // A pane removed from the queue hears nothing more.
    EXPECT_EQ(f.queue->RemoveFileBrowser(&pane), 0);
    // Emptied so that any later report would show: SetServerStates assigns last, and the final
    // check needs it to stay empty.
    pane.last.clear();
    f.queue->MTMRowRestart(row);
    ASSERT_TRUE(f.WaitFinished());
    // That nothing arrives cannot be waited for, so a few extra rounds give a late message the
    // chance to come in.
    for (int i = 0; i < 20; ++i)
        f.Pump();
    EXPECT_TRUE(pane.last.empty());
}

TEST(QueueTransfers, DroppedConnectionIsRetriedThenFails)
{
    Peer peer;
    std::string why;
    if (!StartPeer(true, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    ASSERT_TRUE(peer.Write("big.bin", RandomContent(1 << 20, 3)));
    // Every connection drops while the session is being set up.
    CuttingRelay relay(peer.ssh->Port(), 1200);
    // The record carries the relay's port, so each attempt goes through the relay and is cut
    // again. A retry therefore cannot succeed, and the row has to give up.
    const CServerInfo server = SftpServer(*peer.ssh, relay.Port());
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload,
                        DownloadList(peer.remoteRoot, f.local.path(), {{"big.bin", 1 << 20}}), server,
                        peer.remoteRoot, f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    const NMTMRow* row = f.queue->Nodes().front().get();
    EXPECT_EQ(row->State(), MTM_ROW_ERROR) << row->iTrace;
    EXPECT_GE(row->iRetries, 1) << row->iTrace;
    EXPECT_LE(row->iRetries, kMaxRetries);
    EXPECT_GE(relay.Connections(), 2);
    EXPECT_EQ(f.queue->MainState(), ITransferManager::kIdleWithErrors);
    // Broken clients are dropped, not pooled.
    EXPECT_EQ(f.queue->CM()->Count(), 0);
    EXPECT_FALSE(row->iTrace.empty());
}

TEST(QueueTransfers, ReplaceAllHoldsForTheRemainingRows)
{
    Peer peer;
    std::string why;
    if (!StartPeer(false, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    // Without grouping each file has a row of its own, so the one answer has to carry over from
    // row to row.
    f.queue->iGroupItems = false;
    // One task at a time, so that no second row reaches its own question before the first is
    // answered.
    f.queue->SetMaxNumberOfTasks(1);
    std::vector<std::pair<std::string, uint64_t>> files;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "r" + std::to_string(i) + ".txt";
        ASSERT_TRUE(peer.Write(name, "server " + name));
        ASSERT_TRUE(WriteTextFile(f.local.File(name), "local"));
        files.emplace_back(name, 8 + name.size());
    }
    int asked = 0;
    // Counts every question that comes up. FTP has no host key to accept, so the count is that of
    // the file-exists sheets.
    f.exists = [&](const std::string&, uint32_t) {
        ++asked;
        return 4; // replace all
    };
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload, DownloadList("/", f.local.path(), files), peer.server,
                        "/", f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    EXPECT_EQ(asked, 1);
    for (const auto& [name, size] : files)
        EXPECT_EQ(ReadTextFile(f.local.File(name)), "server " + name);
    EXPECT_EQ(f.queue->WaitingQuestions(), 0u);
}

TEST(QueueTransfers, StopAndRemoveRows)
{
    Peer peer;
    std::string why;
    if (!StartPeer(true, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    // Two separate rows and a single task: one file runs while the other has to wait, which gives
    // the test one row of each state to stop.
    f.queue->iGroupItems = false;
    f.queue->SetMaxNumberOfTasks(1);
    ASSERT_TRUE(peer.Write("s1.bin", RandomContent(2 << 20, 4)));
    ASSERT_TRUE(peer.Write("s2.bin", RandomContent(2 << 20, 5)));
    // The relay lets 256 KiB through, less than one 2 MiB file, so the running row cannot finish
    // before the test stops it.
    CuttingRelay relay(peer.ssh->Port(), 256 * 1024, true); // hangs in the middle
    const CServerInfo server = SftpServer(*peer.ssh, relay.Port());
    ASSERT_TRUE(
        f.Queue(ITransferManager::kDownload,
                DownloadList(peer.remoteRoot, f.local.path(), {{"s1.bin", 2 << 20}, {"s2.bin", 2 << 20}}),
                server, peer.remoteRoot, f.local.path()));
    NMTMRow* parent = f.queue->Nodes().front().get();
    ASSERT_EQ(parent->Children().size(), 2u);
    NMTMRow* running = nullptr;
    NMTMRow* waiting = nullptr;
    ASSERT_TRUE(f.PumpUntil(
        [&] {
            // The conditional picks which pointer to set. Each round visits both children again,
            // so the pointers follow the rows until one has left the waiting state and the relay
            // has stalled.
            for (const auto& c : parent->Children())
                (c->State() == MTM_ROW_WAIT ? waiting : running) = c.get();
            return relay.Cuts() > 0 && running != nullptr && waiting != nullptr;
        },
        30000));
    EXPECT_FALSE(f.queue->RemoveTask(parent)); // still running
    // The waiting row is stopped first: if the running one ended before it, the queue could start
    // it. It has no transfer to wind down, so its state is checked at once, while the running row
    // is given time to get there by pumping.
    f.queue->MTMRowStop(waiting);
    EXPECT_EQ(waiting->State(), MTM_ROW_ABORTED);
    f.queue->MTMRowStop(running);
    ASSERT_TRUE(f.WaitFinished(30000));
    EXPECT_EQ(running->State(), MTM_ROW_ABORTED) << running->iTrace;
    EXPECT_EQ(parent->State(), MTM_ROW_ABORTED);
    // Now that no child is active the same call succeeds, and with the aborted rows gone the queue
    // is idle without errors.
    EXPECT_TRUE(f.queue->RemoveTask(parent));
    EXPECT_TRUE(f.queue->Nodes().empty());
    EXPECT_EQ(f.queue->MainState(), ITransferManager::kIdle);
}

// A download stopped at its file-exists question offers Resume, which goes
// on where the local file ends without asking again.
TEST(QueueTransfers, AStoppedDownloadResumesWhereItsFileEnds)
{
    Peer peer;
    std::string why;
    if (!StartPeer(false, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    const std::string content = RandomContent(300 * 1024, 7);
    ASSERT_TRUE(peer.Write("Teil ä.bin", content));
    // The local file holds the true first 102,400 of 307,200 bytes. Appending the remaining
    // 204,800 gives the whole content; appending from any other place would not.
    ASSERT_TRUE(WriteTextFile(f.local.File("Teil ä.bin"), content.substr(0, 100 * 1024)));
    int asked = 0;
    f.exists = [&](const std::string&, uint32_t buttons) {
        ++asked;
        EXPECT_NE(buttons & WENX_BUTTON_RESUME, 0u) << "a part of the file is there";
        return 2; // stopped at the question
    };
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload,
                        DownloadList("/", f.local.path(), {{"Teil ä.bin", content.size()}}), peer.server, "/",
                        f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    NMTMRow* row = f.queue->Nodes().front().get();
    ASSERT_TRUE(NMTM::CanResume(row)) << row->State();
    ASSERT_EQ(asked, 1);

    auto* window = static_cast<NMTMWindow*>(f.queue->Window());
    std::unique_ptr<QMenu> menu(window->MtmMenu({row}));
    QAction* resume = nullptr;
    // The actions belong to the menu, so resume is valid only while menu lives.
    for (QAction* item : menu->actions())
        if (item->text() == "Resume") resume = item;
    ASSERT_NE(resume, nullptr);
    ASSERT_TRUE(resume->isEnabled());
    resume->trigger();
    ASSERT_TRUE(f.WaitFinished());
    EXPECT_EQ(row->State(), MTM_ROW_FINISHED) << row->iTrace;
    EXPECT_EQ(asked, 1) << "Resume asked again";
    EXPECT_EQ(ReadTextFile(f.local.File("Teil ä.bin")), content);
    // A finished row has nothing to resume.
    std::unique_ptr<QMenu> after(window->MtmMenu({row}));
    // A menu without the entry passes too; only an enabled Resume fails the test.
    for (QAction* item : after->actions()) {
        if (item->text() == "Resume") {
            EXPECT_FALSE(item->isEnabled());
        }
    }
}

TEST(QueueTransfers, ClosingTheWindowAnswersWaitingQuestions)
{
    Peer peer;
    std::string why;
    if (!StartPeer(false, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    ASSERT_TRUE(peer.Write("q.txt", "server"));
    ASSERT_TRUE(WriteTextFile(f.local.File("q.txt"), "local"));
    // The sheet stays unanswered and its callback is kept, so the row waits in MTM_ROW_QUESTION
    // until the window is closed.
    f.sheets.hold = true;
    f.queue->Show(nullptr);
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload, DownloadList("/", f.local.path(), {{"q.txt", 6}}),
                        peer.server, "/", f.local.path()));
    ASSERT_TRUE(f.PumpUntil([&] { return f.queue->WaitingQuestions() == 1; }, 30000));
    EXPECT_EQ(f.queue->Nodes().front()->State(), MTM_ROW_QUESTION);
    f.queue->Window()->close();
    // Checked without pumping: the close itself has to answer the question.
    EXPECT_EQ(f.queue->WaitingQuestions(), 0u);
    ASSERT_TRUE(f.WaitFinished(30000));
    // A late answer of the sheet changes nothing: the question had its one answer.
    ASSERT_EQ(f.sheets.held.size(), 1u);
    // Code 4 means replace for all, so an answer that still counted would overwrite the local file
    // and the check below would see it.
    f.sheets.held.front()(4);
    f.Pump();
    EXPECT_EQ(ReadTextFile(f.local.File("q.txt")), "local");
    EXPECT_NE(f.queue->Nodes().front()->State(), MTM_ROW_FINISHED);
}

TEST(QueueTransfers, OneUnreadableFileOfAGroupFailsAlone)
{
    Peer peer;
    std::string why;
    if (!StartPeer(false, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    std::vector<std::pair<std::string, uint64_t>> files;
    for (const char* name : {"g1.txt", "g2.txt", "g3.txt", "g4.txt"}) {
        ASSERT_TRUE(peer.Write(name, std::string("server ") + name));
        // 13 is the length of "server g1.txt": 7 for the word and the space, 6 for the name.
        files.emplace_back(name, 13);
    }
    // The server cannot read g2.txt: its RETR is refused.
    ASSERT_EQ(::chmod((peer.Root() + "/g2.txt").c_str(), 0), 0);
    ASSERT_TRUE(f.Queue(ITransferManager::kDownload, DownloadList("/", f.local.path(), files), peer.server,
                        "/", f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    NMTMRow* group = f.queue->Nodes().front().get();
    // The fixture turns grouping on, so the four files share one group row. AllFinal does not look
    // into a group, which is why the children are checked by name here.
    ASSERT_EQ(group->iItemKind, MTM_ITEM_GROUP);
    for (const char* name : {"g1.txt", "g3.txt", "g4.txt"}) {
        EXPECT_EQ(ReadTextFile(f.local.File(name)), std::string("server ") + name);
        EXPECT_EQ(group->ChildWithName(name)->State(), MTM_ROW_FINISHED) << name;
    }
    EXPECT_EQ(group->ChildWithName("g2.txt")->State(), MTM_ROW_ERROR);
    // One failed child is enough to make the group an error; its progress stays below 100 though
    // three files arrived.
    EXPECT_EQ(group->State(), MTM_ROW_ERROR) << group->iTrace;
    EXPECT_EQ(group->FailedItems(), 1);
    EXPECT_TRUE(group->pSize.contains("1 of 4 files failed")) << group->pSize.toStdString();
    EXPECT_LT(group->pProgress, 100);
    EXPECT_EQ(f.queue->MainState(), ITransferManager::kIdleWithErrors);
}

// ---------------------------------------------------------------- existing items inside folders

// What the person answers to the file-exists sheets of a folder sent a
// second time: the folder's own question, then its files' questions.
struct SecondCopyCase {
    const char* name;
    bool sftp;
    int kind;         // ITransferManager::kUpload or kDownload
    // The answers are button codes: 1 goes ahead, which merges a folder; 4 replaces for all; 8
    // skips the one item; 16 skips for all.
    int folderAnswer; // the sheet about the folder itself
    int fileAnswer;   // the first file's sheet; later ones get fileLater
    // In the cases where the first file is answered for all, this has the opposite effect, so a
    // sheet shown again would change the result as well as the count. After skip for all it is 1,
    // after replace for all 8.
    int fileLater;
    bool warnExisting; // false: the person chose to replace without questions
    int fileSheets;    // sheets about files (those about folders come as the walk meets them)
    bool replaced;     // the targets hold the new bytes afterwards
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages;
// without it the struct would appear as raw bytes.
void PrintTo(const SecondCopyCase& c, std::ostream* out)
{
    *out << c.name;
}

class SecondCopy : public ::testing::TestWithParam<SecondCopyCase> {};

// The tree of the folder: three files and a sub-folder with one file.
const std::vector<std::string> kTreeFiles = {"a.bin", "b.bin", "c.bin", "sub/d.bin"};

void WriteTree(const std::function<bool(const std::string&, const std::string&)>& write,
               const std::function<bool(const std::string&)>& makeDir, unsigned seed)
{
    // The ASSERT macros return from this function only, so the calling test goes on after a
    // failure here. Parents come before children, and the file sizes are 1000, 1517, 2034 and 2551
    // bytes.
    ASSERT_TRUE(makeDir("batch"));
    ASSERT_TRUE(makeDir("batch/sub"));
    for (size_t i = 0; i < kTreeFiles.size(); ++i)
        ASSERT_TRUE(
            write("batch/" + kTreeFiles[i], RandomContent(1000 + i * 517, seed + static_cast<unsigned>(i))));
}

// The files of a tree, by their relative paths: bytes and modification times.
std::map<std::string, std::pair<std::string, time_t>> Snapshot(const std::string& root)
{
    std::map<std::string, std::pair<std::string, time_t>> files;
    for (const std::string& rel : kTreeFiles) {
        struct stat info {};
        const std::string path = root + "/batch/" + rel;
        // A file that cannot be examined gets time 0. Times are in whole seconds.
        files[rel] = {ReadTextFile(path), ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0};
    }
    return files;
}

// Files dated in the past, so that a rewrite would show.
void AgeTree(const std::string& root)
{
    // The two entries are the access and the modification time. Since Snapshot keeps whole
    // seconds, a rewrite within the second of the first write would go unseen without the old
    // date.
    const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const std::string& rel : kTreeFiles)
        ASSERT_EQ(::utimes((root + "/batch/" + rel).c_str(), old), 0);
}

TEST_P(SecondCopy, EveryExistingItemIsAskedAbout)
{
    const SecondCopyCase c = GetParam();
    Peer peer;
    std::string why;
    if (!StartPeer(c.sftp, peer, &why)) GTEST_SKIP() << why;
    QueueFixture f;
    foundation::UserDefaults::Standard().SetBool("warnExisting", c.warnExisting);
    struct ResetPreference {
        // The preference is shared by the whole program, and the destructor also runs when an
        // ASSERT leaves the test early.
        ~ResetPreference() { foundation::UserDefaults::Standard().SetBool("warnExisting", true); }
    } reset;
    const bool upload = c.kind == ITransferManager::kUpload;
    // The source holds the new bytes, the target the old ones.
    using Write = std::function<bool(const std::string&, const std::string&)>;
    using MakeDir = std::function<bool(const std::string&)>;
    const Write local = [&](const std::string& rel, const std::string& text) {
        return WriteTextFile(f.local.File(rel), text);
    };
    const MakeDir localDir = [&](const std::string& rel) {
        return ::mkdir(f.local.File(rel).c_str(), 0755) == 0;
    };
    const Write remote = [&](const std::string& rel, const std::string& text) {
        return peer.Write(rel, text);
    };
    const MakeDir remoteDir = [&](const std::string& rel) { return peer.MakeDir(rel); };
    WriteTree(upload ? local : remote, upload ? localDir : remoteDir, 10);
    // Seeds 10 to 13 and 50 to 53 do not overlap, so the two trees have files of equal sizes and
    // different bytes; sizes alone could not tell whether a target was replaced.
    WriteTree(upload ? remote : local, upload ? remoteDir : localDir, 50);
    const std::string sourceRoot = upload ? f.local.path() : peer.Root();
    const std::string targetRoot = upload ? peer.Root() : f.local.path();
    // Has to come after both trees are written and before the snapshot that later serves as the
    // untouched state.
    AgeTree(targetRoot);
    const auto source = Snapshot(sourceRoot);
    const auto before = Snapshot(targetRoot);

    int files = 0;
    f.exists = [&](const std::string& text, uint32_t) {
        // ShowFileExists records its sheet before it asks, so a file-exists question matches the
        // last record's text. Anything else is another kind of question and is accepted with 1.
        if (f.sheets.existsAsked.empty() || f.sheets.existsAsked.back().text != text)
            return 1; // the server's host key
        const std::string& item = f.sheets.existsAsked.back().item;
        if (item == "batch" || item == "sub") return c.folderAnswer;
        return files++ == 0 ? c.fileAnswer : c.fileLater;
    };
    CFileInfoList list = upload ? UploadList(peer.remoteRoot, f.local.path(), {{"batch", 0}})
                                : DownloadList(peer.remoteRoot, f.local.path(), {{"batch", 0}});
    FileInfoClass* folder = nullptr;
    // Index 0 is the base entry, so the search starts at the folder item.
    int32_t at = 1;
    ASSERT_TRUE(list.GetNext(&folder, &at) && folder != nullptr);
    folder->iAttrib |= WENX_ATTR_FOLDER;
    ASSERT_TRUE(f.Queue(c.kind, list, peer.server, peer.remoteRoot, f.local.path()));
    ASSERT_TRUE(f.WaitFinished());
    const NMTMRow* row = f.queue->Nodes().front().get();
    EXPECT_EQ(f.queue->WaitingQuestions(), 0u);

    EXPECT_EQ(files, c.fileSheets) << row->iTrace;
    if (c.warnExisting) {
        ASSERT_FALSE(f.sheets.existsAsked.empty());
        EXPECT_EQ(f.sheets.existsAsked.front().item, "batch");
    } else {
        EXPECT_TRUE(f.sheets.existsAsked.empty());
    }
    // The sheets about its contents name the folder they are in.
    for (size_t i = 1; i < f.sheets.existsAsked.size(); ++i)
        EXPECT_NE(f.sheets.existsAsked[i].text.find("already exists in \u201cbatch\u201d"), std::string::npos)
            << f.sheets.existsAsked[i].text;
    const auto after = Snapshot(targetRoot);
    for (const std::string& rel : kTreeFiles) {
        // A replaced file is compared by bytes only, since its new date is not fixed. An untouched
        // one must keep both its bytes and the old date, which also rules out a rewrite with equal
        // bytes.
        if (c.replaced) {
            EXPECT_EQ(after.at(rel).first, source.at(rel).first) << rel;
        } else {
            EXPECT_EQ(after.at(rel).first, before.at(rel).first) << rel;
            EXPECT_EQ(after.at(rel).second, before.at(rel).second) << rel;
        }
    }
}

// Traced for UploadSkipAll: batch gets 1 and is merged, the first file gets 16, and the other
// three raise no sheet, so fileSheets is 1 and the old bytes stay. In the two NoWarning cases
// every answer is 8, a skip, so new bytes in the targets show that no answer was used.
INSTANTIATE_TEST_SUITE_P(
    Folders, SecondCopy,
    ::testing::Values(
        // The folder merged, each of its four files asked and skipped.
        SecondCopyCase{"UploadSkipEach", false, ITransferManager::kUpload, 1, 8, 8, true, 4, false},
        SecondCopyCase{"SftpUploadSkipEach", true, ITransferManager::kUpload, 1, 8, 8, true, 4, false},
        SecondCopyCase{"DownloadSkipEach", false, ITransferManager::kDownload, 1, 8, 8, true, 4, false},
        // Skip for all on the first file answers the rest, the sub-folder too.
        SecondCopyCase{"UploadSkipAll", false, ITransferManager::kUpload, 1, 16, 1, true, 1, false},
        SecondCopyCase{"DownloadSkipAll", false, ITransferManager::kDownload, 1, 16, 1, true, 1, false},
        // Replace for all on the first file replaces the rest without a sheet.
        SecondCopyCase{"UploadReplaceAll", false, ITransferManager::kUpload, 1, 4, 8, true, 1, true},
        // Skip for all on the folder leaves it as it was.
        SecondCopyCase{"UploadSkipFolder", false, ITransferManager::kUpload, 16, 1, 1, true, 0, false},
        // The person chose to replace existing files without questions.
        SecondCopyCase{"UploadNoWarning", false, ITransferManager::kUpload, 8, 8, 8, false, 0, true},
        SecondCopyCase{"DownloadNoWarning", false, ITransferManager::kDownload, 8, 8, 8, false, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvo::test
