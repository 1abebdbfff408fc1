/*
 * Turns mouse, keyboard, drag and clipboard events of a file tree into calls on its pane and the
 * pane's delegate. SetPane must come first, since it supplies the model and the handlers that use
 * the pane. Typed characters gather in iTypeAhead until a timer, a click, a movement key or the
 * loss of focus clears them. Each mouse press records what was clicked and whether it brought the
 * focus, and the context menu and the rename rules read that later.
 */
#include "browser/NTypeHeadOutline.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include <utility>

#include "browser/NBrowserModel.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NGridDelegate.h"
#include "browser/NPaneDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PPasteboardTypes.h"
#include "services/NPrefs.h"

// In milliseconds and shared by all trees; a new value counts from the next typed character.
int NTypeHeadOutline::sTypeaheadClearMs = 5000;

NTypeHeadOutline::NTypeHeadOutline(QWidget* parent) : QTreeView(parent)
{
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A double click is no edit trigger and does not expand either, as it goes to the pane's
    // delegate.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setAlternatingRowColors(true);
    setAllColumnsShowFocus(true);
    setExpandsOnDoubleClick(false);
    header()->setSectionsMovable(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // The view does not take ownership of a delegate, so the parent given here is what frees it.
    iGrid = new NGridDelegate(this);
    setItemDelegate(iGrid);
}

int NTypeHeadOutline::GridMask() const
{
    return iGrid->GridMask();
}

void NTypeHeadOutline::SetGridMask(int mask)
{
    // An unchanged mask costs no repaint.
    if (mask == iGrid->GridMask()) return;
    iGrid->SetGridMask(mask);
    viewport()->update();
}

int NTypeHeadOutline::GridMaskFromDefaults()
{
    const tarvo::foundation::UserDefaults& defaults = tarvo::foundation::UserDefaults::Standard();
    return (defaults.Bool("brwsCollLines", false) ? NGridDelegate::kVertical : 0) |
           (defaults.Bool("brwsRowLines", false) ? NGridDelegate::kHorizontal : 0);
}

void NTypeHeadOutline::SetPane(NFileBrowser* pane)
{
    iPane = pane;
    iPaneAlive = pane;
    // The header has no sections until the model is set, so the widths must follow it.
    setModel(pane->Model());
    header()->resizeSection(0, 240);
    header()->resizeSection(2, 170); // a date with its time
    // This also runs for setExpanded, so expanding by mouse and by ExpandRow keep the row's flag
    // alike. The root row keeps no such flag, and watching applies to local panes only.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (NFileBrowserRow* row = iPane->Model()->RowForIndex(index)) {
            if (!row->iRoot) row->iExpanded = true;
            if (!row->iRoot && iPane->Type() == BT_LOCAL && iPane->WatchingExpandedFolders())
                iPane->UpdateWatchedPath(row, true);
        }
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (NFileBrowserRow* row = iPane->Model()->RowForIndex(index)) {
            if (!row->iRoot) row->iExpanded = false;
        }
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        NFileBrowserRow* row = iPane->Model()->RowForIndex(index);
        // The Option key of the row's actions is Alt here.
        const bool alt = QGuiApplication::keyboardModifiers() == Qt::AltModifier;
        if (row && !row->iRoot && iPane->Delegate())
            iPane->Delegate()->DoubleClick(iPane, row, alt ? 0x0800 : 0);
    });
    // The header counts sections from 0 and the pane its columns from 1: a click on section 2
    // sorts by column 3.
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int section) { iPane->SortByColumn(section + 1, iPane->SortDescending(), false); });
}

void NTypeHeadOutline::ExpandRow(NFileBrowserRow* row)
{
    if (!row || row->iRoot) return;
    // The flag is set even when the model has no index for the row, so the row remembers its state
    // while it is not shown.
    row->iExpanded = true;
    const QModelIndex index = iPane->Model()->IndexForRow(row);
    // Through the model, so that the new children are numbered and shown.
    if (!row->iChildren && index.isValid())
        iPane->Model()->fetchMore(index);
    else if (!row->iChildren)
        row->Children();
    if (index.isValid()) setExpanded(index, true);
}

void NTypeHeadOutline::CollapseRow(NFileBrowserRow* row)
{
    if (!row || row->iRoot) return;
    row->iExpanded = false;
    const QModelIndex index = iPane->Model()->IndexForRow(row);
    if (index.isValid()) setExpanded(index, false);
}

void NTypeHeadOutline::keyboardSearch(const QString& search)
{
    if (!iPane || search.isEmpty()) return;
    // Once a name has been started, a space is part of it, as in "my file".
    if (iTypeAhead.isEmpty() && search == " ") {
        // A lone space views the selected file.
        if (iPane->Delegate()) iPane->Delegate()->ViewFile();
        return;
    }
    InsertText(search, false);
}

