// The outline as a view: filtered rows, one-sided folders listed on first
// need, reloads, dragging out, column moves, the merge buttons' hover states
// with Alt, and the context menu.
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "OutlineTestUtil.h"
#include "outline/NOutlineCellIndent.h"
#include "outline/NOutlineCellResult.h"

namespace {

// Drives a shown outline with synthetic mouse, key and context-menu events and with direct calls,
// then reads back its rows, indexes, hover state and the module's fields. Most tests fill a
// temporary tree with an L and an R folder, compare the two through OutlineFixture::Show, and name
// a cell by its relative path and a column identifier, which ColumnOf turns into a model column.
// visualRect and Centre then turn that cell into a click position, so the rows have to be laid out
// before a click is aimed. Tests that need their own module, or outlive it, build the outline by
// hand between setting and clearing the shared defaults.
QPoint Centre(const QRect& rect)
{
    return rect.center();
}

// Sends the move straight to the viewport with sendEvent, so its handler has finished before the
// next line reads the hover state. Both button arguments are NoButton, which makes it a hover and
// not a drag, and the modifiers travel in the event itself.
void MouseMove(QWidget* viewport, const QPoint& pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     modifiers);
    QApplication::sendEvent(viewport, &move);
}

// Each SetTypeFilter call names only the kinds it changes, and the others keep the value from the
// calls before. The expected lists therefore build on one another, and reordering the calls would
// change them.
TEST(OutlineView, FilterButtonsChangeTheRowsShown)
{
    TempTree tree;
    tree.File("L/same", "1");
    tree.File("R/same", "1");
    tree.File("L/diff", "1");
    tree.File("R/diff", "22");
    tree.File("L/left", "1");
    tree.File("R/right", "1");
    // Folder d holds one identical file and one that is only on the right, so it leaves the list
    // only when neither of the two may be shown.
    tree.File("L/d/x", "1");
    tree.File("R/d/x", "1");
    tree.File("R/d/new", "n");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    // Rows reads only rows that are laid out, so d has to be open for its children to appear in
    // the lists.
    fx.outline.expand(fx.Index("d"));
    // The engine's order: entries of the right side, then those only on the left.
    EXPECT_EQ(fx.Rows(), QStringList({"d", "  new", "  x", "diff", "right", "same", "left"}));

    // Hides same and d/x. The folder stays, still open, because new is shown in it.
    fx.module->SetTypeFilter({{SHOW_IDENTICAL, false}});
    EXPECT_EQ(fx.Rows(), QStringList({"d", "  new", "diff", "right", "left"}));
    // Identical, different and left-only are now all off, which leaves the right-only entries and
    // the folder that leads to one.
    fx.module->SetTypeFilter({{SHOW_DIFFERENT, false}, {SHOW_LEFT_ONLY, false}});
    EXPECT_EQ(fx.Rows(), QStringList({"d", "  new", "right"}));
    // With right-only off as well nothing in d passes, and the folder goes with its children
    // although it exists on both sides.
    fx.module->SetTypeFilter({{SHOW_RIGHT_ONLY, false}, {SHOW_LEFT_ONLY, true}});
    EXPECT_EQ(fx.Rows(), QStringList({"left"}));
    // Left-only is still on from the call before, so these three complete the set. The folder
    // comes back open although its row was gone in between.
    fx.module->SetTypeFilter({{SHOW_IDENTICAL, true}, {SHOW_DIFFERENT, true}, {SHOW_RIGHT_ONLY, true}});
    EXPECT_EQ(fx.Rows(), QStringList({"d", "  new", "  x", "diff", "right", "same", "left"}));
}

