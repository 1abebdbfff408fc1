/*
 * Turns the move, state and activation events of a window into calls on the installed group, and
 * restores the window's saved state when it is first shown. In a drag, moveEvent finds the start,
 * WindowWillMove announces it, ContinueMove passes on each step and EndMove closes it when
 * iMoveEnd runs out. The group answers through the follower methods, which place windows with
 * PlaceAt. gLeader, shared by all windows, and the settling time after each placement keep those
 * moves from starting drags of their own.
 */
#include "platform/ui/NLockedWindow.h"

#include <QMoveEvent>
#include <QShowEvent>
#include <QToolButton>
#include <QWindowStateChangeEvent>

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PWindowPlace.h"

using tarvo::foundation::UserDefaults;

namespace {

// Not owned: SetGroup only stores the pointer, and it may be null, so it is tested before use.
NLockedWindowGroup* gGroup = nullptr;
bool gTitleBarShown = true;
// The window whose drag is being followed.
QPointer<NLockedWindow> gLeader;
// Where the last numbered window was placed on a first launch, and its size.
QRect gPlacement;
QSize gPlacementSize;

QString LockImage(const char* name)
{
    return QString::fromStdString(PLocalization::ResourcesDir()) + QStringLiteral("/icons/") +
           QLatin1String(name) + QStringLiteral(".png");
}

// Window 3 gives "MOKTWindow3"; FirstShowing adds "Lock", "TabId" and "Key" to it for the other
// values.
std::string FrameKey(uint32_t n)
{
    return "MOKTWindow" + std::to_string(n);
}

} // namespace

NLockedWindow::NLockedWindow(QWidget* parent, bool firstTime) : QMainWindow(parent), iFirstTime(firstTime)
{
    iLock = new QToolButton(this);
    iLock->setObjectName(QStringLiteral("iLockBtn"));
    iLock->setCheckable(true);
    iLock->setAutoRaise(true);
    iLock->setIconSize(QSize(16, 16));
    iLock->setToolTip(QStringLiteral("Lock the window: locked windows move, hide and come forward together"));
    iLock->setVisible(gTitleBarShown);
    UpdateLockImages(true);
    // Asked while the window is being made and kept, because FirstShowing needs the answer later.
    iUserAsked = gGroup && gGroup->UserNewDocument();
    iTab = static_cast<uint64_t>(qHash(reinterpret_cast<quintptr>(this)));
    iMoveEnd.setSingleShot(true);
    iMoveEnd.setInterval(kMoveEndMs);
    connect(&iMoveEnd, &QTimer::timeout, this, &NLockedWindow::EndMove);
}

NLockedWindow::~NLockedWindow()
{
    // While gLeader is set no other window can start a drag, so it is released before the base
    // classes are torn down.
    if (gLeader == this) gLeader = nullptr;
}

void NLockedWindow::SetGroup(NLockedWindowGroup* group)
{
    gGroup = group;
}

NLockedWindowGroup* NLockedWindow::Group()
{
    return gGroup;
}

bool NLockedWindow::TitleBarShown()
{
    return gTitleBarShown;
}

void NLockedWindow::SetTitleBarShown(bool shown)
{
    gTitleBarShown = shown;
}

bool NLockedWindow::IsLocked() const
{
    // A window hidden with its group does not count as locked although its button stays checked.
    // Code that brings windows back therefore tests the button itself.
    return gTitleBarShown && iLock->isChecked() && !iHidden;
}

void NLockedWindow::SetLocked(bool locked)
{
    if (gTitleBarShown && locked != IsLocked()) iLock->setChecked(locked);
}

void NLockedWindow::MainWndTitleVisibilityHasChanged()
{
    // SetTitleBarShown only stores the flag; a window takes it over for its button here.
    iLock->setVisible(gTitleBarShown);
    TitleVisibilityHasChanged();
}

