// The row menu and the item actions on a compared pair of real trees: the
// menu's side and validation for every side and row kind, the Trash with
// the rows it leaves, the clipboard, the file manager (a stand-in on the
// session bus, and none), quick look and the space bar, and comparing two
// entries.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

#include "FileManagerStandIn.h"
#include "TestTrash.h"
#include "tests/pallon/PallonTestUtil.h"

#include "outline/NOutline.h"
#include "quicklook/NQLPreview.h"

namespace {

// The shown node's children as flat rows, with a clicked and a selected row.
class ClickRows : public PLOutlineRows {
public:
    explicit ClickRows(PallonModule* m) : module(m) {}
    int RowCount() const override { return int(Rows().size()); }
    // A row outside the list gives nullptr, so the -1 that means no clicked row needs no check of
    // its own.
    NItem* ItemAtRow(int row) const override
    {
        const std::vector<NItem*> rows = Rows();
        return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)] : nullptr;
    }
    bool IsExpanded(int) const override { return false; }
    void Expand(int) override {}
    int ClickedRow() const override { return clickedRow; }
    int ClickedColumn() const override { return clickedColumn; }
    QList<int> SelectedRows() const override { return selected; }
    void DeselectAll() override { selected.clear(); }

    // Built anew from the module on each call, so the rows follow a run or a trashing without a
    // reload. Only the children of the shown node are listed: sub has a row, sub/inner.txt has
    // none.
    std::vector<NItem*> Rows() const
    {
        std::vector<NItem*> rows;
        NItemList* list = module->iParentItem ? module->iParentItem->Children() : nullptr;
        for (size_t i = 0; list && i < list->size(); ++i)
            rows.push_back(list->at(i));
        return rows;
    }
    int RowOf(const QString& name) const
    {
        const std::vector<NItem*> rows = Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->iName == name) return int(i);
        return -1;
    }

    PallonModule* module;
    int clickedRow = -1;
    int clickedColumn = -1;
    QList<int> selected;
};

// Records what the module asks of the preview.
class RecordingPreview : public NQLPreview {
public:
    // The base class is not called, so nothing is shown. The paths are copied out at once, which
    // keeps each call's list apart from what the preview is given later.
    void PreviewOpen(bool force) override
    {
        QStringList paths;
        for (const NQLItem& item : Items())
            paths << item.pPath;
        opened.push_back({paths, force});
    }
    std::vector<std::pair<QStringList, bool>> opened;
};

