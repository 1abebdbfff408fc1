// Server-to-server copy when one side fails: a source that refuses passive
// mode, a partner that is disconnected in the middle of a file, and an abort
// of the target. One side is a scripted server, the other a real one; each
// case must end both workers with the right error.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FakeFtpServer.h"
#include "FtpPeer.h"
#include "ServerCopyTestSupport.h"

using namespace tarvo::test;

namespace {

bool HasCommand(const FakeFtpServer& fake, const std::string& prefix)
{
    const std::vector<std::string> commands = fake.Commands();
    return std::any_of(commands.begin(), commands.end(),
                       [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; });
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

class ServerCopyFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        peer = std::make_unique<FtpPeer>(FtpPeerKind::Vsftpd);
        ASSERT_TRUE(peer->Start()) << peer->Error();
        ASSERT_TRUE(peer->MakeDir("dest"));
        // No size walk: the scripts stay short.
        doc.provider.preCalcSize = false;
        fake.SetFallback("502 Command not scripted");
        fake.Expect("USER", "331 Password please");
        fake.Expect("PASS", "230 Logged in");
        fake.Expect("SYST", "215 UNIX Type: L8");
    }
    bool ConnectFake(ROzoClient& client)
    {
        return fake.Start() &&
               doc.ConnectAndLogin(client, "127.0.0.1:" + std::to_string(fake.Port()), "user", "secret");
    }
    bool TargetHas(const std::string& path)
    {
        struct stat info {};
        return stat((peer->RootDir() + "/" + path).c_str(), &info) == 0;
    }

    CopyDocument doc;
    FakeFtpServer fake;
    std::unique_ptr<FtpPeer> peer;
};

TEST_F(ServerCopyFaultTest, SourceRefusingPassiveModeEndsBothSides)
{
    fake.Expect("PWD", "257 \"/\" is the current directory");
    fake.Expect("TYPE I", "200 Type set to I");
    fake.Expect("PASV", "502 Passive mode not available");
    fake.Expect("PORT", "500 Active mode refused as well");
    ASSERT_TRUE(ConnectFake(*doc.source));
    ASSERT_TRUE(doc.ConnectAndLogin(*doc.target, *peer));

    const CFileInfoList list = MakeCopyList("/dest/", "", 2, false, {{"a.bin", 3000, false}});
    ASSERT_TRUE(doc.Copy(list, 30)) << doc.Traces();

    // The source reports the server's refusal; the target was stopped by it
    // and dropped the file it had begun.
    EXPECT_EQ(doc.source->iLastError, FtpReplyErr) << doc.Traces();
    EXPECT_EQ(doc.target->iLastError, FtpAbortErr);
    EXPECT_FALSE(HasCommand(fake, "RETR"));
    EXPECT_FALSE(TargetHas("dest/a.bin"));
    EXPECT_TRUE(fake.Errors().empty()) << Joined(fake.Errors());
    EXPECT_EQ(doc.source->iPartner, nullptr);
    EXPECT_EQ(doc.target->iPartner, nullptr);
}

TEST_F(ServerCopyFaultTest, PartnerDisconnectedDuringAFileStopsTheOtherSide)
{
    fake.Expect("PWD", "257 \"/\" is the current directory");
    fake.Expect("TYPE I", "200 Type set to I");
    fake.ExpectPasv();
    // The file's data never comes.
    fake.Expect("RETR", "150 Opening data connection", FakeFtpServer::After::Stall);
    ASSERT_TRUE(ConnectFake(*doc.source));
    ASSERT_TRUE(doc.ConnectAndLogin(*doc.target, *peer));

    const CFileInfoList list = MakeCopyList("/dest/", "", 2, false, {{"a.bin", 3000, false}});
    ASSERT_TRUE(doc.StartCopy(list));
    ASSERT_TRUE(doc.PumpUntil([&] { return HasCommand(fake, "RETR"); })) << doc.Traces();

    // The source's pane goes away: its client is disconnected.
    doc.source->Disconnect(true);
    ASSERT_TRUE(doc.WaitForCopy(30)) << doc.Traces();

    EXPECT_EQ(doc.target->iLastError, FtpAbortErr) << doc.Traces();
    EXPECT_FALSE(TargetHas("dest/a.bin"));
    EXPECT_EQ(doc.target->iPartner, nullptr);
    // The target takes new commands.
    EXPECT_TRUE(doc.Run(*doc.target, WENX_CMD_PWD, nullptr));
    EXPECT_EQ(doc.target->iLastError, FtpNoErr);
}

TEST_F(ServerCopyFaultTest, AbortingTheTargetStopsTheSource)
{
    // A file big enough that the stalled target is still sending when it is
    // aborted.
    ASSERT_TRUE(peer->MakeDir("src"));
    ASSERT_TRUE(peer->WriteFile("src/big.bin", std::string(64 * 1024 * 1024, 'x')));
    fake.Expect("PWD", "257 \"/\" is the current directory");
    fake.Expect("TYPE I", "200 Type set to I");
    fake.Expect("FEAT", "211-Features:\n PASV\n211 End");
    fake.ExpectPasv();
    fake.ExpectTransfer("LIST", "");
    fake.ExpectPasv();
    // Takes the upload's connection but never reads from it.
    fake.Expect("STOR", "150 Ok to send data", FakeFtpServer::After::Stall);
    ASSERT_TRUE(ConnectFake(*doc.target));
    ASSERT_TRUE(doc.ConnectAndLogin(*doc.source, *peer));

    const CFileInfoList list =
        MakeCopyList("big.bin", "/src", 2, false, {{"big.bin", 64 * 1024 * 1024, false}});
    ASSERT_TRUE(doc.StartCopy(list));
    ASSERT_TRUE(doc.PumpUntil([&] { return HasCommand(fake, "STOR"); })) << doc.Traces();

    doc.target->Disconnect(true);
    ASSERT_TRUE(doc.WaitForCopy(30)) << doc.Traces();

    // The user's stop is not an error of the target; the source reports that
    // the copy was aborted.
    EXPECT_EQ(doc.target->iLastError, FtpNoErr) << doc.Traces();
    EXPECT_EQ(doc.source->iLastError, FtpAbortErr) << doc.Traces();
    EXPECT_EQ(doc.source->iPartner, nullptr);
    EXPECT_TRUE(fake.Errors().empty()) << Joined(fake.Errors()) << Joined(fake.Commands());

    // The source is ready for new commands, data connections included.
    EXPECT_TRUE(doc.Run(*doc.source, WENX_CMD_LIST, ""));
    EXPECT_EQ(doc.source->iLastError, FtpNoErr) << doc.Traces();
    EXPECT_NE(doc.source->iListing.FindByName("big.bin"), nullptr);
}

} // namespace
