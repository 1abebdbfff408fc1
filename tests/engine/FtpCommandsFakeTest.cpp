// Folder and file commands against the scripted control server, for replies
// real servers don't give: CWD answered 200, a PWD without quotes, refused
// CHMOD codes, a CWD that lands elsewhere, RMD refusals that a long listing
// cures, delete questions, unanswered aborts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CUserAnswers.h"
#include "FakeFtpServer.h"
#include "FakeServerTestBase.h"
#include "FtpClientFixture.h"
#include "HistoryEvents.h"
#include "MainDispatcher.h"

namespace tarvo::test {
namespace {

using After = FakeFtpServer::After;

// A test scripts the replies in the order the client must ask for them, runs a command, then
// checks the last error, the questions, the trace and what was sent.
class FtpCommandsFakeTest : public FakeServerTestBase {
protected:
    void TearDown() override
    {
        // The sink of the rename test refers to a vector local to that test, which is gone by now.
        // It is removed before the base teardown so that no later event can reach it.
        InstallHistorySink(nullptr);
        FakeServerTestBase::TearDown();
    }
    // A listing of the current folder; the first one of a connection asks
    // for the server's features.
    void ExpectList(const std::string& data, const std::string& command = "LIST")
    {
        // Calls to ExpectList add steps to the script, so they must stand exactly where the client
        // will list, between the CWD before it and the commands after it.
        if (!featuresAsked) fake.Expect("FEAT", "211 no features");
        featuresAsked = true;
        fake.ExpectPasv();
        fake.ExpectTransfer(command, data);
    }
    bool WasSent(const std::string& prefix) const
    {
        for (const auto& command : Sent())
            if (command.rfind(prefix, 0) == 0) return true;
        return false;
    }
    void ExpectScriptClean() { ExpectWholeScript(fake); }
    static FileInfoClass* Entry(const char* name, uint32_t attrib)
    {
        return new FileInfoClass(name, 0, attrib, UTCDateTime{}, nullptr, nullptr, nullptr);
    }
    // Answers every question with `answer`, and the removed-items message with 1.
    void AnswerWith(uint32_t answer)
    {
        // The answer is captured by value because the lambda is kept in the owner and runs after
        // AnswerWith has returned.
        f.Owner().answerer = [answer](const ClientQuestion& q) {
            ClientAnswer a;
            a.code = q.code == FtpFileRemoved ? WENX_ANSWER_REPLACE : answer;
            return a;
        };
    }

    // googletest builds a new fixture object for each test, so this starts false every time, as
    // does the connection it describes.
    bool featuresAsked = false;
};

// The login leaves "/" as the known folder, so a CWD to it completes without any traffic. The
// ASSERT on iCurrentDirKnown guards that precondition.
TEST_F(FtpCommandsFakeTest, ChangeToTheKnownCurrentFolderSendsNothing)
{
    LogIn();
    ASSERT_TRUE(c().iCurrentDirKnown);
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "/"));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_TRUE(Sent().empty());
}

// A 200 is accepted as success but not as proof of the location, so a PWD follows. The quoted path
// wins over the requested one: "pub" ends as "/srv/pub", not "/pub".
TEST_F(FtpCommandsFakeTest, CwdAnsweredWith200AsksWhereItLanded)
{
    fake.Expect("CWD pub", "200 fine");
    fake.Expect("PWD", "257 \"/srv/pub\"");
    LogIn();
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "pub"));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_TRUE(c().iCurrentDirKnown);
    EXPECT_STREQ(c().iCurrentDir.Value, "/srv/pub");
    ExpectScriptClean();
}

// A successful CDUP makes the current folder unknown. The PWD that follows has a positive 257
// code, yet without a quoted path it counts as FtpReplyErr and the folder stays unknown.
TEST_F(FtpCommandsFakeTest, PwdWithoutQuotesIsAReplyError)
{
    fake.Expect("CDUP", "250 up");
    fake.Expect("PWD", "257 somewhere without quotes");
    LogIn();
    ASSERT_TRUE(f.Run(WENX_CMD_CDUP, nullptr));
    ASSERT_FALSE(c().iCurrentDirKnown);
    ASSERT_TRUE(f.Run(WENX_CMD_PWD, nullptr));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_FALSE(c().iCurrentDirKnown);
}

struct ChmodCase {
    const char* reply;
    // The value iChmodSupported must have after the command; the test starts the client with the
    // opposite.
    bool supported;
    bool warned;
    EFtpErrors error;
};

class FtpChmodReplyTest : public FtpCommandsFakeTest, public testing::WithParamInterface<ChmodCase> {};