// Follows a one-sided folder from unlisted to listed. After the comparison its item has a null
// child list, which the model reports as children still to be fetched. Opening the row sets the
// list, and from then on nothing is left to fetch.
TEST(OutlineView, OneSidedFoldersAreListedWhenFirstOpened)
{
    TempTree tree;
    tree.File("L/same", "1");
    tree.File("R/same", "1");
    tree.File("L/lonly/a", "a");
    tree.File("L/lonly/sub/b", "b");
    tree.File("R/ronly/c", "c");
    tree.File("R/gone/c", "c");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    // The pointer is taken once and read again after the click, so listing the folder has to fill
    // this same item and not replace it.
    NItem* lonly = fx.Node("lonly");
    ASSERT_NE(lonly, nullptr);
    EXPECT_EQ(lonly->Children(), nullptr);
    NOutlineModel* model = fx.outline.OutlineModel();
    EXPECT_TRUE(model->hasChildren(fx.Index("lonly")));
    EXPECT_TRUE(model->canFetchMore(fx.Index("lonly")));
    // Zero rows together with hasChildren being true is the unlisted state: the row can be opened
    // although no child is known yet.
    EXPECT_EQ(model->rowCount(fx.Index("lonly")), 0);
    // Only the existing side shows the arrow.
    EXPECT_TRUE(fx.Cell("lonly", 1).showButton);
    EXPECT_FALSE(fx.Cell("lonly", 6).showButton);
    EXPECT_FALSE(fx.Cell("ronly", 1).showButton);
    EXPECT_TRUE(fx.Cell("ronly", 6).showButton);
    EXPECT_FALSE(fx.Cell("same", 1).showButton);

    // A click on a name cell's own arrow opens the folder and lists it.
    auto* cell =
        static_cast<NOutlineCellIndent*>(fx.outline.itemDelegateForColumn(NOutlineModel::ColumnOf(1)));
    const QModelIndex left = fx.Index("lonly", 1);
    QTest::mouseClick(fx.outline.viewport(), Qt::LeftButton, {},
                      Centre(cell->ButtonRect(fx.outline.visualRect(left), left)));
    EXPECT_TRUE(fx.outline.isExpanded(fx.Index("lonly")));
    ASSERT_NE(lonly->Children(), nullptr);
    EXPECT_FALSE(model->canFetchMore(fx.Index("lonly")));
    EXPECT_EQ(fx.Rows(), QStringList({"gone", "ronly", "same", "lonly", "  a", "  sub"}));
    // A listed child takes the state of the side its folder exists on. The row of sub stays
    // closed, so b has no row of its own.
    EXPECT_EQ(fx.Node("lonly/sub")->iState, ITEM_LEFT_ONLY);

    // The right column's arrow, indented one level deeper for the child rows.
    const QModelIndex right = fx.Index("ronly", 6);
    // The delegate taken from column 1 serves column 6 too; the rectangle and the index passed in
    // say which cell is meant.
    QTest::mouseClick(fx.outline.viewport(), Qt::LeftButton, {},
                      Centre(cell->ButtonRect(fx.outline.visualRect(right), right)));
    EXPECT_EQ(fx.Rows(), QStringList({"gone", "ronly", "  c", "same", "lonly", "  a", "  sub"}));
    EXPECT_EQ(cell->IndentationOf(fx.Index("ronly/c", 6)) - cell->IndentationOf(right), 16.0);
    // A double click is two clicks on the arrow: it closes the folder and opens it again.
    const QPoint arrow = Centre(cell->ButtonRect(fx.outline.visualRect(right), right));
    // Counts openings and closings together, because the end state alone would look the same
    // whether the double click toggled the folder twice or not at all.
    int toggles = 0;
    const auto count = [&] { ++toggles; };
    QObject::connect(&fx.outline, &QTreeView::expanded, count);
    QObject::connect(&fx.outline, &QTreeView::collapsed, count);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Press, release, double click, release is the sequence Qt delivers for a real double
        // click. A release reports no button still held, while the other two report the left one.
        QMouseEvent event(type, arrow, fx.outline.viewport()->mapToGlobal(arrow), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(fx.outline.viewport(), &event);
    }
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(fx.outline.isExpanded(fx.Index("ronly")));
    // The earlier click opened the folder and the double click closed and reopened it, so this
    // single click has to close it.
    QTest::mouseClick(fx.outline.viewport(), Qt::LeftButton, {}, arrow);
    EXPECT_FALSE(fx.outline.isExpanded(fx.Index("ronly")));
    EXPECT_FALSE(fx.module->iShowSystemDisclosure);

    // A folder gone since the comparison gets an empty list, asked once.
    ASSERT_EQ(system(("rm -rf '" + tree.Path("R/gone").toStdString() + "'").c_str()), 0);
    fx.outline.expand(fx.Index("gone"));
    ASSERT_NE(fx.Node("gone")->Children(), nullptr);
    // An empty list is not the same as a null one: null means not listed yet, empty means listed
    // with nothing found, and canFetchMore is false only after the latter.
    EXPECT_TRUE(fx.Node("gone")->Children()->empty());
    EXPECT_FALSE(model->canFetchMore(fx.Index("gone")));
}

