// The WebDAV client against plain-HTTP servers on loopback (Apache with
// mod_dav, lighttpd with mod_webdav): Basic only with the record's
// permission, named as the server editor labels it; an address without a
// scheme that reaches an HTTP server through TLS; doubled slashes in the
// address's path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CServerInfo.h"
#include "PeerUtil.h"
#include "WebDavPeer.h"
#include "WebdavFixture.h"

namespace tarvo::test {
namespace {

// The client is not part of this fixture. Each test makes its own after it has set up the record,
// and some need several with different settings.
class WebdavPlainHttpPeerTest : public testing::TestWithParam<WebDavPeerKind> {
protected:
    void SetUp() override
    {
        std::string why;
        if (!WebDavPeer::Available(GetParam(), &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(peer.Start()) << peer.Error(); // Basic
        record.iProtocol = PROTOCOL_WEBDAV;
    }
    // Returns the text a user would see for the client's last error, as UTF-8.
    std::string ErrorText(WebdavFixture& f)
    {
        CString text;
        f.Client().GetErrorText(text);
        return PStringToUTF8(text.Get());
    }

    WebDavPeer peer{GetParam()};
    CServerInfo record;
};

TEST_P(WebdavPlainHttpPeerTest, BasicOnHttpGoesWithTheRecordsPermissionAndTheRefusalNamesIt)
{
    {
        // The block ends this client before the record is changed, so the second half starts with
        // a new one. Connect works without the permission; the refusal comes in Login, before the
        // listing.
        WebdavFixture f;
        f.Client().SetServerInfo(&record);
        ASSERT_TRUE(f.Connect(peer.Url())) << f.TraceText();
        EXPECT_FALSE(f.Login(peer.User(), peer.Password()));
        EXPECT_EQ(f.Client().iLastError, FtpLogin5Err) << f.TraceText();
        const std::string text = ErrorText(f);
        // The label is looked for with its quotation marks, which ties the message to the exact
        // wording of the editor's option.
        EXPECT_NE(text.find(std::string("\"") + kDavClearTextLabel + "\""), std::string::npos) << text;
    }
    record.iProtC = true;
    WebdavFixture f;
    f.Client().SetServerInfo(&record);
    ASSERT_TRUE(f.Connect(peer.Url()) && f.Login(peer.User(), peer.Password())) << f.TraceText();
    ASSERT_TRUE(peer.WriteFile("a.txt", "hello"));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"a.txt"}));
}

TEST_P(WebdavPlainHttpPeerTest, AnAddressWithoutASchemeSaysTheTlsHandshakeFailed)
{
    WebdavFixture f;
    f.Client().SetServerInfo(&record);
    // The port speaks plain HTTP, but without a scheme the client begins with TLS, and the
    // server's reply is no handshake.
    EXPECT_FALSE(f.Connect("127.0.0.1:" + std::to_string(peer.Port())));
    EXPECT_EQ(f.Client().iLastError, FtpAuthErr) << f.TraceText();
    const std::string text = ErrorText(f);
    EXPECT_NE(text.find("TLS handshake"), std::string::npos) << text;
    EXPECT_NE(text.find("plain HTTP"), std::string::npos) << text;
    // The same error code also stands for a refused certificate. The text must not suggest a
    // problem with the login here.
    EXPECT_EQ(text.find("Authentication"), std::string::npos) << text;
}

TEST_P(WebdavPlainHttpPeerTest, DoubledSlashesInTheAddressGoAsOne)
{
    ASSERT_TRUE(peer.MakeDir("dav"));
    ASSERT_TRUE(peer.WriteFile("dav/b.txt", "hello"));
    record.iProtC = true;
    // Doubled slashes in front, behind, and in front with no final slash: all three have to end up
    // as \"/dav/\".
    for (const char* path : {"//dav/", "/dav//", "//dav"}) {
        WebdavFixture f;
        f.Client().SetServerInfo(&record);
        ASSERT_TRUE(f.Connect(peer.Url() + path) && f.Login(peer.User(), peer.Password())) << f.TraceText();
        ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
        EXPECT_EQ(f.Client().iLastError, FtpNoErr) << path << f.TraceText();
        EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"b.txt"})) << path;
        EXPECT_EQ(f.Client().iCollectionPath, "/dav/") << path;
        int requests = 0;
        for (const std::string& line : f.Owner().trace) {
            // rfind with position 0 matches only at the start of the line. Other trace lines are
            // passed over, as they may rightly hold \"//\", for instance in a full address.
            if (line.rfind("OPTIONS ", 0) != 0 && line.rfind("PROPFIND ", 0) != 0) continue;
            ++requests;
            EXPECT_EQ(line.find("//"), std::string::npos) << path << ": " << line;
        }
        // Without this the loop would also pass if no request line had been found.
        EXPECT_GE(requests, 2) << f.TraceText();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, WebdavPlainHttpPeerTest,
                         testing::Values(WebDavPeerKind::Apache, WebDavPeerKind::Lighttpd),
                         [](const testing::TestParamInfo<WebDavPeerKind>& info) {
                             return std::string(WebDavPeer::KindName(info.param));
                         });

} // namespace
} // namespace tarvo::test
