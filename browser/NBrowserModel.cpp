/*
 * Presents a pane's tree of file rows to Qt views and turns list changes into remove, insert, move
 * and data-changed signals, so selection and open folders can survive an update. An index carries
 * a raw pointer to its row, and the row's iRowIndex must match its place in the list the view
 * currently knows. Lookups go through Shown, which gives the copy held during a bulk change, or
 * else the loaded list. SetChildren updates one folder, ChangeRows brackets a change to the whole
 * tree, and both feed TellSteps. Reload resets everything and then opens the marked folders again.
 */
#include "browser/NBrowserModel.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>

#include "browser/NFileBrowser.h"
#include "browser/NGridDelegate.h"
#include "browser/NPaneDelegate.h"
#include "browser/NPaneIcons.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "NFormat.h"

using tarvo::foundation::UserDefaults;

namespace {
// Numbers the rows of every loaded array (applying the filter), depth first.
void NumberRows(NFileBrowserRow* row)
{
    // Stops at folders that were never loaded, because Children() could start a listing just to
    // number rows.
    if (!row->iChildren) return;
    NRowArray* shown = row->Children();
    if (!shown) return;
    int i = 0;
    for (const NRowPtr& child : *shown) {
        child->iRowIndex = i++;
        NumberRows(child.get());
    }
}

// Opens a parent before its descendants. A marked row whose children are not loaded is skipped,
// since expanding it would make the view fetch them.
void ExpandMarked(NTypeHeadOutline* view, NBrowserModel* model, NFileBrowserRow* row)
{
    NRowArray* shown = row->LoadedChildren();
    if (!shown) return;
    for (const NRowPtr& child : *shown) {
        if (child->iExpanded && child->iChildren) {
            view->setExpanded(model->IndexForRow(child.get()), true);
            ExpandMarked(view, model, child.get());
        }
    }
}

// More separate runs of rows than this are told as one move and one block.
constexpr size_t kMaxRuns = 32;

// Restores iRowIndex from position from to the end; rows before that position must already be
// numbered correctly.
void Number(NRowArray& rows, size_t from)
{
    for (size_t i = from; i < rows.size(); ++i)
        rows[i]->iRowIndex = static_cast<int>(i);
}

// Gives a fresh value per call, so a pass can tag rows without first clearing the tags of an
// earlier pass.
uint32_t NextMark()
{
    static uint32_t mark = 0;
    return ++mark;
}

// The runs [first, last) of consecutive positions below n for which in(i).
template <class In> std::vector<std::pair<size_t, size_t>> Runs(size_t n, In in)
{
    // For n = 6 with in(i) true at 1, 2 and 4, the result is [1, 3) and [4, 5). The runs come out
    // ascending and never touch, which the callers rely on when they work through them by
    // position.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < n; ++i) {
        if (!in(i)) continue;
        if (!runs.empty() && runs.back().second == i)
            runs.back().second = i + 1;
        else
            runs.emplace_back(i, i + 1);
    }
    return runs;
}
} // namespace

NBrowserModel::NBrowserModel(NFileBrowser* pane)
    : QAbstractItemModel(pane), iPane(pane), iDateHeader(L("Date")), iIcons(new NPaneIcons(pane, this))
{
}

NFileBrowserRow* NBrowserModel::RowForIndex(const QModelIndex& index) const
{
    // An invalid index stands for the root, which may be null when the pane has no root row.
    return index.isValid() ? static_cast<NFileBrowserRow*>(index.internalPointer()) : iPane->RootRow();
}

QModelIndex NBrowserModel::IndexForRow(const NFileBrowserRow* row, int column) const
{
    // The root and detached rows have no index of their own.
    if (!row || row->iRoot || !row->pParent) return QModelIndex();
    const NRowArray* shown = Shown(row->pParent);
    // iRowIndex is checked against the list, not trusted: a row that is filtered out, gone or not
    // yet numbered yields an invalid index. Callers use this as their test for whether a row is in
    // view.
    if (!shown || row->iRowIndex < 0 || row->iRowIndex >= static_cast<int>(shown->size()) ||
        (*shown)[row->iRowIndex].get() != row)
        return QModelIndex();
    return createIndex(row->iRowIndex, column, const_cast<NFileBrowserRow*>(row));
}

QModelIndex NBrowserModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= NBrowser::kColumnCount || row < 0) return QModelIndex();
    NFileBrowserRow* parentRow = RowForIndex(parent);
    const NRowArray* shown = parentRow ? Shown(parentRow) : nullptr;
    if (!shown || row >= static_cast<int>(shown->size())) return QModelIndex();
    return createIndex(row, column, (*shown)[row].get());
}

