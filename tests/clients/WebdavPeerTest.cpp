// The WebDAV client against real servers on loopback (Apache with mod_dav,
// lighttpd with mod_webdav, nginx with its dav modules): login with Basic and
// Digest, listings with non-ASCII and space names, hidden names, folder
// commands, downloads and uploads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CServerInfo.h"
#include "DBOfflineBrowser.h"
#include "PeerUtil.h"
#include "TransferList.h"
#include "TestCA.h"
#include "net/CTlsTrust.h"
#include "WebDavPeer.h"
#include "WebdavFixture.h"

namespace tarvo::test {
namespace {

// One server kind paired with one authentication scheme. The suite at the end of this group lists
// five such pairs, and each test of the fixture runs once for each pair.
struct PeerCase {
    WebDavPeerKind kind;
    WebDavAuth auth;
};

// GoogleTest takes letters, digits and underscores in a parameter name and needs every name to be
// unique. Apache and lighttpd both appear twice, so the suffix is what keeps their two cases
// apart.
std::string CaseName(const testing::TestParamInfo<PeerCase>& info)
{
    return std::string(WebDavPeer::KindName(info.param.kind)) +
           (info.param.auth == WebDavAuth::Digest ? "_digest" : "_basic");
}

// Each test gets its own server, record, client and local folder, so nothing carries over between
// tests. The client is given the address of the record and talks to the peer; as f is declared
// after both, it is destroyed before them.
class WebdavPeerTest : public testing::TestWithParam<PeerCase> {
protected:
    // A skip or a failed ASSERT in here also keeps the test body from running, so the tests can
    // take a started server and a filled record for granted. The record is complete before the
    // client connects.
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
    // The path is appended to the peer's address as it stands, so a caller has to bring the
    // leading slash. Login is not tried when Connect fails.
    bool ConnectAndLogin(const std::string& path = "")
    {
        return f.Connect(peer.Url() + path) && f.Login(peer.User(), peer.Password());
    }
    // Run returning true does not mean that the command worked: making a folder twice gives true
    // and leaves FtpDirExistErr in iLastError. Both have to be checked.
    bool List() { return f.Run(WENX_CMD_LIST, "") && f.Client().iLastError == FtpNoErr; }
    WebDav& c() { return f.Client(); }
    // The argument order differs from the constructor's: attributes come before the size here, so
    // that the size can be left out. In the first entry of a move list the attribute carries a
    // list flag instead of a file attribute.
    static FileInfoClass Entry(const char* name, uint32_t attrib, uint64_t size = 0)
    {
        return FileInfoClass(name, size, attrib, UTCDateTime{}, nullptr, nullptr, nullptr);
    }
    // Gives nullptr for a name the current listing lacks, so tests assert on the result before
    // they read a field through it.
    FileInfoClass* Find(const std::string& name) { return c().iListing.FindByName(name.c_str()); }
    // A download of these entries of the current collection into the local folder.
    CFileInfoList DownloadOf(const std::vector<FileInfoClass>& entries)
    {
        // The first entry is no file but the header: its path is the local target folder and its
        // size field holds the transfer type. The entries to fetch follow it. They are copied to
        // the heap because the list takes pointers, while the vector is usually a temporary that
        // is gone before the command runs.
        CFileInfoList list;
        FileInfoClass* header = new FileInfoClass();
        header->iPath = local.path().c_str();
        header->iSize = WENX_LIST_TYPE_BINARY;
        list.Add(header);
        for (const auto& e : entries)
            list.Add(new FileInfoClass(e));
        return list;
    }
    // An upload of items of the local folder (by name) into a remote folder.
    CFileInfoList UploadOf(const std::string& remote, const std::vector<std::string>& names,
                           uint32_t bits = 0)
    {
        // The header of an upload names the remote folder, flagged as the target. The extra bits
        // are merged into the same attribute field, which is how a test turns the upload into a
        // move with WENX_LIST_MOVE.
        CFileInfoList list;
        list.Add(new FileInfoClass(remote.c_str(), WENX_LIST_TYPE_BINARY, WENX_LIST_TARGET_FOLDER | bits,
                                   UTCDateTime{}, nullptr, nullptr, nullptr));
        for (const auto& name : names) {
            // The result of stat is not looked at. The zeroed struct makes a name that is missing
            // locally go into the list as a plain file of size 0.
            struct stat st {};
            const std::string path = local.File(name);
            stat(path.c_str(), &st);
            // Each entry has the full local path and the name it is to have on the server. A
            // folder goes in as a single entry with size 0; what lies inside it is not listed
            // here, the client finds it while it walks the folder.
            list.Add(new FileInfoClass(path.c_str(), name.c_str(), S_ISDIR(st.st_mode) ? 0 : st.st_size,
                                       S_ISDIR(st.st_mode) ? WENX_ATTR_FOLDER : 0, UTCDateTime{}, nullptr,
                                       0));
        }
        return list;
    }

