// Observed folders end to end: files dropped into a watched folder reach
// vsftpd and sshd on loopback through the queue, then are trashed or moved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "FtpPeer.h"
#include "ObservedFixture.h"
#include "SshPeer.h"
#include "Trash.h"

namespace tarvo::test {
namespace {

// Each byte is the low eight bits of one draw from a generator seeded by the caller, so the same
// size and seed give the same content on every run. The bytes can include zeros and line endings,
// so a transfer that cut or converted the text at them would fail the later comparison.
std::string Random(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& c : text)
        c = static_cast<char>(random() & 0xFF);
    return text;
}

NObsFolderServer Server(const std::string& port, const std::string& user, const std::string& pass,
                        int16_t protocol, const std::string& remote)
{
    CServerInfo record;
    record.iAddr = ("127.0.0.1:" + port).c_str();
    record.iUser = user.c_str();
    record.iPass = pass.c_str();
    record.iProtocol = protocol;
    return ObsServer(record, remote);
}

// The fixture for tests that need real servers. The queue and the observed folders hold plain
// pointers to each other, so they are linked after both exist and unlinked before either goes.
class ObservedPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        // The first peer that is missing ends the check, so the skip message names its reason. A
        // skip here leaves the later pointers null, and TearDown still runs.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why) || !SshPeer::Available(&why)) GTEST_SKIP() << why;
        ftp = std::make_unique<FtpPeer>(FtpPeerKind::Vsftpd);
        FtpPeerOptions options;
        options.passivePortCount = 40;
        ASSERT_TRUE(ftp->Start(options)) << ftp->Error();
        ssh = std::make_unique<SshPeer>();
        ASSERT_TRUE(ssh->Start()) << ssh->Error();
        f = std::make_unique<QueueFixture>();
        // The folders take a plain pointer to the queue, so the queue fixture has to exist first.
        folders = std::make_unique<NObservedFolders>(store.Options(f->queue.get()));
        f->queue->SetObservedFolders(folders.get());
    }
    void TearDown() override
    {
        // The queue must forget the folders before they are destroyed, and the folders must go
        // before the queue they point to. The fixture pointer is null when SetUp skipped or failed
        // early.
        if (f) f->queue->SetObservedFolders(nullptr);
        folders.reset();
        f.reset();
        // The standard defaults are shared by the whole process, so the flag is cleared to keep
        // one test from switching observing on for the next.
        foundation::UserDefaults::Standard().SetBool("isObserverActive", false);
    }
    // The folder with both servers and a third without a password.
    NObsFolder* Observe(int64_t action, const std::string& moveTo = "")
    {
        NObsFolder* folder = folders->AddFolder(watched.path());
        folder->iAction = action;
        folder->iMovetoFolder = moveTo;
        folder->iServers.push_back(
            Server(std::to_string(ftp->Port()), ftp->User(), ftp->Password(), PROTOCOL_FTP, "/"));
        folder->iServers.push_back(
            Server(std::to_string(ssh->Port()), ssh->User(), ssh->Password(), PROTOCOL_SFTP, ssh->RootDir()));
        folder->iServers.push_back(Server(std::to_string(ftp->Port()), ftp->User(), "", PROTOCOL_FTP, "/"));
        // Switched on last, when the action and all servers are in place, so no change can be
        // handled with a half-filled folder.
        folders->SetActive(true);
        return folder;
    }
    // Looked up afresh on every call, and callers must allow for null.
    NFolderScanner* Scanner() { return folders->FolderWatcher().ScannerForFolder(watched.path()); }
    // Returns the first log entry with this name, or null when there is no scanner or no such
    // entry. The pointer leads into the scanner's own table, so the tests fetch it again instead
    // of keeping it while the queue is pumped.
    const NOFLogFile* Entry(const std::string& name)
    {
        NFolderScanner* scanner = Scanner();
        if (scanner == nullptr) return nullptr;
        for (const NOFLogFile& entry : scanner->iLogTable())
            if (entry.iName == name) return &entry;
        return nullptr;
    }
    // A name that is not in the log gives -1.
    int32_t StatusOf(const std::string& name)
    {
        const NOFLogFile* entry = Entry(name);
        return entry ? entry->iStatus : -1;
    }
    // Every status from OF_LOG_FINISHED upwards ends the wait, not just success. A test must
    // therefore check the exact status afterwards, as those here do.
    bool Ended(const std::string& name)
    {
        const int32_t status = StatusOf(name);
        return status >= OF_LOG_FINISHED;
    }

    // Members are destroyed in reverse order, so both servers are gone before the watched folder
    // and the store files are removed.
    ShortDelays delays;
    ObservedStoreFiles store;
    TempDir watched{"tarvo-observed-in"};
    std::unique_ptr<FtpPeer> ftp;
    std::unique_ptr<SshPeer> ssh;
    std::unique_ptr<QueueFixture> f;
    std::unique_ptr<NObservedFolders> folders;
};

