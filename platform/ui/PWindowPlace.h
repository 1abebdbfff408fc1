#pragma once
// Where the program's own top-level windows appear: a window command brings
// its window forward, restored when it was minimised, and a window's saved
// frame comes back on the screen's available area (below a desktop's panels),
// whatever screen it was saved on.
#include <string>

class QWidget;

namespace PWindowPlace {

// Shows the window in front and active; a minimised window is restored.
void BringForward(QWidget* window);

// Places the window over its parent window (the active window when null,
// else the screen's middle), centred on it and wholly on the screen's
// available area, its title bar allowed for.
void PlaceOver(QWidget* window, const QWidget* parent);

// Moves the window to the point (its frame's top left corner), kept wholly
// on the available area of the screen the point lies on.
void MoveOnScreen(QWidget* window, const QPoint& point);

// The window's frame (place, size, state) as text for the user defaults.
std::string SavedFrame(const QWidget* window);

// Applies a frame saved by SavedFrame, kept within the available area of the
// screen it lies on (the nearest screen when it lies on none). False, and the
// window untouched, when the text holds no frame.
bool RestoreFrame(QWidget* window, const std::string& saved);

} // namespace PWindowPlace
