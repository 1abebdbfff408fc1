// Archives in local panes through the document and real panes: a zip opens
// as a folder, its folders are entered and left, members dragged or pasted
// to the other pane are extracted there (and a pasted local copy moves the
// pane's bar as it goes), files dragged in are added; a remote
// archive is downloaded, browsed, changed and sent back when its pane
// leaves it (vsftpd and sshd).
#include <gtest/gtest.h>

#include <QMimeData>
#include <QSignalSpy>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "browser/NPaneTabs.h"
#include "DocumentFixture.h"
#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "NZIP.h"
#include "NLocalCopier.h"
#include "Clock.h"
#include "platform/ui/KtProgressBar.h"
#include "SshPeer.h"
#include "NFormat.h"
#include "MyDocumentController.h"
#include "NExtEditor.h"
#include "NExtensionsManager.h"
#include "TestEditor.h"
#include "UserDefaults.h"
#include "document/NQLPreviewMokt.h"
#include "quicklook/NQLPanel.h"
#include "browser/NBrowserModel.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NFileBrowserPane.h"
#include "sftp/SCFtpClient.h"
#include "tests/localtools/ZipTestSupport.h"
#include "transfers/NClient.h"
#include "transfers/NMTM.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using ziptest::Quote;
using ziptest::Shell;

// Looks through the top rows of the pane only, not the members of expanded folders. The row still
// belongs to the pane, so it has to be looked up again after a new listing. Null means that no row
// has the name, which several tests use as their check.
NFileBrowserRow* RowNamed(NFileBrowser& pane, const std::string& name)
{
    for (const NRowPtr& row : pane.Nodes())
        if (row->iName.toStdString() == name) return row.get();
    return nullptr;
}

