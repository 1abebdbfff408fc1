// A pane view on the offscreen platform: the path bar and the history follow
// the folder the pane lists; the outline shows the pane's rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "browser/NBackFwd.h"
#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "browser/RzPathbar.h"
#include "tests/browser/PaneTestDocument.h"
#include "tests/platformui/UiTestEnvironment.h"

namespace {
// Each test gets its own folder with the subfolders "one" (holding "two" and inner.txt) and
// "other", and a five-byte file.txt. The counts and sizes expected below come from this tree.
class PaneView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iRoot = iDir.path().toStdString();
        QDir(iDir.path()).mkpath("one/two");
        QDir(iDir.path()).mkpath("other");
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // a listing reads the size.
        std::ofstream(iRoot + "/file.txt") << "hello";
        std::ofstream(iRoot + "/one/inner.txt") << "x";
        iView = std::make_unique<NBrowserView>(1, &iDoc);
        // The document is told its left pane by hand, as its calls by tag look there.
        iDoc.left = iView->FBrowser();
        iView->FBrowser()->SetType(BT_LOCAL);
        iView->resize(600, 400);
        iView->show();
        // The tests click at positions taken from the outline, so the window has to be up first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iView.get()));
    }
    NFileBrowser* Pane() { return iView->FBrowser(); }
    QStringList RowNames()
    {
        QStringList names;
        NBrowserModel* model = Pane()->Model();
        // Counts under the invalid parent index, so these are the top-level rows; children of an
        // expanded folder are not among them.
        for (int i = 0; i < model->rowCount(); ++i)
            names.append(model->data(model->index(i, 0)).toString());
        return names;
    }

    QTemporaryDir iDir;
    std::string iRoot;
    // Declared before the view, so it is destroyed after it: the pane can still reach its delegate
    // while it is being torn down.
    PaneTestDocument iDoc;
    std::unique_ptr<NBrowserView> iView;
};

TEST_F(PaneView, ShowsTheListedFolderSortedFoldersFirst)
{
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    // By name alone file.txt would come first; the folders go ahead of it.
    EXPECT_EQ(RowNames(), (QStringList{"one", "other", "file.txt"}));
    EXPECT_EQ(iView->PathBar()->ShownTitles().last(), iDir.path().section('/', -1));
}

TEST_F(PaneView, PathBarAndHistoryFollowAListing)
{
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    // Into "one" by a double click, as a person would.
    NTypeHeadOutline* outline = iView->Browser();
    // Row 0 is "one", as folders are sorted first.
    const QModelIndex one = Pane()->Model()->index(0, 0);
    const QRect rect = outline->visualRect(one);
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, rect.center());
    // The double click goes through the document's DoubleClick, which lists the path held in the
    // row's record.
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(*Pane()->iCurrentPathString(), iRoot + "/one");
    EXPECT_EQ(RowNames(), (QStringList{"two", "inner.txt"}));
    EXPECT_EQ(iView->PathBar()->ShownTitles().last(), QString("one"));
    EXPECT_EQ(iView->PathBar()->pRefUrl().toStdString(), iRoot + "/one");

    // Back with the back button, forward again.
    NBackFwd* history = iView->BackFwd();
    ASSERT_TRUE(history->iBack()->isEnabled());
    QTest::mouseClick(history->iBack(), Qt::LeftButton);
    EXPECT_EQ(*Pane()->iCurrentPathString(), iRoot);
    EXPECT_TRUE(history->iFwd()->isEnabled());
    QTest::mouseClick(history->iFwd(), Qt::LeftButton);
    EXPECT_EQ(*Pane()->iCurrentPathString(), iRoot + "/one");

    // The path bar's parent component leads to the parent folder.
    iView->PathBar()->ChangePathByMenu(1);
    // Polls for up to two seconds, so the change of folder need not have happened when
    // ChangePathByMenu returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *Pane()->iCurrentPathString() == iRoot; }, 2000));
    // The newest back entry is the folder now shown. Going to the parent counts as a new visit and
    // not as a step back, so "one" is not waiting in the forward stack.
    EXPECT_EQ(history->BackStack().back().pPath.toStdString(), iRoot);
    EXPECT_TRUE(history->FwdStack().empty());
}

