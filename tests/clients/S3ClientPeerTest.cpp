// The S3 client against moto_server on loopback, with signatures checked.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <random>

#include "s3/CAmazonS3.h"
#include "CServerInfo.h"
#include "Clock.h"
#include "MotoPeer.h"
#include "PeerUtil.h"
#include "s3/S3Signature.h"

using tarvo::test::MotoPeer;
using tarvo::test::TempDir;

namespace {

PStringRef Text(const std::string& s)
{
    return PStringCreateWithCString(s.c_str(), kPStringEncodingUTF8);
}

// The standard fixes the output of mt19937, so the same n and seed give the same bytes on every
// run. SignedRequestsAreAccepted relies on this: it calls again with 5000 and 3 instead of keeping
// what it uploaded.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// A write callback for libcurl, which may hand over a body in several pieces, hence the append.
// Returning anything but the full byte count would make curl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Returns the HTTP status, or 0 when the transfer itself fails, so a check for 200 catches both.
// It adds no credentials: whatever authorises the request must be in the url.
long PlainGet(const std::string& url, std::string* body)
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    // In seconds; a peer that stops answering fails the test instead of hanging it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    long code = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    return code;
}

// An entry without a name becomes an empty string, so the result has as many elements as the walk
// had entries and its size can be checked.
std::vector<std::string> Names(const CFileInfoList& list)
{
    std::vector<std::string> names;
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    auto& l = const_cast<CFileInfoList&>(list);
    while (l.GetNext(&entry, &index))
        names.push_back(entry->iName.Value ? entry->iName.Value : "");
    return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The server is shared by a whole suite, while each test gets its own bucket, a logged-in client
// standing in that bucket, and a local folder. Tests therefore do not see each other's keys except
// as further buckets in the root.
class S3ClientPeerTest : public ::testing::Test {
protected:
    // A failed start is not reported here: its text goes to why, and SetUp then skips each test
    // with that text.
    static void StartMoto(bool authenticate)
    {
        moto = new MotoPeer();
        if (!moto->Start(authenticate)) why = moto->Error();
    }
    static void SetUpTestSuite() { StartMoto(false); }
    static void TearDownTestSuite()
    {
        delete moto;
        moto = nullptr;
    }
    void SetUp() override
    {
        if (!why.empty()) GTEST_SKIP() << why;
        static std::atomic<int> counter{0};
        // The process id keeps parallel runs apart and the counter the tests of one run, as in
        // "tarvo-4711-3".
        bucket = "tarvo-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        client = NewClient(moto->Secret());
        // MakeDir comes before the first ChangeDir, so the name makes a bucket. Inside a bucket
        // the same call makes a folder key.
        ASSERT_TRUE(client->MakeDir(bucket.c_str())) << client->iReply.Text();
        ASSERT_TRUE(client->ChangeDir(("/" + bucket).c_str()));
    }

    // The secret is a parameter so that a test can log in with a wrong one; Login still succeeds
    // then, and the refusal comes with the first request after it. The checks are EXPECT because
    // gtest's ASSERT macros need a function returning void.
    std::unique_ptr<CAmazonS3> NewClient(const std::string& secret)
    {
        auto c = std::make_unique<CAmazonS3>();
        CServerInfo info;
        info.iAddr = moto->Endpoint().c_str();
        info.iProtocol = PROTOCOL_S3;
        c->SetServerInfo(&info);
        EXPECT_TRUE(c->Connect(-1));
        // Login takes no arguments: the key id and the secret have to be in these fields before it
        // is called.
        c->iParam1 = moto->KeyId().c_str();
        c->iParam2 = secret.c_str();
        c->iParam3 = "";
        EXPECT_TRUE(c->Login());
        return c;
    }

    // Uploads content as name into the client's current folder.
    bool Upload(const std::string& name, const std::string& content)
    {
        // The number gives every upload a source of its own, up-0, up-1 and so on, which does not
        // collide with the files that tests download into the same folder.
        std::string path = local.File("up-" + std::to_string(uploads++));
        tarvo::test::WriteTextFile(path, content);
        // A writable copy of the name; snprintf would cut it after 255 bytes.
        char remote[256];
        std::snprintf(remote, sizeof remote, "%s", name.c_str());
        return client->StoreFile(path.c_str(), Text(name), remote, 0);
    }

    // Asks the server directly, past the client under test. The key goes into the address as it
    // stands, so the caller escapes it: "g copy" is asked for as "g%20copy".
    long Status(const std::string& key)
    {
        return moto->Request("HEAD", "/" + bucket + "/" + key, moto->Secret());
    }

    static MotoPeer* moto;
    // Empty while the peer has started without error.
    static std::string why;
    std::string bucket;
    std::unique_ptr<CAmazonS3> client;
    TempDir local{"tarvo-s3-local"};
    int uploads = 0;
};

MotoPeer* S3ClientPeerTest::moto = nullptr;
std::string S3ClientPeerTest::why;

// With request authentication on, moto checks version-4 signatures, but
// only of requests without a query or escapes: it refuses listings with a
// delimiter, access lists, keys with ":" and query-signed links whatever the
// signature. The behaviour tests therefore run against an instance that
// takes any signature, and these against one that checks them.
class S3SignedPeerTest : public S3ClientPeerTest {
protected:
    // Hides the base's function of the same name, which gtest would otherwise call; SetUp and
    // TearDownTestSuite are inherited unchanged.
    static void SetUpTestSuite() { StartMoto(true); }
};

} // namespace

