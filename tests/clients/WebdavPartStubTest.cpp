// The WebDAV client resuming a download against a stub that answers the
// range with a part of its own choosing: only the part asked for is
// appended; any other part fails the download and leaves the local part
// as it was, ready for the next resume.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "EngineQuestion.h"
#include "HttpStub.h"
#include "PeerUtil.h"
#include "WebdavFixture.h"

namespace tarvo::test {
namespace {

struct PartCase {
    const char* name;
    const char* status;       // "206 Partial Content" or "200 OK"
    const char* contentRange; // "" for none
    size_t from, to;          // the bytes sent: content[from, to)
    bool ok;
};

void PrintTo(const PartCase& c, std::ostream* out)
{
    *out << c.name;
}

const size_t kSize = 20000;
const size_t kHave = 7000; // already downloaded

class WebdavPartStubTest : public testing::TestWithParam<PartCase> {};

TEST_P(WebdavPartStubTest, OnlyThePartAskedForIsAppended)
{
    const PartCase& p = GetParam();
    std::string content;
    for (size_t i = 0; i < kSize; ++i)
        content += static_cast<char>('a' + i % 26);
    HttpStub stub([&](const StubRequest& r) {
        if (r.method == "OPTIONS") return HttpAnswer("200 OK", "", {"DAV: 1,2"});
        std::vector<std::string> headers;
        if (*p.contentRange != '\0') headers.push_back(std::string("Content-Range: ") + p.contentRange);
        return HttpAnswer(p.status, content.substr(p.from, p.to - p.from), headers);
    });
    ASSERT_TRUE(stub.Start());
    TempDir local("tarvo-dav-part");
    const std::string have = content.substr(0, kHave);
    ASSERT_TRUE(WriteTextFile(local.File("part.bin"), have));

    WebdavFixture f;
    ASSERT_TRUE(f.Connect(stub.Url()) && f.Login("", "")) << f.TraceText();
    CFileInfoList list;
    FileInfoClass* header = new FileInfoClass();
    header->iPath = local.path().c_str();
    header->iSize = 2;
    list.Add(header);
    list.Add(new FileInfoClass("part.bin", kSize, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    f.Owner().answerer = [](const DavQuestion& q) {
        return q.code == FtpFileExistErr ? WENX_ANSWER_RESUME : WENX_ANSWER_REPLACE;
    };
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list));

    const std::vector<StubRequest> requests = stub.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Header("Range"), "bytes=7000-");
    const std::string result = ReadTextFile(local.File("part.bin"));
    EXPECT_EQ(f.QuestionCount(FtpReplyErr), p.ok ? 0 : 1) << "a failure is told: " << f.TraceText();
    if (p.ok) {
        EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
        EXPECT_TRUE(result == content) << result.size() << " bytes";
    } else {
        EXPECT_TRUE(result == have) << "the local part stays as it was: " << result.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WebdavPartStubTest,
    testing::Values(
        PartCase{"TheRestAsAsked", "206 Partial Content", "bytes 7000-19999/20000", kHave, kSize, true},
        PartCase{"TheRestOfUnknownSize", "206 Partial Content", "bytes 7000-19999/*", kHave, kSize, true},
        PartCase{"TheWholeFileAsAPart", "206 Partial Content", "bytes 0-19999/20000", 0, kSize, false},
        PartCase{"APartThatEndsEarly", "206 Partial Content", "bytes 7000-9999/20000", kHave, 10000, false},
        PartCase{"APartFromElsewhere", "206 Partial Content", "bytes 9000-19999/20000", 9000, kSize, false},
        PartCase{"APartWithoutItsRange", "206 Partial Content", "", kHave, kSize, false},
        PartCase{"TheWholeFileInstead", "200 OK", "", 0, kSize, true}),
    [](const testing::TestParamInfo<PartCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvo::test
