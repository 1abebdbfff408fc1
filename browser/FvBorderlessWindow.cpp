/*
 * Lets the left button drag a frameless window: the press stores the pointer's offset from the
 * window's origin, moves place the window by it, and a release drops it.
 */
#include "browser/FvBorderlessWindow.h"

#include <QMouseEvent>

namespace {
constexpr double kOpacity = 0.85;
} // namespace

FvBorderlessWindow::FvBorderlessWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setWindowOpacity(kOpacity);
    setAttribute(Qt::WA_TranslucentBackground);
}

void FvBorderlessWindow::OrderFront()
{
    emit WindowWillOpen();
    show();
    raise();
}

void FvBorderlessWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Pressed at (130, 90) on a window at (100, 50), the offset is (30, 40); moving to (200, 100)
    // puts the window at (170, 60).
    iGrab = event->globalPosition().toPoint() - pos();
}

void FvBorderlessWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (iGrab && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *iGrab);
    else
        QWidget::mouseMoveEvent(event);
}

void FvBorderlessWindow::mouseReleaseEvent(QMouseEvent* event)
{
    iGrab.reset();
    QWidget::mouseReleaseEvent(event);
}
