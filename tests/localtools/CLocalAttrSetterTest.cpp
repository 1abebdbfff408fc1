// The attribute setter on real trees: one mode or each item's own masked
// mode, the three filters, links left alone, failed paths, an empty folder
// and a stop.
#include "CLocalAttrSetter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

// Runs CLocalAttrSetter over a small tree in a temporary folder and checks the modes it leaves
// behind. SetUp builds the tree with known modes; a test then starts the setter, polls iDone
// through Wait, and only afterwards reads iSuccess, iFailedPaths and the modes on disk. Results
// are compared as whole maps, so an item that changed when it should not have shows up as well.
// Files made immutable to force failures are remembered in iLocked, and TearDown unlocks them
// before the temporary folder is removed.
class LocalAttrSetter : public ::testing::Test {
protected:
    // Parents come before their children. The eight modes all differ, so a mode that lands on the
    // wrong item is noticed.
    void SetUp() override
    {
        // top/ f1 f2(04755) sub/ f3 deeper/ f4 ; link -> outside ; dirlink -> sub
        Folder("top", 0755);
        File("top/f1", 0644);
        File("top/f2", 04755);
        Folder("top/sub", 0700);
        File("top/sub/f3", 0600);
        Folder("top/sub/deeper", 0750);
        File("top/sub/deeper/f4", 0640);
        File("outside", 0604);
        // Both links would betray a setter that follows them: through link the mode of outside
        // (0604) would change, and through dirlink, taken for a file, top/sub would change in the
        // files-only case.
        ASSERT_EQ(::symlink(Path("outside").c_str(), Path("top/link").c_str()), 0);
        ASSERT_EQ(::symlink(Path("top/sub").c_str(), Path("top/dirlink").c_str()), 0);
    }
    // An immutable file cannot be deleted, so the flags must go before iDir's destructor removes
    // the tree. Clearing a flag adds nothing to iLocked, which keeps this loop valid.
    void TearDown() override
    {
        for (const std::string& path : iLocked)
            SetImmutable(path, false);
    }
    std::string Path(const std::string& name) const { return iDir.path().toStdString() + "/" + name; }
    void File(const std::string& name, mode_t mode) const
    {
        // The stream is a temporary, closed at the end of this statement. chmod has to come after
        // the write: it is not subject to the umask, and a write may clear a set-user-id bit such
        // as the one in 04755.
        std::ofstream(Path(name)) << "x";
        ASSERT_EQ(::chmod(Path(name).c_str(), mode), 0);
    }
    void Folder(const std::string& name, mode_t mode) const
    {
        ASSERT_EQ(::mkdir(Path(name).c_str(), 0700), 0);
        ASSERT_EQ(::chmod(Path(name).c_str(), mode), 0);
    }
    mode_t Mode(const std::string& name) const
    {
        struct stat info {};
        // lstat looks at a link itself, not its target. The failure value 0177777 has bits outside
        // 07777, so a missing item can never equal an expected mode.
        return ::lstat(Path(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0177777;
    }
    std::map<std::string, mode_t> AllModes() const
    {
        std::map<std::string, mode_t> modes;
        // The two links are left out because their own modes say nothing here; outside is included
        // to show whether a link was followed.
        for (const char* name : {"top", "top/f1", "top/f2", "top/sub", "top/sub/f3", "top/sub/deeper",
                                 "top/sub/deeper/f4", "outside"})
            modes[name] = Mode(name);
        return modes;
    }
    static void Wait(CLocalCounter& worker)
    {
        // At most 3000 rounds of 10 ms, so about 30 seconds. A failed assertion here leaves only
        // this helper, and the calling test goes on.
        for (int i = 0; i < 3000 && !worker.iDone.Get(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(worker.iDone.Get());
    }
    bool SetImmutable(const std::string& path, bool on)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // The flags were read first so that only the immutable bit changes and the file's other
        // flags survive. Setting it needs a privilege as well as a suitable file system; false
        // covers both cases.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        if (ok && on) iLocked.push_back(path);
        return ok;
    }

    QTemporaryDir iDir;
    std::vector<std::string> iLocked;
};

using Modes = std::map<std::string, mode_t>;

TEST_F(LocalAttrSetter, OneModeForEveryItemByFilter)
{
    const struct {
        int32_t filter;
        Modes changed; // what differs from the tree as made
        const char* what;
    } cases[] = {
        {CLocalAttrSetter::kEveryItem,
         {{"top/f1", 0711},
          {"top/f2", 0711},
          {"top/sub", 0711},
          {"top/sub/f3", 0711},
          {"top/sub/deeper", 0711},
          {"top/sub/deeper/f4", 0711}},
         "every item"},
        {CLocalAttrSetter::kFilesOnly,
         {{"top/f1", 0711}, {"top/f2", 0711}, {"top/sub/f3", 0711}, {"top/sub/deeper/f4", 0711}},
         "files only: the folders keep their modes"},
        {CLocalAttrSetter::kFoldersOnly, {{"top/sub", 0711}, {"top/sub/deeper", 0711}}, "folders only"},
    };
    const Modes made = AllModes();
    for (const auto& c : cases) {
        // Undoes the previous case, since each list of changes is relative to the tree as made.
        for (const auto& [name, mode] : made)
            ASSERT_EQ(::chmod(Path(name).c_str(), mode), 0);
        CLocalAttrSetter setter;
        // No item starts with 0711, so every change is visible. The last argument asks for the
        // list of failed paths, which must then exist even when nothing failed.
        ASSERT_TRUE(setter.Start(Path("top").c_str(), 0711, c.filter, true));
        Wait(setter);
        EXPECT_TRUE(setter.iSuccess) << c.what;
        ASSERT_NE(setter.iFailedPaths, nullptr);
        EXPECT_TRUE(setter.iFailedPaths->empty()) << c.what;
        Modes want = made;
        for (const auto& [name, mode] : c.changed)
            want[name] = mode;
        EXPECT_EQ(AllModes(), want) << c.what; // the folder itself and the link's target never change
    }
}

TEST_F(LocalAttrSetter, MaskedModeKeepsEachItemsOwnBits)
{
    // set owner execute and group write, clear others read; other bits stay.
    const uint16_t set = 0120;
    // ~04 is a negative int; masking with 0xFFFF gives 0xFFFB, which fits 16 bits and clears just
    // the read bit for others.
    const uint16_t keep = static_cast<uint16_t>(0xFFFF & ~04);
    CLocalAttrSetter setter;
    ASSERT_TRUE(setter.StartMasked(Path("top").c_str(), set, keep, CLocalAttrSetter::kEveryItem, false));
    Wait(setter);
    EXPECT_TRUE(setter.iSuccess);
    EXPECT_EQ(setter.iFailedPaths, nullptr); // not asked for
    // Each value is (mode & keep) | set. For top/f1, 0644 loses 04 and becomes 0640, then gains
    // 0120 and becomes 0760. The starting folder keeps 0755.
    const Modes want = {
        {"top", 0755},     {"top/f1", 0760},     {"top/f2", 04771}, // the set-user-id bit stays
        {"top/sub", 0720}, {"top/sub/f3", 0720}, {"top/sub/deeper", 0770}, {"top/sub/deeper/f4", 0760},
        {"outside", 0604},
    };
    EXPECT_EQ(AllModes(), want);
}

TEST_F(LocalAttrSetter, EmptyMissingAndFileStartingPoints)
{
    Folder("empty", 0755);
    const struct {
        std::string path;
        bool success;
    } cases[] = {
        {Path("empty"), true},
        {Path("missing"), false},
        {Path("outside"), false}, // a file is no folder to walk
        {"", false},
    };
    CLocalAttrSetter setter;
    for (const auto& c : cases) {
        // Start returns true even for a path that cannot be walked; the failure appears in
        // iSuccess after the run. The list of failed paths stays empty, so it cannot be used to
        // detect a bad starting point.
        ASSERT_TRUE(setter.Start(c.path.c_str(), 0700, CLocalAttrSetter::kEveryItem, true));
        Wait(setter);
        EXPECT_EQ(setter.iSuccess, c.success) << c.path;
        EXPECT_TRUE(setter.iFailedPaths->empty()) << c.path;
    }
    EXPECT_EQ(Mode("empty"), 0755u);
    EXPECT_EQ(Mode("outside"), 0604u);
}

TEST_F(LocalAttrSetter, FailedItemsDirectlyInsideAreListed)
{
    if (!SetImmutable(Path("top/f1"), true)) GTEST_SKIP() << "this file system keeps no immutable flag";
    // Setting the flag worked for top/f1, so a failure here is an error and no reason to skip.
    ASSERT_TRUE(SetImmutable(Path("top/sub/f3"), true));
    CLocalAttrSetter setter;
    ASSERT_TRUE(setter.Start(Path("top").c_str(), 0700, CLocalAttrSetter::kFilesOnly, true));
    Wait(setter);
    EXPECT_FALSE(setter.iSuccess);
    // Both immutable files refuse the change and make the run fail, but top/sub/f3 lies one level
    // deeper and is not listed.
    EXPECT_EQ(*setter.iFailedPaths, std::vector<std::string>{Path("top/f1")});
    EXPECT_EQ(Mode("top/f1"), 0644u);
    EXPECT_EQ(Mode("top/sub/f3"), 0600u);
    EXPECT_EQ(Mode("top/f2"), 0700u); // the others still change
    EXPECT_EQ(Mode("top/sub/deeper/f4"), 0700u);
}

TEST_F(LocalAttrSetter, StopEndsTheWalkWithFailure)
{
    Folder("big", 0755);
    for (int i = 0; i < 3000; ++i)
        File("big/" + std::to_string(i), 0644);
    CLocalAttrSetter setter;
    // The starting folder is not changed itself, so big keeps 0755 and its files can still be
    // looked up although 0600 has no execute bit.
    ASSERT_TRUE(setter.Start(Path("big").c_str(), 0600, CLocalAttrSetter::kEveryItem, true));
    setter.RequestStop();
    Wait(setter);
    EXPECT_FALSE(setter.iSuccess);
    EXPECT_TRUE(setter.IsStopRequested());
    // A later run goes through.
    ASSERT_TRUE(setter.Start(Path("big").c_str(), 0600, CLocalAttrSetter::kEveryItem, true));
    // The same setter is used again, after the first Wait saw its run end; the stop request must
    // not carry over.
    Wait(setter);
    EXPECT_TRUE(setter.iSuccess);
    EXPECT_EQ(Mode("big/2999"), 0600u);
}

} // namespace
