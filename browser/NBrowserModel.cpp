#include "browser/NBrowserModel.h"

#include <QApplication>
#include <QPalette>

#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/Localization.h"

namespace {
// Numbers the rows of every loaded array (applying the filter), depth first.
void NumberRows(NFileBrowserRow* row)
{
    if (!row->iChildren)
        return;
    NRowArray* shown = row->Children();
    if (!shown)
        return;
    int i = 0;
    for (const NRowPtr& child : *shown) {
        child->iRowIndex = i++;
        NumberRows(child.get());
    }
}

void ExpandMarked(NTypeHeadOutline* view, NBrowserModel* model, NFileBrowserRow* row)
{
    NRowArray* shown = row->LoadedChildren();
    if (!shown)
        return;
    for (const NRowPtr& child : *shown) {
        if (child->iExpanded && child->iChildren) {
            view->setExpanded(model->IndexForRow(child.get()), true);
            ExpandMarked(view, model, child.get());
        }
    }
}

QString Text(const char* key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key));
}
}  // namespace

NBrowserModel::NBrowserModel(NFileBrowser* pane) : QAbstractItemModel(pane), iPane(pane), iDateHeader(Text("Date")) {}

NFileBrowserRow* NBrowserModel::RowForIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<NFileBrowserRow*>(index.internalPointer()) : iPane->RootRow();
}

QModelIndex NBrowserModel::IndexForRow(const NFileBrowserRow* row, int column) const
{
    if (!row || row->iRoot || !row->pParent)
        return QModelIndex();
    const NRowArray* shown = row->pParent->LoadedChildren();
    if (!shown || row->iRowIndex < 0 || row->iRowIndex >= static_cast<int>(shown->size())
        || (*shown)[row->iRowIndex].get() != row)
        return QModelIndex();
    return createIndex(row->iRowIndex, column, const_cast<NFileBrowserRow*>(row));
}

QModelIndex NBrowserModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= NBrowser::kColumnCount || row < 0)
        return QModelIndex();
    NFileBrowserRow* parentRow = RowForIndex(parent);
    const NRowArray* shown = parentRow ? parentRow->LoadedChildren() : nullptr;
    if (!shown || row >= static_cast<int>(shown->size()))
        return QModelIndex();
    return createIndex(row, column, (*shown)[row].get());
}

QModelIndex NBrowserModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    const NFileBrowserRow* row = static_cast<NFileBrowserRow*>(child.internalPointer());
    const NFileBrowserRow* parentRow = row->pParent;
    if (!parentRow || parentRow->iRoot)
        return QModelIndex();
    return createIndex(parentRow->iRowIndex, 0, const_cast<NFileBrowserRow*>(parentRow));
}

int NBrowserModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const NFileBrowserRow* row = RowForIndex(parent);
    const NRowArray* shown = row ? row->LoadedChildren() : nullptr;
    return shown ? static_cast<int>(shown->size()) : 0;
}

int NBrowserModel::columnCount(const QModelIndex&) const
{
    return NBrowser::kColumnCount;
}

bool NBrowserModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return true;
    if (parent.column() > 0)
        return false;
    return RowForIndex(parent)->iExpandable;
}

bool NBrowserModel::canFetchMore(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return false;
    const NFileBrowserRow* row = RowForIndex(parent);
    return row->iExpandable && !row->iChildren;
}

void NBrowserModel::fetchMore(const QModelIndex& parent)
{
    NFileBrowserRow* row = RowForIndex(parent);
    if (!row || row->iChildren)
        return;
    NRowArray* shown = row->Children();  // local rows load now; remote rows ask the pane
    if (!shown || shown->empty())
        return;
    int i = 0;
    for (const NRowPtr& child : *shown)
        child->iRowIndex = i++;
    beginInsertRows(parent, 0, static_cast<int>(shown->size()) - 1);
    endInsertRows();
}

QVariant NBrowserModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    NFileBrowserRow* row = static_cast<NFileBrowserRow*>(index.internalPointer());
    const FileInfoClass* record = row->iItemID();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case 0:
            return row->iName;
        case 1:
            return row->iSize;
        case 2:
            if (iPane->DateColumnType() == 1)
                return row->iDate;
            return record ? iPane->ConvertDateTime(record->iTime) : QString();
        case 3:
            NFileBrowser::PrepareItemKind(row, iPane->Type());
            return row->iKind;
        case 4:
            return row->iAttr;
        }
    } else if (role == Qt::DecorationRole && index.column() == 0) {
        if (!row->iIcon.isNull())
            return row->iIcon;
        return NFileBrowser::GetRemoteIcon(record);
    } else if (role == Qt::TextAlignmentRole && index.column() == 1) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    } else if (role == Qt::ForegroundRole && index.column() > 0) {
        return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
    }
    return QVariant();
}

bool NBrowserModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != 0 || !index.isValid())
        return false;
    NFileBrowserRow* row = RowForIndex(index);
    const QString name = value.toString();
    if (name.isEmpty() || name == row->iName)
        return false;
    NPaneDelegate* doc = iPane->Delegate();
    // The rename may list the folder again: the row is then gone, and the
    // new listing already holds the new name.
    const QPersistentModelIndex kept(index);
    if (!doc || !doc->ItemNameHasChanged(iPane, row, name.toStdString()))
        return false;  // refused or failed: the row keeps its old name
    if (kept.isValid() && RowForIndex(kept) == row) {
        row->iName = name;
        emit dataChanged(kept, kept);
    }
    return true;
}

QVariant NBrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return Text("BName");
    case 1:
        return Text("BSize");
    case 2:
        return iDateHeader;
    case 3:
        return Text("BKind");
    case 4:
        return Text("BPerm");
    }
    return QVariant();
}

Qt::ItemFlags NBrowserModel::flags(const QModelIndex& index) const
{
    // The list itself takes drops: onto its empty space and between rows
    // (the pane decides what it accepts).
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.column() == 0 && iPane->Editable())
        flags |= Qt::ItemIsEditable;
    if (!RowForIndex(index)->iExpandable)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

void NBrowserModel::Reload()
{
    beginResetModel();
    if (NFileBrowserRow* root = iPane->RootRow())
        NumberRows(root);
    endResetModel();
    if (NTypeHeadOutline* view = iPane->Browser())
        ExpandMarked(view, this, iPane->RootRow());
}

void NBrowserModel::RowChanged(const NFileBrowserRow* row)
{
    const QModelIndex first = IndexForRow(row, 0);
    if (first.isValid())
        emit dataChanged(first, IndexForRow(row, NBrowser::kColumnCount - 1));
}

void NBrowserModel::SetDateHeader(const QString& text)
{
    iDateHeader = text;
    emit headerDataChanged(Qt::Horizontal, 2, 2);
}
