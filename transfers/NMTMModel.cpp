/*
 * Presents the manager's rows to Qt item views without keeping a copy of them. Each index carries
 * a raw row pointer that RowAt reads back, so an index is good only while the manager owns that
 * row. After a change of the rows or their order the manager must emit RowsChanged, which resets
 * the views and drops their old pointers; RowsUpdated just has the existing rows drawn again. The
 * progress delegate draws the number that data returns for its column.
 */
#include "NMTMModel.h"

#include <QApplication>
#include <QPainter>

#include "NMTM.h"

namespace {

int IndexIn(const std::vector<std::unique_ptr<NMTMRow>>& rows, const NMTMRow* row)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == row) return static_cast<int>(i);
    return -1;
}

// Tests the kind before calling Children, because on a group that call would build a row for every
// file.
const std::vector<std::unique_ptr<NMTMRow>>* ChildrenOf(NMTMRow* row)
{
    if (row == nullptr || row->iItemKind != MTM_ITEM_PARENT) return nullptr;
    return &row->Children();
}

QString StateText(const NMTMRow* row)
{
    return row->pSize;
}

} // namespace

NMTMModel::NMTMModel(NMTM* manager, QObject* parent) : QAbstractItemModel(parent), iManager(manager)
{
    connect(manager, &NMTM::RowsChanged, this, [this] {
        // The model holds no rows of its own, so nothing happens between begin and end; the reset
        // makes the views ask for everything again.
        beginResetModel();
        endResetModel();
    });
    connect(manager, &NMTM::RowsUpdated, this, [this] {
        const int rows = rowCount();
        if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, kColumns - 1));
        // dataChanged covers siblings under one parent, so the children of each batch parent need
        // a signal of their own.
        for (int i = 0; i < rows; ++i) {
            const QModelIndex top = index(i, 0);
            const int children = rowCount(top);
            if (children > 0) emit dataChanged(index(0, 0, top), index(children - 1, kColumns - 1, top));
        }
    });
}

NMTMRow* NMTMModel::RowAt(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<NMTMRow*>(index.internalPointer()) : nullptr;
}

QModelIndex NMTMModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= kColumns) return {};
    if (!parent.isValid()) {
        const auto& nodes = iManager->Nodes();
        return row < static_cast<int>(nodes.size()) ? createIndex(row, column, nodes[row].get())
                                                    : QModelIndex();
    }
    const auto* children = ChildrenOf(RowAt(parent));
    if (children == nullptr || row >= static_cast<int>(children->size())) return {};
    return createIndex(row, column, (*children)[row].get());
}

QModelIndex NMTMModel::parent(const QModelIndex& child) const
{
    NMTMRow* row = RowAt(child);
    // A null iParent marks a top-level row. A parent that has left the manager's list also gives
    // an invalid index.
    if (row == nullptr || row->iParent == nullptr) return {};
    const int at = IndexIn(iManager->Nodes(), row->iParent);
    return at < 0 ? QModelIndex() : createIndex(at, 0, row->iParent);
}

int NMTMModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return static_cast<int>(iManager->Nodes().size());
    // By Qt's convention only column 0 of a row has children.
    if (parent.column() != 0) return 0;
    const auto* children = ChildrenOf(RowAt(parent));
    return children != nullptr ? static_cast<int>(children->size()) : 0;
}

int NMTMModel::columnCount(const QModelIndex&) const
{
    return kColumns;
}

QVariant NMTMModel::data(const QModelIndex& index, int role) const
{
    NMTMRow* row = RowAt(index);
    if (row == nullptr) return {};
    if (role == Qt::ToolTipRole)
        return row->pName + QStringLiteral("\n") + row->pFrom + QStringLiteral("\n") + row->pTo;
    if (role == Qt::UserRole) return row->State();
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case kName:
        return row->pName;
    case kStatus:
        return StateText(row);
    case kProgress:
        return row->pProgress;
    case kFromTo:
        return row->FromTo();
    default:
        return {};
    }
}

QVariant NMTMModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case kName:
        return tr("Name");
    case kStatus:
        return tr("Status");
    case kProgress:
        return tr("Progress");
    case kFromTo:
        return tr("From and to");
    default:
        return {};
    }
}

void NMTMProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(2, 3, -2, -3);
    bar.minimum = 0;
    bar.maximum = 100;
    // The fraction is cut, not rounded: 99.9 shows as 99%, so 100% appears only at the full value.
    bar.progress = static_cast<int>(index.data(Qt::DisplayRole).toDouble());
    bar.textVisible = true;
    bar.text = QStringLiteral("%1%").arg(bar.progress);
    bar.state = option.state | QStyle::State_Horizontal;
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
}