// Sorted by bytes, so the result does not depend on the order the pane shows. That is why "Kansio
// ü" comes before "juuri.txt" in the expected lists: capitals sort first.
std::vector<std::string> RowNames(NFileBrowser& pane)
{
    std::vector<std::string> names;
    for (const NRowPtr& row : pane.Nodes())
        names.push_back(row->iName.toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

// The member names "unzip -Z1" reads from an archive.
std::string Members(const std::string& archive)
{
    // The C locale gives the same byte order on every machine. A folder entry keeps its slash at
    // the end, as in "Kansio ü/".
    return Shell("unzip -Z1 " + Quote(archive) + " | LC_ALL=C sort");
}

// A zip made by Debian's zip in folder from the named items.
void MakeZip(const std::string& folder, const std::string& archive, const std::string& items)
{
    // The items go into the shell line as they are, so the caller quotes names with spaces. The
    // change of folder makes the member names relative to it. If the archive already exists, zip
    // adds to it instead of starting anew.
    int status = 0;
    const std::string out =
        Shell("cd " + Quote(folder) + " && zip -qr " + Quote(archive) + " " + items, &status);
    ASSERT_EQ(status, 0) << out;
}

// A pane's list view for the keys, given back when it goes.
struct PaneView {
    // Ties pane and view together in both directions. The view must be declared before this
    // object, so that the destructor takes it out of the pane while it still exists.
    PaneView(NFileBrowser& pane, NTypeHeadOutline& view) : iPane(pane)
    {
        pane.SetupBrowser(&view, pane.Delegate(), false);
        view.SetPane(&pane);
    }
    ~PaneView() { iPane.SetupBrowser(nullptr, iPane.Delegate(), false); }
    NFileBrowser& iPane;
};

// A clock that moves a second each time it is read, so that every progress
// report passes the port's gates.
class SteppingClock : public foundation::Clock {
public:
    // Hands out 1001, then 1002 and so on. The counter is atomic, so reads from several threads
    // each get a value of their own, and mutable because Now is const.
    double Now() const override { return iNow.fetch_add(1.0) + 1.0; }

private:
    mutable std::atomic<double> iNow{1000.0};
};

// The space and the letters outside ASCII take the shell quoting and the UTF-8 handling along in
// every test that uses these names.
const std::string kFolder = "Kansio ü";
const std::string kInner = "sisä ☀.txt";

// Two real panes joined to one document: the left one shows the folder with a.zip, the right one
// an empty folder to extract into, and tree holds the files the archives are made from. The link
// is built from the document, so f has to stay declared before it.
struct ZipPanes : ::testing::Test {
    void SetUp() override
    {
        ziptest::Write(fs::path(tree.path()) / kFolder / kInner, "inner text");
        ziptest::Write(fs::path(tree.path()) / kFolder / "deeper" / "d.txt", "deep");
        ziptest::Write(fs::path(tree.path()) / "juuri.txt", "root text");
        // The archive holds the folder with its inner file and deeper/d.txt, and juuri.txt beside
        // it at the top.
        MakeZip(tree.path(), local.File("a.zip"), Quote(kFolder) + " juuri.txt");
        left.SetType(BT_LOCAL);
        right.SetType(BT_LOCAL);
        leftPane = link.Attach(&left, true);
        rightPane = link.Attach(&right, false);
        ASSERT_TRUE(link.FillFileListFromDir(&left, local.path()));
        ASSERT_TRUE(link.FillFileListFromDir(&right, other.path()));
    }
    // The link is told that the panes go while both still exist; the members are destroyed only
    // after this.
    void TearDown() override
    {
        link.NFileBrowserDeallocated(&left);
        link.NFileBrowserDeallocated(&right);
    }
    // Ctrl+C on the named row of the left pane's list, then Ctrl+V in the
    // target pane's list.
    void CopyAndPaste(const std::string& name, NFileBrowser& target)
    {
        // The views are declared before the two PaneView objects and so outlive them. Both exist
        // only for this call, which means the copied rows must survive on the clipboard without
        // the view they came from.
        NTypeHeadOutline leftView;
        NTypeHeadOutline rightView;
        const PaneView leftSide(left, leftView);
        const PaneView rightSide(right, rightView);
        ASSERT_GE(left.SelectName(QString::fromStdString(name)), 0);
        QTest::keyClick(&leftView, Qt::Key_C, Qt::ControlModifier);
        // The target is compared by address: with the left pane as target, both keys go to the
        // same list.
        QTest::keyClick(&target == &left ? &leftView : &rightView, Qt::Key_V, Qt::ControlModifier);
    }
    // Also true when no job has begun. A caller that must know that a job ran checks the progress
    // flag first, as Open does.
    bool JobDone(NFileBrowserPane* pane)
    {
        return f.PumpUntil([&] { return !pane->iLocalZipInProgress && !pane->iLocked; });
    }
    // The double click must mark the job and lock the pane before it returns, which is checked
    // before any event is pumped. Then the listing is waited for. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void Open(const std::string& name)
    {
        NFileBrowserRow* row = RowNamed(left, name);
        ASSERT_NE(row, nullptr) << name;
        link.DoubleClickRow(&left, row, 0);
        EXPECT_TRUE(leftPane->iLocalZipInProgress);
        EXPECT_TRUE(left.Locked());
        ASSERT_TRUE(JobDone(leftPane));
    }

    DocumentFixture f;
    TempDir tree{"tarvo-zip-pane-tree"};
    TempDir local{"tarvo-zip-pane-local"};
    TempDir other{"tarvo-zip-pane-other"};
    NPaneLink link{*f.doc};
    NFileBrowser left;
    NFileBrowser right;
    NFileBrowserPane* leftPane = nullptr;
    NFileBrowserPane* rightPane = nullptr;
};

TEST_F(ZipPanes, AZipOpensAsAFolderItsFoldersAreEnteredAndLeftWithoutASecondRead)
{
    Open("a.zip");
    EXPECT_TRUE(left.ShowsArchive());
    EXPECT_EQ(RowNames(left), (std::vector<std::string>{kFolder, "juuri.txt"}));
    // The three answers of ContainsZipListing: an empty string at the top of the archive, "Kansio
    // ü/" with its slash inside that folder, and no value once the pane shows a folder on disk.
    EXPECT_EQ(leftPane->ContainsZipListing(), std::optional<std::string>(""));

    // The archive is read once; its folders come from the tree.
    fs::rename(local.File("a.zip"), local.File("moved.zip"));
    // The archive is no longer under its old name, so a second read would fail here.
    Open(kFolder);
    EXPECT_EQ(RowNames(left), (std::vector<std::string>{"deeper", kInner}));
    EXPECT_EQ(leftPane->ContainsZipListing(), std::optional<std::string>(kFolder + "/"));
    // Put back before the pane leaves the archive, because the folder on disk is listed then and
    // a.zip is expected in it.
    fs::rename(local.File("moved.zip"), local.File("a.zip"));

    // Up inside the archive, then out of it to the folder that holds it.
    link.GoFolderUp(5);
    ASSERT_TRUE(JobDone(leftPane));
    EXPECT_EQ(RowNames(left), (std::vector<std::string>{kFolder, "juuri.txt"}));
    // Leaving the archive needs no job: the pane shows the folder on disk when the call returns.
    link.GoFolderUp(5);
    EXPECT_FALSE(left.ShowsArchive());
    EXPECT_FALSE(leftPane->ContainsZipListing());
    EXPECT_EQ(leftPane->iCurrentPathString.toStdString(), local.path());
    EXPECT_NE(RowNamed(left, "a.zip"), nullptr);
}

// A double click in the list enters the archive's folders at every depth:
// a member's path is inside the archive, not on disk.
TEST_F(ZipPanes, DoubleClicksEnterTheArchivesFoldersAtEveryDepth)
{
    // Each step looks its row up afresh, since the step before has listed the pane anew. Unlike
    // Open, this goes through DoubleClick, so the decision what a double click means is tested
    // too.
    for (const std::string& name : {std::string("a.zip"), kFolder, std::string("deeper")}) {
        NFileBrowserRow* row = RowNamed(left, name);
        ASSERT_NE(row, nullptr) << name;
        link.DoubleClick(&left, row, 0);
        ASSERT_TRUE(JobDone(leftPane)) << name;
    }
    EXPECT_TRUE(left.ShowsArchive());
    EXPECT_EQ(RowNames(left), (std::vector<std::string>{"d.txt"}));
    EXPECT_EQ(leftPane->ContainsZipListing(), std::optional<std::string>(kFolder + "/deeper/"));
}

// Up from the archive's top: the pane tells that it shows its folder again,
// so that the path bar no longer names the archive.
TEST_F(ZipPanes, LeavingTheArchiveTellsThatTheFolderIsShownAgain)
{
    Open("a.zip");
    // The spy starts after the archive is open, so the signals of opening it are not counted.
    QSignalSpy shown(&left, &NFileBrowser::FolderChanged);
    link.GoFolderUp(5);
    EXPECT_FALSE(left.ShowsArchive());
    EXPECT_GE(shown.count(), 1);
}

// The pane's tab names the folder it shows, inside an archive too, and the
// archive itself at its top: never the folder it showed before.
TEST_F(ZipPanes, TheTabNamesTheFolderOrTheArchiveThePaneShows)
{
    // Takes the place of the tab bar and keeps each title the pane sends. The tests look at the
    // last one only, so titles sent in between do no harm.
    struct Tabs : NPaneTabs {
        std::vector<QString> titles;
        std::optional<QString> SetTitleForTabWithBrowser(NFileBrowser*, const QString& title) override
        {
            titles.push_back(title);
            return QString();
        }
        void SetBusyTab(bool, NFileBrowser*) override {}
        QString Last() const { return titles.empty() ? QString() : titles.back(); }
    } tabs;
    // The pane keeps a plain pointer to this local object. It is set back to null at the end,
    // because the pane lives on into TearDown.
    left.iTabs = &tabs;
    Open("a.zip");
    EXPECT_EQ(tabs.Last(), QString("a.zip"));
    Open(kFolder);
    EXPECT_EQ(tabs.Last(), QString::fromStdString(kFolder));
    link.GoFolderUp(5);
    ASSERT_TRUE(JobDone(leftPane));
    EXPECT_EQ(tabs.Last(), QString("a.zip"));
    link.GoFolderUp(5);
    ASSERT_FALSE(left.ShowsArchive());
    // Out of the archive, the title is the last part of the temporary folder's path.
    EXPECT_EQ(tabs.Last(), QString::fromStdString(fs::path(local.path()).filename().string()));
    ASSERT_TRUE(link.FillFileListFromDir(&left, tree.path() + "/" + kFolder));
    EXPECT_EQ(tabs.Last(), QString::fromStdString(kFolder));
    ASSERT_TRUE(link.FillFileListFromDir(&left, "/"));
    // The root has no last part, so its title is the path itself.
    EXPECT_EQ(tabs.Last(), QString("/"));
    left.iTabs = nullptr;
}

// The names and size texts of a row's loaded children, sorted by name.
std::vector<std::pair<std::string, std::string>> ChildTexts(const NFileBrowserRow* row)
{
    // Children not yet loaded give an empty list, just as an empty folder would. A test can
    // therefore wait for a list that is not empty to learn that the members have arrived.
    std::vector<std::pair<std::string, std::string>> texts;
    if (const NRowArray* children = row->LoadedChildren())
        for (const NRowPtr& child : *children)
            texts.emplace_back(child->iName.toStdString(), child->iSize.toStdString());
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST_F(ZipPanes, FolderRowsExpandToTheirMembersFromTheTreeAlreadyRead)
{
    // The content is 7 bytes long, the size expected for t.txt below.
    ziptest::Write(fs::path(tree.path()) / "toinen" / "t.txt", "toinen!");
    MakeZip(tree.path(), local.File("b.zip"), Quote(kFolder) + " toinen juuri.txt");
    ASSERT_TRUE(link.FillFileListFromDir(&left, local.path()));
    Open("b.zip");
    // No second read: the members come from the tree.
    fs::rename(local.File("b.zip"), local.File("moved.zip"));
    NBrowserModel* model = left.Model();
    // Does what the list view does when a row is opened: it sets the flag and asks the model for
    // the members. The listing then runs as a job of the pane.
    auto expand = [&](NFileBrowserRow* row) {
        row->iExpanded = true;
        model->fetchMore(model->IndexForRow(row));
    };
    NFileBrowserRow* folder = RowNamed(left, kFolder);
    NFileBrowserRow* second = RowNamed(left, "toinen");
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(second, nullptr);
    // The second row asks while the first one is listed: it waits its turn.
    expand(folder);
    EXPECT_TRUE(leftPane->iLocalZipInProgress);
    expand(second);
    // The wait is for the second row's members, because JobDone alone cannot tell whether the
    // waiting request has run.
    ASSERT_TRUE(f.PumpUntil([&] { return !ChildTexts(second).empty(); }));
    ASSERT_TRUE(JobDone(leftPane));
    using Texts = std::vector<std::pair<std::string, std::string>>;
    // A folder shows the size of what it holds: "deeper" has 4 bytes from d.txt alone. The inner
    // file has the 10 bytes of "inner text".
    EXPECT_EQ(ChildTexts(folder),
              (Texts{{"deeper", ConvertSize(4).toStdString()}, {kInner, ConvertSize(10).toStdString()}}));
    EXPECT_EQ(ChildTexts(second), (Texts{{"t.txt", ConvertSize(7).toStdString()}}));
    // Only the direct members count: "deeper" and the inner file, not d.txt.
    EXPECT_EQ(model->rowCount(model->IndexForRow(folder)), 2);
    EXPECT_TRUE(left.ShowsArchive());
    EXPECT_EQ(leftPane->ContainsZipListing(), std::optional<std::string>(""));

    // A folder inside an expanded one.
    NFileBrowserRow* deeper = left.GetRowNamed(QString::fromStdString(kFolder + "/deeper"));
    ASSERT_NE(deeper, nullptr);
    expand(deeper);
    ASSERT_TRUE(JobDone(leftPane));
    EXPECT_EQ(ChildTexts(deeper), (Texts{{"d.txt", ConvertSize(4).toStdString()}}));
    EXPECT_EQ(left.GetRowNamed(QString::fromStdString(kFolder + "/deeper/d.txt"))->iItemID()->iSize, 4u);

    // Collapsed and opened again: the loaded members show, nothing is listed.
    folder->iExpanded = false;
    // The members are still loaded, but rows below a collapsed folder are not found.
    EXPECT_EQ(left.GetRowNamed(QString::fromStdString(kFolder + "/deeper")), nullptr);
    expand(folder);
    EXPECT_FALSE(leftPane->iLocalZipInProgress);
    // The row "deeper" was never collapsed itself, so its member is found again as soon as the
    // folder above it is open.
    EXPECT_NE(left.GetRowNamed(QString::fromStdString(kFolder + "/deeper/d.txt")), nullptr);
    EXPECT_EQ(RowNames(left), (std::vector<std::string>{kFolder, "juuri.txt", "toinen"}));
}

TEST_F(ZipPanes, MembersDraggedOutAreExtractedAndFilesDraggedInAreAdded)
{
    Open("a.zip");
    Open(kFolder);
    // A member dragged to the local pane lands directly in its folder.
    NFileBrowserRow* member = RowNamed(left, kInner);
    ASSERT_NE(member, nullptr);
    // The drag data belongs to the caller. It holds no file addresses, so the panes must recognise
    // the members by other data in it.
    std::unique_ptr<QMimeData> out(left.WriteRows({member}, false));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->urls().isEmpty()) << "archive members are not local files";
    // The archive pane refuses its own members, while the other pane takes the same data as a
    // copy.
    EXPECT_EQ(left.ValidateDrop(out.get(), nullptr, Qt::NoModifier), Qt::IgnoreAction);
    ASSERT_EQ(right.ValidateDrop(out.get(), nullptr, Qt::NoModifier), Qt::CopyAction);
    ASSERT_TRUE(right.AcceptDrop(out.get(), nullptr, false, Qt::NoModifier));
    // The drop was on the right pane, but the job runs on the left one, which holds the archive.
    ASSERT_TRUE(JobDone(leftPane));
    EXPECT_EQ(ziptest::Read(other.File(kInner)), "inner text");
    // The member is written without its archive folder: it lands as the bare file name, not below
    // "Kansio ü".
    EXPECT_FALSE(fs::exists(other.File(kFolder)));
    ASSERT_TRUE(f.PumpUntil([&] { return RowNamed(right, kInner) != nullptr; }));

    // A file of the other pane dropped on the archive goes below the
    // folder the pane shows.
    ziptest::Write(other.File("uusi ö.txt"), "added");
    // Listed again so that the file just written has a row to drag.
    ASSERT_TRUE(link.FillFileListFromDir(&right, other.path()));
    NFileBrowserRow* file = RowNamed(right, "uusi ö.txt");
    ASSERT_NE(file, nullptr);
    std::unique_ptr<QMimeData> in(right.WriteRows({file}, false));
    ASSERT_EQ(left.ValidateDrop(in.get(), nullptr, Qt::NoModifier), Qt::CopyAction);
    ASSERT_TRUE(left.AcceptDrop(in.get(), nullptr, false, Qt::NoModifier));
    EXPECT_TRUE(leftPane->iLocalZipInProgress);
    ASSERT_TRUE(JobDone(leftPane));
    // The old member must still be there beside the new one: adding does not replace the rest of
    // the archive.
    const std::string members = Members(local.File("a.zip"));
    EXPECT_NE(members.find(kFolder + "/uusi ö.txt\n"), std::string::npos) << members;
    EXPECT_NE(members.find(kFolder + "/" + kInner + "\n"), std::string::npos) << members;
    EXPECT_EQ(Shell("unzip -p " + Quote(local.File("a.zip")) + " " + Quote(kFolder + "/uusi ö.txt")),
              "added");
    ASSERT_TRUE(f.PumpUntil([&] { return RowNamed(left, "uusi ö.txt") != nullptr; }));
    EXPECT_TRUE(left.ShowsArchive());
    // The changed archive file is no reason to list the folder holding it.
    f.PumpUntil([] { return false; }, 1500);
    // Events ran for 1.5 seconds before this. A row "a.zip" now would mean that the pane had
    // fallen back to the folder on disk.
    EXPECT_NE(RowNamed(left, kInner), nullptr);
    EXPECT_EQ(RowNamed(left, "a.zip"), nullptr);
}

// The archive replaced while the pane shows it: a member dragged out before
// the pane noticed is named as gone and nothing is extracted; the pane then
// lists the new archive, as a local pane follows its folder.
TEST_F(ZipPanes, AnArchiveReplacedUnderThePaneIsListedAgainAndAGoneMemberIsNamed)
{
    Open("a.zip");
    NFileBrowserRow* member = RowNamed(left, "juuri.txt");
    ASSERT_NE(member, nullptr);
    // Taken before the archive is replaced, so the data still names juuri.txt, which the new
    // archive lacks.
    std::unique_ptr<QMimeData> out(left.WriteRows({member}, false));
    ASSERT_NE(out, nullptr);
    ziptest::Write(fs::path(tree.path()) / "uusi ö.txt", "new");
    // Made under another name and then renamed over a.zip, which swaps the archive in one step.
    // The pane can never meet a half-written one.
    MakeZip(tree.path(), local.File("uusi.zip"), Quote(kFolder) + " " + Quote("uusi ö.txt"));
    fs::rename(local.File("uusi.zip"), local.File("a.zip"));

    // No events are pumped since the rename, so the pane has not noticed the new archive when the
    // drop arrives.
    ASSERT_TRUE(right.AcceptDrop(out.get(), nullptr, false, Qt::NoModifier));
    ASSERT_TRUE(JobDone(leftPane));
    ASSERT_EQ(f.sheets.Count(ShownSheet::Question), 1);
    EXPECT_EQ(f.sheets.shown.back().text, "“a.zip” no longer holds: juuri.txt");
    EXPECT_FALSE(fs::exists(other.File("juuri.txt")));

    ASSERT_TRUE(f.PumpUntil([&] { return RowNamed(left, "uusi ö.txt") != nullptr; }));
    ASSERT_TRUE(JobDone(leftPane));
    EXPECT_TRUE(left.ShowsArchive());
    EXPECT_EQ(RowNames(left), (std::vector<std::string>{kFolder, "uusi ö.txt"}));

    // Changed in place while nothing runs: the folder's watcher tells.
    MakeZip(tree.path(), local.File("a.zip"), "juuri.txt");
    // The zip program adds to the archive that is there, so juuri.txt joins the two members and
    // three names are expected.
    ASSERT_TRUE(f.PumpUntil([&] { return RowNamed(left, "juuri.txt") != nullptr; }));
    ASSERT_TRUE(JobDone(leftPane));
    EXPECT_EQ(RowNames(left), (std::vector<std::string>{kFolder, "juuri.txt", "uusi ö.txt"}));
}

// Ctrl+C on a member in the archive pane and Ctrl+V in the other local
// pane extract it there, as a drag does; the archive pane takes no paste
// of its own members.
TEST_F(ZipPanes, CopyAndPasteKeysExtractMembersAsADragDoes)
{
    Open("a.zip");
    Open(kFolder);
    // Copy and paste in the same list: the paste must start no job, which shows in the flag right
    // after the keys.
    CopyAndPaste(kInner, left);
    EXPECT_FALSE(leftPane->iLocalZipInProgress) << "the archive pane took its own members";
    CopyAndPaste(kInner, right);
    // Waits for the file itself and not for JobDone, which would also be true if the paste had
    // started nothing.
    ASSERT_TRUE(f.PumpUntil([&] { return fs::exists(other.File(kInner)); })) << "Ctrl+V extracted nothing";
    ASSERT_TRUE(JobDone(leftPane));
    EXPECT_EQ(ziptest::Read(other.File(kInner)), "inner text");
    EXPECT_FALSE(fs::exists(other.File(kFolder)));
}

// Ctrl+C and Ctrl+V of a file larger than one step of the copy: the
// target pane's bar follows the copier's reports on the way, not only at
// the end.
TEST_F(ZipPanes, APastedLocalCopyMovesThePanesBarAsItGoes)
{
    const std::string name = "iso ö.bin";
    {
        std::ofstream big(local.File(name), std::ios::binary);
        // Seeking to the last byte and writing one gives a file of exactly 130 MiB, 136314880
        // bytes, without writing them all.
        big.seekp((130ll << 20) - 1);
        big.put('x');
    }
    ASSERT_TRUE(link.FillFileListFromDir(&left, local.path()));
    QLabel status;
    QLabel placard;
    QLabel progStatus;
    QLabel status4;
    NMainProgress bar;
    QToolButton stop;
    // The pane keeps pointers to these local widgets, so they are taken away again at the end of
    // the test, before the widgets go.
    right.SetStatusControls(&status, &placard, &bar, &progStatus, &status4, &stop);
    std::vector<int> shown;
    // Qt sends this signal only when the value changes, so the list holds the steps of the bar and
    // no repeats.
    QObject::connect(&bar, &QProgressBar::valueChanged, [&](int value) { shown.push_back(value); });
    SteppingClock clock;
    // The pane gets its copier here, before the paste, so that the stepping clock is in place from
    // the first report.
    rightPane->iLocalCopier = std::make_unique<NLocalCopier>();
    rightPane->iLocalCopier->iBrowser = rightPane;
    rightPane->iLocalCopier->iPortComm()->SetClock(&clock);

    CopyAndPaste(name, right);
    // A fast copy can be over before the first look, so the finished file counts as a start too.
    ASSERT_TRUE(f.PumpUntil([&] { return rightPane->iLocalCopier->CopyInProgress(); }, 5000) ||
                fs::exists(other.File(name)));
    ASSERT_TRUE(f.PumpUntil([&] { return !rightPane->iLocalCopier->CopyInProgress() && !right.Locked(); }));
    EXPECT_EQ(fs::file_size(other.File(name)), 130ull << 20);
    // One value strictly between the ends is enough. How many steps show depends on the copier, so
    // no number is fixed.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int value) { return value > 0 && value < 100; }))
        << "the bar showed only its start and its end";
    right.SetStatusControls(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(ZipPanes, TwoSourcesWithOneNameAreRefusedAndTheArchiveStaysAsItWas)
{
    Open("a.zip");
    ziptest::Write(fs::path(other.path()) / "x" / "same.txt", "1");
    ziptest::Write(fs::path(other.path()) / "y" / "same.txt", "2");
    const std::string before = Members(local.File("a.zip"));
    // Both files would become the member "same.txt" of one folder. The call answers false at once
    // and starts no job, and the refusal shows as one question sheet.
    EXPECT_FALSE(
        f.doc->CopyLocalFilesToZip({other.File("x/same.txt"), other.File("y/same.txt")}, nullptr, leftPane));
    EXPECT_TRUE(f.doc->iZipNameClash);
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 1);
    ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.open == 0; }));
    EXPECT_FALSE(leftPane->iLocalZipInProgress);
    EXPECT_EQ(Members(local.File("a.zip")), before);
}