// Each test starts from a finished run over one row of each kind: an equal pair, a differing pair,
// an entry on one side only, a folder, and a name that is a file on the left and a folder on the
// right.
class ItemActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestTrash::kMade);
        iTree.File("L/same.txt", "same");
        iTree.File("R/same.txt", "same");
        // File gives both sides the same time, so these two differ by their size, 2 bytes against
        // 4, where same.txt differs in nothing.
        iTree.File("L/diff.txt", "aa");
        iTree.File("R/diff.txt", "bbbb");
        iTree.File("L/leftonly.txt", "left");
        iTree.File("R/rightonly.txt", "right");
        iTree.File("L/sub/inner.txt", "x");
        iTree.File("R/sub/inner.txt", "x");
        iTree.File("L/kind", "a file on the left");
        iTree.File("R/kind/inside.txt", "a folder on the right");
        fx.module->iOutline = &iRows;
        fx.module->iQLPreview = &iPreview;
        ASSERT_TRUE(fx.Run(iTree.Path("L"), iTree.Path("R")));
        ASSERT_NE(fx.module->iMenuForItem, nullptr);
    }
    // Only stores the position; the module learns of it when it asks for the clicked row and
    // column. An empty name stands for a click beside the rows. A name without a row is a mistake
    // in the test, and the ASSERT then ends this helper, not the test that called it.
    void Click(const QString& name, int column)
    {
        iRows.clickedRow = name.isEmpty() ? -1 : iRows.RowOf(name);
        ASSERT_TRUE(name.isEmpty() || iRows.clickedRow >= 0) << name.toStdString();
        iRows.clickedColumn = column;
    }
    // Shows the row menu as the outline does and answers the enabled tags.
    QString ShowMenu()
    {
        QMenu* menu = fx.module->iMenuForItem;
        // The signal is enough to make the module find the side and validate the items, so the
        // menu never has to appear on the screen.
        emit menu->aboutToShow();
        QString tags;
        // The tags are joined in menu order: "1563792" means that items 1, 5, 6, 3, 7, 9 and 2 are
        // enabled. This reads clearly only while the tags have one digit; item 10 is left out
        // because it is hidden.
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->isVisible() && item->isEnabled())
                tags += QString::number(item->data().toInt());
        return tags;
    }
    QAction* Item(int tag) const
    {
        for (QAction* item : fx.module->iMenuForItem->actions())
            if (item->data().toInt() == tag) return item;
        return nullptr;
    }
    QString L(const char* name) const { return iTree.Path(std::string("L/") + name); }
    QString R(const char* name) const { return iTree.Path(std::string("R/") + name); }
    // Hidden entries count too, since a trashed dot file keeps its dot. Items of earlier cases
    // stay in the folder, so only the difference between two counts means something.
    static int TrashCount()
    {
        return int(QDir(TestTrash::Folder() + "/files")
                       .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                       .size());
    }

    // The order of these members matters: iRows is built from fx.module, so fx has to be declared
    // before it.
    TempTree iTree;
    ModuleFixture fx;
    ClickRows iRows{fx.module.get()};
    RecordingPreview iPreview;
};

TEST_F(ItemActions, TheMenuActsOnTheClickedSideAndEnablesWhatExistsThere)
{
    // Per row: the menu's side and enabled tags for a click in a left, the
    // middle and a right column (7 left-only, 8 right-only).
    struct Case {
        const char* row;
        int state;
        int sideL, sideB, sideR;
        const char *tagsL, *tagsB, *tagsR;
    };
    // Item 9 compares two entries, so it is missing for kind, a file against a folder, and for
    // rows with one side. A click in the middle of leftonly.txt falls to side 1, where the entry
    // exists, but a click in a right column keeps side 2 and enables nothing.
    const Case cases[] = {
        {"same.txt", ITEM_IDENTICAL, 1, 3, 2, "1563792", "1563792", "1563792"},
        {"diff.txt", ITEM_SIZE_DIFFERS, 1, 3, 2, "1563792", "1563792", "1563792"},
        {"sub", ITEM_IDENTICAL, 1, 3, 2, "1563792", "1563792", "1563792"},
        {"kind", -1, 1, 3, 2, "156372", "156372", "156372"},
        {"leftonly.txt", ITEM_LEFT_ONLY, 1, 1, 2, "156372", "156372", ""},
        {"rightonly.txt", ITEM_RIGHT_ONLY, 1, 2, 2, "", "156372", "156372"},
    };
    const std::map<int, QString> images{{1, "leftArrow"}, {2, "rightArrow"}, {3, "bothArrow"}};
    for (const Case& c : cases) {
        // The -1 of kind means that its state is not checked.
        if (c.state >= 0) {
            ASSERT_EQ(fx.Node(c.row)->iState, c.state) << c.row;
        }
        for (int column = 0; column < 7; ++column) {
            SCOPED_TRACE(std::string(c.row) + " column " + std::to_string(column));
            Click(c.row, column);
            // Two rows are selected before the menu opens, so that the deselecting has something
            // to clear.
            iRows.selected = {0, 1};
            const QString tags = ShowMenu();
            // Columns 0 to 2 belong to the left, 3 is the middle, 4 to 6 belong to the right.
            const int side = column < 3 ? c.sideL : column == 3 ? c.sideB : c.sideR;
            EXPECT_EQ(fx.module->iMenuForSize, side);
            EXPECT_EQ(tags, column < 3 ? c.tagsL : column == 3 ? c.tagsB : c.tagsR);
            EXPECT_TRUE(iRows.selected.isEmpty()) << "the row menu deselects the rows";
            // QIcon has no equality operator, so both icons are drawn at 16 pixels and compared as
            // images.
            EXPECT_EQ(Item(1)->icon().pixmap(16).toImage(),
                      QIcon(fx.module->ImageNamed(images.at(side))).pixmap(16).toImage());
            // The desktop has no sharing services.
            EXPECT_FALSE(Item(10)->isVisible());
        }
    }
    // No row clicked: nothing enabled, no side, no image.
    Click({}, 0);
    EXPECT_EQ(ShowMenu(), QString());
    EXPECT_EQ(fx.module->iMenuForSize, 0);
    EXPECT_TRUE(Item(1)->icon().isNull());
    // Every title is a text of the string table.
    for (QAction* item : fx.module->iMenuForItem->actions())
        if (!item->isSeparator()) {
            // A key without a text comes back unchanged, so a title that still begins with "menu"
            // is one missing from the table.
            EXPECT_FALSE(item->text().startsWith("menu")) << item->text().toStdString();
        }
}

