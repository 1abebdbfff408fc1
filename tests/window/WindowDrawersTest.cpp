// The drawers of a connection window: whether the window or only the split
// view of panes gives a drawer its room, where the drawers and their grips
// sit, how far a grip drags, and the drawers coming back with the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>

#include "platform/foundation/UserDefaults.h"
#include "tests/browser/PaneTestDocument.h"
#include "window/NDrawerContent.h"
#include "window/NResizeImageView.h"
#include "window/WndController.h"

using tarvo::foundation::UserDefaults;

namespace {
// The drawer ids are single bits of the window's drawer state: the tests combine them with | and
// flip them with ^, so an id given here must never share a bit with another.
constexpr int kPreview = WndController::WndDrawerPreview;
constexpr int kBook = WndController::WndDrawerAddressBook;
constexpr int kTransfers = WndController::WndDrawerTransfers;

// Holds the document the windows are built on. The windows are locals of the test bodies, so they
// are destroyed before iDoc, which they were given by address.
class Drawers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The standard defaults are one object shared by the whole process, so drawer flags and
        // sizes saved by an earlier test would otherwise open drawers in this one.
        UserDefaults& defaults = UserDefaults::Standard();
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
        defaults.SetInteger("OpenedWindows", 1);
    }
    // A shown window of the given size, its layout settled.
    static void Show(WndController& window, int width, int height)
    {
        // Starting 300 points from the left leaves room for the address book, which grows the
        // window on its left side.
        window.setGeometry(300, 100, width, height);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A window system may apply the size after the window is exposed. Frames read before the
        // content has the asked width would be those of an unfinished layout. Only the width is
        // checked, not the height.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Content(window).width() == width; }, 3000));
    }
    static QSize Content(const WndController& window) { return window.ContentView()->ContentSize(); }
    static QRect Frame(const WndController& window, const QWidget* view)
    {
        // The tests also ask for the frame of a drawer that is not open yet, to learn the width or
        // height it is going to take.
        return window.ContentView()->Frame(view);
    }
    static QRect Split(const WndController& window) { return Frame(window, window.iSplitView()); }
    // Waits until a window-mode resize is over: the split view rests again.
    static bool Settled(const WndController& window)
    {
        // At rest the split view has both sizable bits, 2 + 16 = 18 in the mask table below;
        // during a window-mode resize its mask differs. The wait ends at once if the mask is
        // already at rest, so success does not prove that a resize took place. Tests that expect a
        // new window size wait for that size as well.
        return QTest::qWaitFor(
            [&] {
                return window.ContentView()->Mask(window.iSplitView()) ==
                       (NDrawerContent::kWidthSizable | NDrawerContent::kHeightSizable);
            },
            3000);
    }
    // Plays a whole drag in one step: press at the grip's centre, one move by the full distance,
    // release. sendEvent delivers each event before it returns, but the window may take its new
    // size later, so callers wait for the frame they expect.
    static void Drag(NResizeImageView* grip, QPoint by)
    {
        const QPoint local = grip->rect().center();
        // The global start is taken before the press. The grip can move with its window during the
        // drag, so mapping the point again later would give a different distance.
        const QPoint global = grip->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(grip, &press);
        // A move has no button of its own; the held left button appears only in the buttons state.
        // The release below is the reverse: it names the left button and leaves none held.
        QMouseEvent move(QEvent::MouseMove, local + by, global + by, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(grip, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, local + by, global + by, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(grip, &release);
    }
    PaneTestDocument iDoc;
};

TEST(DrawerContent, ViewsFollowAResizeByTheirMasks)
{
    const QSize from(1000, 600);
    const QSize to(1100, 650); // 100 wider, 50 taller
    // The masks are sums of bits: 1 and 4 free the left and right margins, 2 the width, 16 the
    // height, 8 the bottom margin and 32 the top one. So 34 = 2 + 32 widens the view and lets the
    // space above it grow. With no vertical bit set, the bottom margin is what stays, which moves
    // y from 20 to 70 in the mask 0 row.
    struct Case {
        int mask;
        QRect frame;
        QRect expected;
    } cases[] = {
        {18, {0, 0, 1000, 440}, {0, 0, 1100, 490}},     // split view: grows both ways
        {20, {0, 0, 200, 440}, {0, 0, 200, 490}},       // address book: stays left, grows taller
        {17, {740, 0, 260, 440}, {840, 0, 260, 490}},   // preview: stays right, grows taller
        {34, {0, 440, 1000, 160}, {0, 490, 1100, 160}}, // transfers: stays at the bottom, grows wider
        {10, {0, 0, 1000, 440}, {0, 0, 1100, 440}},     // keeps its top and its height
        {12, {0, 0, 200, 440}, {0, 0, 200, 440}},       // address book above a growing bottom
        {9, {740, 0, 260, 440}, {840, 0, 260, 440}},    // preview above a growing bottom
        {0, {10, 20, 30, 40}, {10, 70, 30, 40}},        // nothing flexible: keeps left and bottom margins
        {1 | 4, {100, 0, 100, 10}, {111, 50, 100, 10}}, // two flexible margins share it by their lengths
    };
    // In the last row the margins are 100 on the left and 800 on the right, so of the 100 extra
    // points the left one gets 100 * 100 / 900, about 11, and x becomes 111. Its y moves by the
    // full 50 because the bottom margin is kept.
    for (const Case& c : cases)
        EXPECT_EQ(NDrawerContent::Autoresized(c.frame, from, to, c.mask), c.expected) << "mask " << c.mask;
}

TEST_F(Drawers, WithAdjustWindowTheAddressBookGrowsTheWindowOnItsLeftAndThePanesKeepTheirSize)
{
    UserDefaults::Standard().SetBool("adjustWindow", true);
    WndController window(&iDoc, true);
    Show(window, 1000, 600);
    const QRect before = window.geometry();
    const QRect split = Split(window);
    const int width = Frame(window, window.iABDrawerView()).width();

    window.ToggleDrawer(kBook);
    EXPECT_EQ(window.iWndDrawerState(), kBook);
    // The left edge has to move by exactly the drawer's width while the right edge stays, so the
    // position and the width must change together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry().x() == before.x() - width; }, 3000));
    ASSERT_TRUE(Settled(window));
    EXPECT_EQ(window.geometry().right(), before.right());
    EXPECT_EQ(Split(window).size(), split.size());
    EXPECT_EQ(Split(window).x(), width);
    EXPECT_EQ(Frame(window, window.iABDrawerView()), QRect(0, split.y(), width, split.height()));
    EXPECT_TRUE(window.iABDrawerView()->isVisible());
    // The content can shrink to 600 points without side drawers. An open drawer adds its own width
    // to that minimum, so the user cannot squeeze the panes below 600, and closing it must take
    // the width off again.
    EXPECT_EQ(window.ContentView()->minimumWidth(), 600 + width);

    window.ToggleDrawer(kBook);
    EXPECT_EQ(window.iWndDrawerState(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry() == before; }, 3000));
    ASSERT_TRUE(Settled(window));
    EXPECT_EQ(Split(window), split);
    EXPECT_FALSE(window.iABDrawerView()->isVisible());
    // A drawer closed in window mode leaves the content view altogether. One closed in split mode
    // stays there hidden, which a later test depends on.
    EXPECT_FALSE(window.ContentView()->Contains(window.iABDrawerView()));
    EXPECT_EQ(window.ContentView()->minimumWidth(), 600);
}