TEST_F(ZipPanes, DeletedMembersLeaveTheArchiveAndNothingOnDiskIsTouched)
{
    // A folder named like the archive folder where the program runs: the
    // members' archive paths are no local paths.
    ziptest::Write(fs::path(other.path()) / kFolder / "keep.txt", "keep");
    // With a null buffer glibc allocates the result, which is freed below. The working folder
    // belongs to the whole process, so it is set back once the job is done.
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(other.path().c_str()), 0);
    Open("a.zip");
    Open(kFolder);
    NFileBrowserRow* file = RowNamed(left, kInner);
    NFileBrowserRow* folder = RowNamed(left, "deeper");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(folder, nullptr);
    // The answer 1 agrees to the deletion; WENX_BUTTON_NO, used further down, declines it.
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 1; };
    f.doc->DeleteDraggedItems(NPaneLink::ItemsOfRows({file, folder}), leftPane, false);
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 1);
    // The job starts only with the answer, so the sheet has to be gone before the progress flag
    // means anything.
    ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.open == 0; }));
    EXPECT_TRUE(leftPane->iLocalZipInProgress);
    ASSERT_TRUE(JobDone(leftPane));
    EXPECT_EQ(::chdir(cwd), 0);
    std::free(cwd);
    // The entry of the folder itself stays although all its members are gone, so the archive still
    // has "Kansio ü/".
    EXPECT_EQ(Members(local.File("a.zip")), kFolder + "/\njuuri.txt\n");
    EXPECT_EQ(ziptest::Read(fs::path(other.path()) / kFolder / "keep.txt"), "keep");
    EXPECT_TRUE(left.ShowsArchive());
    EXPECT_EQ(RowNamed(left, kInner), nullptr);
    EXPECT_EQ(RowNamed(left, "deeper"), nullptr);

    // No: nothing is removed.
    link.GoFolderUp(5);
    ASSERT_TRUE(JobDone(leftPane));
    ASSERT_NE(RowNamed(left, "juuri.txt"), nullptr);
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return WENX_BUTTON_NO; };
    f.doc->DeleteDraggedItems(NPaneLink::ItemsOfRows({RowNamed(left, "juuri.txt")}), leftPane, false);
    ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.open == 0; }));
    EXPECT_FALSE(leftPane->iLocalZipInProgress);
    // The same members as after the first deletion: the declined one changed nothing.
    EXPECT_EQ(Members(local.File("a.zip")), kFolder + "/\njuuri.txt\n");
}