void NTypeHeadOutline::InsertText(const QString& text, bool backspace)
{
    if (!iPane || (iPane->Type() != BT_REMOTE && iPane->Type() != BT_LOCAL)) return;
    if (backspace) {
        // With nothing typed there is nothing to take back, and the timer is not started.
        if (iTypeAhead.isEmpty()) return;
        iTypeAhead.chop(1);
    } else {
        iTypeAhead += text;
    }
    if (iTypeaheadTimer == nullptr) {
        iTypeaheadTimer = new QTimer(this);
        iTypeaheadTimer->setSingleShot(true);
        connect(iTypeaheadTimer, &QTimer::timeout, this, &NTypeHeadOutline::ClearAccumulatingTypeahead);
    }
    // Each key starts the wait again: with 5000 ms, keys typed at 0 and 4 seconds are cleared at
    // 9.
    iTypeaheadTimer->start(sTypeaheadClearMs);
    // Taking back the last character starts no search, but it does empty the placard; the timer
    // then brings the usual text back.
    if (!iTypeAhead.isEmpty()) iPane->TypeAheadString(iTypeAhead);
    if (iPane->iPlacard != nullptr) iPane->iPlacard->setText(iTypeAhead);
}

void NTypeHeadOutline::ClearAccumulatingTypeahead()
{
    iTypeAhead.clear();
    if (iTypeaheadTimer != nullptr) iTypeaheadTimer->stop();
    // The placard showed the typed name, so the pane writes its own information there again.
    if (iPane != nullptr && iPaneAlive) iPane->SetPlacardInfo();
}

std::vector<NFileBrowserRow*> NTypeHeadOutline::IndexesToProcessForContextMenu() const
{
    std::vector<NFileBrowserRow*> rows;
    if (!iPane) return rows;
    std::vector<NFileBrowserRow*> selected;
    for (int64_t index : iPane->SelectedRowIndexes())
        if (NFileBrowserRow* row = iPane->RowAtIndex(index)) selected.push_back(row);
    // With A and B selected, a click on B gives both and a click on C gives C alone. A right click
    // on empty space gives no rows, while a menu opened from the keyboard gives the selection.
    if (iClickedRow == nullptr) return iRightClick ? rows : selected;
    for (NFileBrowserRow* row : selected)
        if (row == iClickedRow) return selected;
    rows.push_back(iClickedRow);
    return rows;
}

void NTypeHeadOutline::Cut()
{
    if (!iPane) return;
    std::vector<NFileBrowserRow*> rows;
    for (int64_t index : iPane->SelectedRowIndexes())
        if (NFileBrowserRow* row = iPane->RowAtIndex(index)) rows.push_back(row);
    QMimeData* data = iPane->WriteRows(rows, true);
    // With no data the clipboard keeps what it had.
    if (data == nullptr) return;
    // This mark is what tells a cut from a copy, which writes the same rows without it. Nothing is
    // removed from the pane here.
    data->setData(PPasteboardTypes::MimeTypeFor(PPasteboardTypes::kPromiseDrag), "cut");
    QGuiApplication::clipboard()->setMimeData(data);
}

void NTypeHeadOutline::Copy(bool fromContextMenu)
{
    if (!iPane) return;
    std::vector<NFileBrowserRow*> rows;
    if (fromContextMenu) {
        rows = IndexesToProcessForContextMenu();
    } else {
        for (int64_t index : iPane->SelectedRowIndexes())
            if (NFileBrowserRow* row = iPane->RowAtIndex(index)) rows.push_back(row);
    }
    if (QMimeData* data = iPane->WriteRows(rows, true)) QGuiApplication::clipboard()->setMimeData(data);
}

void NTypeHeadOutline::Paste()
{
    // Pasting goes through the pane's drop handling, as if the clipboard's contents had been
    // dropped with no modifier key.
    if (iPane && (iPane->Type() == BT_REMOTE || iPane->Type() == BT_LOCAL))
        iPane->AcceptDrop(QGuiApplication::clipboard()->mimeData(), nullptr, true, Qt::NoModifier);
}

void NTypeHeadOutline::startDrag(Qt::DropActions actions)
{
    if (!iPane) return;
    // Asking for column 0 alone gives one index per row; otherwise a row would appear once for
    // each of its columns.
    const QModelIndexList indexes = selectionModel() ? selectionModel()->selectedRows(0) : QModelIndexList();
    QMimeData* data = model()->mimeData(indexes);
    if (data == nullptr) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The rows stay where they are whatever the drop did: the document
    // changes the panes when the transfer ends.
    drag->exec(actions, Qt::CopyAction);
    iPane->PromisedDragHasFinished();
    if (iPaneAlive) iPane->SetDragging(false);
}

