/*
 * Draws one small sample shape picked by an integer identifier. A new identifier requests a
 * repaint; paintEvent then passes the widget's rectangle and the current appearance to Draw. Draw
 * combines the colour from BaseColor, the box from SampleBox and an outline from NOutlineRowView.
 */
#include "NStatusViewPL.h"

#include <QPainter>
#include <QPainterPath>

#include "PallonModule.h"
#include "outline/NOutlineRowView.h"

NStatusViewPL::NStatusViewPL(QWidget* parent) : QWidget(parent) {}
NStatusViewPL::~NStatusViewPL() = default;

void NStatusViewPL::setIdentifier(int identifier)
{
    iIdentifier = identifier;
    update();
}

QColor NStatusViewPL::BaseColor(int identifier, bool dark)
{
    switch (identifier) {
    case 1:
    case 3:
        return dark ? QColor::fromRgbF(0.16f, 0.19f, 0.3f) : QColor::fromRgbF(0.85f, 0.95f, 1.0f);
    case 2:
    case 4:
        return dark ? QColor::fromRgbF(0.25f, 0.14f, 0.12f) : QColor::fromRgbF(1.0f, 0.85f, 0.85f);
    default:
        // The invalid colour makes Draw stop early, so an identifier added here needs a box in
        // SampleBox too.
        return {};
    }
}

QRectF NStatusViewPL::SampleBox(int identifier, const QRectF& bounds)
{
    const double x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
    // In bounds of 40 by 16 at the origin, 1 and 2 get a box 20 by 12 at (2.5, 2); 3 and 4 get one
    // 30 by 12 at (10.5, 2).
    if (identifier == 1 || identifier == 2) return QRectF(x + 2.5, y + 2, w / 2, h - 4);
    if (identifier == 3 || identifier == 4) return QRectF(x + 10.5, y + 2, w - 10, h - 4);
    return {};
}

void NStatusViewPL::Draw(QPainter& painter, const QRectF& bounds, bool dark) const
{
    const QColor base = BaseColor(iIdentifier, dark);
    if (!base.isValid()) return;
    const QRectF box = SampleBox(iIdentifier, bounds);
    QPainterPath shape;
    shape.addPolygon(iIdentifier <= 2 ? NOutlineRowView::MakeBPath1(box, true)
                                      : NOutlineRowView::MakeDPath1(box, true));
    shape.closeSubpath();
    // The painter belongs to the caller, so its pen and render hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, NOutlineRowView::ColorWithMoreSaturation(base, 2, dark));
    painter.setPen(QPen(NOutlineRowView::ColorWithMoreSaturation(base, 5, dark), 1));
    painter.drawPath(shape);
    painter.restore();
}

void NStatusViewPL::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter, rect(), PallonModule::DarkModeQuick());
}
