/*
 * Outlines the widget in red; the half-pixel inset keeps the one-pixel stroke inside its bounds.
 */
#include "NTestView.h"

#include <QPainter>

NTestView::NTestView(QWidget* parent) : QWidget(parent) {}
NTestView::~NTestView() = default;

void NTestView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(Qt::red, 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
