/*
 * Computes and paints what lies behind a row's cells. iCopyTo picks a shape in ShapeIn, an arrow
 * for 1 and 2 or a notched band for 3 and 4; DrawBackgroundIn fills and outlines it, or fills the
 * whole row when there is none. A selection is laid over that background half transparent, so a
 * planned action stays visible in a selected row.
 */
#include "NOutlineRowView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QColor Grey(double level, double alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// The tip of a shape whose half height m is not whole is one point tall.
void AddTip(QPolygonF& shape, double x, double y0, double m)
{
    // With m = 10.5 the tip gets two points, at 10 and 11; with a whole m it gets one.
    shape << QPointF(x, y0 + std::floor(m));
    if (std::floor(m) != m) shape << QPointF(x, y0 + std::ceil(m));
}

} // namespace

void NOutlineRowView::Draw(QPainter* painter, const QRectF& rect, bool selected) const
{
    if (selected)
        DrawSelectionInRect(painter, rect);
    else if (iBackgroundColor.isValid())
        DrawBackgroundIn(painter, rect);
}

QPolygonF NOutlineRowView::ShapeIn(const QRectF& rect) const
{
    if (iCopyTo < 1 || iCopyTo > 4) return {};
    double x = rect.x();
    const double w = rect.width();
    // In a row 200 wide at x 0, the box for 2 runs from 94 to 200 and its arrow head reaches 84.
    // The box for 3 runs from 112 to 218, past the row, and MakeDPath1 brings the band back to 102
    // to 199.
    if (iCopyTo == 2) x += w / 2 - 6;
    if (iCopyTo == 3) x += w / 2 + 12;
    const QRectF box(x, rect.y() + 2, w / 2 + 6, rect.height() - 4);
    return iCopyTo <= 2 ? MakeBPath1(box, iCopyTo == 1) : MakeDPath1(box, iCopyTo == 3);
}

void NOutlineRowView::DrawBackgroundIn(QPainter* painter, const QRectF& rect) const
{
    if (!iBackgroundColor.isValid()) return;
    const QPolygonF shape = ShapeIn(rect);
    if (shape.isEmpty()) {
        painter->fillRect(rect, iBackgroundColor);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addPolygon(shape);
    path.closeSubpath();
    painter->fillPath(path, ColorWithMoreSaturation(iBackgroundColor, 2, iDark));
    painter->setPen(QPen(ColorWithMoreSaturation(iBackgroundColor, iDark ? 3 : 5, iDark), 1));
    painter->drawPath(path);
    painter->restore();
}

void NOutlineRowView::DrawSelectionInRect(QPainter* painter, const QRectF& rect) const
{
    if (iBackgroundColor.isValid()) DrawBackgroundIn(painter, rect);
    painter->save();
    // Widened by one on each side, so the frame's vertical lines fall just outside the row.
    const QRectF frame = rect.adjusted(-1, 0, 1, 0);
    painter->setPen(QPen(Grey(iDark ? 0.4 : 0.6), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->fillRect(frame.adjusted(0, 1, 0, -1), Grey(iDark ? 0.4 : 0.8, 0.4));
    painter->restore();
}

QColor NOutlineRowView::ColorWithMoreSaturation(const QColor& color, double factor, bool dark)
{
    // A grey has saturation 0, so in light mode it keeps its look; in dark mode a brightness of
    // 0.4 with factor 2 becomes 0.8.
    const QColor hsv = color.toHsv();
    float h = 0, s = 0, v = 0, a = 0;
    hsv.getHsvF(&h, &s, &v, &a);
    if (dark)
        v = float(std::min(1.0, v * factor));
    else
        s = float(std::min(1.0, s * factor));
    return QColor::fromHsvF(h, s, v, a);
}

QPolygonF NOutlineRowView::MakeBPath1(const QRectF& box, bool right)
{
    // A box 20 high gives H = 21 and m = 10.5. Starting half a pixel up centres the one-pixel
    // outline on pixel rows.
    const double H = box.height() + 1, m = H / 2, y0 = box.y() - 0.5;
    const double x0 = right ? box.x() + box.width() : box.x();
    const double d = right ? -box.width() : box.width();
    const double tip = right ? x0 + 10 : x0 - 10;
    QPolygonF shape;
    shape << QPointF(x0, y0);
    AddTip(shape, tip, y0, m);
    shape << QPointF(x0, y0 + H) << QPointF(x0 + d, y0 + H) << QPointF(x0 + d, y0);
    return shape;
}

QPolygonF NOutlineRowView::MakeDPath1(const QRectF& box, bool right)
{
    const double H = box.height() + 1, m = H / 2, y0 = box.y() - 0.5;
    // For a box at x 0, 106 wide, with right false, the band runs from 1 to 97 and the notches
    // reach in to 11 and 87.
    const double x0 = right ? box.x() + box.width() - 29 : box.x() + 11;
    const double t = right ? 10 : -10;
    const double x1 = x0 + (right ? 19 - box.width() : box.width() - 20);
    QPolygonF shape;
    shape << QPointF(x0, y0) << QPointF(x0 + t, y0);
    AddTip(shape, x0, y0, m);
    shape << QPointF(x0 + t, y0 + H) << QPointF(x1, y0 + H);
    AddTip(shape, x1 + t, y0, m);
    shape << QPointF(x1, y0);
    return shape;
}
