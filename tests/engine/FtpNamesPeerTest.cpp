// Names beyond ASCII against real FTP servers: the client reads and writes
// them in its record's encoding, UTF-8 when it has no record or one whose
// encoding this system cannot convert, and listings, downloads, uploads and
// new folders keep them whole. A record in Latin-1 keeps Latin-1 names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CServerInfo.h"
#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "CUserAnswers.h"
#include "FtpClientFixture.h"
#include "PString.h"
#include "TextConversion.h"
#include "TransferListBuilder.h"

namespace tarvo::test {
namespace {

// The record's encoding and the bytes on the server are kept apart because they needn't match:
// with no record, or one that can't be converted, the names on disk are still UTF-8.
struct SNamesCase {
    const char* label;
    std::optional<uint32_t> encoding; // the record's; none: the client has no record
    PStringEncoding onServer;         // the bytes of the names on the server's disk
    std::string file, folder, inner;  // UTF-8: a file, a folder and a file in it
};

// The first three cases expect UTF-8 on the server. The Latin-1 case has names of its own, because
// the long dash and the Japanese characters of the others don't exist in Latin-1.
const SNamesCase kCases[] = {
    {"no record", std::nullopt, kTextEncodingUTF8, "Grüße – Übersicht.txt", "Ordner ä", "日本語"},
    {"default record", CServerInfo().iUnicode, kTextEncodingUTF8, "Grüße – Übersicht.txt", "Ordner ä",
     "日本語"},
    {"unknown encoding", 0x08000105, kTextEncodingUTF8, "Grüße – Übersicht.txt", "Ordner ä", "日本語"},
    {"Latin-1 record", kTextEncodingISOLatin1, kTextEncodingISOLatin1, "Grüße Übersicht.txt", "Ordner ä",
     "Überblick"},
};

// gtest finds this function through the namespace of the type, so it has to stay beside
// SNamesCase. Failures then show the label instead of a dump of the struct.
void PrintTo(const SNamesCase& item, std::ostream* out)
{
    *out << item.label;
}

// A UTF-8 name in another encoding.
std::string Encoded(const std::string& utf8, PStringEncoding encoding)
{
    if (encoding == kTextEncodingUTF8) return utf8;
    // Goes from UTF-8 through a Unicode string to the target bytes: ä is C3 A4 in UTF-8 and
    // becomes the single byte E4 in Latin-1.
    CTextConverter* writer = CTextConverter::Create(kTextEncodingUnicode, encoding);
    char out[512];
    const bool ok = ConvertCFStringToText(PStringCreateWithUTF8(utf8), out, sizeof out, writer);
    delete writer;
    // A name that can't be converted comes back empty.
    return ok ? out : "";
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    // A path that doesn't exist counts as no folder. The name is taken byte for byte, so a folder
    // made in the wrong encoding isn't found.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FtpNamesPeerTest : public testing::TestWithParam<std::tuple<FtpPeerKind, SNamesCase>> {
protected:
    void SetUp() override
    {
        // The answers are shared by the whole process. They are cleared here and in TearDown so
        // that one remembered in one test can't decide a question in another.
        CUserAnswers::Shared().ClearAll();
        // Has to come before Seed, since OnServer reads the encoding through this pointer.
        names = &std::get<1>(GetParam());
        std::string why;
        if (!f.StartPeer(std::get<0>(GetParam()), nullptr, &why)) GTEST_SKIP() << why;
        // The client as the pane makes it, with the record when there is one.
        if (names->encoding) {
            CServerInfo record;
            record.iUnicode = *names->encoding;
            c().SetServerInfo(&record);
        }
        // The sizes messages and any question go on.
        f.Owner().answerer = [](const ClientQuestion&) { return ClientAnswer{WENX_ANSWER_REPLACE, ""}; };
        Seed();
        // A failed ASSERT in Seed leaves only Seed. Without this check SetUp would go on to log in
        // to a half-filled server.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(f.ConnectAndLogin(false)) << f.TraceText();
    }
    void TearDown() override { CUserAnswers::Shared().ClearAll(); }

    ROzoClient& c() { return f.Client(); }
    FtpPeer& peer() { return *f.Peer(); }
    std::string OnServer(const std::string& utf8) const { return Encoded(utf8, names->onServer); }
    // What the pane shows for an entry.
    static std::string Shown(const FileInfoClass* entry) { return PStringToUTF8(entry->DisplayName().Get()); }
    // Searches the listing the client holds now, so ListingOf has to run first. It compares the
    // shown name, not the raw bytes, so the same UTF-8 text works for each encoding. Null when
    // nothing matches.
    FileInfoClass* Listed(const std::string& utf8)
    {
        FileInfoClass* e = nullptr;
        for (int32_t i = 0; c().iListing.GetNext(&e, &i);)
            if (Shown(e) == utf8) return e;
        return nullptr;
    }
    std::vector<std::string> ListingOf(const std::string& folder)
    {
        std::vector<std::string> shown;
        // The folder is given in the server's bytes. If either command fails the result is empty,
        // just as for an empty folder.
        if (!f.Run(WENX_CMD_CWD, folder.c_str()) || !f.Run(WENX_CMD_LIST, "")) return shown;
        FileInfoClass* e = nullptr;
        for (int32_t i = 0; c().iListing.GetNext(&e, &i);)
            if (e->iName != "." && e->iName != "..") shown.push_back(Shown(e));
        // Servers may list in any order, so the names are sorted, and the tests sort what they
        // expect in the same way.
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    // The bytes the pane sends for a name it shows: the client's writer's.
    std::string FromPane(const std::string& utf8)
    {
        char out[512];
        // This has to be an EXPECT: an ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(ConvertCFStringToText(PStringCreateWithUTF8(utf8), out, sizeof out, c().iNames.Writer()))
            << utf8;
        return out;
    }
    // Each of the four files has its own text, so a test can tell which one arrived. Uploads and
    // new folders get empty folders of their own, and the local names stay UTF-8 in all cases.
    void Seed()
    {
        ASSERT_TRUE(peer().WriteFile(OnServer(names->file), "one"));
        ASSERT_TRUE(peer().MakeDir(OnServer(names->folder)));
        ASSERT_TRUE(peer().WriteFile(OnServer(names->folder) + "/" + OnServer(names->inner), "two"));
        ASSERT_TRUE(peer().MakeDir("up"));
        ASSERT_TRUE(peer().MakeDir("made"));
        ASSERT_TRUE(WriteTextFile(local.File(names->file), "three"));
        ASSERT_EQ(mkdir(local.File(names->folder).c_str(), 0755), 0);
        ASSERT_TRUE(WriteTextFile(local.File(names->folder + "/" + names->inner), "four"));
    }

    FtpClientFixture f;
    const SNamesCase* names = nullptr;
    TempDir local{"tarvo-names-up"};
};

TEST_P(FtpNamesPeerTest, ListingsShowThem)
{
    std::vector<std::string> root{names->file, names->folder, "made", "up"};
    std::sort(root.begin(), root.end());
    EXPECT_EQ(ListingOf("/"), root) << f.TraceText();
    // The name goes out through the client's writer and the file inside comes back through its
    // reader. In the Latin-1 case the folder ä is sent as the byte E4.
    EXPECT_EQ(ListingOf("/" + FromPane(names->folder)), std::vector<std::string>{names->inner});
}

TEST_P(FtpNamesPeerTest, DownloadsKeepThemLocally)
{
    // Called mainly for its side effect: it fills the listing that Listed searches below.
    ASSERT_FALSE(ListingOf("/").empty()) << f.TraceText();
    TempDir into("tarvo-names-down");
    TransferListBuilder builder;
    builder.LocalFolder(into.path()).Type(WENX_LIST_TYPE_BINARY);
    for (const std::string& name : {names->file, names->folder}) {
        FileInfoClass* entry = Listed(name);
        ASSERT_NE(entry, nullptr) << name;
        // The builder gets a copy, because the entry found belongs to the client's listing.
        builder.Item(new FileInfoClass(*entry));
    }
    CFileInfoList list = builder.Build();
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(into.File(names->file)), "one");
    // Only the folder itself was put in the list, so the client has to find the file inside it and
    // convert that name too.
    EXPECT_EQ(ReadTextFile(into.File(names->folder + "/" + names->inner)), "two");
}

TEST_P(FtpNamesPeerTest, UploadsWriteThemInTheServersEncoding)
{
    TransferListBuilder builder;
    builder.Remote("/up").Type(WENX_LIST_TYPE_BINARY).Bits(WENX_LIST_TARGET_FOLDER);
    for (const std::string& name : {names->file, names->folder}) {
        // A local item by its path and the name the pane shows.
        const bool folder = name == names->folder;
        // The size 5 is the length of "three", which Seed wrote to the local file. A folder passes
        // 0 and the folder attribute instead.
        auto* entry = new FileInfoClass(local.File(name).c_str(), "", folder ? 0 : 5,
                                        folder ? WENX_ATTR_FOLDER : 0, UTCDateTime{}, nullptr, 0);
        entry->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
        builder.Item(entry);
    }
    CFileInfoList list = builder.Build();
    ASSERT_TRUE(f.Run(WENX_CMD_PUT, &list)) << f.TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // Read from the server's disk, not through a client listing: a client that writes and reads
    // with the same wrong encoding would still show the right name.
    EXPECT_EQ(peer().ReadFile("up/" + OnServer(names->file)), "three");
    EXPECT_EQ(peer().ReadFile("up/" + OnServer(names->folder) + "/" + OnServer(names->inner)), "four");
}

TEST_P(FtpNamesPeerTest, NewFoldersTakeTheNameShown)
{
    for (const std::string& name : {names->folder, names->inner}) {
        const std::string path = "/made/" + FromPane(name);
        ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, path.c_str())) << name;
        EXPECT_EQ(c().iLastError, FtpNoErr) << name << f.TraceText();
        // The path was sent in the client's encoding and is looked up here in the one expected on
        // disk, so the two have to give the same bytes.
        EXPECT_TRUE(IsFolder(peer().RootDir() + "/made/" + OnServer(name))) << name;
    }
    std::vector<std::string> both{names->folder, names->inner};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(ListingOf("/made"), both);
}

std::string CaseName(const testing::TestParamInfo<std::tuple<FtpPeerKind, SNamesCase>>& info)
{
    std::string name =
        std::string(FtpPeer::KindName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).label;
    // Labels hold spaces and hyphens, which test names may not: "Latin-1 record" ends up as
    // Latin_1_record. The cast is needed because isalnum is undefined for negative char values.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// Two servers times four name cases give eight runs of each test.
INSTANTIATE_TEST_SUITE_P(Servers, FtpNamesPeerTest,
                         testing::Combine(testing::Values(FtpPeerKind::Vsftpd, FtpPeerKind::Proftpd),
                                          testing::ValuesIn(kCases)),
                         CaseName);

} // namespace
} // namespace tarvo::test
