// Names beyond ASCII on the hosted drives (their stubs on loopback): the
// services name items in UTF-8, so a client made by its protocol's maker
// reads and writes UTF-8 with or without a record, even one that says
// Latin-1; listings, downloads, uploads and new folders keep the names whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "CServerInfo.h"
#include "CloudFixture.h"
#include "DropboxStub.h"
#include "FakeBrowser.h"
#include "EServerProtocol.h"
#include "FileInfoClass.h"
#include "GoogleFixture.h"
#include "PString.h"
#include "PeerUtil.h"
#include "ProtocolTable.h"
#include "TextConversion.h"
#include "TransferList.h"

namespace tarvo::test {
namespace {

// The dash in this name is U+2013, which Latin-1 cannot hold, while its other letters can be
// written both ways. A client that followed a Latin-1 record would lose the dash or send other
// bytes, so the comparison fails.
const std::string kFile = "Grüße – Übersicht.txt";
// The ä is one byte, E4, in Latin-1 and two, C3 A4, in UTF-8, so a wrong encoding shows as a
// folder that is not found.
const std::string kFolder = "Ordner ä";
const std::string kInner = "日本語";
const std::string kAnn = "ann@example.com";

struct SCloudCase {
    const char* label;
    int32_t protocol;
    std::optional<uint32_t> encoding; // the record's; none: the client has no record
};

// A fresh CServerInfo supplies the default encoding, so the middle case of each service follows
// that default if it ever changes.
const SCloudCase kCases[] = {
    {"Dropbox no record", PROTOCOL_DROPBOX, std::nullopt},
    {"Dropbox default record", PROTOCOL_DROPBOX, CServerInfo().iUnicode},
    {"Dropbox Latin-1 record", PROTOCOL_DROPBOX, kTextEncodingISOLatin1},
    {"Google Drive no record", PROTOCOL_GDRIVE, std::nullopt},
    {"Google Drive default record", PROTOCOL_GDRIVE, CServerInfo().iUnicode},
    {"Google Drive Latin-1 record", PROTOCOL_GDRIVE, kTextEncodingISOLatin1},
};

// googletest finds this by the namespace of its argument and prints the label in failure messages.
// It has to stay in the namespace of SCloudCase, or the report falls back to raw bytes.
void PrintTo(const SCloudCase& item, std::ostream* out)
{
    *out << item.label;
}

// The client the protocol's row makes, with the case's record.
std::unique_ptr<CBaseClient> MadeClient(const SCloudCase& item)
{
    std::unique_ptr<ROzoClient> made = FindProtocol(item.protocol)->maker();
    // With no encoding SetServerInfo is not called at all, which is a different state from a
    // record holding the default.
    if (item.encoding) {
        CServerInfo record;
        record.iProtocol = item.protocol;
        record.iUnicode = *item.encoding;
        made->SetServerInfo(&record);
    }
    // The maker returns the wider ROzoClient type while both fixtures take a CBaseClient, so
    // ownership is released and picked up again through the cast.
    return std::unique_ptr<CBaseClient>(dynamic_cast<CBaseClient*>(made.release()));
}

// One service's stub: its tree seeded and read back by UTF-8 paths
// ("/Ordner ä/日本語").
class CloudService {
public:
    // The test deletes its service through this base, so the destructor has to be virtual for the
    // fixtures to be torn down.
    virtual ~CloudService() = default;
    virtual CloudFixture& Fixture() = 0;
    virtual bool SignIn() = 0;
    virtual void AddFolder(const std::string& path) = 0;
    virtual void AddFile(const std::string& path, const std::string& data) = 0;
    virtual bool IsFolder(const std::string& path) = 0;
    // Gives no value where the path leads to nothing, so a missing file differs from an empty one.
    virtual std::optional<std::string> Data(const std::string& path) = 0;
};

class DropboxService : public CloudService {
public:
    explicit DropboxService(std::unique_ptr<CBaseClient> client)
    {
        EXPECT_TRUE(stub.Start());
        stub.UseSettings();
        f = std::make_unique<CloudFixture>(std::move(client));
        // Plays the window's part when the client asks a question. Only the Dropbox sign-in needs
        // work: it is started here, kAnswerLater goes back at once, and the handler later sets 1
        // on the port for success or 2 for an error. Other questions get 1 straight away.
        f->Owner().answerer = [](const CloudQuestion& q, CPortComm* port) -> uint32_t {
            if (q.code != FtpDropboxSignIn || q.partner == nullptr) return 1;
            q.partner->RunSigninThenHandler(
                nullptr, [port](const std::optional<SSignInError>& error, const std::optional<std::string>&,
                                NBaseClient*) { port->SetAnswer(error ? 2 : 1, 0, nullptr); });
            return kAnswerLater;
        };
    }
    ~DropboxService() override
    {
        // The client goes before the browser is joined, and both happen in the destructor's body,
        // while the stub is still there to be talked to.
        f.reset();
        browser.Join();
    }
    CloudFixture& Fixture() override { return *f; }
    bool SignIn() override
    {
        const char* connect[2] = {"Dropbox", ""};
        // The empty password leaves no stored login to use, so the client asks for a sign-in and
        // the answerer above runs it.
        const char* login[3] = {"", "", ""};
        // Run being true means that the command came to its end, not that it succeeded, so the
        // logged-in flag is checked as well.
        return f->Run(WENX_CMD_CONNECT, connect) && f->Run(WENX_CMD_LOGIN, login, 30) &&
               f->Client().iLoggedIn.Get();
    }
    void AddFolder(const std::string& path) override { stub.AddFolder(path); }
    void AddFile(const std::string& path, const std::string& data) override { stub.AddFile(path, data); }
    bool IsFolder(const std::string& path) override { return stub.IsFolder(path); }
    std::optional<std::string> Data(const std::string& path) override
    {
        if (!stub.Exists(path)) return std::nullopt;
        return stub.Data(path);
    }

private:
    DropboxStub stub;
    FakeBrowser browser;
    std::unique_ptr<CloudFixture> f;
};

// The Drive stub finds items by account and id, not by path. Each path is therefore walked to an
// id by IdOf first, and a parent has to be added before its children.
class DriveService : public CloudService {
public:
    explicit DriveService(std::unique_ptr<CBaseClient> client) : g(std::move(client))
    {
        g.google.AddAccount(kAnn);
        g.google.SetSigningIn(kAnn);
    }
    CloudFixture& Fixture() override { return g.f; }
    bool SignIn() override { return g.ConnectAndLogin(); }
    void AddFolder(const std::string& path) override
    {
        // For "/up" the parent is the empty path, which IdOf resolves to "root". A parent that
        // does not exist turns into an empty id.
        g.google.AddFolder(kAnn, IdOf(Parent(path)).value_or(""), Last(path));
    }
    void AddFile(const std::string& path, const std::string& data) override
    {
        g.google.AddFile(kAnn, IdOf(Parent(path)).value_or(""), Last(path), data);
    }
    bool IsFolder(const std::string& path) override
    {
        const std::optional<std::string> id = IdOf(path);
        // Drive has no folder flag; a folder is an item with this MIME type.
        return id && g.google.File(kAnn, *id).mimeType == "application/vnd.google-apps.folder";
    }
    std::optional<std::string> Data(const std::string& path) override
    {
        const std::optional<std::string> id = IdOf(path);
        if (!id) return std::nullopt;
        return g.google.File(kAnn, *id).content;
    }

private:
    // "/up/a" gives "/up" and "/up" gives the empty string. The path needs its leading slash:
    // without any slash the whole text would come back.
    static std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }
    static std::string Last(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    // The id of the item at a path, through the names of the stub's items.
    std::optional<std::string> IdOf(const std::string& path)
    {
        std::string id = "root";
        // Starts after the leading slash. The empty path never enters the loop and "/" yields one
        // empty name that is skipped, so both end at "root".
        size_t at = 1;
        while (at <= path.size()) {
            // The last name has no slash behind it, so find gives npos and min turns that into the
            // end of the path. For "/up/x" the names are "up" at 1 and "x" at 4, then the position
            // is 6 and the loop ends.
            const size_t slash = std::min(path.find('/', at), path.size());
            const std::string name = path.substr(at, slash - at);
            at = slash + 1;
            if (name.empty()) continue;
            std::optional<std::string> found;
            // Siblings on Drive may share a name; the last match that is not in the trash wins
            // here.
            for (const StubDriveFile& child : g.google.Children(kAnn, id))
                if (child.name == name && !child.trashed) found = child.id;
            if (!found) return std::nullopt;
            id = *found;
        }
        return id;
    }

    GoogleFixture g;
};

// Every test below runs once for each row of kCases, on a service that SetUp has seeded and signed
// in to. Service contents are "one" and "two", local ones "three" and "four", so a comparison also
// tells from which side the bytes came.
class CloudNamesTest : public testing::TestWithParam<SCloudCase> {
protected:
    void SetUp() override
    {
        if (GetParam().protocol == PROTOCOL_DROPBOX)
            service = std::make_unique<DropboxService>(MadeClient(GetParam()));
        else
            service = std::make_unique<DriveService>(MadeClient(GetParam()));
        service->AddFile("/" + kFile, "one");
        // The folder comes before the file in it, because the Drive service looks up the parent's
        // id while adding.
        service->AddFolder("/" + kFolder);
        service->AddFile("/" + kFolder + "/" + kInner, "two");
        // Empty targets for the upload and new-folder tests, kept apart from the seeded names.
        // They also appear in the root listing that ListingsShowThem expects.
        service->AddFolder("/up");
        service->AddFolder("/made");
        ASSERT_TRUE(WriteTextFile(local.File(kFile), "three"));
        ASSERT_EQ(mkdir(local.File(kFolder).c_str(), 0755), 0);
        ASSERT_TRUE(WriteTextFile(local.File(kFolder + "/" + kInner), "four"));
        ASSERT_TRUE(service->SignIn()) << f().TraceText();
    }

