// Downloads against real servers on loopback: single files and trees, binary
// and text, the file-exists answers (once and for all), resume, and moves.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "FtpDownloadTestSupport.h"
#include "FtpPeerTestBase.h"
#include "TransferListBuilder.h"

namespace tarvo::test {
namespace {

// Each test lays out files on the server through peer(), runs one or more commands with Download
// into a temporary local folder, then compares that folder, and for moves the server's root as
// well, with what was laid out. Questions asked on the way go to the scripted answers, and how
// many were asked is often part of the check.
class FtpDownloadPeerTest : public FtpPeerTestBase {
protected:
    // The downloads write into this folder, so a test that could not get it fails here instead of
    // later with a puzzling file error.
    void BeforeLogin() override { ASSERT_TRUE(dir.ok()); }
    void SetUp() override
    {
        // The base is set up first, then the answerer. Install captures the address of answers, so
        // a test changes the replies just by assigning answers.answers and resetting answers.used.
        // While that list is empty, questions get code 1.
        FtpPeerTestBase::SetUp();
        answers.Install(f);
    }

    std::string Local(const std::string& rel) const { return dir.File(rel); }
    // Looks with lstat, so a symlink counts as present whatever it points to. The test that moves
    // a folder with a link in it relies on this.
    bool OnServer(const std::string& rel) { return PathIsThere(f.Peer()->RootDir() + "/" + rel); }

    // A download command of the items into the local folder.
    struct Item {
        std::string name;
        // Used for files only; for a folder the builder gets just the name.
        uint64_t size;
        bool folder;
    };
    // A true result alone does not prove a good transfer, so the tests also look at iLastError or
    // at the files. Type 2 is what the binary test passes and 3 what the text test passes;
    // headerBits carries list flags such as move or expand.
    bool Download(const std::vector<Item>& items, uint64_t type = 2, uint32_t headerBits = 0)
    {
        TransferListBuilder builder;
        builder.LocalFolder(dir.path()).Type(type).Bits(headerBits);
        for (const Item& item : items) {
            if (item.folder)
                builder.RemoteFolder(item.name);
            else
                builder.RemoteFile(item.name, item.size);
        }
        CFileInfoList list = builder.Build();
        return f.Run(WENX_CMD_GET, &list, 120);
    }

    // gtest builds a new fixture for each test, so a file left by one test cannot raise a
    // file-exists question in another.
    TempDir dir{"tarvo-dl-peer"};
    ScriptedAnswers answers;
};

TEST_P(FtpDownloadPeerTest, BinaryAndTextFilesArriveByteForByte)
{
    // The tail adds CR LF, a lone CR and another CR LF, 300005 bytes in all. Turning CR LF into LF
    // would shorten the file by at least 2 bytes and fail the comparison.
    const std::string binary = PatternBytes(300000, 1) + std::string("\r\n\r\r\n", 5);
    ASSERT_TRUE(peer().WriteFile("bin.dat", binary));
    ASSERT_TRUE(Download({{"bin.dat", binary.size(), false}}, 2));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(Local("bin.dat")), binary) << "binary bytes are never converted";

    // 33 bytes on the server with four CR LF pairs, so 29 bytes arrive. The blank line must
    // survive as two LFs in a row, and the last line must not gain a line end.
    const std::string text = "first\r\nsecond\r\n\r\nthird line\r\nlast";
    ASSERT_TRUE(peer().WriteFile("notes.txt", text));
    ASSERT_TRUE(Download({{"notes.txt", text.size(), false}}, 3));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(Local("notes.txt")), "first\nsecond\n\nthird line\nlast");
}

