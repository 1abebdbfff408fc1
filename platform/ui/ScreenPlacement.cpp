/*
 * Keeps windows within the free area of a screen. The calculations work on the outer frame, while
 * Qt's geometry calls take the inside, so margins are added before fitting and removed afterwards.
 * KeepOnScreen applies the result to a window; Fits only tells whether a given inside size would
 * have room. With no screen to measure against, rectangles come back unchanged and every size
 * fits.
 */
#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

QRect ScreenPlacement::Fit(const QRect& frame, const QRect& area)
{
    if (!area.isValid()) return frame;
    // The size is cut first so that the upper bounds below never fall under the lower ones, which
    // std::clamp requires. In an area of 1920 x 1040 at 0,0, a frame of 400 x 300 at 1800,900
    // moves to 1520,740.
    const QSize size = frame.size().boundedTo(area.size());
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect ScreenPlacement::AreaFor(const QWidget* window)
{
    QScreen* screen = nullptr;
    if (window != nullptr) {
        const QRect frame = window->frameGeometry();
        // screenAt gives null when the frame's centre lies on no screen; the parent's screen is
        // then preferred to the window's own, and the primary one comes last.
        screen = QGuiApplication::screenAt(frame.center());
        if (screen == nullptr && window->parentWidget() != nullptr) screen = window->parentWidget()->screen();
        if (screen == nullptr) screen = window->screen();
    }
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QMargins ScreenPlacement::FrameMargins(const QWidget* window)
{
    if (window == nullptr) return {};
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    // Real margins can be measured only once the window is shown and its frame differs from its
    // inside; until then they are estimated below, or taken as none for a frameless window.
    if (window->isVisible() && frame != inside)
        return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                frame.bottom() - inside.bottom()};
    if ((window->windowFlags() & Qt::FramelessWindowHint) != 0) return {};
    const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    constexpr int kBorder = 4;
    return {kBorder, std::max(title, 24), kBorder, kBorder};
}

QRect ScreenPlacement::InsideOnScreen(const QWidget* window, const QRect& inside)
{
    const QRect area = AreaFor(window);
    if (!area.isValid()) return inside;
    const QMargins margins = FrameMargins(window);
    // With margins of 4, 24, 4, 4 and an area of 1920 x 1040 at 0,0, an inside of 2000 x 1200 at
    // 100,100 has a frame of 2008 x 1228, which is cut to the whole area and leaves an inside of
    // 1912 x 1012 at 4,24.
    QRect frame = Fit(inside.marginsAdded(margins), area);
    QRect kept = frame.marginsRemoved(margins);
    // A window cannot be smaller than its minimum: it keeps its top left on the area.
    kept.setSize(kept.size().expandedTo(window != nullptr ? window->minimumSize() : QSize()));
    return kept;
}

bool ScreenPlacement::Fits(const QWidget* window, const QSize& inside)
{
    const QRect area = AreaFor(window);
    const QMargins margins = FrameMargins(window);
    return !area.isValid() || (inside.width() + margins.left() + margins.right() <= area.width() &&
                               inside.height() + margins.top() + margins.bottom() <= area.height());
}

void ScreenPlacement::KeepOnScreen(QWidget* window)
{
    if (window == nullptr || !window->isWindow()) return;
    const QRect inside = window->geometry();
    const QRect kept = InsideOnScreen(window, inside);
    // A window that was never placed is placed by the window manager, on
    // the screen once its size fits; one placed is moved as well.
    if (!window->testAttribute(Qt::WA_Moved) && !window->isVisible()) {
        // Only the size is set here: setting a position too would mark the window as moved and
        // take the placing away from the window manager.
        if (kept.size() != inside.size()) window->resize(kept.size());
    } else if (kept != inside) {
        window->setGeometry(kept);
    }
}