TEST_P(FtpChmodReplyTest, ReplyCodeDecidesWhetherChmodIsSupported)
{
    fake.Expect("SITE CHMOD 644 a.txt", GetParam().reply);
    LogIn();
    // Starting from the opposite value proves that the reply sets the flag in both directions: 502
    // turns true into false, while 200 and 550 turn false into true.
    c().iChmodSupported = !GetParam().supported;
    const char* arguments[4] = {"a.txt", "644", "", ""};
    ASSERT_TRUE(f.Run(WENX_CMD_CHMOD, arguments));
    EXPECT_EQ(c().iLastError, GetParam().error);
    EXPECT_EQ(c().iChmodSupported, GetParam().supported);
    EXPECT_EQ(f.Traced("CHMOD not supported. Upload permissions WILL NOT be applied."), GetParam().warned);
    ExpectScriptClean();
}

// 502 means the command is not implemented, so support is withdrawn and the warning traced. 550
// refuses this one file: the command fails, but CHMOD still counts as supported.
INSTANTIATE_TEST_SUITE_P(Replies, FtpChmodReplyTest,
                         testing::Values(ChmodCase{"200 SITE CHMOD done", true, false, FtpNoErr},
                                         ChmodCase{"502 not here", false, true, FtpReplyErr},
                                         ChmodCase{"550 permission denied", true, false, FtpReplyErr}));

TEST_F(FtpCommandsFakeTest, PermissionsThatDoNotChangeSendNothing)
{
    LogIn();
    // The new mode is the old one masked with the keep bits, plus the set bits. Here 0644 & 07777
    // with nothing added is 0644 again, so no command is needed.
    c().iPermBitsToSet = 0;
    c().iPermBitsToKeep = 07777;
    FileInfoClass entry("a.txt", 1, 0, UTCDateTime{}, nullptr, nullptr, "-rw-r--r--");
    bool ok = true;
    EXPECT_TRUE(c().SetPermissions(&entry, &ok));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(Sent().empty());

    // Without recursion and with the files-only filter, a folder of the list
    // is still changed.
    fake.Expect("SITE CHMOD 700 d", "200 ok");
    // Now 0755 & 0700 gives 0700, which differs from the old mode and leads to the scripted SITE
    // CHMOD 700.
    c().iPermBitsToKeep = 0700;
    CFileInfoList list;
    list.Add(new FileInfoClass("d", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, "drwxr-xr-x"));
    EXPECT_TRUE(c().ApplyPermissionsRecursive(&list, false, 1, &ok));
    EXPECT_TRUE(ok);
    ExpectScriptClean();
}

// The list holds the old name, then the new one. A 550 to RNFR ends the rename before RNTO, but
// the history still gets an event with the reply code and both names made absolute from the
// current folder "/".
TEST_F(FtpCommandsFakeTest, RefusedRenameIsRecordedAndFails)
{
    std::vector<SHistoryEvent> events;
    // The login is recorded too; this test looks at the rename.
    InstallHistorySink([&events](const SHistoryEvent& e) {
        if (e.iCommand != WENX_CMD_LOGIN) events.push_back(e);
    });
    fake.Expect("RNFR a.txt", "550 a.txt: no such file");
    LogIn();
    CFileInfoList list;
    list.Add(Entry("a.txt", 0));
    list.Add(Entry("b.txt", 0));
    ASSERT_TRUE(f.Run(WENX_CMD_RENAME, &list));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_FALSE(WasSent("RNTO"));
    // History events may still be queued for the main thread, so they are delivered before they
    // are counted.
    f.Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].iCommand, WENX_CMD_RENAME);
    EXPECT_EQ(events[0].iStatus, 550);
    EXPECT_EQ(*events[0].iPath, u"/a.txt --> /b.txt");
}

// Entries after the first two are the folder's listing, in which the client looks for the new
// name. Declining the replace sends nothing, and the command still finishes, with FtpFileExistErr
// as its last error.
TEST_F(FtpCommandsFakeTest, DeclinedReplaceOnRenameIsASuccessWithTheExistsCode)
{
    LogIn();
    AnswerWith(WENX_ANSWER_CANCEL);
    CFileInfoList list;
    list.Add(Entry("a.txt", 0));
    list.Add(Entry("b.txt", 0));
    list.Add(Entry("b.txt", 0)); // the listing: b.txt is there already
    ASSERT_TRUE(f.Run(WENX_CMD_RENAME, &list));
    EXPECT_EQ(f.QuestionCount(FtpFileExistErr), 1);
    EXPECT_EQ(c().iLastError, FtpFileExistErr);
    EXPECT_TRUE(Sent().empty());
}

