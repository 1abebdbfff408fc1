#pragma once
// NGridDelegate: the item delegate of a pane's outline. A tree view draws no
// grid of its own, so the delegate draws the lines of the outline's grid
// mask over each cell: 1 the vertical line at the cell's right edge, 2 the
// horizontal line along its bottom. A cell with a colour label (kColorDotRole)
// gets a dot of that colour before its icon and name.
#include <QStyledItemDelegate>

class NGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kVertical = 1;
    static constexpr int kHorizontal = 2;
    static constexpr int kColorDotRole = Qt::UserRole + 40;
    static constexpr int kDotSlot = 12; // the room the dot takes before the icon

    explicit NGridDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    int GridMask() const { return iMask; }
    void SetGridMask(int mask) { iMask = mask & (kVertical | kHorizontal); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    int iMask = 0;
};
