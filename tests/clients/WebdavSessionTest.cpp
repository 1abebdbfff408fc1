// The session state of the WebDAV client: the addresses made at connect and
// the path arithmetic of folder changes, which sends nothing.
#include <gtest/gtest.h>

#include <string>

#include "WebdavFixture.h"
#include "HttpStub.h"

namespace tarvo::test {
namespace {

// The paths are set by hand, so no server is needed. A relative name is added to the collection,
// an absolute one replaces it, and ".." takes one segment off: from "/a/", "b/../c" gives "/a/c/".
// Surplus ".." steps stop at "/" or at the login folder.
TEST(WebdavSessionTest, FolderChangesAreArithmeticOnTheCollection)
{
    const struct {
        const char* from;
        const char* login;
        const char* name;
        const char* collection;
        const char* folder;
    } cases[] = {
        {"/a/", "", "sub", "/a/sub/", "sub"},
        {"/", "", "/x/y", "/x/y/", "y"},
        {"/a/b/", "", "..", "/a/", "a"},
        {"/", "", "..", "/", "/"},
        {"/", "dav/", "dav", "/dav/", "dav"},
        {"/dav/", "dav/", "..", "/dav/", "dav"}, // not above the login folder
        {"/a/", "", "../../..", "/", "/"},
        {"/a/", "", "b/../c", "/a/c/", "c"},
        {"/a/", "", "with space", "/a/with space/", "with space"},
    };
    for (const auto& c : cases) {
        WebdavFixture f;
        WebDav& client = f.Client();
        client.iCollectionPath = c.from;
        client.iLoginPath = c.login;
        // True comes back even when the folder stays the same, as for ".." at "/", so the result
        // does not tell whether the client moved.
        ASSERT_TRUE(client.ChangeDir(c.name)) << c.name;
        EXPECT_EQ(client.iCollectionPath, c.collection) << c.from << " + " << c.name;
        EXPECT_EQ(client.iFolderName, c.folder) << c.from << " + " << c.name;
        EXPECT_EQ(client.iPrevPath, c.from);
        EXPECT_STREQ(client.iCurrentDir.Value, c.collection);
    }
}

TEST(WebdavSessionTest, ConnectMakesTheAddressesAndKeepsThePort)
{
    HttpStub stub([](const StubRequest&) { return HttpAnswer("200 OK"); });
    ASSERT_TRUE(stub.Start());
    {
        WebdavFixture f;
        ASSERT_TRUE(f.Connect(stub.Url() + "/dav/files")) << f.TraceText();
        const WebDav& c = f.Client();
        EXPECT_EQ(c.iBaseUrl, stub.Url());
        // One address in three forms: the collection has a slash at both ends, the login path only
        // at its end, the folder name at neither. Unlike after ChangeDir, the name holds the whole
        // path and not just its last segment.
        EXPECT_EQ(c.iCollectionPath, "/dav/files/");
        EXPECT_EQ(c.iLoginPath, "dav/files/");
        EXPECT_EQ(c.iFolderName, "dav/files");
        EXPECT_EQ(stub.Requests().back().path, "/dav/files/");
    }
    {
        // A bare host means HTTPS: the plain stub cannot answer it.
        WebdavFixture f;
        // The stub still counts the requests of the block above, so only the difference tells
        // whether this connect reached it.
        const size_t before = stub.RequestCount();
        EXPECT_FALSE(f.Connect("127.0.0.1:" + std::to_string(stub.Port())));
        EXPECT_NE(f.TraceText().find("Connecting 127.0.0.1:"), std::string::npos);
        EXPECT_EQ(f.Client().iBaseUrl.compare(0, 8, "https://"), 0) << f.Client().iBaseUrl;
        EXPECT_EQ(stub.RequestCount(), before) << "no plain request was made";
        EXPECT_NE(f.Client().iLastError, FtpNoErr);
    }
    {
        WebdavFixture f;
        // A scheme other than HTTP or HTTPS fails at connect with the server error.
        EXPECT_FALSE(f.Connect("ftp://127.0.0.1/"));
        EXPECT_EQ(f.Client().iLastError, FtpSrvErr);
    }
}

} // namespace
} // namespace tarvo::test