TEST_P(FtpDownloadPeerTest, TreeIsDownloadedWhole)
{
    const std::string big = PatternBytes(70000, 9);
    for (const char* folder : {"tree", "tree/sub", "tree/sub/deeper"})
        ASSERT_TRUE(peer().MakeDir(folder));
    ASSERT_TRUE(peer().WriteFile("tree/a.txt", "alpha"));
    ASSERT_TRUE(peer().WriteFile("tree/sub/b.bin", big));
    ASSERT_TRUE(peer().WriteFile("tree/sub/deeper/c", ""));
    ASSERT_TRUE(Download({{"tree", 0, true}}, 2));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(Local("tree/a.txt")), "alpha");
    EXPECT_EQ(ReadTextFile(Local("tree/sub/b.bin")), big);
    // An empty file has no content to compare, so its presence is what counts.
    EXPECT_TRUE(PathIsThere(Local("tree/sub/deeper/c")));
}

TEST_P(FtpDownloadPeerTest, TreeFoldersAreListedOnce)
{
    // The size walk before the download lists every folder; the download uses those listings.
    for (const char* folder : {"once", "once/sub", "once/sub/deeper"})
        ASSERT_TRUE(peer().MakeDir(folder));
    ASSERT_TRUE(peer().WriteFile("once/a.txt", "alpha"));
    ASSERT_TRUE(peer().WriteFile("once/sub/b.txt", "beta"));
    ASSERT_TRUE(peer().WriteFile("once/sub/deeper/c.txt", "gamma"));
    c().SetTraceLevel(3); // the walk's commands are traced too
    ASSERT_TRUE(Download({{"once", 0, true}}, 2));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(Local("once/sub/deeper/c.txt")), "gamma");
    int listings = 0;
    const std::string trace = f.TraceText();
    // Cuts the trace at CR or LF. A CR LF pair yields an empty line in between, which matches
    // nothing; on a last line without an end, find_first_of gives npos, min brings it back to the
    // size, and at then passes the size and ends the loop.
    for (size_t at = 0; at < trace.size();) {
        const size_t end = std::min(trace.find_first_of("\r\n", at), trace.size());
        const std::string line = trace.substr(at, end - at);
        // Only a command at the very start of a line counts, so a reply that mentions LIST further
        // on is not taken for a listing.
        if (line.rfind("LIST", 0) == 0 || line.rfind("MLSD", 0) == 0 || line.rfind("NLST", 0) == 0)
            ++listings;
        at = end + 1;
    }
    // Three folders, one listing each; a download that listed them again after the size walk would
    // give 6.
    EXPECT_EQ(listings, 3) << trace;
}

TEST_P(FtpDownloadPeerTest, LinkLoopInATreeEnds)
{
    ASSERT_TRUE(peer().MakeDir("loop"));
    ASSERT_TRUE(peer().WriteFile("loop/f.txt", "f"));
    // Both links lead back into the walk: self to loop itself, up to its parent, which holds loop
    // again. Following either would give loop/self/self and so on.
    ASSERT_EQ(symlink(".", (peer().RootDir() + "/loop/self").c_str()), 0);
    ASSERT_EQ(symlink("..", (peer().RootDir() + "/loop/up").c_str()), 0);
    ASSERT_TRUE(Download({{"loop", 0, true}}, 2));
    EXPECT_EQ(ReadTextFile(Local("loop/f.txt")), "f") << f.TraceText();
    // PathIsThere does not follow links, so this also rules out a local copy of the link itself.
    EXPECT_FALSE(PathIsThere(Local("loop/self")));
    EXPECT_FALSE(PathIsThere(Local("loop/up")));
}

TEST_P(FtpDownloadPeerTest, ItemNamedByPathIsExpandedFirst)
{
    ASSERT_TRUE(peer().MakeDir("deep"));
    ASSERT_TRUE(peer().MakeDir("deep/dir"));
    ASSERT_TRUE(peer().WriteFile("deep/dir/x.txt", "x"));
    ASSERT_TRUE(peer().WriteFile("deep/dir/y.txt", "yy"));
    // The item is marked as a file of size 0 although it names a folder; with the expand flag the
    // client has to find out what it is. The local name is the last part of the path, dir, without
    // deep.
    ASSERT_TRUE(Download({{"/deep/dir", 0, false}}, 2, WENX_LIST_EXPAND));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(Local("dir/x.txt")), "x");
    EXPECT_EQ(ReadTextFile(Local("dir/y.txt")), "yy");

    ASSERT_TRUE(Download({{"/deep/dir/y.txt", 0, false}}, 2, WENX_LIST_EXPAND));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(Local("y.txt")), "yy");
}