    // GetParam() can be used in a member initializer because GoogleTest sets the parameter before
    // it constructs the fixture.
    WebDavPeer peer{GetParam().kind};
    CServerInfo record;
    WebdavFixture f;
    TempDir local{"tarvo-dav-local"};
};

// The percent sign in the file name shows whether escaping is right: \"100%.txt\" has to travel as
// \"100%25.txt\" and come back as it was. The folder name does the same for spaces.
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
    // The size is what the server reports for the 1234 bytes written above; nothing has been
    // downloaded at this point.
    EXPECT_EQ(Find("plain.txt")->iSize, 1234u);
    EXPECT_FALSE(Find("plain.txt")->iTime.IsZero());
    ASSERT_NE(Find("Ordner mit Leerzeichen"), nullptr);
    EXPECT_NE(Find("Ordner mit Leerzeichen")->iAttrib & WENX_ATTR_FOLDER, 0u);

    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "Ordner mit Leerzeichen"));
    // The path is kept unescaped and with a slash at both ends. The listing that follows is taken
    // of this folder.
    EXPECT_EQ(c().iCollectionPath, "/Ordner mit Leerzeichen/");
    ASSERT_TRUE(List()) << f.TraceText();
    // ListingNames leaves the parent entry out, although it is in the listing: the exact
    // comparison holds with one name while Find still returns the \"..\" entry.
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"Grüße 100%.txt"}));
    EXPECT_NE(Find(".."), nullptr) << "a subfolder's listing leads to its parent";
}

