/*
 * Shows the module's node tree and turns mouse, keyboard and drag input into calls on the module.
 * Row numbers come from Rows(), a cached top-to-bottom list of the shown indexes that is marked
 * stale whenever expansion or the model changes. Expansion, hover and a pressed merge button are
 * remembered as node pointers, which outlive a model reload but must be dropped when another tree
 * is shown or the module goes. Painting bypasses QTreeView's own row drawing: drawRow lays stripe,
 * row view and cells over each other. SetModule has to run before the outline shows anything.
 */
#include "NOutline.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <functional>

#include "NItem.h"
#include "NOutlineCell.h"
#include "NOutlineCellIndent.h"
#include "NOutlineCellResult.h"
#include "NOutlineModel.h"
#include "PallonModule.h"

NOutline::NOutline(QWidget* parent) : QTreeView(parent)
{
    setUniformRowHeights(true);
    // No indentation and no root decoration, since the name cells paint their arrows themselves
    // and OnCellButton does the hit test for them.
    setIndentation(0);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectRows);
    setDragEnabled(true);
    setDragDropMode(DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    // Without tracking, move events arrive only while a button is held, and the merge buttons
    // would not react to hovering.
    setMouseTracking(true);
    header()->setSectionsMovable(true);
    header()->setFirstSectionMovable(true);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionMoved, this, &NOutline::HeaderMoved);
    setItemDelegate(new NOutlineCell(this));
    setItemDelegateForColumn(NOutlineModel::ColumnOf(1), new NOutlineCellIndent(this));
    setItemDelegateForColumn(NOutlineModel::ColumnOf(6), new NOutlineCellIndent(this));
    setItemDelegateForColumn(NOutlineModel::ColumnOf(0), new NOutlineCellResult(this));
    // Expansion is recorded by node and not by index, so Reload can find the open nodes again
    // after the model has changed.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        iExpandedItems.insert(iModel->ItemOf(index));
        InvalidateRows();
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        iExpandedItems.remove(iModel->ItemOf(index));
        InvalidateRows();
    });
}

NOutline::~NOutline()
{
    // Cleared only while they still point here, as another outline may have been bound to the
    // module since. iModule reads null when the module went first.
    if (iModule && iModule->iOutline == this) iModule->iOutline = nullptr;
    if (iModule && iModule->iOutlineView == this) iModule->iOutlineView = nullptr;
}

void NOutline::SetModule(PallonModule* module)
{
    if (iModule) disconnect(iModule, nullptr, this, nullptr);
    iModule = module;
    NOutlineModel* old = iModel;
    iModel = module ? new NOutlineModel(module, this) : nullptr;
    // The view switches to the new model before the old one is deleted, so it never holds a dead
    // model.
    setModel(iModel);
    delete old;
    InvalidateRows();
    iShownParent = module ? module->iParentItem : nullptr;
    if (!module) return;
    module->iOutline = this;
    module->iOutlineView = this;
    connect(module, &PallonModule::OutlineReload, this, &NOutline::Reload);
    // By the time destroyed() is emitted, iModule already reads null, so nothing here may use it.
    // Clearing iPressedItem matters as well: a mouse release that still found it set would go on
    // to use the deleted model.
    connect(module, &QObject::destroyed, this, [this] {
        // The rows point into the module's tree.
        setModel(nullptr);
        delete iModel;
        iModel = nullptr;
        iHoverItem = iPressedItem = iShownParent = nullptr;
        iExpandedItems.clear();
        InvalidateRows();
    });
    // The cached rows are plain QModelIndex values, which do not stay valid when the model
    // changes, so each structural change discards them.
    for (const QAbstractItemModel* m : {static_cast<QAbstractItemModel*>(iModel)}) {
        connect(m, &QAbstractItemModel::modelReset, this, [this] { InvalidateRows(); });
        connect(m, &QAbstractItemModel::rowsInserted, this, [this] { InvalidateRows(); });
        connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { InvalidateRows(); });
        connect(m, &QAbstractItemModel::layoutChanged, this, [this] { InvalidateRows(); });
    }
    // Set here and not in the constructor because the header has no sections until a model is
    // attached. The widths go by model column, wherever the user has moved it.
    const int widths[NOutlineModel::kColumns] = {220, 80, 130, 64, 130, 80, 220};
    for (int column = 0; column < NOutlineModel::kColumns; ++column)
        setColumnWidth(column, widths[column]);
    header()->setSectionResizeMode(NOutlineModel::ColumnOf(0), QHeaderView::Fixed);
}

