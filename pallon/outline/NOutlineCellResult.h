// The middle column: the state image between the two merge buttons. The
// buttons are painted and hit-tested here, with no widget per row; their
// hover state is the outline's (NOutline::HoverSide, HoverState).
#pragma once

#include "NOutlineCell.h"

class PALLON_EXPORT NOutlineCellResult : public NOutlineCell {
    Q_OBJECT
public:
    explicit NOutlineCellResult(NOutline* outline);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Button frames in a cell: btnSide 0 left, 1 right.
    static QRect ButtonRect(const QRect& cell, int btnSide);
    static QRect ImageRect(const QRect& cell);
    // The shown button at the point: 0 left, 1 right, -1 none.
    static int ButtonAt(const QRect& cell, const PLCellContent& content, const QPoint& point);
    // A button is shown when it has a hover image.
    static bool IsShown(const NHoverButton& button);
};