// The steps build on each other, so their order matters. The content \"a\" travels from a.txt to
// \"c d.txt\", then to \"neu ä/c d.txt\" and at last to \"renamed/c d.txt\"; b.txt goes into the
// subfolder and comes back. Reading the content at each stop proves that the right file was moved,
// not just that a name exists.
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
    // The same command again: Run still returns true, as the refusal is reported through
    // iLastError.
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "neu ä"));
    EXPECT_EQ(c().iLastError, FtpDirExistErr) << "MKCOL of an existing collection: " << f.TraceText();

    // Rename: old name, new name, then the folder's listing.
    ASSERT_TRUE(List());
    // The first two entries are the old and the new name. The rest is the current listing, against
    // which the client can see whether the new name is taken.
    std::vector<FileInfoClass> rename = {Entry("a.txt", 0), Entry("c d.txt", 0)};
    // GetNext moves the cursor i on itself, so the loop has no increment. The entries are copied,
    // which leaves the request independent of the client's own listing.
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
    // The third entry of the request plays the part of the listing. It holds \"tree\", so the new
    // name is found to be present and b.txt stays where it is.
    EXPECT_EQ(c().iLastError, FtpFileExistErr);
    EXPECT_TRUE(peer.Exists("b.txt"));

    // Move two entries into a subfolder.
    ASSERT_TRUE(f.RunList(WENX_CMD_MOVE, {Entry("neu ä", 0), Entry("b.txt", 0), Entry("c d.txt", 0)}));
    // The first entry of a move list is the folder, the others are the names to move. With
    // attribute 0 the folder is the destination and the names are taken from the current folder.
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("neu ä/b.txt"), "b");
    EXPECT_EQ(peer.ReadFile("neu ä/c d.txt"), "a");

    // And back: from a folder given by its path into the current one.
    ASSERT_TRUE(f.RunList(WENX_CMD_MOVE, {Entry("/neu ä", 1), Entry("b.txt", 0)}));
    // With attribute 1 the roles are turned round: the folder in the first entry is the source,
    // and the current folder receives the names.
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("b.txt"), "b");
    // Only b.txt was asked for. The other file stays in the subfolder, and the rename below relies
    // on finding it there.
    EXPECT_FALSE(peer.Exists("neu ä/b.txt"));

    // A folder is renamed as a collection.
    ASSERT_TRUE(f.RunList(WENX_CMD_RENAME, {Entry("neu ä", WENX_ATTR_FOLDER), Entry("renamed", 0)}));
    // The folder attribute on the old name is what marks it as a collection. No listing follows
    // the two names this time, so there is nothing to compare the new name with.
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("renamed/c d.txt"), "a");

    // A recursive delete is one DELETE of the folder.
    ASSERT_TRUE(f.RunList(WENX_CMD_REMOVE, {Entry("tree", WENX_ATTR_FOLDER)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_FALSE(peer.Exists("tree"));
    // The server's refusal to delete a missing name comes back as FtpReplyErr, again with Run
    // returning true.
    ASSERT_TRUE(f.RunList(WENX_CMD_REMOVE, {Entry("missing.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpReplyErr);
}

// Duplicate: a move list marked as a duplicate copies each file beside
// itself on the server under the first free copy name; the file stays, a
// taken copy name is left alone, folders are not copied.
TEST_P(WebdavPeerTest, ADuplicateCopiesBesideTheFileUnderTheFirstFreeNameAndKeepsIt)
{
    ASSERT_TRUE(peer.WriteFile("a b.txt", "one"));
    // This occupies the first copy name, so the copy of \"a b.txt\" has to become \"a b.txt copy
    // 2\". Its different content shows whether it was overwritten.
    ASSERT_TRUE(peer.WriteFile("a b.txt copy", "taken"));
    ASSERT_TRUE(peer.WriteFile("Grüße.txt", "hallo"));
    ASSERT_TRUE(peer.MakeDir("tree"));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    // The first entry only carries the duplicate flag and stands where a move list has its folder.
    // The folder \"tree\" is in the list on purpose: it is passed over without an error, and the
    // two files are still copied.
    ASSERT_TRUE(f.RunList(WENX_CMD_MOVE, {Entry("", WENX_LIST_DUPLICATE), Entry("a b.txt", 0),
                                          Entry("Grüße.txt", 0), Entry("tree", WENX_ATTR_FOLDER)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("a b.txt"), "one");
    EXPECT_EQ(peer.ReadFile("a b.txt copy"), "taken");
    EXPECT_EQ(peer.ReadFile("a b.txt copy 2"), "one");
    EXPECT_EQ(peer.ReadFile("Grüße.txt"), "hallo");
    EXPECT_EQ(peer.ReadFile("Grüße.txt copy"), "hallo");
    // A folder that is passed over does not count as a failure, as iLastError above is still
    // FtpNoErr.
    EXPECT_FALSE(peer.Exists("tree copy"));
    // Again: the next free name.
    ASSERT_TRUE(f.RunList(WENX_CMD_MOVE, {Entry("", WENX_LIST_DUPLICATE), Entry("a b.txt", 0)}));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // \"copy\" and \"copy 2\" are both taken by now, so the count goes on to 3.
    EXPECT_EQ(peer.ReadFile("a b.txt copy 3"), "one");
    EXPECT_EQ(peer.ReadFile("a b.txt"), "one");
}

// Only the top folder is named in each direction, so the client has to walk the tree itself: list
// and enter folders when it downloads, read the disk and make collections when it uploads.
TEST_P(WebdavPeerTest, DownloadsAndUploadsFilesAndFolders)
{
    const std::string big(300000, 'z');
    ASSERT_TRUE(peer.MakeDir("dl"));
    ASSERT_TRUE(peer.MakeDir("dl/sub folder"));
    ASSERT_TRUE(peer.WriteFile("dl/sub folder/ü.bin", big));
    ASSERT_TRUE(peer.WriteFile("dl/top.txt", "top"));
    // Common Linux file systems allow 255 bytes in a name. With 250 used, five are left for
    // whatever a partial file adds to it.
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
    // Compared inside EXPECT_TRUE so that a failure does not print 300000 characters twice.
    EXPECT_TRUE(ReadTextFile(local.File("dl/sub folder/ü.bin")) == big);
    // Later commands with relative names work from this path, so a walk that ended in a subfolder
    // would send them to the wrong place.
    EXPECT_EQ(c().iCollectionPath, "/") << "the walk returns to the folder it started in";

    // Upload the tree back under another name (without the long name, which
    // lighttpd cannot store: its own partial file's name is too long).
    unlink(local.File("dl/" + longName).c_str());
    ASSERT_TRUE(peer.MakeDir("up"));
    CFileInfoList up;
    up.Add(new FileInfoClass("/up", 2, 0x100, UTCDateTime{}, nullptr, nullptr, nullptr));
    const std::string folder = local.File("dl");
    // The folder keeps its own name below the target: \"dl\" sent to \"/up\" gives
    // \"up/dl/top.txt\".
    up.Add(new FileInfoClass(folder.c_str(), "dl", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, 0));
    ASSERT_TRUE(f.Run(WENX_CMD_PUT, &up, 120));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("up/dl/top.txt"), "top");
    EXPECT_TRUE(peer.ReadFile("up/dl/sub folder/ü.bin") == big) << f.TraceText();
}

// The body of an error reply is data like any other on the connection. These checks make sure it
// is not stored as if it were the file, neither in a new file nor over a present one.
TEST_P(WebdavPeerTest, AMissingFileNeverLandsInTheLocalFile)
{
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    ASSERT_TRUE(WriteTextFile(local.File("keep.txt"), "mine"));
    CFileInfoList list;
    FileInfoClass* header = new FileInfoClass();
    header->iPath = local.path().c_str();
    header->iSize = 2;
    list.Add(header);
    // The entry claims 10 bytes for a file that was never on the server, as a listing would that
    // has gone out of date.
    list.Add(new FileInfoClass("gone.txt", 10, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list));
    // The spaces on both sides keep the search from matching 404 inside a longer number, such as a
    // port or a size.
    EXPECT_NE(f.TraceText().find(" 404 "), std::string::npos) << f.TraceText();
    struct stat st {};
    // lstat does not follow links, so even a dangling link under this name would be noticed.
    EXPECT_NE(lstat(local.File("gone.txt").c_str(), &st), 0) << "no error page in a new file";
    EXPECT_EQ(ReadTextFile(local.File("keep.txt")), "mine");

    // Replacing a present file with one that is missing on the server keeps
    // the present one whole.
    CFileInfoList replace;
    FileInfoClass* head = new FileInfoClass();
    head->iPath = local.path().c_str();
    head->iSize = 2;
    replace.Add(head);
    // Locally this name holds the four bytes \"mine\". The server has no such file, so the request
    // ends in an error after the client has already decided to replace it.
    replace.Add(new FileInfoClass("keep.txt", 10, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &replace));
    EXPECT_EQ(ReadTextFile(local.File("keep.txt")), "mine") << f.TraceText();
}

TEST_P(WebdavPeerTest, AWrongPasswordIsALoginFailureWithTheServersReason)
{
    // Connect succeeds without the password having been judged; credentials are first put to the
    // test in Login.
    ASSERT_TRUE(f.Connect(peer.Url()));
    EXPECT_FALSE(f.Login(peer.User(), "not the password"));
    EXPECT_EQ(c().iLastError, FtpLogin5Err) << f.TraceText();
    CString text;
    c().GetErrorText(text);
    EXPECT_NE(PStringToUTF8(text.Get()).find("401"), std::string::npos) << PStringToUTF8(text.Get());
    // Login tries out addresses on its way. If one of them stayed behind in iBaseUrl, the second
    // login on this client would start from a different place.
    EXPECT_EQ(c().iBaseUrl, peer.Url()) << "the probes leave the address as it was";

    // The right password logs in on the same client.
    ASSERT_TRUE(f.Login(peer.User(), peer.Password())) << f.TraceText();
    EXPECT_TRUE(List()) << f.TraceText();
}

// An empty folder has no file whose upload could bring it into being, so \"baum/leer\" arrives
// only if the client makes each folder for its own sake.
TEST_P(WebdavPeerTest, AnUploadedTreeKeepsItsEmptyFolders)
{
    ASSERT_TRUE(peer.MakeDir("up"));
    ASSERT_EQ(mkdir(local.File("baum").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(local.File("baum/leer").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(local.File("baum/voll").c_str(), 0755), 0);
    ASSERT_TRUE(WriteTextFile(local.File("baum/voll/x.txt"), "x"));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    CFileInfoList list = UploadOf("/up", {"baum"});
    ASSERT_TRUE(f.Run(WENX_CMD_PUT, &list, 120));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // FtpCdMakeErr is how the owner is told that a folder could not be made. None may come up
    // here, although neither \"up/baum\" nor its subfolders existed before.
    EXPECT_EQ(f.QuestionCount(FtpCdMakeErr), 0) << f.TraceText();
    EXPECT_TRUE(peer.Exists("up/baum/leer")) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("up/baum/voll/x.txt"), "x");
}

// The upload is a move, which ends with the local originals being removed. That must not happen
// for folders the server never took, or their only copy would be lost.
TEST_P(WebdavPeerTest, AFolderTheServerRefusesFailsItsUpload)
{
    // The server's account may not write into this folder: MKCOL fails.
    ASSERT_TRUE(peer.MakeDir("locked"));
    // Mode 0555 still lets the server read and enter the folder but not create anything in it.
    // Permission bits do not hold back root, so this depends on the server running under an
    // ordinary account.
    ASSERT_EQ(chmod((peer.RootDir() + "/locked").c_str(), 0555), 0);
    ASSERT_EQ(mkdir(local.File("leer").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(local.File("voll").c_str(), 0755), 0);
    ASSERT_TRUE(WriteTextFile(local.File("voll/x.txt"), "x"));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    CFileInfoList list = UploadOf("/locked", {"leer", "voll"}, WENX_LIST_MOVE);
    ASSERT_TRUE(f.Run(WENX_CMD_PUT, &list, 120));
    // One question for \"leer\" and one for \"voll\". The file inside \"voll\" adds none of its
    // own.
    EXPECT_EQ(f.QuestionCount(FtpCdMakeErr), 2) << "each refused folder is told: " << f.TraceText();
    // The removal of local files is put to the owner as an FtpRmvFiles question with the paths.
    // Collecting the paths of all such questions shows what would have been removed.
    std::vector<std::string> removed;
    for (const auto& q : f.Owner().questions)
        if (q.code == FtpRmvFiles) removed.insert(removed.end(), q.paths.begin(), q.paths.end());
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty vector.
    EXPECT_TRUE(removed.empty()) << "a folder that never arrived keeps its local copy: " << removed.front();
    EXPECT_FALSE(peer.Exists("locked/leer"));
    EXPECT_FALSE(peer.Exists("locked/voll"));
}

TEST_P(WebdavPeerTest, HiddenNamesAreMarkedAndShownOnlyWhenAskedFor)
{
    if (GetParam().kind == WebDavPeerKind::Nginx)
        GTEST_SKIP() << "nginx's dav-ext module leaves names beginning with \".\" out of its listings";
    ASSERT_TRUE(peer.WriteFile(".hidden", "h"));
    ASSERT_TRUE(peer.MakeDir(".config"));
    ASSERT_TRUE(peer.WriteFile("shown.txt", "s"));
    // The cache has to be in place before the first listing, as that listing is what fills it.
    c().SetOfflineBrowser(new DBOfflineBrowser(true));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    ASSERT_TRUE(List()) << f.TraceText();
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"shown.txt"})) << "hidden files are off by default";

    // Only the client's setting changes here; the files on the server stay the same. The first
    // pass fetches a listing and the second has to give the same names and marks from the cache.
    c().iShowHidden = 1;
    for (const char* how : {"", "O"}) { // from the server, then from the cache
        ASSERT_TRUE(f.Run(WENX_CMD_LIST, how)) << how;
        EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{".config", ".hidden", "shown.txt"})) << how;
        ASSERT_NE(Find(".hidden"), nullptr);
        EXPECT_NE(Find(".hidden")->iAttrib & WENX_ATTR_HIDDEN, 0u) << how;
        EXPECT_NE(Find(".config")->iAttrib & WENX_ATTR_HIDDEN, 0u) << how;
        EXPECT_EQ(Find("shown.txt")->iAttrib & WENX_ATTR_HIDDEN, 0u) << how;
    }
    // The cached listing holds the hidden names, as the second pass above showed. They are gone
    // now because the setting is applied when the cache is read, not when it is written.
    c().iShowHidden = 0;
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, "O"));
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"shown.txt"})) << "the cache keeps them for later";
}