TEST_F(ObservedPeer, ANewFileReachesBothServersWholeThenGoesToTheTrash)
{
    // Made before observing starts, which is what makes it an old subfolder. The file added to it
    // further down must then stay out of the log.
    ASSERT_EQ(::mkdir(watched.File("old").c_str(), 0755), 0);
    ASSERT_TRUE(WriteTextFile(watched.File("old/inside.dat"), "old"));
    Observe(OF_ACTION_TRASH);
    ASSERT_EQ(folders->WatchedPaths(), std::vector<std::string>{watched.path()});
    // This is 716805 bytes, five more than a whole number of kilobytes, so the last block of a
    // transfer is a short one.
    const std::string content = Random(700 * 1024 + 5, 3);
    ASSERT_TRUE(WriteTextFile(watched.File("photo.dat"), content));
    ASSERT_TRUE(WriteTextFile(watched.File(".hidden"), "dot"));
    ASSERT_TRUE(WriteTextFile(watched.File("old/later.dat"), "in an old subfolder"));
    ASSERT_TRUE(f->PumpUntil([&] { return Ended("photo.dat"); }, 60000));
    EXPECT_EQ(StatusOf("photo.dat"), OF_LOG_FINISHED);
    EXPECT_EQ(ftp->ReadFile("photo.dat"), content);
    EXPECT_EQ(ReadTextFile(ssh->RootDir() + "/photo.dat"), content);
    EXPECT_FALSE(PathExists(watched.File("photo.dat")));
    // The trash keeps the file itself under "files", so reading it there proves it was moved with
    // its content and not just deleted.
    EXPECT_EQ(ReadBytes(foundation::HomeTrashFolder() + "/files/photo.dat"), content);
    // Dot names and the insides of old subfolders are not logged.
    ASSERT_EQ(Scanner()->iLogTable().size(), 1u);
    EXPECT_TRUE(PathExists(watched.File(".hidden")));
    // The two ready servers made one row each.
    EXPECT_EQ(f->queue->Nodes().size(), 2u);
}

// Small files go up in group rows; each file of a group still reports its
// own upload, so each is trashed only once both servers have it.
TEST_F(ObservedPeer, FilesUploadedInGroupRowsEachReportTheirUpload)
{
    Observe(OF_ACTION_TRASH);
    std::vector<std::string> contents;
    for (int i = 0; i < 30; ++i) {
        // Sizes run from 100 to 1173 bytes and each file has its own seed, so content that ended
        // up under the wrong name would be noticed.
        contents.push_back(Random(100 + i * 37, 50 + i));
        ASSERT_TRUE(WriteTextFile(watched.File("g" + std::to_string(i) + ".dat"), contents.back()));
    }
    // Stops at the first file that has not ended, so one slow file holds the whole wait.
    auto allEnded = [&] {
        for (int i = 0; i < 30; ++i)
            if (!Ended("g" + std::to_string(i) + ".dat")) return false;
        return true;
    };
    ASSERT_TRUE(f->PumpUntil(allEnded, 90000));
    // Without this check the test would also pass if every file went up in a row of its own. A
    // group may be a top row or a child of one, so both levels are searched.
    bool grouped = false;
    for (const auto& row : f->queue->Nodes()) {
        grouped = grouped || row->iItemKind == MTM_ITEM_GROUP;
        for (const auto& child : row->Children())
            grouped = grouped || child->iItemKind == MTM_ITEM_GROUP;
    }
    EXPECT_TRUE(grouped) << "the files were not grouped";
    for (int i = 0; i < 30; ++i) {
        const std::string name = "g" + std::to_string(i) + ".dat";
        EXPECT_EQ(StatusOf(name), OF_LOG_FINISHED) << name;
        EXPECT_EQ(ftp->ReadFile(name), contents[i]) << name;
        EXPECT_EQ(ReadTextFile(ssh->RootDir() + "/" + name), contents[i]) << name;
        EXPECT_FALSE(PathExists(watched.File(name))) << name;
    }
}

// Observing is the standing choice to send the folder's changes: a copy
// already on a server is replaced without a question, and so is the copy a
// later change of the file replaces.
TEST_F(ObservedPeer, AServersCopyIsReplacedWithoutAQuestion)
{
    // Both servers get their copy before observing starts, so the very first upload already meets
    // an existing file.
    ASSERT_TRUE(ftp->WriteFile("raportti ö.txt", "the server's own"));
    ASSERT_TRUE(ssh->WriteFile("raportti ö.txt", "the server's own"));
    // With no action the source stays in the watched folder, where it can be changed a second
    // time.
    Observe(OF_ACTION_NONE);
    ASSERT_TRUE(WriteTextFile(watched.File("raportti ö.txt"), "first"));
    ASSERT_TRUE(f->PumpUntil([&] { return Ended("raportti ö.txt"); }, 60000));
    EXPECT_EQ(ftp->ReadFile("raportti ö.txt"), "first");
    EXPECT_EQ(ssh->ReadFile("raportti ö.txt"), "first");
    // The entry already counts as ended after the first upload, so waiting for that alone would
    // return at once. The second wait also needs a new trigger id.
    const uint64_t firstTrigger = Entry("raportti ö.txt")->iTriggerId;
    ASSERT_TRUE(WriteTextFile(watched.File("raportti ö.txt"), "second, longer"));
    ASSERT_TRUE(f->PumpUntil(
        [&] { return Entry("raportti ö.txt")->iTriggerId != firstTrigger && Ended("raportti ö.txt"); },
        60000));
    EXPECT_EQ(Entry("raportti ö.txt")->iWhy, 'U');
    EXPECT_EQ(StatusOf("raportti ö.txt"), OF_LOG_FINISHED);
    EXPECT_EQ(ftp->ReadFile("raportti ö.txt"), "second, longer");
    EXPECT_EQ(ssh->ReadFile("raportti ö.txt"), "second, longer");
    // The message is built only when the check fails, that is when the list has an entry, so
    // taking its front is valid.
    EXPECT_TRUE(f->sheets.existsAsked.empty()) << f->sheets.existsAsked.front().text;
    EXPECT_EQ(f->queue->WaitingQuestions(), 0u);
}