TEST_F(ItemActions, TrashingASideLeavesTheRowOfWhatIsLeft)
{
    // Per row and side: what stays on disk and the row's state after (0: no row).
    struct Case {
        const char* row;
        int column;
        bool leftStays, rightStays;
        int state;
        int trashed;
    };
    // Examples: same.txt in column 1 loses its left file and turns into a right-only row, with one
    // more item in the Trash; in column 3 both files go, which makes two items and no row.
    const Case cases[] = {
        {"same.txt", 1, false, true, ITEM_RIGHT_ONLY, 1},
        {"same.txt", 5, true, false, ITEM_LEFT_ONLY, 1},
        {"same.txt", 3, false, false, 0, 2},
        {"leftonly.txt", 0, false, false, 0, 1},
        {"leftonly.txt", 3, false, false, 0, 1},
        {"rightonly.txt", 6, false, false, 0, 1},
        // Its missing side: nothing goes, the row stays as it was.
        {"rightonly.txt", 0, false, true, ITEM_RIGHT_ONLY, 0},
        {"sub", 2, false, true, ITEM_RIGHT_ONLY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " column " + std::to_string(c.column));
        // The files were put back after the previous case, and only a new run brings the rows in
        // line with them again.
        ASSERT_TRUE(fx.Run(iTree.Path("L"), iTree.Path("R")));
        NItem* row = fx.Node(c.row);
        ASSERT_NE(row, nullptr);
        // The paths are taken before the action, because a row that goes leaves no item to ask for
        // them afterwards.
        const QString left = row->PathForSide(SideLeft), right = row->PathForSide(SideRight);
        const int before = TrashCount();
        // The spy is made after the run, so it counts only the reload that the trashing brings.
        QSignalSpy reloads(fx.module.get(), &PallonModule::OutlineReload);
        Click(c.row, c.column);
        // No menu was shown before this call: MenuAction works out the side from the click by
        // itself.
        fx.module->MenuAction(2);
        EXPECT_EQ(QFileInfo::exists(left), c.leftStays);
        EXPECT_EQ(QFileInfo::exists(right), c.rightStays);
        EXPECT_EQ(TrashCount() - before, c.trashed);
        EXPECT_EQ(fx.module->iRootItem->iState, 0);
        // One reload is expected even when nothing went, as for rightonly.txt clicked on its
        // missing side.
        EXPECT_EQ(reloads.count(), 1);
        NItem* after = fx.Node(c.row);
        if (c.state == 0) {
            EXPECT_EQ(after, nullptr);
        } else {
            // The item must be the very same object: a row that loses one side is changed in
            // place, so pointers held elsewhere still lead to it.
            ASSERT_EQ(after, row);
            EXPECT_EQ(after->iState, c.state);
            // A folder now on one side is listed again from that side.
            if (after->IsFolder()) {
                EXPECT_EQ(after->Children(), nullptr);
            }
        }
        // Put the trees back for the next case.
        for (const char* name : {"same.txt", "leftonly.txt"})
            iTree.File(std::string("L/") + name, "same");
        for (const char* name : {"same.txt", "rightonly.txt"})
            iTree.File(std::string("R/") + name, "same");
        // File creates missing folders, so this one call brings back sub after the whole folder
        // went.
        iTree.File("L/sub/inner.txt", "x");
        iTree.File("R/sub/inner.txt", "x");
    }
}