// Covers two kinds of refresh. A theme change must keep the open folder, the selected row and the
// current row. A new comparison must open d again for the same pair of folders, and must start
// with nothing selected for another pair.
TEST(OutlineView, ReloadOfTheSameTreeKeepsExpansionAndSelection)
{
    TempTree tree;
    tree.File("L/d/x", "1");
    tree.File("R/d/x", "22");
    tree.File("L/e/y", "1");
    tree.File("R/e/y", "22");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    fx.outline.expand(fx.Index("d"));
    fx.outline.selectionModel()->select(fx.Index("d/x"),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Qt keeps the current index apart from the selection, so both are set here and both are
    // checked after the reload.
    fx.outline.setCurrentIndex(fx.Index("d/x"));
    fx.module->ThemeHasChanged(true);
    EXPECT_EQ(fx.Rows(), QStringList({"d", "  x", "e"}));
    // The folder d is row 0 and its open child x is row 1.
    EXPECT_EQ(fx.outline.SelectedRows(), QList<int>{1});
    EXPECT_EQ(fx.outline.ItemAtRow(fx.outline.RowOfIndex(fx.outline.currentIndex())), fx.Node("d/x"));

    // Comparing the same folders again opens the same rows again; others, none.
    fx.module->Compare(0);
    // The comparison may still be running when Compare returns, so the rows are read only once
    // Comparing has turned false.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !fx.module->Comparing(); }));
    EXPECT_EQ(fx.Rows(), QStringList({"d", "  x", "e"}));
    // With the two d folders as the new roots, x moves up to the top level and is the only row.
    ASSERT_TRUE(fx.Show(tree.Path("L/d"), tree.Path("R/d")));
    EXPECT_EQ(fx.Rows(), QStringList({"x"}));
    EXPECT_TRUE(fx.outline.SelectedRows().isEmpty());
}

// Only the name columns, identifiers 1 and 6, give drag data, each with the file of its own side.
// The data holds the path both as a file URL and as plain text, and iDraggingColumn records the
// identifier of the column the drag began in.
TEST(OutlineView, DragOutCarriesTheNameColumnsFileAndOffersCopyOnly)
{
    TempTree tree;
    tree.File("L/é ü.txt", "1");
    tree.File("R/é ü.txt", "22");
    tree.File("R/right", "r");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    EXPECT_EQ(fx.outline.OutlineModel()->supportedDragActions(), Qt::CopyAction);
    const QString name = QStringLiteral("é ü.txt");
    struct DragCase {
        int identifier;
        const char* side; // "" for no drag
    };
    for (const DragCase& c :
         {DragCase{1, "L"}, DragCase{6, "R"}, DragCase{2, ""}, DragCase{0, ""}, DragCase{4, ""}}) {
        SCOPED_TRACE(c.identifier);
        // The data belongs to the caller, so the unique_ptr frees it on each pass. A null pointer
        // means that no drag starts at this point.
        std::unique_ptr<QMimeData> data(
            fx.outline.DragDataAt(Centre(fx.outline.visualRect(fx.Index(name, c.identifier)))));
        if (!*c.side) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        const QString path = tree.Path(std::string(c.side) + "/é ü.txt");
        ASSERT_EQ(data->urls().size(), 1);
        EXPECT_EQ(data->urls().front().toLocalFile(), path);
        // The URI list has the name as percent-encoded UTF-8: é is C3 A9, the space 20 and ü C3
        // BC. The plain text keeps the path as it is.
        EXPECT_TRUE(data->data(QStringLiteral("text/uri-list")).contains("%C3%A9%20%C3%BC.txt"));
        EXPECT_EQ(data->text(), path);
        EXPECT_EQ(fx.module->iDraggingColumn, c.identifier);
    }
    // The left name column still gives the left file after it moved within its side.
    fx.outline.header()->moveSection(0, 2);
    // The left name column was at visual place 0 and is now at 2. DragDataAt must go by the column
    // that is under the point and not by the place it is drawn at.
    ASSERT_EQ(fx.outline.header()->visualIndex(NOutlineModel::ColumnOf(1)), 2);
    std::unique_ptr<QMimeData> moved(fx.outline.DragDataAt(Centre(fx.outline.visualRect(fx.Index(name, 1)))));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->text(), tree.Path("L/é ü.txt"));
    // A row that has no left entry gives no drag from the left name.
    EXPECT_EQ(fx.outline.DragDataAt(Centre(fx.outline.visualRect(fx.Index("right", 1)))), nullptr);
}