TEST_F(ObservedPeer, AFileStillBeingWrittenIsUploadedOnlyOnceClosed)
{
    ShmDir moveTo;
    ASSERT_TRUE(moveTo.ok());
    Observe(OF_ACTION_MOVE, moveTo.path());
    const std::string content = Random(50u << 20, 5);
    // Set by the writer thread and read while the queue is pumped on the test's thread, hence
    // atomic.
    std::atomic<bool> closed{false};
    std::thread writer([&] {
        const int fd = ::open(watched.File("big.dat").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        // The 50 MiB go out in ten steps of 5 MiB with 400 ms after each, so the file stays open
        // for about four seconds while the observer can see it.
        for (size_t at = 0; fd >= 0 && at < content.size(); at += 5u << 20) {
            const size_t step = std::min<size_t>(5u << 20, content.size() - at);
            if (::write(fd, content.data() + at, step) != static_cast<ssize_t>(step)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        ::close(fd);
        closed = true;
    });
    bool early = false;
    // The result is kept and asserted only after the join. A failed ASSERT returns from the test,
    // and destroying a thread that is still joinable ends the process.
    const bool ended = f->PumpUntil(
        [&] {
            // The queue is checked as well as the log, so a row made before the entry also counts
            // as too early.
            if (!closed && (Entry("big.dat") != nullptr || !f->queue->Nodes().empty())) early = true;
            return Ended("big.dat");
        },
        120000);
    writer.join();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(early) << "logged or queued while the writer still held it open";
    EXPECT_EQ(StatusOf("big.dat"), OF_LOG_FINISHED);
    EXPECT_EQ(Entry("big.dat")->iWhy, 'N');
    // Compared inside EXPECT_TRUE so that a mismatch does not print 50 MiB of binary data.
    EXPECT_TRUE(ftp->ReadFile("big.dat") == content);
    EXPECT_TRUE(ReadTextFile(ssh->RootDir() + "/big.dat") == content);
    // Moved across file systems: a whole copy, then the source went.
    EXPECT_FALSE(PathExists(watched.File("big.dat")));
    EXPECT_TRUE(ReadBytes(moveTo.File("big.dat")) == content);
}

TEST_F(ObservedPeer, ASubfolderFilledOverFiveSecondsIsUploadedWholeOnce)
{
    NObserverDelays::Current().pictureAgain = 1.5;
    TempDir moveTo{"tarvo-observed-to"};
    // The temporary folder exists but "missing" inside it is never made, so the move has no
    // destination. The uploads must still finish.
    Observe(OF_ACTION_MOVE, moveTo.File("missing"));
    ASSERT_EQ(::mkdir(watched.File("album").c_str(), 0755), 0);
    std::vector<std::string> contents;
    std::atomic<bool> filled{false};
    // Ten files of 20000 to 20009 bytes arrive half a second apart. Only this thread touches the
    // list of contents until it is joined, so the list needs no lock.
    std::thread filler([&] {
        for (int i = 0; i < 10; ++i) {
            contents.push_back(Random(20000 + i, 10 + i));
            WriteTextFile(watched.File("album/p" + std::to_string(i) + ".dat"), contents.back());
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        filled = true;
    });
    bool early = false;
    const bool ended = f->PumpUntil(
        [&] {
            if (!filled && Entry("album") != nullptr) early = true;
            return Ended("album");
        },
        90000);
    filler.join();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(early) << "logged while files still arrived";
    EXPECT_EQ(StatusOf("album"), OF_LOG_FINISHED);
    // The subfolder is one entry; its ten files get none of their own.
    ASSERT_EQ(Scanner()->iLogTable().size(), 1u);
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string name = "album/p" + std::to_string(i) + ".dat";
        EXPECT_EQ(ftp->ReadFile(name), contents[i]) << name;
        EXPECT_EQ(ReadTextFile(ssh->RootDir() + "/" + name), contents[i]) << name;
    }
    // The move-to folder does not exist: the folder stays.
    EXPECT_TRUE(PathExists(watched.File("album/p9.dat")));
}

} // namespace
} // namespace tarvo::test
