/*
 * Draws list rows made of an icon and one or two lines of text, and separator rows with an
 * optional caption. paint() sends rows marked by kSeparatorRole to NSeparatorCell::Draw; for the
 * others it lets the style draw the background, then places the icon and hands the remaining
 * rectangle to DrawText. The Metrics given at construction shift and size these parts.
 * updateEditorGeometry uses the same ones, so the editor opens over the text of a row with an
 * icon.
 */
#include "addressbook/ImageAndTextCell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

#include "NAppHelp.h"

ImageAndTextCell::ImageAndTextCell(Metrics metrics, QObject* parent)
    : QStyledItemDelegate(parent), iMetrics(metrics)
{
}

QColor ImageAndTextCell::FirstLineColour(const QPalette& palette, bool highlighted)
{
    return highlighted ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
}

QColor ImageAndTextCell::SecondLineColour(const QPalette& palette, bool highlighted, bool dark)
{
    // Selection comes before the dark test: a selected row's second line takes the highlight text
    // colour in either mode.
    if (highlighted) return palette.color(QPalette::HighlightedText);
    return dark ? QColor(Qt::lightGray) : QColor(Qt::gray);
}

// Cuts the icon's slice off the left, then shifts and shortens what is left. With Group() and an
// icon, a row 22 high gives a slice of 20 + 3 = 23, a left edge 23 + 8 = 31 in, a top 1 lower and
// a height of 22 - 4 = 18. A negative kTextHeightAdjust, as in Server(), makes the rectangle
// taller.
QRect ImageAndTextCell::titleRectForBounds(const QRect& bounds, bool hasImage) const
{
    const int slice = (hasImage ? int(iMetrics.kIconImageSize) : 0) + 3;
    QRect rest = bounds.adjusted(slice, 0, 0, 0);
    rest.translate(int(iMetrics.kTextOriginXOffset), int(iMetrics.kTextOriginYOffset));
    rest.setHeight(rest.height() - int(iMetrics.kTextHeightAdjust));
    return rest;
}

void ImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    const bool hasImage = !index.data(Qt::DecorationRole).value<QIcon>().isNull();
    editor->setGeometry(titleRectForBounds(option.rect, hasImage));
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QVariant height = index.data(kRowHeightRole);
    if (height.isValid()) size.setHeight(height.toInt());
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    size.setWidth(size.width() + 3 + (icon.isNull() ? 0 : int(iMetrics.kIconImageSize)));
    return size;
}

void ImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    // Separators leave before the style draws, so they get no selection background.
    if (index.data(kSeparatorRole).toBool()) {
        NSeparatorCell::Draw(painter, option.rect, index.data(kSeparatorTextRole).toString());
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool highlighted = opt.state & QStyle::State_Selected;
    // The background and the selection, as the style draws them.
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    QStyleOptionViewItem background = opt;
    // Text and icon are blanked in a copy, so the style paints just the backdrop and opt keeps its
    // values for the drawing below.
    background.text.clear();
    background.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, opt.widget);

    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QString text = index.data(Qt::DisplayRole).toString();
    if (icon.isNull() && text.isEmpty()) return;
    QRect rest = opt.rect;
    if (!icon.isNull()) {
        const int size = int(iMetrics.kIconImageSize);
        const int slice = size + 3;
        // Centred vertically, then lifted by kImageOriginYOffset; the -1 of Server() lowers it
        // instead, so in a row 30 high the icon starts (30 - 22) / 2 + 1 = 5 below the top.
        const QRect image(opt.rect.x() + int(iMetrics.kImageOriginXOffset),
                          opt.rect.y() + (opt.rect.height() - size) / 2 - int(iMetrics.kImageOriginYOffset),
                          size, size);
        icon.paint(painter, image, Qt::AlignCenter, highlighted ? QIcon::Selected : QIcon::Normal);
        rest.setLeft(opt.rect.x() + slice);
    } else if (!text.contains('\n')) {
        // A group cell without icon: the text is centred vertically.
        const int textHeight = QFontMetrics(opt.font).height();
        const int d = int(std::floor((opt.rect.height() - textHeight) / 2.0));
        rest.setTop(rest.top() + std::max(0, d));
    }
    rest.translate(int(iMetrics.kTextOriginXOffset), int(iMetrics.kTextOriginYOffset));
    rest.setHeight(rest.height() - int(iMetrics.kTextHeightAdjust));
    DrawText(painter, rest, text, opt);
}

