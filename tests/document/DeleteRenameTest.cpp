// Deleting and renaming on both sides: local items go to the Trash and are
// renamed without ever replacing another; remote items are removed after a
// question and renamed by the pane's client against a real vsftpd; names
// that cannot name one item are refused before anything is touched.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "DocumentFixture.h"
#include <QDir>

#include "FtpPeer.h"
#include "browser/NBrowserModel.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "document/NFileBrowserPane.h"
#include "SafeRename.h"
#include "Trash.h"
#include "tests/window/TestPrefs.h"

namespace tarvo::test {
namespace {

// Deletes and renames items through the document's DeleteDraggedItems and ItemNameHasChanged,
// first in a temporary local folder on the left pane, then on an FTP server on the right pane. The
// sheets of the fixture record what the user would see, and questionAnswer plays the user: 1
// accepts, 2 declines. Results are checked mostly on disk, for the server through its root folder,
// so a pane that merely looks right does not pass. Remote work goes on after the call returns, so
// those tests wait until the side is idle before they look.
bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat judges the entry itself and does not follow a link, so a symbolic link whose target is
    // gone still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string, so comparing with a text that is not
// empty also proves that the file exists.
std::string Read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the item from the path alone without looking at the disk, so it can also describe
// something that does not exist, such as gone.txt below. The name is what follows the last slash:
// "/tmp/x/a.txt" gives "a.txt".
SPaneItem LocalItem(const std::string& path, bool folder = false)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    FileInfoClass entry(path.c_str(), name.c_str(), 0, folder ? WENX_ATTR_FOLDER : 0, UTCDateTime{}, nullptr,
                        0);
    return {QString::fromStdString(name), entry};
}

// The names no item may be given.
const std::vector<std::string> kRefusedNames = {
    "", ".", "..", "a/b", "/", std::string("nul\0x", 5), "cr\rx", "lf\nx", "../up"};

class LocalDeleteRenameTest : public testing::Test {
protected:
    // The pane is pointed at the folder by hand and no listing is read; the items are passed to
    // the document directly.
    void SetUp() override
    {
        f.left.SetType(BT_LOCAL);
        f.left.iCurrentPathString = QString::fromStdString(dir.path());
    }
    // The stream is a temporary that closes at the end of its statement, so the content is written
    // before the path is returned. A folder within the name must already exist.
    std::string Make(const std::string& name, const std::string& content)
    {
        std::ofstream(dir.File(name)) << content;
        return dir.File(name);
    }
    // Looks through all recorded sheets of whatever kind since the test began, so the count adds
    // up over several calls.
    int QuestionsContaining(const std::string& part) const
    {
        int n = 0;
        for (const ShownSheet& sheet : f.sheets.shown)
            if (sheet.text.find(part) != std::string::npos) ++n;
        return n;
    }

    DocumentFixture f;
    TempDir dir{"tarvo-local-del"};
};

TEST_F(LocalDeleteRenameTest, DeleteMovesToTheTrashWithoutAskingAndReportsARealFailure)
{
    const std::string a = Make("a.txt", "one");
    const std::string b = Make("b.txt", "two");
    ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0755), 0);
    const std::string missing = dir.File("gone.txt");
    // The parent row stands in the middle of the selection. It must be passed over without a
    // sheet, as the only one expected below is about gone.txt.
    SPaneItem up = LocalItem(dir.File(".."), true);
    up.relativePath = "..";
    // The missing file comes before the folder and b.txt, which shows that one failure does not
    // stop the rest. The last argument is false for the Delete command and true for a drag.
    f.doc->DeleteDraggedItems(
        {LocalItem(a), up, LocalItem(missing), LocalItem(dir.File("sub"), true), LocalItem(b)}, &f.left,
        false);
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_FALSE(Exists(dir.File("sub")));
    EXPECT_TRUE(Exists(dir.path())) << "the parent row is never deleted";
    const std::string trash = tarvo::foundation::HomeTrashFolder() + "/files";
    EXPECT_EQ(Read(trash + "/a.txt"), "one");
    // One sheet for the failure, with the system's reason; no question before.
    ASSERT_EQ(f.sheets.Count(ShownSheet::Question), 1);
    EXPECT_NE(f.sheets.shown[0].text.find("gone.txt"), std::string::npos) << f.sheets.shown[0].text;
    EXPECT_NE(f.sheets.shown[0].text.find("No such file"), std::string::npos) << f.sheets.shown[0].text;
}

