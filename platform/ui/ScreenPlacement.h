#pragma once
// Where a window opens and how far it may grow: its whole frame (with the
// window manager's title bar and borders) stays on the free area of its
// screen, below a desktop's panels, never partly beyond an edge.
//
//     ScreenPlacement::KeepOnScreen(window); // before the first show
//     window->show();
#include <QMargins>
#include <QRect>

class QWidget;

class ScreenPlacement {
public:
    // The frame moved into the area; one larger than the area is first
    // made as large as the area.
    static QRect Fit(const QRect& frame, const QRect& area);
    // The free area of the screen the window lies on (its parent's screen,
    // or the primary one, while it lies on none).
    static QRect AreaFor(const QWidget* window);
    // The window manager's frame around the window's inside; a window not
    // shown yet has none that is known, and a title bar and thin borders
    // are assumed.
    static QMargins FrameMargins(const QWidget* window);
    // The inside rectangle moved (and shrunk, down to the window's minimum
    // size) so that the frame around it lies on the window's screen.
    static QRect InsideOnScreen(const QWidget* window, const QRect& inside);
    // Whether a window of that inside size fits on its screen with its frame.
    static bool Fits(const QWidget* window, const QSize& inside);
    // Applies InsideOnScreen to the window's present geometry; a hidden
    // window that was never placed only gets the size, the window manager
    // places it.
    static void KeepOnScreen(QWidget* window);
};
