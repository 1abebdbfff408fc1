/*
 * Paints a narrow vertical strip whose look follows the palette and the window state. The
 * background comes first, then in light windows a soft shadow inward from each side, and last the
 * two edge lines, which must stay on top. A change of window activation triggers a repaint.
 */
#include "TextDividerRepresenter.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

namespace {

bool DarkAppearance(const QWidget* w)
{
    // Lightness runs from 0 to 255, so the split is at the middle.
    return w->palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

QWidget* TextDividerRepresenter::createView()
{
    auto* view = new TextDividerRepresenterView;
    view->resize(10, 10);
    return view;
}

TextDividerRepresenterView::TextDividerRepresenterView()
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

bool TextDividerRepresenterView::event(QEvent* event)
{
    // The edge shadow follows whether the window is active.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) update();
    // The base class must still get the event, since it dispatches paint events to paintEvent.
    return QWidget::event(event);
}

void TextDividerRepresenterView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const bool dark = DarkAppearance(this);
    // Gives gray 33 in dark windows and 221 in light ones.
    const int level = dark ? int(0.13 * 255) : int(0.87 * 255);
    painter.fillRect(event->rect(), QColor(level, level, level));
    const QRect r = rect();
    if (!dark) {
        const bool active = !window() || window()->isActiveWindow();
        const QColor shadow(0, 0, 0, active ? 60 : 30);
        QLinearGradient left(r.left(), 0, r.left() + 4, 0);
        left.setColorAt(0, shadow);
        left.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(QRect(r.left(), r.top(), 4, r.height()), left);
        // QRect::right() is the last pixel column, so the outer edge is one further. The gradient
        // fades inward over the last four columns; at a width of 8 the two shadows just meet.
        QLinearGradient right(r.right() + 1, 0, r.right() - 3, 0);
        right.setColorAt(0, shadow);
        right.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(QRect(r.right() - 3, r.top(), 4, r.height()), right);
    }
    painter.setPen(dark ? palette().color(QPalette::Mid) : QColor(Qt::darkGray));
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}