QModelIndex NBrowserModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) return QModelIndex();
    const NFileBrowserRow* row = static_cast<NFileBrowserRow*>(child.internalPointer());
    const NFileBrowserRow* parentRow = row->pParent;
    // Top-level rows report an invalid parent because the root itself is not shown.
    if (!parentRow || parentRow->iRoot) return QModelIndex();
    return createIndex(parentRow->iRowIndex, 0, const_cast<NFileBrowserRow*>(parentRow));
}

int NBrowserModel::rowCount(const QModelIndex& parent) const
{
    // Children hang under column 0 alone, as Qt's tree models do.
    if (parent.column() > 0) return 0;
    const NFileBrowserRow* row = RowForIndex(parent);
    const NRowArray* shown = row ? Shown(row) : nullptr;
    return shown ? static_cast<int>(shown->size()) : 0;
}

int NBrowserModel::columnCount(const QModelIndex&) const
{
    return NBrowser::kColumnCount;
}

bool NBrowserModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return true;
    if (parent.column() > 0) return false;
    // Answers from the flag without loading, so an unopened folder can still show its expander.
    return RowForIndex(parent)->iExpandable;
}

bool NBrowserModel::canFetchMore(const QModelIndex& parent) const
{
    if (!parent.isValid()) return false;
    const NFileBrowserRow* row = RowForIndex(parent);
    // A loaded but empty folder has iChildren set and is therefore not fetched again.
    return row->iExpandable && !row->iChildren;
}

void NBrowserModel::fetchMore(const QModelIndex& parent)
{
    NFileBrowserRow* row = RowForIndex(parent);
    if (!row || row->iChildren) return;
    NRowArray* shown = row->Children(); // local rows load now; remote rows ask the pane
    // No list or an empty one is announced with no signal, as the last position would be -1. Three
    // loaded rows are told as 0 to 2.
    if (!shown || shown->empty()) return;
    int i = 0;
    for (const NRowPtr& child : *shown)
        child->iRowIndex = i++;
    beginInsertRows(parent, 0, static_cast<int>(shown->size()) - 1);
    endInsertRows();
}

QVariant NBrowserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    NFileBrowserRow* row = static_cast<NFileBrowserRow*>(index.internalPointer());
    const FileInfoClass* record = row->iItemID();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case 0:
            return row->iName;
        case 1:
            return row->iSize;
        case 2:
            // Date type 1 uses the text stored in the row; other types format the record's time,
            // and a row without a record stays blank.
            if (iPane->DateColumnType() == 1) return row->iDate;
            return record ? iPane->ConvertDateTime(record->iTime) : QString();
        case 3:
            // Runs before iKind is read, each time this cell is asked for.
            NFileBrowser::PrepareItemKind(row, iPane->Type());
            return row->iKind;
        case 4:
            return row->iAttr;
        }
    } else if (role == Qt::DecorationRole && index.column() == 0) {
        return iIcons->IconFor(row);
    } else if (role == NGridDelegate::kColorDotRole && index.column() == 0) {
        // The label shows as a dot before the name ("colorTags" 2).
        iIcons->IconFor(row);
        // The dot needs both a valid colour and the setting at 2; otherwise the role returns an
        // empty value.
        if (row->iColor.isValid() && UserDefaults::Standard().Integer("colorTags", 2) == 2)
            return row->iColor;
    } else if (role == Qt::ForegroundRole && index.column() == 0 && record) {
        const QColor color = NPaneIcons::TextColorFor(record->iAttrib);
        if (color.isValid()) return color;
    } else if (role == Qt::TextAlignmentRole && index.column() == 1) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    } else if (role == Qt::ForegroundRole && index.column() > 0) {
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    }
    return QVariant();
}

bool NBrowserModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != 0 || !index.isValid()) return false;
    NFileBrowserRow* row = RowForIndex(index);
    const QString name = value.toString();
    // An unchanged name counts as no edit unless the pane reports that editing was accepted for
    // this row. TakeEditingAccepted is asked just in that case, because of the short circuit.
    if (name.isEmpty() || (name == row->iName && !iPane->TakeEditingAccepted(row))) return false;
    NPaneDelegate* doc = iPane->Delegate();
    // The rename may list the folder again: the row is then gone, and the
    // new listing already holds the new name.
    const QPersistentModelIndex kept(index);
    if (!doc || !doc->ItemNameHasChanged(iPane, row, name.toStdString()))
        return false; // refused or failed: the row keeps its old name
    // The row pointer is compared but not followed until the persistent index proves that the same
    // row is still in the model.
    if (kept.isValid() && RowForIndex(kept) == row) {
        row->iName = name;
        emit dataChanged(kept, kept);
    }
    return true;
}

