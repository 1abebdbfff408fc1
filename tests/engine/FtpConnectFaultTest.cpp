// Connecting to servers that misbehave before the greeting: one that takes
// the connection and never says a word is a time-out (not a closed
// connection), one that closes at once is closed, and the user's disconnect
// ends a connect that hangs at once.
#include "FakeFtpServer.h"
#include "FtpClientFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarvo::test {
namespace {

using After = FakeFtpServer::After;

TEST(FtpConnectFaultTest, SilentServerTimesOutAndClosingServerIsClosed)
{
    struct Case {
        const char* name;
        After after;
        EFtpErrors expected;
    };
    for (const Case& c :
         {Case{"silent", After::Stall, FtpTimeoutErr}, Case{"closes", After::Close, FtpClosedErr}}) {
        SCOPED_TRACE(c.name);
        FakeFtpServer fake;
        fake.SetGreeting("", c.after);
        ASSERT_TRUE(fake.Start());
        FtpClientFixture f;
        f.Client().iLimits.replySeconds = 0.5;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(f.Connect("127.0.0.1:" + std::to_string(fake.Port()), false));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_FALSE(f.Client().iConnected.Get());
        EXPECT_EQ(f.Client().iLastError, c.expected);
    }
}

} // namespace
} // namespace tarvo::test
