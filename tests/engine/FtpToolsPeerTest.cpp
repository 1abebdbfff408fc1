// Folder sizes, find, subfolder listings and raw commands against real
// servers on loopback, on one small tree of known sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "FtpClientFixture.h"
#include "FtpPeerTestBase.h"

namespace tarvo::test {
namespace {

// Runs size, find, listing and raw commands on a tree whose exact content is known, so that
// results can be compared as whole strings. BeforeLogin writes the tree to the server's disk, then
// the base logs in and SetUp moves to "/", the folder that relative names and the checks of the
// current folder start from. A change to the tree changes the expected sums and counts in several
// tests. Names turns a listing into a set for lookups by name.
class FtpToolsPeerTest : public FtpPeerTestBase {
protected:
    void BeforeLogin() override
    {
        // /tree: 10 + 20 + 5 (hidden) bytes, sub: 30, sub/deeper: 40.
        ASSERT_TRUE(peer().MakeDir("tree"));
        // Parents are made before their children. A failed assertion leaves just this method; the
        // base then sees the fatal failure and does not log in.
        ASSERT_TRUE(peer().MakeDir("tree/sub"));
        ASSERT_TRUE(peer().MakeDir("tree/sub/deeper"));
        ASSERT_TRUE(peer().MakeDir("tree/empty"));
        ASSERT_TRUE(peer().WriteFile("tree/a.txt", std::string(10, 'a')));
        ASSERT_TRUE(peer().WriteFile("tree/b.dat", std::string(20, 'b')));
        ASSERT_TRUE(peer().WriteFile("tree/.hid", std::string(5, 'h')));
        ASSERT_TRUE(peer().WriteFile("tree/sub/c.txt", std::string(30, 'c')));
        ASSERT_TRUE(peer().WriteFile("tree/sub/deeper/d.txt", std::string(40, 'd')));
        ASSERT_TRUE(peer().WriteFile("x.bin", std::string(7, 'x')));
        // Hidden entries are listed ("-la") only with the preference on.
        f.Provider().showHidden = true;
    }
    void SetUp() override
    {
        FtpPeerTestBase::SetUp();
        // A skip or failed assertion in the base returns only from the base's SetUp, so it has to
        // be checked here before a command is run.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/"));
    }