TEST_F(Drawers, WithoutAdjustWindowAWideWindowNarrowsTheSplitViewForThePreview)
{
    UserDefaults::Standard().SetBool("adjustWindow", false);
    WndController window(&iDoc, true);
    Show(window, 1200, 600);
    const QRect before = window.geometry();
    const QRect split = Split(window);
    QWidget* preview = window.CurrentPVViewObject();
    const int width = Frame(window, preview).width();

    window.ToggleDrawer(kPreview);
    // No change of the window is expected, so there is no condition to wait for. The fixed pause
    // gives an unwanted resize time to show before the geometry is compared.
    QTest::qWait(150);
    EXPECT_EQ(window.geometry(), before);
    EXPECT_EQ(Split(window), QRect(split.x(), split.y(), split.width() - width, split.height()));
    EXPECT_EQ(Frame(window, preview),
              QRect(Content(window).width() - width, split.y(), width, split.height()));
    EXPECT_TRUE(preview->isVisible());

    // A window narrower than the panes and the drawer need grows after all.
    WndController narrow(&iDoc, true);
    // The panes need 600 points, so a window of 700 has only 100 to spare, less than the preview
    // takes. The window must then grow by the whole drawer although adjustWindow is off, and the
    // split view keeps its 700.
    Show(narrow, 700, 600);
    narrow.ToggleDrawer(kPreview);
    EXPECT_TRUE(QTest::qWaitFor([&] { return narrow.geometry().width() == 700 + width; }, 3000));
    ASSERT_TRUE(Settled(narrow));
    EXPECT_EQ(Split(narrow).width(), 700);
}