TEST_F(ItemActions, TrashingForgetsMarksAndFilteredRowsThatAreGone)
{
    // A mark below a folder that goes, and a copy from a side that goes.
    NItem* sub = fx.Node("sub");
    NItem* inner = fx.Node("sub/inner.txt");
    NItem* same = fx.Node("same.txt");
    ASSERT_TRUE(sub && inner && same);
    // Marks and list are set by hand, as no merge is prepared here. The list holds plain pointers,
    // which keep no row alive, so an entry must leave it together with its row.
    inner->iCopyTo = 1;
    same->iCopyTo = 1;
    fx.module->iMergeItems = {same, inner};
    // The view shows identical rows only.
    NItemList::setCFilter(SHOW_IDENTICAL | SHOW_EMPTY_FOLDERS);
    NItemList* top = fx.module->iParentItem->Children();
    // Two rows pass the filter, same.txt and sub; the others differ or exist on one side only.
    ASSERT_EQ(top->FilteredCountForModule(fx.module.get()), 2u);

    Click("sub", 3);
    fx.module->MenuAction(2);
    // The click was on the folder, yet the marked file below it has to leave the list too, while
    // the mark of an unrelated row stays.
    EXPECT_EQ(fx.module->iMergeItems, std::vector<NItem*>{same});
    Click("same.txt", 0);
    fx.module->MenuAction(2);
    EXPECT_TRUE(fx.module->iMergeItems.empty());
    // The copy would have come from the left file, which is gone, so the mark goes although the
    // row lives on.
    EXPECT_EQ(same->iCopyTo, 0);
    EXPECT_EQ(same->iState, ITEM_RIGHT_ONLY);
    // From 2 to 0: the row of sub is gone, and same.txt is now right-only, which this filter
    // hides. It is the same list as before, so its count has to follow the trashing.
    EXPECT_EQ(top->FilteredCountForModule(fx.module.get()), 0u);
    // The filter is static and shared by all lists, so it has to be set back for the tests that
    // run after this one.
    NItemList::setCFilter(SHOW_ALL);
}

