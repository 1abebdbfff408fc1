/*
 * Works out which rows a pane shows and turns finding, selecting, sorting and column layout into
 * operations on that list. VisibleRows flattens the row tree into display order, and displayed-row
 * indexes count in that flat list, so an index holds until rows change, expand or collapse.
 * Changes to the row arrays go through ChangeRows, which lets the model follow them. A selection
 * survives a re-sort as relative paths: SaveSelection before, RestoreSelection after.
 * RestoreLayoutWithPrefix notes the column count that GetLayoutWithPrefix needs later.
 */
#include "browser/NBrowser.h"

#include <QFont>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QScrollBar>
#include <algorithm>

#include "browser/NBrowserModel.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PDelayedCalls.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

// One value for the whole program, so the latest UpdateFontSize of one pane decides it for the
// others too.
int NBrowser::sCellIconSize = 16;

namespace {
// Walks depth first, a parent before its children, and enters a child only when it is expanded.
// With A expanded over B and C, followed by D, the result is A, B, C, D at 0 to 3. The row passed
// in is not added itself.
void CollectVisible(const NFileBrowserRow* row, std::vector<NFileBrowserRow*>& out)
{
    const NRowArray* shown = row->LoadedChildren();
    if (!shown) return;
    for (const NRowPtr& child : *shown) {
        out.push_back(child.get());
        if (child->iExpanded) CollectVisible(child.get(), out);
    }
}

std::string Key(const char* format, int i)
{
    char buffer[32];
    snprintf(buffer, sizeof buffer, format, i);
    return buffer;
}
} // namespace

NBrowser::NBrowser() : iNodes(std::make_shared<NRowArray>()) {}

NBrowser::~NBrowser() = default;

void NBrowser::SetupBrowser(NTypeHeadOutline* outline, NPaneDelegate* delegate, bool editable)
{
    iDelegate = delegate;
    iIsEditable = editable;
    // Stored before the font is set, because UpdateFontSize stops early while iBrowser2 is null.
    iBrowser2 = outline;
    UpdateFontSize();
}

void NBrowser::SetType(int32_t kind)
{
    // A changed kind cancels every delayed call aimed at the list (pending
    // listing retries among them).
    if (kind != iType) PDelayedCalls::Cancel(this);
    iType = kind;
}

void NBrowser::UpdateFontSize(std::optional<bool> small)
{
    const bool isSmall = small.value_or(UserDefaults::Standard().Bool("brwsSmallFonts", false));
    sCellIconSize = isSmall ? 14 : 16;
    if (!iBrowser2) return;
    QFont font = iBrowser2->font();
    std::string family;
    double size = 12.0;
    // A family the platform lacks leaves the list's own.
    if (ChosenFont(family, size) && QFontDatabase::hasFamily(QString::fromStdString(family)))
        font.setFamily(QString::fromStdString(family));
    // Small mode overrides the chosen size with 10 points. Otherwise a chosen 13 gives 13, and
    // zero or less falls back to 12. The chosen size counts even when its family is missing.
    font.setPointSizeF(isSmall ? 10.0 : (size > 0 ? size : 12.0));
    iBrowser2->setFont(font);
    iBrowser2->setIconSize(QSize(sCellIconSize, sCellIconSize));
}

bool NBrowser::ChosenFont(std::string&, double&) const
{
    return false;
}

void NBrowser::SetEditable(bool editable)
{
    iIsEditable = editable;
}

// The index counts top-level rows in iNodes, not displayed rows; one past the end is ignored.
// iDetached is set before the erase, which may drop the last reference to the row.
void NBrowser::RemoveRowAtIndex(size_t index)
{
    if (index >= iNodes->size()) return;
    ChangeRows([&] {
        (*iNodes)[index]->iDetached = true;
        iNodes->erase(iNodes->begin() + static_cast<ptrdiff_t>(index));
    });
}

