// The WebDAV client against real servers on loopback (Apache with mod_dav,
// lighttpd with mod_webdav): login with Basic and Digest, listings with
// non-ASCII and space names, folder commands, downloads and uploads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CServerInfo.h"
#include "DBOfflineBrowser.h"
#include "PeerUtil.h"
#include "TestCA.h"
#include "net/CTlsTrust.h"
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
        if (!WebDavPeer::Available(GetParam().kind, &why)) GTEST_SKIP() << why;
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
    FileInfoClass* Find(const std::string& name) { return c().iListing.FindByName(name.c_str()); }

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
    EXPECT_STREQ(c().iHostAddressText, "127.0.0.1");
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

TEST_P(WebdavPeerTest, MakesRenamesMovesAndDeletes)
{
    ASSERT_TRUE(peer.MakeDir("tree"));
    ASSERT_TRUE(peer.MakeDir("tree/inner"));
    ASSERT_TRUE(peer.WriteFile("tree/inner/deep.txt", "deep"));
    ASSERT_TRUE(peer.WriteFile("a.txt", "a"));
    ASSERT_TRUE(peer.WriteFile("b.txt", "b"));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();

    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "neu ä"));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(peer.Exists("neu ä"));
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "neu ä"));
    EXPECT_EQ(c().iLastError, FtpDirExistErr) << "MKCOL of an existing collection: " << f.TraceText();

    // Rename: old name, new name, then the folder's listing.
    ASSERT_TRUE(List());
    std::vector<FileInfoClass> rename = {Entry("a.txt", 0), Entry("c d.txt", 0)};
    FileInfoClass* e = nullptr;
    for (int32_t i = 0; c().iListing.GetNext(&e, &i);)
        rename.push_back(*e);
    ASSERT_TRUE(f.RunList(WENX_CMD_RENAME, rename));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_TRUE(peer.Exists("c d.txt"));
    EXPECT_FALSE(peer.Exists("a.txt"));

    // Renaming onto a present name sends nothing.
    ASSERT_TRUE(
        f.RunList(WENX_CMD_RENAME, {Entry("b.txt", 0), Entry("tree", 0), Entry("tree", WENX_ATTR_FOLDER)}));
    EXPECT_EQ(c().iLastError, FtpFileExistErr);
    EXPECT_TRUE(peer.Exists("b.txt"));

    // Move two entries into a subfolder.
    ASSERT_TRUE(f.RunList(WENX_CMD_MOVE, {Entry("neu ä", 0), Entry("b.txt", 0), Entry("c d.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("neu ä/b.txt"), "b");
    EXPECT_EQ(peer.ReadFile("neu ä/c d.txt"), "a");

    // And back: from a folder given by its path into the current one.
    ASSERT_TRUE(f.RunList(WENX_CMD_MOVE, {Entry("/neu ä", 1), Entry("b.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("b.txt"), "b");
    EXPECT_FALSE(peer.Exists("neu ä/b.txt"));

    // A folder is renamed as a collection.
    ASSERT_TRUE(f.RunList(WENX_CMD_RENAME, {Entry("neu ä", WENX_ATTR_FOLDER), Entry("renamed", 0)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("renamed/c d.txt"), "a");

    // A recursive delete is one DELETE of the folder.
    ASSERT_TRUE(f.RunList(WENX_CMD_REMOVE, {Entry("tree", WENX_ATTR_FOLDER)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_FALSE(peer.Exists("tree"));
    ASSERT_TRUE(f.RunList(WENX_CMD_REMOVE, {Entry("missing.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
}

TEST_P(WebdavPeerTest, DownloadsAndUploadsFilesAndFolders)
{
    const std::string big(300000, 'z');
    ASSERT_TRUE(peer.MakeDir("dl"));
    ASSERT_TRUE(peer.MakeDir("dl/sub folder"));
    ASSERT_TRUE(peer.WriteFile("dl/sub folder/ü.bin", big));
    ASSERT_TRUE(peer.WriteFile("dl/top.txt", "top"));
    const std::string longName = std::string(250, 'n'); // the partial file's marks must still fit
    ASSERT_TRUE(peer.WriteFile("dl/" + longName, "long"));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();

    CFileInfoList list;
    FileInfoClass* header = new FileInfoClass();
    header->iPath = local.path().c_str();
    header->iSize = 2;
    list.Add(header);
    list.Add(new FileInfoClass("dl", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list, 120));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(local.File("dl/top.txt")), "top");
    EXPECT_EQ(ReadTextFile(local.File("dl/" + longName)), "long");
    EXPECT_TRUE(ReadTextFile(local.File("dl/sub folder/ü.bin")) == big);
    EXPECT_EQ(c().iCollectionPath, "/") << "the walk returns to the folder it started in";

    // Upload the tree back under another name (without the long name, which
    // lighttpd cannot store: its own partial file's name is too long).
    unlink(local.File("dl/" + longName).c_str());
    ASSERT_TRUE(peer.MakeDir("up"));
    CFileInfoList up;
    up.Add(new FileInfoClass("/up", 2, 0x100, UTCDateTime{}, nullptr, nullptr, nullptr));
    const std::string folder = local.File("dl");
    up.Add(new FileInfoClass(folder.c_str(), "dl", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, 0));
    ASSERT_TRUE(f.Run(WENX_CMD_PUT, &up, 120));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("up/dl/top.txt"), "top");
    EXPECT_TRUE(peer.ReadFile("up/dl/sub folder/ü.bin") == big) << f.TraceText();
}

TEST_P(WebdavPeerTest, AMissingFileNeverLandsInTheLocalFile)
{
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    ASSERT_TRUE(WriteTextFile(local.File("keep.txt"), "mine"));
    CFileInfoList list;
    FileInfoClass* header = new FileInfoClass();
    header->iPath = local.path().c_str();
    header->iSize = 2;
    list.Add(header);
    list.Add(new FileInfoClass("gone.txt", 10, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list));
    EXPECT_NE(f.TraceText().find(" 404 "), std::string::npos) << f.TraceText();
    struct stat st {};
    EXPECT_NE(lstat(local.File("gone.txt").c_str(), &st), 0) << "no error page in a new file";
    EXPECT_EQ(ReadTextFile(local.File("keep.txt")), "mine");

    // Replacing a present file with one that is missing on the server keeps
    // the present one whole.
    CFileInfoList replace;
    FileInfoClass* head = new FileInfoClass();
    head->iPath = local.path().c_str();
    head->iSize = 2;
    replace.Add(head);
    replace.Add(new FileInfoClass("keep.txt", 10, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &replace));
    EXPECT_EQ(ReadTextFile(local.File("keep.txt")), "mine") << f.TraceText();
}

TEST_P(WebdavPeerTest, AWrongPasswordFailsTheFirstListing)
{
    ASSERT_TRUE(f.Connect(peer.Url()));
    ASSERT_TRUE(f.Login(peer.User(), "not the password"));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(c().iLastError, FtpConnErr) << f.TraceText();
    EXPECT_FALSE(c().iConnected.Get());
    EXPECT_EQ(c().iBaseUrl, peer.Url()) << "the probes leave the address as it was";
}

TEST_P(WebdavPeerTest, TheOfflineCacheSparesTheListing)
{
    ASSERT_TRUE(peer.WriteFile("cached.txt", "1"));
    c().SetOfflineBrowser(new DBOfflineBrowser(true));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    ASSERT_TRUE(List());
    ASSERT_TRUE(peer.WriteFile("later.txt", "2"));
    const size_t before = f.TraceText().size();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, "O"));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_EQ(f.TraceText().substr(before).find("PROPFIND"), std::string::npos) << "listed from the cache";
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"cached.txt"}));
    ASSERT_TRUE(List());
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"cached.txt", "later.txt"}));

    // A change made through the client drops the folder's cached listing.
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "made"));
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, "O"));
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"cached.txt", "later.txt", "made"}));
}

