// The counter on real trees in a temporary folder: path and list modes,
// links that are not followed, unreadable and empty folders, and a stop.
#include "CLocalCounter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Checks CLocalCounter's totals against trees whose sizes are known. StartForPath counts what lies
// below a folder, while StartForList counts the given items as well as what is inside them. A test
// starts a run, waits for iDone, then compares bytes, files and folders through Expect and, where
// it matters, iPhysicalBytes. Further tests cover a 2 TiB file, a folder that cannot be read, a
// stop, and a counter destroyed while it runs.
class LocalCounter : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return iDir.path().toStdString() + "/" + name; }
    void File(const std::string& name, size_t size) const
    {
        std::ofstream(Path(name)) << std::string(size, 'x');
    }
    void Folder(const std::string& name) const { ASSERT_EQ(::mkdir(Path(name).c_str(), 0755), 0); }
    // Only the name is placed in the temporary folder; the target is stored as given, so callers
    // pass a full path.
    void Link(const std::string& target, const std::string& name) const
    {
        ASSERT_EQ(::symlink(target.c_str(), Path(name).c_str()), 0);
    }
    static void Wait(CLocalCounter& counter)
    {
        // Gives up after about 30 seconds. The assertion ends this helper, not the test that
        // called it.
        for (int i = 0; i < 3000 && !counter.iDone.Get(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(counter.iDone.Get());
    }
    static uint64_t Allocated(const std::string& path)
    {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        // st_blocks counts units of 512 bytes whatever the file system's block size: 16 blocks are
        // 8192 bytes. The zeroed struct makes a missing path yield 0.
        return static_cast<uint64_t>(info.st_blocks) * 512u;
    }
    CFileInfoList List(std::initializer_list<std::string> names) const
    {
        CFileInfoList list;
        for (const std::string& name : names) {
            auto item = std::make_unique<FileInfoClass>();
            // Only the path is filled in, so size and kind must come from the disk. The item need
            // not exist, which the case with a missing item uses.
            item->SetPath(Path(name).c_str());
            list.Add(std::move(item));
        }
        return list;
    }

    QTemporaryDir iDir;
};

struct SCount {
    uint64_t bytes;
    uint32_t files;
    uint32_t folders;
};

void Expect(CLocalCounter& counter, SCount want, const std::string& what)
{
    // A stopped run is ruled out first, because its totals would mean nothing.
    EXPECT_FALSE(counter.IsStopRequested()) << what;
    EXPECT_EQ(counter.iBytes, want.bytes) << what;
    EXPECT_EQ(counter.Files(), want.files) << what;
    EXPECT_EQ(counter.Folders(), want.folders) << what;
}

TEST_F(LocalCounter, PathModeCountsWhatIsBelowThePath)
{
    // top/ a(3) sub/ b(5) deeper/ c(7) link->a  emptydir/  ; lone(11)
    Folder("top");
    File("top/a", 3);
    Folder("top/sub");
    File("top/sub/b", 5);
    Folder("top/sub/deeper");
    File("top/sub/deeper/c", 7);
    Link(Path("top/a"), "top/sub/link");
    Link(Path("top/sub"), "top/sublink"); // a link to a folder is one file
    Folder("top/empty");
    Folder("empty");
    File("lone", 11);
    ::mkfifo(Path("top/fifo").c_str(), 0600);

    // For top the bytes are 3 + 5 + 7 = 15. The six files are a, b, c, both links and the fifo, of
    // which the last three add no bytes; the three folders are sub, deeper and empty. The starting
    // folder is not counted, so top/sub has one folder, deeper.
    const struct {
        std::string path;
        SCount want;
    } cases[] = {
        {Path("top"), {15, 6, 3}},
        {Path("top/sub"), {12, 3, 1}},
        {Path("empty"), {0, 0, 0}},
        {Path("lone"), {0, 0, 0}},    // not a folder
        {Path("missing"), {0, 0, 0}}, // nothing there
        {"", {0, 0, 0}},
    };
    CLocalCounter counter;
    // A counter that has never run already reports done.
    EXPECT_TRUE(counter.iDone.Get());
    for (const auto& c : cases) {
        ASSERT_TRUE(counter.StartForPath(c.path.c_str(), 5));
        Wait(counter);
        Expect(counter, c.want, c.path);
        // In path mode the physical size equals the plain byte total and does not follow the
        // allocated blocks.
        EXPECT_EQ(counter.iPhysicalBytes, counter.iBytes) << c.path;
    }
}

TEST_F(LocalCounter, ListModeCountsTheItemsThemselves)
{
    Folder("dir");
    File("dir/a", 4096 * 3);
    Folder("dir/sub");
    File("dir/sub/b", 10);
    File("one", 5000);
    File("zero", 0);
    Folder("empty");
    Link(Path("dir"), "dirlink");
    // The size of a symbolic link is the length of the target text it stores.
    const uint64_t linkSize = Path("dir").size();

    const struct {
        CFileInfoList items;
        SCount want;
        // A listed file or link adds its allocated blocks, but files found inside a listed folder
        // add their plain sizes. In the mixed case, one contributes its blocks and dir contributes
        // 12288 + 10 = 12298.
        uint64_t physical;
        const char* what;
    } cases[] = {
        {List({"one"}), {5000, 1, 0}, Allocated(Path("one")), "one file"},
        {List({"zero"}), {0, 1, 0}, 0, "an empty file"},
        {List({"dir"}), {4096 * 3 + 10, 2, 2}, 4096 * 3 + 10, "a folder counts itself"},
        {List({"empty"}), {0, 0, 1}, 0, "an empty folder"},
        {List({"dirlink"}), {linkSize, 1, 0}, Allocated(Path("dirlink")), "a link is a file"},
        {List({"one", "missing", "dir", "empty"}),
         {5000 + 4096 * 3 + 10, 3, 3},
         Allocated(Path("one")) + 4096 * 3 + 10,
         "a missing item is passed over"},
        {List({}), {0, 0, 0}, 0, "no items"},
    };
    CLocalCounter counter;
    for (const auto& c : cases) {
        ASSERT_TRUE(counter.StartForList(c.items, 7));
        Wait(counter);
        Expect(counter, c.want, c.what);
        EXPECT_EQ(counter.iPhysicalBytes, c.physical) << c.what;
        // The pointer to the items must be null again once the run has ended.
        EXPECT_EQ(counter.iItems, nullptr) << c.what;
    }
}

TEST_F(LocalCounter, HugeSparseFileCountsItsWholeSize)
{
    const std::string path = Path("sparse");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const off_t size = off_t(1) << 41; // 2 TiB, holes only
    // Extending the file with ftruncate writes no data, so the test needs no 2 TiB of disk space.
    // The size is 2^41 bytes or 2^32 blocks of 512, so a 32-bit count of either would wrap to 0.
    const bool made = ::ftruncate(fd, size) == 0;
    ::close(fd);
    if (!made) GTEST_SKIP() << "the file system takes no 2 TiB file";
    CLocalCounter counter;
    ASSERT_TRUE(counter.StartForList(List({"sparse"}), 0));
    Wait(counter);
    EXPECT_EQ(counter.iBytes, uint64_t(1) << 41);
    EXPECT_EQ(counter.iPhysicalBytes, Allocated(path));
}

TEST_F(LocalCounter, UnreadableFolderAddsNothing)
{
    Folder("top");
    File("top/a", 3);
    Folder("top/closed");
    File("top/closed/b", 100);
    ASSERT_EQ(::chmod(Path("top/closed").c_str(), 0), 0);
    // Root reads every folder: the count runs as nobody then.
    const uid_t nobody = 65534;
    if (geteuid() == 0) {
        // The temporary folder is made for its owner only, so it is opened for nobody to pass
        // through. The tree then gets nobody as owner, and mode 0 on top/closed shuts out even
        // that owner.
        ASSERT_EQ(::chmod(iDir.path().toStdString().c_str(), 0755), 0);
        for (const char* name : {"top", "top/a", "top/closed", "top/closed/b"})
            ASSERT_EQ(::lchown(Path(name).c_str(), nobody, nobody), 0);
    }
    // The change of user cannot be undone, so it happens in a child process. The counter is
    // created there too, because threads of the parent do not live on in a forked child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        // _exit skips the destructors, which would otherwise remove the parent's temporary folder.
        if (geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(10);
        CLocalCounter counter;
        if (!counter.StartForPath(Path("top").c_str(), 0)) ::_exit(11);
        while (!counter.iDone.Get())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The closed folder itself counts as one folder, but its 100-byte file adds neither bytes
        // nor a file.
        const bool right = counter.iBytes == 3 && counter.Files() == 1 && counter.Folders() == 1;
        ::_exit(right ? 0 : 12);
    }
    int status = 0;
    // The child must be finished before the folder is opened again, and it must be opened so that
    // the temporary tree can be removed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(Path("top/closed").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no change of user, 11: no start, 12: wrong counts";
}

TEST_F(LocalCounter, StopEndsTheRunAndLeavesNoSize)
{
    Folder("big");
    // 200 folders with 50 one-byte files each give the 10000 bytes, 10000 files and 200 folders
    // expected from the last run.
    for (int i = 0; i < 200; ++i) {
        Folder("big/" + std::to_string(i));
        for (int j = 0; j < 50; ++j)
            File("big/" + std::to_string(i) + "/" + std::to_string(j), 1);
    }
    CLocalCounter counter;
    for (bool list : {false, true}) {
        if (list)
            ASSERT_TRUE(counter.StartForList(List({"big"}), 0));
        else
            ASSERT_TRUE(counter.StartForPath(Path("big").c_str(), 0));
        counter.RequestStop();
        Wait(counter);
        EXPECT_TRUE(counter.IsStopRequested());
        // A stopped run reports zero bytes and no partial sum, in both modes.
        EXPECT_EQ(counter.iBytes, 0u);
    }
    // Another run after a stop counts everything.
    ASSERT_TRUE(counter.StartForPath(Path("big").c_str(), 0));
    Wait(counter);
    Expect(counter, {10000, 10000, 200}, "after a stop");
}

// There is no result to compare: the test passes when the destructor returns without a hang or a
// crash while 2000 files are being counted.
TEST_F(LocalCounter, DestroyingARunningCounterWaitsForIt)
{
    Folder("big");
    for (int i = 0; i < 2000; ++i)
        File("big/" + std::to_string(i), 1);
    auto counter = std::make_unique<CLocalCounter>();
    ASSERT_TRUE(counter->StartForPath(Path("big").c_str(), 0));
    counter.reset(); // stops the body before the fields go
    SUCCEED();
}

} // namespace
