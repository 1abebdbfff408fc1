// The end of an aborted transfer against the scripted control server: every
// reply the abort brings must be read, whether the server answers at once or
// only after the data connection is closed, so that the next command reads
// its own reply.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "FakeFtpServer.h"
#include "FtpClientFixture.h"

namespace tarvo::test {
namespace {

using After = FakeFtpServer::After;

class FtpFinishTransferTest : public testing::Test {
protected:
    void SetUp() override
    {
        ExpectUnixLogin(fake);
        fake.ExpectPasv();
    }

    // A RETR whose data connection the server holds open (reading) until the
    // client closes it; then it sends transferReply.
    void ExpectBlockedRetr(const std::string& transferReply)
    {
        FakeFtpServer::Step retr;
        retr.expect = "RETR f.txt";
        retr.reply = "150 Opening data connection";
        retr.transfer = true;
        retr.receiveData = true;
        retr.finalReply = transferReply;
        fake.AddStep(retr);
    }
    // What comes after the abort: a NOOP and a PWD, each with its own reply.
    void ExpectFollowingCommands()
    {
        fake.Expect("NOOP", "200 NOOP ok");
        fake.Expect("PWD", "257 \"/after\" is current");
    }

    void LogInAndRetrieve()
    {
        ASSERT_TRUE(fake.Start());
        ASSERT_TRUE(f.Connect("127.0.0.1:" + std::to_string(fake.Port()), false));
        ASSERT_TRUE(f.Login("u", "p"));
        ASSERT_TRUE(c().iLoggedIn.Get());
        ASSERT_TRUE(c().OpenDataConnection("RETR", "f.txt", false, 0));
    }

    // The next commands read their own replies, and the script ran clean.
    void ExpectRepliesInStep()
    {
        c().iLastError = FtpNoErr;
        EXPECT_EQ(f.RawCommand("NOOP"), 200); // read as a transfer's commands read (ReadReply)
        c().iCurrentDirKnown = false;
        XString folder("");
        EXPECT_TRUE(c().GetCurrentDir(&folder));
        EXPECT_STREQ(folder.Value, "/after");
        EXPECT_TRUE(fake.WaitForScriptDone(2000));
        const auto errors = fake.Errors();
        EXPECT_TRUE(errors.empty()) << errors[0];
    }

    ROzoClient& c() { return f.Client(); }

    FakeFtpServer fake;
    FtpClientFixture f;
};

struct LateAnswer {
    const char* name;
    const char* transferReply; // sent once the data connection is closed
    const char* abortAnswer;   // the answer to ABOR, read after it ("" none)
    int32_t lastCode;          // the last reply FinishTransfer leaves
};

void PrintTo(const LateAnswer& late, std::ostream* out)
{
    *out << late.name;
}

class FtpFinishTransferLateTest : public FtpFinishTransferTest,
                                  public testing::WithParamInterface<LateAnswer> {};

// The server answers nothing while the data connection is open: the abort's
// first wait runs out, the data connection is closed, and the transfer's
// reply comes, followed by the answer to ABOR.
TEST_P(FtpFinishTransferLateTest, AbortAnsweredAfterTheDataConnectionClosesIsReadWhole)
{
    const LateAnswer& late = GetParam();
    ExpectBlockedRetr(late.transferReply);
    fake.Expect("", late.abortAnswer); // the ABOR, after the urgent bytes
    ExpectFollowingCommands();
    LogInAndRetrieve();
    // Long enough for an answer that follows at once, even on a busy
    // machine; the first wait of the abort is 3 of them.
    c().iLimits.ioWaitMs = 500;

    EXPECT_TRUE(c().FinishTransfer(true, 3, true));
    EXPECT_NE(c().iLastError, FtpAbortErr);
    EXPECT_EQ(c().iReply.iCode, late.lastCode);
    ExpectRepliesInStep();
}

INSTANTIATE_TEST_SUITE_P(
    Late, FtpFinishTransferLateTest,
    testing::Values(LateAnswer{"Aborted", "426 Connection closed; transfer aborted", "226 ABOR successful",
                               226},
                    LateAnswer{"Failed", "451 Local error in processing", "226 ABOR successful", 226},
                    LateAnswer{"DoneJustBefore", "226 Transfer complete", "225 No transfer to ABOR", 225},
                    LateAnswer{"Only226", "226 ABOR successful", "", 226}),
    [](const testing::TestParamInfo<LateAnswer>& info) { return std::string(info.param.name); });

// A server that ends the data connection at once answers the abort within
// the first wait with both lines.
TEST_F(FtpFinishTransferTest, AbortAnsweredAtOnceReadsBothReplies)
{
    FakeFtpServer::Step retr;
    retr.expect = "RETR f.txt";
    retr.reply = "150 Opening data connection";
    retr.transfer = true; // no data, no final reply
    fake.AddStep(retr);
    fake.Expect("", "426 Transfer aborted\n226 ABOR successful");
    ExpectFollowingCommands();
    LogInAndRetrieve();

    EXPECT_TRUE(c().FinishTransfer(true, 10, true));
    EXPECT_EQ(c().iReply.iCode, 226);
    ExpectRepliesInStep();
}

// Without any answer to the abort the transfer ends with the abort error.
TEST_F(FtpFinishTransferTest, UnansweredAbortIsTheAbortError)
{
    ExpectBlockedRetr("");
    fake.Expect("", "", After::Stall);
    LogInAndRetrieve();

    EXPECT_FALSE(c().FinishTransfer(true, 3, true));
    EXPECT_EQ(c().iLastError, FtpAbortErr);
}

} // namespace
} // namespace tarvo::test