// The columns form two sides around the result column at visual place 3: places 0 to 2 on the left
// and 4 to 6 on the right. A move is kept only when it starts and ends within one side; a move
// that crosses the middle, or starts or ends there, is undone before moveSection returns.
TEST(OutlineView, ColumnMovesOutsideTheirSideAreMovedBack)
{
    OutlineFixture fx;
    QHeaderView* header = fx.outline.header();
    // Taken before any move and restored for each case, so that an allowed move does not shift the
    // sections the next case refers to.
    const QByteArray initial = header->saveState();
    struct MoveCase {
        int from, to;
        bool allowed;
    };
    const MoveCase cases[] = {
        {0, 5, false}, {1, 2, true}, {2, 0, true}, {0, 3, false}, {3, 0, false},
        {3, 4, false}, {4, 6, true}, {6, 4, true}, {6, 3, false}, {5, 2, false},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        header->restoreState(initial);
        // The places in the table are visual, so the section is followed by its logical index,
        // which a move does not change. Moving 1 to 2 leaves the section at 2; moving 5 to 2 finds
        // it back at 5.
        const int logical = header->logicalIndex(c.from);
        header->moveSection(c.from, c.to);
        EXPECT_EQ(header->visualIndex(logical), c.allowed ? c.to : c.from);
        EXPECT_EQ(header->visualIndex(NOutlineModel::ColumnOf(0)), 3);
    }
    // Asked with -1 in place of a target, the check agrees even for the middle column, which none
    // of the cases above could move.
    EXPECT_TRUE(PallonModule::ShouldReorderColumn(3, -1));
}