// The same names go from the server to the disk and back to another folder on the server. The
// umlauts, the long dash and the Japanese characters take two or three bytes each in UTF-8, so any
// step that treats bytes as characters changes them.
TEST_P(WebdavPeerTest, NamesBeyondAsciiRoundTrip)
{
    const std::string file = "Grüße – Übersicht.txt";
    const std::string folder = "Ordner ä";
    const std::string japanese = "日本語";
    ASSERT_TRUE(peer.MakeDir(folder));
    ASSERT_TRUE(peer.WriteFile(folder + "/" + file, "inhalt"));
    ASSERT_TRUE(peer.MakeDir(japanese));
    ASSERT_TRUE(peer.WriteFile(japanese + "/" + japanese, "nihongo"));
    ASSERT_TRUE(peer.WriteFile(file, "oben"));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();

    // Listed with their names and shown as such.
    ASSERT_TRUE(List()) << f.TraceText();
    // The expected names are in byte order: \"G\" is 0x47, \"O\" is 0x4F, and the Japanese name
    // begins with 0xE6.
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{file, folder, japanese}));
    for (const auto& name : {file, folder, japanese}) {
        ASSERT_NE(Find(name), nullptr) << name;
        EXPECT_EQ(PStringToUTF8(Find(name)->DisplayName().Get()), name);
    }

    // Downloaded under the same names.
    CFileInfoList down = DownloadOf({Entry(file.c_str(), 0, 4), Entry(folder.c_str(), WENX_ATTR_FOLDER),
                                     Entry(japanese.c_str(), WENX_ATTR_FOLDER)});
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &down, 120));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(local.File(file)), "oben");
    EXPECT_EQ(ReadTextFile(local.File(folder + "/" + file)), "inhalt");
    EXPECT_EQ(ReadTextFile(local.File(japanese + "/" + japanese)), "nihongo");

    // Uploaded back into another folder under the same names.
    ASSERT_TRUE(peer.MakeDir("up"));
    // The sources are the files that were just downloaded, so a name damaged on the way down would
    // be missing here or arrive changed.
    CFileInfoList up = UploadOf("/up", {file, folder, japanese});
    ASSERT_TRUE(f.Run(WENX_CMD_PUT, &up, 120));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("up/" + file), "oben");
    EXPECT_EQ(peer.ReadFile("up/" + folder + "/" + file), "inhalt");
    EXPECT_EQ(peer.ReadFile("up/" + japanese + "/" + japanese), "nihongo");

    // New folders of those names.
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "up"));
    // The client names these folders relative to \"up\", the current folder, while the peer looks
    // them up from its root. That is why only the check has the prefix.
    for (const auto& name : {folder + " neu", japanese + " neu"}) {
        ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, name.c_str()));
        EXPECT_EQ(c().iLastError, FtpNoErr) << name << "\n" << f.TraceText();
        EXPECT_TRUE(peer.Exists("up/" + name)) << name;
    }
}

