// Menu validation of the connection window as a table: the facts of the
// selected pane, an action and tag, and what the item shows.
#include <gtest/gtest.h>

#include <functional>

#include "EServerProtocol.h"
#include "FileInfoClass.h"
#include "document/MenuValidation.h"

namespace {

// Checks menu validation as a pure question and answer, without a window or a server. Each table
// row builds a set of facts, passes them with an action and a tag to ValidateMenuAction, and
// compares the enabled state and, where given, the title key and icon. Remote() and Local() supply
// a working baseline that a row changes in a few facts, so a different answer can be traced to
// that change. The chosen rows are pointers to the constants here, which live as long as the
// program.
const FileInfoClass kFile("a.txt", 3, 0, UTCDateTime{}, nullptr, nullptr, nullptr);
const FileInfoClass kFolder("dir", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr);
// Has the same attribute as kFolder, so only the name ".." marks it as the parent row.
const FileInfoClass kUp("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr);
// This constructor form takes the full path before the name; kPlainFile is its counterpart without
// the .enc ending.
const FileInfoClass kEncrypted("/t/a.txt.enc", "a.txt.enc", 48, 0, UTCDateTime{}, nullptr, 0);
const FileInfoClass kPlainFile("/t/a.txt", "a.txt", 3, 0, UTCDateTime{}, nullptr, 0);
const FileInfoClass kZip("/t/a.zip", "a.zip", 3, WENX_ATTR_ZIPTYPE, UTCDateTime{}, nullptr, 0);

// Baseline of a connected pane with one file chosen, a download folder set and a local pane
// opposite. Callers vary the protocol and the chosen rows, and change other facts on the returned
// copy.
SMenuFacts Remote(int32_t protocol, ChosenEntries rows = {&kFile})
{
    SMenuFacts f;
    f.pane.type = 1;
    f.pane.protocol = protocol;
    f.hasServerRecord = true;
    f.rows = std::move(rows);
    // More rows than are chosen, so that selecting all still has something to add.
    f.rowCount = 5;
    f.defDownPath = "/home/me/Downloads";
    f.oppositeLocal = true;
    return f;
}

// Baseline of a local pane with a remote pane opposite, which gives an upload somewhere to go.
// With no argument one file is chosen; an empty list stands for no selection.
SMenuFacts Local(ChosenEntries rows = {&kFile})
{
    SMenuFacts f;
    f.pane.type = 2;
    f.rows = std::move(rows);
    f.rowCount = 5;
    f.hasCurrentFolder = true;
    f.oppositeRemote = true;
    f.anyRemoteBrowsers = true;
    // The value 1 yields the plain delete title; the eject rows of the table overwrite it with 2
    // or 242.
    f.deleteFunction = 1;
    return f;
}

// One table row. The facts are a function, so they are built anew when the test runs and not while
// the table is being initialised.
struct Case {
    const char* name;
    std::function<SMenuFacts()> facts;
    const char* action;
    int tag;
    bool enabled;
    // Null means that the title is not checked, not that the item must have none; the same goes
    // for icon.
    const char* title = nullptr;
    const char* icon = nullptr;
};

// By name: printed as raw bytes, the padding would be read uninitialised.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class MenuValidationTable : public testing::TestWithParam<Case> {};

TEST_P(MenuValidationTable, EnablesAndTitlesTheItem)
{
    const Case& c = GetParam();
    const SMenuAnswer a = ValidateMenuAction(c.action, c.tag, c.facts());
    EXPECT_EQ(a.enabled, c.enabled) << c.name;
    if (c.title != nullptr) {
        // Stops the case at a missing key, so the comparison below always has a string to work on.
        ASSERT_NE(a.titleKey, nullptr) << c.name;
        EXPECT_STREQ(a.titleKey, c.title) << c.name;
    }
    if (c.icon != nullptr) {
        ASSERT_NE(a.icon, nullptr) << c.name;
        EXPECT_STREQ(a.icon, c.icon) << c.name;
    }
}

// The tag tells apart items that share an action: SelectItems: is tried with 1 to select all and 2
// to unselect, GoToFolder: with 100 for back and 101 for forward. A new row should start from the
// nearest baseline and change only the facts it is about.
const Case kCases[] = {
    {"no pane: trace",
     [] {
         SMenuFacts f;
         f.hasPane = false;
         return f;
     },
     "ShowTrace:", 0, true},
    {"no pane: queue",
     [] {
         SMenuFacts f;
         f.hasPane = false;
         return f;
     },
     "ShowTM:", 0, true},
    {"no pane: others off",
     [] {
         SMenuFacts f;
         f.hasPane = false;
         return f;
     },
     "DeleteItem:", 0, false},
    {"no pane, queue focused",
     [] {
         // Differs from the row above only in the queue's focus, which is enough to turn deletion
         // on without a pane.
         SMenuFacts f;
         f.hasPane = false;
         f.queueHasFocus = true;
         return f;
     },
     "DeleteItem:", 0, true},
    {"compare never", [] { return Local(); }, "CompareFiles:", 0, false},
    {"compare with two items",
     [] {
         // Local() leaves this fact alone, and the row above shows the item off without it.
         auto f = Local();
         f.comparable = true;
         return f;
     },
     "CompareFiles:", 0, true},
    {"history always", [] { return Remote(PROTOCOL_YOUTUBE); }, "ShowHL:", 0, true},
    {"video: open", [] { return Remote(PROTOCOL_YOUTUBE); }, "OpenFile:", 0, false},
    {"video: delete", [] { return Remote(PROTOCOL_YOUTUBE); }, "DeleteItem:", 0, false},
    {"video: find", [] { return Remote(PROTOCOL_YOUTUBE); }, "FindFile:", 0, false},
    {"video: download", [] { return Remote(PROTOCOL_YOUTUBE); }, "UploadDownload:", 0, false},
    {"video: download item", [] { return Remote(PROTOCOL_YOUTUBE); }, "DownloadFileOrFolder:", 0, false},
    {"webdav: download item", [] { return Remote(PROTOCOL_WEBDAV); }, "DownloadFileOrFolder:", 0, false},
    {"ftp: download item", [] { return Remote(PROTOCOL_FTP); }, "DownloadFileOrFolder:", 0, true},
    {"remote download titled", [] { return Remote(PROTOCOL_FTP); }, "UploadDownload:", 0, true,
     "MenuDownload", "Mdownload"},
    {"remote download needs a folder",
     [] {
         // The item goes off but keeps its download title, so the title doesn't depend on the
         // folder.
         auto f = Remote(PROTOCOL_FTP);
         f.defDownPath.clear();
         return f;
     },
     "UploadDownload:", 0, false, "MenuDownload"},
    {"local upload titled", [] { return Local(); }, "UploadDownload:", 0, true, "MenuUploadTo", "Mupload"},
    {"local upload needs a remote pane",
     [] {
         // oppositeRemote stays true from the baseline, so it can't keep the upload enabled on its
         // own.
         auto f = Local();
         f.anyRemoteBrowsers = false;
         return f;
     },
     "UploadDownload:", 0, false},
    {"s3 root: new bucket",
     [] {
         // The bucket title comes from the protocol together with the path "/". This is a separate
         // fact from s3AtRoot, which the information, virtual folder and view rows set instead.
         auto f = Remote(PROTOCOL_S3);
         f.remotePath = "/";
         return f;
     },
     "NewFolder:", 0, true, "NewBucket1"},
    {"ftp: new folder", [] { return Remote(PROTOCOL_FTP); }, "NewFolder:", 0, true, "NewFolder1"},
    {"archive: no new folder",
     [] {
         auto f = Local();
         f.pane.showsArchive = true;
         return f;
     },
     "NewFolder:", 0, false},
    {"s3 root: no info",
     [] {
         auto f = Remote(PROTOCOL_S3);
         f.s3AtRoot = true;
         return f;
     },
     "GetInfo:", 0, false},
    {"s3 root: no virtual folder",
     [] {
         auto f = Remote(PROTOCOL_S3);
         f.s3AtRoot = true;
         return f;
     },
     "MakeVF:", 0, false},
    {"s3 root: no view",
     [] {
         auto f = Remote(PROTOCOL_S3);
         f.s3AtRoot = true;
         return f;
     },
     "ViewFile:", 0, false},
    {"s3 duplicate of files",
     [] {
         // The same entry twice is enough to stand for two chosen files.
         return Remote(PROTOCOL_S3, {&kFile, &kFile});
     },
     "MakeDuplicate:", 0, true},
    {"s3 duplicate with a folder",
     [] {
         // One folder among the chosen rows turns the item off, even beside a file that could be
         // duplicated.
         return Remote(PROTOCOL_S3, {&kFile, &kFolder});
     },
     "MakeDuplicate:", 0, false},
    {"webdav duplicate of files",
     [] {
         return Remote(PROTOCOL_WEBDAV, {&kFile, &kFile});
     },
     "MakeDuplicate:", 0, true},
    {"webdav duplicate with a folder",
     [] {
         return Remote(PROTOCOL_WEBDAV, {&kFile, &kFolder});
     },
     "MakeDuplicate:", 0, false},
    {"ftp duplicate never", [] { return Remote(PROTOCOL_FTP); }, "MakeDuplicate:", 0, false},
    {"sftp duplicate never", [] { return Remote(PROTOCOL_SFTP); }, "MakeDuplicate:", 0, false},
    {"select all, context rows are all",
     [] {
         // Two chosen rows out of two leave nothing to select; the next row, with one out of five,
         // stays enabled.
         auto f = Local({&kFile, &kFile});
         f.contextItem = true;
         f.rowCount = 2;
         return f;
     },
     "SelectItems:", 1, false},
    {"select all, some selected", [] { return Local(); }, "SelectItems:", 1, true},
    {"unselect, none", [] { return Local({}); }, "SelectItems:", 2, false},
    {"unpack two archives",
     [] {
         // unpackKnown is set here too, so the number of archives is what turns the item off; the
         // same fact with a single archive enables it below.
         auto f = Local({&kZip, &kZip});
         f.unpackKnown = true;
         return f;
     },
     "Unpack:", 0, false},
    {"unpack the parent row",
     [] {
         auto f = Local({&kUp});
         f.unpackKnown = true;
         return f;
     },
     "Unpack:", 0, false},
    {"unpack one archive",
     [] {
         auto f = Local({&kZip});
         f.unpackKnown = true;
         return f;
     },
     "Unpack:", 0, true},
    {"delete: eject not possible",
     [] {
         // With 242 the item keeps the eject title and icon but is disabled; with 2, in the next
         // row, it is enabled.
         auto f = Local();
         f.deleteFunction = 242;
         return f;
     },
     "DeleteItem:", 0, false, "MenuEject", "Meject"},
    {"delete: eject",
     [] {
         auto f = Local();
         f.deleteFunction = 2;
         return f;
     },
     "DeleteItem:", 0, true, "MenuEject", "Meject"},
    {"delete: delete", [] { return Local(); }, "DeleteItem:", 0, true, "MenuDelete", "Mdelete"},
    {"delete in a zip",
     [] {
         // Inside an archive zipKind decides: 4 allows deletion, while 1 in the next row doesn't.
         auto f = Local();
         f.pane.showsArchive = true;
         f.zipKind = 4;
         return f;
     },
     "DeleteItem:", 0, true, "MenuDelete"},
    {"delete in a tar",
     [] {
         auto f = Local();
         f.pane.showsArchive = true;
         f.zipKind = 1;
         return f;
     },
     "DeleteItem:", 0, false},
    {"rename on s3", [] { return Remote(PROTOCOL_S3); }, "RenameItem:", 0, false},
    {"rename on ftp", [] { return Remote(PROTOCOL_FTP); }, "RenameItem:", 0, true},
    {"rename while busy",
     [] {
         // The same facts without busy give an enabled item in the row "rename on ftp".
         auto f = Remote(PROTOCOL_FTP);
         f.pane.busy = true;
         return f;
     },
     "RenameItem:", 0, false},
    {"raw command on sftp", [] { return Remote(PROTOCOL_SFTP); }, "RawCommand:", 0, false},
    {"raw command on ftps", [] { return Remote(PROTOCOL_FTPS); }, "RawCommand:", 0, true},
    {"raw command local", [] { return Local(); }, "RawCommand:", 0, false},
    {"copy path, remote without web address", [] { return Remote(PROTOCOL_FTP); }, "CopyPath:", 1, false,
     "HttpUrl"},
    {"copy path, s3 signed", [] { return Remote(PROTOCOL_S3); }, "CopyPath:", 1, true, "HttpAuthUrl"},
    {"copy path, local", [] { return Local(); }, "CopyPath:", 1, true, "MenuCopyFileUrl"},
    {"add to queue: the parent row alone", [] { return Remote(PROTOCOL_FTP, {&kUp}); }, "AddToTM:", 0, false},
    {"add to queue: parent among others",
     [] {
         // The parent row alone disables the item, but a real file beside it is enough to enable
         // it.
         return Remote(PROTOCOL_FTP, {&kUp, &kFile});
     },
     "AddToTM:", 0, true},
    {"go to: computer title",
     [] {
         auto f = Local();
         f.upEnabled = true;
         return f;
     },
     "GoToFolder:", 2, true, "CompCombo"},
    {"go to: root title",
     [] {
         // Without upEnabled the item is off yet still titled, and a remote pane gets the root
         // title where a local one gets the computer title.
         auto f = Remote(PROTOCOL_FTP);
         return f;
     },
     "GoToFolder:", 2, false, "RootFoldName"},
    {"go to: back",
     [] {
         auto f = Local();
         f.backEnabled = true;
         return f;
     },
     "GoToFolder:", 100, true},
    {"go to: forward off", [] { return Local(); }, "GoToFolder:", 101, false},
    {"default folder, both local",
     [] {
         // The record's address book fact is set on purpose: it enables the item for the remote
         // pane below, so here the two local panes must be what disables it.
         auto f = Local();
         f.oppositeRemote = false;
         f.oppositeLocal = true;
         f.recordHasABObject = true;
         return f;
     },
     "DefaultFolder:", 0, false},
    {"default folder in book",
     [] {
         auto f = Remote(PROTOCOL_FTP);
         f.recordHasABObject = true;
         return f;
     },
     "DefaultFolder:", 0, true},
    {"new tab in a droplet window",
     [] {
         auto f = Local();
         f.droplet = true;
         return f;
     },
     "NewTab:", 0, false},
    {"burn files local", [] { return Local(); }, "BurnFiles:", 0, true},
    {"encrypt only files",
     [] {
         return Local({&kFile, &kFolder});
     },
     "Encrypt:", 0, false, "MnEncrypt"},
    {"encrypt, files of both kinds",
     [] {
         // An encrypted and a plain file together still offer encryption; the decrypt title
         // appears in the next row, where the encrypted file is chosen alone.
         return Local({&kEncrypted, &kPlainFile});
     },
     "Encrypt:", 0, true, "MnEncrypt"},
    {"decrypt encrypted files", [] { return Local({&kEncrypted}); }, "Encrypt:", 0, true, "MnDecrypt"},
    {"an unknown action", [] { return Local(); }, "Whatever:", 0, true},
};

// Each row becomes a test numbered by its position from 0, so inserting one renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(Actions, MenuValidationTable, testing::ValuesIn(kCases));

} // namespace