TEST_P(WebdavPeerTest, ADownloadResumesWithARange)
{
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(peer.WriteFile("resume.bin", content));
    ASSERT_TRUE(WriteTextFile(local.File("resume.bin"), content.substr(0, 7000)));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    CFileInfoList list;
    FileInfoClass* header = new FileInfoClass();
    header->iPath = local.path().c_str();
    header->iSize = 2;
    list.Add(header);
    list.Add(new FileInfoClass("resume.bin", content.size(), 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    // The present local file is resumed.
    f.Owner().answerer = [](const DavQuestion& q) { return q.code == FtpFileExistErr ? 64u : 1u; };
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list));
    EXPECT_EQ(f.QuestionCount(FtpFileExistErr), 1);
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_NE(f.TraceText().find(" 206 "), std::string::npos) << f.TraceText();
    EXPECT_TRUE(ReadTextFile(local.File("resume.bin")) == content);
}

TEST_P(WebdavPeerTest, NamesWithReservedCharactersRoundTrip)
{
    // Each name is escaped once on the way out and unescaped once on the way
    // back, whatever it holds.
    const std::vector<std::string> names = {"a#b", "100%", "x?y", "p%41q", "semi;colon", "ü ö+&="};
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    for (const auto& name : names) {
        ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, name.c_str()));
        EXPECT_EQ(c().iLastError, FtpNoErr) << name << "\n" << f.TraceText();
        EXPECT_TRUE(peer.Exists(name)) << name;
    }
    ASSERT_TRUE(List()) << f.TraceText();
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(f.ListingNames(), sorted);
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "p%41q"));
    ASSERT_TRUE(List()) << f.TraceText();
    EXPECT_TRUE(f.ListingNames().empty());
    EXPECT_NE(Find(".."), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Servers, WebdavPeerTest,
                         testing::Values(PeerCase{WebDavPeerKind::Apache, WebDavAuth::Basic},
                                         PeerCase{WebDavPeerKind::Apache, WebDavAuth::Digest},
                                         PeerCase{WebDavPeerKind::Lighttpd, WebDavAuth::Basic},
                                         PeerCase{WebDavPeerKind::Lighttpd, WebDavAuth::Digest}),
                         CaseName);