TEST_P(WebdavPeerTest, TheRecordsEncodingReadsAndWritesTheNames)
{
    // Apache serves any bytes of a name; lighttpd refuses an address that is
    // not UTF-8 (400), and nginx's dav-ext module puts such a name into its
    // XML as it is (not well-formed).
    if (GetParam().kind != WebDavPeerKind::Apache) GTEST_SKIP() << "names that are not UTF-8 need Apache";
    // A server that keeps its names in ISO Latin-1.
    record.iUnicode = kTextEncodingISOLatin1;
    // The encoding is set before the client connects, so the first listing is already read with
    // it.
    f.Client().SetServerInfo(&record);
    // In ISO Latin-1 \"ü\" is the byte FC and \"ß\" is DF. The literal is split because \"e\" is a
    // hexadecimal digit too: written in one piece, the escape would go on as \\xDFe.
    const std::string onServer = "Gr\xFC\xDF"
                                 "e.txt";
    const std::string shown = "Grüße.txt";
    ASSERT_TRUE(peer.WriteFile(onServer, "latin"));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    ASSERT_TRUE(List()) << f.TraceText();
    // The entry is found by the server's raw bytes, and DisplayName turns them into readable text.
    // Keeping the raw bytes lets a later request name the file exactly as the server does.
    ASSERT_NE(Find(onServer), nullptr) << f.TraceText();
    EXPECT_EQ(PStringToUTF8(Find(onServer)->DisplayName().Get()), shown);

    // Takes the listed entry itself, with its raw name. The local file still gets the readable
    // name in UTF-8.
    CFileInfoList down = DownloadOf({*Find(onServer)});
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &down));
    EXPECT_EQ(ReadTextFile(local.File(shown)), "latin") << f.TraceText();

    // The names inside an uploaded folder are made by the client.
    ASSERT_EQ(mkdir(local.File("hoch").c_str(), 0755), 0);
    ASSERT_EQ(rename(local.File(shown).c_str(), local.File("hoch/" + shown).c_str()), 0);
    ASSERT_TRUE(peer.MakeDir("up"));
    // Only the folder is handed over. The client reads \"Grüße.txt\" from the disk and has to turn
    // the two UTF-8 bytes C3 BC of \"ü\" back into the single byte FC.
    CFileInfoList up = UploadOf("/up", {"hoch"});
    ASSERT_TRUE(f.Run(WENX_CMD_PUT, &up));
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(peer.ReadFile("up/hoch/" + onServer), "latin") << "written in the record's encoding\n"
                                                             << f.TraceText();
}