TEST_F(ItemActions, CopyPathPutsFileUrisAndTextOnTheClipboard)
{
    struct Case {
        const char* row;
        int column;
        QStringList paths;
    };
    const Case cases[] = {
        {"same.txt", 0, {L("same.txt")}},
        {"same.txt", 6, {R("same.txt")}},
        {"same.txt", 3, {L("same.txt"), R("same.txt")}},
        {"rightonly.txt", 3, {R("rightonly.txt")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " column " + std::to_string(c.column));
        // Emptied first, so that no case can pass on what the previous one left there.
        QGuiApplication::clipboard()->clear();
        Click(c.row, c.column);
        fx.module->MenuAction(7);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        // One path per line, the left one first: the middle column of same.txt gives L/same.txt, a
        // line break and R/same.txt. The URLs below keep the same order.
        EXPECT_EQ(data->text(), c.paths.join('\n'));
        QList<QUrl> urls;
        for (const QString& path : c.paths)
            urls << QUrl::fromLocalFile(path);
        EXPECT_EQ(data->urls(), urls);
        EXPECT_TRUE(data->hasFormat("text/uri-list"));
    }
}

TEST_F(ItemActions, OpenRevealAndPropertiesGoToTheDesktop)
{
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    UrlRecorder urls;
    {
        FileManagerStandIn standIn;
        ASSERT_TRUE(standIn.Registered());
        Click("same.txt", 3);
        // Item 6 shows both files with one call, while item 3 asks for the properties of each side
        // separately. This click therefore makes three calls, and leftonly.txt adds the fourth.
        fx.module->MenuAction(6);
        fx.module->MenuAction(3);
        Click("leftonly.txt", 2);
        fx.module->MenuAction(6);
        // The missing side: no call.
        Click("leftonly.txt", 4);
        fx.module->MenuAction(3);
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return standIn.iCalls.size() >= 4; }));
        // A fifth call, wrongly made for the missing side, would arrive during this pause and
        // break the comparison.
        QTest::qWait(100);
        const QString l = FileUri(L("same.txt")), r = FileUri(R("same.txt"));
        const std::vector<FileManagerCall> expected{
            {"ShowItems", {l, r}, {}},
            {"ShowItemProperties", {l}, {}},
            {"ShowItemProperties", {r}, {}},
            {"ShowItems", {FileUri(L("leftonly.txt"))}, {}},
        };
        EXPECT_EQ(standIn.iCalls, expected);
    }
    // Without a file manager: the folders open, properties do nothing.
    if (FileManagerActivatable()) GTEST_SKIP() << "the bus starts a file manager";
    // The two files lie in different folders, so showing them ends in two openings, L and R.
    Click("same.txt", 3);
    fx.module->MenuAction(3);
    fx.module->MenuAction(6);
    Click("rightonly.txt", 3);
    fx.module->MenuAction(1);
    Click("diff.txt", 0);
    fx.module->MenuAction(1);
    // Files open at once; the folders when the bus has answered that no file manager is there.
    const QList<QUrl> expected{QUrl::fromLocalFile(R("rightonly.txt")), QUrl::fromLocalFile(L("diff.txt")),
                               QUrl::fromLocalFile(iTree.Path("L")), QUrl::fromLocalFile(iTree.Path("R"))};
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return urls.iOpened.size() >= expected.size(); }));
    QTest::qWait(100);
    EXPECT_EQ(urls.iOpened, expected);
}

TEST_F(ItemActions, QuickLookAndTheSpaceBarPreviewWhatExists)
{
    using Opened = std::vector<std::pair<QStringList, bool>>;
    Click("same.txt", 3);
    fx.module->MenuAction(5);
    // Column 4 belongs to the right, so only the right file is previewed, where the middle column
    // gave both in one call.
    Click("diff.txt", 4);
    fx.module->MenuAction(5);
    EXPECT_EQ(iPreview.opened, (Opened{{{L("same.txt"), R("same.txt")}, true}, {{R("diff.txt")}, true}}));

    iPreview.opened.clear();
    // Nothing selected: no preview.
    fx.module->SpacePressed();
    EXPECT_TRUE(iPreview.opened.empty());
    for (const char* row : {"rightonly.txt", "leftonly.txt", "same.txt"}) {
        // The last click is still on diff.txt in column 4, but the space bar goes by the selected
        // row and takes the sides that exist there.
        iRows.selected = {iRows.RowOf(row)};
        fx.module->SpacePressed();
    }
    EXPECT_EQ(iPreview.opened, (Opened{{{R("rightonly.txt")}, true},
                                       {{L("leftonly.txt")}, true},
                                       {{L("same.txt"), R("same.txt")}, true}}));
    // The old values show that the missing side is cleared and not just left untouched.
    QString path1 = "stale", path2 = "stale";
    iRows.selected = {iRows.RowOf("rightonly.txt")};
    EXPECT_TRUE(fx.module->SelectedRowPath(&path1, &path2));
    EXPECT_EQ(path1, QString());
    EXPECT_EQ(path2, R("rightonly.txt"));
}

