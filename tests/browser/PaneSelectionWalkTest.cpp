// Walking a pane's selection while its rows change, the row chosen after
// removing the selection, and what the preview is asked to show.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>

#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "tests/browser/PaneTestDocument.h"
#include "tests/platformui/UiTestEnvironment.h"

namespace {

// Records the preview requests.
class PreviewDocument : public PaneTestDocument {
public:
    // Requests in the order they arrive, as short texts, so a test can compare the whole sequence
    // at once.
    std::vector<std::string> calls;
    bool quickLook = false;
    // Empty means that no offline copy exists; a value is the path handed to the quick look.
    std::optional<std::string> offline;

    // Tests for null before reading the row, and tells the root apart from a request made without
    // a row.
    static std::string Name(NFileBrowserRow* row)
    {
        return !row ? "none" : row->iRoot ? "root" : row->iName.toStdString();
    }
    void FillPreviewLocalInfo(NFileBrowser*, NFileBrowserRow* row) override
    {
        calls.push_back("local " + Name(row));
    }
    void FillPreviewRemoteInfo(NFileBrowser*, NFileBrowserRow* row) override
    {
        calls.push_back("remote " + Name(row));
    }
    void FillPreviewBatch() override { calls.push_back("batch"); }
    void ShowAutoPreviewControl(bool shown) override
    {
        calls.push_back(shown ? "auto shown" : "auto hidden");
    }
    bool QuickLookShown() const override { return quickLook; }
    void QuickLookSelectionChanged(NFileBrowser*) override { calls.push_back("quick look follows"); }
    void QuickLookPreviewPath(const std::string& path) override { calls.push_back("quick look " + path); }
    std::optional<std::string> FileExistsInOffline(NFileBrowser*, NFileBrowserRow*) override
    {
        return offline;
    }
    void EditWithBBEdit(int32_t mode, NFileBrowser* pane) override
    {
        // Reads iActionAfterBBE at the moment of the call, since the request is meaningful only
        // together with the value the pane has set by then.
        calls.push_back("download " + std::to_string(mode) + " for " + std::to_string(pane->iActionAfterBBE));
    }
};

// Shows a local folder with five top-level rows: four files and d-folder. The files are real, so a
// test can delete one and call Refresh to make its row leave the pane.
class PaneSelectionWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iRoot = iDir.path().toStdString();
        QDir(iDir.path()).mkpath("d-folder");
        for (const char* name : {"a.txt", "b.txt", "c.txt", "e.txt", "d-folder/inner.txt", "d-folder/ü.txt"})
            std::ofstream(iRoot + "/" + name) << "x";
        iView = std::make_unique<NBrowserView>(1, &iDoc);
        iDoc.left = Pane();
        Pane()->SetType(BT_LOCAL);
        iView->resize(600, 400);
        iView->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iView.get()));
        ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot));
    }
    NFileBrowser* Pane() { return iView->FBrowser(); }
    // Replaces the selection: it is cleared first, then each index is added with Select. The
    // indexes count top-level rows, their order does not matter, and an empty list leaves nothing
    // selected.
    void SelectIndexes(const std::vector<int64_t>& indexes)
    {
        Pane()->UnselectAll();
        QItemSelectionModel* selection = iView->Browser()->selectionModel();
        for (int64_t index : indexes) {
            const QModelIndex at = iView->Browser()->model()->index(static_cast<int>(index), 0);
            selection->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Reads the folder from disk again, which is how a deletion reaches the rows.
    void Refresh() { ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iRoot)); }
    // The names a walk gives, "|" where it ended.
    std::string Walk(const NBrowser::SelEnumerator& walk, const std::function<void(int)>& between = {})
    {
        std::string names;
        NRowPtr row;
        // The step counts from 0, and the callback runs after its row has been given, so a change
        // made in it affects the rows still to come. A walk over a.txt and c.txt gives "a.txt
        // c.txt |".
        for (int step = 0; Pane()->GetNextFileRowSel(&row, walk); ++step) {
            names += row->iName.toStdString() + " ";
            if (between) between(step);
        }
        return names + "|";
    }

    // The view is declared last and so destroyed first, while the document it points to and the
    // folder still exist.
    QTemporaryDir iDir;
    std::string iRoot;
    PreviewDocument iDoc;
    std::unique_ptr<NBrowserView> iView;
};

