/*
 * Paints a plain text cell: the model hands over a PLCellContent under ContentRole, and PaintText
 * draws it, taking the palette's text colour when the content has none.
 */
#include "NOutlineCell.h"

#include <QPainter>

#include "NOutline.h"
#include "NOutlineModel.h"

NOutlineCell::NOutlineCell(NOutline* outline) : QStyledItemDelegate(outline), iOutline(outline) {}

PLCellContent NOutlineCell::ContentOf(const QModelIndex& index)
{
    return index.data(NOutlineModel::ContentRole).value<PLCellContent>();
}

void NOutlineCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    PaintText(painter, option.rect.adjusted(4, 0, -4, 0), option.font, ContentOf(index));
}

QSize NOutlineCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return {QStyledItemDelegate::sizeHint(option, index).width(), iOutline->RowHeight()};
}

void NOutlineCell::PaintText(QPainter* painter, const QRect& rect, const QFont& font,
                             const PLCellContent& content) const
{
    // A column 8 pixels wide or less has no width left after paint's inset, so nothing is drawn.
    if (content.text.isEmpty() || rect.width() <= 0) return;
    painter->save();
    QFont shown = font;
    shown.setStrikeOut(content.strike);
    painter->setFont(shown);
    painter->setPen(content.iColor.isValid() ? content.iColor : iOutline->palette().color(QPalette::Text));
    // Measured with the same font that draws it; cutting in the middle keeps both the start and
    // the end of a long text readable.
    const QString text = QFontMetrics(shown).elidedText(content.text, Qt::ElideMiddle, rect.width());
    painter->drawText(rect, int(content.alignment), text);
    painter->restore();
}