TEST_F(PaneView, ItemCountFollowsTheListedFolder)
{
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    ASSERT_NE(Pane()->iPlacard, nullptr);
    // The root's three rows are "one", "other" and file.txt. Folder "one" has two, and second.txt
    // makes it three after the refresh.
    EXPECT_EQ(Pane()->iPlacard->text(), QString("0 of 3 selected"));
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot + "/one"));
    EXPECT_EQ(Pane()->iPlacard->text(), QString("0 of 2 selected"));
    std::ofstream(iRoot + "/one/second.txt") << "y";
    iDoc.RefreshBrowser(Pane(), true);
    EXPECT_EQ(Pane()->iPlacard->text(), QString("0 of 3 selected"));
}

TEST_F(PaneView, RenameThatListsTheFolderAgainShowsTheNewName)
{
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    NBrowserModel* model = Pane()->Model();
    // Row 2 follows the two folders; the next line checks that before the name is edited.
    const QModelIndex file = model->index(2, 0);
    ASSERT_EQ(model->data(file).toString(), QString("file.txt"));
    // The document's rename replaces every row: the edited one is gone.
    EXPECT_TRUE(model->setData(file, QString("renamed.txt"), Qt::EditRole));
    EXPECT_EQ(RowNames(), (QStringList{"one", "other", "renamed.txt"}));
    EXPECT_TRUE(QFileInfo::exists(iDir.path() + "/renamed.txt"));
}

TEST_F(PaneView, ExpandingALocalFolderListsItAndARefreshKeepsItOpen)
{
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    NFileBrowserRow* one = Pane()->Nodes().front().get();
    iView->Browser()->ExpandRow(one);
    ASSERT_TRUE(one->iChildren);
    EXPECT_EQ(one->iChildren->size(), 2u);
    // The name is relative to the pane's folder, not a full path.
    EXPECT_EQ(Pane()->SaveExpandedItems(), QStringList{"one"});
    std::ofstream(iRoot + "/new.txt") << "y";
    iDoc.RefreshBrowser(Pane(), true);
    // The refresh lists the same folder, so the document merges into the rows it has. A rebuilt
    // row would have another address and would have lost its expanded state.
    EXPECT_EQ(Pane()->Nodes().front().get(), one); // the same row object
    EXPECT_TRUE(iView->Browser()->isExpanded(Pane()->Model()->IndexForRow(one)));
    // Unlike RowNames, this count takes in the children of the expanded folder: four rows at the
    // top and two under "one".
    EXPECT_EQ(Pane()->NumberOfRows(), 6); // one, two, inner.txt, other, file.txt, new.txt
}

TEST_F(PaneView, SelectionSurvivesARefreshByRelativePath)
{
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    Pane()->SelectName(QString("file.txt"));
    // Sorts ahead of file.txt and moves it from row 2 to row 3. A selection kept by row number
    // would now be on aaa.txt.
    std::ofstream(iRoot + "/aaa.txt") << "z";
    iDoc.RefreshBrowser(Pane(), true);
    ASSERT_NE(Pane()->SelectedRow(), nullptr);
    EXPECT_EQ(Pane()->SelectedRow()->iName.toStdString(), "file.txt");
}

// A chosen file whose size changes (an editor saved it, an upload replaced
// it): the next listing shows the new size in the status line and, while the
// list has the focus, in the preview; in a local pane and in a remote one.
class PaneViewKinds : public PaneView, public ::testing::WithParamInterface<int32_t> {};

TEST_P(PaneViewKinds, ANewSizeOfTheChosenFileReachesTheStatusLineAndThePreview)
{
    // Replaces the local type set in SetUp. The document reads the disk whatever the type is, so
    // one body serves both kinds.
    Pane()->SetType(GetParam());
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    NTypeHeadOutline* outline = iView->Browser();
    outline->setFocus();
    Pane()->SelectName(QString("file.txt"));
    EXPECT_EQ(Pane()->iPlacard->text().toStdString(), "1 of 3 selected, 5 bytes");
    // Selecting the file may already have filled the preview; from here on only what the refresh
    // causes is recorded.
    iDoc.previewed.clear();

    // Opening the stream cuts the file to nothing first, so the new size is 33 and not 5 + 33.
    std::ofstream(iRoot + "/file.txt") << std::string(33, 'x');
    iDoc.RefreshBrowser(Pane(), true);
    EXPECT_EQ(Pane()->iPlacard->text().toStdString(), "1 of 3 selected, 33 bytes");
    // One entry means that the refresh filled the preview once, with the new size.
    EXPECT_EQ(iDoc.previewed, std::vector<uint64_t>{33});

    // The focus elsewhere: the status line follows, the preview is left to
    // the pane that has the focus.
    QLineEdit elsewhere(iView.get());
    // A child added to a window that is already shown stays hidden until it is shown itself, and a
    // hidden field would not take the focus.
    elsewhere.show();
    elsewhere.setFocus();
    ASSERT_NE(outline->window()->focusWidget(), outline);
    std::ofstream(iRoot + "/file.txt") << std::string(40, 'y');
    iDoc.RefreshBrowser(Pane(), true);
    EXPECT_EQ(Pane()->iPlacard->text().toStdString(), "1 of 3 selected, 40 bytes");
    // Still the single entry from before: the 40-byte size was not sent to the preview.
    EXPECT_EQ(iDoc.previewed, std::vector<uint64_t>{33});
}