// The code stays FtpFileExistErr even though the rename went through, so the last error alone
// cannot tell a confirmed replace from a declined one.
TEST_F(FtpCommandsFakeTest, ConfirmedReplaceOnRenameKeepsTheExistsCode)
{
    fake.Expect("RNFR a.txt", "350 ready for RNTO");
    fake.Expect("RNTO b.txt", "250 renamed");
    LogIn();
    AnswerWith(WENX_ANSWER_REPLACE);
    CFileInfoList list;
    list.Add(Entry("a.txt", 0));
    list.Add(Entry("b.txt", 0));
    list.Add(Entry("b.txt", 0));
    ASSERT_TRUE(f.Run(WENX_CMD_RENAME, &list));
    EXPECT_EQ(f.QuestionCount(FtpFileExistErr), 1);
    EXPECT_EQ(c().iLastError, FtpFileExistErr);
    ExpectScriptClean();
}

// The plain LIST shows only a.txt, so the first RMD is refused. The second pass finds .left with
// LIST -la, deletes it, and RMD succeeds, after which the long listing stays switched on. Each RMD
// names "d" relative to the parent, hence the CWD / before it. No question is asked, since the
// retry cured the refusal.
TEST_F(FtpCommandsFakeTest, RefusedRmdIsRetriedOnceWithTheLongListing)
{
    fake.Expect("CWD /d", "250 ok");
    ExpectList("-rw-r--r-- 1 u g 3 Jan 1 2020 a.txt\r\n");
    fake.Expect("DELE a.txt", "250 deleted");
    fake.Expect("CWD /", "250 ok");
    fake.Expect("RMD d", "550 Directory not empty");
    fake.Expect("CWD /d", "250 ok");
    ExpectList("-rw-r--r-- 1 u g 3 Jan 1 2020 .left\r\n", "LIST -la");
    fake.Expect("DELE .left", "250 deleted");
    fake.Expect("CWD /", "250 ok");
    fake.Expect("RMD d", "250 removed");
    LogIn();
    CFileInfoList list;
    list.Add(Entry("d", WENX_ATTR_FOLDER));
    ASSERT_TRUE(f.Run(WENX_CMD_REMOVE, &list));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(c().iUseLongListing);
    EXPECT_TRUE(f.Traced("Couldn't remove directory. Trying again with LIST -la command."));
    EXPECT_TRUE(f.Traced("LIST -la command did help. Will use it for every directory listing."));
    EXPECT_EQ(f.QuestionCount(FtpReplyErr), 0);
    ExpectScriptClean();
}

TEST_F(FtpCommandsFakeTest, FolderWhoseCwdLandsElsewhereIsNotDeleted)
{
    fake.Expect("CWD /d", "200 went somewhere");
    fake.Expect("PWD", "257 \"/other\"");
    ExpectList("-rw-r--r-- 1 u g 3 Jan 1 2020 precious.txt\r\n");
    fake.Expect("CWD /", "250 ok"); // back where the delete started
    // With this fallback a wrong DELE or RMD would be accepted and show up in WasSent, instead of
    // being stopped by a refusal.
    fake.SetFallback("250 ok");
    LogIn();
    CFileInfoList list;
    list.Add(Entry("d", WENX_ATTR_FOLDER));
    ASSERT_TRUE(f.Run(WENX_CMD_REMOVE, &list));
    EXPECT_FALSE(WasSent("DELE"));
    EXPECT_FALSE(WasSent("RMD"));
    EXPECT_NE(c().iParamList, nullptr); // a failed delete keeps its parameters
}

// The single question comes at f1. Its for-all answer also covers the identical 550 for f2, and f3
// is still deleted. The command ends with FtpNoErr although two files were refused.
TEST_F(FtpCommandsFakeTest, ForAllAnswerLetsLaterFailuresWithTheSameCodePass)
{
    fake.Expect("DELE f1", "550 Permission denied");
    fake.Expect("DELE f2", "550 Permission denied");
    fake.Expect("DELE f3", "250 deleted");
    LogIn();
    AnswerWith(WENX_ANSWER_REPLACE_ALL);
    CFileInfoList list;
    for (const char* name : {"f1", "f2", "f3"})
        list.Add(Entry(name, 0));
    ASSERT_TRUE(f.Run(WENX_CMD_REMOVE, &list));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_EQ(f.QuestionCount(FtpReplyErr), 1);
    ExpectScriptClean();
}

// Cancelling at f1 ends the command before f2 is tried. The reply text is kept without its code,
// so "550 Permission denied" reads "Permission denied".
TEST_F(FtpCommandsFakeTest, StoppingAtTheFileQuestionLeavesTheReplyError)
{
    fake.Expect("DELE f1", "550 Permission denied");
    LogIn();
    AnswerWith(WENX_ANSWER_CANCEL);
    CFileInfoList list;
    list.Add(Entry("f1", 0));
    list.Add(Entry("f2", 0));
    ASSERT_TRUE(f.Run(WENX_CMD_REMOVE, &list));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_EQ(f.QuestionCount(FtpReplyErr), 1);
    EXPECT_FALSE(WasSent("DELE f2"));
    EXPECT_STREQ(c().iReply.Text(), "Permission denied");
}

