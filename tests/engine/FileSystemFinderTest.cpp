/*
 * Exercises CMacFSFinder: its wildcard matching on plain strings, and its folder walks on a small
 * tree in /tmp that the fixture builds before a test and removes afterwards. An enumeration takes
 * its settings from Init, a permission change from SetPermissionMode; the walk then calls back
 * with a context pointer that the tests use to collect items or count calls. Results are checked
 * against the collected paths, the finder's own counters or the modes read back from disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "CMacFSFinder.h"

namespace fs = std::filesystem;

namespace {

CString Text(const char16_t* s)
{
    return CString(PStringCreate(s));
}

TEST(FileSystemPattern, MatchesPattern)
{
    // Case is ignored, even for the accented letters of the last row. In "ab*bc" against "abc"
    // both pieces use the same b, yet "a*a" does not match a single "a".
    const struct {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    } cases[] = {
        {u"*.txt", u"A.TXT", true},
        {u"*.txt", u"a.txt.bak", false},
        {u"ab*bc", u"abc", true},
        {u"ab*bc", u"abxbc", true},
        {u"ab*bc", u"xabbc", false},
        {u"a*", u"Abc", true},
        {u"a*", u"bac", false},
        {u"*b*", u"abc", true},
        {u"*", u"anything", true},
        {u"*", u"", true},
        {u"a*a", u"a", false},
        {u"x*y*z", u"x1y2z", true},
        {u"x*y*z", u"xzy", false},
        {u"abc", u"ABC", true},
        {u"abc", u"abcabc", false},
        {u"*.tar*", u"x.tar.gz", true},
        {u"\u00C9t\u00E9*", u"\u00E9T\u00C9 1", true},
    };
    CMacFSFinder finder;
    for (const auto& c : cases) {
        finder.SetPattern(Text(c.pattern));
        EXPECT_EQ(finder.MatchesPattern(PStringCreate(c.name)), c.match)
            << PStringToUTF8(PStringCreate(c.pattern)) << " / " << PStringToUTF8(PStringCreate(c.name));
    }

    finder.SetPattern(Text(u"ab*bc"));
    // The text is split at its stars, here into "ab" and "bc". With neither star flag set, a name
    // must start with the first piece and end with the last, so "xabbc" fails above.
    EXPECT_EQ(finder.pieceCount, 2);
    EXPECT_FALSE(finder.leadingStar);
    EXPECT_FALSE(finder.trailingStar);
    EXPECT_FALSE(finder.MatchesPattern(nullptr));
    finder.SetPattern(Text(u"*a**"));
    // Three stars cut "*a**" into "", "a", "" and "", which makes 4.
    EXPECT_EQ(finder.pieceCount, 4); // empty pieces kept
    EXPECT_TRUE(finder.leadingStar);
    EXPECT_TRUE(finder.trailingStar);

    // No pattern: every name, even none, matches.
    finder.SetPattern(CString());
    EXPECT_EQ(finder.pieceCount, 0);
    EXPECT_TRUE(finder.MatchesPattern(PStringCreate(u"x")));
    EXPECT_TRUE(finder.MatchesPattern(nullptr));
}

// root/
//   a.txt (3)  .hidden.txt (4)  notes.md (5)
//   sub/  b.TXT (10)  c.bin (20)  loop -> ..  deep/ d.txt (1)
//   .secret/ e.txt (2)
class FileSystemFinder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fs-finder-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root + "/sub/deep");
        fs::create_directories(root + "/.secret");
        Write("a.txt", 3);
        Write(".hidden.txt", 4);
        Write("notes.md", 5);
        Write("sub/b.TXT", 10);
        Write("sub/c.bin", 20);
        Write("sub/deep/d.txt", 1);
        Write(".secret/e.txt", 2);
        // The relative target is resolved from the folder that holds the link, so ".." in sub
        // means root and the tree contains a cycle.
        fs::create_directory_symlink("..", root + "/sub/loop");
    }
    void TearDown() override
    {
        // An immutable file cannot be unlinked, so the flag has to go before remove_all.
        if (!immutable.empty()) SetImmutable(immutable, false);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Write(const std::string& name, size_t bytes)
    {
        std::ofstream(root + "/" + name, std::ios::binary) << std::string(bytes, 'x');
    }
    // Changes one bit of the inode flags and keeps the others. Returns false if the open or either
    // ioctl fails, for example without the needed privilege.
    static bool SetImmutable(const std::string& path, bool on)
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    std::string Relative(const char* item) const { return std::string(item).substr(root.size() + 1); }

    std::string root;
    std::string immutable;
};

struct Found {
    std::set<std::string> items;
    std::set<std::string> folders;
    int asked = 0;
    int stopAfterAsks = -1;
};

// Returning true stops the walk. A null item only asks whether to stop: with stopAfterAsks at 2,
// two questions get false and the third gets true; at -1 the answer stays false.
bool Collect(void* context, const char* item, bool isFolder)
{
    Found* found = static_cast<Found*>(context);
    if (!item) return found->stopAfterAsks >= 0 && ++found->asked > found->stopAfterAsks;
    found->items.insert(item);
    if (isFolder) found->folders.insert(item);
    return false;
}

TEST_F(FileSystemFinder, EnumeratesMatchingItemsWithoutFollowingLinks)
{
    CMacFSFinder finder;
    Found found;
    // The three flags after the context are, in order, entering subfolders, including hidden items
    // and entering packages.
    finder.Init(Text(u"*.txt"), Collect, &found, true, false, false);
    ASSERT_TRUE(finder.EnumerateFolder(root.c_str()));
    std::set<std::string> expected = {root + "/a.txt", root + "/sub/b.TXT", root + "/sub/deep/d.txt"};
    EXPECT_EQ(found.items, expected);
    // Not matching: notes.md, sub, c.bin, loop (a link, not entered), deep.
    EXPECT_EQ(finder.files, 3u);
    EXPECT_EQ(finder.folders, 2u);

    // Hidden items and their contents too.
    found.items.clear();
    finder.Init(Text(u"*.txt"), Collect, &found, true, true, false);
    ASSERT_TRUE(finder.EnumerateFolder(root.c_str()));
    EXPECT_EQ(found.items.size(), 5u);
    EXPECT_TRUE(found.items.count(root + "/.secret/e.txt"));

    // Only the top level; folders are reported with their flag.
    found.items.clear();
    // An empty CString sets no pattern, so folders reach the callback too. found.folders is still
    // empty, as no folder matched "*.txt" above.
    finder.Init(CString(), Collect, &found, false, false, false);
    ASSERT_TRUE(finder.EnumerateFolder(root.c_str()));
    expected = {root + "/a.txt", root + "/notes.md", root + "/sub"};
    EXPECT_EQ(found.items, expected);
    EXPECT_EQ(found.folders, std::set<std::string>{root + "/sub"});

    // The package option alone enters nothing: there are no packages.
    found.items.clear();
    finder.Init(CString(), Collect, &found, false, false, true);
    ASSERT_TRUE(finder.EnumerateFolder(root.c_str()));
    EXPECT_EQ(found.items, expected);
}

TEST_F(FileSystemFinder, EnumerationStopsAndFails)
{
    CMacFSFinder finder;
    Found found;
    found.stopAfterAsks = 2;
    finder.Init(CString(), Collect, &found, true, true, false);
    EXPECT_FALSE(finder.EnumerateFolder(root.c_str()));
    // The finder asks before each item, so the third question ends the walk after two. Which two
    // depends on the folder's order.
    EXPECT_EQ(found.items.size(), 2u);

    // A callback that stops at a match.
    finder.Init(
        Text(u"d.txt"), [](void*, const char* item, bool) { return item != nullptr; }, nullptr, true, false,
        false);
    // d.txt lies two folders down, so the stop has to pass up through sub/deep and sub to the
    // outer call.
    EXPECT_FALSE(finder.EnumerateFolder(root.c_str()));

    CMacFSFinder none;
    EXPECT_FALSE(none.EnumerateFolder(root.c_str())); // no callback
    finder.Init(CString(), Collect, &found, true, false, false);
    EXPECT_FALSE(finder.EnumerateFolder((root + "/missing").c_str()));
    EXPECT_FALSE(finder.EnumerateFolder((root + "/a.txt").c_str()));
}

TEST_F(FileSystemFinder, CountTree)
{
    // Two files of 10 and 20 bytes in a subfolder and a symbolic link (here
    // one that loops back to the top).
    const std::string tree = root + "/tree";
    fs::create_directories(tree + "/sub");
    Write("tree/sub/ten", 10);
    Write("tree/sub/twenty", 20);
    fs::create_directory_symlink(tree, tree + "/link");
    CMacFSFinder finder;
    // The link adds no bytes, yet it counts as the third file. The start folder is not counted,
    // which leaves sub as the 1 folder.
    EXPECT_EQ(finder.CountTree(tree.c_str(), nullptr, nullptr, 0), 30);
    EXPECT_EQ(finder.files, 3u);
    EXPECT_EQ(finder.folders, 1u);
    EXPECT_EQ(finder.bytes, 30u);
    fs::remove_all(tree);
    fs::remove_all(root + "/sub/deep");

    finder.ResetCounters(0, 0);
    EXPECT_EQ(finder.CountTree(root.c_str(), nullptr, nullptr, 7), 3 + 4 + 5 + 10 + 20 + 2);
    // These are a.txt, .hidden.txt, notes.md, b.TXT, c.bin, e.txt and the link loop; hidden items
    // count here without an option.
    EXPECT_EQ(finder.files, 7u);
    EXPECT_EQ(finder.folders, 2u);

    int calls = 0;
    auto stopAtThird = [](void* c) { return ++*static_cast<int*>(c) >= 3; };
    // A stopped count gives -1, which keeps it apart from the 0 of an empty or missing path.
    EXPECT_EQ(finder.CountTree(root.c_str(), stopAtThird, &calls, 0), -1);

    EXPECT_EQ(finder.CountTree("", nullptr, nullptr, 0), 0);
    EXPECT_EQ(finder.CountTree((root + "/missing").c_str(), nullptr, nullptr, 0), 0);
}

// Reads the item itself, as lstat does not follow links. A failure gives 01000, a bit outside the
// 0777 mask, so it cannot equal a real result.
mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
}

TEST_F(FileSystemFinder, SetPermissionsRecursive)
{
    FSRef ref{root};
    CMacFSFinder finder;
    finder.SetPermissionMode(0750);

    // Folders only.
    ASSERT_TRUE(finder.SetPermissionsRecursive(&ref, nullptr, nullptr, 2, nullptr));
    EXPECT_EQ(ModeOf(root + "/sub"), 0750u);
    EXPECT_EQ(ModeOf(root + "/sub/deep"), 0750u);
    EXPECT_NE(ModeOf(root + "/a.txt"), 0750u);

    // Files only.
    finder.SetPermissionMode(0604);
    ASSERT_TRUE(finder.SetPermissionsRecursive(&ref, nullptr, nullptr, 1, nullptr));
    EXPECT_EQ(ModeOf(root + "/a.txt"), 0604u);
    EXPECT_EQ(ModeOf(root + "/sub/deep/d.txt"), 0604u);
    EXPECT_EQ(ModeOf(root + "/.secret/e.txt"), 0604u);
    EXPECT_EQ(ModeOf(root + "/sub"), 0750u);
    // The link and what it points at (root itself) are left alone.
    EXPECT_EQ(ModeOf(root), 0700u);

    // Both, then a stop before the third item.
    finder.SetPermissionMode(0700);
    ASSERT_TRUE(finder.SetPermissionsRecursive(&ref, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(ModeOf(root + "/a.txt"), 0700u);
    EXPECT_EQ(ModeOf(root + "/sub"), 0700u);
    int calls = 0;
    auto stopAtThird = [](void* c) { return ++*static_cast<int*>(c) >= 3; };
    EXPECT_FALSE(finder.SetPermissionsRecursive(&ref, stopAtThird, &calls, 0, nullptr));

    FSRef missing{root + "/missing"};
    EXPECT_FALSE(finder.SetPermissionsRecursive(&missing, nullptr, nullptr, 0, nullptr));
}

TEST_F(FileSystemFinder, SetPermissionsReportsItemsThatFail)
{
    // An immutable file refuses a new mode, even to its owner.
    if (!SetImmutable(root + "/sub/c.bin", true)) GTEST_SKIP() << "cannot make a file immutable here";
    immutable = root + "/sub/c.bin";
    ASSERT_TRUE(SetImmutable(root + "/notes.md", true));

    std::vector<std::string> failed;
    auto onError = [](void* c, const char* item) {
        static_cast<std::vector<std::string>*>(c)->push_back(item);
    };
    FSRef ref{root};
    CMacFSFinder finder;
    finder.SetPermissionMode(0640);
    // Limited to files, since 0640 on a folder would take away the search permission an ordinary
    // owner needs to go below it.
    bool ok = finder.SetPermissionsRecursive(&ref, nullptr, &failed, 1, onError);
    // TearDown knows one path, so this second flag is cleared by hand right after the call.
    SetImmutable(root + "/notes.md", false);
    EXPECT_FALSE(ok);
    // Only the failure directly inside the folder is reported; the one in
    // the subfolder only makes the result false.
    EXPECT_EQ(failed, std::vector<std::string>{root + "/notes.md"});
    EXPECT_EQ(ModeOf(root + "/a.txt"), 0640u);
    EXPECT_EQ(ModeOf(root + "/sub/b.TXT"), 0640u);
}

} // namespace