QVariant NBrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    switch (section) {
    case 0:
        return L("BName");
    case 1:
        return L("BSize");
    case 2:
        return iDateHeader;
    case 3:
        return L("BKind");
    case 4:
        return L("BPerm");
    }
    return QVariant();
}

Qt::ItemFlags NBrowserModel::flags(const QModelIndex& index) const
{
    // The list itself takes drops: onto its empty space and between rows
    // (the pane decides what it accepts).
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.column() == 0 && iPane->Editable()) flags |= Qt::ItemIsEditable;
    // Lets views skip asking for children of plain rows.
    if (!RowForIndex(index)->iExpandable) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

void NBrowserModel::Reload()
{
    beginResetModel();
    // Numbering happens inside the reset, so the view's first questions afterwards already find
    // matching positions.
    if (NFileBrowserRow* root = iPane->RootRow()) NumberRows(root);
    endResetModel();
    // A reset makes the view forget what was open; the iExpanded marks bring it back.
    if (NTypeHeadOutline* view = iPane->Browser()) ExpandMarked(view, this, iPane->RootRow());
}

// Replaces one folder's rows and tells the view the difference. The order matters: copy what the
// view knows, store the new list, apply the filter, then play the steps on the copy while the
// parent shows from it. The copy also keeps the old rows alive until their removal is told.
void NBrowserModel::SetChildren(NFileBrowserRow* parent, NRowArray children,
                                const std::vector<const NFileBrowserRow*>& changed)
{
    if (!parent->iChildren) parent->iChildren = std::make_shared<NRowArray>();
    // What the view knows now; the parent shows from this copy until the view
    // has been told every step.
    const NRowArray* known = parent->LoadedChildren();
    // The shortcut holds only when the view reads the unfiltered list directly and no filter is
    // set; otherwise equal lists could still show differently.
    if (known == parent->iChildren.get() && iPane->iFilterString().isEmpty() && *known == children) {
        TellChanged(parent->iRoot ? QModelIndex() : IndexForRow(parent),
                    changed); // the same rows in the same order
        return;
    }
    auto shown = std::make_shared<NRowArray>(known ? *known : NRowArray());
    *parent->iChildren = std::move(children); // in place: the root shares it
    NRowArray* target = parent->Children();   // the filter applied
    const bool filtered = parent->iFilteredChildren != nullptr;
    const bool inView = parent->iRoot || IndexForRow(parent).isValid();
    // A folder out of view gets no signals, but its rows are numbered so that their indexes work
    // once it appears.
    if (!inView || !target) {
        if (target) Number(*target, 0);
        return;
    }
    const QModelIndex parentIndex = parent->iRoot ? QModelIndex() : IndexForRow(parent);
    // Copied before iFilteredChildren is replaced, because target may point into the very list
    // that assignment releases.
    const NRowArray wanted = *target;
    parent->iFilteredChildren = shown;
    TellSteps(parent, parentIndex, *shown, wanted);
    // By now the stepped copy equals the wanted list. It stays as the filtered list if there was
    // one; otherwise it is dropped and the parent shows iChildren again.
    if (filtered)
        parent->iFilteredChildren = shown;
    else
        parent->iFilteredChildren.reset();
    TellChanged(parentIndex, changed);
}

// Turns shown into wanted in three phases: remove, insert, reorder. With A B C D shown and D B E
// wanted, A and C go, leaving B D. The kept rows are out of order, so E is appended, giving B D E,
// and one move makes D B E. Two marks replace searches: rows lacking the first are gone, and
// wanted rows lacking the second are new.
void NBrowserModel::TellSteps(NFileBrowserRow* parentRow, const QModelIndex& parent, NRowArray& shown,
                              const NRowArray& wanted)
{
    const uint32_t stays = NextMark();
    for (const NRowPtr& row : wanted)
        row->iModelMark = stays;
    RemoveGoneRows(parent, shown, stays);
    const uint32_t knownMark = NextMark();
    for (const NRowPtr& row : shown)
        row->iModelMark = knownMark;
    InsertNewRows(parent, shown, wanted, knownMark);
    // Both lists now hold the same rows, so what remains can only be a difference in order.
    if (shown != wanted) MoveRows(parentRow, shown, [&] { shown = wanted; });
}