bool NTypeHeadOutline::TakesDrags() const
{
    return iPane && iPaneAlive && (iPane->Type() == BT_REMOTE || iPane->Type() == BT_LOCAL);
}

// Only an accepted drag hears of its leaving or its drop.
void NTypeHeadOutline::dragEnterEvent(QDragEnterEvent* event)
{
    // The base class decides first, because its answer is what isAccepted() reports.
    QTreeView::dragEnterEvent(event);
    if (event->isAccepted() && TakesDrags()) iPane->SetDragging(true);
}

// Leaving ends the hover: a drag that goes elsewhere is not heard of again.
void NTypeHeadOutline::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (TakesDrags()) iPane->SetDragging(false);
    QTreeView::dragLeaveEvent(event);
}

void NTypeHeadOutline::dropEvent(QDropEvent* event)
{
    // The hover ends before the base class passes the drop on to the model.
    if (TakesDrags()) iPane->SetDragging(false);
    QTreeView::dropEvent(event);
}

void NTypeHeadOutline::mousePressEvent(QMouseEvent* event)
{
    // The focus moves before the press arrives.
    iClickTookFocus = std::exchange(iFocusedByClick, false);
    ClearAccumulatingTypeahead();
    // No row under the pointer: none clicked (the model's invalid index is the root row).
    const QModelIndex at = indexAt(event->pos());
    iClickedRow = iPane && at.isValid() ? iPane->Model()->RowForIndex(at) : nullptr;
    iRightClick = event->button() == Qt::RightButton;
    // A right press stops here, so the base class cannot change the selection or begin a drag or
    // an edit with it.
    if (iRightClick) {
        setFocus(Qt::MouseFocusReason);
        SelectRightClickedRow(at);
        return;
    }
    QTreeView::mousePressEvent(event);
}

// A right click on a row outside the selection makes that row the
// selection, so the menu acts on what shows as chosen; on a selected row
// the selection stays.
void NTypeHeadOutline::SelectRightClickedRow(const QModelIndex& at)
{
    // A right click on empty space leaves the selection as it is, although the menu then has no
    // rows to act on.
    if (!at.isValid() || selectionModel() == nullptr) return;
    if (selectionModel()->isRowSelected(at.row(), at.parent())) return;
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void NTypeHeadOutline::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() != QContextMenuEvent::Mouse) {
        // A menu opened by key has no clicked row; forgetting the last one makes the menu act on
        // the selection.
        iClickedRow = nullptr;
        iRightClick = false;
    }
    if (iPane && iPaneAlive && iPane->Delegate()) {
        const QPoint at = event->globalPos();
        // An action chosen in the menu may destroy this tree, so after the call no member may be
        // touched until this pointer has been checked.
        QPointer<NTypeHeadOutline> alive(this);
        iPane->Delegate()->ShowContextMenu(iPane, at.x(), at.y());
        if (!alive) return;
    }
    iRightClick = false;
    event->accept();
}

void NTypeHeadOutline::focusInEvent(QFocusEvent* event)
{
    iFocusedByClick = event->reason() == Qt::MouseFocusReason;
    QTreeView::focusInEvent(event);
    emit FocusChanged(true);
}

void NTypeHeadOutline::focusOutEvent(QFocusEvent* event)
{
    // Opening the rename field takes the focus from the tree too, and the typed name is kept in
    // that case.
    if (state() != QAbstractItemView::EditingState) ClearAccumulatingTypeahead();
    QTreeView::focusOutEvent(event);
    emit FocusChanged(false);
}

