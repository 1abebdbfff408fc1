// Folder sizes, find and raw commands against the scripted control server:
// a connection lost during a find, refused folders, ABOR through the raw
// line, and the item-count trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CUserAnswers.h"
#include "FakeFtpServer.h"
#include "FakeServerTestBase.h"
#include "FtpClientFixture.h"

namespace tarvo::test {
namespace {

using After = FakeFtpServer::After;

// Scripts the replies of a control server, logs the client in, runs one command and compares the
// error code, the result text and the trace. Expectations are queued before LogIn, in the order in
// which the client is to send the commands. The last two tests queue none and call client methods
// directly, so they check arithmetic and wording without a transfer.
class FtpToolsFakeTest : public FakeServerTestBase {};

TEST_F(FtpToolsFakeTest, FindThatLosesTheConnectionKeepsTheConnectionError)
{
    fake.Expect("CWD /pub", "250 ok");
    fake.Expect("FEAT", "211 no features");
    // The empty reply with Close drops the connection when the find asks for a data port, before
    // any entry is listed, hence the counts "0 0".
    fake.Expect("PASV", "", After::Close);
    LogIn();
    const char* arguments[3] = {"*", "/pub", "Ynn"};
    ASSERT_TRUE(f.Run(WENX_CMD_FIND, arguments));
    // The code depends on whether the client notices the loss while sending or receiving, so each
    // of the three is accepted.
    EXPECT_TRUE(c().iLastError == FtpRecvErr || c().iLastError == FtpClosedErr ||
                c().iLastError == FtpSendErr)
        << c().iLastError << "\n"
        << f.TraceText();
    EXPECT_STREQ(c().iResultText.Value, "0 0");
    EXPECT_TRUE(f.Traced("failed"));
}

TEST_F(FtpToolsFakeTest, FindReportsEachMatchWhenNotCollecting)
{
    // No CWD is scripted because the start folder is empty: the find lists the folder the client
    // is already in.
    fake.Expect("FEAT", "211 no features");
    fake.ExpectPasv();
    fake.ExpectTransfer("LIST", "-rw-r--r-- 1 u g 3 Jan 1 2020 readme.txt\r\n"
                                "-rw-r--r-- 1 u g 3 Jan 1 2020 other.bin\r\n");
    LogIn();
    f.Owner().answerer = [](const ClientQuestion&) { return ClientAnswer{WENX_ANSWER_REPLACE, ""}; };
    const char* arguments[3] = {"read", "", "nnn"};
    ASSERT_TRUE(f.Run(WENX_CMD_FIND, arguments));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_STREQ(c().iResultText.Value, "1 0");
    // The match is reported as a question and the work list stays empty; with "Y" as the first
    // letter, matches are collected there instead.
    EXPECT_EQ(f.QuestionCount(FtpFileFound), 1);
    EXPECT_EQ(c().iWorkList.GetCount(), 0);
}

TEST_F(FtpToolsFakeTest, SizesOfEntriesFailWithTheSumsSoFar)
{
    fake.Expect("CWD nope", "550 nope: no such folder");
    LogIn();
    CFileInfoList list;
    list.Add(new FileInfoClass("f.bin", 12, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    list.Add(new FileInfoClass("nope", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_ITEMS_SIZE, &list));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    // f.bin gives 12 bytes and 1 file from its list entry; the refused folder adds nothing, so the
    // folder count is 0.
    EXPECT_STREQ(c().iResultText.Value, "!12 1 0 d");
}

struct RawAborCase {
    const char* reply;
    EFtpErrors error;
};

// The inherited fixture has no parameter, so WithParamInterface adds one.
class FtpRawAborTest : public FtpToolsFakeTest, public testing::WithParamInterface<RawAborCase> {};

TEST_P(FtpRawAborTest, AborReadsOneReply)
{
    fake.Expect("ABOR", GetParam().reply);
    LogIn();
    ASSERT_TRUE(f.Run(WENX_CMD_RAW_CONSOLE, "abor"));
    EXPECT_EQ(c().iLastError, GetParam().error);
    EXPECT_TRUE(fake.WaitForScriptDone(2000));
}

INSTANTIATE_TEST_SUITE_P(Replies, FtpRawAborTest,
                         testing::Values(RawAborCase{"226 ABOR ok", FtpNoErr},
                                         RawAborCase{"225 no transfer to abort", FtpNoErr}));

TEST_F(FtpToolsFakeTest, ItemCountTraceUsesTheSingularForOneOnly)
{
    LogIn();
    c().TraceItemCount(1, true);
    c().TraceItemCount(0, true);
    c().TraceItemCount(1, false);
    c().TraceItemCount(7, false);
    const std::string trace = f.TraceText();
    EXPECT_NE(trace.find("DONE. 1 item.\r"), std::string::npos);
    EXPECT_NE(trace.find("DONE. 0 items.\r"), std::string::npos);
    // The leading line feed keeps "DONE. 1 item." from matching here.
    EXPECT_NE(trace.find("\n1 item.\r"), std::string::npos);
    EXPECT_NE(trace.find("7 items.\r"), std::string::npos);
}

TEST_F(FtpToolsFakeTest, SkippedBytesKeepTheSpeed)
{
    LogIn();
    c().iSpeed = 100;
    c().iStartTime = 1000;
    c().iEstimateStart = 1005;
    c().iBytesDone = 0;
    c().AddTransferredBytes(500);
    // At speed 100, 500 skipped bytes stand for 5 seconds, so both start times move back by 5.
    EXPECT_DOUBLE_EQ(c().iStartTime, 995);
    EXPECT_DOUBLE_EQ(c().iEstimateStart, 1000);
    EXPECT_DOUBLE_EQ(c().iBytesDone, 500);
    c().AddTransferredBytes(5); // too few to move the start times
    EXPECT_DOUBLE_EQ(c().iStartTime, 995);
    EXPECT_DOUBLE_EQ(c().iBytesDone, 505);
}

} // namespace
} // namespace tarvo::test
