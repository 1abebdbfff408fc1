/*
 * Paints a vertical grey gradient whose top shade depends on whether the window is active;
 * changeEvent requests a repaint when that changes, as paintEvent reads the state only while it
 * paints.
 */
#include "window/NWindowView.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

void NWindowView::paintEvent(QPaintEvent* event)
{
    const double top = isActiveWindow() ? kTopActive : kTopInactive;
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(float(top), float(top), float(top)));
    gradient.setColorAt(1, QColor::fromRgbF(float(kBottom), float(kBottom), float(kBottom)));
    QPainter(this).fillRect(rect(), gradient);
    QWidget::paintEvent(event);
}

void NWindowView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) update();
    QWidget::changeEvent(event);
}