void NTypeHeadOutline::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && iPane && iPane->Delegate() &&
        state() != QAbstractItemView::EditingState) {
        // Without a selected row the key goes on to the base class.
        if (NFileBrowserRow* row = iPane->SelectedRow()) {
            iPane->Delegate()->DoubleClick(iPane, row, 0);
            return;
        }
    }
    // Keys that the rename field leaves unhandled can arrive here. They must pass before the
    // shortcuts below, or a Copy or Delete meant for the text would act on files.
    if (state() == QAbstractItemView::EditingState) {
        QTreeView::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        Cut();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        Copy(false);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
        ClearAccumulatingTypeahead();
        return;
    case Qt::Key_Space:
        // A space inside a typed name goes on to the name.
        if (iTypeAhead.isEmpty() && event->modifiers() == Qt::NoModifier && iPane && iPane->Delegate()) {
            iPane->Delegate()->QuickLookToggle(iPane);
            return;
        }
        break;
    case Qt::Key_Backspace:
        // With Control held the key does nothing, but it is still used up.
        if ((event->modifiers() & Qt::ControlModifier) == 0) InsertText(QString(), true);
        return;
    case Qt::Key_Delete:
        if (iPane && iPane->Delegate()) {
            // Rows without a record are left out, and the others go to the delegate by relative
            // path and record, not as row pointers.
            SPromisedRows rows;
            for (int64_t index : iPane->SelectedRowIndexes())
                if (NFileBrowserRow* row = iPane->RowAtIndex(index); row && row->iItemID())
                    rows.push_back({row->RelativePath(), *row->iItemID()});
            if (!rows.empty()) iPane->Delegate()->DeleteRows(iPane, rows);
        }
        return;
    case Qt::Key_Down:
        // Control and Down opens the selected row, like Return, and is used up even when no row is
        // selected.
        if ((event->modifiers() & Qt::ControlModifier) != 0 && iPane && iPane->Delegate()) {
            if (NFileBrowserRow* row = iPane->SelectedRow()) iPane->Delegate()->DoubleClick(iPane, row, 0);
            return;
        }
        ClearAccumulatingTypeahead();
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Moving to another row ends the typed name, so the next character starts a new search.
        ClearAccumulatingTypeahead();
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

bool NTypeHeadOutline::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // AllEditTriggers is what the view's public edit(index) passes, so an edit asked for by code
    // follows the rename rules as well.
    const bool renaming = trigger == QAbstractItemView::EditKeyPressed ||
                          trigger == QAbstractItemView::SelectedClicked ||
                          trigger == QAbstractItemView::AllEditTriggers;
    if (renaming && iPane != nullptr && index.column() == 0) {
        // A rename needs exactly one selected row, whichever way it was asked for.
        if (iPane->SelectedRowIndexes().size() != 1) return false;
        // Only the edit key leaves a request behind; a click on a name in a busy pane is simply
        // dropped.
        if (iPane->Locked()) {
            // F2 asked of a busy pane: the field opens once the pane is free.
            if (trigger == QAbstractItemView::EditKeyPressed)
                if (NFileBrowserRow* row = iPane->RowAtIndex(iPane->SelectedRowIndexes().front()))
                    iPane->RenameWhenUnlocked(row->RelativePath());
            return false;
        }
        if (trigger == QAbstractItemView::SelectedClicked) {
            // Coming back to a side to copy its chosen rows is no rename.
            if (iClickTookFocus) return false;
            // A click on the icon is a plain click.
            const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
            // For a name cell that starts at x = 40 the limit is 61: a click at 55 hits the icon
            // and one at 70 opens the field. The pointer is read when the edit starts, not when
            // the button was pressed.
            if (at.x() < visualRect(index).left() + 21) return false;
        }
    }
    if (!QTreeView::edit(index, trigger, event)) return false;
    // The field exists only after the base class has opened it, so the selection is made last.
    if (renaming && index.column() == 0) SelectNameForRename(index);
    return true;
}

// The rename field starts with the whole name chosen, or, while the
// preference asks for it, a file's name without its extension.
void NTypeHeadOutline::SelectNameForRename(const QModelIndex& index)
{
    const NPrefs* prefs = NPrefs::Shared();
    if (prefs == nullptr || !prefs->LeoSelect()) return;
    auto* field = qobject_cast<QLineEdit*>(indexWidget(index));
    const auto* model = qobject_cast<const NBrowserModel*>(index.model());
    const NFileBrowserRow* row = model != nullptr ? model->RowForIndex(index) : nullptr;
    if (field == nullptr || row == nullptr) return;
    const FileInfoClass* record = row->iItemID();
    // Dots in a folder's name mark no extension, so the whole name stays chosen. A row without a
    // record is treated as a file.
    if (record != nullptr && (record->iAttrib & WENX_ATTR_FOLDER)) return;
    const int dot = static_cast<int>(field->text().lastIndexOf(QLatin1Char('.')));
    // For "notes.tar.gz" the last dot is at 9, so "notes.tar" is chosen. A name like ".profile"
    // has it at 0 and one without a dot gives -1; both stay chosen whole.
    if (dot > 0) field->setSelection(0, dot);
}

bool NTypeHeadOutline::RenameSelected()
{
    if (iPane == nullptr || iPane->SelectedRowIndexes().size() != 1) return false;
    NFileBrowserRow* row = iPane->RowAtIndex(iPane->SelectedRowIndexes().front());
    const QModelIndex index = row != nullptr ? iPane->Model()->IndexForRow(row, 0) : QModelIndex();
    // Going through edit() applies the same checks as the edit key. On a locked pane this returns
    // false, yet the pane has been asked to rename once it is free.
    return index.isValid() && edit(index, QAbstractItemView::EditKeyPressed, nullptr);
}