// Walks the model depth first and enters only expanded nodes. With A open over A1 and A2, followed
// by B, the rows are A 0, A1 1, A2 2, B 3; with A collapsed, B is row 1. The returned reference is
// to the cache itself, which the next call after an invalidation rebuilds in place.
const QList<QModelIndex>& NOutline::Rows() const
{
    if (iRowsValid) return iRows;
    iRows.clear();
    if (iModel) {
        const std::function<void(const QModelIndex&)> visit = [&](const QModelIndex& parent) {
            const int count = iModel->rowCount(parent);
            for (int row = 0; row < count; ++row) {
                const QModelIndex index = iModel->index(row, 0, parent);
                iRows.append(index);
                if (isExpanded(index)) visit(index);
            }
        };
        visit({});
    }
    iRowsValid = true;
    return iRows;
}

int NOutline::RowCount() const
{
    return int(Rows().size());
}

NItem* NOutline::ItemAtRow(int row) const
{
    const QList<QModelIndex>& rows = Rows();
    return row >= 0 && row < rows.size() ? iModel->ItemOf(rows[row]) : nullptr;
}

bool NOutline::IsExpanded(int row) const
{
    const QList<QModelIndex>& rows = Rows();
    return row >= 0 && row < rows.size() && isExpanded(rows[row]);
}

void NOutline::Expand(int row)
{
    const QList<QModelIndex>& rows = Rows();
    if (row < 0 || row >= rows.size()) return;
    // Taken by value, because expand() marks the list stale and a slot it triggers may cause the
    // list to be rebuilt.
    const QModelIndex index = rows[row];
    expand(index);
    InvalidateRows();
}

// The position counts columns as displayed; the header maps it to the model column, so moved
// columns are found where they are seen.
QModelIndex NOutline::IndexAtRow(int row, int position) const
{
    const QList<QModelIndex>& rows = Rows();
    if (row < 0 || row >= rows.size()) return {};
    return rows[row].siblingAtColumn(header()->logicalIndex(position));
}

int NOutline::RowOfIndex(const QModelIndex& index) const
{
    // Rows() holds column 0 indexes, so the index is moved there before comparing. A node that is
    // filtered out or under a collapsed parent gives -1.
    return index.isValid() ? int(Rows().indexOf(index.siblingAtColumn(0))) : -1;
}

QList<int> NOutline::SelectedRows() const
{
    QList<int> rows;
    if (!selectionModel()) return rows;
    const QList<QModelIndex>& all = Rows();
    for (int row = 0; row < all.size(); ++row)
        if (selectionModel()->isRowSelected(all[row].row(), all[row].parent())) rows.append(row);
    return rows;
}