// The selection goes first, while its indexes still refer to listed rows. iCanCrash is true just
// during that step, so code reached by the selection change can tell.
void NBrowser::RemoveAllRows()
{
    iCanCrash = true;
    if (iBrowser2 && iBrowser2->selectionModel()) iBrowser2->selectionModel()->clearSelection();
    iCanCrash = false;
    ChangeRows([&] {
        for (const NRowPtr& row : *iNodes)
            row->iDetached = true;
        iNodes->clear();
    });
}

void NBrowser::RefreshRow(int64_t index)
{
    RefreshRowForObject(RowAtIndex(index));
}

void NBrowser::RefreshRowForObject(NFileBrowserRow* row)
{
    if (row && iModel) iModel->RowChanged(row);
}

bool NBrowser::EditInProgress() const
{
    return iBrowser2 && iBrowser2->IsEditing();
}

// Each call walks the tree anew, so loops take the list once. The pointers are borrowed: the list
// does not keep its rows alive.
std::vector<NFileBrowserRow*> NBrowser::VisibleRows() const
{
    std::vector<NFileBrowserRow*> rows;
    if (const NFileBrowserRow* root = RootRow()) CollectVisible(root, rows);
    return rows;
}

// Out-of-range indexes give null, -1 and kNotFound (the largest int64) included, so results of the
// finding methods can be passed in unchecked.
NFileBrowserRow* NBrowser::RowAtIndex(int64_t index) const
{
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    return index >= 0 && index < static_cast<int64_t>(rows.size()) ? rows[static_cast<size_t>(index)]
                                                                   : nullptr;
}

void NBrowser::ReloadData()
{
    if (iModel) iModel->Reload();
}

void NBrowser::ChangeRows(const std::function<void()>& change)
{
    if (iModel)
        iModel->ChangeRows(change);
    else
        change();
}

// Answers with a position in iNodes, which differs from the displayed row once something is
// expanded: with A expanded over two children and then B, this gives 1 for B while
// GetMainRowIndexNamed gives 3.
int64_t NBrowser::GetRowNamedIndex2(const QString& name) const
{
    if (name.isEmpty()) return kNotFound;
    for (size_t i = 0; i < iNodes->size(); ++i)
        if ((*iNodes)[i]->iName == name) return static_cast<int64_t>(i);
    return kNotFound;
}

// Passes over rows inside expanded folders, so a child of the same name is not taken for a
// top-level row.
int64_t NBrowser::GetMainRowIndexNamed(const QString& name) const
{
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if ((!rows[i]->pParent || rows[i]->pParent->iRoot) && rows[i]->iName == name)
            return static_cast<int64_t>(i);
    return kNotFound;
}

NFileBrowserRow* NBrowser::GetRowNamed(const QString& relativePath) const
{
    const int64_t index = GetRowIndexNamed(relativePath);
    return index >= 0 ? RowAtIndex(index) : nullptr;
}

// Reports a miss as -1, not kNotFound; GetRowNamed relies on that with its test for index >= 0.
int64_t NBrowser::GetRowIndexNamed(const QString& relativePath) const
{
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->RelativePath() == relativePath) return static_cast<int64_t>(i);
    return -1;
}

// Ignores case and takes two passes, so a match at the start wins over an earlier one inside a
// name: with the rows "core" and "Readme", "re" gives 1 and "or" gives 0.
int64_t NBrowser::GetRowIndexWithPrefix(const QString& text) const
{
    if (text.isEmpty() || iNodes->empty()) return kNotFound;
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    const QString upper = text.toUpper();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->iName.toUpper().startsWith(upper)) return static_cast<int64_t>(i);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->iName.toUpper().contains(upper)) return static_cast<int64_t>(i);
    return kNotFound;
}

