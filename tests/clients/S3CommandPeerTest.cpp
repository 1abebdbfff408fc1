// The S3 client's commands as the windows start them, against moto_server on
// loopback: the transfer walks of the engine around the client's own
// operations (existence questions, resume).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>

#include "MotoPeer.h"
#include "PeerUtil.h"
#include "S3Fixture.h"
#include "TransferList.h"

namespace tarvo::test {
namespace {

std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7) % 26);
    return bytes;
}

class S3CommandPeerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        moto = new MotoPeer();
        if (!moto->Start(false)) why = moto->Error();
    }
    static void TearDownTestSuite()
    {
        delete moto;
        moto = nullptr;
    }
    void SetUp() override
    {
        if (!why.empty()) GTEST_SKIP() << why;
        static std::atomic<int> counter{0};
        bucket = "cmd-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        ASSERT_TRUE(f.ConnectAndLogin(*moto)) << f.TraceText();
        ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, bucket.c_str()));
        ASSERT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
        ASSERT_TRUE(f.Run(WENX_CMD_CWD, ("/" + bucket).c_str()));
    }
    bool PutObject(const std::string& key, const std::string& content)
    {
        std::string path = local.File("put-source");
        WriteTextFile(path, content);
        char remote[512];
        std::snprintf(remote, sizeof remote, "%s", key.c_str());
        PStringRef name = PStringCreateWithCString(key.c_str(), kPStringEncodingUTF8);
        const bool ok = f.Client().StoreFile(path.c_str(), name, remote, 0);
        std::remove(path.c_str());
        return ok;
    }
    // A download list: into the local folder, one remote file.
    CFileInfoList DownloadOf(const std::string& name, uint64_t size)
    {
        CFileInfoList list;
        auto* header = new FileInfoClass();
        header->iPath = local.path().c_str();
        header->iSize = WENX_LIST_TYPE_BINARY;
        list.Add(header);
        list.Add(new FileInfoClass(name.c_str(), size, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
        return list;
    }

    // Uploads the local item name (a file or a folder of local) into the
    // remote folder.
    bool Upload(const std::string& remoteFolder, const std::string& name, bool folder = false)
    {
        const std::string path = local.File(name);
        struct stat st {};
        stat(path.c_str(), &st);
        CFileInfoList list;
        list.Add(new FileInfoClass(remoteFolder.c_str(), WENX_LIST_TYPE_BINARY, WENX_LIST_TARGET_FOLDER,
                                   UTCDateTime{}, nullptr, nullptr, nullptr));
        list.Add(new FileInfoClass(path.c_str(), name.c_str(), folder ? 0 : static_cast<uint64_t>(st.st_size),
                                   folder ? WENX_ATTR_FOLDER : 0, UTCDateTime{}, nullptr, 0));
        return f.Run(WENX_CMD_PUT, &list, 120);
    }
    long Status(const std::string& escapedKey)
    {
        return moto->Request("HEAD", "/" + bucket + "/" + escapedKey, moto->Secret());
    }

    static MotoPeer* moto;
    static std::string why;
    std::string bucket;
    S3Fixture f;
    TempDir local{"tarvo-s3-cmd"};
};

MotoPeer* S3CommandPeerTest::moto = nullptr;
std::string S3CommandPeerTest::why;

// A local file holding the first half of the object; what the answer to the
// existence question makes of it.
struct ExistingCase {
    const char* name;
    uint32_t answer;
    enum { Resumed, Whole, Untouched } outcome;
};

void PrintTo(const ExistingCase& c, std::ostream* out)
{
    *out << c.name;
}

class S3ExistingFileTest : public S3CommandPeerTest, public testing::WithParamInterface<ExistingCase> {};

TEST_P(S3ExistingFileTest, TheQuestionOffersResumeAndItsAnswerIsFollowed)
{
    const std::string content = Pattern(100000);
    ASSERT_TRUE(PutObject("half.bin", content)) << f.Client().iReply.Text();
    // The local half starts with bytes the object does not hold: a resume
    // keeps them (it fetches only the rest), a fresh download does not.
    std::string half = std::string(16, '#') + content.substr(16, 50000 - 16);
    ASSERT_TRUE(WriteTextFile(local.File("half.bin"), half));

    const uint32_t answer = GetParam().answer;
    f.Owner().answerer = [answer](const S3Question& q) {
        return q.code == FtpFileExistErr ? answer : WENX_ANSWER_REPLACE;
    };
    CFileInfoList list = DownloadOf("half.bin", content.size());
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    std::vector<S3Question> asked = f.Questions(FtpFileExistErr);
    ASSERT_EQ(asked.size(), 1u) << f.TraceText();
    EXPECT_NE(asked[0].buttons & WENX_BUTTON_RESUME, 0u) << "ranged GETs resume a download";

    const std::string now = ReadTextFile(local.File("half.bin"));
    switch (GetParam().outcome) {
    case ExistingCase::Resumed:
        EXPECT_TRUE(now == std::string(16, '#') + content.substr(16)) << now.size();
        break;
    case ExistingCase::Whole:
        EXPECT_TRUE(now == content) << now.size();
        break;
    case ExistingCase::Untouched:
        EXPECT_TRUE(now == half) << now.size();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, S3ExistingFileTest,
                         testing::Values(ExistingCase{"resume", WENX_ANSWER_RESUME, ExistingCase::Resumed},
                                         ExistingCase{"replace", WENX_ANSWER_REPLACE, ExistingCase::Whole},
                                         ExistingCase{"skip", WENX_ANSWER_SKIP, ExistingCase::Untouched}),
                         [](const testing::TestParamInfo<ExistingCase>& info) { return info.param.name; });

TEST_F(S3CommandPeerTest, AnUploadOverAShorterObjectIsAskedAboutAndSentWhole)
{
    ASSERT_TRUE(PutObject("grow.bin", "short"));
    const std::string content = Pattern(30000);
    ASSERT_TRUE(WriteTextFile(local.File("grow.bin"), content));
    ASSERT_TRUE(Upload("/" + bucket, "grow.bin"));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(f.Questions(FtpFileExistErr).size(), 1u) << f.TraceText();
    std::string body;
    EXPECT_EQ(moto->Request("GET", "/" + bucket + "/grow.bin", moto->Secret(), &body), 200);
    EXPECT_TRUE(body == content) << body.size();
}

} // namespace
} // namespace tarvo::test
