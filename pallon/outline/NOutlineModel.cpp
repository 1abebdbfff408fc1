/*
 * Presents the module's filtered tree to the view without copying it: an index carries an NItem
 * pointer, and counts, children and cell contents are asked of the module on demand. The module's
 * iParentItem is the hidden root; it has no index and is passed to the module as a null item.
 * Going up through parent() needs the node's row, which comes from the iRows cache. Only Reload
 * empties that cache, so it has to follow a change of the tree or the filter.
 */
#include "NOutlineModel.h"

#include "NItem.h"
#include "NItemList.h"
#include "PLStrings.h"
#include "PallonModule.h"

namespace {
// The two sides mirror each other around the result column: model column 3 has identifier 0, and
// the names sit at the ends as 1 and 6.
constexpr int kIdentifiers[NOutlineModel::kColumns] = {1, 2, 3, 0, 4, 5, 6};
}

NOutlineModel::NOutlineModel(PallonModule* module, QObject* parent)
    : QAbstractItemModel(parent), iModule(module)
{
}

int NOutlineModel::Identifier(int column)
{
    return column >= 0 && column < kColumns ? kIdentifiers[column] : -1;
}

int NOutlineModel::ColumnOf(int identifier)
{
    for (int column = 0; column < kColumns; ++column)
        if (kIdentifiers[column] == identifier) return column;
    return -1;
}

NItem* NOutlineModel::ItemOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<NItem*>(index.internalPointer()) : nullptr;
}

QModelIndex NOutlineModel::IndexOf(NItem* item, int column) const
{
    if (!item || item == iModule->iParentItem) return {};
    const int row = RowOf(item);
    return row < 0 ? QModelIndex() : createIndex(row, column, item);
}

void NOutlineModel::Reload()
{
    beginResetModel();
    // The keys are raw node pointers, so they must not outlive the tree they came from.
    iRows.clear();
    endResetModel();
}

int NOutlineModel::RowOf(NItem* item) const
{
    const auto found = iRows.constFind(item);
    if (found != iRows.constEnd()) return *found;
    NItem* parent = item->iParent == iModule->iParentItem ? nullptr : item->iParent;
    const int count = iModule->NumberOfChildrenOfItem(parent);
    // One miss numbers the whole sibling list, so later lookups in it are single hash reads. A
    // node the filter hides is not in the list; it yields -1, which IndexOf turns into an invalid
    // index.
    for (int row = 0; row < count; ++row)
        iRows.insert(iModule->ChildOfItem(row, parent), row);
    return iRows.value(item, -1);
}

QModelIndex NOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 has children, the usual rule for Qt tree models; rowCount and hasChildren keep
    // to it too.
    if (row < 0 || column < 0 || column >= kColumns || (parent.isValid() && parent.column() != 0)) return {};
    NItem* child = iModule->ChildOfItem(row, ItemOf(parent));
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex NOutlineModel::parent(const QModelIndex& child) const
{
    NItem* item = ItemOf(child);
    if (!item || !item->iParent || item->iParent == iModule->iParentItem) return {};
    return IndexOf(item->iParent);
}

int NOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) return 0;
    if (!parent.isValid() && !iModule->iParentItem) return 0;
    return iModule->NumberOfChildrenOfItem(ItemOf(parent));
}

int NOutlineModel::columnCount(const QModelIndex&) const
{
    return kColumns;
}

bool NOutlineModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return rowCount(parent) > 0;
    // Answers by whether the node can be expanded, not by its row count, so a folder not yet
    // listed can still be opened and then fetched.
    return parent.column() == 0 && iModule->IsItemExpandable(ItemOf(parent));
}

bool NOutlineModel::canFetchMore(const QModelIndex& parent) const
{
    return PallonModule::NeedsListing(ItemOf(parent));
}

void NOutlineModel::fetchMore(const QModelIndex& parent)
{
    NItem* item = ItemOf(parent);
    if (!PallonModule::NeedsListing(item)) return;
    // List first, then announce the rows the filter shows.
    iModule->ListOneSided(item);
    // The new list is taken off the node again, so the view cannot see the rows before
    // beginInsertRows announces them.
    std::unique_ptr<NItemList> list = item->TakeChildren();
    const int count = list ? int(list->FilteredCountForModule(iModule)) : 0;
    // With no rows the range would be 0 to -1, which Qt does not accept, so the list is then put
    // back without a signal.
    if (count > 0) beginInsertRows(parent.siblingAtColumn(0), 0, count - 1);
    item->setIChildren(std::move(list));
    if (count > 0) endInsertRows();
}

QVariant NOutlineModel::data(const QModelIndex& index, int role) const
{
    NItem* item = ItemOf(index);
    if (!item) return {};
    switch (role) {
    case ContentRole:
        return QVariant::fromValue(iModule->ViewForTableColumn(Identifier(index.column()), item));
    case Qt::DisplayRole:
        return iModule->ViewForTableColumn(Identifier(index.column()), item).text;
    case Qt::ForegroundRole:
        return iModule->ViewForTableColumn(Identifier(index.column()), item).iColor;
    case Qt::TextAlignmentRole:
        return int(iModule->ViewForTableColumn(Identifier(index.column()), item).alignment);
    default:
        return {};
    }
}

QVariant NOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (Identifier(section)) {
    case 1:
    case 6:
        return PLLocalized(QStringLiteral("NameC"));
    case 2:
    case 5:
        return PLLocalized(QStringLiteral("SizeC"));
    case 3:
    case 4:
        return PLLocalized(QStringLiteral("DateC"));
    default:
        return QString();
    }
}

Qt::ItemFlags NOutlineModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int n = Identifier(index.column());
    // Drags start from the two name columns only.
    if (n == 1 || n == 6) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

Qt::DropActions NOutlineModel::supportedDragActions() const
{
    return Qt::CopyAction;
}