TEST_F(ZipPanes, AFailedDeleteLeavesTheArchiveAsItWasAndThePaneShowingIt)
{
    int status = 0;
    Shell("cd " + Quote(tree.path()) + " && tar -czf " + Quote(local.File("b.tgz")) + " " + Quote(kFolder) +
              " juuri.txt",
          &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(link.FillFileListFromDir(&left, local.path()));
    // The same steps for a zip and for a compressed tar: the promise to leave the old file alone
    // holds for both kinds.
    for (const std::string archive : {"a.zip", "b.tgz"}) {
        SCOPED_TRACE(archive);
        Open(archive);
        // The archive on disk breaks after it was read.
        const std::string path = local.File(archive);
        const std::string whole = ziptest::Read(path);
        // Cuts the archive to half its size, but to 150 bytes at most: 1000 bytes become 150, 200
        // become 100. The pane has already read the whole one, so its rows still show.
        ziptest::Write(path, whole.substr(0, std::min<size_t>(150, whole.size() / 2)));
        const std::string broken = ziptest::Read(path);
        f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 1; };
        f.doc->DeleteDraggedItems(NPaneLink::ItemsOfRows({RowNamed(left, "juuri.txt")}), leftPane, false);
        ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.open == 0; }));
        ASSERT_TRUE(JobDone(leftPane));
        // The yardstick is the broken file, not the whole one: a failed job must not write to it
        // at all.
        EXPECT_EQ(ziptest::Read(path), broken);
        EXPECT_TRUE(left.ShowsArchive());
        EXPECT_NE(RowNamed(left, "juuri.txt"), nullptr) << "the pane keeps showing the archive";
        EXPECT_NE(RowNamed(left, kFolder), nullptr);
        // Back to the folder on disk, where the next archive of the loop has its row.
        link.GoFolderUp(5);
        ASSERT_FALSE(left.ShowsArchive());
    }
    const std::vector<std::string> left_over = RowNames(left);
    for (const std::string& name : left_over)
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "a new archive stayed beside the old: " << name;
}