// The preview drawer grows its window on the screen: a window near the
// right edge moves left as it grows, and one with no room to grow gives the
// drawer room inside, and keeps its size when the drawer closes.
TEST_F(Drawers, ThePreviewGrowsItsWindowOnlyOnTheScreen)
{
    UserDefaults::Standard().SetBool("adjustWindow", true);
    // The available geometry leaves out panels and docks, so the checks below hold the window to
    // the usable part of the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    {
        WndController window(&iDoc, true);
        Show(window, 1000, 600);
        // This leaves about 20 points between the window and the right edge of the area, less than
        // the drawer needs, so growing to the right alone would push the window off the screen.
        window.move(area.right() - 1000 - 20, area.top() + 100);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().right() <= area.right(); }, 3000));
        const int width = Frame(window, window.CurrentPVViewObject()).width();
        window.ToggleDrawer(kPreview);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == 1000 + width; }, 3000));
        ASSERT_TRUE(Settled(window));
        // The frame geometry includes the title bar and borders; the client area alone could fit
        // while a border lies outside.
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << window.frameGeometry().left() << ".." << window.frameGeometry().right();
        EXPECT_EQ(Split(window).width(), 1000);
    }
    WndController wide(&iDoc, true);
    // With 40 points left on the whole screen, moving the window cannot make enough room for the
    // drawer, so the split view has to give up the width even though adjustWindow is on.
    Show(wide, area.width() - 40, 600);
    wide.move(area.left(), area.top() + 100);
    const QRect before = wide.geometry();
    const QRect split = Split(wide);
    const int width = Frame(wide, wide.CurrentPVViewObject()).width();
    wide.ToggleDrawer(kPreview);
    QTest::qWait(150);
    EXPECT_EQ(wide.geometry(), before);
    EXPECT_EQ(Split(wide).width(), split.width() - width);
    EXPECT_TRUE(wide.CurrentPVViewObject()->isVisible());
    wide.ToggleDrawer(kPreview);
    QTest::qWait(150);
    // Closing has to undo the way the drawer was opened, not follow the preference: adjustWindow
    // is still on, and shrinking the window here would leave it narrower than it was before the
    // drawer opened.
    EXPECT_EQ(wide.geometry(), before) << "closing gives the room back inside";
    EXPECT_EQ(Split(wide), split);
}

TEST_F(Drawers, AMaximizedWindowGivesTheDrawerRoomInside)
{
    UserDefaults::Standard().SetBool("adjustWindow", true);
    WndController window(&iDoc, true);
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The maximized state can be reported before the size follows, so the content height is
    // awaited too; otherwise the frame recorded below could be the one from before the maximizing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.isMaximized() && Content(window).height() > 500; }, 3000));
    QTest::qWait(50);
    const QRect before = window.geometry();
    const QRect split = Split(window);
    const int height = Frame(window, window.iMTMDrawerView()).height();
    window.ToggleDrawer(kTransfers);
    QTest::qWait(150);
    EXPECT_EQ(window.geometry(), before);
    // The transfer drawer lies below the panes, so only the split view's height changes, while its
    // position and width stay.
    EXPECT_EQ(Split(window), QRect(split.x(), split.y(), split.width(), split.height() - height));
    EXPECT_TRUE(window.iMTMDrawerView()->isVisible());
}

TEST_F(Drawers, AWindowThatCannotGrowFitsTheDrawerInside)
{
    UserDefaults::Standard().SetBool("adjustWindow", true);
    WndController window(&iDoc, true);
    Show(window, 1000, 600);
    // The window can now grow by only 50 points in height. For a transfer drawer h points tall the
    // split view must give up the other h - 50, and the open address book must shrink along with
    // it.
    window.setMaximumHeight(650); // as a window manager keeping the window on the screen
    window.ToggleDrawer(kBook);
    window.ToggleDrawer(kTransfers);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry().height() == 650; }, 3000));
    ASSERT_TRUE(Settled(window));
    const QSize content = Content(window);
    const QRect drawer = Frame(window, window.iMTMDrawerView());
    EXPECT_EQ(drawer, QRect(0, content.height() - drawer.height(), content.width(), drawer.height()));
    // QRect::bottom() is top + height - 1, so the added 1 states that the split view and the
    // drawer touch without a gap or an overlap. The same convention explains the - 1 in the check
    // of the right edge.
    EXPECT_EQ(Split(window).bottom() + 1, drawer.top());
    EXPECT_EQ(Frame(window, window.iABDrawerView()).height(), Split(window).height());
    EXPECT_EQ(Split(window).right(), content.width() - 1);
}