// With the Trash turned off in the preferences the Delete command asks and
// removes at once on yes; a drag still goes to the Trash.
TEST_F(LocalDeleteRenameTest, WithoutTheTrashTheDeleteCommandAsksAndRemoves)
{
    // Locals are destroyed in reverse order, so the preferences go before the defaults and the
    // secret store they were set up with, and the folder goes last.
    TempDir home{"tarvo-del-prefs"};
    std::unique_ptr<foundation::SecretStore> secrets;
    std::unique_ptr<foundation::UserDefaults> defaults;
    std::unique_ptr<NPrefs> prefs;
    MakeTestPrefs(home, secrets, defaults, prefs);
    prefs->SetMoveToTrash(false);
    const std::string trash = tarvo::foundation::HomeTrashFolder() + "/files";

    // The other tests here do not use the names ending in -del, so finding none of them in the
    // Trash later is not blurred by their leftovers.
    const std::string kept = Make("kept-del.txt", "one");
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 2; };
    f.doc->DeleteDraggedItems({LocalItem(kept)}, &f.left, false);
    // The question may come up only after the call has returned, so the test lets events run until
    // it is there.
    ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.Count(ShownSheet::Question) == 1; }));
    EXPECT_NE(f.sheets.shown[0].text.find("kept-del.txt"), std::string::npos);
    EXPECT_TRUE(Exists(kept));

    ASSERT_EQ(mkdir(dir.File("gone-del").c_str(), 0755), 0);
    // The folder is given a file so that the removal has to deal with a folder that is not empty.
    Make("gone-del/in.txt", "two");
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 1; };
    f.doc->DeleteDraggedItems({LocalItem(kept), LocalItem(dir.File("gone-del"), true)}, &f.left, false);
    ASSERT_TRUE(f.PumpUntil([&] { return !Exists(kept); }));
    EXPECT_FALSE(Exists(dir.File("gone-del")));
    EXPECT_FALSE(Exists(trash + "/kept-del.txt")) << "removed, not moved to the Trash";
    EXPECT_FALSE(Exists(trash + "/gone-del"));
    // The count includes the declined question from before, so the two items together asked once.
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 2) << "one question, no failure";

    const std::string dragged = Make("dragged-del.txt", "three");
    // A drag keeps to the Trash although the preference is off, and it adds no question to the two
    // already counted.
    f.doc->DeleteDraggedItems({LocalItem(dragged)}, &f.left, true);
    EXPECT_EQ(Read(trash + "/dragged-del.txt"), "three");
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 2);
}

TEST_F(LocalDeleteRenameTest, ANamesakeInTheTrashStaysBesideTheNewItem)
{
    const std::string first = Make("same.txt", "first");
    f.doc->DeleteDraggedItems({LocalItem(first)}, &f.left, true);
    const std::string second = Make("same.txt", "second");
    // The first same.txt already lies in the Trash under that name, so the second has to get
    // another name there instead of replacing it.
    f.doc->DeleteDraggedItems({LocalItem(second)}, &f.left, true);
    EXPECT_FALSE(Exists(second));
    int found = 0;
    QDir trash(QString::fromStdString(tarvo::foundation::HomeTrashFolder() + "/files"));
    for (const QString& name : trash.entryList(QDir::Files))
        if (name.startsWith("same")) ++found;
    // Only a lower bound is checked, because the Trash may hold more files that start this way.
    EXPECT_GE(found, 2);
}

TEST_F(LocalDeleteRenameTest, RenameRefusesBadNamesAndNeverReplacesASibling)
{
    const std::string a = Make("a.txt", "alpha");
    const std::string b = Make("b.txt", "beta");
    for (const std::string& name : kRefusedNames) {
        EXPECT_FALSE(f.doc->ItemNameHasChanged(&f.left, LocalItem(a), QString::fromStdString(name)))
            << "name [" << name << "]";
        // The content is read after each name, so a refused rename that still touched the file is
        // noticed at the name that caused it.
        EXPECT_EQ(Read(a), "alpha");
    }
    // The empty name ends the edit silently; the others are told.
    EXPECT_EQ(QuestionsContaining("cannot be used as a name"), static_cast<int>(kRefusedNames.size()) - 1);

    // A rename onto a sibling is refused outright on the local side, with a sheet and no offer to
    // replace.
    EXPECT_FALSE(f.doc->ItemNameHasChanged(&f.left, LocalItem(a), "b.txt"));
    EXPECT_EQ(Read(a), "alpha");
    EXPECT_EQ(Read(b), "beta");
    EXPECT_EQ(QuestionsContaining("already exists"), 1);

    EXPECT_TRUE(f.doc->ItemNameHasChanged(&f.left, LocalItem(a), "c.txt"));
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(Read(dir.File("c.txt")), "alpha");
}