// Selection, current row and open nodes are saved as node pointers, the model is reloaded, and
// they are looked up again through IndexOf; a node without an index now is passed over. That holds
// only while the parent node is the same and non-null, otherwise the saved pointers would belong
// to another tree and are cleared instead.
void NOutline::Reload()
{
    if (!iModel) return;
    const bool same = iModule->iParentItem && iModule->iParentItem == iShownParent;
    std::vector<NItem*> selected, open;
    NItem* current = nullptr;
    if (same) {
        for (int row : SelectedRows())
            selected.push_back(ItemAtRow(row));
        current = iModel->ItemOf(currentIndex());
        // Parents first; nodes the filter hides stay open for later.
        open.assign(iExpandedItems.begin(), iExpandedItems.end());
        // Counts the node itself and its ancestors: a node without a parent has depth 1, its child
        // 2.
        const auto depth = [](const NItem* item) {
            int level = 0;
            for (; item; item = item->iParent)
                ++level;
            return level;
        };
        std::stable_sort(open.begin(), open.end(),
                         [&](const NItem* a, const NItem* b) { return depth(a) < depth(b); });
    } else {
        iExpandedItems.clear();
        iHoverItem = nullptr;
        iActiveBtnRow = -1;
        iPressedItem = nullptr;
    }
    // Keeps selectionChanged from reporting the interim selections to the module. A reload of the
    // same tree thus reports none, and a change of tree reports once at the end.
    iReloading = true;
    iModel->Reload();
    iShownParent = iModule->iParentItem;
    InvalidateRows();
    if (same) {
        // Iterates over a copy, because expand() comes back through the expanded handler, which
        // inserts into iExpandedItems.
        for (NItem* item : open) {
            const QModelIndex index = iModel->IndexOf(item);
            if (index.isValid()) expand(index);
        }
        QItemSelection selection;
        for (NItem* item : selected) {
            const QModelIndex index = iModel->IndexOf(item);
            if (index.isValid()) selection.select(index, index.siblingAtColumn(NOutlineModel::kColumns - 1));
        }
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        const QModelIndex index = iModel->IndexOf(current);
        // NoUpdate moves the current row without touching the selection just restored.
        if (index.isValid()) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        // The hovered node may have moved to another row, or be hidden now, which gives -1.
        if (iHoverItem) iActiveBtnRow = RowOfIndex(iModel->IndexOf(iHoverItem));
    }
    iReloading = false;
    if (!same) iModule->OutlineSelectionDidChange();
}

void NOutline::SetRowHeight(int height)
{
    iRowHeight = height;
    // With uniform row heights the view takes the height once per layout, so a new one shows only
    // after laying out again.
    doItemsLayout();
}

void NOutline::DisclosurePressed(const QModelIndex& index)
{
    const QModelIndex node = index.siblingAtColumn(0);
    if (!iModel || !iModel->ItemOf(node)) return;
    if (isExpanded(node)) {
        // The flag is up only during collapse(), where slots on collapsed() can read it; expanding
        // leaves it down.
        iModule->iShowSystemDisclosure = true;
        collapse(node);
        iModule->iShowSystemDisclosure = false;
    } else {
        expand(node);
    }
}

void NOutline::SetActiveButton(const QModelIndex& index, int btnSide, int state)
{
    NItem* item = iModel ? iModel->ItemOf(index) : nullptr;
    // Mouse moves arrive in quick succession; an unchanged button and state return before the
    // repaint.
    if (item == iHoverItem && btnSide == iHoverSide && state == HoverState()) return;
    iHoverItem = item;
    iHoverSide = item ? btnSide : -1;
    if (item)
        iHoverButton.MouseEntered(state == 2);
    else
        iHoverButton.MouseExited();
    iActiveBtnRow = item ? RowOfIndex(index) : -1;
    viewport()->update();
}

NOutlineRowView NOutline::RowViewForIndex(const QModelIndex& index) const
{
    return iModule && iModel ? iModule->RowViewForItem(iModel->ItemOf(index)) : NOutlineRowView();
}

void NOutline::FlagsChanged(bool alt)
{
    // Alt matters only over a merge button, and is ignored while a comparison runs.
    if (!iModule || iModule->Comparing() || iActiveBtnRow < 0 || !iHoverItem) return;
    const int before = HoverState();
    iHoverButton.AltFlagChanged(alt);
    if (HoverState() != before) viewport()->update();
}

void NOutline::UpdateHover(const QPoint& pos, bool alt)
{
    const QModelIndex index = indexAt(pos);
    int side = -1;
    if (index.isValid() && NOutlineModel::Identifier(index.column()) == 0)
        side = NOutlineCellResult::ButtonAt(visualRect(index), NOutlineCell::ContentOf(index), pos);
    if (side < 0) {
        SetActiveButton({}, -1, 0);
        return;
    }
    // Staying on the same button leaves its state alone; Alt changes meanwhile arrive as key
    // events through FlagsChanged.
    if (iModel->ItemOf(index) == iHoverItem && side == iHoverSide) return;
    SetActiveButton(index, side, alt ? 2 : 1);
}

