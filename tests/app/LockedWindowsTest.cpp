// Locked windows as one group under the application controller: they follow
// a dragged one, hide with a minimised one, come back with it, are placed
// side by side on a first launch and restore their saved state; with titles
// hidden nothing is locked.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

#include "../platformui/UiTestApp.h"
#include "../services/AppTestHome.h"
#include "NMain.h"
#include "UserDefaults.h"
#include "platform/ui/PWindowPlace.h"
#include "platform/ui/WyBlkWindow.h"

using tarvo::foundation::UserDefaults;

namespace {

// Keeps the controller and the windows of one test and offers helpers to place, settle and drag
// them. The windows register as a group only through the program's objects, so the tests watch
// positions and visibility and do not call the group directly.
class LockedWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Qt application has to exist before the first widget is made. The stored state of
        // windows 1 to 3 is then cleared, four keys for each, because the defaults are shared with
        // other tests and would otherwise place or lock the windows.
        UiTestApp::Ensure();
        for (int n = 1; n <= 3; ++n)
            for (const char* suffix : {"", "Lock", "Key", "TabId"})
                Defaults().Remove("MOKTWindow" + std::to_string(n) + suffix);
        Defaults().Remove("sorvLaunchedAlready");
        iMain = std::make_unique<NMain>(Defaults());
        NLockedWindow::SetTitleBarShown(true);
    }
    // The windows go before the controller they work under. The title setting is static and
    // outlives a test, so it is turned on again here as well as in SetUp.
    void TearDown() override
    {
        iWindows.clear();
        iMain.reset();
        NLockedWindow::SetTitleBarShown(true);
    }
    static UserDefaults& Defaults() { return UserDefaults::Standard(); }

    // A shown window at the place, locked or not, that may lead a move.
    NLockedWindow* Window(QPoint at, bool locked)
    {
        // The lock is set last, after the window was sized, moved and shown, so placing a new
        // window does not drag the ones already locked. The pointer returned stays valid until
        // TearDown, since the list owns the windows through pointers and may grow freely.
        auto window = std::make_unique<NLockedWindow>();
        window->resize(300, 200);
        window->move(at);
        window->show();
        window->iLockBtn()->setChecked(locked);
        iWindows.push_back(std::move(window));
        return iWindows.back().get();
    }
    // Waits a little longer than the window's own settle time, so that the next move of a window
    // just placed is taken as a drag.
    static void Settle() { QTest::qWait(NLockedWindow::kSettleMs + 50); }
    // Drags the window by the offset in a few steps, then waits for the end.
    static void Drag(NLockedWindow* window, QPoint by)
    {
        // The start is read once and every step is an offset from it, so rounding does not add up.
        // For (120, -40) the offsets are (30, -10), (60, -20), (90, -30) and the full distance.
        // The short waits between them let the events of each move be handled.
        const QPoint start = window->pos();
        for (int step = 1; step <= 4; ++step) {
            window->move(start + by * step / 4);
            QTest::qWait(20);
        }
        // The end of a drag is detected by time, so the helper waits for it and then once more for
        // the same period, which lets followers reach their final places before a test compares
        // them.
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return !window->IsMoving(); }));
        QTest::qWait(NLockedWindow::kMoveEndMs);
    }

    std::unique_ptr<NMain> iMain;
    std::vector<std::unique_ptr<NLockedWindow>> iWindows;
};

TEST_F(LockedWindows, DragMovesEveryLockedWindowByAsMuchAndKeepsTheOffsets)
{
    NLockedWindow* leader = Window({100, 300}, true);
    NLockedWindow* second = Window({420, 310}, true);
    NLockedWindow* queue = Window({250, 60}, true);
    NLockedWindow* loose = Window({600, 100}, false);
    Settle();
    const QPoint by(120, -40);
    // Read after the windows have settled, because the expected places are these plus the drag
    // distance: the leader goes from (100, 300) to (220, 260), and the offsets (320, 10) and (150,
    // -240) stay as they were.
    const QPoint secondAt = second->pos();
    const QPoint queueAt = queue->pos();
    Drag(leader, by);
    EXPECT_EQ(leader->pos(), QPoint(220, 260));
    EXPECT_EQ(second->pos(), secondAt + by);
    EXPECT_EQ(queue->pos(), queueAt + by);
    EXPECT_EQ(second->pos() - leader->pos(), QPoint(320, 10));
    EXPECT_EQ(queue->pos() - leader->pos(), QPoint(150, -240));
    EXPECT_EQ(loose->pos(), QPoint(600, 100));

    // A follower dragged later leads in turn.
    Settle();
    // From (220, 260) the first leader must now follow to (190, 275). The role belongs to
    // whichever window is being moved, not to the one that led before.
    Drag(second, QPoint(-30, 15));
    EXPECT_EQ(leader->pos(), QPoint(190, 275));
    EXPECT_EQ(queue->pos() - leader->pos(), QPoint(150, -240));
    EXPECT_EQ(loose->pos(), QPoint(600, 100));
}