TEST_P(WebdavPeerTest, TheOfflineCacheSparesTheListing)
{
    ASSERT_TRUE(peer.WriteFile("cached.txt", "1"));
    c().SetOfflineBrowser(new DBOfflineBrowser(true));
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    ASSERT_TRUE(List());
    // Written on the server directly, so the client cannot know of it. A listing without this name
    // must therefore come from the cache.
    ASSERT_TRUE(peer.WriteFile("later.txt", "2"));
    // The trace already holds the PROPFIND of the first listing. Remembering its length limits the
    // search below to what is added from here on.
    const size_t before = f.TraceText().size();
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, "O"));
    EXPECT_EQ(c().iLastError, FtpNoErr);
    EXPECT_EQ(f.TraceText().substr(before).find("PROPFIND"), std::string::npos) << "listed from the cache";
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"cached.txt"}));
    ASSERT_TRUE(List());
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"cached.txt", "later.txt"}));

    // A change made through the client drops the folder's cached listing.
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "made"));
    // This asks for the cache again, yet the new folder shows up: with its cached listing dropped,
    // the folder is listed anew.
    ASSERT_TRUE(f.Run(WENX_CMD_LIST, "O"));
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"cached.txt", "later.txt", "made"}));
}

// The local file has the first 7000 of 20000 bytes, so 13000 are left to fetch.
TEST_P(WebdavPeerTest, ADownloadResumesWithARange)
{
    // The repeating alphabet gives away a wrong offset. Byte 7000 is \"g\", as 7000 is 269 times
    // 26 plus 6; joining one byte too early would put a second \"f\" there.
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
    // The answer 64 to the question about the present file chooses to resume it; any other
    // question gets 1.
    ASSERT_TRUE(f.Run(WENX_CMD_GET, &list));
    EXPECT_EQ(f.QuestionCount(FtpFileExistErr), 1);
    EXPECT_EQ(c().iLastError, FtpNoErr) << f.TraceText();
    // 206 means the server sent only a part. A plain 200 would bring the whole file, and the
    // content check alone could not tell the two apart.
    EXPECT_NE(f.TraceText().find(" 206 "), std::string::npos) << f.TraceText();
    EXPECT_TRUE(ReadTextFile(local.File("resume.bin")) == content);
}