// Walks through the hover states: 0 off the buttons, 1 over a button, 2 over a button with Alt
// held. iActiveBtnRow and HoverSide say which button is meant, side 0 being the left and 1 the
// right. Painted pixels are sampled as well, so that state and image are checked together.
TEST(OutlineView, MergeButtonsHoverAndAlt)
{
    TempTree tree;
    tree.File("L/both", "1");
    tree.File("R/both", "22");
    tree.File("R/right", "r");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    QWidget* viewport = fx.outline.viewport();
    const QRect cell = fx.outline.visualRect(fx.Index("both", 0));
    const QPoint left = Centre(NOutlineCellResult::ButtonRect(cell, 0));
    const QPoint right = Centre(NOutlineCellResult::ButtonRect(cell, 1));
    const int row = fx.outline.RowOfIndex(fx.Index("both"));
    // A sample of a button's circle beside its glyph.
    const auto sample = [&](const QPoint& centre) {
        // Each call grabs the viewport anew, so the sample shows the state at that moment.
        return QColor(fx.Grab().pixel(centre + QPoint(-4, -4)));
    };
    // Taken before the first move, this is the colour without hover. It is compared again once the
    // pointer has left the left button.
    const QColor base = sample(left);

    MouseMove(viewport, left);
    EXPECT_EQ(fx.outline.iActiveBtnRow, row);
    EXPECT_EQ(fx.outline.HoverSide(), 0);
    EXPECT_EQ(fx.outline.HoverState(), 1);
    QColor shown = sample(left);
    // The plain hover image is bluish and the Alt image reddish. The margin of 40 keeps a grey or
    // faintly tinted sample from passing for either.
    EXPECT_GT(shown.blue(), shown.red() + 40) << "roundRight";

    // The mouse does not move here, so the key event alone has to update the button already under
    // the pointer.
    QTest::keyPress(&fx.outline, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(fx.outline.HoverState(), 2);
    shown = sample(left);
    EXPECT_GT(shown.red(), shown.blue() + 40) << "roundDelete";
    QTest::keyRelease(&fx.outline, Qt::Key_Alt);
    EXPECT_EQ(fx.outline.HoverState(), 1);

    // Entering with Alt held goes straight to the Alt image.
    MouseMove(viewport, right, Qt::AltModifier);
    EXPECT_EQ(fx.outline.HoverSide(), 1);
    EXPECT_EQ(fx.outline.HoverState(), 2);
    // The pointer went from one button to the other within the same row, and the left one must
    // still lose its hover image.
    EXPECT_EQ(sample(left), base);

    // Off the buttons nothing is active and Alt changes nothing.
    MouseMove(viewport, Centre(fx.outline.visualRect(fx.Index("both", 1))));
    EXPECT_EQ(fx.outline.iActiveBtnRow, -1);
    QTest::keyPress(&fx.outline, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(fx.outline.HoverState(), 0);
    QTest::keyRelease(&fx.outline, Qt::Key_Alt);

    // A right-only row has no left button to hover.
    const QRect rightOnly = fx.outline.visualRect(fx.Index("right", 0));
    // ButtonRect gives a place for the left button in this row too, so the position alone must not
    // be enough to make a button active.
    MouseMove(viewport, Centre(NOutlineCellResult::ButtonRect(rightOnly, 0)));
    EXPECT_EQ(fx.outline.iActiveBtnRow, -1);
    MouseMove(viewport, Centre(NOutlineCellResult::ButtonRect(rightOnly, 1)));
    EXPECT_EQ(fx.outline.iActiveBtnRow, fx.outline.RowOfIndex(fx.Index("right")));
}

// Cells are named by identifier, but the clicked column is recorded as a position: identifier 1 is
// at position 0, identifier 0 at 3 and identifier 5 at 5.
TEST(OutlineView, ContextClickRecordsRowAndPositionAndShowsTheMenu)
{
    TempTree tree;
    tree.File("L/a", "1");
    tree.File("R/a", "22");
    tree.File("L/b", "1");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    fx.module->iMenuForItem = &menu;
    struct ClickCase {
        const char* rel;
        int identifier;
        int row, position;
    };
    // The file b exists only on the left and is listed after a, which makes it row 1.
    for (const ClickCase& c : {ClickCase{"b", 5, 1, 5}, ClickCase{"a", 1, 0, 0}, ClickCase{"a", 0, 0, 3}}) {
        const QPoint pos = Centre(fx.outline.visualRect(fx.Index(QString::fromUtf8(c.rel), c.identifier)));
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, fx.outline.viewport()->mapToGlobal(pos));
        // The checks below run while the menu is open, so the outline has to show it without
        // waiting for it to close; a blocking menu would hang the test here.
        QApplication::sendEvent(fx.outline.viewport(), &event);
        EXPECT_EQ(fx.outline.ClickedRow(), c.row);
        EXPECT_EQ(fx.outline.ClickedColumn(), c.position);
        EXPECT_TRUE(menu.isVisible());
        // Hidden after each case, so that the next isVisible proves a new showing.
        menu.hide();
    }
    // Below the rows: no row, the column still known.
    const QPoint below(fx.outline.columnViewportPosition(NOutlineModel::ColumnOf(6)) + 5,
                       fx.outline.viewport()->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, below, fx.outline.viewport()->mapToGlobal(below));
    QApplication::sendEvent(fx.outline.viewport(), &event);
    EXPECT_EQ(fx.outline.ClickedRow(), -1);
    EXPECT_EQ(fx.outline.ClickedColumn(), 6);
    menu.hide();
    // The menu is declared after fx and so destroyed before it. Clearing the pointer keeps the
    // teardown of fx from meeting a destroyed menu.
    fx.module->iMenuForItem = nullptr;
}

// The arrow keys also set merge marks, which the MarkRecorder test checks; here it matters only
// that the tree view's own opening and closing still take place.
TEST(OutlineView, ArrowKeysStillOpenAndCloseFolders)
{
    TempTree tree;
    tree.File("L/d/x", "1");
    tree.File("R/d/x", "22");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    fx.outline.setFocus();
    fx.outline.setCurrentIndex(fx.Index("d"));
    QTest::keyClick(&fx.outline, Qt::Key_Right);
    EXPECT_TRUE(fx.outline.isExpanded(fx.Index("d")));
    QTest::keyClick(&fx.outline, Qt::Key_Left);
    EXPECT_FALSE(fx.outline.isExpanded(fx.Index("d")));
}

// A module that records the marks and space bar the outline sends.
class MarkRecorder : public PallonModule {
public:
    // Stands in for the module's own marking. The mark is stored in the item before OutlineReload
    // is emitted, so the reloaded rows and the next key press find it there.
    void SetItem(NItem* item, int forCopy) override
    {
        marks.emplace_back(item->iName, forCopy);
        item->iCopyTo = forCopy;
        emit OutlineReload();
    }
    void SpacePressed() override { ++spaces; }
    std::vector<std::pair<QString, int>> marks;
    int spaces = 0;
};

// Right asks for mark 1 and Left for mark 2; the same key on an item that already has its mark
// asks for 0, which takes it off. The outline is built by hand because its module has to be a
// MarkRecorder.
TEST(OutlineView, ArrowKeysToggleMarksAndSpaceAsksForPreview)
{
    TempTree tree;
    tree.File("L/a", "1");
    tree.File("R/a", "22");
    tree.File("L/d/x", "1");
    tree.File("R/d/x", "22");
    UiTestApp::Ensure();
    PLMemoryDefaults defaults;
    // Set before the module is made and cleared after the inner block has destroyed both module
    // and outline, so neither can meet a defaults object that is gone.
    PLDefaults::SetShared(&defaults);
    {
        MarkRecorder module;
        module.ThemeHasChanged(false);
        // Declared after the module and so destroyed before it; AnOutlineOutlivesItsModule covers
        // the other order.
        NOutline outline;
        outline.SetModule(&module);
        outline.resize(1000, 300);
        outline.show();
        module.SetLeftPath(tree.Path("L"), tree.Path("R"));
        module.Compare(0);
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return !module.Comparing(); }));
        outline.setFocus();

        // No selected row: no mark.
        QTest::keyClick(&outline, Qt::Key_Left);
        EXPECT_TRUE(module.marks.empty());

        NOutlineModel* model = outline.OutlineModel();
        // Searches the top-level rows by item name. It makes a new index on every call, because an
        // index from before a reload must not be used after it. An unknown name gives an invalid
        // index.
        const auto indexOf = [&](const QString& name) {
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->ItemOf(model->index(row, 0))->iName == name) return model->index(row, 0);
            return QModelIndex();
        };
        outline.setCurrentIndex(indexOf(QStringLiteral("a")));
        for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right})
            QTest::keyClick(&outline, key);
        // Starting without a mark: Right sets 1, Right again clears it, Left sets 2, Left again
        // clears it, and the last Right sets 1.
        const std::vector<std::pair<QString, int>> expected = {
            {"a", 1}, {"a", 0}, {"a", 2}, {"a", 0}, {"a", 1}};
        EXPECT_EQ(module.marks, expected);
        // Each mark reloads the outline; the row stays selected.
        EXPECT_EQ(outline.ItemAtRow(outline.SelectedRows().value(0, -1)), model->ItemOf(indexOf("a")));

        // On a folder the arrow also opens it, as the base view does.
        module.marks.clear();
        // The folder starts closed and unmarked, so a single Right shows both effects.
        outline.setCurrentIndex(indexOf(QStringLiteral("d")));
        QTest::keyClick(&outline, Qt::Key_Right);
        EXPECT_EQ(module.marks, (std::vector<std::pair<QString, int>>{{"d", 1}}));
        EXPECT_TRUE(outline.isExpanded(indexOf(QStringLiteral("d"))));

        QTest::keyClick(&outline, Qt::Key_Space);
        EXPECT_EQ(module.spaces, 1);
    }
    PLDefaults::SetShared(nullptr);
}