std::vector<int64_t> NBrowser::SelectedRowIndexes() const
{
    std::vector<int64_t> out;
    if (!iBrowser2 || !iBrowser2->selectionModel()) return out;
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    const QModelIndexList selected = iBrowser2->selectionModel()->selectedRows(0);
    // The selection model promises no display order, so its rows are gathered in a set and read
    // back through VisibleRows, which yields ascending indexes.
    QSet<const NFileBrowserRow*> set;
    for (const QModelIndex& index : selected)
        set.insert(iModel->RowForIndex(index));
    for (size_t i = 0; i < rows.size(); ++i)
        if (set.contains(rows[i])) out.push_back(static_cast<int64_t>(i));
    return out;
}

NFileBrowserRow* NBrowser::SelectedRow() const
{
    if (!iBrowser2 || !iBrowser2->selectionModel()) return nullptr;
    const QModelIndex current = iBrowser2->selectionModel()->currentIndex();
    // The current row need not be selected, so it counts only when it is; otherwise the first
    // selected row is taken.
    if (current.isValid() && iBrowser2->selectionModel()->isRowSelected(current.row(), current.parent()))
        return iModel->RowForIndex(current);
    const QModelIndexList selected = iBrowser2->selectionModel()->selectedRows(0);
    return selected.isEmpty() ? nullptr : iModel->RowForIndex(selected.first());
}

