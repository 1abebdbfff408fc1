// The command chain after each finished command: which failure it is,
// whether an error alert shows, and which step follows.
#include <gtest/gtest.h>

#include "document/CommandChain.h"
#include "EFtpErrors.h"
#include "EServerProtocol.h"

namespace {

// Checks the rules that decide, from the facts of a finished command alone, what happens next. The
// tests fill an SCompletionFacts with a command, its error and, where it matters, the reply class,
// the protocol or a mark, and hand it to the rules; no connection or pane takes part.
// ClassifyFailure comes first, and the step from ChainStep counts only when it finds no failure,
// while ShouldReportError answers on its own whether an alert shows. Two tables cover pairs of
// command and error, and single tests cover the special marks, the first command after a login,
// resuming, status keys and locking.
struct ChainCase {
    int32_t command;
    int32_t error;
    ECompletionFailure failure;
    // Rows with a failure hold Nothing here as a filler that is not compared, so changing it in
    // such a row has no effect.
    EChainStep step; // when there is no failure
};

class CommandChainTest : public testing::TestWithParam<ChainCase> {};

// Only the command and the error are set, so the rows describe the rules for the default values of
// all other facts. A row that depends on another fact needs a test of its own, as the sync mark
// and the bare WebDAV address have below.
TEST_P(CommandChainTest, FinishedCommandGivesItsNextStep)
{
    const ChainCase& c = GetParam();
    SCompletionFacts facts;
    facts.command = c.command;
    facts.error = c.error;
    EXPECT_EQ(ClassifyFailure(facts), c.failure) << "command " << c.command << " error " << c.error;
    // A failure takes the place of the next step. LIST with FtpClosedErr ends at Reconnect and its
    // step is not asked, while LIST with FtpReplyErr counts as no failure here and goes on to
    // ListingSteps.
    if (c.failure == ECompletionFailure::None) {
        EXPECT_EQ(ChainStep(facts), c.step) << "command " << c.command << " error " << c.error;
    }
}

using F = ECompletionFailure;
using S = EChainStep;

// The same error leads to different ends depending on the command, so neither can be judged alone.
// FtpConnErr gives RetrySheet after CONNECT but NoListSheet after LIST, and FtpClosedErr
// disconnects after CONNECT or LOGIN but reconnects after LIST. A refused CWD goes to
// InvalidFolderList, whereas a refused CWD_PWD still takes FolderSteps.
INSTANTIATE_TEST_SUITE_P(Table, CommandChainTest,
                         testing::Values(
                             // connect → log in; a failed connect asks to retry or disconnects.
                             ChainCase{WENX_CMD_CONNECT, FtpNoErr, F::None, S::PlacardThenLogin},
                             ChainCase{WENX_CMD_CONNECT, FtpConnErr, F::RetrySheet, S::Nothing},
                             ChainCase{WENX_CMD_CONNECT, FtpConn0Err, F::RetrySheet, S::Nothing},
                             ChainCase{WENX_CMD_CONNECT, FtpAuthErr, F::None, S::Disconnect},
                             ChainCase{WENX_CMD_CONNECT, FtpClosedErr, F::None, S::Disconnect},
                             // log in → first folder; refusals.
                             ChainCase{WENX_CMD_LOGIN, FtpNoErr, F::None, S::AfterLogin},
                             ChainCase{WENX_CMD_LOGIN, FtpLogin5Err, F::LoginRefused, S::Nothing},
                             ChainCase{WENX_CMD_LOGIN, FtpLogin4Err, F::RetrySheet, S::Nothing},
                             ChainCase{WENX_CMD_LOGIN, FtpClosedErr, F::None, S::Disconnect},
                             ChainCase{WENX_CMD_LOGIN, FtpUserErr, F::None, S::Disconnect},
                             // listings.
                             ChainCase{WENX_CMD_LIST, FtpNoErr, F::None, S::ListingSteps},
                             ChainCase{WENX_CMD_LIST, FtpConnErr, F::None, S::NoListSheet},
                             ChainCase{WENX_CMD_LIST, FtpReplyErr, F::None, S::ListingSteps},
                             ChainCase{WENX_CMD_REFRESH, FtpNoErr, F::None, S::ListingSteps},
                             ChainCase{WENX_CMD_LIST_SUBFOLDER, FtpReplyErr, F::None, S::SubfolderReady},
                             // a broken connection reconnects; a stop never does.
                             ChainCase{WENX_CMD_LIST, FtpClosedErr, F::Reconnect, S::Nothing},
                             ChainCase{WENX_CMD_LIST, FtpRecvErr, F::Reconnect, S::Nothing},
                             ChainCase{WENX_CMD_CWD, FtpSendErr, F::Reconnect, S::Nothing},
                             ChainCase{WENX_CMD_GET, FtpAbortErr2, F::Reconnect, S::Nothing},
                             ChainCase{WENX_CMD_LIST, FtpAbortErr, F::StoppedBroken, S::Nothing},
                             // folders.
                             ChainCase{WENX_CMD_CWD, FtpNoErr, F::None, S::FolderSteps},
                             ChainCase{WENX_CMD_CWD, FtpReplyErr, F::None, S::InvalidFolderList},
                             ChainCase{WENX_CMD_CWD_PWD, FtpNoErr, F::None, S::FolderSteps},
                             ChainCase{WENX_CMD_CWD_PWD, FtpReplyErr, F::None, S::FolderSteps},
                             ChainCase{WENX_CMD_CDUP, FtpNoErr, F::None, S::ListAfterChange},
                             ChainCase{WENX_CMD_MKDIR, FtpReplyErr, F::None, S::ListAfterChange},
                             ChainCase{WENX_CMD_PWD, FtpNoErr, F::None, S::PwdDone},
                             ChainCase{WENX_CMD_SET_DEFAULT_PERMS, FtpReplyErr, F::None, S::FolderSteps},
                             ChainCase{WENX_CMD_OPEN_FOLDER, FtpNoErr, F::None, S::OpenFolderList},
                             ChainCase{WENX_CMD_OPEN_FOLDER, FtpReplyErr, F::None, S::OpenFolderFailed},
                             // keep-alive resumes a stored command; transfers finish elsewhere.
                             ChainCase{WENX_CMD_NOOP, FtpNoErr, F::None, S::ResumeIfStored},
                             ChainCase{WENX_CMD_GET, FtpNoErr, F::None, S::TransferCompletion},
                             ChainCase{WENX_CMD_REMOVE, FtpReplyErr, F::None, S::TransferCompletion},
                             ChainCase{WENX_CMD_GET_INFO, FtpNoErr, F::None, S::TransferCompletion},
                             ChainCase{WENX_CMD_RAW_CONSOLE, FtpNoErr, F::None, S::Nothing}));

TEST(CommandChainRulesTest, SyncMarkedListingFailureReturnsToThePanePath)
{
    SCompletionFacts facts;
    facts.command = WENX_CMD_LIST;
    facts.error = FtpReplyErr;
    // The mark alone changes the outcome: in the tables a LIST that ends with FtpReplyErr takes
    // ListingSteps and, with reply class 5, shows an alert.
    facts.syncMarked = true;
    EXPECT_EQ(ChainStep(facts), EChainStep::ChangeToRemotePath);
    EXPECT_FALSE(ShouldReportError(facts));
}

TEST(CommandChainRulesTest, WebDavLoginWithoutPathRetries)
{
    SCompletionFacts facts;
    facts.command = WENX_CMD_LOGIN;
    facts.error = FtpReplyErr;
    facts.protocol = PROTOCOL_WEBDAV;
    // The login failed with a reply error for an address that names no path, and this is answered
    // by another try instead of an alert.
    facts.webDavBareAddress = true;
    EXPECT_EQ(ChainStep(facts), EChainStep::WebDavRetry);
    EXPECT_FALSE(ShouldReportError(facts));
    // The bare address mark stays set while the protocol changes, which shows that the mark counts
    // for WebDAV only: the same failed FTP login disconnects and is reported.
    facts.protocol = PROTOCOL_FTP;
    EXPECT_EQ(ChainStep(facts), EChainStep::Disconnect);
    EXPECT_TRUE(ShouldReportError(facts));
}

struct AlertCase {
    int32_t command;
    int32_t error;
    // Class 2 means success and silences the alert even when an error is set; classes 4 and 5 can
    // differ for the same command.
    int32_t replyClass;
    bool shown;
};

class ErrorAlertTest : public testing::TestWithParam<AlertCase> {};

TEST_P(ErrorAlertTest, AlertShownOnlyWhereTheRulesSay)
{
    const AlertCase& c = GetParam();
    SCompletionFacts facts;
    facts.command = c.command;
    facts.error = c.error;
    facts.replyClass = c.replyClass;
    EXPECT_EQ(ShouldReportError(facts), c.shown) << "command " << c.command << " error " << c.error;
}

// The first row is the plain case, a refused CWD with class 5 that shows an alert, and the others
// mostly change one fact of it. GET_DEFAULT_PERMS is the command whose answer turns on the class:
// silent for 5, shown for 4. The silent commands stay silent although their error and class equal
// those of the first row.
INSTANTIATE_TEST_SUITE_P(Table, ErrorAlertTest,
                         testing::Values(AlertCase{WENX_CMD_CWD, FtpReplyErr, 5, true},
                                         AlertCase{WENX_CMD_CWD, FtpNoErr, 5, false},
                                         AlertCase{WENX_CMD_CWD, FtpFileFound, 5, false},
                                         AlertCase{WENX_CMD_REMOVE, FtpReplyErr, 5, false},
                                         AlertCase{WENX_CMD_MOVE, FtpReplyErr, 5, false},
                                         AlertCase{WENX_CMD_LIST_SUBFOLDER, FtpReplyErr, 5, false},
                                         AlertCase{WENX_CMD_NOOP, FtpReplyErr, 5, false},
                                         AlertCase{WENX_CMD_GET_DEFAULT_PERMS, FtpReplyErr, 5, false},
                                         AlertCase{WENX_CMD_GET_DEFAULT_PERMS, FtpReplyErr, 4, true},
                                         AlertCase{WENX_CMD_FOLDER_SIZE, FtpUserErr, 5, false},
                                         AlertCase{WENX_CMD_CHMOD, FtpReplyErr, 5, false},
                                         AlertCase{WENX_CMD_SET_DEFAULT_PERMS, FtpReplyErr, 5, false},
                                         // codes above 25 and a success reply class show nothing.
                                         AlertCase{WENX_CMD_CWD, FtpFileCreateErr, 5, false},
                                         AlertCase{WENX_CMD_CWD, FtpReplyErr, 2, false},
                                         AlertCase{WENX_CMD_LIST, FtpReplyErr, 5, true}));

TEST(CommandChainRulesTest, AfterLoginCommandAndResume)
{
    // Without the first flag the login is followed by a plain listing. With it a folder is
    // entered, and the second flag then chooses OPEN_FOLDER over CWD_PWD.
    EXPECT_EQ(AfterLoginCommand(false, false), WENX_CMD_LIST);
    EXPECT_EQ(AfterLoginCommand(true, false), WENX_CMD_CWD_PWD);
    EXPECT_EQ(AfterLoginCommand(true, true), WENX_CMD_OPEN_FOLDER);
    // The values are written as plain numbers, so renumbering the commands would change what these
    // two loops check without any compile error.
    for (int32_t refused : {0, 1, 2, 3, 4, 6, 28})
        EXPECT_FALSE(CanResumeStoredCommand(refused)) << refused;
    for (int32_t allowed : {7, 10, 11, 13, 22})
        EXPECT_TRUE(CanResumeStoredCommand(allowed)) << allowed;
}

TEST(CommandChainRulesTest, StartStatusAndLocking)
{
    EXPECT_STREQ(StartStatusKey(WENX_CMD_CONNECT), "StatCONN");
    EXPECT_STREQ(StartStatusKey(WENX_CMD_CWD_PWD), "StatCWD");
    EXPECT_STREQ(StartStatusKey(WENX_CMD_ITEMS_SIZE), "StatSIZE");
    // A command without a status text gives an empty string and not a null pointer; EXPECT_STREQ
    // tells the two apart.
    EXPECT_STREQ(StartStatusKey(WENX_CMD_TASK_GET), "");
    EXPECT_TRUE(LocksPaneAtStart(WENX_CMD_LIST));
    EXPECT_FALSE(LocksPaneAtStart(WENX_CMD_CWD));
    EXPECT_FALSE(LocksPaneAtStart(WENX_CMD_NOOP));
}

} // namespace