TEST_F(PaneSelectionWalk, AWalkEndsAtARowThatLeftThePane)
{
    // Both strings are built from the pane's own order, so the test does not depend on how the
    // rows are sorted. beforeB ends up holding the names shown above b.txt.
    std::string all, beforeB;
    for (NFileBrowserRow* row : Pane()->VisibleRows()) {
        if (row->iName == "b.txt") beforeB = all;
        all += row->iName.toStdString() + " ";
    }
    // With b.txt first, the expected walk would be empty and the removal after step 0 would come
    // too late to show anything.
    ASSERT_FALSE(beforeB.empty()) << "b.txt is not the first row";
    Pane()->SelectAll();
    EXPECT_EQ(Walk(Pane()->StartSelEnumerator()), all + "|");

    // b.txt goes from disk after the first step; another holder keeps the
    // row alive, so only its detached mark tells that it left.
    NRowPtr held;
    for (const NRowPtr& row : Pane()->Nodes())
        if (row->iName == "b.txt") held = row;
    ASSERT_TRUE(held);
    Pane()->SelectAll();
    // Removes b.txt while the walk stands on its first row. The walk goes on through the rows
    // before b.txt and must stop there, not skip it and continue.
    const std::string walked = Walk(Pane()->StartSelEnumerator(), [&](int step) {
        if (step != 0) return;
        std::remove((iRoot + "/b.txt").c_str());
        Refresh();
    });
    EXPECT_EQ(walked, beforeB + "|") << "the rows after the one that left are not given";
    EXPECT_TRUE(held->LeftTree());

    // The record form ends the same way.
    const int64_t a = Pane()->GetRowIndexNamed("a.txt");
    ASSERT_GE(a, 0);
    const NBrowser::SelEnumerator walk = Pane()->StartSelEnumeratorForItems(std::vector<int64_t>{a});
    // No folder is expanded, so the visible index is also the position in Nodes(). Holding the row
    // keeps it alive after the refresh, as with b.txt above.
    NRowPtr keep = Pane()->Nodes()[static_cast<size_t>(a)];
    std::remove((iRoot + "/a.txt").c_str());
    Refresh();
    // The pointer starts out non-null, so the null expected below has to be written by the call
    // that fails.
    FileInfoClass sentinel;
    FileInfoClass* record = &sentinel;
    EXPECT_FALSE(Pane()->GetNextFileSel(&record, walk));
    EXPECT_EQ(record, nullptr);
}

// Here the selected row is not the one that was taken from the top level; its parent was. The walk
// has to notice that the row left along with its folder.
TEST_F(PaneSelectionWalk, TheChildOfARemovedFolderEndsTheWalkToo)
{
    NFileBrowserRow* folder = Pane()->GetRowNamed("d-folder");
    ASSERT_NE(folder, nullptr);
    // Expanding loads the folder's children, which lets the lookup by the path d-folder/inner.txt
    // find the row.
    iView->Browser()->ExpandRow(folder);
    NFileBrowserRow* inner = Pane()->GetRowNamed("d-folder/inner.txt");
    ASSERT_NE(inner, nullptr);
    Pane()->SelectItem(inner);
    const NBrowser::SelEnumerator walk = Pane()->StartSelEnumerator();
    QDir(QString::fromStdString(iRoot + "/d-folder")).removeRecursively();
    Refresh();
    FileInfoClass* record = nullptr;
    EXPECT_FALSE(Pane()->GetNextFileSel(&record, walk));
}