TEST_F(ZipPanes, PackMakesEachKindFromTheChosenItemsAndUnpackExtractsItAgain)
{
    ASSERT_TRUE(link.FillFileListFromDir(&right, tree.path()));
    // The items are taken once and used for all four kinds, so packing must not depend on the rows
    // staying as they were.
    const SPaneItems items = NPaneLink::ItemsOfRows({RowNamed(right, kFolder), RowNamed(right, "juuri.txt")});
    ASSERT_EQ(items.size(), 2u);
    struct Case {
        const char* name;
        int type;
        const char* list;
    } cases[] = {
        {"p ö.zip", NZIP::kZip, "unzip -Z1"},
        {"p ö.tgz", NZIP::kTarGzip, "tar -tzf"},
        {"p ö.tbz", NZIP::kTarBzip2, "tar -tjf"},
        {"p ö.tar", NZIP::kTar, "tar -tf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = other.File(c.name);
        ASSERT_TRUE(f.doc->PackItems(rightPane, items, archive, c.type, {}));
        EXPECT_TRUE(rightPane->iLocalZipInProgress);
        ASSERT_TRUE(JobDone(rightPane));
        int status = 0;
        // The sed step drops the slash at the end of folder names, and the sort evens out the
        // order. One expected text then serves for zip and tar alike.
        const std::string members =
            Shell(std::string(c.list) + " " + Quote(archive) + " | sed 's,/$,,' | LC_ALL=C sort", &status);
        ASSERT_EQ(status, 0) << members;
        // Named from the pane's folder, folders with what is inside them.
        EXPECT_EQ(members, kFolder + "\n" + kFolder + "/deeper\n" + kFolder + "/deeper/d.txt\n" + kFolder +
                               "/" + kInner + "\njuuri.txt\n");

        // Each kind gets a folder of its own, because all four archives unpack to the same name "p
        // ö".
        const std::string dest = other.File(std::string("out ") + c.name);
        fs::create_directories(dest);
        ASSERT_TRUE(f.doc->UnpackArchive(rightPane, archive, dest));
        ASSERT_TRUE(JobDone(rightPane));
        // The whole archive lands in a folder named after it.
        const fs::path into = fs::path(dest) / "p ö";
        EXPECT_EQ(ziptest::Read(into / kFolder / kInner), "inner text");
        EXPECT_EQ(ziptest::Read(into / kFolder / "deeper" / "d.txt"), "deep");
        EXPECT_EQ(ziptest::Read(into / "juuri.txt"), "root text");
    }
    // A pane that shows an archive packs nothing; a plain file is no archive.
    Open("a.zip");
    // Refused at once with false, so there is no job to wait for. The last check shows that no
    // archive was begun.
    EXPECT_FALSE(f.doc->PackItems(leftPane, NPaneLink::ItemsOfRows({RowNamed(left, "juuri.txt")}),
                                  other.File("no.zip"), NZIP::kZip, {}));
    EXPECT_FALSE(f.doc->UnpackArchive(rightPane, tree.File("juuri.txt"), other.path()));
    EXPECT_FALSE(fs::exists(other.File("no.zip")));
}

// Members of an archive pane open in the editors, the hex editor, Quick
// Look or their application only after they are extracted to a private
// folder: the archive and the folder that holds it stay as they were, and
// folder rows are skipped.
TEST_F(ZipPanes, MembersAreExtractedBeforeTheyOpen)
{
    TestEditor editor;
    TempDir store{"tarvo-zip-edit-defaults"};
    foundation::UserDefaults defaults{store.File("UserDefaults.plist")};
    // The manager is given the test's own editor program, so no installed editor is started.
    NExtensionsManager editors{defaults, [&] { return std::optional<std::string>(editor.Program()); }};
    int saves = 0;
    NExtEditor watcher{[&](NExtEditorData&) { ++saves; }};
    NQLPreviewMokt ql;
    std::vector<std::string> opened;
    // The shared objects are plain pointers to locals of this test. They are all cleared at the
    // end, before the locals are destroyed.
    NExtEditor::SetShared(&watcher);
    NExtensionsManager::SetShared(&editors);
    NQLPreviewMokt::SetShared(&ql);
    NDocument::sOpenFilesHook = [&](const std::vector<std::string>& paths) { opened = paths; };
    const std::string before = Members(local.File("a.zip"));
    Open("a.zip");
    Open(kFolder);
    // The folder row goes along in each call below, and each must skip it and handle the file
    // alone.
    const SPaneItems rows = NPaneLink::ItemsOfRows({RowNamed(left, "deeper"), RowNamed(left, kInner)});
    // A private copy of the member, outside every folder of the test.
    auto isCopy = [&](const std::string& path) {
        // True for a path that ends in a slash and the member's name and does not begin with one
        // of the three test folders. Comparing the rfind position with the size makes sure that
        // the name stands at the very end.
        return path.size() > kInner.size() && path.rfind("/" + kInner) == path.size() - kInner.size() - 1 &&
               path.rfind(local.path(), 0) != 0 && path.rfind(tree.path(), 0) != 0 &&
               path.rfind(other.path(), 0) != 0;
    };

    f.doc->EditWithBBEdit(leftPane, false, rows);
    EXPECT_TRUE(leftPane->iLocalZipInProgress);
    ASSERT_TRUE(JobDone(leftPane));
    // The folder is known only after the job: it is read from the pane's zip object once the
    // extraction is done.
    const std::string copy = leftPane->iZip->DestFolder() + "/" + kInner;
    EXPECT_TRUE(isCopy(copy)) << copy;
    // The test editor adds its text to the copy, which proves that the editor got the extracted
    // file and could write to it.
    EXPECT_TRUE(f.PumpUntil([&] { return ziptest::Read(copy) == "inner textlocal edit\n"; }));
    EXPECT_FALSE(fs::exists(fs::path(copy).parent_path() / "deeper"));

    f.doc->EditWithBBEdit(leftPane, true, rows);
    ASSERT_TRUE(JobDone(leftPane));
    MyDocument* hex = nullptr;
    // The hex editor must open a copy with a path of its own. Had it shared the first one, it
    // would show the text the other editor added.
    ASSERT_TRUE(f.PumpUntil([&] {
        for (MyDocument* open : MyDocumentController::Shared().documents())
            if (isCopy(open->FilePath().toStdString()) && open->FilePath().toStdString() != copy) hex = open;
        return hex != nullptr;
    }));
    EXPECT_EQ(ziptest::Read(hex->FilePath().toStdString()), "inner text");
    hex->close();

    f.doc->ViewFile(leftPane, rows);
    ASSERT_TRUE(JobDone(leftPane));
    ASSERT_EQ(ql.Items().size(), 1u);
    EXPECT_TRUE(isCopy(ql.Items().front().pPath.toStdString())) << ql.Items().front().pPath.toStdString();
    EXPECT_EQ(ziptest::Read(ql.Items().front().pPath.toStdString()), "inner text");

    EXPECT_TRUE(f.doc->OpenZipMembers(leftPane, rows, NZIP::kUnpackOpen));
    ASSERT_TRUE(JobDone(leftPane));
    // The hook catches the paths, so no application is started. The single path again shows that
    // the folder row was skipped.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(isCopy(opened.front())) << opened.front();

    EXPECT_EQ(Members(local.File("a.zip")), before);
    EXPECT_FALSE(fs::exists(local.File(kInner)));
    // The copy was changed by the editor above, yet the watcher must report no save.
    EXPECT_EQ(saves, 0) << "an archive member is never uploaded";
    NDocument::sOpenFilesHook = nullptr;
    // The panel is closed before its shared source is taken away.
    NQLPanel::sharedPreviewPanel()->orderOut();
    NQLPreviewMokt::SetShared(nullptr);
    NExtEditor::SetShared(nullptr);
    NExtensionsManager::SetShared(nullptr);
}

TEST(ZipStaging, TheFolderChainMirrorsTheArchiveFolderAndRefusesDotComponents)
{
    TempDir staging{"tarvo-zip-staging"};
    FileInfoClass folderRow("sub/", "inner", 0, WENX_ATTR_FOLDER | WENX_ATTR_PACKED, UTCDateTime{}, nullptr,
                            0);
    FileInfoClass dotRow("", "..", 0, WENX_ATTR_FOLDER | WENX_ATTR_PACKED, UTCDateTime{}, nullptr, 0);
    const SPaneItem onFolder{"sub/inner", folderRow};
    const SPaneItem onDots{"..", dotRow};
    struct Case {
        std::string zipFolder;
        const SPaneItem* row;
        std::string relative;
    } cases[] = {
        {"", nullptr, ""},         {"a/b/", nullptr, "a/b"}, {"a/", &onFolder, "sub/inner"},
        {"a/../b/", nullptr, "-"}, {"", &onDots, "-"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a new numbered root, so folders left by one case cannot make the next one
        // pass.
        const std::string root = staging.File(std::to_string(n++));
        ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
        EXPECT_EQ(NDocument::MakeFolderStructure(root, c.zipFolder, c.row), c.relative) << c.zipFolder;
        if (c.relative != "-") {
            EXPECT_TRUE(fs::is_directory(root + "/" + c.relative));
        }
    }
    // The root has to exist already: it is not created, and the answer is a refusal.
    EXPECT_EQ(NDocument::MakeFolderStructure(staging.File("missing"), "a/", nullptr), "-");
}

// ------------------------------------------------------------ leaving a remote archive

struct FakeQueue : ITransferManager {
    void Show(QObject*) override {}
    int MainState() const override { return kIdle; }
    QWidget* Window() override { return nullptr; }
    bool IsWindowVisible() const override { return false; }
    bool IsLocked() const override { return false; }
    void SetLocked(bool) override {}
    std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo&,
                                        const std::string& remotePath, const std::string& localPath,
                                        NQueuePane*) override
    {
        added.push_back({kind, list, remotePath, localPath});
        // An empty list of rows, not a missing value: the caller is told that the tasks were
        // taken.
        return NMTMRowList{};
    }
    void StartAddedTasks(const NMTMRowList&) override {}
    struct Added {
        int kind;
        CFileInfoList list;
        std::string remotePath;
        std::string localPath;
    };
    std::vector<Added> added;
};

// A pane set up by hand as if it showed a downloaded archive, with no server behind it. Only the
// date of the local copy matters here, so its content need not be a real zip.
struct LeavingRemoteZip : ::testing::Test {
    void SetUp() override
    {
        ziptest::Write(copy.File("r.zip"), "zip bytes");
        // Static and so shared by all tests: TearDown has to clear it before the queue goes.
        NDocument::sTransferManagerOverride = &queue;
        f.left.setIRemoteZip(true);
        f.left.iConnectInfo = RecordFor("127.0.0.1", 21, "u", "p");
        f.left.iZipUrl = copy.File("r.zip");
        f.left.iRemoteZipPath = "/pub/r.zip";
        // Taken after the copy is written and its path set. This is the date a later close
        // compares with to see whether the copy has changed.
        f.left.iZipDate = f.left.ZipCopyDate();
    }
    void TearDown() override { NDocument::sTransferManagerOverride = nullptr; }
    void Touch(time_t seconds)
    {
        // The first entry is the access time, set to now; the second is the modification time, set
        // to the given second plus 5 ns.
        struct timespec times[2] = {{0, UTIME_NOW}, {seconds, 5}};
        ASSERT_EQ(::utimensat(AT_FDCWD, copy.File("r.zip").c_str(), times, 0), 0);
    }
    DocumentFixture f;
    TempDir copy{"tarvo-zip-remote-copy"};
    FakeQueue queue;
    int closed = 0;
};

TEST_F(LeavingRemoteZip, AnUnchangedCopyLeavesAtOnceWithoutAQuestion)
{
    // True means that the caller may leave at once. The pane has given up its remote archive by
    // then.
    EXPECT_TRUE(f.doc->CanCloseZipSelector(&f.left, [&] { ++closed; }));
    EXPECT_FALSE(f.left.iRemoteZip);
    EXPECT_TRUE(f.sheets.shown.empty());
    EXPECT_TRUE(queue.added.empty());
}

TEST_F(LeavingRemoteZip, AChangedCopyAsksNoClosesLaterYesUploadsAndStays)
{
    // This date is older than the one recorded in SetUp. Any different date counts as a change,
    // not only a newer one.
    Touch(1700000000);
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return 1; };
    // False tells the caller to stay for now: the answer to the question decides what follows.
    EXPECT_FALSE(f.doc->CanCloseZipSelector(&f.left, [&] { ++closed; }));
    ASSERT_TRUE(f.PumpUntil([&] { return f.sheets.open == 0 && !queue.added.empty(); }));
    ASSERT_EQ(f.sheets.Count(ShownSheet::Question), 1);
    EXPECT_NE(f.sheets.shown.front().text.find("loopback"), std::string::npos) << f.sheets.shown.front().text;
    EXPECT_TRUE(f.left.iRemoteZip) << "Yes uploads and stays in the archive";
    EXPECT_EQ(closed, 0);
    const FakeQueue::Added& upload = queue.added.front();
    EXPECT_EQ(upload.kind, ITransferManager::kUpload);
    EXPECT_EQ(upload.remotePath, "/pub/r.zip");
    // The local path of the task is the folder of the copy; the full path of the file stands in
    // the list entry.
    EXPECT_EQ(upload.localPath, copy.path());
    ASSERT_EQ(upload.list.GetCount(), 2);
    // The list has two entries, a header that names the remote folder and then the file. The walk
    // uses a copy because the recorded upload is const.
    CFileInfoList list(upload.list);
    FileInfoClass* header = nullptr;
    FileInfoClass* item = nullptr;
    int32_t index = 0;
    ASSERT_TRUE(list.GetNext(&header, &index));
    ASSERT_TRUE(list.GetNext(&item, &index));
    EXPECT_EQ(std::string(header->iName.Value), "/pub");
    EXPECT_EQ(std::string(item->iPath.Value), copy.File("r.zip"));
    EXPECT_NE(item->iAttrib & WENX_ATTR_ZIPTYPE, 0u);

    // Uploaded: the second close goes without a question.
    EXPECT_TRUE(f.doc->CanCloseZipSelector(&f.left, [&] { ++closed; }));
    EXPECT_EQ(f.sheets.Count(ShownSheet::Question), 1);

    // Changed again and answered No: the call follows 0.1 s later.
    f.left.setIRemoteZip(true);
    Touch(1700000100);
    f.sheets.questionAnswer = [](const std::string&, uint32_t) { return WENX_BUTTON_NO; };
    EXPECT_FALSE(f.doc->CanCloseZipSelector(&f.left, [&] { ++closed; }));
    ASSERT_TRUE(f.PumpUntil([&] { return closed == 1; }));
    EXPECT_FALSE(f.left.iRemoteZip);
    // Still the one upload from the first answer: No sends nothing.
    EXPECT_EQ(queue.added.size(), 1u);
}

TEST(OfflineCopies, ARecordBelongsToTheRemoteFolderItWasMadeIn)
{
    TempDir dir{"tarvo-offline-copy"};
    ziptest::Write(dir.File("c.txt"), "x");
    TestPane pane;
    pane.iRemotePath = "/pub";
    // The record is made under the pane's remote folder of this moment, "/pub".
    pane.SetFileIntoOffline("c.txt", dir.File("c.txt"));
    EXPECT_EQ(pane.FileExistsInOffline("c.txt"), dir.File("c.txt"));
    pane.iRemotePath = "/other";
    // The same name in another remote folder is another file, so the copy must not be found from
    // there.
    EXPECT_FALSE(pane.FileExistsInOffline("c.txt"));
    pane.iRemotePath = "/pub";
    fs::remove(dir.File("c.txt"));
    EXPECT_FALSE(pane.FileExistsInOffline("c.txt")) << "a copy that is gone is not found";
    // Removing works although the copy on disk is already gone, and it leaves no record behind.
    pane.RemoveFile("c.txt");
    EXPECT_TRUE(pane.iOfflineInfo.empty());
}

} // namespace
} // namespace tarvo::test