// A window locked while another is dragged does not follow that drag, and
// its end does not put it at an offset it never had.
TEST_F(LockedWindows, AWindowLockedDuringADragStaysWhereItIs)
{
    NLockedWindow* leader = Window({100, 100}, true);
    NLockedWindow* late = Window({500, 300}, false);
    Settle();
    // The first move begins the drag while the other window is still unlocked. It is locked only
    // after IsMoving is confirmed, so the second move falls within the same drag.
    leader->move(150, 120);
    ASSERT_TRUE(leader->IsMoving());
    late->iLockBtn()->setChecked(true);
    leader->move(200, 140);
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !leader->IsMoving(); }));
    QTest::qWait(NLockedWindow::kMoveEndMs);
    EXPECT_EQ(late->pos(), QPoint(500, 300));
}

TEST_F(LockedWindows, MinimisedOrHiddenWindowsNeitherLeadNorFollow)
{
    NLockedWindow* minimised = Window({100, 100}, false);
    NLockedWindow* other = Window({500, 100}, true);
    // Minimised while still unlocked and locked afterwards. In the opposite order, minimising
    // would hide the other window with its group and leave nothing to observe.
    minimised->showMinimized();
    minimised->iLockBtn()->setChecked(true);
    Settle();
    minimised->move(200, 150);
    QTest::qWait(NLockedWindow::kMoveEndMs * 2);
    EXPECT_FALSE(minimised->IsMoving());
    EXPECT_EQ(other->pos(), QPoint(500, 100));

    // Dragging the other one leaves the minimised one where it is.
    Drag(other, QPoint(50, 50));
    // This is the place it was given by its own move. Had it followed the drag by (50, 50), it
    // would stand at (250, 200).
    EXPECT_EQ(minimised->pos(), QPoint(200, 150));
}

TEST_F(LockedWindows, MinimisingHidesTheGroupAndBringingItBackShowsIt)
{
    NLockedWindow* leader = Window({100, 100}, true);
    NLockedWindow* second = Window({500, 100}, true);
    NLockedWindow* third = Window({100, 400}, true);
    NLockedWindow* loose = Window({500, 400}, false);
    // The checks come directly after the call without a wait, so the group has to be hidden within
    // the call itself. The unlocked window shows that only the group is affected.
    leader->showMinimized();
    EXPECT_FALSE(second->isVisible());
    EXPECT_FALSE(third->isVisible());
    EXPECT_TRUE(second->iIsHidden() && third->iIsHidden() && leader->iIsHidden());
    EXPECT_FALSE(second->IsLocked()); // hidden with its group
    EXPECT_TRUE(loose->isVisible());

    leader->showNormal();
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(third->isVisible());
    EXPECT_FALSE(second->iIsHidden() || third->iIsHidden() || leader->iIsHidden());
    // The lock reads false while the group is hidden and true again here without a click on any
    // button, so hiding must not clear the chosen lock.
    EXPECT_TRUE(leader->IsLocked() && second->IsLocked() && third->IsLocked());
}

TEST_F(LockedWindows, WithTitlesHiddenNothingIsLocked)
{
    NLockedWindow* leader = Window({100, 100}, true);
    NLockedWindow* second = Window({500, 100}, true);
    NLockedWindow* loose = Window({100, 400}, false);
    Settle();
    NLockedWindow::SetTitleBarShown(false);
    EXPECT_FALSE(leader->IsLocked());
    // A request to lock is dropped while titles are hidden, and the button must stay unchecked, or
    // the window would turn out locked when titles return.
    loose->SetLocked(true);
    EXPECT_FALSE(loose->iLockBtn()->isChecked());

    Drag(leader, QPoint(60, 60));
    EXPECT_EQ(second->pos(), QPoint(500, 100));
    leader->showMinimized();
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->iIsHidden());
}

