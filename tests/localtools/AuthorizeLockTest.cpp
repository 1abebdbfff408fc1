// The privileged helper run directly (as root here and in CI): owner and
// group given by id, the lock as the immutable attribute on real ext4 and
// tmpfs files, the refusals; and the unprivileged reader of the lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "ImmutableFlag.h"

using tarvo::localtools::EImmutable;
using tarvo::localtools::ReadImmutable;

namespace {

// Gives the helper's exit code, or a negative value that no real exit code can equal: -100 when it
// did not start or finish in time, -101 when it crashed. A test that expects a refusal with 2
// therefore cannot mistake a crash for one.
int RunHelper(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(TARVO_AUTHORIZE_TOOL), arguments);
    // On a timeout the return destroys the QProcess, which kills a helper that is still running.
    if (!tool.waitForFinished(30000)) return -100;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -101;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Reads a link's own owner and group, not those of its target. A failed call goes unreported and
// leaves the zeroed struct, so a missing path looks like uid 0 and gid 0; callers pass paths that
// exist.
struct stat Lstat(const std::string& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// A tree in a folder of the given place: file, folder, link to the file,
// a link to the folder (on the way to "via") and a fifo.
class HelperTree {
public:
    explicit HelperTree(const QString& place) : iDir(place + "/tarvo-helper-XXXXXX")
    {
        // Must come first, since Path() puts iRoot in front of every name used below.
        iRoot = iDir.path().toStdString();
        std::ofstream(Path("file")) << "x";
        ::mkdir(Path("folder").c_str(), 0755);
        std::ofstream(Path("folder/inner")) << "y";
        ::symlink(Path("file").c_str(), Path("link").c_str());
        ::symlink(Path("folder").c_str(), Path("folderlink").c_str());
        ::mkfifo(Path("fifo").c_str(), 0600);
    }
    // Clears the locks before iDir is destroyed and removes the tree, because an immutable file or
    // folder cannot be deleted. Being in the destructor, this also happens when an ASSERT leaves a
    // test halfway.
    ~HelperTree()
    {
        for (const char* name : {"file", "folder", "folder/inner"})
            RunHelper({"lock", Q(Path(name)), "0"});
    }
    bool Valid() const { return iDir.isValid(); }
    // Joins the text as it stands, so forms such as "folder/../file" or "folder/" reach the helper
    // unnormalized.
    std::string Path(const std::string& name) const { return iRoot + "/" + name; }

private:
    QTemporaryDir iDir;
    std::string iRoot;
};

class Helper : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (geteuid() != 0) GTEST_SKIP() << "the helper's changes need root";
    }
};

TEST_F(Helper, OwnerAndGroupByNumericId)
{
    HelperTree tree(QDir::tempPath());
    ASSERT_TRUE(tree.Valid());
    const std::string file = tree.Path("file");
    const std::string link = tree.Path("link");
    // The rows build on one another, so their order matters: each changes one id, while uid and
    // gid give the state expected afterwards. The file goes from 4321:0 to 4321:8765 and then
    // 0:8765.
    const struct {
        const char* op;
        std::string path;
        const char* id;
        uid_t uid;
        gid_t gid;
        std::string checked;
    } cases[] = {
        {"owner", file, "4321", 4321, 0, file},
        {"group", file, "8765", 4321, 8765, file},
        {"owner", file, "0", 0, 8765, file},
        {"group", tree.Path("folder"), "65534", 0, 65534, tree.Path("folder")},
        {"owner", link, "1111", 1111, 0, link}, // the link itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunHelper({c.op, Q(c.path), c.id}), 0) << c.op << " " << c.id;
        EXPECT_EQ(Lstat(c.checked).st_uid, c.uid) << c.op << " " << c.id;
        EXPECT_EQ(Lstat(c.checked).st_gid, c.gid) << c.op << " " << c.id;
    }
    // The third row set the file's owner back to 0, so had the last row followed the link, 1111
    // would show here.
    EXPECT_EQ(Lstat(file).st_uid, 0u); // what the link names stays
    // An acceptable request that cannot be carried out ends with 1, unlike the refused arguments
    // below, which end with 2.
    EXPECT_EQ(RunHelper({"owner", Q(tree.Path("missing")), "1"}), 1);
}

TEST_F(Helper, LockSetsAndClearsTheImmutableAttribute)
{
    for (const QString& place : {QDir::tempPath(), QStringLiteral("/dev/shm")}) {
        HelperTree tree(place);
        // Support depends on the file system, so a place without the attribute is passed over and
        // the other is still tested; GTEST_SKIP would end the whole test.
        if (!tree.Valid() || ReadImmutable(tree.Path("file").c_str()) == EImmutable::kNoFlags) {
            std::cout << "no immutable attribute on " << place.toStdString() << ", skipped\n";
            continue;
        }
        for (const char* name : {"file", "folder"}) {
            const std::string path = tree.Path(name);
            EXPECT_EQ(ReadImmutable(path.c_str()), EImmutable::kOff) << path;
            ASSERT_EQ(RunHelper({"lock", Q(path), "1"}), 0) << path;
            EXPECT_EQ(ReadImmutable(path.c_str()), EImmutable::kOn) << path;
            EXPECT_EQ(RunHelper({"lock", Q(path), "1"}), 0) << path; // again: no change
            EXPECT_EQ(ReadImmutable(path.c_str()), EImmutable::kOn) << path;
        }
        // Locked items refuse changes, even to root.
        EXPECT_LT(::open(tree.Path("file").c_str(), O_WRONLY | O_APPEND), 0);
        // The inner file itself was never locked: it is the immutable folder that refuses to lose
        // an entry.
        EXPECT_NE(::unlink(tree.Path("folder/inner").c_str()), 0);
        for (const char* name : {"file", "folder"}) {
            ASSERT_EQ(RunHelper({"lock", Q(tree.Path(name)), "0"}), 0);
            EXPECT_EQ(ReadImmutable(tree.Path(name).c_str()), EImmutable::kOff);
        }
        // The same removal now succeeds, which shows that the folder's lock was what stopped it.
        EXPECT_EQ(::unlink(tree.Path("folder/inner").c_str()), 0);
    }
}

