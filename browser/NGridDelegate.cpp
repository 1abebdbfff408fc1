/*
 * Paints a cell in layers: the base class draws the content first, then the dot and the grid lines
 * go on top, so the cell's background cannot cover them.
 */
#include "browser/NGridDelegate.h"

#include <QPainter>

void NGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    const QColor dot = index.data(kColorDotRole).value<QColor>();
    if (dot.isValid()) {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(option.rect.left() + kDotSlot);
        QStyledItemDelegate::paint(painter, shifted, index);
        // The dot is 12 - 4 = 8 pixels wide and starts 2 pixels in, which leaves 2 pixels free
        // before the shifted content.
        const int size = kDotSlot - 4;
        const QRect circle(option.rect.left() + 2, option.rect.center().y() - size / 2, size, size);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(dot.darker(130), 1));
        painter->setBrush(dot);
        painter->drawEllipse(circle);
        painter->restore();
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }
    if (iMask == 0) return;
    const QRect r = option.rect;
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Mid), 0));
    if (iMask & kHorizontal) painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (iMask & kVertical) painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}