TEST_F(ItemActions, ComparingTwoEntriesAsksTheHostForEntriesOfOneKind)
{
    std::vector<std::pair<QString, QString>> asked;
    // Takes the place of the host, which would open a new comparison for the two paths.
    fx.module->iNewDocumentHook = [&](const QString& a, const QString& b) { asked.emplace_back(a, b); };
    for (const char* row : {"diff.txt", "kind", "leftonly.txt", "sub"}) {
        // Column 0 is on the left, yet both paths are handed over: item 9 needs the pair whatever
        // side was clicked. It is called here without the menu's validation, so the action itself
        // has to turn down kind and leftonly.txt.
        Click(row, 0);
        fx.module->MenuAction(9);
    }
    // Without a clicked row nothing happens.
    Click({}, 0);
    fx.module->MenuAction(9);
    const std::vector<std::pair<QString, QString>> expected{{L("diff.txt"), R("diff.txt")},
                                                            {L("sub"), R("sub")}};
    EXPECT_EQ(asked, expected);
}

// The real outline: a right-click records the row and the column, pops the
// menu up and the chosen item acts there; the space bar previews.
TEST_F(ItemActions, TheOutlinesClicksAndKeysReachTheActions)
{
    NOutline outline;
    // The fixture's Click is not used from here on; rows and columns come from mouse events on the
    // real outline.
    outline.SetModule(fx.module.get());
    outline.resize(1000, 400);
    outline.show();
    outline.Reload();
    const auto rowOf = [&](const QString& name) {
        for (int row = 0; row < outline.RowCount(); ++row)
            if (outline.ItemAtRow(row)->iName == name) return row;
        return -1;
    };
    QMenu* menu = fx.module->iMenuForItem;
    const auto rightClick = [&](const QString& name, int position) {
        const QModelIndex index = outline.IndexAtRow(rowOf(name), position);
        EXPECT_TRUE(index.isValid()) << name.toStdString();
        // visualRect answers in coordinates of the viewport, so the event has to go there and not
        // to the outline, whose header shifts the origin.
        QContextMenuEvent event(QContextMenuEvent::Mouse, outline.visualRect(index).center(),
                                outline.viewport()->mapToGlobal(outline.visualRect(index).center()));
        QApplication::sendEvent(outline.viewport(), &event);
        // The menu must open without blocking, since sendEvent has to return while it is up.
        // Hiding it leaves the items' state as the click set it, so the tags can still be read.
        menu->hide();
        QString tags;
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->isVisible() && item->isEnabled())
                tags += QString::number(item->data().toInt());
        return tags;
    };
    EXPECT_EQ(rightClick("rightonly.txt", 1), QString());
    EXPECT_EQ(fx.module->iMenuForSize, SideLeft);
    EXPECT_EQ(rightClick("leftonly.txt", 3), QString("156372"));
    EXPECT_EQ(fx.module->iMenuForSize, SideLeft);
    EXPECT_EQ(rightClick("diff.txt", 5), QString("1563792"));
    EXPECT_EQ(fx.module->iMenuForSize, SideRight);

    // Trash both sides of a pair from the middle column: the row goes.
    const int rows = outline.RowCount();
    rightClick("same.txt", 3);
    // Triggering a disabled action does nothing, so the right-click just before has to have
    // enabled this item for the row.
    Item(2)->trigger();
    EXPECT_FALSE(QFileInfo::exists(L("same.txt")));
    EXPECT_FALSE(QFileInfo::exists(R("same.txt")));
    // Nothing here calls Reload again: the outline has to follow the trashing on its own.
    EXPECT_EQ(outline.RowCount(), rows - 1);
    EXPECT_EQ(rowOf("same.txt"), -1);

    // Making the index current also selects its row, and the selection is what the space bar goes
    // by.
    outline.setCurrentIndex(outline.IndexAtRow(rowOf("rightonly.txt")));
    QTest::keyClick(&outline, Qt::Key_Space);
    ASSERT_EQ(iPreview.opened.size(), 1u);
    EXPECT_EQ(iPreview.opened.front().first, QStringList{R("rightonly.txt")});
}

} // namespace