TEST_F(Helper, RefusesAnythingElse)
{
    HelperTree tree(QDir::tempPath());
    ASSERT_TRUE(tree.Valid());
    const QString file = Q(tree.Path("file"));
    // Leads to the real folder/inner, so a helper that followed the link would change that file;
    // this is why the loop checks it after each row.
    const QString viaLink = Q(tree.Path("folderlink/inner")); // a link on the way
    // Each row must be refused with 2. The id 4294967295 is -1 as an unsigned 32-bit number, which
    // chown takes as "leave unchanged".
    const struct {
        QStringList arguments;
        const char* why;
    } cases[] = {
        {{"owner", "file", "1"}, "relative path"},
        {{"owner", Q(tree.Path("folder/../file")), "1"}, "\"..\""},
        {{"owner", "/", "1"}, "the root itself"},
        {{"owner", Q(tree.Path("folder/")), "1"}, "trailing slash"},
        {{"owner", Q(tree.Path("folder/.")), "1"}, "final \".\""},
        {{"owner", viaLink, "1"}, "link on the way (owner)"},
        {{"group", viaLink, "1"}, "link on the way (group)"},
        {{"0", viaLink, "1"}, "link on the way (numbered form)"},
        {{"lock", viaLink, "1"}, "link on the way (lock)"},
        {{"lock", Q(tree.Path("link")), "1"}, "lock of a link"},
        {{"lock", Q(tree.Path("fifo")), "1"}, "lock of a fifo"},
        {{"lock", "/dev/null", "1"}, "lock of a device"},
        {{"lock", file, "2"}, "lock value 2"},
        {{"lock", file, ""}, "empty lock value"},
        {{"lock", file, "yes"}, "lock value yes"},
        {{"lock", file}, "too few"},
        {{"lock", file, "1", "1"}, "too many"},
        {{"owner", file, "-1"}, "negative id"},
        {{"group", file, "4294967295"}, "the \"no change\" id"},
        {{"group", file, "1e3"}, "not decimal"},
        {{"Owner", file, "1"}, "unknown operation"},
        {{"chmod", file, "777"}, "unknown operation"},
        {{}, "nothing"},
    };
    const struct stat inner = Lstat(tree.Path("folder/inner"));
    const struct stat before = Lstat(tree.Path("file"));
    for (const auto& c : cases) {
        EXPECT_EQ(RunHelper(c.arguments), 2) << c.why;
        EXPECT_EQ(Lstat(tree.Path("folder/inner")).st_uid, inner.st_uid) << c.why;
        EXPECT_EQ(Lstat(tree.Path("folder/inner")).st_gid, inner.st_gid) << c.why;
        EXPECT_EQ(Lstat(tree.Path("file")).st_uid, before.st_uid) << c.why;
        // Compares with kOn instead of expecting kOff, because a file system without the attribute
        // reports kNoFlags, which is just as good here.
        EXPECT_NE(ReadImmutable(tree.Path("folder/inner").c_str()), EImmutable::kOn) << c.why;
        EXPECT_NE(ReadImmutable(tree.Path("file").c_str()), EImmutable::kOn) << c.why;
    }
}

// Does not use the Helper fixture, so it runs without root too; only the last block needs it.
TEST(ImmutableReader, TellsLockedUnlockedAndNoFlags)
{
    HelperTree tree(QDir::tempPath());
    ASSERT_TRUE(tree.Valid());
    // Without this check the kOff rows would fail on such a file system.
    if (ReadImmutable(tree.Path("file").c_str()) == EImmutable::kNoFlags)
        GTEST_SKIP() << "the temporary folder's file system keeps no immutable attribute";
    const struct {
        std::string path;
        EImmutable want;
    } cases[] = {
        {tree.Path("file"), EImmutable::kOff},        {tree.Path("folder"), EImmutable::kOff},
        {tree.Path("link"), EImmutable::kNoFlags}, // a link cannot be locked
        {tree.Path("missing"), EImmutable::kNoFlags}, {"", EImmutable::kNoFlags},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadImmutable(c.path.c_str()), c.want) << c.path;
    // Kept out of the table because a std::string cannot be made from a null pointer.
    EXPECT_EQ(ReadImmutable(nullptr), EImmutable::kNoFlags);
    // procfs keeps no such attribute.
    EXPECT_EQ(ReadImmutable("/proc/self/status"), EImmutable::kNoFlags);
    if (geteuid() == 0) {
        // No read right is needed to read it.
        ASSERT_EQ(::chmod(tree.Path("file").c_str(), 0), 0);
        // Locking comes after the chmod, since an immutable file refuses a change of mode even to
        // root.
        ASSERT_EQ(RunHelper({"lock", Q(tree.Path("file")), "1"}), 0);
        EXPECT_EQ(ReadImmutable(tree.Path("file").c_str()), EImmutable::kOn);
    }
}

} // namespace
