#pragma once
// The base of the tests that run once against every real FTP server on
// loopback: SetUp forgets the remembered answers, starts the server of the
// test's parameter (skipping the test where that server cannot run here),
// connects and logs in; TearDown forgets the answers again.
//
//   class FtpThingPeerTest : public FtpPeerTestBase {};
//   TEST_P(FtpThingPeerTest, ListsTheRoot)
//   {
//       ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
//       EXPECT_EQ(c().iLastError, FtpNoErr);
//   }
//   TARVO_PEER_TEST_SUITE(FtpThingPeerTest);
//
// A test that needs more before the login overrides BeforeLogin; one that
// needs more after it calls FtpPeerTestBase::SetUp() first in its own SetUp.
#include <gtest/gtest.h>

#include <string>

#include "CUserAnswers.h"
#include "FtpClientFixture.h"

namespace tarvo::test {

class FtpPeerTestBase : public testing::TestWithParam<FtpPeerKind> {
protected:
    void SetUp() override
    {
        CUserAnswers::Shared().ClearAll();
        std::string why;
        if (!f.StartPeer(GetParam(), nullptr, &why)) GTEST_SKIP() << why;
        BeforeLogin();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(f.ConnectAndLogin(false)) << f.TraceText();
    }
    void TearDown() override { CUserAnswers::Shared().ClearAll(); }
    // Runs after the server started and before the login.
    virtual void BeforeLogin() {}

    ROzoClient& c() { return f.Client(); }
    FtpPeer& peer() { return *f.Peer(); }
    // The path of a server item in the server's own folder on disk.
    std::string OnPeer(const std::string& rel) { return peer().RootDir() + "/" + rel; }

    FtpClientFixture f;
};

// The name of a server kind in a test name ("pure-ftpd" gives "pure_ftpd").
inline std::string PeerKindName(const testing::TestParamInfo<FtpPeerKind>& info)
{
    std::string name = FtpPeer::KindName(info.param);
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
}

} // namespace tarvo::test

// Runs every TEST_P of the suite against each of the real servers.
#define TARVO_PEER_TEST_SUITE(suite)                                                                         \
    INSTANTIATE_TEST_SUITE_P(Servers, suite,                                                                 \
                             testing::Values(tarvo::test::FtpPeerKind::Vsftpd,                               \
                                             tarvo::test::FtpPeerKind::Proftpd,                              \
                                             tarvo::test::FtpPeerKind::PureFtpd),                            \
                             tarvo::test::PeerKindName)
