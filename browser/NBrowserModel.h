#pragma once
// NBrowserModel: the item model of a pane's outline, over the pane's rows.
// Children are loaded lazily (fetchMore) when a folder row is expanded;
// columns 0 to 4 are the column identifiers "1" to "5".
#include <QAbstractItemModel>
#include <functional>
#include <unordered_map>
#include <vector>

#include "browser/NFileBrowserRow.h"

class NFileBrowser;
class NPaneIcons;

class NBrowserModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit NBrowserModel(NFileBrowser* pane);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Drag and drop (NBrowserDrag.cpp).
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    NFileBrowserRow* RowForIndex(const QModelIndex& index) const;
    QModelIndex IndexForRow(const NFileBrowserRow* row, int column = 0) const;
    // Rebuilds the view from the rows (a reload of the whole outline).
    void Reload();
    // change changes rows in place (removes, sorts, filters them). Until it
    // is done the view reads the rows as it was last told of them; then it is
    // told which rows went, which came (the filter applied anew) and how the
    // rest moved: no reset, so its selection, expanded rows and scroll
    // position stay.
    void ChangeRows(const std::function<void()>& change);
    // The parent's children become children (in their order). The view is
    // told which rows went, which came and how the rest moved, and that the
    // rows of changed changed: no reset, so its selection, expanded rows and
    // scroll position stay.
    void SetChildren(NFileBrowserRow* parent, NRowArray children,
                     const std::vector<const NFileBrowserRow*>& changed);
    // Redraws one row.
    void RowChanged(const NFileBrowserRow* row);
    void SetDateHeader(const QString& text);
    // The name cells' icons, thumbnails and colour labels.
    NPaneIcons* Icons() const { return iIcons; }

private:
    // The rows the view knows below row: held while they change, else loaded.
    const NRowArray* Shown(const NFileBrowserRow* row) const;
    // Holds what the view knows of row and of the loaded rows below it,
    // parents first.
    void Hold(NFileBrowserRow* row, std::vector<NFileBrowserRow*>& order);
    // Tells the view the steps below parent; returns the rows it held.
    NRowArray TellHeld(NFileBrowserRow* parent);
    // Tells the view the steps from shown to wanted below parentRow.
    void TellSteps(NFileBrowserRow* parentRow, const QModelIndex& parent, NRowArray& shown,
                   const NRowArray& wanted);
    void RemoveGoneRows(const QModelIndex& parent, NRowArray& shown, uint32_t stays);
    void InsertNewRows(const QModelIndex& parent, NRowArray& shown, const NRowArray& target, uint32_t known);
    // Reorders shown (reorder), keeping the persistent indexes on their rows.
    template <class Reorder>
    void MoveRows(const NFileBrowserRow* parentRow, NRowArray& shown, Reorder reorder);
    void TellChanged(const QModelIndex& parent, const std::vector<const NFileBrowserRow*>& changed);

    NFileBrowser* iPane;
    std::unordered_map<const NFileBrowserRow*, NRowArray> iHeld;
    QString iDateHeader;
    NPaneIcons* iIcons;
};
