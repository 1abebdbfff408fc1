#include "platform/ui/PWindowPlace.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// What a window manager's frame adds around a window's inside (title bar and
// borders) as far as it is known: once a window is shown. A window not shown
// yet expects those of a shown window of the program (the same window manager
// draws them), else a title bar and thin borders as the style draws them.
QMargins FrameMargins(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    QMargins margins = handle && handle->isVisible() ? handle->frameMargins() : QMargins();
    if (!margins.isNull())
        return margins;
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        handle = shown->windowHandle();
        if (shown != window && handle && handle->isVisible() && !handle->frameMargins().isNull())
            return handle->frameMargins();
    }
    const int border = window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    return QMargins(border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), border, border);
}

// The screen whose area holds most of the frame, else the nearest one.
QScreen* ScreenFor(const QRect& frame)
{
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestArea = -1;
    qint64 bestDistance = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(frame);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        const QPoint gap = screen->geometry().center() - frame.center();
        const qint64 distance = qint64(gap.x()) * gap.x() + qint64(gap.y()) * gap.y();
        if (area > bestArea || (area == bestArea && distance < bestDistance)) {
            best = screen;
            bestArea = area;
            bestDistance = distance;
        }
    }
    return best;
}

// The frame moved, and shrunk when it is larger, into the area.
QRect Within(const QRect& frame, const QRect& area)
{
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - height);
    return QRect(x, y, width, height);
}

// The frame of a window just given its saved frame, moved (and shrunk) into
// the available area of its screen. pos() is the frame's place; the inside
// is then placed exactly, by its own place and size.
void KeepOnScreen(QWidget* window)
{
    const QMargins margins = FrameMargins(window);
    const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect frame(window->pos(), window->size() + extra);
    QScreen* screen = ScreenFor(frame);
    if (!screen)
        return;
    const QRect kept = Within(frame, screen->availableGeometry());
    if (kept != frame)
        window->setGeometry(QRect(kept.topLeft() + QPoint(margins.left(), margins.top()), kept.size() - extra));
}

}  // namespace

namespace PWindowPlace {

void BringForward(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

std::string SavedFrame(const QWidget* window)
{
    return window->saveGeometry().toBase64().toStdString();
}

bool RestoreFrame(QWidget* window, const std::string& saved)
{
    if (saved.empty() || !window->restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(saved))))
        return false;
    if (!(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        KeepOnScreen(window);
    return true;
}

}  // namespace PWindowPlace
