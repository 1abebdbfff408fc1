// Windows open whole on the free area of their screen: a frame beyond an
// edge comes back inside, one larger than the area is made as large as it,
// and a hidden window that was never placed only gets its size.
#include "platform/ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "UiTestApp.h"

namespace {

TEST(ScreenPlacement, FitKeepsAFrameInsideTheArea)
{
    const QRect area(0, 30, 1600, 970); // a panel above
    struct Case {
        const char* what;
        QRect frame;
        QRect kept;
    } cases[] = {
        {"inside", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"below the bottom", {100, 700, 800, 600}, {100, 400, 800, 600}},
        {"beyond the right edge", {1200, 100, 800, 600}, {800, 100, 800, 600}},
        {"under the panel", {100, 0, 800, 600}, {100, 30, 800, 600}},
        {"taller than the area", {100, 200, 800, 1400}, {100, 30, 800, 970}},
        {"larger both ways", {-50, -50, 2000, 1400}, {0, 30, 1600, 970}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenPlacement::Fit(c.frame, area), c.kept) << c.what;
}

TEST(ScreenPlacement, AWindowKeptOnScreenHasItsWholeFrameOnTheArea)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Shown, and placed partly below the screen.
    QWidget shown;
    shown.setGeometry(area.left() + 100, area.bottom() - 200, 500, 400);
    shown.show();
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return shown.isVisible(); }));
    ScreenPlacement::KeepOnScreen(&shown);
    EXPECT_TRUE(area.contains(shown.frameGeometry()))
        << shown.frameGeometry().y() << "+" << shown.frameGeometry().height();
    EXPECT_EQ(shown.size(), QSize(500, 400));
    EXPECT_EQ(shown.geometry().x(), area.left() + 100);

    // Hidden and never placed: it gets a size that fits, the window manager the place.
    QWidget fresh;
    fresh.resize(area.width() / 2, area.height() + 300);
    ScreenPlacement::KeepOnScreen(&fresh);
    EXPECT_FALSE(fresh.testAttribute(Qt::WA_Moved));
    EXPECT_EQ(fresh.width(), area.width() / 2);
    EXPECT_LE(fresh.height() + ScreenPlacement::FrameMargins(&fresh).top(), area.height());
    EXPECT_TRUE(ScreenPlacement::Fits(&fresh, fresh.size()));
    EXPECT_FALSE(ScreenPlacement::Fits(&fresh, QSize(area.width() + 1, 100)));

    // Never smaller than its minimum.
    QWidget large;
    large.setMinimumSize(300, area.height() + 100);
    large.setGeometry(area.left() + 10, area.top() + 200, 300, area.height() + 100);
    ScreenPlacement::KeepOnScreen(&large);
    EXPECT_EQ(large.size(), QSize(300, area.height() + 100));
    EXPECT_GE(large.frameGeometry().top(), area.top());
}

} // namespace