// Moves the current row along with the selection. Without extend the former selection is replaced;
// an index out of range changes nothing.
void NBrowser::SelectRowIndex(int64_t index, bool extend)
{
    NFileBrowserRow* row = RowAtIndex(index);
    if (!row || !iBrowser2 || !iBrowser2->selectionModel()) return;
    const QModelIndex modelIndex = iModel->IndexForRow(row);
    auto flags = QItemSelectionModel::Rows |
                 (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
    iBrowser2->selectionModel()->setCurrentIndex(modelIndex, flags);
}

void NBrowser::ScrollRowToVisible(int64_t index)
{
    if (NFileBrowserRow* row = RowAtIndex(index); row && iBrowser2)
        iBrowser2->scrollTo(iModel->IndexForRow(row));
}

// Compares pointers without reading through them; a row that is not displayed leaves the selection
// as it was.
void NBrowser::SelectItem(NFileBrowserRow* row)
{
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    auto it = std::find(rows.begin(), rows.end(), row);
    if (it != rows.end()) SelectRowIndex(it - rows.begin(), false);
}

void NBrowser::SelectAll()
{
    if (iBrowser2) iBrowser2->selectAll();
}

void NBrowser::UnselectAll()
{
    if (iBrowser2 && iBrowser2->selectionModel()) iBrowser2->selectionModel()->clearSelection();
}

// An empty list counts as fully selected, as 0 equals 0.
bool NBrowser::AreAllSelected() const
{
    return static_cast<int64_t>(SelectedRowIndexes().size()) == NumberOfRows();
}

void NBrowser::InvertSelection()
{
    if (!iBrowser2 || !iBrowser2->selectionModel()) return;
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    const std::vector<int64_t> selected = SelectedRowIndexes();
    QSet<int64_t> was(selected.begin(), selected.end());
    iBrowser2->selectionModel()->clearSelection();
    // A single-selection list cannot hold the inverse, so it gets the first row that was not
    // selected and the loop ends.
    const bool many = iBrowser2->selectionMode() != QAbstractItemView::SingleSelection;
    bool first = true;
    for (int64_t i = 0; i < static_cast<int64_t>(rows.size()); ++i) {
        if (was.contains(i)) continue;
        SelectRowIndex(i, many && !first);
        first = false;
        if (!many) break;
    }
}

// No name returns 0 and selects nothing; an empty list returns kNotFound. An unknown name selects
// row 0 and returns 0, and iLastSelected then keeps its value.
int64_t NBrowser::SelectName(const std::optional<QString>& name)
{
    if (!name) return 0;
    if (iNodes->empty()) return kNotFound;
    int64_t index = GetMainRowIndexNamed(*name);
    if (index == kNotFound) {
        SelectRowIndex(0, false);
        return 0;
    }
    SelectRowIndex(index, false);
    ScrollRowToVisible(index);
    iLastSelected = index;
    return index;
}

void NBrowser::TypeAheadString(const QString& text)
{
    const int64_t index = GetRowIndexWithPrefix(text);
    if (index != kNotFound) {
        SelectRowIndex(index, false);
        ScrollRowToVisible(index);
    }
}

// Fixes the rows at the start as a queue of weak references, so rows removed while the caller
// works through it neither dangle nor stay alive. Indexes are sorted into display order and those
// out of range skipped. Null is returned when no index was given or selected.
NBrowser::SelEnumerator
NBrowser::StartSelEnumeratorForItems(const std::optional<std::vector<int64_t>>& indexes) const
{
    const std::vector<int64_t> chosen = indexes ? *indexes : SelectedRowIndexes();
    if (chosen.empty()) return nullptr;
    std::vector<int64_t> sorted = chosen;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    auto out = std::make_shared<std::deque<std::weak_ptr<NFileBrowserRow>>>();
    for (int64_t i : sorted) {
        if (i < 0 || i >= static_cast<int64_t>(rows.size())) continue;
        NFileBrowserRow* row = rows[static_cast<size_t>(i)];
        // VisibleRows yields raw pointers; the shared pointer that a weak reference needs is found
        // among the parent's children.
        const NRowArray* siblings = row->pParent ? row->pParent->LoadedChildren() : nullptr;
        if (!siblings) continue;
        for (const NRowPtr& candidate : *siblings)
            if (candidate.get() == row) out->push_back(candidate);
    }
    return out;
}

// Takes one entry off the queue per call. Copies of the enumerator share that queue and so move on
// together.
bool NBrowser::GetNextSel(QString* name, const SelEnumerator& enumerator) const
{
    if (!enumerator || enumerator->empty()) return false;
    NRowPtr row = enumerator->front().lock();
    enumerator->pop_front();
    if (!row) return false; // the row left the pane's tree meanwhile
    if (name) *name = row->iName;
    return true;
}

// Relative paths, unlike pointers or indexes, still match after rows have been sorted or rebuilt.
QSet<QString> NBrowser::SaveSelection(QPointF* point) const
{
    QSet<QString> paths;
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    for (int64_t i : SelectedRowIndexes())
        paths.insert(rows[static_cast<size_t>(i)]->RelativePath());
    if (point) *point = ScrollPosition();
    return paths;
}

void NBrowser::RestoreSelection(const QSet<QString>& paths, QPointF point)
{
    UnselectAll();
    const bool wasLocked = iLocked;
    iLocked = false;
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    const bool many = iBrowser2 && iBrowser2->selectionMode() != QAbstractItemView::SingleSelection;
    bool first = true;
    for (size_t i = 0; i < rows.size() && !paths.isEmpty(); ++i) {
        if (paths.contains(rows[i]->RelativePath())) {
            // The first match replaces the selection and later ones add to it. In single selection
            // each match replaces, so the last one stays.
            SelectRowIndex(static_cast<int64_t>(i), many && !first);
            first = false;
        }
    }
    iLocked = wasLocked;
    // Comes last, because making a row current may scroll the view.
    SetScrollPosition(point);
}

void NBrowser::SaveSelectionInternally()
{
    iStoredSelection = SaveSelection(&iScrollPoint);
}

// Works once per save: the paths are cleared afterwards, so IsStoredSelectionInternally is false
// until the next save.
void NBrowser::RestoreSelectionInternally()
{
    RestoreSelection(iStoredSelection, iScrollPoint);
    iStoredSelection.clear();
}

QPointF NBrowser::ScrollPosition() const
{
    if (!iBrowser2) return QPointF();
    return QPointF(iBrowser2->horizontalScrollBar()->value(), iBrowser2->verticalScrollBar()->value());
}

void NBrowser::SetScrollPosition(QPointF point)
{
    if (!iBrowser2) return;
    // The vertical scroll bar already stops where the last row reaches the
    // bottom, and at the top when the content is shorter than the view.
    iBrowser2->horizontalScrollBar()->setValue(static_cast<int>(point.x()));
    iBrowser2->verticalScrollBar()->setValue(static_cast<int>(point.y()));
}

void NBrowser::RefreshRestoreSelection(bool keep)
{
    QSet<QString> paths;
    QPointF point;
    // Taken before the re-sort, which may rearrange the rows that the selection refers to.
    if (keep) paths = SaveSelection(&point);
    ReSortWithoutStoringSel();
    if (iBrowser2) iBrowser2->ClearAccumulatingTypeahead();
    if (keep) RestoreSelection(paths, point);
}

void NBrowser::RefreshAndSelect(const QString& name)
{
    RefreshRestoreSelection(false);
    SelectName(name);
}

void NBrowser::RefreshAndSelectFirstElement()
{
    RefreshRestoreSelection(false);
    SelectRowIndex(0, false);
}

// Returns the displayed index of the last row selected again, or -1 when nothing was to be kept or
// no path matched.
int64_t NBrowser::RefreshMergeFiles(bool keep)
{
    QSet<QString> paths;
    QPointF point;
    if (keep) paths = SaveSelection(&point);
    ReSortWithoutStoringSel();
    if (!keep) return -1;
    int64_t last = -1;
    const std::vector<NFileBrowserRow*> rows = VisibleRows();
    bool first = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (paths.contains(rows[i]->RelativePath())) {
            SelectRowIndex(static_cast<int64_t>(i), !first);
            first = false;
            last = static_cast<int64_t>(i);
        }
    }
    SetScrollPosition(point);
    return last;
}

