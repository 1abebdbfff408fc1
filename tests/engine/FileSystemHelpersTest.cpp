/*
 * Checks helper functions for paths, file references, forks and dates by comparing their answers
 * with plain system calls or known numbers. The fixture gives each of its tests a folder under
 * /tmp, which the test fills with small files, folders and links, and deletes it afterwards. Much
 * depends on links: some functions follow them, others treat the link as the item. A file
 * reference is made from a path and then handed to the calls for modes, dates, sizes and forks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileSystemHelpers.h"

namespace fs = std::filesystem;

namespace {

// UTIME_OMIT leaves the access time as it is, and the 0 flags make the call follow links. The
// fraction is zero, so whole seconds compare exactly.
void SetMtime(const std::string& path, time_t seconds)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FileSystemHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fs-helpers-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string Path(const std::string& name) const { return root + "/" + name; }
    void Write(const std::string& name, size_t bytes) const
    {
        std::ofstream(Path(name), std::ios::binary) << std::string(bytes, 'x');
    }

    std::string root;
};

TEST_F(FileSystemHelpers, PathQueries)
{
    Write("f", 10);
    fs::create_directory(Path("d"));
    fs::create_symlink("f", Path("lf"));
    fs::create_symlink("d", Path("ld"));

    EXPECT_TRUE(PathExists(Path("f").c_str()));
    EXPECT_FALSE(PathExists(Path("none").c_str()));
    EXPECT_FALSE(PathExists(nullptr));
    EXPECT_TRUE(IsPathFolder(Path("d").c_str()));
    EXPECT_TRUE(IsPathFolder(Path("ld").c_str())); // links followed
    EXPECT_FALSE(IsPathFolder(Path("f").c_str()));
    EXPECT_FALSE(IsPathAlias(Path("lf").c_str()));

    SetMtime(Path("f"), 1500000000);
    time_t time = 0;
    uint64_t size = 0;
    // With the last argument true the link is followed and the 10 bytes of f are reported; with
    // false the link itself is measured.
    ASSERT_TRUE(GetPathModDateAndSize(Path("lf").c_str(), &time, &size, true));
    EXPECT_EQ(time, 1500000000);
    EXPECT_EQ(size, 10u);
    ASSERT_TRUE(GetPathModDateAndSize(Path("lf").c_str(), nullptr, &size, false));
    EXPECT_EQ(size, 1u); // the link's own size: its target "f"
    EXPECT_FALSE(GetPathModDateAndSize(Path("none").c_str(), &time, &size, true));
}

TEST_F(FileSystemHelpers, FreeSpaceOfAFileNotYetThere)
{
    int64_t folder = GetFreeSpaceForPath(root.c_str());
    EXPECT_GT(folder, 0);
    // A missing name still gets a figure as long as its folder exists; when the folder is missing
    // too, the answer is -1.
    EXPECT_GT(GetFreeSpaceForPath(Path("not-yet.bin").c_str()), 0);
    EXPECT_EQ(GetFreeSpaceForPath(Path("no/such/place").c_str()), -1);
    EXPECT_EQ(GetFreeSpaceForPath(nullptr), -1);
}

TEST_F(FileSystemHelpers, FolderSizeCountsFilesAndLinksNotFollowed)
{
    fs::create_directories(Path("t/sub"));
    Write("t/sub/a", 10);
    Write("t/sub/b", 20);
    Write("big", 1000);
    fs::create_symlink(Path("big"), Path("t/link")); // counts its own size only
    fs::create_directory_symlink(Path("t"), Path("t/sub/loop"));
    // A link's size is the length of its target text, here the full paths of big and t.
    const uint64_t linkSize = Path("big").size();
    const uint64_t loopSize = Path("t").size();
    // Folders contribute nothing to the sum, and the 1000 bytes behind t/link would show if it
    // were followed. The second argument makes no difference to this tree.
    EXPECT_EQ(GetFolderSizeFts(Path("t").c_str(), false), 30 + linkSize + loopSize);
    EXPECT_EQ(GetFolderSizeFts(Path("t").c_str(), true), 30 + linkSize + loopSize);
    EXPECT_EQ(GetFolderSizeFts(Path("big").c_str(), false), 1000u);
    EXPECT_EQ(GetFolderSizeFts(Path("none").c_str(), false), 0u);
}

TEST_F(FileSystemHelpers, DatesAndPermissionsOfPaths)
{
    Write("f", 1);
    fs::create_symlink("f", Path("lf"));
    struct stat st;

    // This call follows the link and changes f, unlike SetPathContentModDate below.
    EXPECT_TRUE(SetPathModDate(Path("lf").c_str(), 1400000000));
    ASSERT_EQ(::stat(Path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);

    // The content date of a link is the link's own.
    EXPECT_TRUE(SetPathContentModDate(Path("lf").c_str(), 1300000000));
    ASSERT_EQ(::lstat(Path("lf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
    ASSERT_EQ(::stat(Path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);

    EXPECT_TRUE(SetPathPermissions(Path("f").c_str(), 0640));
    ASSERT_EQ(::stat(Path("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(SetPathPermissions(Path("none").c_str(), 0640));

    // No type and creator codes on this system.
    EXPECT_FALSE(SetFileTypeAndCreator(Path("f").c_str(), 0x4D414353, 0x62726F6B));
    // Clearing succeeds on an existing file even with nothing to clear, but a missing path fails.
    EXPECT_TRUE(ClearProductFileType(Path("f").c_str()));
    EXPECT_FALSE(ClearProductFileType(Path("none").c_str()));
}

TEST_F(FileSystemHelpers, DownloadProgressMarker)
{
    Write("f", 1);
    const std::string f = Path("f");
    SetMtime(f, 1200000000);

    // Without extended attributes clearing changes nothing.
    EXPECT_TRUE(ClearDownloadProgressMarker(f.c_str()));
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);

    EXPECT_FALSE(SetDownloadProgressMarker(nullptr, 0.5));
    EXPECT_FALSE(SetDownloadProgressMarker("", 0.5));
    // errno is read at once, before another call can overwrite it. Missing support for user
    // attributes skips the rest; another error fails the test.
    if (!SetDownloadProgressMarker(f.c_str(), 0.5)) {
        if (errno == ENOTSUP) GTEST_SKIP() << "no user extended attributes on this file system";
        FAIL() << "marker not set: " << std::strerror(errno);
    }
    char value[16] = {};
    ssize_t n = ::getxattr(f.c_str(), "user.com.apple.progress.fractionCompleted", value, sizeof value);
    // getxattr returns a length and adds no terminator, so the string is built from n; a failed
    // read counts as empty.
    EXPECT_EQ(std::string(value, n > 0 ? n : 0), "0.5");
    ASSERT_TRUE(SetDownloadProgressMarker(f.c_str(), 0.25));
    n = ::getxattr(f.c_str(), "user.com.apple.progress.fractionCompleted", value, sizeof value);
    // One decimal is kept: 0.25 lies exactly between 0.2 and 0.3 and comes out as 0.2. The new
    // text replaces the old value.
    EXPECT_EQ(std::string(value, n > 0 ? n : 0), "0.2");

    EXPECT_TRUE(ClearDownloadProgressMarker(f.c_str()));
    EXPECT_LT(::getxattr(f.c_str(), "user.com.apple.progress.fractionCompleted", value, sizeof value), 0);
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    // Removing a marker that is there moves the date forward, while the earlier call with nothing
    // to remove kept it.
    EXPECT_GT(st.st_mtim.tv_sec, 1200000000);
}

TEST_F(FileSystemHelpers, FileReferences)
{
    Write("a b", 5);
    fs::create_directory(Path("d"));
    fs::create_symlink("a b", Path("l"));

    FSRef ref;
    EXPECT_FALSE(GetFSRefOfPath(Path("none").c_str(), &ref));
    EXPECT_FALSE(GetFSRefOfPath(nullptr, &ref));
    // The CF path is URL-escaped, so "a%20b" names the file "a b".
    ASSERT_TRUE(GetFSRefOfCFPath(PStringCreateWithUTF8(root + "/a%20b"), &ref));
    CString path;
    ASSERT_TRUE(GetPathOfFSRef(&ref, path));
    EXPECT_EQ(PStringToUTF8(path.Get()), Path("a b"));
    EXPECT_FALSE(IsFSRefFolder(&ref));

    uint16_t mode = 0;
    EXPECT_TRUE(SetFSRefPermissions(&ref, 0604));
    ASSERT_TRUE(GetFSRefPermissions(&ref, &mode));
    EXPECT_EQ(mode, S_IFREG | 0604);

    // The fraction counts 65536ths of a second, so 0x8000 is half a second; the equality below
    // needs it to survive in the file's timestamp.
    UTCDateTime when = UTCDateTimeFromUnixSeconds(1600000000, 0x8000);
    ASSERT_TRUE(SetFSRefDates(&ref, when));
    UTCDateTime read;
    ASSERT_TRUE(GetFSRefModDate(&ref, &read));
    EXPECT_EQ(read, when);

    uint64_t size = 0;
    ASSERT_TRUE(GetItemModDateAndSize(&ref, &read, &size, 1, true));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(read, when);
    ASSERT_TRUE(GetItemModDateAndSize(&ref, nullptr, &size, 4, false));
    EXPECT_EQ(size, 0u); // no resource forks

    // A reference to a link names the link; its permissions cannot be set.
    FSRef link;
    ASSERT_TRUE(GetFSRefOfPath(Path("l").c_str(), &link));
    ASSERT_TRUE(GetFSRefPermissions(&link, &mode));
    EXPECT_TRUE(S_ISLNK(mode));
    EXPECT_FALSE(SetFSRefPermissions(&link, 0600));
    EXPECT_FALSE(SetFSRefTypeCreator(&link, 0, 0));

    FSRef folder;
    ASSERT_TRUE(GetFSRefOfPath(Path("d").c_str(), &folder));
    EXPECT_TRUE(IsFSRefFolder(&folder));
    ASSERT_TRUE(GetItemModDateAndSize(&folder, nullptr, &size, 1, false));
    EXPECT_EQ(size, 0u);
}

TEST(FileSystemCatalog, SizesByKind)
{
    FSCatalogInfo info;
    info.dataLogicalSize = 100;
    info.dataPhysicalSize = 4096;
    info.rsrcLogicalSize = 30;
    info.rsrcPhysicalSize = 20;
    // Kind 1 is the logical data size, 2 adds the logical resource size (100 + 30), 3 is the
    // physical pair (4096 + 20) and 4 the physical resource size alone. The numbers just outside,
    // 0 and 5, give 0.
    EXPECT_EQ(GetCatalogInfoSize(1, info), 100u);
    EXPECT_EQ(GetCatalogInfoSize(2, info), 130u);
    EXPECT_EQ(GetCatalogInfoSize(3, info), 4116u);
    EXPECT_EQ(GetCatalogInfoSize(4, info), 20u);
    EXPECT_EQ(GetCatalogInfoSize(0, info), 0u);
    EXPECT_EQ(GetCatalogInfoSize(5, info), 0u);
    info.dataLogicalSize = uint64_t(1) << 40;
    // Only the low 32 bits of the data size count. 2 to the power 40 has none of them set, so kind
    // 2 keeps just the 30 resource bytes.
    EXPECT_EQ(GetCatalogInfoSize(1, info), 0u);
    EXPECT_EQ(GetCatalogInfoSize(2, info), 30u);
}

TEST_F(FileSystemHelpers, DataForks)
{
    Write("f", 10);
    FSRef ref;
    ASSERT_TRUE(GetFSRefOfPath(Path("f").c_str(), &ref));
    EXPECT_EQ(OpenDataFork(&ref, kFSRdPerm, nullptr), kFSNotOpenErr);
    // Built directly from a path, because GetFSRefOfPath refuses one that does not exist.
    FSRef missing{Path("none")};
    FSIORefNum fork = -1;
    EXPECT_EQ(OpenDataFork(&missing, kFSRdPerm, &fork), kFSFileNotFoundErr);

    ASSERT_EQ(OpenDataFork(&ref, kFSRdPerm, &fork), kFSNoErr);
    char buffer[16];
    uint32_t actual = 0;
    EXPECT_TRUE(ReadForkBytes(fork, 6, buffer, &actual));
    EXPECT_EQ(actual, 6u);
    // The position moves on with each read, so 10 - 6 leaves 4. A short read returns false, yet
    // actual still reports the bytes read.
    EXPECT_FALSE(ReadForkBytes(fork, 6, buffer, &actual)); // only 4 left
    EXPECT_EQ(actual, 4u);
    CloseDataFork(fork);
}

TEST(FileSystemDates, PlatformDatesAndTexts)
{
    UTCDateTime t = UTCDateTimeFromUnixSeconds(1797422400, 0x4000); // 2026-12-16 12:00:00.25 UTC
    PAbsoluteTime date = CreateCFDateFromUTCDateTime(t);
    // Platform dates count from the start of 2001, 978307200 seconds after 1970; 0x4000 of 65536
    // adds the .25.
    EXPECT_DOUBLE_EQ(date, 1797422400.25 - 978307200.0);
    UTCDateTime back;
    ASSERT_TRUE(GetUTCDateTimeFromCFDate(&date, &back));
    EXPECT_EQ(back, t);
    EXPECT_FALSE(GetUTCDateTimeFromCFDate(nullptr, &back));

    // Noon UTC is the same calendar day in every common time zone.
    CString text;
    FormatUTCDate(t, text, nullptr, 2);
    EXPECT_EQ(PStringToUTF8(text.Get()), "Dec 16, 2026");
    FormatUTCDate(t, text, nullptr, 1);
    EXPECT_EQ(PStringToUTF8(text.Get()), "December 16, 2026");
    FormatUTCDate(t, text, nullptr, 0);
    EXPECT_EQ(PStringToUTF8(text.Get()), "12/16/26");
    FormatUTCTime(t, text, nullptr, 0);
    // Only the length is checked, since the hour depends on the time zone: five characters fit
    // hours and minutes, eight add the seconds.
    EXPECT_EQ(text.GetLength(), 5);
    FormatUTCTime(t, text, nullptr, 1);
    EXPECT_EQ(text.GetLength(), 8);
}

TEST(FileSystemMachine, ArchitectureName)
{
    struct utsname name;
    ASSERT_EQ(::uname(&name), 0);
    EXPECT_STREQ(GetMachineArch().Value, name.machine);
}

} // namespace