TEST_P(FtpDownloadPeerTest, FileExistsAnswers)
{
    const std::string remote = PatternBytes(20000, 4);
    ASSERT_TRUE(peer().WriteFile("f.bin", remote));
    // One answer code per row: 1 replaces, 8 skips, 47 takes a new name from the text, 64 resumes.
    // The replaced file is longer than the remote one (30000 against 20000 bytes), so a leftover
    // tail would show. The resumed one holds the first 12345 bytes, which leaves 7655 to fetch.
    struct Case {
        const char* name;
        ClientAnswer answer;
        std::string before;    // the local file before
        std::string after;     // f.bin afterwards
        const char* otherName; // a renamed target
    } cases[] = {
        {"replace", {1, ""}, std::string(30000, 'o'), remote, nullptr},
        {"skip", {8, ""}, "old", "old", nullptr},
        {"rename", {47, "g.bin"}, "old", "old", "g.bin"},
        {"resume", {64, ""}, remote.substr(0, 12345), remote, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // An answer kept from an earlier case could stand in for the question, and used would stay
        // 0.
        CUserAnswers::Shared().ClearAll();
        ASSERT_TRUE(WriteTextFile(Local("f.bin"), k.before));
        answers.answers = {k.answer};
        // The last scripted answer repeats, so a second question would be answered just the same;
        // only this counter shows it.
        answers.used = 0;
        ASSERT_TRUE(Download({{"f.bin", remote.size(), false}}, 2));
        EXPECT_EQ(answers.used, 1u) << "asked once";
        EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
        EXPECT_EQ(ReadTextFile(Local("f.bin")), k.after);
        if (k.otherName != nullptr) {
            EXPECT_EQ(ReadTextFile(Local(k.otherName)), remote);
        }
    }
}

TEST_P(FtpDownloadPeerTest, ForAllAnswersCoverTheWholeList)
{
    struct Case {
        const char* name;
        uint32_t answer;
        bool replaced;
    } cases[] = {{"replace for all", 4, true}, {"skip for all", 16, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Without this, the first case's replace for all could decide the second case as well.
        CUserAnswers::Shared().ClearAll();
        std::vector<Item> items;
        for (const char* name : {"x1", "x2", "x3"}) {
            ASSERT_TRUE(peer().WriteFile(name, std::string("new ") + name));
            ASSERT_TRUE(WriteTextFile(Local(name), "local"));
            // 6 is the length of the server's content, such as "new x1".
            items.push_back({name, 6, false});
        }
        answers.answers = {{k.answer, ""}};
        answers.used = 0;
        ASSERT_TRUE(Download(items, 2));
        EXPECT_EQ(answers.used, 1u);
        for (const Item& item : items)
            EXPECT_EQ(ReadTextFile(Local(item.name)), k.replaced ? "new " + item.name : "local") << item.name;
    }
}

TEST_P(FtpDownloadPeerTest, ExistingFolderAnsweredReplaceIsMergedFileByFile)
{
    // Without sizes worked out first, the folder question comes from the walk
    // itself: replace keeps the existing folder and asks about each file.
    f.Provider().preCalcSize = false;
    ASSERT_TRUE(peer().MakeDir("merge"));
    ASSERT_TRUE(peer().WriteFile("merge/a.txt", "new a"));
    ASSERT_TRUE(peer().WriteFile("merge/b.txt", "new b"));
    ASSERT_TRUE(peer().WriteFile("merge/c.txt", "new c"));
    ASSERT_EQ(mkdir(Local("merge").c_str(), 0700), 0);
    ASSERT_TRUE(WriteTextFile(Local("merge/a.txt"), "old a"));
    ASSERT_TRUE(WriteTextFile(Local("merge/c.txt"), "old c"));
    ASSERT_TRUE(WriteTextFile(Local("merge/mine.txt"), "mine"));
    int fileQuestions = 0;
    // Takes the place of the answerer from SetUp, so the scripted answers play no part here. Code
    // 1 also answers the folder question.
    f.Owner().answerer = [&](const ClientQuestion& q) {
        ClientAnswer a;
        a.code = 1;
        if (q.code == FtpFileExistErr)
            a.code = ++fileQuestions == 1 ? 8 : 1; // skip the first file, replace the second
        return a;
    };
    ASSERT_TRUE(Download({{"merge", 0, true}}, 2));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(f.QuestionCount(FtpDirExistErr), 1);
    EXPECT_EQ(f.QuestionCount(FtpFileExistErr), 2) << "one question for each existing file";
    EXPECT_EQ(ReadTextFile(Local("merge/mine.txt")), "mine") << "the existing folder is used";
    EXPECT_EQ(ReadTextFile(Local("merge/b.txt")), "new b");
    // Servers may list the files in different orders, so either a.txt or c.txt can be the first
    // one asked about. If a.txt kept "old a" it was the skipped one and c.txt must be new;
    // otherwise it is the other way round.
    const bool aFirst = ReadTextFile(Local("merge/a.txt")) == "old a";
    EXPECT_EQ(ReadTextFile(Local("merge/a.txt")), aFirst ? "old a" : "new a");
    EXPECT_EQ(ReadTextFile(Local("merge/c.txt")), aFirst ? "new c" : "old c") << "one skipped, one replaced";
}

TEST_P(FtpDownloadPeerTest, MoveRemovesOnlyWhatCameOverCompletely)
{
    ASSERT_TRUE(peer().WriteFile("m1.txt", "one"));
    ASSERT_TRUE(peer().WriteFile("m2.txt", "two"));
    ASSERT_TRUE(peer().MakeDir("mtree"));
    ASSERT_TRUE(peer().WriteFile("mtree/in.txt", "in"));
    ASSERT_TRUE(WriteTextFile(Local("m2.txt"), "mine"));
    // m1.txt and mtree have no local counterpart, so this answer can only go to m2.txt.
    answers.answers = {{8, ""}}; // skip the existing m2.txt
    ASSERT_TRUE(
        Download({{"m1.txt", 3, false}, {"m2.txt", 3, false}, {"mtree", 0, true}}, 2, WENX_LIST_MOVE));
    EXPECT_EQ(ReadTextFile(Local("m1.txt")), "one");
    EXPECT_EQ(ReadTextFile(Local("m2.txt")), "mine");
    EXPECT_EQ(ReadTextFile(Local("mtree/in.txt")), "in");
    EXPECT_FALSE(OnServer("m1.txt")) << f.TraceText();
    EXPECT_TRUE(OnServer("m2.txt")) << "a skipped item keeps its source";
    EXPECT_FALSE(OnServer("mtree"));
}

TEST_P(FtpDownloadPeerTest, MoveOfAFolderWithAPassedOverItemKeepsTheFolder)
{
    // A link inside a folder is passed over (links are not followed), so the
    // folder did not come over completely and stays on the server.
    ASSERT_TRUE(peer().MakeDir("keep"));
    ASSERT_TRUE(peer().WriteFile("keep/a.txt", "a"));
    ASSERT_EQ(symlink("a.txt", (peer().RootDir() + "/keep/ln").c_str()), 0);
    ASSERT_TRUE(Download({{"keep", 0, true}}, 2, WENX_LIST_MOVE));
    EXPECT_EQ(ReadTextFile(Local("keep/a.txt")), "a") << f.TraceText();
    EXPECT_FALSE(PathIsThere(Local("keep/ln")));
    // a.txt did arrive, yet it is not removed on its own: the folder keeps its whole content on
    // the server.
    EXPECT_TRUE(OnServer("keep/a.txt"));
    EXPECT_TRUE(OnServer("keep/ln"));
}

// gtest runs TEST_P bodies only for an instantiated suite, so the tests above depend on this line.
TARVO_PEER_TEST_SUITE(FtpDownloadPeerTest);

} // namespace
} // namespace tarvo::test