void NOutline::RecordClick(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    iClickedRow = RowOfIndex(index);
    // Found from x alone, so a click below the last row still has a column while its row is -1.
    // The result is the displayed position, not the model column.
    const int logical = columnAt(pos.x());
    iClickedColumn = logical >= 0 ? header()->visualIndex(logical) : -1;
}

void NOutline::HeaderMoved(int, int oldVisual, int newVisual)
{
    // Moving the section back emits sectionMoved again, and iMovingBack stops that second call. A
    // refused move from 1 to 4 is undone by moveSection(4, 1).
    if (iMovingBack || PallonModule::ShouldReorderColumn(oldVisual, newVisual)) return;
    iMovingBack = true;
    header()->moveSection(newVisual, oldVisual);
    iMovingBack = false;
}

void NOutline::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt) {
        FlagsChanged(true);
        return;
    }
    NItem* item = nullptr;
    if (iModel && selectionModel() && selectionModel()->hasSelection()) {
        const QModelIndex current = currentIndex();
        // The current row counts only if it is selected; otherwise the topmost selected row is
        // used.
        item = current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent())
                   ? iModel->ItemOf(current)
                   : ItemAtRow(SelectedRows().value(0, -1));
    }
    if (iModule) {
        // Each arrow key toggles: Left sets 2, or 0 when the node already has 2; Right does the
        // same with 1.
        if (event->key() == Qt::Key_Left && item) iModule->SetItem(item, item->iCopyTo == 2 ? 0 : 2);
        if (event->key() == Qt::Key_Right && item) iModule->SetItem(item, item->iCopyTo == 1 ? 0 : 1);
        if (event->key() == Qt::Key_Space) iModule->SpacePressed();
    }
    QTreeView::keyPressEvent(event);
}

void NOutline::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Alt) {
        FlagsChanged(false);
        return;
    }
    QTreeView::keyReleaseEvent(event);
}

// Arrows toggle on press, merge buttons only arm here and act on release. Both return before
// QTreeView sees the press, so neither changes the selection nor starts a drag.
void NOutline::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    iPressPos = pos;
    RecordClick(pos);
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton && iModel) {
        const int n = NOutlineModel::Identifier(index.column());
        if ((n == 1 || n == 6) && OnCellButton(index, pos)) {
            DisclosurePressed(index);
            return;
        }
        if (n == 0 && OnCellButton(index, pos)) {
            iPressedItem = iModel->ItemOf(index);
            iPressedSide =
                NOutlineCellResult::ButtonAt(visualRect(index), NOutlineCell::ContentOf(index), pos);
            return;
        }
    }
    QTreeView::mousePressEvent(event);
}

bool NOutline::OnCellButton(const QModelIndex& index, const QPoint& pos) const
{
    if (!index.isValid()) return false;
    const int n = NOutlineModel::Identifier(index.column());
    const PLCellContent content = NOutlineCell::ContentOf(index);
    if (n == 1 || n == 6) {
        // The cast relies on the constructor giving columns 1 and 6 an NOutlineCellIndent; another
        // delegate there needs a change here too.
        const auto* cell = static_cast<const NOutlineCellIndent*>(itemDelegateForIndex(index));
        return content.showButton && cell->ButtonRect(visualRect(index), index).contains(pos);
    }
    return n == 0 && NOutlineCellResult::ButtonAt(visualRect(index), content, pos) >= 0;
}

void NOutline::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (iPressedItem) {
        NItem* item = iPressedItem;
        const int side = iPressedSide;
        // Disarmed before the module is called, so a release away from the button cancels the
        // press and nothing stays armed afterwards.
        iPressedItem = nullptr;
        const QModelIndex index = indexAt(pos);
        if (iModel->ItemOf(index) == item && NOutlineModel::Identifier(index.column()) == 0 &&
            NOutlineCellResult::ButtonAt(visualRect(index), NOutlineCell::ContentOf(index), pos) == side) {
            const bool alt = event->modifiers() & Qt::AltModifier;
            // The hover state is what the button was painted with; the modifier decides only when
            // the hover is on another button or gone.
            const int state = item == iHoverItem && side == iHoverSide ? HoverState() : (alt ? 2 : 1);
            iModule->MergeButtonPressedState(item, side, state);
        }
        return;
    }
    QTreeView::mouseReleaseEvent(event);
    // Called after QTreeView has handled the release, and not reached for merge buttons.
    if (event->button() == Qt::LeftButton && iModule) iModule->SingleClick();
}