TEST_F(LocalDeleteRenameTest, AnEditOfARealPaneRenamesOnDiskAndTheRowsFollow)
{
    Make("old.txt", "content");
    Make("taken.txt", "other");
    NPaneLink link(*f.doc);
    NFileBrowser view;
    view.SetType(BT_LOCAL);
    link.Attach(&view, true);
    ASSERT_TRUE(link.FillFileListFromDir(&view, dir.path()));
    NFileBrowserRow* row = view.GetRowNamed("old.txt");
    ASSERT_NE(row, nullptr);
    NBrowserModel* model = view.Model();
    // Onto a sibling: refused, the row keeps its name.
    EXPECT_FALSE(model->setData(model->IndexForRow(row), "taken.txt", Qt::EditRole));
    EXPECT_EQ(row->iName, "old.txt");
    EXPECT_TRUE(model->setData(model->IndexForRow(row), "new.txt", Qt::EditRole));
    // The rows are brought up to date while events run, so the test waits until the new name is
    // shown and the old one has gone.
    ASSERT_TRUE(f.PumpUntil(
        [&] { return view.GetRowNamed("new.txt") != nullptr && view.GetRowNamed("old.txt") == nullptr; }));
    EXPECT_EQ(Read(dir.File("new.txt")), "content");
    EXPECT_EQ(Read(dir.File("taken.txt")), "other");
    // The view is declared after the link and is therefore destroyed first, so the link is told
    // beforehand that it goes away.
    link.NFileBrowserDeallocated(&view);
}

TEST(SafeItemNames, RenameNoReplaceKeepsBothItems)
{
    TempDir dir("tarvo-noreplace");
    std::ofstream(dir.File("x")) << "x";
    std::ofstream(dir.File("y")) << "y";
    // The result is an errno value with 0 for success, not -1 with errno set.
    EXPECT_EQ(tarvo::foundation::RenameNoReplace(dir.File("x"), dir.File("y")), EEXIST);
    EXPECT_EQ(Read(dir.File("y")), "y");
    EXPECT_EQ(tarvo::foundation::RenameNoReplace(dir.File("x"), dir.File("z")), 0);
    // Finding "x" in z also proves that the refused rename before it left the source in place.
    EXPECT_EQ(Read(dir.File("z")), "x");
    for (const std::string& name : kRefusedNames)
        EXPECT_FALSE(tarvo::foundation::IsSafeItemName(name)) << name;
    // Only the exact names "." and ".." are special: three dots, a leading dot or two dots inside
    // a name are allowed.
    for (const char* name : {"a", ".hidden", "...", "a b", "ä.txt", "a..b"})
        EXPECT_TRUE(tarvo::foundation::IsSafeItemName(name)) << name;
}

// ------------------------------------------------------------ remote

class RemoteDeleteRenameTest : public testing::Test {
protected:
    // The files are made before the connection, so the first listing already shows them. Without a
    // usable vsftpd the test is skipped, not failed.
    void SetUp() override
    {
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(peer.Start()) << peer.Error();
        ASSERT_TRUE(peer.WriteFile("a.txt", "alpha"));
        ASSERT_TRUE(peer.WriteFile("b.txt", "beta"));
        ASSERT_TRUE(peer.MakeDir("docs"));
        ASSERT_TRUE(peer.WriteFile("docs/in.txt", "inner"));
        CServerInfo server;
        server.iAddr = (peer.Host() + ":" + std::to_string(peer.Port())).c_str();
        server.iUser = peer.User().c_str();
        server.iPass = peer.Password().c_str();
        f.doc->ConnectFtpClient(&f.right, &server, CT_NEW);
        ASSERT_TRUE(f.WaitIdle(f.right)) << f.right.trace;
    }
    // Takes the entry from the pane's current listing by its last name part. An item inside a
    // subfolder, such as docs/in.txt, is not in the listing of the root, so a bare entry with just
    // the name is built for it. The entry is copied, so the item does not depend on the listing
    // afterwards.
    SPaneItem Row(const std::string& relative)
    {
        const std::string name = relative.substr(relative.rfind('/') + 1);
        FileInfoClass* entry = f.right.iListing.FindByName(name.c_str());
        FileInfoClass copy =
            entry != nullptr ? *entry
                             : FileInfoClass(name.c_str(), 0, 0, UTCDateTime{}, nullptr, nullptr, nullptr);
        return {QString::fromStdString(relative), copy};
    }
    // Looks straight into the server's folder on disk, past the client and its listing.
    bool OnServer(const std::string& rel) { return Exists(peer.RootDir() + "/" + rel); }
    bool Idle()
    {
        // Both conditions are needed: while a question is open no command runs yet, so the command
        // alone would look idle too early.
        return f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.sheets.open == 0; });
    }

    DocumentFixture f;
    FtpPeer peer{FtpPeerKind::Vsftpd};
};

