// The SFTP client against hostile servers: the test sshd runs the stub SFTP
// subsystem of tests/peers/sftpstub, which lists entries for ever or stops
// sending in the middle of a read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "ConnectFailures.h"
#include "SftpClientFixture.h"

namespace tarvo::test {
namespace {

constexpr uint64_t kTypeBinary = 2;
constexpr uint64_t kStallSize = 4 * 1024 * 1024;
constexpr uint64_t kStallAt = 1024 * 1024;

double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64_t FileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

class SftpHostileServer : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& mode)
    {
        SshPeerOptions options;
        options.subsystem = {SshPeer::StubProgram()};
        options.subsystem.insert(options.subsystem.end(), mode.begin(), mode.end());
        std::string why;
        if (SshPeer::StubProgram().empty()) GTEST_SKIP() << "the stub SFTP server was not built";
        if (!f.StartPeer(options, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(f.ConnectAndLogin()) << f.TraceText() << f.Peer().LogText();
        ASSERT_EQ(std::string(f.Client().iCurrentDir.Value), "/stub");
    }
    void StartStalling() { Start({"stall-read", std::to_string(kStallSize), std::to_string(kStallAt)}); }
    SftpClientFixture f;
    TempDir local{"tarvo-sftphostile"};
};

// A READDIR that never ends is cut at the first bound it reaches, and the
// listing fails with the reason instead of growing for ever.
TEST_F(SftpHostileServer, EndlessListingIsCutAndTheCutReported)
{
    Start({"endless-listing"});
    if (IsSkipped()) return;
    const struct {
        const char* bound;
        SCFtpClient::SListingLimits limits;
        uint64_t most;
    } cases[] = {
        {"entries", {3000, 1ULL << 30}, 3000},
        {"bytes", {10000000, 200 * 1024}, 200 * 1024 / 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        f.Client().iListingLimits = c.limits;
        const double start = NowSeconds();
        ASSERT_TRUE(f.Run(WENX_CMD_LIST, "", 30)) << "the listing was read for ever";
        EXPECT_LT(NowSeconds() - start, 20.0);
        EXPECT_EQ(f.Client().iLastError, FtpReplyErr);
        const std::string told = ErrorText(f.Client());
        EXPECT_NE(told.find("cut"), std::string::npos) << told;
        EXPECT_NE(told.find(c.bound), std::string::npos) << told;
        EXPECT_LE(static_cast<uint64_t>(f.Client().iListing.GetCount()), c.most);
        // The session still serves the next command.
        ASSERT_TRUE(f.Run(WENX_CMD_PWD, ""));
        EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    }
}

// A server that stops sending in the middle of a read reply: the download
// command ends at the reply time limit as a failure (no wait after it for
// the close or the way back into the folder), and what arrived stays.
TEST_F(SftpHostileServer, DownloadThatStallsEndsAtTheReplyLimit)
{
    StartStalling();
    if (IsSkipped()) return;
    const double limit = 4;
    f.Client().iLimits.replySeconds = limit;
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->iPath = local.path().c_str();
    header->iSize = kTypeBinary;
    list.Add(header);
    list.Add(new FileInfoClass("stall.bin", kStallSize, 0, UTCDateTime{}, "u", "g", "-rw-r--r--"));
    const double start = NowSeconds();
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list, 60)) << "the download did not end";
    EXPECT_LT(NowSeconds() - start, 1.8 * limit) << f.TraceText();
    EXPECT_NE(f.Client().iLastError, FtpNoErr);
    // The command's own list, as the transfer queue reads it at the end.
    ASSERT_NE(f.Client().iParamList, nullptr);
    FileInfoClass* entry = nullptr;
    int32_t index = 1;
    ASSERT_TRUE(f.Client().iParamList->GetNext(&entry, &index));
    EXPECT_NE(entry->iAttrib, static_cast<uint32_t>(WENX_ATTR_TRANSFERRED));
    const uint64_t kept = FileSize(local.File("stall.bin"));
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, kStallSize);

    // The next command finds the session ended at once, and a new one works.
    const double next = NowSeconds();
    ASSERT_TRUE(f.Run(WENX_CMD_PWD, ""));
    EXPECT_NE(f.Client().iLastError, FtpNoErr);
    EXPECT_LT(NowSeconds() - next, limit);
}

} // namespace
} // namespace tarvo::test
