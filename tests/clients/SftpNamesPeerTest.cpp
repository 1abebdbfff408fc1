// Names beyond ASCII over SFTP against sshd and proftpd: listed, downloaded,
// uploaded and made as folders, converted by the record's encoding (UTF-8
// when the client has no record).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "CServerInfo.h"
#include "PString.h"
#include "SftpClientFixture.h"

namespace tarvo::test {
namespace {

// Takes a small tree with non-ASCII names through list, download, upload and folder creation, once
// for each case and server kind. SetUp writes the tree straight to the server's disk, so the first
// listing doesn't depend on the client's own uploads. Each step feeds the next: the listed entries
// are what gets downloaded, the downloaded folder is what gets uploaded, and the new folder is
// made beside that upload. Results are checked on disk as well as through the client.
constexpr uint64_t kTypeBinary = 2;
const std::string kFile = "Grüße – Übersicht.txt";
const std::string kFolder = "Ordner ä";
// Three characters that take nine bytes in UTF-8, used both for a file inside kFolder and later
// for a new folder.
const std::string kInner = "日本語";

// True for a file or a folder alike; a failed stat for whatever reason counts as absent.
bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class SftpNames : public ::testing::TestWithParam<SshPeerKind> {
protected:
    void SetUp() override
    {
        std::string why;
        SshPeerOptions options;
        options.kind = GetParam();
        // The skip returns from SetUp and keeps the test body from running, so a machine without
        // this server doesn't fail.
        if (!f.StartPeer(options, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(f.Peer().WriteFile(kFile, "file content"));
        ASSERT_TRUE(f.Peer().MakeDir(kFolder));
        ASSERT_TRUE(f.Peer().WriteFile(kFolder + "/" + kInner, "inner content"));
    }
    // The entry of the listing shown as name.
    FileInfoClass* Shown(const std::string& name)
    {
        FileInfoClass* entry = nullptr;
        // GetNext moves index along itself, so the loop has no step of its own; null when no entry
        // matches.
        for (int32_t index = 0; f.Client().iListing.GetNext(&entry, &index);)
            if (entry != nullptr && PStringToUTF8(entry->DisplayName().Get()) == name) return entry;
        return nullptr;
    }
    bool Download(const std::string& into, const std::vector<FileInfoClass*>& items)
    {
        CFileInfoList list;
        // The first entry is a header, not a file: iPath holds the target folder and iSize the
        // transfer type.
        auto* header = new FileInfoClass();
        header->iPath = into.c_str();
        header->iSize = kTypeBinary;
        list.Add(header);
        for (FileInfoClass* item : items)
            list.Add(new FileInfoClass(*item));
        return f.Run(WENX_CMD_GET, &list, 120);
    }
    bool Upload(const std::string& remoteFolder, const std::string& localPath, const std::string& name)
    {
        CFileInfoList list;
        list.Add(new FileInfoClass(remoteFolder.c_str(), kTypeBinary, WENX_ATTR_FULLPATH, UTCDateTime{},
                                   nullptr, nullptr, nullptr));
        // Only the folder is listed, with size 0; the client has to find the files inside it by
        // itself.
        list.Add(new FileInfoClass(localPath.c_str(), name.c_str(), 0, WENX_ATTR_FOLDER, UTCDateTime{},
                                   nullptr, 0));
        return f.Run(WENX_CMD_PUT, &list, 120);
    }
    SftpClientFixture f;
};

TEST_P(SftpNames, NamesBeyondAsciiRoundTrip)
{
    const struct {
        const char* what;
        std::optional<uint32_t> encoding; // the record's, or no record
    } cases[] = {{"no record", std::nullopt}, {"UTF-8 record", kTextEncodingUTF8}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Gives "up1" and then "up2", since both rounds share one server and the second must start
        // with an empty folder.
        const std::string tag = std::to_string(++round);
        f.NewClient();
        CServerInfo record;
        if (c.encoding) {
            record.iProtocol = PROTOCOL_SFTP;
            record.iUnicode = *c.encoding;
            f.Client().SetServerInfo(&record);
        }
        ASSERT_TRUE(f.ConnectAndLogin()) << f.TraceText();

        // Listed under their own names.
        ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
        FileInfoClass* file = Shown(kFile);
        FileInfoClass* folder = Shown(kFolder);
        ASSERT_NE(file, nullptr) << f.TraceText();
        ASSERT_NE(folder, nullptr);
        // Shown compares the converted display name; this checks the stored bytes too.
        EXPECT_EQ(std::string(file->iName.Value), kFile);

        // Downloaded under them, the folder with what it holds.
        TempDir local("tarvo-sftpnames");
        ASSERT_TRUE(Download(local.path(), {file, folder}));
        EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
        EXPECT_EQ(ReadTextFile(local.File(kFile)), "file content");
        EXPECT_EQ(ReadTextFile(local.File(kFolder + "/" + kInner)), "inner content");

        // Uploaded under them.
        const std::string up = "up" + tag;
        ASSERT_TRUE(f.Peer().MakeDir(up));
        ASSERT_TRUE(Upload(f.Peer().RootDir() + "/" + up, local.File(kFolder), kFolder));
        EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
        EXPECT_EQ(f.Peer().ReadFile(up + "/" + kFolder + "/" + kInner), "inner content");

        // A new folder, named as the window names it (the record's bytes).
        ASSERT_TRUE(f.Run(WENX_CMD_CWD, up.c_str()));
        ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, kInner.c_str()));
        EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
        EXPECT_TRUE(Exists(f.Peer().RootDir() + "/" + up + "/" + kInner));
        ASSERT_TRUE(f.Run(WENX_CMD_LIST, ""));
        ASSERT_NE(Shown(kInner), nullptr);
        EXPECT_NE(Shown(kInner)->iAttrib & WENX_ATTR_FOLDER, 0u);
        EXPECT_NE(Shown(kFolder), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SftpNames, ::testing::ValuesIn(kSftpServers), ServerKindName);

} // namespace
} // namespace tarvo::test