const NRowArray* NBrowserModel::Shown(const NFileBrowserRow* row) const
{
    // During ChangeRows a folder not yet told answers from its held copy, so the view keeps seeing
    // the state it was last told about.
    if (!iHeld.empty())
        if (const auto held = iHeld.find(row); held != iHeld.end()) return &held->second;
    return row->LoadedChildren();
}

// Runs a change that may rewrite many folders at once. The copies are taken first, so the view
// sees the old tree while change() works, and each held folder is then told its own difference.
void NBrowserModel::ChangeRows(const std::function<void()>& change)
{
    std::vector<NFileBrowserRow*> order;
    if (NFileBrowserRow* root = iPane->RootRow()) Hold(root, order);
    change();
    // The rows that went stay alive until the rows below them were told.
    std::vector<NRowArray> gone;
    gone.reserve(order.size());
    // Parents come before their children in order. The returned lists keep removed rows alive,
    // since order still holds raw pointers to rows further down.
    for (NFileBrowserRow* parent : order)
        gone.push_back(TellHeld(parent));
    iHeld.clear();
    if (NTypeHeadOutline* view = iPane->Browser()) ExpandMarked(view, this, iPane->RootRow());
}

void NBrowserModel::Hold(NFileBrowserRow* row, std::vector<NFileBrowserRow*>& order)
{
    const NRowArray* shown = row->LoadedChildren();
    // Folders that are not loaded have nothing to compare later. A row already held is not entered
    // twice.
    if (!shown || !row->iChildren || !iHeld.emplace(row, *shown).second) return;
    order.push_back(row);
    // Rows the filter hides too: the new filter may show them.
    for (const NRowPtr& child : *row->iChildren)
        Hold(child.get(), order);
}

NRowArray NBrowserModel::TellHeld(NFileBrowserRow* parent)
{
    // Its parent was told first: a row gone from the view took its rows along.
    const bool inView = parent->iRoot || IndexForRow(parent).isValid();
    // A folder that has left the tree is not asked for its children. One that is hidden but still
    // in the tree is, so its list can be numbered.
    NRowArray* target = parent->iChildren && (inView || !parent->LeftTree()) ? parent->Children() : nullptr;
    auto held = iHeld.find(parent);
    // Copied because TellSteps edits the held list in place and would drop the last references to
    // removed rows.
    NRowArray rows = held->second;
    if (inView) {
        // Rows unloaded by the change went with all their rows.
        const NRowArray wanted = target ? *target : NRowArray();
        TellSteps(parent, parent->iRoot ? QModelIndex() : IndexForRow(parent), held->second, wanted);
    } else if (target) {
        Number(*target, 0);
    }
    // From here Shown reads the live list, so folders below find their parent's new positions.
    iHeld.erase(held);
    return rows;
}

void NBrowserModel::RemoveGoneRows(const QModelIndex& parent, NRowArray& shown, uint32_t stays)
{
    // Anything without the stays mark is missing from the wanted list.
    const auto runs = Runs(shown.size(), [&](size_t i) { return shown[i]->iModelMark != stays; });
    if (runs.empty()) return;
    if (runs.size() > kMaxRuns) {
        // The rows that stay move to the front first; the rest goes at once.
        const NFileBrowserRow* parentRow = RowForIndex(parent);
        // For rows marked keep, gone, keep, gone, the partition gives keep, keep, gone, gone; kept
        // becomes 2 and rows 2 to 3 go in one removal. The partition is stable, so the surviving
        // rows hold their order.
        MoveRows(parentRow, shown, [&] {
            std::stable_partition(shown.begin(), shown.end(),
                                  [stays](const NRowPtr& r) { return r->iModelMark == stays; });
        });
        size_t kept = 0;
        while (kept < shown.size() && shown[kept]->iModelMark == stays)
            ++kept;
        beginRemoveRows(parent, static_cast<int>(kept), static_cast<int>(shown.size()) - 1);
        shown.resize(kept);
        endRemoveRows();
        return;
    }
    // Goes from the last run to the first, so the positions of runs still to come stay true. With
    // A to F and runs [1, 3) and [4, 5), E goes first, then B and C, leaving A D F.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        beginRemoveRows(parent, static_cast<int>(run->first), static_cast<int>(run->second) - 1);
        shown.erase(shown.begin() + static_cast<ptrdiff_t>(run->first),
                    shown.begin() + static_cast<ptrdiff_t>(run->second));
        Number(shown, run->first);
        endRemoveRows();
    }
}

