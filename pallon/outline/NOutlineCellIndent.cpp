/*
 * Paints a name cell from left to right: arrow, icon, then text in the room that is left. The
 * horizontal places form a chain: the level gives the button's frame, the button the icon's, and
 * the icon the start of the text, so changing one offset moves what follows it. Icons come from a
 * cache shared by the process and filled as types first appear.
 */
#include "NOutlineCellIndent.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>

#include "NOutline.h"

namespace {

constexpr int kIndentPerLevel = 16;
constexpr int kButton = 12;
constexpr int kIcon = 16;

// Icons by kind: the provider's answer for the first entry of each type.
QIcon IconFor(const QString& path, bool folder)
{
    static QFileIconProvider provider;
    static QHash<QString, QIcon> cache;
    // MIME names have the form type/subtype, so a bare slash cannot collide with one. Matching by
    // extension avoids reading the file while painting.
    const QString key = folder ? QStringLiteral("/")
                               : QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.insert(key, folder ? provider.icon(QFileIconProvider::Folder)
                                         : provider.icon(QFileInfo(path)));
    return *found;
}

} // namespace

NOutlineCellIndent::NOutlineCellIndent(NOutline* outline) : NOutlineCell(outline) {}

double NOutlineCellIndent::IndentationOf(const QModelIndex& index) const
{
    int level = 0;
    // Counts ancestors: a top-level node has none and gets 0, a node two levels below it gets 2 *
    // 16 = 32.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        ++level;
    return level * kIndentPerLevel;
}

QRect NOutlineCellIndent::ButtonRect(const QRect& cell, const QModelIndex& index) const
{
    const int x = cell.x() + 2 + int(IndentationOf(index));
    return {x, cell.y() + (cell.height() - kButton) / 2, kButton, kButton};
}

QRect NOutlineCellIndent::IconRect(const QRect& cell, const QModelIndex& index) const
{
    const QRect button = ButtonRect(cell, index);
    // QRect::right() is the last pixel inside, so an offset of 3 leaves a gap of 2: a button at x
    // 34 ends at 45 and the icon starts at 48.
    return {button.right() + 3, cell.y() + (cell.height() - kIcon) / 2, kIcon, kIcon};
}

void NOutlineCellIndent::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const PLCellContent content = ContentOf(index);
    const QRect cell = option.rect;
    painter->save();
    painter->setClipRect(cell);
    if (content.showButton) {
        const QRectF b = ButtonRect(cell, index);
        const QPointF c = b.center();
        QPolygonF arrow;
        // The view records expansion on column 0, whichever column this cell is in.
        if (iOutline->isExpanded(index.siblingAtColumn(0)))
            arrow << QPointF(c.x() - 4, c.y() - 2) << QPointF(c.x() + 4, c.y() - 2)
                  << QPointF(c.x(), c.y() + 3);
        else
            arrow << QPointF(c.x() - 2, c.y() - 4) << QPointF(c.x() + 3, c.y())
                  << QPointF(c.x() - 2, c.y() + 4);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(iOutline->palette().color(QPalette::PlaceholderText));
        painter->drawPolygon(arrow);
    }
    const QRect icon = IconRect(cell, index);
    if (!content.iconPath.isEmpty()) {
        painter->setOpacity(content.iconOpacity);
        IconFor(content.iconPath, content.iconFolder).paint(painter, icon);
        painter->setOpacity(1.0);
    }
    // Ends the clip and antialiasing before the text, which PaintText draws under its own save and
    // restore.
    painter->restore();
    PaintText(painter, QRect(icon.right() + 5, cell.y(), cell.right() - icon.right() - 8, cell.height()),
              option.font, content);
}
