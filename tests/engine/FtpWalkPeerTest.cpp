// The shared transfer walks: the remote size walk on real servers (a tree
// with link loops) and on simulated servers whose links lead back into the
// walk, the recursive permission walk, and the first round of download
// existence questions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "CUserAnswers.h"
#include "FileInfoClass.h"
#include "FtpClientFixture.h"
#include "FtpPeerTestBase.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "PString.h"

namespace tarvo::test {
namespace {

// No caller here deletes the entry it gets: each puts it into a CFileInfoList. The time is left
// zero because these tests compare sizes, names and attributes, not dates.
FileInfoClass* RemoteEntry(const char* name, uint32_t attrib, uint64_t size = 0)
{
    return new FileInfoClass(name, size, attrib, UTCDateTime{}, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------- real servers

class FtpWalkPeerTest : public FtpPeerTestBase {
protected:
    std::string Local(const std::string& rel) { return OnPeer(rel); }
    // The target text goes into the link as given, so a relative one resolves from the folder that
    // holds the link, not from the server root. lchown gives the link itself the owner of the root
    // folder; chown would follow it and change the folder it points to. A failed ASSERT returns
    // from this helper only, and the calling test goes on.
    void MakeLink(const std::string& target, const std::string& rel)
    {
        ASSERT_EQ(symlink(target.c_str(), Local(rel).c_str()), 0);
        struct stat root {};
        ASSERT_EQ(stat(peer().RootDir().c_str(), &root), 0);
        ASSERT_EQ(lchown(Local(rel).c_str(), root.st_uid, root.st_gid), 0);
    }
    // Reads the permission bits from disk rather than through the client, so the check does not
    // depend on the code under test. A missing file gives 0, which matches none of the expected
    // modes and so fails the comparison.
    mode_t ModeOf(const std::string& rel)
    {
        struct stat st {};
        return lstat(Local(rel).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
};

TEST_P(FtpWalkPeerTest, SizeWalkTotalsATreeWithLinkLoops)
{
    ASSERT_TRUE(peer().MakeDir("tree"));
    ASSERT_TRUE(peer().MakeDir("tree/sub"));
    ASSERT_TRUE(peer().MakeDir("tree/sub/deep"));
    ASSERT_TRUE(peer().WriteFile("tree/a.dat", std::string(10, 'a')));
    ASSERT_TRUE(peer().WriteFile("tree/sub/b.dat", std::string(20, 'b')));
    ASSERT_TRUE(peer().WriteFile("tree/sub/deep/c.dat", std::string(30, 'c')));
    // Links that lead back up the tree: a walk that followed them would
    // never end.
    MakeLink(".", "tree/self");
    MakeLink("..", "tree/sub/up");
    MakeLink("../..", "tree/sub/deep/top");

    CFileInfoList list;
    // The walk is told to start at index 1, so entry 0 only fills the header's place and must not
    // add to the total.
    list.Add(RemoteEntry("header", 0));
    list.Add(RemoteEntry("tree", WENX_ATTR_FOLDER));
    // The counters are fields of the client, so they are reset for the lower bounds below to speak
    // of this walk alone.
    c().iFilesCounted = 0;
    c().iFoldersCounted = 0;
    bool complete = true;
    const uint64_t total = c().WalkRemoteTree(&list, 1, &complete, "/");

    // The links are entries of their own, never folders to enter: they add
    // the sizes the server lists for them (their own 1, 2 and 5 bytes, or
    // nothing).
    EXPECT_TRUE(total == 60u || total == 60u + 1 + 2 + 5) << total << "\n" << f.TraceText();
    EXPECT_TRUE(complete);
    // At least three files (a, b, c) and three folders (tree, sub, deep); the bounds leave room
    // for links that are counted as well.
    EXPECT_GE(c().iFilesCounted, 3u);
    EXPECT_GE(c().iFoldersCounted, 3u);
    FileInfoClass* tree = nullptr;
    int32_t at = 1;
    ASSERT_TRUE(list.GetNext(&tree, &at));
    // The walk also has to write the total into the folder's own entry, not just return it.
    EXPECT_EQ(tree->iSize, total);
    // The walk came back to where it started and the connection still works.
    XString pwd("");
    ASSERT_TRUE(c().GetCurrentDir(&pwd));
    EXPECT_STREQ(pwd.Value, "/");
    EXPECT_EQ(f.RawCommand("NOOP"), 200);
}

// The listed size of 999 is deliberately not the real 5 bytes, so the total shows where the number
// came from: 999 + 7 = 1006 if the entry's size was used, 5 + 7 = 12 if the folder was listed.
TEST_P(FtpWalkPeerTest, FolderWithAKnownSizeIsNotWalkedAgainWithoutCompleteness)
{
    ASSERT_TRUE(peer().MakeDir("known"));
    ASSERT_TRUE(peer().WriteFile("known/x.dat", "12345"));
    CFileInfoList list;
    list.Add(RemoteEntry("header", 0));
    list.Add(RemoteEntry("known", WENX_ATTR_FOLDER, 999));
    list.Add(RemoteEntry("plain.dat", 0, 7));
    // Remembers the length of the trace so that the search below sees only the commands sent by
    // this walk.
    const size_t before = f.TraceText().size();
    EXPECT_EQ(c().WalkRemoteTree(&list, 1, nullptr, "/"), 999u + 7u);
    EXPECT_EQ(f.TraceText().substr(before).find("CWD known"), std::string::npos);

    // Asked for completeness, the folder is listed.
    bool complete = true;
    EXPECT_EQ(c().WalkRemoteTree(&list, 1, &complete, "/"), 5u + 7u);
    EXPECT_TRUE(complete);
}

// Applies mode 700 to a tree of three files and two folders. Kind 0 changes both sorts, kind 1 the
// files only and kind 2 the folders only; the sort left out must keep the 0644 or 0755 set before
// the call.
TEST_P(FtpWalkPeerTest, RecursivePermissionsByKind)
{
    struct Case {
        int32_t kind;
        mode_t file, folder; // expected modes afterwards
    };
    const std::vector<Case> cases = {{0, 0700, 0700}, {1, 0700, 0755}, {2, 0644, 0700}};
    for (const Case& k : cases) {
        SCOPED_TRACE("kind " + std::to_string(k.kind));
        // Each pass needs a new tree, since the modes left by the pass before would hide a change
        // that was not made.
        RemoveTree(Local("perm"));
        ASSERT_TRUE(peer().MakeDir("perm"));
        ASSERT_TRUE(peer().MakeDir("perm/d1"));
        ASSERT_TRUE(peer().MakeDir("perm/d1/d2"));
        ASSERT_TRUE(peer().WriteFile("perm/f1.dat", "1"));
        ASSERT_TRUE(peer().WriteFile("perm/d1/f2.dat", "2"));
        ASSERT_TRUE(peer().WriteFile("perm/d1/d2/f3.dat", "3"));
        // Modes are set explicitly so that the starting values do not depend on the server's
        // umask.
        for (const char* d : {"perm/d1", "perm/d1/d2"})
            chmod(Local(d).c_str(), 0755);
        for (const char* file : {"perm/f1.dat", "perm/d1/f2.dat", "perm/d1/d2/f3.dat"})
            chmod(Local(file).c_str(), 0644);

        ASSERT_TRUE(c().ChangeDir("/perm"));
        CFileInfoList listing;
        ASSERT_TRUE(c().GetListingWithOptions(&listing, 1, 0, 0, nullptr, false));
        // The listing holds the contents of /perm, so the walk starts from its entries and the
        // mode of /perm itself is not checked.
        EXPECT_TRUE(c().CollectTreeItems(&listing, "700", k.kind)) << f.TraceText();

        EXPECT_EQ(ModeOf("perm/f1.dat"), k.file);
        EXPECT_EQ(ModeOf("perm/d1/f2.dat"), k.file);
        EXPECT_EQ(ModeOf("perm/d1/d2/f3.dat"), k.file);
        EXPECT_EQ(ModeOf("perm/d1"), k.folder);
        EXPECT_EQ(ModeOf("perm/d1/d2"), k.folder);
        XString pwd("");
        ASSERT_TRUE(c().GetCurrentDir(&pwd));
        EXPECT_STREQ(pwd.Value, "/perm");
        // Leaves /perm before the next pass deletes it, so the session does not stay in a folder
        // that is gone.
        ASSERT_TRUE(c().ChangeDir("/"));
    }
}

TARVO_PEER_TEST_SUITE(FtpWalkPeerTest);

// ---------------------------------------------------------------- simulated link loops

// A server on which every folder holds a link "loop" listed as a folder that
// leads back into itself. With real paths, PWD after entering it names the
// same folder again; with logical paths, it names an ever deeper one.
class LoopingServer : public ROzoClient {
public:
    explicit LoopingServer(bool logical) : logicalPaths(logical) {}

    // An absolute path replaces the current one in both modes. A relative name is appended only
    // with logical paths: entering "loop" twice from "/a" gives "/a/loop/loop", while with real
    // paths the folder stays "/a". It never fails, so the walk gets no error to stop on.
    bool ChangeDir(const char* folder) override
    {
        const std::string f = folder != nullptr ? folder : "";
        if (!f.empty() && f[0] == '/')
            cwd = f;
        else if (logicalPaths)
            cwd += "/" + f;
        return true;
    }
    // Cuts the last part of the path: "/a/loop" becomes "/a", and "/a" becomes "/". With real
    // paths, entering "loop" leaves "/a" unchanged, so a walk that came back with this call would
    // end in "/" instead of where it began.
    bool ChangeDirUp() override
    {
        const size_t slash = cwd.rfind('/');
        cwd = slash == 0 || slash == std::string::npos ? "/" : cwd.substr(0, slash);
        return true;
    }
    bool GetCurrentDir(XString* out) override
    {
        if (out != nullptr) *out = cwd.c_str();
        return true;
    }
    // Gives the same two entries wherever the walk stands, so the tree has no bottom. Each call
    // adds one 5-byte file and is counted, which lets the test work out the total from the number
    // of listings.
    bool GetListingWithOptions(CFileInfoList* list, int32_t, int32_t, int32_t, const char*, bool) override
    {
        ++listings;
        list->Add(RemoteEntry("loop", WENX_ATTR_FOLDER));
        list->Add(RemoteEntry("f.dat", 0, 5));
        return true;
    }

    bool logicalPaths;
    std::string cwd = "/a";
    int listings = 0;
};

// The walk must stop by itself, report the total as incomplete and return to its starting folder.
// The number of listings is only bounded, because the two path modes may be cut off at different
// depths.
TEST(FtpWalkLoopTest, SizeWalkEndsOnServersWhoseLinksLeadBack)
{
    for (bool logical : {false, true}) {
        SCOPED_TRACE(logical ? "logical paths" : "real paths");
        LoopingServer server(logical);
        CFileInfoList list;
        list.Add(RemoteEntry("header", 0));
        list.Add(RemoteEntry("loop", WENX_ATTR_FOLDER));
        list.Add(RemoteEntry("f.dat", 0, 5));
        bool complete = true;
        const uint64_t total = server.WalkRemoteTree(&list, 1, &complete, "/a");
        EXPECT_FALSE(complete);
        EXPECT_LE(server.listings, 64);
        // The starting list brings one f.dat and each listing one more, so a single listing would
        // give 5 * 2 = 10. Anything else means that a listed file was lost or counted twice.
        EXPECT_EQ(total, 5u * static_cast<uint64_t>(server.listings + 1));
        EXPECT_EQ(server.cwd, "/a");
    }
}

// ---------------------------------------------------------------- download existence questions

// Runs the first round of download questions as its download command.
class ConflictClient : public ROzoClient {
public:
    // The entries are copied by value so that the test can look at them after the command has
    // ended. The outcome of the check travels in result; the command itself reports success either
    // way.
    bool DownloadList() override
    {
        result = CheckDownloadConflicts(iParamList.get());
        after.clear();
        for (SFileInfo* node = iParamList->iList; node != nullptr; node = node->iNext)
            after.push_back(*node->iEntry);
        return true;
    }
    // Differs from the results 1 and 2 that the tests expect, so a check that never ran is
    // noticed.
    int32_t result = -9;
    std::vector<FileInfoClass> after;
};

// Runs the existence check through a real command, with the user's answers scripted in a queue. In
// these tests the result is 1 when items remain to be downloaded and 2 when only the header is
// left.
class FtpWalkDownloadConflictTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The remembered answers are shared beyond one client, so a "for all" answer from another
        // test could otherwise settle a question here before it is asked.
        CUserAnswers::Shared().ClearAll();
        dispatcher.BindToCurrentThread();
        previous = foundation::MainDispatcher::Installed();
        foundation::MainDispatcher::Install(&dispatcher);
        owner.client = &client;
        client.SetTarget(&owner, &owner);
        client.iRestState = 0;
        // Questions of other kinds are answered with replace and take nothing from the queue. An
        // existence question beyond the scripted ones is still counted but gets cancel, so a check
        // that keeps asking comes to an end.
        owner.answerer = [this](const ClientQuestion& q) {
            if (q.code != FtpFileExistErr && q.code != FtpDirExistErr)
                return ClientAnswer{WENX_ANSWER_REPLACE, ""};
            ++existQuestions;
            if (answers.empty()) return ClientAnswer{WENX_ANSWER_CANCEL, ""};
            ClientAnswer a = answers.front();
            answers.pop_front();
            return a;
        };
    }
    // The command has to finish first, then its queued calls run while owner is still registered;
    // only after that is owner withdrawn and the earlier dispatcher put back.
    void TearDown() override
    {
        client.WaitForFinish();
        dispatcher.RunPending();
        CPortComm::RemoveLiveObject(&owner);
        foundation::MainDispatcher::Install(previous);
        CUserAnswers::Shared().ClearAll();
    }
    // Runs the check over remote items into the local folder.
    void Check(const std::vector<std::pair<const char*, uint64_t>>& items)
    {
        CFileInfoList list;
        auto* header = RemoteEntry("", 0);
        // The header carries the local folder in which the check looks for files of the same
        // names.
        header->iPath = local.path().c_str();
        list.Add(header);
        for (const auto& [name, size] : items) {
            auto* e = RemoteEntry(name, 0, size);
            e->SetDisplayName(CString(name, kPStringEncodingUTF8));
            list.Add(e);
        }
        // A test may call Check more than once, so the wait is for a rise in the count, not for a
        // fixed number.
        const int before = owner.finished;
        ASSERT_TRUE(client.DoCommand(WENX_CMD_GET, &list, nullptr));
        // The queue is pumped on this thread because the command's calls to its owner go through
        // the dispatcher; simply blocking here would leave them undelivered.
        ASSERT_TRUE(dispatcher.PumpUntil([&] { return owner.finished > before; }, 20));
        client.WaitForFinish();
        dispatcher.RunPending();
    }
    int Asked(EFtpErrors code) const
    {
        return static_cast<int>(std::count_if(owner.questions.begin(), owner.questions.end(),
                                              [code](const ClientQuestion& q) { return q.code == code; }));
    }

    // Members are destroyed in reverse order: the client goes before the owner it points to, and
    // the dispatcher goes last.
    foundation::HeadlessDispatcher dispatcher;
    foundation::MainDispatcher* previous = nullptr;
    ClientOwner owner;
    ConflictClient client;
    TempDir local{"tarvo-walk"};
    std::deque<ClientAnswer> answers;
    int existQuestions = 0;
};

TEST_F(FtpWalkDownloadConflictTest, SkipForAllOverThreeExistingItemsLeavesNothing)
{
    for (const char* n : {"a.dat", "b.dat", "c.dat"})
        ASSERT_TRUE(WriteTextFile(local.File(n), "local"));
    answers = {{WENX_ANSWER_SKIP_ALL, ""}};
    Check({{"a.dat", 10}, {"b.dat", 10}, {"c.dat", 10}});
    EXPECT_EQ(client.result, 2);
    EXPECT_EQ(existQuestions, 1);
    EXPECT_EQ(Asked(FtpSetSize), 1);
    // Items that are skipped are taken out of the list, not just marked.
    EXPECT_EQ(client.after.size(), 1u); // the header alone
}

// The new name is checked like the first one: b.dat exists too, so a second question follows, and
// new.dat ends it. other.dat has no local file and raises no question, which leaves the header and
// two items.
TEST_F(FtpWalkDownloadConflictTest, RenameToAnotherExistingNameAsksAgain)
{
    ASSERT_TRUE(WriteTextFile(local.File("a.dat"), "local"));
    ASSERT_TRUE(WriteTextFile(local.File("b.dat"), "local"));
    answers = {{WENX_ANSWER_RENAME, "b.dat"}, {WENX_ANSWER_RENAME, "new.dat"}};
    Check({{"a.dat", 3}, {"other.dat", 3}});
    EXPECT_EQ(client.result, 1);
    EXPECT_EQ(existQuestions, 2);
    ASSERT_EQ(client.after.size(), 3u);
    EXPECT_EQ(PStringToUTF8(client.after[1].DisplayName().Get()), "new.dat");
    // The renamed item carries the replace flag although no local new.dat exists.
    EXPECT_NE(client.after[1].iAttrib & WENX_ATTR_REPLACE, 0u);
}

TEST_F(FtpWalkDownloadConflictTest, SingleSkippedItemEndsTheWalk)
{
    ASSERT_TRUE(WriteTextFile(local.File("a.dat"), "longer local"));
    answers = {{WENX_ANSWER_SKIP, ""}};
    Check({{"a.dat", 3}});
    EXPECT_EQ(client.result, 2);
    EXPECT_EQ(client.after.size(), 1u);

    // A shorter local file is offered for resuming.
    CUserAnswers::Shared().ClearAll();
    // Cleared so that questions[0] below belongs to the second check.
    owner.questions.clear();
    // One local byte against 100 remote ones makes the file shorter; in the first half the local
    // file had 12 bytes against 3.
    ASSERT_TRUE(WriteTextFile(local.File("b.dat"), "x"));
    answers = {{WENX_ANSWER_RESUME, ""}};
    Check({{"b.dat", 100}});
    EXPECT_EQ(client.result, 1);
    ASSERT_EQ(client.after.size(), 2u);
    EXPECT_NE(client.after[1].iAttrib & WENX_ATTR_RESUME, 0u);
    ASSERT_FALSE(owner.questions.empty());
    EXPECT_NE(owner.questions[0].buttons & 0x40, 0u);
}

} // namespace
} // namespace tarvo::test
