// Folder and file commands against real servers on loopback: folders, sizes,
// renames and moves, deletes (a link inside a deleted tree must not take its
// target with it) and permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "FtpClientFixture.h"
#include "FtpPeerTestBase.h"
#include "HistoryEvents.h"

namespace tarvo::test {
namespace {

class FtpCommandsPeerTest : public FtpPeerTestBase {
protected:
    std::string Local(const std::string& rel) { return OnPeer(rel); }
    bool Exists(const std::string& rel)
    {
        struct stat st {};
        return lstat(Local(rel).c_str(), &st) == 0;
    }
    mode_t ModeOf(const std::string& rel)
    {
        struct stat st {};
        return lstat(Local(rel).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    // A symbolic link inside the server's root, owned like the root.
    void MakeLink(const std::string& target, const std::string& rel)
    {
        ASSERT_EQ(symlink(target.c_str(), Local(rel).c_str()), 0);
        struct stat root {};
        ASSERT_EQ(stat(peer().RootDir().c_str(), &root), 0);
        ASSERT_EQ(lchown(Local(rel).c_str(), root.st_uid, root.st_gid), 0);
    }
    // Runs a command whose argument is a list.
    bool RunList(ECommands code, const std::vector<FileInfoClass>& entries)
    {
        CFileInfoList list;
        for (const auto& e : entries)
            list.Add(new FileInfoClass(e));
        return f.Run(code, &list);
    }
    static FileInfoClass Entry(const char* name, uint32_t attrib, uint64_t size = 0,
                               const char* perm = nullptr)
    {
        return FileInfoClass(name, size, attrib, UTCDateTime{}, nullptr, nullptr, perm);
    }
};

TEST_P(FtpCommandsPeerTest, ChangesMakesAndReportsFolders)
{
    ASSERT_TRUE(peer().MakeDir("pub"));
    ASSERT_TRUE(peer().WriteFile("pub/a.txt", "hello"));

    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "made"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(Exists("made"));

    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/pub"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(c().iCurrentDirKnown);
    EXPECT_STREQ(c().iCurrentDir.Value, "/pub");
    // CWD and PWD are quiet at trace level 1.
    EXPECT_FALSE(f.Traced("CWD /pub")) << f.TraceText();

    // Some servers refuse SIZE in ASCII mode; the transfers set binary first.
    ASSERT_TRUE(c().SetTransferType(false));
    ASSERT_TRUE(f.Run(WENX_CMD_SIZE, "a.txt"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_STREQ(c().iResultText.Value, "5");

    ASSERT_TRUE(f.Run(WENX_CMD_CDUP, nullptr));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_FALSE(c().iCurrentDirKnown);
    ASSERT_TRUE(f.Run(WENX_CMD_PWD, nullptr));
    EXPECT_STREQ(c().iResultText.Value, "/");

    ASSERT_TRUE(f.Run(WENX_CMD_CWD_PWD, "made"));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_STREQ(c().iResultText.Value, "/made");

    // A folder that is not there fails with the server's reply.
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/missing"));
    EXPECT_EQ(c().iLastError, FtpReplyErr);

    ASSERT_TRUE(f.Run(WENX_CMD_NOOP, nullptr));
    EXPECT_EQ(c().iLastError, FtpNoErr);

    XString system("");
    EXPECT_TRUE(c().QuerySystemType(system));
    EXPECT_NE(std::string(system.Value).find("UNIX"), std::string::npos) << system.Value;

    uint64_t size = 0;
    EXPECT_TRUE(c().GetFileSize("/pub/a.txt", &size));
    EXPECT_EQ(size, 5u);
    EXPECT_FALSE(c().GetFileSize("/pub/none.txt", &size));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
}

TEST_P(FtpCommandsPeerTest, RenamesAndMovesInAndOut)
{
    ASSERT_TRUE(peer().WriteFile("a.txt", "aaa"));
    ASSERT_TRUE(peer().WriteFile("b.txt", "bbb"));
    ASSERT_TRUE(peer().MakeDir("dir"));
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/"));

    ASSERT_TRUE(RunList(WENX_CMD_RENAME, {Entry("a.txt", 0), Entry("c.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_FALSE(Exists("a.txt"));
    EXPECT_EQ(peer().ReadFile("c.txt"), "aaa");

    // Into the destination (the first entry) ...
    ASSERT_TRUE(
        RunList(WENX_CMD_MOVE, {Entry("dir", WENX_ATTR_FOLDER), Entry("b.txt", 0), Entry("c.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer().ReadFile("dir/b.txt"), "bbb");
    EXPECT_EQ(peer().ReadFile("dir/c.txt"), "aaa");
    EXPECT_FALSE(Exists("b.txt"));

    // ... and out of it into the current folder (bit 0x1 of the destination).
    ASSERT_TRUE(RunList(WENX_CMD_MOVE, {Entry("dir", WENX_ATTR_FOLDER | 0x1), Entry("b.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer().ReadFile("b.txt"), "bbb");
    EXPECT_FALSE(Exists("dir/b.txt"));

    // A rename of something that is not there fails with the reply.
    ASSERT_TRUE(RunList(WENX_CMD_RENAME, {Entry("nothing.txt", 0), Entry("x.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
}

TEST_P(FtpCommandsPeerTest, DeletesFilesAndTreesButNeverThroughALink)
{
    ASSERT_TRUE(peer().MakeDir("outside"));
    ASSERT_TRUE(peer().WriteFile("outside/keep.txt", "keep"));
    ASSERT_TRUE(peer().MakeDir("tree"));
    ASSERT_TRUE(peer().MakeDir("tree/sub"));
    ASSERT_TRUE(peer().MakeDir("tree/.hidden"));
    ASSERT_TRUE(peer().WriteFile("tree/one.txt", "1"));
    ASSERT_TRUE(peer().WriteFile("tree/sub/two.txt", "22"));
    ASSERT_TRUE(peer().WriteFile("tree/.hidden/.dot", "3"));
    MakeLink("../outside", "tree/link");
    MakeLink("outside", "toplink");
    ASSERT_TRUE(peer().WriteFile("lone.txt", "x"));
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/"));

    ASSERT_TRUE(RunList(WENX_CMD_REMOVE, {Entry("tree", WENX_ATTR_FOLDER), Entry("lone.txt", 0),
                                          Entry("toplink", WENX_ATTR_FOLDER | WENX_ATTR_LINK)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_FALSE(Exists("tree")) << f.TraceText();
    EXPECT_FALSE(Exists("lone.txt"));
    EXPECT_FALSE(Exists("toplink"));
    EXPECT_EQ(peer().ReadFile("outside/keep.txt"), "keep");
    EXPECT_STREQ(c().iCurrentDir.Value, "/");

    // A file that is not there: the delete question (answered 2 here) stops
    // the delete with the server's reply.
    ASSERT_TRUE(RunList(WENX_CMD_REMOVE, {Entry("ghost.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_EQ(f.QuestionCount(FtpReplyErr), 1);
}

TEST_P(FtpCommandsPeerTest, ChangesPermissionsOfOneEntryAndOfATree)
{
    ASSERT_TRUE(peer().WriteFile("f.txt", "x"));
    ASSERT_TRUE(peer().MakeDir("outside"));
    ASSERT_TRUE(peer().MakeDir("tree"));
    ASSERT_TRUE(peer().MakeDir("tree/sub"));
    ASSERT_TRUE(peer().WriteFile("tree/a.txt", "a"));
    ASSERT_TRUE(peer().WriteFile("tree/sub/b.txt", "b"));
    MakeLink("../outside", "tree/link");
    ASSERT_EQ(chmod(Local("f.txt").c_str(), 0644), 0);
    ASSERT_EQ(chmod(Local("outside").c_str(), 0755), 0);
    for (const char* rel : {"tree", "tree/sub"})
        ASSERT_EQ(chmod(Local(rel).c_str(), 0755), 0);
    for (const char* rel : {"tree/a.txt", "tree/sub/b.txt"})
        ASSERT_EQ(chmod(Local(rel).c_str(), 0644), 0);
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/"));

    const char* single[4] = {"f.txt", "600", "", ""};
    ASSERT_TRUE(f.Run(WENX_CMD_CHMOD, single));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ModeOf("f.txt"), 0600u);
    EXPECT_TRUE(c().iChmodSupported);

    // Command 40: keep 0750, set nothing, through the tree (folder bit of the
    // carrier entry).
    const uint64_t bits = (uint64_t{0} << 16) | 0750;
    ASSERT_TRUE(RunList(WENX_CMD_CHMOD_MASKED, {Entry("carrier", WENX_ATTR_FOLDER, bits),
                                                Entry("tree", WENX_ATTR_FOLDER, 0, "drwxr-xr-x")}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ModeOf("tree"), 0750u);
    EXPECT_EQ(ModeOf("tree/sub"), 0750u);
    EXPECT_EQ(ModeOf("tree/a.txt"), 0640u);
    EXPECT_EQ(ModeOf("tree/sub/b.txt"), 0640u);
    // The link inside the tree neither was walked nor had its target changed.
    EXPECT_EQ(ModeOf("outside"), 0755u);
    EXPECT_STREQ(c().iCurrentDir.Value, "/");

    // Command 18 with recursion ("Y"): the mode goes through the whole tree.
    const char* recursive[4] = {"tree", "700", "Y", ""};
    ASSERT_TRUE(f.Run(WENX_CMD_CHMOD, recursive));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ModeOf("tree/sub/b.txt"), 0700u);
    EXPECT_EQ(ModeOf("tree/a.txt"), 0700u);
    EXPECT_EQ(ModeOf("tree/sub"), 0700u);
    EXPECT_EQ(ModeOf("outside"), 0755u);
    EXPECT_STREQ(c().iCurrentDir.Value, "/");
    for (const char* rel : {"tree", "tree/sub"})
        ASSERT_EQ(chmod(Local(rel).c_str(), 0750), 0);
    for (const char* rel : {"tree/a.txt", "tree/sub/b.txt"})
        ASSERT_EQ(chmod(Local(rel).c_str(), 0640), 0);

    // Files only (the hidden bit of the carrier): folders are entered, not changed.
    const uint64_t setExec = (uint64_t{0100} << 16) | 07777;
    ASSERT_TRUE(
        RunList(WENX_CMD_CHMOD_MASKED, {Entry("carrier", WENX_ATTR_FOLDER | WENX_ATTR_HIDDEN, setExec),
                                        Entry("tree", WENX_ATTR_FOLDER, 0, "drwxr-x---")}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ModeOf("tree"), 0750u);
    EXPECT_EQ(ModeOf("tree/a.txt"), 0740u);
    EXPECT_EQ(ModeOf("tree/sub/b.txt"), 0740u);
}

TARVO_PEER_TEST_SUITE(FtpCommandsPeerTest);

} // namespace
} // namespace tarvo::test
