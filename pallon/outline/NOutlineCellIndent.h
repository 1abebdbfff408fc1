// The two name columns: the node's level as indentation, the cell's own
// disclosure arrow, the entry's icon and its name.
#pragma once

#include "NOutlineCell.h"

class PALLON_EXPORT NOutlineCellIndent : public NOutlineCell {
    Q_OBJECT
public:
    explicit NOutlineCellIndent(NOutline* outline);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The container's offset from the cell's left edge for the index's level.
    double IndentationOf(const QModelIndex& index) const;
    // Where the arrow, icon and name go inside a cell.
    QRect ButtonRect(const QRect& cell, const QModelIndex& index) const;
    QRect IconRect(const QRect& cell, const QModelIndex& index) const;
};
