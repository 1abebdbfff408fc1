// The locked windows as one group: they follow a moving one, hide with a
// minimised one and come forward with an active one.
#include <QApplication>

#include "NMain.h"

namespace {

// The others of the group that are locked now.
template <typename Call> void ForOtherLocked(NMain& main, NLockedWindow* window, Call call)
{
    // The list and the cursor belong to the controller, so the call passed in must not start an
    // enumeration of its own: that would reset this walk.
    main.StartWindowEnumerator();
    while (NLockedWindow* other = main.GetEnumeratedLockedWindow())
        if (other != window && other->IsLocked()) call(other);
    main.ReleaseWindowEnumerator();
}

bool Shown(const NLockedWindow* window)
{
    return window->isVisible() && !window->isMinimized();
}

} // namespace

int NMain::StartWindowEnumerator()
{
    // This takes a snapshot with the active window first. The test against it below keeps it from
    // being listed twice. topLevelWidgets also returns hidden windows, which is how
    // DeminiaturizeLockedWindows finds those it must show again.
    iWindows.clear();
    QWidget* active = QApplication::activeWindow();
    if (active) iWindows.append(active);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != active && widget->isWindow()) iWindows.append(widget);
    iLckWndEnumerator = 0;
    return static_cast<int>(iWindows.size());
}

void NMain::ReleaseWindowEnumerator()
{
    iWindows.clear();
    iLckWndEnumerator = 0;
}

NLockedWindow* NMain::GetEnumeratedLockedWindow()
{
    // The cursor moves on before the test, so the next call resumes after the window returned
    // here. Windows of other classes are skipped, and null tells the caller's loop to stop.
    while (iLckWndEnumerator < iWindows.size())
        if (auto* window = qobject_cast<NLockedWindow*>(iWindows[iLckWndEnumerator++].data())) return window;
    return nullptr;
}

void NMain::OrderFrontExcept(NLockedWindow* window)
{
    if (!window->IsLocked()) return;
    ForOtherLocked(*this, window, [](NLockedWindow* other) {
        if (Shown(other)) other->raise();
    });
    // The leader is raised last so that it ends up above the group.
    window->raise();
    if (!window->isActiveWindow()) window->activateWindow();
}

void NMain::LockedWindowWillMove(NLockedWindow* window)
{
    // The followers are chosen once, as the move begins. A window locked or shown later does not
    // join until the next move.
    iMovingWindows.clear();
    const QRect frame = window->iStartFrame();
    // A minimised or hidden window stays where it is.
    ForOtherLocked(*this, window, [this, &frame](NLockedWindow* other) {
        if (!Shown(other)) return;
        other->SetStartMovingFrame(frame);
        iMovingWindows.append(other);
    });
}

void NMain::MoveLockedWindowsBy(NLockedWindow* window)
{
    int dx = 0;
    int dy = 0;
    window->GetDeltaX(&dx, &dy);
    for (const QPointer<NLockedWindow>& follower : iMovingWindows)
        if (follower && Shown(follower)) follower->MoveFrameOriginDeltaX(dx, dy);
}

void NMain::MovingFinished(NLockedWindow* window)
{
    // Only the followers of this move know their offset from the leader.
    const QRect frame = window->Frame();
    // A follower may have been deleted, unlocked or hidden during the move. It is then left where
    // it is.
    for (const QPointer<NLockedWindow>& follower : iMovingWindows)
        if (follower && follower->IsLocked() && Shown(follower)) follower->CorrectFrame(frame);
    iMovingWindows.clear();
}

void NMain::MiniaturizeLockedWindows(NLockedWindow* window)
{
    ForOtherLocked(*this, window, [](NLockedWindow* other) {
        // Only windows hidden here get the mark, so restoring the leader does not show one that
        // was already hidden.
        if (!other->isVisible()) return;
        other->hide();
        other->setIIsHidden(true);
    });
}

void NMain::DeminiaturizeLockedWindows(NLockedWindow* window)
{
    // The walk tests the hidden mark and not the lock, so a window unlocked while hidden still
    // comes back.
    StartWindowEnumerator();
    while (NLockedWindow* other = GetEnumeratedLockedWindow()) {
        if (other == window || !other->iIsHidden()) continue;
        other->setIIsHidden(false);
        // Only the minimised bit is cleared, which keeps a maximised window maximised.
        if (other->isMinimized()) other->setWindowState(other->windowState() & ~Qt::WindowMinimized);
        other->show();
        other->raise();
    }
    ReleaseWindowEnumerator();
    window->raise();
}