    CloudFixture& f() { return service->Fixture(); }
    ROzoClient& c() { return f().Client(); }
    // Compares what the user sees, the display name, rather than the raw bytes in iName.
    static std::string Shown(const FileInfoClass* entry) { return PStringToUTF8(entry->DisplayName().Get()); }
    // Goes to the folder and lists it. A command that cannot be run gives an empty vector, and
    // names come back in byte order, so expected lists have to be sorted the same way.
    std::vector<std::string> ListingOf(const std::string& folder)
    {
        std::vector<std::string> shown;
        if (!f().Run(WENX_CMD_CWD, folder.c_str()) || !f().Run(WENX_CMD_LIST, "")) return shown;
        FileInfoClass* e = nullptr;
        // GetNext moves both the entry and the index, hence the loop without a step of its own.
        for (int32_t i = 0; c().iListing.GetNext(&e, &i);)
            if (e->iName != "..") shown.push_back(Shown(e));
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    // Searches the listing the client holds at the moment, so a test has to list the right folder
    // first. The result points into that listing, or is null when the name is absent.
    FileInfoClass* Listed(const std::string& name)
    {
        FileInfoClass* e = nullptr;
        for (int32_t i = 0; c().iListing.GetNext(&e, &i);)
            if (Shown(e) == name) return e;
        return nullptr;
    }
    // The bytes the pane sends for a name it shows: the client's writer's.
    std::string FromPane(const std::string& name)
    {
        char out[512];
        EXPECT_TRUE(ConvertCFStringToText(PStringCreateWithUTF8(name), out, sizeof out, c().iNames.Writer()))
            << name;
        return out;
    }

    std::unique_ptr<CloudService> service;
    TempDir local{"tarvo-cloud-names"};
};

TEST_P(CloudNamesTest, ListingsShowThem)
{
    std::vector<std::string> root{kFile, kFolder, "made", "up"};
    std::sort(root.begin(), root.end());
    EXPECT_EQ(ListingOf("/"), root) << f().TraceText();
    // The folder is reached through the bytes of the client's own writer. A Latin-1 writer would
    // send E4 for the ä and the service would know no such folder.
    EXPECT_EQ(ListingOf("/" + FromPane(kFolder)), std::vector<std::string>{kInner}) << f().TraceText();
}

TEST_P(CloudNamesTest, DownloadsKeepThemLocally)
{
    // Fills the client's listing, from which Listed takes the entries below.
    ASSERT_FALSE(ListingOf("/").empty()) << f().TraceText();
    TempDir into("tarvo-cloud-down");
    CFileInfoList list;
    // The first entry of a transfer list is not an item: its iPath holds the destination and its
    // iSize the transfer type.
    auto* header = new FileInfoClass();
    header->iPath = into.path().c_str();
    header->iSize = WENX_LIST_TYPE_BINARY;
    list.Add(header);
    for (const std::string& name : {kFile, kFolder}) {
        FileInfoClass* entry = Listed(name);
        ASSERT_NE(entry, nullptr) << name;
        // A copy goes into the list, so the listing and the transfer do not share one object.
        list.Add(new FileInfoClass(*entry));
    }
    ASSERT_TRUE(f().Run(WENX_CMD_GET, &list, 60)) << f().TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f().TraceText();
    EXPECT_EQ(ReadTextFile(into.File(kFile)), "one");
    // The list names only the folder, so this file arrives only if the download went down into it.
    EXPECT_EQ(ReadTextFile(into.File(kFolder + "/" + kInner)), "two") << f().TraceText();
}

TEST_P(CloudNamesTest, UploadsGiveTheServiceTheirUtf8)
{
    CFileInfoList list;
    // The header again, now for an upload: the service's folder as the path, the type in the place
    // of the size, and a flag marking the target as a folder.
    list.Add(new FileInfoClass("/up", WENX_LIST_TYPE_BINARY, WENX_LIST_TARGET_FOLDER, UTCDateTime{}, nullptr,
                               nullptr, nullptr));
    for (const std::string& name : {kFile, kFolder}) {
        // A local item by its path and the name the pane shows.
        struct stat st {};
        ASSERT_EQ(stat(local.File(name).c_str(), &st), 0);
        const bool folder = S_ISDIR(st.st_mode);
        // The name argument stays empty; the name travels as the display name set below, decoded
        // from UTF-8.
        auto* entry = new FileInfoClass(local.File(name).c_str(), "", folder ? 0 : st.st_size,
                                        folder ? WENX_ATTR_FOLDER : 0, UTCDateTime{}, nullptr, 0);
        entry->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
        list.Add(entry);
    }
    ASSERT_TRUE(f().Run(WENX_CMD_PUT, &list, 60)) << f().TraceText();
    EXPECT_EQ(c().iLastError, FtpNoErr) << f().TraceText();
    EXPECT_EQ(service->Data("/up/" + kFile), "three") << f().TraceText();
    EXPECT_TRUE(service->IsFolder("/up/" + kFolder)) << f().TraceText();
    EXPECT_EQ(service->Data("/up/" + kFolder + "/" + kInner), "four") << f().TraceText();
}

TEST_P(CloudNamesTest, NewFoldersTakeTheNameShown)
{
    ASSERT_TRUE(f().Run(WENX_CMD_CWD, "/made"));
    for (const std::string& name : {kFolder, kInner}) {
        // The argument is bytes, as the pane would send them, while the check below looks for the
        // UTF-8 name in the service's tree.
        ASSERT_TRUE(f().Run(WENX_CMD_MKDIR, FromPane(name).c_str())) << name;
        EXPECT_EQ(c().iLastError, FtpNoErr) << name << f().TraceText();
        EXPECT_TRUE(service->IsFolder("/made/" + name)) << name << f().TraceText();
    }
    std::vector<std::string> both{kFolder, kInner};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(ListingOf("/made"), both);
}

// Bytes that are not UTF-8 (a local file's name may hold any) reach the
// drive as U+FFFD; they never end the program.
TEST(DriveNames, BytesThatAreNotUtf8GoAsReplacementCharacters)
{
    GoogleFixture g(MadeClient({"Google Drive", PROTOCOL_GDRIVE, std::nullopt}));
    g.google.AddAccount(kAnn);
    g.google.SetSigningIn(kAnn);
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    TempDir local("tarvo-drive-bytes");
    // The lone byte E9 opens a longer UTF-8 sequence that the dot does not continue, so it is
    // invalid. The escape ends at the dot, which is no hex digit.
    const std::string path = local.File("caf\xE9.txt");
    ASSERT_TRUE(WriteTextFile(path, "five"));

    // Here the stray byte is the last one, so the sequence is cut off by the end of the name.
    ASSERT_TRUE(g.f.Run(WENX_CMD_MKDIR, "Ordner \xE4")) << g.f.TraceText();
    CFileInfoList up;
    up.Add(new FileInfoClass("/", WENX_LIST_TYPE_BINARY, WENX_ATTR_FULLPATH, UTCDateTime{}, nullptr, nullptr,
                             nullptr));
    // The size, 4, is the length of "five" and has to match the file written above.
    up.Add(new FileInfoClass(path.c_str(), "caf\xE9.txt", 4, 0, UTCDateTime{}, nullptr, 0));
    ASSERT_TRUE(g.f.Run(WENX_CMD_PUT, &up, 60)) << g.f.TraceText();

    std::vector<std::string> names;
    // Content is appended to the name, so one comparison covers both: the file shows as its name
    // with ": five", the folder as its name alone.
    for (const StubDriveFile& item : g.google.Children(kAnn, "root"))
        names.push_back(item.name + (item.content.empty() ? "" : ": " + item.content));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ordner \uFFFD", "caf\uFFFD.txt: five"})) << g.f.TraceText();
}

// googletest accepts only letters, digits and underscores in these names and needs them unique.
// "Dropbox Latin-1 record" becomes "Dropbox_Latin_1_record", so labels must not differ in
// punctuation alone.
std::string CaseName(const testing::TestParamInfo<SCloudCase>& info)
{
    std::string name = info.param.label;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// Six cases times four tests give 24 runs, with names such as
// Services/CloudNamesTest.ListingsShowThem/Dropbox_no_record.
INSTANTIATE_TEST_SUITE_P(Services, CloudNamesTest, testing::ValuesIn(kCases), CaseName);

} // namespace
} // namespace tarvo::test