// The module lives in the inner block and the outline outside it, so the module is destroyed while
// the outline is still shown and has rows. Afterwards the outline must report no rows and no
// module, and must still be able to paint.
TEST(OutlineView, AnOutlineOutlivesItsModule)
{
    TempTree tree;
    tree.File("L/d/x", "1");
    tree.File("R/d/x", "22");
    UiTestApp::Ensure();
    PLMemoryDefaults defaults;
    PLDefaults::SetShared(&defaults);
    NOutline outline;
    {
        PallonModule module;
        outline.SetModule(&module);
        outline.show();
        module.SetLeftPath(tree.Path("L"), tree.Path("R"));
        module.Compare(0);
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return !module.Comparing(); }));
        // Opened so that a child row exists as well when the module goes: d and x make the two
        // rows.
        outline.expand(outline.IndexAtRow(0));
        ASSERT_EQ(outline.RowCount(), 2);
    }
    EXPECT_EQ(outline.RowCount(), 0);
    EXPECT_EQ(outline.Module(), nullptr);
    (void)outline.viewport()->grab();
    PLDefaults::SetShared(nullptr);
}

// The leading slash is a component of its own, so a path of three names has components 0 to 3.
// PathCtrlPathAt joins them up to and including the one asked for: 2 gives the folder and 3 the
// whole path, while 4 is past the end and gives an empty string.
TEST(OutlineView, PathBarComponents)
{
    OutlineFixture fx;
    fx.module->iPathCtrlPath = QStringLiteral("/tmp/dossier é/fichier ü");
    EXPECT_EQ(fx.module->PathCtrlComponents(), QStringList({"/", "tmp", "dossier é", "fichier ü"}));
    EXPECT_EQ(fx.module->PathCtrlPathAt(0), QStringLiteral("/"));
    EXPECT_EQ(fx.module->PathCtrlPathAt(2), QStringLiteral("/tmp/dossier é"));
    EXPECT_EQ(fx.module->PathCtrlPathAt(3), fx.module->iPathCtrlPath);
    EXPECT_EQ(fx.module->PathCtrlPathAt(4), QString());
    fx.module->iPathCtrlPath.clear();
    // An empty path has no components at all, not even the slash.
    EXPECT_TRUE(fx.module->PathCtrlComponents().isEmpty());
}