TEST_F(S3ClientPeerTest, RootListsBucketsAndFoldersNest)
{
    ASSERT_TRUE(client->ChangeDir("/"));
    ASSERT_TRUE(client->GetListing(nullptr, nullptr, false)) << client->iReply.Text();
    std::vector<std::string> root = Names(client->iListing);
    // Only membership is checked, since buckets of earlier tests are not deleted and may be listed
    // as well.
    EXPECT_TRUE(Has(root, bucket));
    EXPECT_FALSE(Has(root, ".."));
    FileInfoClass* entry = client->iListing.FindByName(bucket.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->iAttrib & WENX_ATTR_BUCKET);

    ASSERT_TRUE(client->ChangeDir(("/" + bucket).c_str()));
    ASSERT_TRUE(client->MakeDir("marker"));
    ASSERT_TRUE(Upload("top.txt", "top"));
    // Neither "a" nor "b" exists yet, and ChangeDir accepts them all the same. They come into
    // being through the key "a/b/c" of the upload below.
    ASSERT_TRUE(client->ChangeDir("a"));
    ASSERT_TRUE(client->ChangeDir("b"));
    ASSERT_TRUE(Upload("c", "deep"));
    EXPECT_EQ(Status("a/b/c"), 200);
    // An empty folder is kept as a key ending in a slash.
    EXPECT_EQ(Status("marker/"), 200);

    ASSERT_TRUE(client->ChangeDir(("/" + bucket).c_str()));
    ASSERT_TRUE(client->GetListing(nullptr, nullptr, false)) << client->iReply.Text();
    std::vector<std::string> top = Names(client->iListing);
    for (const char* name : {"..", "marker", "top.txt", "a"})
        EXPECT_TRUE(Has(top, name)) << name;
    // No key "a/" was made, so the folder entry can only stem from the keys below it.
    EXPECT_TRUE(client->iListing.FindByName("a")->iAttrib & WENX_ATTR_FOLDER);
    EXPECT_EQ(client->iListing.FindByName("top.txt")->iSize, 3u);

    ASSERT_TRUE(client->ChangeDir("a"));
    ASSERT_TRUE(client->GetListing(nullptr, nullptr, false)) << client->iReply.Text();
    EXPECT_TRUE(Has(Names(client->iListing), "b"));
    EXPECT_TRUE(client->ChangeDirChecked(("/" + bucket + "/a").c_str(), true));        // a folder
    EXPECT_FALSE(client->ChangeDirChecked(("/" + bucket + "/top.txt").c_str(), true)); // a file
}

