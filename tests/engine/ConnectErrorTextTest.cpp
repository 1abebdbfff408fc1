// What the FTP client tells when a connect fails before any server spoke: a
// host name that cannot be resolved and a closed port on loopback. The text
// names the host (and the port) with the system's own reason, never a
// failure that did not happen.
#include <gtest/gtest.h>

#include "ConnectFailures.h"
#include "FtpClientFixture.h"

namespace tarvo::test {
namespace {

TEST(ConnectErrorText, UnknownHostAndClosedPortNameWhatFailedAndWhy)
{
    ClosedPort closed;
    ASSERT_NE(closed.port, 0);
    for (const ConnectFailure& c : ConnectFailures(closed)) {
        SCOPED_TRACE(c.address);
        FtpClientFixture f;
        EXPECT_TRUE(f.Connect(c.address, false));
        ExpectToldFailure(f.Client(), c);
    }
}

} // namespace
} // namespace tarvo::test
