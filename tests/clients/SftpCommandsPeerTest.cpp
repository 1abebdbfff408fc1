// SFTP folder and file commands against sshd and proftpd: listing, make,
// rename, delete (recursive, links as links), permissions and sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "SftpClientFixture.h"

namespace tarvo::test {
namespace {

class SftpCommands : public ::testing::TestWithParam<SshPeerKind> {
protected:
    void SetUp() override
    {
        std::string why;
        SshPeerOptions options;
        options.kind = GetParam();
        if (!f.StartPeer(options, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(f.ConnectAndLogin()) << f.TraceText();
        f.Client().iShowHidden = 1;
        f.Client().iShowLinks = 1;
        f.Client().iResolveLinks = 0;
    }
    bool Exists(const std::string& rel)
    {
        struct stat st {};
        return lstat((f.Peer().RootDir() + "/" + rel).c_str(), &st) == 0;
    }
    FileInfoClass* Entry(const std::string& name)
    {
        FileInfoClass* entry = nullptr;
        for (int32_t index = 0; f.Client().iListing.GetNext(&entry, &index);)
            if (entry != nullptr && entry->iName.Value != nullptr && name == entry->iName.Value) return entry;
        return nullptr;
    }
    static FileInfoClass* Item(const char* name, uint32_t attrib = 0)
    {
        return new FileInfoClass(name, 0, attrib, UTCDateTime{}, nullptr, nullptr, nullptr);
    }
    SftpClientFixture f;
};

TEST_P(SftpCommands, ListingShowsHiddenLinksAndNonAsciiNamesFromAttributes)
{
    const std::string root = f.Peer().RootDir();
    ASSERT_TRUE(f.Peer().WriteFile(".hidden", "h"));
    ASSERT_TRUE(f.Peer().WriteFile("Grüße ñ 日本.txt", "0123456789"));
    ASSERT_TRUE(f.Peer().WriteFile("name with  spaces", "x"));
    ASSERT_TRUE(f.Peer().MakeDir("folder"));
    ASSERT_EQ(symlink("folder", (root + "/link").c_str()), 0);
    ASSERT_EQ(lchown((root + "/link").c_str(), GetTestAccount().uid, GetTestAccount().gid), 0);

    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    auto names = f.ListingNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "Grüße ñ 日本.txt", "folder", "link",
                                               "name with  spaces"}));
    ASSERT_NE(Entry("Grüße ñ 日本.txt"), nullptr);
    EXPECT_EQ(Entry("Grüße ñ 日本.txt")->iSize, 10u);
    EXPECT_NE(Entry(".hidden")->iAttrib & WENX_ATTR_HIDDEN, 0u);
    EXPECT_NE(Entry("folder")->iAttrib & WENX_ATTR_FOLDER, 0u);
    EXPECT_NE(Entry("link")->iAttrib & WENX_ATTR_LINK, 0u);
    EXPECT_EQ(std::string(Entry("folder")->iPerm.Get()).substr(0, 1), "d");
    // Entries of one listing share their owner and group texts, whose values stay right.
    EXPECT_TRUE(Entry(".hidden")->iUser.SharesWith(Entry("name with  spaces")->iUser));
    EXPECT_EQ(Entry(".hidden")->iUser, std::to_string(GetTestAccount().uid).c_str());
    EXPECT_TRUE(Entry(".hidden")->iGroup.SharesWith(Entry("folder")->iGroup));

    // Hidden entries stay out when they are not to be shown.
    f.Client().iShowHidden = 0;
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
    EXPECT_EQ(Entry(".hidden"), nullptr);
    EXPECT_NE(Entry("folder"), nullptr);
}

TEST_P(SftpCommands, MakeRenameAndSize)
{
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "made"));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr);
    EXPECT_TRUE(Exists("made"));
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "made"));
    EXPECT_EQ(f.Client().iLastError, FtpReplyErr);
    EXPECT_NE(f.TraceText().find("MKD failed."), std::string::npos);

    ASSERT_TRUE(f.Peer().WriteFile("old.txt", "12345"));
    CFileInfoList names;
    names.Add(Item("old.txt"));
    names.Add(Item("new.txt"));
    ASSERT_TRUE(f.Run(WENX_CMD_RENAME, &names));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr);
    EXPECT_TRUE(Exists("new.txt"));
    EXPECT_FALSE(Exists("old.txt"));

    ASSERT_TRUE(f.Run(WENX_CMD_SIZE, "new.txt"));
    EXPECT_EQ(std::string(f.Client().iResultText.Value), "5");
    ASSERT_TRUE(f.Run(WENX_CMD_SIZE, "missing"));
    EXPECT_EQ(std::string(f.Client().iResultText.Value), "0");
}