void NBrowserModel::InsertNewRows(const QModelIndex& parent, NRowArray& shown, const NRowArray& target,
                                  uint32_t known)
{
    const auto runs = Runs(target.size(), [&](size_t i) { return target[i]->iModelMark != known; });
    if (runs.empty()) return;
    // The known rows in the target's order: the new ones go straight to
    // their places.
    bool sameOrder = runs.size() <= kMaxRuns;
    // Walks the target with k counting through shown; one known row out of step is enough to rule
    // out direct insertion.
    for (size_t i = 0, k = 0; sameOrder && i < target.size(); ++i)
        if (target[i]->iModelMark == known) sameOrder = k < shown.size() && shown[k++] == target[i];
    if (!sameOrder) {
        // At the end, in one block; the move to their places follows.
        NRowArray added;
        for (const NRowPtr& row : target)
            if (row->iModelMark != known) added.push_back(row);
        const size_t at = shown.size();
        beginInsertRows(parent, static_cast<int>(at), static_cast<int>(at + added.size()) - 1);
        shown.insert(shown.end(), added.begin(), added.end());
        Number(shown, at);
        endInsertRows();
        return;
    }
    // Goes from the first run up, so everything before a run is already in place and its target
    // position is also its position in shown. From A B to A X B Y, X goes in at 1 and then Y at 3.
    for (const auto& [first, last] : runs) {
        beginInsertRows(parent, static_cast<int>(first), static_cast<int>(last) - 1);
        shown.insert(shown.begin() + static_cast<ptrdiff_t>(first),
                     target.begin() + static_cast<ptrdiff_t>(first),
                     target.begin() + static_cast<ptrdiff_t>(last));
        Number(shown, first);
        endInsertRows();
    }
}

template <class Reorder>
void NBrowserModel::MoveRows(const NFileBrowserRow* parentRow, NRowArray& shown, Reorder reorder)
{
    // Must come before the list of persistent indexes is read, because views may save their state
    // as new persistent indexes in answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    reorder();
    Number(shown, 0);
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        auto* row = static_cast<NFileBrowserRow*>(index.internalPointer());
        // The list covers the whole model; indexes under other parents pass through unchanged.
        if (row->pParent != parentRow) {
            to.append(index);
            continue;
        }
        const size_t at = static_cast<size_t>(row->iRowIndex);
        // The row pointer finds the new place through the fresh number. A row that is not there
        // gets an invalid index, which ends its persistent index.
        to.append(at < shown.size() && shown[at].get() == row
                      ? createIndex(row->iRowIndex, index.column(), row)
                      : QModelIndex());
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Announces changed rows directly under parent; hidden rows and rows of other folders drop out.
// Rows 7, 3, 4 and 4 become 3, 4, 7 and are told as 3 to 4 and 7 to 7. The runs here include their
// last row, unlike those from Runs.
void NBrowserModel::TellChanged(const QModelIndex& parent, const std::vector<const NFileBrowserRow*>& changed)
{
    std::vector<size_t> rows;
    rows.reserve(changed.size());
    for (const NFileBrowserRow* row : changed)
        if (const QModelIndex index = IndexForRow(row); index.isValid() && index.parent() == parent)
            rows.push_back(static_cast<size_t>(index.row()));
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const NRowArray* shown = Shown(RowForIndex(parent));
    auto tell = [&](size_t first, size_t last) {
        emit dataChanged(
            createIndex(static_cast<int>(first), 0, (*shown)[first].get()),
            createIndex(static_cast<int>(last), NBrowser::kColumnCount - 1, (*shown)[last].get()));
    };
    std::vector<std::pair<size_t, size_t>> runs; // first and last row of each run
    for (size_t at : rows) {
        if (!runs.empty() && runs.back().second + 1 == at)
            runs.back().second = at;
        else
            runs.emplace_back(at, at);
    }
    if (runs.size() > kMaxRuns) {
        // One wide range replaces many signals, at the cost of also refreshing unchanged rows in
        // between.
        tell(rows.front(), rows.back());
        return;
    }
    for (const auto& [first, last] : runs)
        tell(first, last);
}

void NBrowserModel::RowChanged(const NFileBrowserRow* row)
{
    const QModelIndex first = IndexForRow(row, 0);
    // A row that is not in view has no valid index and causes no signal.
    if (first.isValid()) emit dataChanged(first, IndexForRow(row, NBrowser::kColumnCount - 1));
}

void NBrowserModel::SetDateHeader(const QString& text)
{
    iDateHeader = text;
    // Views keep the old title until told; section 2 is the date column.
    emit headerDataChanged(Qt::Horizontal, 2, 2);
}