TEST_P(WebdavPeerTest, NamesWithReservedCharactersRoundTrip)
{
    // Each name is escaped once on the way out and unescaped once on the way
    // back, whatever it holds.
    const std::vector<std::string> names = {"a#b", "100%", "x?y", "p%41q", "semi;colon", "ü ö+&="};
    ASSERT_TRUE(ConnectAndLogin()) << f.TraceText();
    // Unescaped, \"#\" would cut the address short and \"?\" would begin a query. \"p%41q\"
    // catches a wrong count: sent once escaped it is \"p%2541q\", and unescaping that twice would
    // give \"pAq\".
    for (const auto& name : names) {
        ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, name.c_str()));
        EXPECT_EQ(c().iLastError, FtpNoErr) << name << "\n" << f.TraceText();
        EXPECT_TRUE(peer.Exists(name)) << name;
    }
    ASSERT_TRUE(List()) << f.TraceText();
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(f.ListingNames(), sorted);
    // Entering the folder tests the way out once more: a name taken for an already escaped one
    // would lead to \"pAq\", which does not exist.
    ASSERT_TRUE(f.Run(WENX_CMD_CWD, "p%41q"));
    ASSERT_TRUE(List()) << f.TraceText();
    EXPECT_TRUE(f.ListingNames().empty());
    EXPECT_NE(Find(".."), nullptr);
}

// A download of one file reports the whole job's percentage, as the other
// clients do (the preview drawer shows only that); the server sends slowly.
TEST(WebdavProgress, ADownloadOfOneFileReportsTheJobsPercentage)
{
    std::string why;
    if (!WebDavPeer::Available(WebDavPeerKind::Apache, &why)) GTEST_SKIP() << why;
    WebDavPeer peer{WebDavPeerKind::Apache};
    WebDavPeerOptions options;
    // The limit is in KiB per second, so 600000 bytes at 204800 a second take about 2.9 seconds.
    // That leaves time for several progress reports.
    options.extraConfig = "LoadModule env_module /usr/lib/apache2/modules/mod_env.so\n"
                          "LoadModule ratelimit_module /usr/lib/apache2/modules/mod_ratelimit.so\n"
                          "<Location \"/\">\n  SetOutputFilter RATE_LIMIT\n  SetEnv rate-limit 200\n"
                          "</Location>\n";
    ASSERT_TRUE(peer.Start(options)) << peer.Error();
    CServerInfo record;
    record.iProtC = true;
    record.iProtocol = PROTOCOL_WEBDAV;
    WebdavFixture f;
    f.Client().SetServerInfo(&record);
    ASSERT_TRUE(peer.WriteFile("bild ä.png", std::string(600000, 'p')));
    ASSERT_TRUE(f.Connect(peer.Url()) && f.Login(peer.User(), peer.Password())) << f.TraceText();

    TempDir local{"tarvo-dav-one"};
    CFileInfoList list;
    FileInfoClass* header = new FileInfoClass();
    header->iPath = local.path().c_str();
    header->iSize = WENX_LIST_TYPE_BINARY;
    list.Add(header);
    list.Add(new FileInfoClass("bild ä.png", 600000, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    ASSERT_TRUE(f.Run(WENX_CMD_TASK_GET, &list, 60));
    ASSERT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
    EXPECT_EQ(ReadTextFile(local.File("bild ä.png")).size(), 600000u);

    std::vector<uint32_t> overall;
    for (const auto& [id, report] : f.Owner().progress) {
        EXPECT_TRUE(id == WENX_MSG_PROGRESS_ITEMS || id == WENX_MSG_PROGRESS_ITEMS_SPEED) << id;
        // This tests whether a report has an overall percentage at all, so a reported 0 is
        // collected too.
        if (report.overallPercent) overall.push_back(*report.overallPercent);
    }
    ASSERT_GE(overall.size(), 2u) << "the download took a few seconds";
    // Equal neighbours count as sorted: the percentage may stand still but must not go back.
    EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end()));
    EXPECT_GT(overall.back(), 0u);
    EXPECT_LE(overall.back(), 100u);
}

