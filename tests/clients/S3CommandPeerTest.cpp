// The S3 client's commands as the windows start them, against moto_server on
// loopback: the transfer walks of the engine around the client's own
// operations (existence questions, resume).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "MotoPeer.h"
#include "PeerUtil.h"
#include "S3Fixture.h"
#include "TextConversion.h"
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
    // Without authentication: moto verifies no signature of a key escaped
    // beyond ASCII, whoever signs it (S3ServiceTest checks those signatures).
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

// The Duplicate command of an S3 pane: a move list marked as a duplicate
// copies the object on the server beside itself under the next free copy
// name, " copy", then " copy 2" while " copy" is taken; the object stays.
TEST_F(S3CommandPeerTest, ADuplicateCopiesBesideTheObjectUnderTheNextFreeCopyNameAndKeepsIt)
{
    ASSERT_TRUE(PutObject("notes.txt", "twelve bytes")) << f.Client().iReply.Text();
    for (const char* expected : {"notes.txt copy", "notes.txt copy 2"}) {
        ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
        CFileInfoList list;
        list.Add(new FileInfoClass("", 0, WENX_LIST_DUPLICATE, UTCDateTime{}, nullptr, nullptr, nullptr));
        list.Add(new FileInfoClass("notes.txt", 12, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
        ASSERT_TRUE(f.Run(WENX_CMD_MOVE, &list)) << f.TraceText();
        EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
        EXPECT_EQ(Status("notes.txt"), 200) << "the original stays";
        CFileInfoList download = DownloadOf(expected, 12);
        ASSERT_TRUE(f.Run(WENX_CMD_GET, &download));
        EXPECT_EQ(ReadTextFile(local.File(expected)), "twelve bytes") << expected << f.TraceText();
    }
    EXPECT_EQ(Status("notes.txt%20copy"), 200) << "the first copy stays";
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

FileInfoClass* Entry(const std::string& name, uint32_t attrib = 0)
{
    return new FileInfoClass(name.c_str(), 0, attrib, UTCDateTime{}, nullptr, nullptr, nullptr);
}

// Each byte but the unreserved ones as %XX, "/" kept: a key as the server's
// address holds it.
std::string Escaped(const std::string& key)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : key) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::strchr("-_.~/", c))
            out += static_cast<char>(c);
        else
            out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

// The names of a round trip (UTF-8) and the record's name encoding.
struct NameCase {
    const char* label;
    PStringEncoding encoding;
    std::string folder, file, other, renamed, movedFolder;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.label;
}

class S3NamesTest : public S3CommandPeerTest, public testing::WithParamInterface<NameCase> {
protected:
    void SetUp() override
    {
        f.record.iUnicode = GetParam().encoding;
        S3CommandPeerTest::SetUp();
    }
    // A name as the windows hand it over: in the record's encoding.
    std::string Server(const std::string& utf8)
    {
        char out[1024];
        EXPECT_TRUE(
            ConvertCFStringToText(PStringCreateWithUTF8(utf8), out, sizeof out, f.Client().iNames.Writer()))
            << utf8;
        return out;
    }
    bool Remove(const std::string& name, uint32_t attrib)
    {
        CFileInfoList list;
        list.Add(Entry(Server(name), attrib));
        return f.Run(WENX_CMD_REMOVE, &list);
    }
    bool Rename(const std::string& from, const std::string& to, uint32_t attrib)
    {
        CFileInfoList list;
        list.Add(Entry(Server(from), attrib));
        list.Add(Entry(Server(to)));
        return f.Run(WENX_CMD_RENAME, &list);
    }
};

TEST_P(S3NamesTest, KeysAreUtf8AndNamesRoundTrip)
{
    const NameCase& n = GetParam();
    const std::string top = "/" + bucket;

    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, Server(n.folder).c_str()));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(Status(Escaped(n.folder + "/")), 200);

    // A file into the new folder, and a folder with a file of its own.
    ASSERT_TRUE(WriteTextFile(local.File(n.file), "one"));
    ASSERT_TRUE(Upload(top + "/" + Server(n.folder), n.file));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(Status(Escaped(n.folder + "/" + n.file)), 200) << f.TraceText();
    ASSERT_EQ(mkdir(local.File(n.other).c_str(), 0755), 0);
    ASSERT_TRUE(WriteTextFile(local.File(n.other + "/" + n.file), "two"));
    ASSERT_TRUE(Upload(top, n.other, true));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(Status(Escaped(n.other + "/" + n.file)), 200) << f.TraceText();

    // Listings under such prefixes, one key a page so that the markers carry them too.
    f.Client().iPageSize = 1;
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, top.c_str()));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    std::vector<std::string> both = {n.folder, n.other};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(f.ListingNames(), both) << f.TraceText();
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, Server(n.folder).c_str()));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(f.ListingNames(), std::vector<std::string>{n.file}) << f.TraceText();
    EXPECT_NE(f.Client().iListing.FindByName(Server(n.file).c_str()), nullptr)
        << "named in the record's encoding";

    // Down again.
    ASSERT_EQ(mkdir(local.File("dl").c_str(), 0755), 0);
    CFileInfoList list;
    auto* header = new FileInfoClass();
    header->iPath = local.File("dl").c_str();
    header->iSize = WENX_LIST_TYPE_BINARY;
    list.Add(header);
    list.Add(new FileInfoClass(Server(n.file).c_str(), 3, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(local.File("dl/" + n.file)), "one");

    // Renames copy with the escaped source, then delete: a file, then a folder.
    ASSERT_TRUE(Rename(n.file, n.renamed, 0));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(Status(Escaped(n.folder + "/" + n.renamed)), 200);
    EXPECT_EQ(Status(Escaped(n.folder + "/" + n.file)), 404);
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, top.c_str()));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    ASSERT_TRUE(Rename(n.other, n.movedFolder, WENX_ATTR_FOLDER));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(Status(Escaped(n.movedFolder + "/" + n.file)), 200);
    EXPECT_EQ(Status(Escaped(n.other + "/" + n.file)), 404);

    // A recursive delete walks the prefix.
    ASSERT_TRUE(Remove(n.folder, WENX_ATTR_FOLDER));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(Status(Escaped(n.folder + "/")), 404);
    EXPECT_EQ(Status(Escaped(n.folder + "/" + n.renamed)), 404);
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(f.ListingNames(), std::vector<std::string>{n.movedFolder}) << f.TraceText();
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, S3NamesTest,
    testing::Values(NameCase{"utf8", kTextEncodingUTF8, "Ordner ä", "Grüße – Übersicht.txt", "日本語",
                             "Übersicht 日本語.txt", "Ordner ö"},
                    // Keys stay UTF-8 when the record reads names as Latin-1.
                    NameCase{"latin1", kTextEncodingISOLatin1, "Ordner ä", "Grüße Übersicht.txt", "Ärger",
                             "Übersicht ÿ.txt", "Ordner ö"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.label; });

} // namespace
} // namespace tarvo::test