void NBrowser::SortByColumnId(int column, bool descending)
{
    iSortDescending = descending;
    SortByColumn(column, descending, true);
}

// A repeated non-manual call for the same column flips the order and ignores the argument. With
// column 2 ascending, (2, false, false) gives descending, while (2, false, true) stays ascending.
// Column 0 is recorded without sorting.
void NBrowser::SortByColumn(int column, bool descending, bool manual)
{
    if (manual || column != iSortingColumn) {
        iSortDescending = descending;
        iSortingColumn = column;
    } else {
        iSortDescending = !iSortDescending;
    }
    if (column > 0) {
        if (iBrowser2)
            iBrowser2->header()->setSortIndicator(column - 1,
                                                  iSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
        ReSort();
    }
}

void NBrowser::ReSort()
{
    QPointF point;
    const QSet<QString> paths = SaveSelection(&point);
    ChangeRows([this] {
        // VisibleRows returns a finished copy, so sorting the child arrays does not disturb the
        // loop. Children of collapsed folders keep their order here.
        for (NFileBrowserRow* row : VisibleRows())
            if (row->iExpanded && row->iChildren) SortArray(*row->iChildren);
        SortArray(*iNodes);
    });
    RestoreSelection(paths, point);
}

bool NBrowser::ReSortIfSortedBy(int column)
{
    if (iSortingColumn != column) return false;
    ReSort();
    return true;
}

NBrowser::Dictionary NBrowser::GetLayoutWithPrefix(const std::string& prefix) const
{
    Dictionary layout;
    const PropertyValue stored = UserDefaults::Standard().Object(prefix + "Browser3");
    if (stored.IsDictionary()) layout = stored.AsDictionary();
    if (!iBrowser2) return layout;
    QHeaderView* header = iBrowser2->header();
    std::vector<std::string> ids;
    int position = 0;
    // Goes by visual position, leaves hidden columns out and writes the logical index plus one as
    // id. With logical 0, 2, 1 on screen, XCol0Id is "1", XCol1Id "3" and XCol2Id "2".
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical)) continue;
        layout[Key("XCol%dWidth", position)] = PropertyValue::Integer(header->sectionSize(logical));
        ids.push_back(std::to_string(logical + 1));
        layout[Key("XCol%dId", position)] = PropertyValue::String(ids.back());
        ++position;
    }
    // Fills the remaining slots up to the noted column count with unused ids. With ids 1, 3, 2 and
    // a count of 5, slots 3 and 4 get "4" and "5".
    for (int i = position; i < iOutlineTag; ++i) {
        const int unused = GetUnusedColId(ids, iOutlineTag);
        if (unused < 0) break;
        ids.push_back(std::to_string(unused));
        layout[Key("XCol%dWidth", i)] = PropertyValue::Integer(100);
        layout[Key("XCol%dId", i)] = PropertyValue::String(ids.back());
    }
    if (iSortingColumn > 0) {
        layout["XSort"] = PropertyValue::String(std::to_string(iSortingColumn));
        layout["XDesc"] = PropertyValue::Bool(iSortDescending);
    }
    return layout;
}