    std::set<std::string> Names(const CFileInfoList& list)
    {
        std::set<std::string> names;
        FileInfoClass* e = nullptr;
        // The count is tested first, so GetNext is not called on an empty list. The cast is there
        // because GetNext is called on a non-const list.
        for (int32_t i = 0; list.iCount > 0 && const_cast<CFileInfoList&>(list).GetNext(&e, &i);)
            if (e != nullptr) names.insert(e->iName.Value != nullptr ? e->iName.Value : "");
        return names;
    }
};

TEST_P(FtpToolsPeerTest, FolderSizeOfATreeAndOfAnEmptyFolder)
{
    ASSERT_TRUE(f.Run(WENX_CMD_FOLDER_SIZE, "/tree"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // Bytes, files and folders: 10+20+5+30+40 = 105 in 5 files, with sub, deeper and empty as the
    // 3 folders. The measured folder itself is not counted.
    EXPECT_STREQ(c().iResultText.Value, "105 5 3 D") << f.TraceText();
    EXPECT_STREQ(c().iCurrentDir.Value, "/");
    EXPECT_TRUE(f.Traced("Calculating folder size... "));
    EXPECT_TRUE(f.Traced("completed"));

    ASSERT_TRUE(f.Run(WENX_CMD_FOLDER_SIZE, "/tree/empty"));
    EXPECT_STREQ(c().iResultText.Value, "0 0 0 D");

    ASSERT_TRUE(f.Run(WENX_CMD_FOLDER_SIZE, "/missing"));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
}

TEST_P(FtpToolsPeerTest, SizesOfSelectedEntriesAreTheRealSums)
{
    CFileInfoList list;
    // The names are relative to the current folder, "/". The size 0 of the folder entry is no
    // hint: its content has to be walked on the server.
    list.Add(new FileInfoClass("tree", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr));
    list.Add(new FileInfoClass("x.bin", 7, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_ITEMS_SIZE, &list));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // The tree's 105 bytes in 5 files and 3 folders below it, the folder
    // itself, and the file's 7 bytes.
    EXPECT_STREQ(c().iResultText.Value, "112 6 4 D") << f.TraceText();
    EXPECT_STREQ(c().iCurrentDir.Value, "/");
}

TEST_P(FtpToolsPeerTest, FindCollectsOrSkipsHiddenEntries)
{
    const char* plain[3] = {"*", "/tree", "Ynn"};
    ASSERT_TRUE(f.Run(WENX_CMD_FIND, plain));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // The files are a.txt, b.dat, c.txt and d.txt, the folders sub, deeper and empty. The hidden
    // .hid is left out although the preference shows it.
    EXPECT_STREQ(c().iResultText.Value, "4 3");
    EXPECT_EQ(c().iWorkList.GetCount(), 7);

    // The capital C finds c.txt, so case does not matter with these flags. The list then holds 1
    // entry, not 8: a new find drops the earlier matches.
    const char* prefix[3] = {"C", "/tree", "Yyy"};
    ASSERT_TRUE(f.Run(WENX_CMD_FIND, prefix));
    EXPECT_STREQ(c().iResultText.Value, "1 0");
    ASSERT_EQ(c().iWorkList.GetCount(), 1);
    FileInfoClass* found = nullptr;
    int32_t index = 0;
    c().iWorkList.GetNext(&found, &index);
    // The entry names the folder it was found in.
    EXPECT_STREQ(found->iName.Value, "/tree/sub");

    const char* hidden[3] = {".h", "/tree", "Yyy"};
    ASSERT_TRUE(f.Run(WENX_CMD_FIND, hidden));
    EXPECT_STREQ(c().iResultText.Value, "1 0");

    // With "N" first the find stays in the top folder and meets a.txt only; going down would give
    // 3 text files.
    const char* top[3] = {"*.txt", "/tree", "Nnn"};
    ASSERT_TRUE(f.Run(WENX_CMD_FIND, top));
    EXPECT_STREQ(c().iResultText.Value, "1 0");

    const char* none[3] = {"zzz", "/tree", "Ynn"};
    ASSERT_TRUE(f.Run(WENX_CMD_FIND, none));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_STREQ(c().iResultText.Value, "0 0");
    // Finds with and without hidden entries ran before this, and none of them leaves its own
    // choice behind in the client.
    EXPECT_EQ(c().iShowHidden, -1);
}

TEST_P(FtpToolsPeerTest, ListsASubfolderWithTheMarker)
{
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/tree"));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST_SUBFOLDER, "*#gmw7#ydx#*sub"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(Names(c().iListing).count("c.txt"), 1u) << f.TraceText();
    // The parameter keeps the marker, although the listing is that of the folder named after it.
    EXPECT_STREQ(c().iParam1.Value, "*#gmw7#ydx#*sub");
}

TEST_P(FtpToolsPeerTest, RawCommands)
{
    ASSERT_TRUE(f.Run(WENX_CMD_RAW, "  NOOP  "));
    EXPECT_EQ(c().iLastError, FtpNoErr);

    ASSERT_TRUE(f.Run(WENX_CMD_RAW_CONSOLE, "CWD /tree"));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    // A CWD typed as a raw command also updates the client's own idea of the current folder.
    EXPECT_STREQ(c().iCurrentDir.Value, "/tree");

    ASSERT_TRUE(f.Run(WENX_CMD_RAW_CONSOLE, "LIST -la"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(Names(c().iListing).count("a.txt"), 1u);
    // The listing typed by hand is parsed into entries, and the raw mode is off again afterwards.
    EXPECT_FALSE(c().iRawListing);

    ASSERT_TRUE(f.Run(WENX_CMD_RAW, "CDUP"));
    // PWD is run as its own command to see where CDUP led: from /tree up to "/".
    ASSERT_TRUE(f.Run(WENX_CMD_PWD, nullptr));
    EXPECT_STREQ(c().iResultText.Value, "/");

    ASSERT_TRUE(f.Run(WENX_CMD_RAW, "XNOTACOMMAND"));
    EXPECT_EQ(c().iLastError, FtpReplyErr);

    // A second command smuggled after a line break never reaches the server.
    ASSERT_TRUE(f.Run(WENX_CMD_RAW, "NOOP\r\nDELE /x.bin"));
    EXPECT_EQ(c().iLastError, FtpSendErr);
    EXPECT_EQ(peer().ReadFile("x.bin"), std::string(7, 'x'));
    // A lone LF is tried as well as CR LF. The 7 bytes still on the server's disk show that DELE
    // did not run.
    ASSERT_TRUE(f.Run(WENX_CMD_RAW, "NOOP\nDELE /x.bin"));
    EXPECT_EQ(c().iLastError, FtpSendErr);
    EXPECT_EQ(peer().ReadFile("x.bin"), std::string(7, 'x'));

    // A password typed into the console is not traced.
    ASSERT_TRUE(f.Run(WENX_CMD_RAW_CONSOLE, "pass topsecret"));
    ASSERT_TRUE(f.Run(WENX_CMD_RAW_CONSOLE, "ACCT hush-77"));
    const std::string trace = f.TraceText();
    EXPECT_EQ(trace.find("topsecret"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("hush-77"), std::string::npos) << trace;
    // The command word stays as typed and the argument becomes a fixed row of asterisks, so its
    // length is not shown either.
    EXPECT_NE(trace.find("pass ********"), std::string::npos) << trace;
}

TARVO_PEER_TEST_SUITE(FtpToolsPeerTest);

} // namespace
} // namespace tarvo::test