void NOutline::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click on an arrow or a merge button is one more click on it.
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton && iModel && OnCellButton(index, pos)) {
        mousePressEvent(event);
        return;
    }
    RecordClick(pos);
    QTreeView::mouseDoubleClickEvent(event);
    // A double click below the last row has no clicked row and is not passed on.
    if (event->button() == Qt::LeftButton && iModule && iClickedRow >= 0) iModule->DoubleClick();
}

void NOutline::mouseMoveEvent(QMouseEvent* event)
{
    UpdateHover(event->position().toPoint(), event->modifiers() & Qt::AltModifier);
    QTreeView::mouseMoveEvent(event);
}

void NOutline::leaveEvent(QEvent* event)
{
    // No more move events come once the mouse is outside, so the hover has to end here.
    SetActiveButton({}, -1, 0);
    QTreeView::leaveEvent(event);
}

void NOutline::contextMenuEvent(QContextMenuEvent* event)
{
    // Recorded before the menu opens, because popup() returns at once and the menu's actions run
    // later. The selection is not changed.
    RecordClick(event->pos());
    if (iModule && iModule->iMenuForItem) iModule->iMenuForItem->popup(event->globalPos());
}

QMimeData* NOutline::DragDataAt(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    if (!iModule || !index.isValid()) return nullptr;
    std::vector<NItem*> items;
    // Dragging a selected row takes the whole selection in display order; dragging an unselected
    // one takes that row alone.
    if (selectionModel()->isRowSelected(index.row(), index.parent())) {
        for (int row : SelectedRows())
            items.push_back(ItemAtRow(row));
    } else {
        items.push_back(iModel->ItemOf(index));
    }
    return iModule->WriteItems(items, NOutlineModel::Identifier(index.column()));
}

void NOutline::startDrag(Qt::DropActions)
{
    // A drag starts only after the mouse has travelled some way, so the press point and not the
    // current one tells what is dragged.
    QMimeData* data = DragDataAt(iPressPos);
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QString path = data->text();
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    drag->setPixmap(icon.pixmap(24, 24));
    // The negative x puts the pixmap beside the cursor: with the cursor at (100, 100), a 24 by 24
    // icon covers x from 115 and y from 88.
    drag->setHotSpot(QPoint(-15, 12));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void NOutline::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    if (iModule && !iReloading) iModule->OutlineSelectionDidChange();
}

// Paints the whole row without calling QTreeView::drawRow, in a fixed order: stripe, the module's
// row view, then the cells in displayed order. Hidden columns and those outside the viewport are
// skipped.
void NOutline::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect rowRect(header()->sectionViewportPosition(header()->logicalIndex(0)), option.rect.y(),
                        header()->length(), option.rect.height());
    const bool selected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    // The scroll offset is added so that a row keeps its stripe while scrolling: at height 18, y
    // 18 unscrolled and y 0 scrolled by 18 both give 1 and are striped. The max() prevents a
    // division by zero.
    if (alternatingRowColors() && ((option.rect.y() + verticalOffset()) / std::max(1, iRowHeight)) % 2 == 1)
        painter->fillRect(rowRect, palette().color(QPalette::AlternateBase));
    RowViewForIndex(index).Draw(painter, rowRect, selected);
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (header()->isSectionHidden(logical)) continue;
        QStyleOptionViewItem cell = option;
        cell.rect = QRect(columnViewportPosition(logical), option.rect.y(), columnWidth(logical),
                          option.rect.height());
        if (cell.rect.right() < 0 || cell.rect.left() > viewport()->width()) continue;
        const QModelIndex sibling = index.siblingAtColumn(logical);
        itemDelegateForIndex(sibling)->paint(painter, cell, sibling);
    }
}