TEST_F(LockedWindows, FirstLaunchPlacesWindowsSideBySideThenRestoresTheStoredState)
{
    // Window 3 has a saved frame, window 2 a stored lock, tab id and key.
    QWidget saved;
    saved.setGeometry(60, 70, 400, 300);
    Defaults().SetString("MOKTWindow3", PWindowPlace::SavedFrame(&saved));
    Defaults().SetBool("MOKTWindow2Lock", true);
    Defaults().SetInteger("MOKTWindow2TabId", 77);
    Defaults().SetBool("MOKTWindow2Key", true);
    std::vector<std::unique_ptr<WyBlkWindow>> windows;
    for (uint32_t n = 1; n <= 3; ++n) {
        auto window = std::make_unique<WyBlkWindow>();
        window->setWindowFlag(Qt::FramelessWindowHint); // frame and inside alike
        // The number selects the stored keys, so it is set before the window is shown. The saved
        // frame of window 3 must win over the resize and move made here, which means that it is
        // applied after them.
        window->setIWindowNumber(n);
        window->resize(800, 400);
        window->move(100, 50);
        window->show();
        windows.push_back(std::move(window));
    }
    EXPECT_EQ(windows[0]->pos(), QPoint(100, 50));
    // Window 2 has no stored frame and goes to the right of window 1: 100 + 800 wide + a gap of 5
    // = 905, at the same height. Its own move to (100, 50) is overruled on a first launch.
    EXPECT_EQ(windows[1]->pos(), QPoint(905, 50));
    EXPECT_EQ(windows[1]->size(), QSize(800, 400));
    EXPECT_EQ(windows[2]->geometry(), QRect(60, 70, 400, 300));
    EXPECT_FALSE(windows[0]->IsLocked());
    EXPECT_TRUE(windows[1]->IsLocked());
    EXPECT_FALSE(windows[2]->IsLocked());
    EXPECT_EQ(windows[1]->iTabId(), 77u);
    EXPECT_NE(windows[0]->iTabId(), 77u);
    // The window system grants activation later, so the stored key state is awaited and not
    // checked at once.
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return windows[1]->isActiveWindow(); }));

    // Launched before: each window keeps its own place.
    Defaults().SetBool("sorvLaunchedAlready", true);
    auto later = std::make_unique<WyBlkWindow>();
    later->setIWindowNumber(2);
    later->move(30, 40);
    later->show();
    EXPECT_EQ(later->pos(), QPoint(30, 40));
}

TEST_F(LockedWindows, AWindowTheUserAskedForRestoresNoFrameLockOrKey)
{
    QWidget saved;
    saved.setGeometry(60, 70, 400, 300);
    Defaults().SetString("MOKTWindow1", PWindowPlace::SavedFrame(&saved));
    Defaults().SetBool("MOKTWindow1Lock", true);
    Defaults().SetInteger("MOKTWindow1TabId", 77);
    Defaults().SetBool("MOKTWindow1Key", true);
    // Raised only while the window is constructed, so the mark has to be taken over in the
    // constructor. It is lowered before the window gets its number and is shown, and the stored
    // values must still be ignored then.
    iMain->iUserNewDocument = 1;
    WyBlkWindow window;
    iMain->iUserNewDocument = 0;
    window.setIWindowNumber(1);
    window.resize(500, 350);
    window.move(200, 100);
    window.show();
    // Another window takes the focus first. A restored key state would activate the numbered
    // window again, and the wait gives that time to happen before the check.
    QWidget front; // the window does not take the focus back
    front.show();
    front.activateWindow();
    QTest::qWait(200);
    EXPECT_EQ(window.geometry().size(), QSize(500, 350));
    EXPECT_EQ(window.pos(), QPoint(200, 100));
    EXPECT_FALSE(window.IsLocked());
    EXPECT_NE(window.iTabId(), 77u);
    EXPECT_FALSE(window.isActiveWindow());
}

TEST_F(LockedWindows, HiddenTitlesEmptyTheTitleAndWithdrawEveryLockButton)
{
    WyBlkWindow connection;
    NLockedWindow queue;
    connection.setWindowTitle(QStringLiteral("FTP: example"));
    connection.show();
    queue.show();
    int found = 0;
    // The cast goes by Qt's meta-object, so a count of 1 shows that the connection window can be
    // told from the plain locked window, which must not be counted.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<WyBlkWindow*>(widget)) ++found;
    EXPECT_EQ(found, 1);

    // Called on one window only, yet the other window's lock button must go as well, because the
    // title setting is shared by all locked windows.
    connection.SetTitleVisibility(false);
    EXPECT_TRUE(connection.windowTitle().isEmpty());
    connection.setWindowTitle(QStringLiteral("SFTP: other")); // the window renames itself meanwhile
    EXPECT_TRUE(connection.windowTitle().isEmpty());
    EXPECT_FALSE(connection.iLockBtn()->isVisible());
    EXPECT_FALSE(queue.iLockBtn()->isVisible());
    EXPECT_FALSE(NLockedWindow::TitleBarShown());

    connection.SetTitleVisibility(true);
    EXPECT_EQ(connection.windowTitle(), QStringLiteral("SFTP: other"));
    EXPECT_TRUE(connection.iLockBtn()->isVisible());
    EXPECT_TRUE(queue.iLockBtn()->isVisible());
}

} // namespace