// nginx comes with Basic only, as its standard modules have no Digest login.
INSTANTIATE_TEST_SUITE_P(Servers, WebdavPeerTest,
                         testing::Values(PeerCase{WebDavPeerKind::Apache, WebDavAuth::Basic},
                                         PeerCase{WebDavPeerKind::Apache, WebDavAuth::Digest},
                                         PeerCase{WebDavPeerKind::Lighttpd, WebDavAuth::Basic},
                                         PeerCase{WebDavPeerKind::Lighttpd, WebDavAuth::Digest},
                                         PeerCase{WebDavPeerKind::Nginx, WebDavAuth::Basic}),
                         CaseName);

// HTTPS on Apache with certificates of the test CA, through the engine's
// certificate trust. The test CA is a trusted root for the process from here
// on; the other certificates fail the check and are put to the user.
class WebdavTlsPeerTest : public testing::Test {
protected:
    // The CA file goes into the shared trust store before any client of these tests connects, so
    // the good certificate passes without a question.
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
        // The answer is captured by value because the callback stays with the owner after this
        // function has returned.
        f.Owner().answerer = [answer](const DavQuestion& q) { return q.code == FtpAuthErr ? answer : 1u; };
        return f.Connect(peer.Url()) && f.Login(peer.User(), peer.Password()) && f.Run(WENX_CMD_LIST, "") &&
               f.Client().iLastError == FtpNoErr;
    }
    const TestCA& ca = TestCA::Shared();
};

TEST_F(WebdavTlsPeerTest, ATrustedCertificateCarriesBasicWithoutTheOptIn)
{
    WebDavPeer peer(WebDavPeerKind::Apache);
    ASSERT_TRUE(peer.Start({.auth = WebDavAuth::Basic,
                            .certFile = ca.Good().chainFile,
                            .keyFile = ca.Good().keyFile,
                            .extraConfig = {}}))
        << peer.Error();
    ASSERT_TRUE(peer.WriteFile("secret.txt", "s"));
    // This client gets no record, so nothing has permitted Basic in clear text; the login works
    // because the connection is encrypted.
    WebdavFixture f;
    // 2 is the refusal. Should the certificate be asked about after all, the listing fails instead
    // of passing unnoticed.
    ASSERT_TRUE(ListOver(peer, f, 2)) << f.TraceText();
    EXPECT_EQ(f.ListingNames(), (std::vector<std::string>{"secret.txt"}));
    EXPECT_EQ(f.QuestionCount(FtpAuthErr), 0);
}

// Both certificates go through the same two steps, each on a server of its own. A refusal must not
// be remembered, as the second client has to be asked again; an approval must be, in memory and in
// the store file.
TEST_F(WebdavTlsPeerTest, AnUntrustedCertificateIsAskedAboutAndRemembered)
{
    for (const TestCertificate* certificate : {&ca.WrongName(), &ca.SelfSigned()}) {
        WebDavPeer peer(WebDavPeerKind::Apache);
        ASSERT_TRUE(peer.Start({.auth = WebDavAuth::Basic,
                                .certFile = certificate->chainFile,
                                .keyFile = certificate->keyFile,
                                .extraConfig = {}}))
            << peer.Error();
        ASSERT_EQ(peer.Url().compare(0, 8, "https://"), 0);
        {
            // Refused: the error says why.
            WebdavFixture f;
            f.Owner().answerer = [](const DavQuestion&) { return 2u; };
            // The question comes up while connecting, so after a refusal no login takes place and
            // no password is sent.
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
            // 13 is the length of \"fingerprint: \" with its space. The rest of the text is taken
            // whole, so the fingerprint has to be the last thing in the question.
            const std::string fingerprint = text.substr(text.find("fingerprint: ") + 13);
            EXPECT_TRUE(
                CTlsApprovals::IsApproved("127.0.0.1", static_cast<uint16_t>(peer.Port()), fingerprint));
            EXPECT_NE(ReadTextFile(CTlsApprovals::StorePath()).find(fingerprint), std::string::npos);
        }
    }
}
} // namespace
} // namespace tarvo::test