TEST_F(Drawers, ClosingTheTransferDrawerInSplitModeLowersTheSideDrawersBottoms)
{
    UserDefaults::Standard().SetBool("adjustWindow", false);
    WndController window(&iDoc, true);
    Show(window, 1200, 700);
    window.ToggleDrawer(kBook, false);
    window.ToggleDrawer(kPreview, false);
    // These frames are recorded with both side drawers open and the transfer drawer still closed.
    // They are the state that closing the transfer drawer must bring back.
    const QRect book = Frame(window, window.iABDrawerView());
    const QRect preview = Frame(window, window.CurrentPVViewObject());
    const QRect split = Split(window);
    const int height = Frame(window, window.iMTMDrawerView()).height();

    window.ToggleDrawer(kTransfers); // the window is tall enough: split mode
    EXPECT_EQ(Split(window), QRect(split.x(), split.y(), split.width(), split.height() - height));
    EXPECT_EQ(Frame(window, window.iMTMDrawerView()),
              QRect(0, Content(window).height() - height, Content(window).width(), height));
    // The side drawers end where the split view ends, so their bottoms rise by the transfer
    // drawer's height, which leaves it the full width of the content.
    EXPECT_EQ(Frame(window, window.iABDrawerView()).bottom(), book.bottom() - height);
    EXPECT_EQ(window.ContentView()->minimumHeight(), 220 + height);

    window.ToggleDrawer(kTransfers);
    EXPECT_EQ(window.iWndDrawerState(), kBook | kPreview);
    EXPECT_EQ(Split(window), split);
    for (const auto& [view, start] :
         {std::pair{window.iABDrawerView(), book}, {window.CurrentPVViewObject(), preview}}) {
        const QRect now = Frame(window, view);
        EXPECT_EQ(now.top(), start.top());
        EXPECT_EQ(now.height(), start.height()); // back to where they were: taller by the drawer again
        EXPECT_EQ(now.bottom(), start.bottom());
    }
    EXPECT_FALSE(window.iMTMDrawerView()->isVisible());
    EXPECT_EQ(window.ContentView()->minimumHeight(), 220);
}

TEST_F(Drawers, APreviewReopenedAfterTheTransferDrawerOpenedFitsBesideThePanes)
{
    UserDefaults::Standard().SetBool("adjustWindow", false);
    WndController window(&iDoc, true);
    Show(window, 1200, 700);
    window.ToggleDrawer(kPreview);
    window.ToggleDrawer(kPreview); // closed in split mode: kept hidden in the window
    window.ToggleDrawer(kTransfers);
    // The hidden preview still has the full height from before the transfer drawer opened. Showing
    // it with that old frame would cover the transfer drawer, so reopening must fit it to the
    // split view as it is now.
    window.ToggleDrawer(kPreview);
    const QRect split = Split(window);
    const QRect preview = Frame(window, window.CurrentPVViewObject());
    EXPECT_EQ(preview.top(), split.top());
    EXPECT_EQ(preview.height(), split.height());
    EXPECT_EQ(preview.right(), Content(window).width() - 1);
}

TEST_F(Drawers, TogglingADrawerTwiceReturnsTheStateBits)
{
    for (bool adjust : {true, false}) {
        UserDefaults::Standard().SetBool("adjustWindow", adjust);
        WndController window(&iDoc, true);
        Show(window, 1000, 600);
        // With one drawer open from the start, the state is not zero, so a toggle that overwrote
        // the state instead of flipping one bit would fail. In the last round, for kTransfers
        // itself, the first toggle closes the drawer and the second opens it again.
        window.ToggleDrawer(kTransfers, false);
        for (int id : {kPreview, kBook, kTransfers}) {
            const int start = window.iWndDrawerState();
            const QRect split = Split(window);
            window.ToggleDrawer(id);
            EXPECT_EQ(window.iWndDrawerState(), start ^ id) << id;
            window.ToggleDrawer(id);
            EXPECT_EQ(window.iWndDrawerState(), start) << id;
            ASSERT_TRUE(Settled(window));
            EXPECT_EQ(Split(window), split) << "adjustWindow " << adjust << ", drawer " << id;
        }
    }
}

