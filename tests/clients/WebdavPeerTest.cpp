// The WebDAV client against real servers on loopback (Apache with mod_dav,
// lighttpd with mod_webdav): login with Basic and Digest, listings with
// non-ASCII and space names, folder commands, downloads and uploads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "CServerInfo.h"
#include "DBOfflineBrowser.h"
#include "PeerUtil.h"
#include "WebDavPeer.h"
#include "WebdavFixture.h"

namespace tarvo::test {
namespace {

struct PeerCase {
    WebDavPeerKind kind;
    WebDavAuth auth;
};

std::string CaseName(const testing::TestParamInfo<PeerCase>& info)
{
    return std::string(WebDavPeer::KindName(info.param.kind)) +
           (info.param.auth == WebDavAuth::Digest ? "_digest" : "_basic");
}

class WebdavPeerTest : public testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override
    {
        std::string why;
        if (!WebDavPeer::Available(GetParam().kind, &why))
            GTEST_SKIP() << why;
        WebDavPeerOptions options;
        options.auth = GetParam().auth;
        ASSERT_TRUE(peer.Start(options)) << peer.Error();
        // Basic over plain HTTP is the record's opt-in.
        record.iProtC = GetParam().auth == WebDavAuth::Basic;
        record.iProtocol = PROTOCOL_WEBDAV;
        f.Client().SetServerInfo(&record);
    }
    bool ConnectAndLogin(const std::string& path = "")
    {
        return f.Connect(peer.Url() + path) && f.Login(peer.User(), peer.Password());
    }
    bool List() { return f.Run(WENX_CMD_LIST, "") && f.Client().iLastError == FtpNoErr; }
    WebDav& c() { return f.Client(); }
    static FileInfoClass Entry(const char* name, uint32_t attrib, uint64_t size = 0)
    {
        return FileInfoClass(name, size, attrib, UTCDateTime{}, nullptr, nullptr, nullptr);
    }
    FileInfoClass* Find(const std::string& name)
    {
        return c().iListing.FindByName(name.c_str());
    }

    WebDavPeer peer{GetParam().kind};
    CServerInfo record;
    WebdavFixture f;
    TempDir local{"tarvo-dav-local"};
};

TEST_P(WebdavPeerTest, ListsATreeWithSpacesAndNonAsciiNames)
{
    ASSERT_TRUE(peer.MakeDir("Ordner mit Leerzeichen"));
    ASSERT_TRUE(peer.WriteFile("Ordner mit Leerzeichen/Grüße 100%.txt", "hallo"));
    ASSERT_TRUE(peer.WriteFile("plain.txt", std::string(1234, 'x')));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    ASSERT_TRUE(List()) << f.TraceText();
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"Ordner mit Leerzeichen", "plain.txt"}));
    ASSERT_NE(Find("plain.txt"), nullptr);
    EXPECT_EQ(Find("plain.txt")->iSize, 1234u);
    EXPECT_FALSE(Find("plain.txt")->iTime.IsZero());
    ASSERT_NE(Find("Ordner mit Leerzeichen"), nullptr);
    EXPECT_NE(Find("Ordner mit Leerzeichen")->iAttrib & WENX_ATTR_FOLDER, 0u);

    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "Ordner mit Leerzeichen"));
    EXPECT_EQ(c().iCollectionPath, "/Ordner mit Leerzeichen/");
    ASSERT_TRUE(List()) << f.TraceText();
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"Grüße 100%.txt"}));
    EXPECT_NE(Find(".."), nullptr) << "a subfolder's listing leads to its parent";
}

INSTANTIATE_TEST_SUITE_P(Servers, WebdavPeerTest,
                         testing::Values(PeerCase{WebDavPeerKind::Apache, WebDavAuth::Basic},
                                         PeerCase{WebDavPeerKind::Apache, WebDavAuth::Digest},
                                         PeerCase{WebDavPeerKind::Lighttpd, WebDavAuth::Basic},
                                         PeerCase{WebDavPeerKind::Lighttpd, WebDavAuth::Digest}),
                         CaseName);

}  // namespace
}  // namespace tarvo::test