bool NBrowser::RestoreLayoutWithPrefix(const std::string& prefix, size_t tabIndex)
{
    QHeaderView* header = iBrowser2 ? iBrowser2->header() : nullptr;
    int shown = 0;
    if (header)
        for (int i = 0; i < header->count(); ++i)
            shown += header->isSectionHidden(i) ? 0 : 1;
    // Noted before the early returns, as GetLayoutWithPrefix needs the count even when nothing is
    // stored.
    iOutlineTag = shown;
    const PropertyValue::Array array = UserDefaults::Standard().Array(prefix + "Browser3");
    if (array.empty() || !array.back().IsDictionary()) {
        SortByColumnId(1, false);
        return false;
    }
    // A tab beyond the stored layouts takes the last one: with two stored, tab 4 uses entry 1.
    const PropertyValue& chosen = tabIndex < array.size() ? array[tabIndex] : array.back();
    if (!chosen.IsDictionary()) {
        SortByColumnId(1, false);
        return false;
    }
    const Dictionary& layout = chosen.AsDictionary();
    for (int i = 0; header && i < kColumnCount; ++i) {
        auto width = layout.find(Key("XCol%dWidth", i));
        auto id = layout.find(Key("XCol%dId", i));
        if (width == layout.end() || id == layout.end() || !id->second.IsString()) continue;
        // Ids start at one, so "3" is logical 2. Text that is no number gives 0 and then -1, which
        // the range check skips.
        const int logical = std::atoi(id->second.AsString().c_str()) - 1;
        if (logical < 0 || logical >= kColumnCount) continue;
        header->resizeSection(logical, static_cast<int>(width->second.AsReal()));
        // Looked up anew each time, since earlier moves shift positions. Slots are filled from the
        // left, and a move from further right leaves the settled ones in place.
        const int from = header->visualIndex(logical);
        if (from >= 0 && i < header->count()) header->moveSection(from, i);
    }
    auto sort = layout.find("XSort");
    auto desc = layout.find("XDesc");
    if (sort != layout.end() && desc != layout.end() && sort->second.IsString())
        SortByColumnId(std::atoi(sort->second.AsString().c_str()), desc->second.AsBool());
    else
        SortByColumnId(1, false);
    return true;
}

// With ids 1 and 3 and a maximum of 4 the answer is 2; -1 means that no id up to the maximum is
// free.
int NBrowser::GetUnusedColId(const std::vector<std::string>& ids, int maxColId)
{
    for (int i = 1; i <= maxColId; ++i)
        if (std::find(ids.begin(), ids.end(), std::to_string(i)) == ids.end()) return i;
    return -1;
}

// Keeps the low 32 bits only. 3725 gives 01:02:05; hours do not wrap at 24, so 90000 gives
// 25:00:00.
QString NBrowser::ConvertSizeToTime(int64_t seconds)
{
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(seconds & 0xffffffff));
    return QString::asprintf("%02d:%02d:%02d", value / 3600, (value % 3600) / 60, value % 60);
}

void NBrowser::QuickPreview()
{
    if (iDelegate) iDelegate->ViewFile();
}