INSTANTIATE_TEST_SUITE_P(Kinds, PaneViewKinds, ::testing::Values(BT_LOCAL, BT_REMOTE),
                         [](const auto& info) { return info.param == BT_LOCAL ? "Local" : "Remote"; });

TEST_F(PaneView, FilterShowsMatchingRowsAndClearingShowsAll)
{
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    // Upper case against a lower-case name: the filter ignores case.
    Pane()->setIFilterString(QString("TXT"));
    EXPECT_EQ(RowNames(), QStringList{"file.txt"}); // collapsed folders without a match are hidden
    Pane()->setIFilterString(std::nullopt);
    EXPECT_EQ(RowNames().size(), 3);
}

TEST_F(PaneView, TypeAheadFindsPrefixThenContained)
{
    ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    // "OT" begins "other" if case is ignored. "ile" begins no name here, so the search falls back
    // to names that contain it and finds file.txt.
    Pane()->TypeAheadString("OT");
    EXPECT_EQ(Pane()->SelectedRow()->iName.toStdString(), "other");
    Pane()->TypeAheadString("ile");
    EXPECT_EQ(Pane()->SelectedRow()->iName.toStdString(), "file.txt");
}

// A remote pane showing one folder row "dir", with a client that reads as
// connected.
void RemotePaneWithFolder(NFileBrowser& pane, PaneTestDocument& doc)
{
    pane.SetDelegate(&doc);
    pane.SetType(BT_REMOTE);
    // Stands in for a live connection; without one a remote pane turns listing requests down, as
    // the last test shows.
    pane.iConnectedProbe = [] { return true; };
    CFileInfoList listing;
    auto* dir = new FileInfoClass("dir", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr);
    dir->SetDisplayName(CString("dir", kPStringEncodingUTF8));
    listing.Add(dir);
    pane.MergeRow(pane.RootRow(), &listing);
}

TEST(PaneSubfolders, RequestsWhileLockedAreQueuedOnceAndStartOnUnlock)
{
    PaneTestDocument doc;
    NFileBrowser pane;
    RemotePaneWithFolder(pane, doc);
    pane.Lock();
    // Both requests are accepted, yet they name the same folder and so take one place in the
    // waiting list.
    EXPECT_TRUE(pane.ListingRequest("dir"));
    EXPECT_TRUE(pane.ListingRequest("dir"));
    EXPECT_EQ(pane.WaitingListCount(), 1);
    EXPECT_TRUE(doc.commands.empty());
    pane.Unlock();
    ASSERT_EQ(doc.commands.size(), 1u);
    EXPECT_EQ(doc.commands[0].code, kCmdListSubfolder);
    EXPECT_EQ(doc.commands[0].param, "dir");
}

TEST(PaneSubfolders, ABusyClientIsTriedSixTimesThenTheCounterRefills)
{
    PaneTestDocument doc;
    // BeginAsyncCommand now counts each attempt and refuses it.
    doc.busy = true;
    NFileBrowser pane;
    RemotePaneWithFolder(pane, doc);
    EXPECT_FALSE(pane.ListingRequest("dir"));
    // Once and five retries half a second apart, then the request is dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc.attempts == 6; }, 6000));
    EXPECT_EQ(pane.ListingRequestTry(), 5);
    // Longer than one retry interval, so a seventh attempt would have shown up by now.
    QTest::qWait(700);
    EXPECT_EQ(doc.attempts, 6);
}

TEST(PaneSubfolders, ADisconnectedRemotePaneIgnoresRequests)
{
    PaneTestDocument doc;
    NFileBrowser pane;
    pane.SetDelegate(&doc);
    pane.SetType(BT_REMOTE);
    pane.iConnectedProbe = [] { return false; };
    EXPECT_FALSE(pane.ListingRequest(""));
    // A request refused for want of a connection uses up none of the five retries.
    EXPECT_EQ(pane.ListingRequestTry(), 5);
}
} // namespace