// HTTPS on Apache with certificates of the test CA, through the engine's
// certificate trust. The test CA is a trusted root for the process from here
// on; the other certificates fail the check and are put to the user.
class WebdavTlsPeerTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!WebDavPeer::Available(WebDavPeerKind::Apache, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(ca.ok()) << ca.error();
        ASSERT_TRUE(CTlsTrust::Shared().AddCaFile(ca.CAFile()));
    }
    // Connect, login and list over HTTPS; the owner answers the certificate
    // question with `answer`.
    bool ListOver(WebDavPeer& peer, WebdavFixture& f, uint32_t answer)
    {
        f.Owner().answerer = [answer](const DavQuestion& q) { return q.code == FtpAuthErr ? answer : 1u; };
        return f.Connect(peer.Url()) && f.Login(peer.User(), peer.Password()) && f.Run(WENX_CMD_LIST, "") &&
               f.Client().iLastError == FtpNoErr;
    }
    const TestCA& ca = TestCA::Shared();
};

TEST_F(WebdavTlsPeerTest, ATrustedCertificateCarriesBasicWithoutTheOptIn)
{
    WebDavPeer peer(WebDavPeerKind::Apache);
    ASSERT_TRUE(peer.Start({WebDavAuth::Basic, ca.Good().chainFile, ca.Good().keyFile})) << peer.Error();
    ASSERT_TRUE(peer.WriteFile("secret.txt", "s"));
    WebdavFixture f;
    ASSERT_TRUE(ListOver(peer, f, 2)) << f.TraceText();
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"secret.txt"}));
    EXPECT_EQ(f.QuestionCount(FtpAuthErr), 0);
}

TEST_F(WebdavTlsPeerTest, AnUntrustedCertificateIsAskedAboutAndRemembered)
{
    for (const TestCertificate* certificate : {&ca.WrongName(), &ca.SelfSigned()}) {
        WebDavPeer peer(WebDavPeerKind::Apache);
        ASSERT_TRUE(peer.Start({WebDavAuth::Basic, certificate->chainFile, certificate->keyFile}))
            << peer.Error();
        ASSERT_EQ(peer.Url().compare(0, 8, "https://"), 0);
        {
            // Refused: the error says why.
            WebdavFixture f;
            f.Owner().answerer = [](const DavQuestion&) { return 2u; };
            EXPECT_FALSE(f.Connect(peer.Url()));
            EXPECT_EQ(f.Client().iLastError, FtpAuthErr) << f.TraceText();
            ASSERT_EQ(f.QuestionCount(FtpAuthErr), 1);
            EXPECT_NE(f.Owner().questions.back().text.find("SHA-256 fingerprint: "), std::string::npos);
        }
        {
            // Approved, and remembered for this host and port.
            WebdavFixture f;
            ASSERT_TRUE(ListOver(peer, f, 1)) << f.TraceText();
            ASSERT_EQ(f.QuestionCount(FtpAuthErr), 1);
            const std::string text = f.Owner().questions.back().text;
            const std::string fingerprint = text.substr(text.find("fingerprint: ") + 13);
            EXPECT_TRUE(
                CTlsApprovals::IsApproved("127.0.0.1", static_cast<uint16_t>(peer.Port()), fingerprint));
            EXPECT_NE(ReadTextFile(CTlsApprovals::StorePath()).find(fingerprint), std::string::npos);
        }
    }
}
} // namespace
} // namespace tarvo::test
