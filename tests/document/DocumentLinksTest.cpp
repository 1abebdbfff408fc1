// The links of a pane's rows for the cases no loopback server shows: DOS
// paths, YouTube entries, the cloud services, the S3 host name and user
// names that need escaping. (The window's tests fetch the links of real
// servers.)
#include <gtest/gtest.h>

#include <optional>

#include "EServerProtocol.h"
#include "DocumentFixture.h"

namespace tarvo::test {
namespace {

// Builds a row whose shown name and entry name agree. It sets no path, which the local test relies
// on for its row without one. The cast gives the null date a definite pointer type for choosing
// the constructor.
SPaneItem Row(const char* name, const char* perm = nullptr, uint32_t attrib = 0)
{
    return {QString::fromUtf8(name), FileInfoClass(name, 1, attrib, static_cast<const SListingDate*>(nullptr),
                                                   nullptr, nullptr, perm)};
}

// No connection is made: the pane's type, record and folder are set by hand, and the links are
// computed from these and the rows alone.
TEST(DocumentLinks, RemoteRowsOfEachKindOfServer)
{
    struct Case {
        const char* name;
        int32_t protocol;
        const char* addr;
        const char* user;
        const char* folder;
        SPaneItems rows;
        bool withUser;
        // No value means the call returns no links at all, which differs from an empty string.
        std::optional<QString> links;
    };
    // In the DOS case the folder C:\dir, a backslash and "a b.txt" are joined and then escaped:
    // the colon becomes %3A, each backslash %5C and the space %20. A folder such as /pub keeps its
    // own leading slash after the one that ends the host, hence the double slash in the expected
    // links. The S3 link has a single one.
    const Case cases[] = {
        {"dos folder: the client's separator, escaped",
         PROTOCOL_FTP,
         "10.0.0.1:2121",
         "u",
         "C:\\dir",
         {Row("a b.txt")},
         false,
         "ftp://10.0.0.1:2121/C%3A%5Cdir%5Ca%20b.txt"},
        {"a folder ends with a slash",
         PROTOCOL_FTP,
         "10.0.0.1",
         "u",
         "/pub",
         {Row("Bücher", nullptr, WENX_ATTR_FOLDER)},
         false,
         "ftp://10.0.0.1//pub/B%C3%BCcher/"},
        {"a user name is escaped, the password never there",
         PROTOCOL_SFTP,
         "10.0.0.1:22",
         "jö@x",
         "/",
         {Row("f")},
         true,
         "sftp://j%C3%B6%40x@10.0.0.1:22//f"},
        {"youtube: name and counts of each entry",
         PROTOCOL_YOUTUBE,
         "youtube",
         "u",
         "/",
         {Row("v1", "12 3"), Row("v2", "4 5")},
         false,
         "v1\n12 3\n\nv2\n4 5"},
        {"youtube: one entry", PROTOCOL_YOUTUBE, "youtube", "u", "/", {Row("v1", "12 3")}, false, "v1\n12 3"},
        {"s3 without an endpoint of its own: the S3 host",
         PROTOCOL_S3,
         "s3.amazonaws.com",
         "AKID",
         "/bucket",
         {Row("k.txt")},
         false,
         "https://s3.amazonaws.com/bucket/k.txt"},
        {"google drive: its client answers",
         PROTOCOL_GDRIVE,
         "drive",
         "u",
         "/",
         {Row("f")},
         false,
         std::nullopt},
        {"dropbox: its client answers",
         PROTOCOL_DROPBOX,
         "dropbox",
         "u",
         "/",
         {Row("f")},
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so no record, folder or type carries over from the one
        // before.
        DocumentFixture f;
        f.right.SetType(BT_REMOTE);
        f.right.iConnectInfo.iProtocol = c.protocol;
        f.right.iConnectInfo.iAddr = c.addr;
        f.right.iConnectInfo.iUser = c.user;
        // Set in every case so that a password leaking into a link would break the comparison.
        f.right.iConnectInfo.iPass = "secret";
        f.right.iRemotePath = QString::fromUtf8(c.folder);
        EXPECT_EQ(f.doc->GetLinksOfSelectedItemsAsHTTP(false, nullptr, c.withUser, &f.right, c.rows),
                  c.links);
    }
}

// Local links come from the path stored in the entry, not from the pane's folder, which is never
// set here.
TEST(DocumentLinks, LocalRowsGiveFileUrlsAndRowsWithoutAPathNothing)
{
    DocumentFixture f;
    f.left.SetType(BT_LOCAL);
    SPaneItem noPath = Row("gone.txt");
    SPaneItem file = Row("a#b.txt");
    // The name holds a # because, left unescaped, it would start a URL fragment and cut the file
    // name short. It must come out as %23 and the space as %20, while the slashes stay.
    file.entry->SetPath("/tmp/x y/a#b.txt");
    // The row without a path comes first and must leave neither an entry nor a blank line before
    // the link.
    EXPECT_EQ(f.doc->GetLinksOfSelectedItemsAsHTTP(false, nullptr, false, &f.left, {noPath, file}),
              std::optional<QString>("file:///tmp/x%20y/a%23b.txt"));
    // When no given row has a path the result is present but empty.
    EXPECT_EQ(f.doc->GetLinksOfSelectedItemsAsHTTP(false, nullptr, false, &f.left, {noPath}),
              std::optional<QString>(QString()));
    // No pane given: the selected one; no rows: nothing.
    EXPECT_EQ(f.doc->GetLinksOfSelectedItemsAsHTTP(false, nullptr, false, nullptr, {file}),
              std::optional<QString>("file:///tmp/x%20y/a%23b.txt"));
    // With an empty row list there is no result at all, unlike the empty string above.
    EXPECT_EQ(f.doc->GetLinksOfSelectedItemsAsHTTP(false, nullptr, false, &f.left, {}), std::nullopt);
}

} // namespace
} // namespace tarvo::test
