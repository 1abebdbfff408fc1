// Saved window frames come back on the screen's free area, and a window
// command brings a minimised window back.
#include "platform/ui/PWindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "UiTestApp.h"

namespace {

// The frame a window saved at that place and size comes back with.
QRect Restored(const QRect& saved)
{
    // Neither widget is shown, so the geometry is what was set or restored, without a window
    // manager changing it. The text is the sole link between the two.
    QWidget before;
    before.setGeometry(saved);
    const std::string text = PWindowPlace::SavedFrame(&before);
    QWidget after;
    EXPECT_TRUE(PWindowPlace::RestoreFrame(&after, text));
    return after.geometry();
}

// A new window opens centred over its parent, and wholly on the screen (its
// title bar allowed for) when the parent lies partly off it; a cascaded
// window stays on the screen too.
TEST(PWindowPlaceTest, AWindowOpensOverItsParentWhollyOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(300, 200);
    // Height allowed for the title bar, since an unshown widget has no frame to measure. The 300
    // by 200 window is therefore checked as 300 by 232.
    const int titleBar = 32;
    struct Case {
        const char* what;
        QRect parent;
        // False where the parent lies partly off the screen: the window then has to leave the
        // centre to fit.
        bool centred;
    };
    // The second parent starts 150 left of the right edge and is 400 wide, so about 250 of it lies
    // outside; the third sticks out by 250 on the left and 200 at the top.
    const Case cases[] = {
        {"in the middle", QRect(area.center() - QPoint(200, 150), QSize(400, 300)), true},
        {"beyond the bottom right corner", QRect(area.right() - 150, area.bottom() - 100, 400, 300), false},
        {"beyond the top left corner", QRect(area.left() - 250, area.top() - 200, 400, 300), false},
    };
    for (const Case& c : cases) {
        QWidget parent;
        parent.setGeometry(c.parent);
        QWidget window;
        window.resize(size);
        PWindowPlace::PlaceOver(&window, &parent);
        const QRect frame(window.pos(), size + QSize(0, titleBar));
        EXPECT_TRUE(area.contains(frame)) << c.what << ": " << frame.x() << "," << frame.y();
        if (c.centred) {
            // A small tolerance for halving whole numbers. It still requires the title bar to
            // count in the centring: without it, the centre would be off by 16, half of 32.
            EXPECT_LE((frame.center() - c.parent.center()).manhattanLength(), 2) << c.what;
        }
    }
    QWidget cascaded;
    cascaded.resize(size);
    // Ten pixels from the corner there is no room for a window of 300 by 200, so it has to be
    // moved back.
    PWindowPlace::MoveOnScreen(&cascaded, QPoint(area.right() - 10, area.bottom() - 10));
    EXPECT_TRUE(area.contains(QRect(cascaded.pos(), size + QSize(0, titleBar))));
    PWindowPlace::MoveOnScreen(&cascaded, area.topLeft() + QPoint(40, 30));
    EXPECT_EQ(cascaded.pos(), area.topLeft() + QPoint(40, 30)); // on the screen: where asked
}

TEST(PWindowPlaceTest, SavedFramesComeBackOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        QRect saved;
    };
    // Each frame is off the area in another way: partly past two edges, partly before two edges,
    // and wholly outside.
    const Case cases[] = {
        {"beyond the right and bottom edges", QRect(area.right() - 100, area.bottom() - 50, 400, 300)},
        {"above and left of the screen", QRect(area.left() - 300, area.top() - 200, 400, 300)},
        {"far away, on a screen now gone", QRect(area.right() + 3000, area.top() + 40, 400, 300)},
    };
    for (const Case& c : cases) {
        const QRect back = Restored(c.saved);
        EXPECT_TRUE(area.contains(back))
            << c.what << ": " << back.x() << "," << back.y() << " " << back.width() << "x" << back.height();
        // Being brought back moves the frame and must not shrink it.
        EXPECT_EQ(back.size(), c.saved.size()) << c.what;
    }
}

TEST(PWindowPlaceTest, AFrameOnTheScreenComesBackUnchanged)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Lies inside the area from the start, so neither its place nor its size may change.
    const QRect saved(area.left() + 30, area.top() + 40, 300, 200);
    EXPECT_EQ(Restored(saved), saved);
}

TEST(PWindowPlaceTest, AFrameLargerThanTheScreenKeepsItsSizeAndItsCornerOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // 200 wider than the area, so the whole frame cannot fit. The size is kept, and just the top
    // left corner, saved 300 too far left, must come back inside.
    const QRect back = Restored(QRect(area.left() - 300, area.top() + 40, area.width() + 200, 300));
    EXPECT_EQ(back.size(), QSize(area.width() + 200, 300));
    EXPECT_TRUE(area.contains(back.topLeft()));
}

TEST(PWindowPlaceTest, TextThatHoldsNoFrameLeavesTheWindowAlone)
{
    QWidget window;
    window.setGeometry(20, 30, 200, 100);
    EXPECT_FALSE(PWindowPlace::RestoreFrame(&window, ""));
    EXPECT_FALSE(PWindowPlace::RestoreFrame(&window, "bm90IGEgZnJhbWU="));
    // A refused text must leave place and size as set above, with no partial change.
    EXPECT_EQ(window.geometry(), QRect(20, 30, 200, 100));
}

TEST(PWindowPlaceTest, BringForwardRestoresAMinimisedWindow)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    // Adds the minimised flag to the current state, so other state flags survive.
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    // The window system may apply the state later, so it is awaited; otherwise BringForward might
    // find nothing to restore.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return window.isMinimized(); }));
    PWindowPlace::BringForward(&window);
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return !window.isMinimized() && window.isVisible(); }));
}

} // namespace