TEST_P(SftpCommands, RenameOntoExistingNameAsksThenReplaces)
{
    ASSERT_TRUE(f.Peer().WriteFile("a.txt", "new content"));
    ASSERT_TRUE(f.Peer().WriteFile("b.txt", "old"));
    for (uint32_t answer : {2u, 1u}) {
        SCOPED_TRACE(answer);
        f.Owner().answerer = [answer](const SftpQuestion&) { return std::make_pair(answer, std::string()); };
        CFileInfoList names;
        names.Add(Item("a.txt"));
        names.Add(Item("b.txt"));
        names.Add(Item("b.txt")); // the folder's listing: b.txt exists
        ASSERT_TRUE(f.Run(WENX_CMD_RENAME, &names));
        EXPECT_EQ(f.QuestionCount(FtpFileExistErr), answer == 2u ? 1 : 2);
        if (answer == 2u) {
            EXPECT_EQ(f.Peer().ReadFile("b.txt"), "old");
            EXPECT_TRUE(Exists("a.txt"));
        } else {
            EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
            EXPECT_EQ(f.Peer().ReadFile("b.txt"), "new content");
            EXPECT_FALSE(Exists("a.txt"));
        }
    }
    // An existing name the listing did not show is not replaced unasked.
    ASSERT_TRUE(f.Peer().WriteFile("c.txt", "c"));
    ASSERT_TRUE(f.Peer().WriteFile("d.txt", "d"));
    CFileInfoList names;
    names.Add(Item("c.txt"));
    names.Add(Item("d.txt"));
    ASSERT_TRUE(f.Run(WENX_CMD_RENAME, &names));
    EXPECT_NE(f.Client().iLastError, FtpNoErr);
    EXPECT_EQ(f.Peer().ReadFile("d.txt"), "d");
    EXPECT_EQ(f.Peer().ReadFile("c.txt"), "c");
}

TEST_P(SftpCommands, RecursiveDeleteRemovesLinksAsLinks)
{
    const std::string root = f.Peer().RootDir();
    // Outside the tree to delete: must survive.
    ASSERT_TRUE(f.Peer().MakeDir("keep"));
    ASSERT_TRUE(f.Peer().WriteFile("keep/precious", "p"));
    ASSERT_TRUE(f.Peer().MakeDir("tree"));
    ASSERT_TRUE(f.Peer().MakeDir("tree/sub"));
    ASSERT_TRUE(f.Peer().WriteFile("tree/sub/.dot", "d"));
    ASSERT_TRUE(f.Peer().WriteFile("tree/file", "f"));
    ASSERT_EQ(symlink((root + "/keep").c_str(), (root + "/tree/sub/to-keep").c_str()), 0);
    lchown((root + "/tree/sub/to-keep").c_str(), GetTestAccount().uid, GetTestAccount().gid);
    ASSERT_EQ(symlink((root + "/keep").c_str(), (root + "/toplink").c_str()), 0);
    lchown((root + "/toplink").c_str(), GetTestAccount().uid, GetTestAccount().gid);

    CFileInfoList selection;
    selection.Add(Item("tree", WENX_ATTR_FOLDER));
    selection.Add(Item("toplink", WENX_ATTR_LINK | WENX_ATTR_FOLDER));
    ASSERT_TRUE(f.Run(WENX_CMD_REMOVE, &selection));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_FALSE(Exists("tree"));
    EXPECT_FALSE(Exists("toplink"));
    EXPECT_TRUE(Exists("keep/precious"));
    EXPECT_EQ(std::string(f.Client().iCurrentDir.Value), root);
}

TEST_P(SftpCommands, ChmodSetsModeAndRefusesNonOctal)
{
    ASSERT_TRUE(f.Peer().WriteFile("m.sh", "#!/bin/sh\n"));
    const char* args[4] = {"m.sh", "750", "", ""};
    ASSERT_TRUE(f.Run(WENX_CMD_CHMOD, args));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr);
    struct stat st {};
    ASSERT_EQ(stat((f.Peer().RootDir() + "/m.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);

    const size_t traced = f.Owner().trace.size();
    const char* bad[4] = {"m.sh", "75x", "", ""};
    ASSERT_TRUE(f.Run(WENX_CMD_CHMOD, bad));
    ASSERT_EQ(stat((f.Peer().RootDir() + "/m.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    f.Pump();
    for (size_t i = traced; i < f.Owner().trace.size(); ++i)
        EXPECT_EQ(f.Owner().trace[i].find("CHMOD"), std::string::npos);

    const char* missing[4] = {"nothing-here", "644", "", ""};
    ASSERT_TRUE(f.Run(WENX_CMD_CHMOD, missing));
    EXPECT_EQ(f.Client().iLastError, FtpReplyErr);
}

INSTANTIATE_TEST_SUITE_P(Servers, SftpCommands, ::testing::ValuesIn(kSftpServers), ServerKindName);

} // namespace
} // namespace tarvo::test
