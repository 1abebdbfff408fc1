#pragma once
// NGridDelegate: the item delegate of a pane's outline. A tree view draws no
// grid of its own, so the delegate draws the lines of the outline's grid
// mask over each cell: 1 the vertical line at the cell's right edge, 2 the
// horizontal line along its bottom.
#include <QStyledItemDelegate>

class NGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kVertical = 1;
    static constexpr int kHorizontal = 2;

    explicit NGridDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    int GridMask() const { return iMask; }
    void SetGridMask(int mask) { iMask = mask & (kVertical | kHorizontal); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    int iMask = 0;
};