TEST_F(S3ClientPeerTest, ListingFollowsPages)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Upload("f" + std::to_string(i), "x"));
    // Five keys at two a page take three requests (2 + 2 + 1). A client that stopped after the
    // first would list three entries, counting "..".
    client->iPageSize = 2;
    ASSERT_TRUE(client->GetListing(nullptr, nullptr, false)) << client->iReply.Text();
    std::vector<std::string> names = Names(client->iListing);
    // The exact count also catches a key listed twice where two pages meet.
    EXPECT_EQ(names.size(), 6u); // ".." and five files
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Has(names, "f" + std::to_string(i)));
}

TEST_F(S3ClientPeerTest, DownloadResumesFromSixtyFourBytesBeforeTheEnd)
{
    std::string content = RandomBytes(1000, 7);
    ASSERT_TRUE(Upload("blob", content));
    // The local part: 100 bytes whose last 64 are wrong, so a resume that
    // starts at 36 mends them and one that starts at 100 does not.
    std::string part = content.substr(0, 36) + std::string(64, '#');
    std::string target = local.File("blob");
    tarvo::test::WriteTextFile(target, part);
    // The last argument asks for the resume. With 100 bytes present it starts at 100 - 64 = 36,
    // and the remaining 964 bytes bring the file to 1000.
    ASSERT_TRUE(client->RetrieveFile("blob", Text("blob"), Text(local.path()), "", content.size(), false,
                                     UTCDateTime{}, "", false, true))
        << client->iLastError;
    EXPECT_EQ(tarvo::test::ReadTextFile(target), content);

    // A fresh download of the whole object.
    std::string fresh = local.File("fresh");
    ASSERT_TRUE(client->RetrieveFile("blob", Text("fresh"), Text(local.path()), "", content.size(), false,
                                     UTCDateTime{}, "", false, false));
    EXPECT_EQ(tarvo::test::ReadTextFile(fresh), content);
}

TEST_F(S3ClientPeerTest, RenameKeepsTheAccessListAndFindsCopyNames)
{
    ASSERT_TRUE(Upload("f", "data"));
    ASSERT_TRUE(client->SetPermissionsOfList("f", "public"));
    ASSERT_TRUE(client->Rename("f", "g")) << client->iReply.Text();
    EXPECT_EQ(Status("f"), 404);
    // An empty preset reads the access list instead of setting it and leaves the preset's name in
    // iResultText.
    ASSERT_TRUE(client->SetPermissionsOfList("g", ""));
    // S3 gives a copied object a private access list by default, so "public" shows that the rename
    // carried the old one over.
    EXPECT_STREQ(client->iResultText.Value, "public");

    // A rename is a copy followed by a delete of the old key. Copying onto the same key and then
    // deleting it would lose the data, hence the free name.
    ASSERT_TRUE(client->Rename("g", "g")); // the same key: the copy gets a free name
    EXPECT_EQ(Status("g%20copy"), 200);
    EXPECT_EQ(Status("g"), 404);
}

// S3 has no operation that renames a prefix, so both keys are checked at the new place and at the
// old one.
TEST_F(S3ClientPeerTest, FolderRenameCopiesEveryKeyThenDeletesTheOld)
{
    ASSERT_TRUE(client->ChangeDir("dir"));
    ASSERT_TRUE(Upload("one", "1"));
    ASSERT_TRUE(Upload("two", "2"));
    ASSERT_TRUE(client->ChangeDir(("/" + bucket).c_str()));
    ASSERT_TRUE(client->GetListing(nullptr, nullptr, false)) << client->iReply.Text();
    ASSERT_TRUE(client->Rename("dir", "moved")) << client->iReply.Text();
    EXPECT_EQ(Status("moved/one"), 200);
    EXPECT_EQ(Status("moved/two"), 200);
    EXPECT_EQ(Status("dir/one"), 404);
    EXPECT_EQ(Status("dir/two"), 404);
}

TEST_F(S3ClientPeerTest, SlashInANameBecomesAColon)
{
    // Left as it is, the slash would put "name.txt" into a folder "odd".
    ASSERT_TRUE(Upload("odd/name.txt", "slash"));
    EXPECT_EQ(Status("odd:name.txt"), 200);
}

