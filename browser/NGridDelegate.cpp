#include "browser/NGridDelegate.h"

#include <QPainter>

void NGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (iMask == 0) return;
    const QRect r = option.rect;
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Mid), 0));
    if (iMask & kHorizontal) painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (iMask & kVertical) painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}
