// SFTP downloads and uploads against sshd and proftpd: whole files, resume,
// text line ends, a connection that drops or stalls in the middle of a
// transfer, and the user's stop.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>

#include "CServerInfo.h"
#include "CuttingRelay.h"
#include "EngineBridges.h"
#include "PString.h"
#include "SftpClientFixture.h"
#include "TransferList.h"

namespace tarvo::test {
namespace {

constexpr uint64_t kTypeBinary = 2;
constexpr uint32_t kIntoFolder = WENX_ATTR_FULLPATH;

double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out)
        c = static_cast<char>(random());
    return out;
}

class SftpTransfers : public ::testing::TestWithParam<SshPeerKind> {
protected:
    void SetUp() override
    {
        std::string why;
        SshPeerOptions options;
        options.kind = GetParam();
        if (!f.StartPeer(options, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(f.ConnectAndLogin()) << f.TraceText();
    }
    bool Download(const std::string& name, uint64_t size, uint64_t type = kTypeBinary)
    {
        CFileInfoList list;
        auto* header = new FileInfoClass();
        header->iPath = local.path().c_str();
        header->iSize = type;
        list.Add(header);
        list.Add(new FileInfoClass(name.c_str(), size, 0, UTCDateTime{}, "u", "g", "-rw-r--r--"));
        return f.Run(WENX_CMD_GET, &list, 120);
    }
    bool Upload(const std::string& name, uint64_t type = kTypeBinary)
    {
        const std::string path = local.File(name);
        struct stat st {};
        stat(path.c_str(), &st);
        CFileInfoList list;
        list.Add(new FileInfoClass(f.Peer().RootDir().c_str(), type, kIntoFolder, UTCDateTime{}, nullptr,
                                   nullptr, nullptr));
        list.Add(new FileInfoClass(path.c_str(), name.c_str(), static_cast<uint64_t>(st.st_size), 0,
                                   UTCDateTime{}, nullptr, 0));
        return f.Run(WENX_CMD_PUT, &list, 120);
    }
    SftpClientFixture f;
    TempDir local{"tarvo-sftplocal"};
};

TEST_P(SftpTransfers, DownloadAndUploadKeepEveryByte)
{
    const std::string data = RandomBytes(3 * 1024 * 1024 + 17, 1);
    ASSERT_TRUE(f.Peer().WriteFile("big.bin", data));
    ASSERT_TRUE(f.Peer().WriteFile("empty", ""));
    ASSERT_TRUE(Download("big.bin", data.size()));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(ReadTextFile(local.File("big.bin")) == data);

    ASSERT_TRUE(WriteTextFile(local.File("up.bin"), data + "tail"));
    ASSERT_TRUE(Upload("up.bin"));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(f.Peer().ReadFile("up.bin") == data + "tail");

    // An empty local file makes an empty remote one.
    ASSERT_TRUE(WriteTextFile(local.File("zero"), ""));
    ASSERT_TRUE(f.Peer().WriteFile("zero", "old content"));
    f.Owner().answerer = [](const SftpQuestion&) { return std::make_pair(1u, std::string()); };
    ASSERT_TRUE(Upload("zero"));
    EXPECT_EQ(f.Peer().ReadFile("zero"), "");
}

// Text names, with line-end conversion asked for.
class TextNamesProvider : public IEngineProvider {
public:
    std::string AsText() const override { return "txt"; }
    bool OptTextFiles() const override { return true; }
};

TEST_P(SftpTransfers, TransferTypesOfTheListLeaveTextFilesAsTheyAre)
{
    // SFTP has no transfer types: the automatic and the text type move the
    // bytes as they are, both ways.
    TextNamesProvider provider;
    IEngineProvider* previous = InstallEngineProvider(&provider);
    const std::string text = "lf\ncrlf\r\nlone cr\rend\n";
    for (const uint64_t type : {WENX_LIST_TYPE_AUTO, WENX_LIST_TYPE_TEXT}) {
        SCOPED_TRACE(type);
        const std::string name = "t" + std::to_string(type) + ".txt";
        ASSERT_TRUE(WriteTextFile(local.File(name), text));
        ASSERT_TRUE(Upload(name, type));
        EXPECT_TRUE(f.Peer().ReadFile(name) == text) << f.TraceText();
        ASSERT_EQ(unlink(local.File(name).c_str()), 0);
        ASSERT_TRUE(Download(name, text.size(), type));
        EXPECT_TRUE(ReadTextFile(local.File(name)) == text) << f.TraceText();
    }
    InstallEngineProvider(previous);
}

// Reads are sized by the listed size; a listing that is out of date must
// still give the file as it is on the server, whole and no more.
TEST_P(SftpTransfers, StaleListedSizeStillGivesTheWholeFile)
{
    struct Case {
        const char* name;
        size_t actual;
        uint64_t listed;
    };
    const Case cases[] = {
        {"grew.bin", 50000, 1200},       // grew since the listing
        {"unknown.bin", 20000, 0},       // no size listed
        {"shrank.bin", 700, 40000},      // shrank since the listing
        {"grewbig.bin", 2500000, 30000}, // grew past several blocks
        {"emptied.bin", 0, 5000},        // emptied
        {"exact.bin", 30000, 30000},     // one read request exactly
    };
    unsigned seed = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = RandomBytes(c.actual, seed++);
        ASSERT_TRUE(f.Peer().WriteFile(c.name, data));
        // Called directly: the download command would ask the server for
        // the size first.
        bool ok = false;
        ASSERT_TRUE(f.RunOnWorker([&] {
            ok = f.Client().RetrieveFile(c.name, PStringCreateWithUTF8(c.name),
                                         PStringCreateWithUTF8(local.path()), "-rw-r--r--", c.listed, false,
                                         UTCDateTime{}, nullptr, true, false);
        }));
        EXPECT_TRUE(ok) << f.TraceText();
        EXPECT_TRUE(ReadTextFile(local.File(c.name)) == data);
    }
}

// The file is written on a thread of its own: a write that fails there, in
// the middle of a large file, still fails the download with its cause.
TEST_P(SftpTransfers, LocalWriteFailureFailsTheDownloadWithItsCause)
{
    const std::string data = RandomBytes(5 * 1024 * 1024, 6);
    ASSERT_TRUE(f.Peer().WriteFile("w.bin", data));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2 * 1024 * 1024 + 100;
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    bool ok = true;
    ASSERT_TRUE(f.RunOnWorker([&] {
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return;
        ok = f.Client().RetrieveFile("w.bin", PStringCreateWithUTF8("w.bin"),
                                     PStringCreateWithUTF8(local.path()), "-rw-r--r--", data.size(), false,
                                     UTCDateTime{}, nullptr, true, false);
        setrlimit(RLIMIT_FSIZE, &old);
    }));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(ok);
    EXPECT_EQ(f.Client().iLastError, FtpFileWriteErr) << f.TraceText();
    EXPECT_EQ(f.Client().iLocalErrno, EFBIG);
    const std::string part = ReadTextFile(local.File("w.bin"));
    EXPECT_EQ(part.size(), static_cast<size_t>(small.rlim_cur));
    EXPECT_TRUE(data.compare(0, part.size(), part) == 0);
}

TEST_P(SftpTransfers, ResumedDownloadFetchesTheLast64BytesAgain)
{
    const std::string data = RandomBytes(200000, 2);
    ASSERT_TRUE(f.Peer().WriteFile("r.bin", data));
    // A partial local copy whose last 64 bytes are damaged.
    std::string partial = data.substr(0, 100000);
    for (size_t i = partial.size() - 64; i < partial.size(); ++i)
        partial[i] = 'X';
    ASSERT_TRUE(WriteTextFile(local.File("r.bin"), partial));
    f.Owner().answerer = [](const SftpQuestion& q) {
        if (q.code == FtpFileExistErr || q.code == FtpDirExistErr)
            return std::make_pair(64u, std::string()); // resume
        return std::make_pair(1u, std::string());
    };
    ASSERT_TRUE(Download("r.bin", data.size()));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(ReadTextFile(local.File("r.bin")) == data);
    // The shared walk never probes FTP's REST on an SSH connection.
    EXPECT_EQ(f.TraceText().find("REST"), std::string::npos);
}

TEST_P(SftpTransfers, TextModeConvertsLineEndsBothWays)
{
    // CR LF pairs, one split by the block boundary, lone CR and LF.
    std::string text(SCFtpClient::kBlockSize - 1, 'a');
    text += "\r\nline\r\nlone cr\rlone lf\nend";
    ASSERT_TRUE(f.Peer().WriteFile("t.txt", text));
    CServerInfo record;
    record.iOSType = 2;
    f.Client().SetServerInfo(&record);
    f.Client().iTransferTypeText = "A";
    bool ok = false;
    ASSERT_TRUE(f.RunOnWorker([&] {
        ok = f.Client().RetrieveFile("t.txt", PStringCreateWithUTF8("t.txt"),
                                     PStringCreateWithUTF8(local.path()), "-rw-r--r--", text.size(), false,
                                     UTCDateTime{}, nullptr, true, false);
    }));
    EXPECT_TRUE(ok) << f.TraceText();
    std::string expected(SCFtpClient::kBlockSize - 1, 'a');
    expected += "\nline\nlone cr\nlone lf\nend";
    EXPECT_TRUE(ReadTextFile(local.File("t.txt")) == expected);

    // Upload to a server of type 2: every line end becomes CR LF.
    ASSERT_TRUE(WriteTextFile(local.File("u.txt"), "a\nb\r\nc\rd"));
    char remote[4096] = "u.txt";
    ASSERT_TRUE(f.RunOnWorker([&] {
        ok = f.Client().StoreFile(local.File("u.txt").c_str(), PStringCreateWithUTF8("u.txt"), remote, 0);
    }));
    EXPECT_TRUE(ok) << f.TraceText();
    EXPECT_EQ(f.Peer().ReadFile("u.txt"), "a\r\nb\r\nc\r\nd");

    // Type 1 (UNIX): CR LF and CR become LF.
    record.iOSType = 1;
    f.Client().SetServerInfo(&record);
    f.Client().iTransferTypeText = "A";
    ASSERT_TRUE(f.RunOnWorker([&] {
        ok = f.Client().StoreFile(local.File("u.txt").c_str(), PStringCreateWithUTF8("u.txt"), remote, 0);
    }));
    EXPECT_EQ(f.Peer().ReadFile("u.txt"), "a\nb\nc\nd");
}

TEST_P(SftpTransfers, DroppedConnectionIsAFailureAndNothingComplete)
{
    const std::string data = RandomBytes(8 * 1024 * 1024, 3);
    ASSERT_TRUE(f.Peer().WriteFile("cut.bin", data));
    CuttingRelay relay(f.Peer().Port(), 2 * 1024 * 1024);
    ASSERT_GT(relay.Port(), 0);
    // The relay's address is a host of its own for the known-hosts file.
    f.NewClient();
    ASSERT_TRUE(f.Connect("127.0.0.1:" + std::to_string(relay.Port())));
    ASSERT_TRUE(f.Login(f.Peer().User(), f.Peer().Password())) << f.TraceText();
    ASSERT_TRUE(f.Client().iLoggedIn.Get());
    ASSERT_TRUE(Download("cut.bin", data.size()));
    EXPECT_TRUE(relay.Cuts() > 0);
    EXPECT_NE(f.Client().iLastError, FtpNoErr) << f.TraceText();
    const std::string got = ReadTextFile(local.File("cut.bin"));
    EXPECT_LT(got.size(), data.size());
    EXPECT_NE(f.TraceText().find("Received"), std::string::npos);
}

TEST_P(SftpTransfers, SilentServerEndsWithTimeoutOrAtDisconnect)
{
    const std::string data = RandomBytes(8 * 1024 * 1024, 4);
    ASSERT_TRUE(f.Peer().WriteFile("slow.bin", data));
    for (const bool disconnect : {false, true}) {
        SCOPED_TRACE(disconnect ? "disconnect" : "time limit");
        CuttingRelay relay(f.Peer().Port(), 1024 * 1024, true);
        f.NewClient();
        f.Client().iLimits.replySeconds = disconnect ? 60 : 2;
        ASSERT_TRUE(f.Connect("127.0.0.1:" + std::to_string(relay.Port())));
        ASSERT_TRUE(f.Login(f.Peer().User(), f.Peer().Password())) << f.TraceText();
        CFileInfoList list;
        auto* header = new FileInfoClass();
        header->iPath = local.path().c_str();
        header->iSize = kTypeBinary;
        list.Add(header);
        list.Add(new FileInfoClass("slow.bin", data.size(), 0, UTCDateTime{}, "u", "g", "-rw-r--r--"));
        const double start = NowSeconds();
        ASSERT_TRUE(f.Client().DoCommand(WENX_CMD_GET, &list, nullptr));
        if (disconnect) {
            ASSERT_TRUE(WaitUntil([&] { return relay.Cuts() > 0; }, 20000));
            f.Client().Disconnect(true);
            EXPECT_LT(NowSeconds() - start, 15.0);
            EXPECT_EQ(f.Client().iSession, nullptr);
        } else {
            ASSERT_TRUE(WaitUntil(
                [&] {
                    f.Pump();
                    return f.Client().IsIdle();
                },
                30000));
            f.Client().WaitForFinish();
            EXPECT_NE(f.Client().iLastError, FtpNoErr);
            EXPECT_LT(NowSeconds() - start, 20.0);
        }
        f.Pump();
        EXPECT_LT(ReadTextFile(local.File("slow.bin")).size(), data.size());
        unlink(local.File("slow.bin").c_str());
    }
}

// A move that the user stops, or that the network cuts, in the middle of
// the file: the file is not transferred, its source stays on the server and
// the part that arrived stays for a resume.
TEST_P(SftpTransfers, StoppedOrCutMoveKeepsSourceAndPart)
{
    const std::string data = RandomBytes(12 * 1024 * 1024, 5);
    ASSERT_TRUE(f.Peer().WriteFile("move.bin", data));
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "cut");
        // A cut loses what the library still held (up to its read-ahead of
        // 4 MiB): the cut comes late enough that some of the file was written.
        CuttingRelay relay(f.Peer().Port(), (stop ? 3 : 7) * 1024 * 1024, stop);
        f.NewClient();
        ASSERT_TRUE(f.Connect("127.0.0.1:" + std::to_string(relay.Port())));
        ASSERT_TRUE(f.Login(f.Peer().User(), f.Peer().Password())) << f.TraceText();
        CFileInfoList list;
        auto* header = new FileInfoClass();
        header->iPath = local.path().c_str();
        header->iSize = kTypeBinary;
        header->iAttrib = WENX_LIST_MOVE;
        list.Add(header);
        list.Add(new FileInfoClass("move.bin", data.size(), 0, UTCDateTime{}, "u", "g", "-rw-r--r--"));
        const int before = f.Owner().finished;
        ASSERT_TRUE(f.Client().DoCommand(WENX_CMD_GET, &list, nullptr));
        if (stop) {
            ASSERT_TRUE(WaitUntil(
                [&] {
                    f.Pump();
                    return relay.Cuts() > 0;
                },
                20000));
            // The transfer window's stop, its abort seen first.
            f.Client().iAbort.Set(true);
            f.Client().StopCommand();
        }
        ASSERT_TRUE(WaitUntil(
            [&] {
                f.Pump();
                return f.Owner().finished > before;
            },
            60000));
        f.Client().WaitForFinish();
        f.Pump();
        // The command's own list, as the transfer queue reads it at the end.
        ASSERT_NE(f.Client().iParamList, nullptr);
        FileInfoClass* entry = nullptr;
        int32_t index = 1;
        ASSERT_TRUE(f.Client().iParamList->GetNext(&entry, &index));
        EXPECT_NE(entry->iAttrib, static_cast<uint32_t>(WENX_ATTR_TRANSFERRED)) << f.TraceText();
        EXPECT_TRUE(f.Peer().ReadFile("move.bin") == data);
        const std::string part = ReadTextFile(local.File("move.bin"));
        EXPECT_GT(part.size(), 0u) << f.TraceText();
        EXPECT_LT(part.size(), data.size());
        EXPECT_TRUE(data.compare(0, part.size(), part) == 0);
        unlink(local.File("move.bin").c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SftpTransfers, ::testing::ValuesIn(kSftpServers), ServerKindName);

TEST(SftpLineEnds, DownloadConverterMarksACarriageReturnAtTheEnd)
{
    SCFtpClient client;
    char out[64];
    const char block[] = "a\r\nb\rc\nd\r";
    int32_t length = sizeof block - 1;
    client.ConvertLineEndsForDownload(block, out, &length, 1);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), "a\nb\nc\nd\n");
    EXPECT_TRUE(client.iLineEndCarry);

    CServerInfo record;
    record.iOSType = 3;
    client.SetServerInfo(&record);
    length = 5;
    client.ConvertLineEndsForUpload("x\r\ny\n", out, &length);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), "x\ry\r");
}

} // namespace
} // namespace tarvo::test