// The question waits until the retry with LIST -la has failed too, so two refused RMDs lead to one
// question. Cancelling skips folder e but leaves FtpNoErr, unlike the file case above, so the last
// error does not show that the delete was stopped.
TEST_F(FtpCommandsFakeTest, StoppingAtTheFolderQuestionLeavesNoErrorCode)
{
    fake.Expect("CWD /d", "250 ok");
    ExpectList("");
    fake.Expect("CWD /", "250 ok");
    fake.Expect("RMD d", "550 Device busy");
    fake.Expect("CWD /d", "250 ok");
    ExpectList("", "LIST -la");
    fake.Expect("CWD /", "250 ok");
    fake.Expect("RMD d", "550 Device busy");
    LogIn();
    AnswerWith(WENX_ANSWER_CANCEL);
    CFileInfoList list;
    list.Add(Entry("d", WENX_ATTR_FOLDER));
    list.Add(Entry("e", WENX_ATTR_FOLDER));
    ASSERT_TRUE(f.Run(WENX_CMD_REMOVE, &list));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_EQ(f.QuestionCount(FtpReplyErr), 1);
    EXPECT_FALSE(WasSent("CWD /e"));
    EXPECT_TRUE(f.Traced("LIST -la command didn't help. Will not use it again."));
    ExpectScriptClean();
}

TEST_F(FtpCommandsFakeTest, FailedDeleteOfFindResultsReportsTheRemovedEntries)
{
    fake.Expect("CWD /deep/dir", "250 ok");
    fake.Expect("DELE x.txt", "250 deleted");
    fake.Expect("DELE y.txt", "550 Permission denied");
    fake.Expect("CWD /", "250 ok");
    LogIn();
    AnswerWith(WENX_ANSWER_CANCEL);
    CFileInfoList list;
    // WENX_ATTR_FULLPATH with SetPath makes the client change to /deep/dir first. y.txt has no
    // path of its own and is deleted from that same folder. When its refusal is cancelled, x.txt
    // is already gone, so the work list reports just that entry.
    FileInfoClass* first = Entry("x.txt", WENX_ATTR_FULLPATH);
    first->SetPath("/deep/dir");
    list.Add(first);
    list.Add(Entry("y.txt", 0));
    ASSERT_TRUE(f.Run(WENX_CMD_REMOVE, &list));
    EXPECT_EQ(f.QuestionCount(FtpFileRemoved), 1);
    EXPECT_EQ(c().iLastError, FtpFileRemoved);
    ASSERT_EQ(c().iWorkList.GetCount(), 1);
    EXPECT_NE(c().iWorkList.FindByName("x.txt"), nullptr);
    ExpectScriptClean();
}

TEST_F(FtpCommandsFakeTest, UnansweredAbortEndsTheTransferWithTheAbortError)
{
    fake.Expect("", "", After::Stall); // the ABOR, after the urgent bytes
    LogIn();
    // The stalled server never replies, so the wait is cut from the fixture's ten seconds to one.
    // FtpRecvErr stands for the transfer's failure and must be replaced by FtpAbortErr.
    c().iLimits.replySeconds = 1;
    c().iLastError = FtpRecvErr;
    EXPECT_FALSE(c().FinishTransfer(true, 10, true));
    EXPECT_EQ(c().iLastError, FtpAbortErr);
}

// The server gives two replies, 426 for the transfer and 226 for the abort. Ending with 226 in
// iReply shows that reading did not stop at the first.
TEST_F(FtpCommandsFakeTest, AnsweredAbortReadsTheFinalReply)
{
    fake.Expect("", "426 Transfer aborted\n226 ABOR successful");
    LogIn();
    c().iLastError = FtpRecvErr;
    EXPECT_TRUE(c().FinishTransfer(true, 10, true));
    EXPECT_EQ(c().iReply.iCode, 226);
}

// SendCommand leaves the NOOP reply unread, which gives FinishTransfer one to collect. With false
// as its first argument it reads that reply and sends no ABOR.
TEST_F(FtpCommandsFakeTest, TransferWithoutErrorReadsTheFinalReply)
{
    fake.Expect("NOOP", "200 ok");
    LogIn();
    ASSERT_GT(c().SendCommand("NOOP"), 0); // the reply stands in for a transfer's final one
    EXPECT_TRUE(c().FinishTransfer(false, 10, true));
    EXPECT_FALSE(WasSent("ABOR"));
}

} // namespace
} // namespace tarvo::test
