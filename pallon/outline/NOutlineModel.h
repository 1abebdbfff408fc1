// The outline's model: NItem rows read through the module's filtered child
// lists, seven columns with the identifiers "1", "2", "3", "0", "4", "5",
// "6". One-sided folders are listed when first expanded (fetchMore).
#pragma once

#include <QAbstractItemModel>
#include <QHash>

#include "PallonExport.h"

class NItem;
class PallonModule;

class PALLON_EXPORT NOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { ContentRole = Qt::UserRole + 1 };
    static constexpr int kColumns = 7;

    explicit NOutlineModel(PallonModule* module, QObject* parent = nullptr);

    // The column identifier at a model column (as laid out), and back.
    static int Identifier(int column);
    static int ColumnOf(int identifier);

    NItem* ItemOf(const QModelIndex& index) const;
    QModelIndex IndexOf(NItem* item, int column = 0) const;
    // Forgets every row and reads the module's tree again.
    void Reload();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    int RowOf(NItem* item) const;

    PallonModule* iModule;
    // Row of a node in its parent's filtered list, filled per list on first need.
    mutable QHash<const NItem*, int> iRows;
};