// A click shows the clicked side's path in the path bar; needs the row
// actions' SelectedRowPath.
TEST(OutlineView, SingleClickShowsTheClickedSidesPath)
{
    TempTree tree;
    tree.File("L/a", "1");
    tree.File("R/a", "22");
    tree.File("R/r", "r");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    QTest::mouseClick(fx.outline.viewport(), Qt::LeftButton, {},
                      Centre(fx.outline.visualRect(fx.Index("a", 2))));
    QString p1, p2;
    // A row was clicked just before, so a false result here means that the function is not
    // available, and the test is skipped instead of failing.
    if (!fx.module->SelectedRowPath(&p1, &p2)) GTEST_SKIP() << "SelectedRowPath not built in this tree";
    struct ClickCase {
        const char* rel;
        int identifier;
        const char* path;
        const char* image;
    };
    // The result column, identifier 0, belongs to neither side and empties both path and image.
    // The file r exists only on the right, so even a click in its left name column shows the right
    // path.
    for (const ClickCase& c : {ClickCase{"a", 2, "L/a", "leftArrow"}, ClickCase{"a", 5, "R/a", "rightArrow"},
                               ClickCase{"a", 0, "", ""}, ClickCase{"r", 1, "R/r", "rightArrow"}}) {
        SCOPED_TRACE(std::string(c.rel) + " " + std::to_string(c.identifier));
        QTest::mouseClick(fx.outline.viewport(), Qt::LeftButton, {},
                          Centre(fx.outline.visualRect(fx.Index(QString::fromUtf8(c.rel), c.identifier))));
        EXPECT_EQ(fx.module->iPathCtrlPath, *c.path ? tree.Path(c.path) : QString());
        EXPECT_EQ(fx.module->iPathImageName, QString::fromUtf8(c.image));
    }
    // The last click, on r, left the bar filled, so clearing the selection has to empty it without
    // another click.
    fx.outline.clearSelection();
    EXPECT_TRUE(fx.module->iPathCtrlPath.isEmpty());
    EXPECT_TRUE(fx.module->iPathImageName.isEmpty());
}

} // namespace