void NLockedWindow::UpdateLockImages(bool key)
{
    QIcon icon;
    icon.addFile(LockImage(key ? "lock_btn" : "lock_btn2"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(LockImage(key ? "lock_btn1" : "lock_btn3"), QSize(), QIcon::Normal, QIcon::On);
    iLock->setIcon(icon);
}

// ---- following a drag ----

void NLockedWindow::WindowWillMove()
{
    // iStart must already hold the frame from before the drag. gLeader is set before the group is
    // called, so followers moved from there do not become leaders.
    if (!IsLocked() || isMinimized()) return;
    iCurrent = iStart;
    iLast = iStart.topLeft();
    gLeader = this;
    if (gGroup) gGroup->LockedWindowWillMove(this);
    iMoving = true;
}

void NLockedWindow::SetStartMovingFrame(const QRect& leaderFrame)
{
    // With the leader at (100, 100) and this window at (400, 150) the distance is (-300, -50). If
    // the leader ends at (130, 120), CorrectFrame puts this window at (430, 170), whatever the
    // single steps did.
    iStart = Frame();
    iLast = iStart.topLeft();
    iDistanceToLeader = leaderFrame.topLeft() - iLast;
}

// The old origin minus the new one, so a move of 10 to the right gives dx = -10.
// MoveFrameOriginDeltaX subtracts it, which takes a follower from 400 to 410.
void NLockedWindow::GetDeltaX(int* dx, int* dy) const
{
    *dx = iLast.x() - iCurrent.x();
    *dy = iLast.y() - iCurrent.y();
}

void NLockedWindow::MoveFrameOriginDeltaX(int dx, int dy)
{
    iLast -= QPoint(dx, dy);
    PlaceAt(iLast);
}

void NLockedWindow::CorrectFrame(const QRect& leaderFrame)
{
    PlaceAt(leaderFrame.topLeft() - iDistanceToLeader);
}

void NLockedWindow::PlaceAt(const QPoint& origin)
{
    // Started before move(), which may deliver the move event at once; moveEvent must already find
    // the window settling.
    Settle();
    move(origin);
    iKnownOrigin = pos();
}

void NLockedWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    const QPoint origin = pos();
    // The window's own movement: a frame learnt after the window was shown
    // shifts pos() without a move event, so the last origin seen may be off
    // by the frame; the event's places are not.
    const QPoint moved = event->pos() - event->oldPos();
    // Only the difference of the event's places is used, since they leave out the frame and pos()
    // includes it. With pos() at (210, 50) and an event from (205, 70) to (215, 70), the window
    // was at (200, 50) before.
    const QPoint before = moved.isNull() ? iKnownOrigin : origin - moved;
    iKnownOrigin = origin;
    if (!isVisible() || isMinimized() || origin == before) return;
    if (iMoving) {
        ContinueMove(origin);
        return;
    }
    // A follower's own moves, the program's placing and the window
    // manager's placement of a window being shown lead nothing.
    if (gLeader || Settling()) return;
    if (!IsLocked()) return;
    // The drag starts at the place before this event, so the followers also get the first step.
    iStart = QRect(before, Frame().size());
    WindowWillMove();
    if (iMoving) ContinueMove(origin);
}

void NLockedWindow::ContinueMove(const QPoint& origin)
{
    // The group reads the step as iLast minus iCurrent, so iCurrent changes before the call and
    // iLast only after it. Each step restarts the timer that ends the drag.
    iCurrent.moveTopLeft(origin);
    if (gGroup) gGroup->MoveLockedWindowsBy(this);
    iLast = origin;
    iMoveEnd.start();
}

void NLockedWindow::EndMove()
{
    iMoving = false;
    // gLeader is still set during this call, so the final corrections of the followers start no
    // new drag.
    if (gGroup) gGroup->MovingFinished(this);
    if (gLeader == this) gLeader = nullptr;
}

// ---- showing, minimising, key state ----

void NLockedWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    const bool now = isMinimized();
    if (!was && now) {
        // A running drag is finished at once, so that it does not end by timer on a minimised
        // window.
        if (iMoving) {
            iMoveEnd.stop();
            EndMove();
        }
        if (IsLocked()) {
            // iHidden is set after the call, so the window still counts as locked while the group
            // hides the others. A window already marked hidden is not locked and does not call the
            // group again.
            if (gGroup) gGroup->MiniaturizeLockedWindows(this);
            iHidden = true;
        }
    } else if (was && !now) {
        Settle();
        if (gTitleBarShown && iLock->isChecked() && iHidden && gGroup)
            gGroup->DeminiaturizeLockedWindows(this);
        iHidden = false;
    }
}

void NLockedWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    Settle();
    iKnownOrigin = pos();
    // Spontaneous shows come from the window system; coming back from minimised is handled in
    // changeEvent.
    if (event->spontaneous()) return;
    if (iFirstTime) {
        FirstShowing();
        return;
    }
    if (gTitleBarShown && iLock->isChecked() && iHidden && gGroup) gGroup->DeminiaturizeLockedWindows(this);
    iHidden = false;
}

void NLockedWindow::FirstShowing()
{
    iFirstTime = false;
    // Windows without a number, and those the user asked for, keep the state they were made with.
    if (iNumber == 0 || iUserAsked) return;
    CheckForFirstLaunch();
    UserDefaults& defaults = UserDefaults::Standard();
    const std::string name = FrameKey(iNumber);
    PWindowPlace::RestoreFrame(this, defaults.String(name));
    Settle();
    SetLocked(defaults.Bool(name + "Lock", false));
    if (defaults.HasStored(name + "TabId")) iTab = static_cast<uint64_t>(defaults.Integer(name + "TabId"));
    // The window is the timer's context, so the call is dropped if the window is destroyed within
    // the 100 ms.
    if (defaults.Bool(name + "Key", false))
        QTimer::singleShot(100, this, [this] {
            raise();
            activateWindow();
        });
}

void NLockedWindow::CheckForFirstLaunch()
{
    if (UserDefaults::Standard().Bool("sorvLaunchedAlready", false)) return;
    if (iNumber == 1) {
        gPlacement = Frame();
        gPlacementSize = size();
    } else {
        // The first window's outer width is used throughout: at x = 100 and 600 wide, the next
        // ones go to 705 and 1310. Window 1 has to come first, as it sets the place and the size.
        gPlacement.moveLeft(gPlacement.x() + gPlacement.width() + 5);
        if (gPlacementSize.isValid()) resize(gPlacementSize);
        PlaceAt(gPlacement.topLeft());
    }
    SetLocked(true);
}

bool NLockedWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate) {
        if (gTitleBarShown) UpdateLockImages(true);
        // Called for unlocked windows too; the group decides which windows to raise.
        if (gGroup) gGroup->OrderFrontExcept(this);
        NotifyBrowsersBySelector(true);
    } else if (event->type() == QEvent::WindowDeactivate) {
        if (gTitleBarShown) UpdateLockImages(false);
        NotifyBrowsersBySelector(false);
    }
    return handled;
}