TEST_F(RemoteDeleteRenameTest, DeleteAsksFirstAndRemovesOnlyOnYes)
{
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 2; };
    f.doc->DeleteDraggedItems({Row("a.txt")}, &f.right, false);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(f.sheets.Count(ShownSheet::Question), 1);
    EXPECT_NE(f.sheets.shown[0].text.find("a.txt"), std::string::npos);
    EXPECT_TRUE(OnServer("a.txt"));

    // The folder and a file inside it: the folder alone is sent.
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 1; };
    f.doc->DeleteDraggedItems({Row("docs/in.txt"), Row("docs"), Row("a.txt")}, &f.right, false);
    ASSERT_TRUE(Idle()) << f.right.trace;
    // The side can be idle before the new listing is in, so the wait also asks for the row of
    // a.txt to be gone.
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && !f.right.HasRow("a.txt"); }))
        << f.right.trace;
    EXPECT_FALSE(OnServer("a.txt"));
    EXPECT_FALSE(OnServer("docs"));
    EXPECT_TRUE(OnServer("b.txt"));
    EXPECT_TRUE(f.right.HasRow("b.txt"));
    // No failure sheet after the question.
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 2);
}

// The question says when a folder goes with everything in it.
TEST_F(RemoteDeleteRenameTest, TheQuestionSaysAFolderGoesWithItsContents)
{
    const std::string folderLine = "“docs” is a folder: everything in it is deleted too.";
    const std::string foldersLine = "The folders among them are deleted with everything in them.";
    struct Case {
        std::vector<std::string> rows;
        // Both are searched as parts of the text, so a case may give just a fragment. For a.txt
        // alone the word "folder" must not occur at all.
        std::string said, notSaid;
    } cases[] = {
        {{"a.txt"}, "Do you really want to delete \"a.txt\"?", "folder"},
        {{"docs"}, "Do you really want to delete \"docs\"?\n" + folderLine, foldersLine},
        {{"a.txt", "docs"}, "\"a.txt\" and the other selected items?\n" + foldersLine, folderLine},
    };
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 2; };
    for (const Case& c : cases) {
        SPaneItems rows;
        for (const std::string& name : c.rows)
            rows.push_back(Row(name));
        // Clearing the record makes the first sheet the one of this case.
        f.sheets.shown.clear();
        f.doc->DeleteDraggedItems(rows, &f.right, false);
        ASSERT_TRUE(Idle());
        ASSERT_EQ(f.sheets.Count(ShownSheet::Question), 1) << c.said;
        EXPECT_NE(f.sheets.shown[0].text.find(c.said), std::string::npos) << f.sheets.shown[0].text;
        EXPECT_EQ(f.sheets.shown[0].text.find(c.notSaid), std::string::npos) << f.sheets.shown[0].text;
    }
    // Each question was answered with no, so the rows stayed valid from case to case and nothing
    // was removed.
    EXPECT_TRUE(OnServer("docs/in.txt"));
}

TEST_F(RemoteDeleteRenameTest, RenameOnTheServerAndRefusedNames)
{
    for (const std::string& name : kRefusedNames)
        EXPECT_FALSE(f.doc->ItemNameHasChanged(&f.right, Row("a.txt"), QString::fromStdString(name))) << name;
    EXPECT_EQ(f.right.iAsyncCommand, 0) << "nothing reached the server";

    // True means here that the rename was accepted and started, not that it is done, so the result
    // is checked after a wait.
    ASSERT_TRUE(f.doc->ItemNameHasChanged(&f.right, Row("a.txt"), "renamed.txt"));
    ASSERT_TRUE(f.PumpUntil([&] { return f.right.iAsyncCommand == 0 && f.right.HasRow("renamed.txt"); }))
        << f.right.trace;
    EXPECT_EQ(peer.ReadFile("renamed.txt"), "alpha");
    EXPECT_FALSE(OnServer("a.txt"));

    // Onto a shown namesake: the replace question, answered no, leaves both.
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 2; };
    const size_t before = f.sheets.shown.size();
    // The call returns true even though the rename will not happen: the replace question is part
    // of the work it starts, and declining it ends that work.
    ASSERT_TRUE(f.doc->ItemNameHasChanged(&f.right, Row("renamed.txt"), "b.txt"));
    ASSERT_TRUE(Idle());
    EXPECT_GT(f.sheets.shown.size(), before);
    EXPECT_EQ(peer.ReadFile("renamed.txt"), "alpha");
    EXPECT_EQ(peer.ReadFile("b.txt"), "beta");
}

} // namespace
} // namespace tarvo::test