void ImageAndTextCell::DrawText(QPainter* painter, const QRect& rect, const QString& text,
                                const QStyleOptionViewItem& option) const
{
    const bool highlighted = option.state & QStyle::State_Selected;
    const bool dark = NAppHelp::DarkModeQuick();
    painter->save();
    const int lineBreak = text.indexOf('\n');
    QFont first = option.font;
    // One point smaller but at least 9: 11 becomes 10, and 9.5 becomes 9. A font sized in pixels
    // reports -1 points and so gets 9.
    if (!iMetrics.regularFont) first.setPointSizeF(std::max(9.0, first.pointSizeF() - 1));
    if (lineBreak < 0) {
        painter->setFont(first);
        painter->setPen(FirstLineColour(option.palette, highlighted));
        const QString shown = QFontMetrics(first).elidedText(text, Qt::ElideRight, rect.width());
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter->restore();
        return;
    }
    // Two lines: the name in bold, the rest smaller and greyed.
    first.setBold(true);
    QFont second = option.font;
    second.setPointSizeF(std::max(7.0, option.font.pointSizeF() - 2));
    const QFontMetrics m1(first), m2(second);
    const int total = m1.height() + m2.height();
    // The two lines are centred as one block; when it is taller than the rectangle, max() starts
    // it at the top edge instead of above it.
    int y = rect.y() + std::max(0, (rect.height() - total) / 2);
    painter->setFont(first);
    painter->setPen(FirstLineColour(option.palette, highlighted));
    painter->drawText(QRect(rect.x(), y, rect.width(), m1.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      m1.elidedText(text.left(lineBreak), Qt::ElideRight, rect.width()));
    y += m1.height();
    painter->setFont(second);
    painter->setPen(SecondLineColour(option.palette, highlighted, dark));
    // Further breaks turn into spaces, so a text of three or more parts still fills just two
    // lines.
    painter->drawText(
        QRect(rect.x(), y, rect.width(), m2.height()), Qt::AlignLeft | Qt::AlignVCenter,
        m2.elidedText(text.mid(lineBreak + 1).replace('\n', ' '), Qt::ElideRight, rect.width()));
    painter->restore();
}

void NSeparatorCell::Draw(QPainter* painter, const QRect& frame, const QString& caption)
{
    painter->save();
    int w = 0;
    if (!caption.isEmpty()) {
        QFont font = painter->font();
        font.setBold(true);
        font.setPointSize(10);
        painter->setFont(font);
        painter->setPen(Qt::gray);
        w = QFontMetrics(font).horizontalAdvance(caption) + 15;
        painter->drawText(QRect(7, frame.y() + 4, w, 20), Qt::AlignLeft | Qt::AlignTop, caption);
    }
    const QColor line = caption.isEmpty() ? QColor(Qt::lightGray) : QColor::fromRgbF(0.8f, 0.8f, 0.8f);
    const int y = frame.y() + (caption.isEmpty() ? 0 : 2) + (frame.height() - 2) / 2;
    // Starts 5 beyond the caption's room and ends 5 before the right edge. In a frame 200 wide at
    // x 0, no caption (w = 0) gives a line from 5 to 195, and w = 65 gives one from 70 to 195.
    painter->fillRect(QRect(frame.x() + w + 5, y, frame.width() - w - 10, 1), line);
    painter->restore();
}