TEST_F(PaneSelectionWalk, TheRowAfterRemovingFollowsTheSelection)
{
    // Shown rows by index; the names are those of the pane's order.
    std::vector<std::string> names;
    for (NFileBrowserRow* row : Pane()->VisibleRows())
        names.push_back(row->iName.toStdString());
    ASSERT_EQ(names.size(), 5u);
    struct Case {
        std::vector<int64_t> selected;
        int64_t expected; // -1: none
    };
    const Case cases[] = {
        {{1, 2}, 3},           // the row after the last selected one
        {{3, 4}, 2},           // past the end: the row before the first selected one
        {{0, 1, 2, 3, 4}, -1}, // everything goes
        {{}, -1},              // nothing selected
        {{4, 0}, -1},          // first and last
    };
    // In a pane of rows 0 to 4, selecting 1 and 2 gives row 3. Selecting 3 and 4 leaves nothing
    // after the last, so it falls back to row 2, before the first. Selecting 4 and 0 gives none,
    // because neither row 5 nor row -1 exists; the unselected rows between them are not
    // considered.
    for (const Case& c : cases) {
        SelectIndexes(c.selected);
        NFileBrowserRow* row = Pane()->GetItemSelAfterRemoving();
        const std::string got = row ? row->iName.toStdString() : "none";
        EXPECT_EQ(got, c.expected < 0 ? "none" : names[static_cast<size_t>(c.expected)])
            << "selected " << c.selected.size() << " rows";
        // The record form must agree with the row form, null included.
        EXPECT_EQ(Pane()->GetFileSelAfterRemoving(), row ? row->iItemID() : nullptr);
    }
}

TEST_F(PaneSelectionWalk, ThePreviewIsAskedForWhatTheSelectionShows)
{
    using Calls = std::vector<std::string>;
    NFileBrowser* pane = Pane();
    const std::string second = pane->RowAtIndex(1)->iName.toStdString();
    // Changes the pane's type without loading other rows, so the name taken above also holds for
    // the remote cases. The calls are cleared after selecting, which leaves just the requests made
    // by FillPreviewInfo itself.
    auto run = [&](int32_t kind, const std::vector<int64_t>& rows) {
        pane->SetType(kind);
        SelectIndexes(rows);
        iDoc.calls.clear();
        pane->iActionAfterBBE = 0;
        pane->FillPreviewInfo();
        return iDoc.calls;
    };
    // A local pane falls back to its root when nothing is selected, but asks with no row when
    // several are.
    EXPECT_EQ(run(BT_LOCAL, {}), (Calls{"auto hidden", "local root", "quick look follows"}));
    EXPECT_EQ(run(BT_LOCAL, {1}), (Calls{"auto hidden", "local " + second, "quick look follows"}));
    EXPECT_EQ(run(BT_LOCAL, {0, 1}), (Calls{"auto hidden", "local none", "quick look follows"}));
    EXPECT_EQ(run(BT_REMOTE, {1}), (Calls{"auto shown", "remote " + second}));
    EXPECT_EQ(run(BT_REMOTE, {}), (Calls{"auto shown", "local none"}));
    EXPECT_EQ(run(BT_BATCH, {}), (Calls{"auto shown", "batch"}));
    // With the quick look open, a remote row has to be fetched first: mode 0 is requested while
    // iActionAfterBBE is 3. Once an offline copy exists, its path is shown directly and the field
    // stays 0.
    iDoc.quickLook = true;
    EXPECT_EQ(run(BT_REMOTE, {1}), (Calls{"auto shown", "remote " + second, "download 0 for 3"}));
    iDoc.offline = "/cache/b.txt";
    EXPECT_EQ(run(BT_REMOTE, {1}), (Calls{"auto shown", "remote " + second, "quick look /cache/b.txt"}));
    EXPECT_EQ(pane->iActionAfterBBE, 0);
}

} // namespace
