#pragma once
// The queue's rows as a tree for the task-list and logs outlines: top-level
// rows, and the children of batch parents. Group rows show no children.
#include <QAbstractItemModel>
#include <QStyledItemDelegate>

class NMTM;
class NMTMRow;

class NMTMModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column { kName = 0, kStatus, kProgress, kFromTo, kColumns };
    explicit NMTMModel(NMTM* manager, QObject* parent = nullptr);

    NMTMRow* RowAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    NMTM* iManager;
};

// Draws the progress column as a bar.
class NMTMProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