TEST_F(Drawers, GripsSitAtTheInnerEdgesAndThePreviewGripStopsAt180)
{
    UserDefaults::Standard().SetBool("adjustWindow", false);
    WndController window(&iDoc, true);
    Show(window, 1200, 600);
    for (int id : {kPreview, kBook, kTransfers})
        window.ToggleDrawer(id, false);
    // Grips are not there as soon as ToggleDrawer returns, so the test waits for that of the
    // drawer opened last before it reads all three.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.ResizeMarker(kTransfers) != nullptr; }, 3000));
    const QRect split = Split(window);
    const QSize content = Content(window);
    NResizeImageView* right = window.ResizeMarker(kPreview);
    NResizeImageView* left = window.ResizeMarker(kBook);
    NResizeImageView* bottom = window.ResizeMarker(kTransfers);
    ASSERT_TRUE(right && left && bottom);
    // The last column of the content is width - 1, so width - 2 leaves a gap of one point, the
    // same as x = 1 on the left side.
    EXPECT_EQ(Frame(window, right).right(), content.width() - 2);
    EXPECT_EQ(Frame(window, left).x(), 1);
    EXPECT_EQ(Frame(window, bottom).bottom(), content.height() - 2);
    // Halving whole numbers can lose a point: a grip 15 wide in a content of 1200 starts at 592,
    // its centre is computed as 592 + 7 = 599, and that is 1 away from 600.
    EXPECT_LE(std::abs(Frame(window, bottom).x() + Frame(window, bottom).width() / 2 - content.width() / 2),
              1);
    for (NResizeImageView* grip : {left, right})
        EXPECT_LE(std::abs(Frame(window, grip).center().y() - split.center().y()), 1);
    EXPECT_EQ(bottom->iTV(), window.iTextView1());

    // Dragging the preview's grip far to the left stops at 180 points of preview.
    QWidget* preview = window.CurrentPVViewObject();
    const int width = Frame(window, preview).width();
    const int windowWidth = window.geometry().width();
    // The grip sits at the window's right edge, so pulling it left narrows the window and the
    // preview together. The 1000 points go far past the limit: a preview 260 wide would give up 80
    // points and then stop.
    Drag(right, QPoint(-1000, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame(window, preview).width() == 180; }, 3000));
    EXPECT_EQ(window.geometry().width(), windowWidth - (width - 180));
    EXPECT_EQ(Split(window).width(), split.width()); // the panes kept their size
    // The address book's grip moves the left edge: dragged far right, the
    // drawer stops at 150 points and the right edge stays.
    ASSERT_TRUE(Settled(window));
    // Measured after the first drag has settled, since that drag has already narrowed the window
    // and moved its right edge.
    const int rightEdge = window.geometry().right();
    const int bookWidth = Frame(window, window.iABDrawerView()).width();
    const int narrowed = window.geometry().width();
    Drag(left, QPoint(1000, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Frame(window, window.iABDrawerView()).width() == 150; }, 3000));
    EXPECT_EQ(window.geometry().width(), narrowed - (bookWidth - 150));
    EXPECT_EQ(window.geometry().right(), rightEdge);
    EXPECT_EQ(Split(window).width(), split.width());
    EXPECT_EQ(Frame(window, preview).width(), 180);
    // The grips stay centred when the split view's frame changes.
    window.ToggleDrawer(kTransfers, false);
    EXPECT_LE(std::abs(Frame(window, right).center().y() - Split(window).center().y()), 1);
    EXPECT_EQ(window.ResizeMarker(kTransfers), nullptr);
}