TEST_F(S3ClientPeerTest, PresetsAreSetAndRead)
{
    ASSERT_TRUE(Upload("p", "x"));
    // A new object is private by default, so "private" comes last, where it has to undo the
    // earlier presets to pass.
    for (const char* preset : {"public", "authenticated", "private"}) {
        ASSERT_TRUE(client->SetPermissionsOfList("p", preset)) << preset;
        ASSERT_TRUE(client->SetPermissionsOfList("p", ""));
        EXPECT_STREQ(client->iResultText.Value, preset);
    }
}

TEST_F(S3ClientPeerTest, BatchDeleteRemovesFilesAndFolders)
{
    ASSERT_TRUE(Upload("lone", "x"));
    ASSERT_TRUE(client->ChangeDir("tree"));
    ASSERT_TRUE(Upload("leaf", "y"));
    ASSERT_TRUE(client->ChangeDir(("/" + bucket).c_str()));
    CFileInfoList selection;
    // The cast selects the constructor taking an SListingDate; a bare nullptr would not say which
    // overload is meant.
    selection.Add(new FileInfoClass("lone", 1, 0, static_cast<const SListingDate*>(nullptr), nullptr, nullptr,
                                    nullptr));
    // "tree" has no key of its own, only "tree/leaf". The folder attribute marks it as a prefix
    // whose keys are to go.
    selection.Add(new FileInfoClass("tree", 0, WENX_ATTR_FOLDER, static_cast<const SListingDate*>(nullptr),
                                    nullptr, nullptr, nullptr));
    client->iParamList = std::make_unique<CFileInfoList>(selection);
    ASSERT_TRUE(client->DeleteList()) << client->iReply.Text();
    ASSERT_TRUE(client->GetListing(nullptr, nullptr, false)) << client->iReply.Text();
    // A folder is listed as long as a key lies below it, so ".." alone proves that the leaf is
    // gone too.
    EXPECT_EQ(Names(client->iListing), std::vector<std::string>{".."});
}

TEST_F(S3ClientPeerTest, SignedLinkFetchesTheObject)
{
    ASSERT_TRUE(Upload("shared.txt", "hello"));
    int64_t now = static_cast<int64_t>(tarvo::foundation::Clock::Current().Now());
    // The expiry is a point in time in seconds, here ten minutes ahead, not a duration.
    std::string url = client->MakeSignedUrl(("/" + bucket + "/shared.txt").c_str(), now + 600);
    ASSERT_FALSE(url.empty());
    std::string body;
    EXPECT_EQ(PlainGet(url, &body), 200);
    EXPECT_EQ(body, "hello");

    // An expiry already past gives an empty string instead of a dead link.
    EXPECT_TRUE(client->MakeSignedUrl(("/" + bucket + "/shared.txt").c_str(), now - 1).empty());
}

TEST_F(S3SignedPeerTest, WrongSecretIsRefused)
{
    auto wrong = NewClient("not-the-secret");
    // Listing the buckets needs no delimiter, so it is a request whose signature moto really
    // checks.
    ASSERT_TRUE(wrong->ChangeDir("/"));
    EXPECT_FALSE(wrong->GetListing(nullptr, nullptr, false));
    EXPECT_EQ(wrong->iLastError, FtpReplyErr);
    // The reply is "Error" followed by S3's error code, which tells a bad signature from other
    // refusals.
    EXPECT_STREQ(wrong->iReply.Text(), "ErrorSignatureDoesNotMatch");
}

TEST_F(S3SignedPeerTest, SignedRequestsAreAccepted)
{
    ASSERT_TRUE(Upload("signed.bin", RandomBytes(5000, 3))) << client->iReply.Text();
    ASSERT_TRUE(client->RetrieveFile("signed.bin", Text("signed.bin"), Text(local.path()), "", 5000, false,
                                     UTCDateTime{}, "", false, false))
        << client->iReply.Text();
    EXPECT_EQ(tarvo::test::ReadTextFile(local.File("signed.bin")), RandomBytes(5000, 3));
    ASSERT_TRUE(client->ChangeDir("/"));
    ASSERT_TRUE(client->GetListing(nullptr, nullptr, false)) << client->iReply.Text();
    EXPECT_TRUE(Has(Names(client->iListing), bucket));
}
