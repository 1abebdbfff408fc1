/*
 * Paints a cell wholly from the roles of its index, without the base delegate's painting. The
 * order matters: the background comes first, then the selection lines, the image and the text,
 * each over what is already there.
 */
#include "NTableCell.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>

#include "NTableView.h"

void NTableCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QRect frame = option.rect;
    const QVariant background = index.data(Qt::BackgroundRole);
    const QColor fill =
        background.isValid() ? background.value<QColor>() : option.palette.color(QPalette::Base);
    painter->fillRect(frame.adjusted(0, 0, 0, 1), fill);
    if (option.state & QStyle::State_Selected) {
        painter->setPen(NTableView::SelectionFrameColor());
        painter->drawLine(frame.left(), frame.top() - 1, frame.right(), frame.top() - 1);
        painter->drawLine(frame.left(), frame.bottom(), frame.right(), frame.bottom());
    }
    const QVariant image = index.data(Qt::DecorationRole);
    if (image.canConvert<QPixmap>()) {
        const QPixmap pixmap = image.value<QPixmap>();
        if (!pixmap.isNull()) {
            // The device-independent size keeps a high-resolution pixmap at its logical size.
            // Width and height are limited separately, so a large image is squeezed, not cropped:
            // 32 by 16 in a cell of 22 by 18 is drawn 22 by 16.
            const QSize size = pixmap.deviceIndependentSize().toSize().boundedTo(frame.size());
            QRect target(QPoint(0, 0), size);
            target.moveCenter(frame.center());
            painter->drawPixmap(target, pixmap);
        }
    }
    // The tool pads the left half with blanks: they are not elided.
    QString text = index.data(Qt::DisplayRole).toString();
    // Trailing blanks would count in the measured width and could bring an ellipsis to a short
    // text. Leading blanks stay, which keeps indentation.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    if (!text.isEmpty()) {
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        const QRect textFrame = frame.adjusted(3, 0, -3, 1);
        painter->drawText(textFrame, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, textFrame.width()));
    }
    painter->restore();
}
