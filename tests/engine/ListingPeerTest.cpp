// Listings from the real servers on loopback: a folder with a hidden file,
// a subfolder, links to a folder and to a file, and a non-ASCII name, listed
// with the LIST command and as a subfolder, links resolved by the server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "FtpClientFixture.h"
#include "FtpPeer.h"
#include "ListingParser.h"
#include "PeerUtil.h"
#include "TextConversion.h"

namespace tarvo::test {
namespace {

// Supplies the engine settings these tests depend on: links are listed, and the server is asked
// what they point to unless a test sets resolveLinks to false.
class LinkProvider : public TestEngineProvider {
public:
    bool ShowAlias() const override { return true; }
    bool ResolveLinks() const override { return resolveLinks; }
    std::string CachesFolder() const override { return caches.path(); }
    bool resolveLinks = true;
    TempDir caches{"tarvo-listing-cache"};
};

class ListingPeerTest : public testing::TestWithParam<FtpPeerKind> {
protected:
    void SetUp() override
    {
        // Stored before anything can skip or fail, because TearDown runs in those cases too and
        // puts this provider back.
        previous = InstallEngineProvider(&provider);
        provider.showHidden = true;
        std::string why;
        // A server that cannot be started on this machine skips the test instead of failing it.
        if (!f.StartPeer(GetParam(), nullptr, &why)) GTEST_SKIP() << why;
        FtpPeer& peer = *f.Peer();
        ASSERT_TRUE(peer.WriteFile("a.txt", "hello"));
        ASSERT_TRUE(peer.WriteFile(".hidden", "secret"));
        ASSERT_TRUE(peer.MakeDir("sub"));
        ASSERT_TRUE(peer.WriteFile("sub/inner.txt", "in"));
        ASSERT_TRUE(peer.WriteFile("\xc3\xa9t\xc3\xa9.txt", "summer"));
        MakeLink("sub", "docs");
        MakeLink("a.txt", "alias.txt");
        ASSERT_TRUE(f.ConnectAndLogin(false)) << f.TraceText();
        c().iNames.UseProcessUTF8();
    }
    void TearDown() override
    {
        c().iNames.UseNone();
        InstallEngineProvider(previous);
    }
    // The target is written into the link as given. A relative one such as "sub" also works when
    // the server shows its root folder as "/". A failed ASSERT in here leaves this helper alone,
    // and SetUp goes on.
    void MakeLink(const char* target, const char* name)
    {
        const std::string path = f.Peer()->RootDir() + "/" + name;
        ASSERT_EQ(symlink(target, path.c_str()), 0);
        const TestAccount& account = GetTestAccount();
        // lchown changes the owner of the link itself; chown would follow it and change the
        // target.
        ASSERT_EQ(lchown(path.c_str(), account.uid, account.gid), 0);
    }
    ROzoClient& c() { return f.Client(); }

    // Members are destroyed in reverse order, so the client in f is gone before the provider it
    // may have used.
    LinkProvider provider;
    IEngineProvider* previous = nullptr;
    FtpClientFixture f;
};

TEST_P(ListingPeerTest, ListsTheFixtureTree)
{
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    ASSERT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    CFileInfoList& list = c().iListing;
    EXPECT_EQ(c().iListingStyle, WENX_LIST_UNIX);

    const FileInfoClass* file = list.FindByName("a.txt");
    ASSERT_NE(file, nullptr) << f.TraceText();
    EXPECT_EQ(file->iSize, 5u);
    EXPECT_EQ(file->iAttrib, 0u);
    // The exact time depends on when the test wrote the file, so it is enough that one was read.
    EXPECT_FALSE(file->iTime.IsZero());

    const FileInfoClass* hidden = list.FindByName(".hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->iAttrib, WENX_ATTR_HIDDEN);

    const FileInfoClass* sub = list.FindByName("sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->iAttrib, WENX_ATTR_FOLDER);
    EXPECT_EQ(sub->iSize, 0u);

    const FileInfoClass* accented = list.FindByName("\xc3\xa9t\xc3\xa9.txt");
    ASSERT_NE(accented, nullptr);
    // Each accented letter takes two bytes in UTF-8. The name is 9 bytes long but 7 characters,
    // which shows that it was decoded and not copied byte by byte.
    EXPECT_EQ(accented->DisplayName().GetLength(), 7);

    // Links: the one to a folder became a folder, the one to a file did not;
    // both keep only their own names.
    const FileInfoClass* docs = list.FindByName("docs");
    ASSERT_NE(docs, nullptr) << f.TraceText();
    EXPECT_EQ(docs->iAttrib, WENX_ATTR_LINK | WENX_ATTR_FOLDER);
    const FileInfoClass* alias = list.FindByName("alias.txt");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->iAttrib, WENX_ATTR_LINK);

    EXPECT_EQ(list.FindByName("."), nullptr);
    EXPECT_EQ(list.FindByName(".."), nullptr);
    // Resolving went back to where the listing started.
    EXPECT_STREQ(c().iCurrentDir.Value, "/");
}

// The folder to list is handed over in iParam1, and the entries go to a list of the caller instead
// of iListing.
TEST_P(ListingPeerTest, ListsASubfolderAndStaysWhereItWas)
{
    c().iParam1 = "sub";
    CFileInfoList list;
    ASSERT_TRUE(c().GetListingOfFolder(&list, false)) << f.TraceText();
    f.Pump();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_NE(list.FindByName("inner.txt"), nullptr);
    XString where("");
    // Drops the folder the client remembers, so that the check below does not rest on an old
    // value.
    c().ForgetCurrentDir();
    ASSERT_TRUE(c().GetCurrentDir(&where));
    EXPECT_STREQ(where.Value, "/");
}

TEST_P(ListingPeerTest, WithoutResolvingLinksStayLinks)
{
    // Must be set before the command runs. Each test has its own provider, so the change does not
    // reach the others.
    provider.resolveLinks = false;
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    const FileInfoClass* docs = c().iListing.FindByName("docs");
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->iAttrib, WENX_ATTR_LINK);
}

// Runs each of the three tests above against each of the three servers, nine in all.
INSTANTIATE_TEST_SUITE_P(Servers, ListingPeerTest,
                         testing::Values(FtpPeerKind::Vsftpd, FtpPeerKind::Proftpd, FtpPeerKind::PureFtpd),
                         [](const testing::TestParamInfo<FtpPeerKind>& info) {
                             std::string name = FtpPeer::KindName(info.param);
                             // GoogleTest allows just letters, digits and underscores in these
                             // names, so hyphens are taken out.
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

} // namespace
} // namespace tarvo::test