TEST_F(Drawers, ADrawerOpenedAndClosedAtOnceGetsNoGrip)
{
    WndController window(&iDoc, true);
    Show(window, 1000, 600);
    window.ToggleDrawer(kTransfers, false);
    window.ToggleDrawer(kTransfers, false);
    // Grips come some time after a drawer opens, so one still pending from the first toggle could
    // appear after the drawer has closed. The pause gives it time to do so.
    QTest::qWait(700);
    EXPECT_EQ(window.ResizeMarker(kTransfers), nullptr);
    // ResizeMarker reports only the grip the window keeps for a drawer. The search by object name
    // would also find one left behind among the window's children.
    EXPECT_TRUE(window.findChildren<QWidget*>("ResizeGrip").isEmpty());
}

TEST_F(Drawers, TheDrawersAndTheirSizesComeBackAfterARestartWithoutResizingTheWindow)
{
    UserDefaults& defaults = UserDefaults::Standard();
    defaults.SetBool("adjustWindow", true);
    QRect frame;
    QRect split;
    {
        WndController window(&iDoc, false);
        // The settings keys end in the window's number, so both windows must get number 1 for the
        // second to read what the first one saved.
        ASSERT_EQ(window.WindowNumber(), 1u);
        Show(window, 1100, 650);
        window.ToggleDrawer(kBook);
        window.ToggleDrawer(kTransfers);
        ASSERT_TRUE(Settled(window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.ResizeMarker(kTransfers) != nullptr; }, 3000));
        // The transfer drawer dragged 80 points taller.
        const int height = Frame(window, window.iMTMDrawerView()).height();
        Drag(window.ResizeMarker(kTransfers), QPoint(0, 80));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Frame(window, window.iMTMDrawerView()).height() == height + 80; }, 3000));
        frame = window.geometry();
        split = Split(window);
        window.SaveWindowSettings(1);
        EXPECT_TRUE(defaults.Bool("ABDrawer1"));
        EXPECT_TRUE(defaults.Bool("MTMDrawer1"));
        EXPECT_FALSE(defaults.Bool("PVDrawer1"));
        EXPECT_EQ(defaults.Integer("MTMDrawerHeight1"), height + 80);
    }
    // The first window is gone at the end of the block above, which lets this one take number 1
    // again.
    WndController window(&iDoc, false);
    ASSERT_EQ(window.WindowNumber(), 1u);
    EXPECT_EQ(window.iWndDrawerState(), kBook | kTransfers);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The saved size already includes the room of both drawers. Opening them again with
    // adjustWindow on must not add that room a second time, or the window would grow at every
    // restart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry().size() == frame.size(); }, 3000));
    EXPECT_EQ(Frame(window, window.iMTMDrawerView()).height(), defaults.Integer("MTMDrawerHeight1"));
    EXPECT_EQ(Split(window).size(), split.size());
    EXPECT_EQ(Split(window).x(), Frame(window, window.iABDrawerView()).width());
    EXPECT_TRUE(window.iABDrawerView()->isVisible());
    EXPECT_TRUE(window.iMTMDrawerView()->isVisible());
    EXPECT_EQ(window.ContentView()->minimumSize(),
              QSize(600 + Frame(window, window.iABDrawerView()).width(),
                    220 + Frame(window, window.iMTMDrawerView()).height()));
}

TEST_F(Drawers, StoredWidthsTooSmallForADrawerAreNotTaken)
{
    UserDefaults& defaults = UserDefaults::Standard();
    // The default sizes are read from temporary windows before any width is stored. Each temporary
    // lives until the end of its statement, so the width is read while the window still exists.
    const int book = WndController(&iDoc, true).iABDrawerView()->width();
    const int preview = WndController(&iDoc, true).CurrentPVViewObject()->width();
    // The limits themselves are refused: 150 and 180 give the default widths, while 151 and 181
    // are the smallest values taken. They are the same limits at which the grips stop.
    struct Case {
        int book, preview, expectedBook, expectedPreview;
    } cases[] = {{150, 180, book, preview}, {151, 181, 151, 181}};
    for (const Case& c : cases) {
        defaults.SetInteger("ABDrawerWidth1", c.book);
        defaults.SetInteger("PVDrawerWidth1", c.preview);
        defaults.SetBool("ABDrawer1", true);
        defaults.SetBool("PVDrawer1", true);
        WndController window(&iDoc, false);
        ASSERT_EQ(window.WindowNumber(), 1u);
        EXPECT_EQ(Frame(window, window.iABDrawerView()).width(), c.expectedBook);
        EXPECT_EQ(Frame(window, window.CurrentPVViewObject()).width(), c.expectedPreview);
        window.SaveWindowSettings(1, true);
    }
}
} // namespace
