/*
 * Hides a window's title by emptying its text and keeping the real one aside, while event()
 * catches titles set during that time.
 */
#include "platform/ui/WyBlkWindow.h"

#include <QApplication>

WyBlkWindow::WyBlkWindow(QWidget* parent) : NLockedWindow(parent, true)
{
    if (!TitleBarShown()) ApplyTitleVisibility(false);
}

void WyBlkWindow::SetTitleVisibility(bool visible)
{
    // Compared before SetTitleBarShown stores the new state; afterwards no change could be seen
    // and the other windows would not be told.
    const bool changed = visible != TitleBarShown();
    SetTitleBarShown(visible);
    ApplyTitleVisibility(visible);
    if (!changed) return;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<NLockedWindow*>(widget)) window->MainWndTitleVisibilityHasChanged();
}

void WyBlkWindow::ApplyTitleVisibility(bool visible)
{
    if (visible == !iTitleHidden) return;
    if (visible) {
        // Cleared first: setWindowTitle sends WindowTitleChange at once, and event() would
        // otherwise empty the restored title again.
        iTitleHidden = false;
        setWindowTitle(iShownTitle);
        iShownTitle.clear();
        return;
    }
    iShownTitle = windowTitle();
    iTitleHidden = true;
    iEmptying = true;
    setWindowTitle(QString());
    iEmptying = false;
}

bool WyBlkWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange && iTitleHidden && !iEmptying &&
        !windowTitle().isEmpty()) {
        iShownTitle = windowTitle();
        iEmptying = true;
        setWindowTitle(QString());
        iEmptying = false;
    }
    return NLockedWindow::event(event);
}
