// The striped bar: its modes and delayed switch on a clock the test
// advances, its visibility rule, and what it paints.
#include <QImage>
#include <QPainter>

#include "ManualTimers.h"
#include "controls/KtProgressBarPL.h"
#include "tests/platformui/UiTestApp.h"

namespace {

struct BarFixture : ::testing::Test {
    BarFixture()
    {
        UiTestApp::Ensure();
        window.resize(300, 60);
        bar = new KtProgressBarPL(&window, &timers);
        bar->setGeometry(10, 10, 200, 20);
        window.show();
    }
    // The bar drawn on a transparent image: every call is one more frame.
    QImage Paint()
    {
        QImage image(bar->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        bar->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
    ManualTimers timers;
    QWidget window;
    KtProgressBarPL* bar = nullptr;
};

bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
}

TEST_F(BarFixture, DelayedSwitchCancelledBeforeItsTimeNeverShowsStripes)
{
    bar->setDoubleValue(40);
    bar->SetDelayedIndeterminate(1.0);
    EXPECT_TRUE(bar->iDelaySet);
    timers.Advance(0.5);
    EXPECT_FALSE(bar->isIndeterminate());
    bar->setIndeterminate(false);
    EXPECT_FALSE(bar->iDelaySet);
    timers.Advance(2.0);
    EXPECT_FALSE(bar->isIndeterminate());
    EXPECT_FALSE(bar->iAnimate);
    EXPECT_EQ(bar->animator0, nullptr);
    EXPECT_EQ(timers.Live(), 0);
    EXPECT_EQ(bar->doubleValue(), 40);
    EXPECT_EQ(bar->iColor1, bar->iColorC);
}

TEST_F(BarFixture, DelayedSwitchTurnsStripesOnWhenDueAndAnimatesAtThirtyFrames)
{
    bar->setDoubleValue(40);
    bar->SetDelayedIndeterminate(1.0);
    timers.Advance(0.99);
    EXPECT_FALSE(bar->isIndeterminate());
    EXPECT_EQ(bar->animator0, nullptr);
    timers.Advance(0.02);
    EXPECT_TRUE(bar->isIndeterminate());
    EXPECT_TRUE(bar->iAnimate);
    EXPECT_TRUE(bar->iStarted);
    EXPECT_FALSE(bar->iDelaySet);
    EXPECT_EQ(bar->iColor1, bar->iColorAnim1);
    EXPECT_EQ(bar->iColor2, bar->iColorAnim2);
    EXPECT_EQ(bar->doubleValue(), bar->maxValue());
    ASSERT_NE(bar->animator0, nullptr);
    EXPECT_TRUE(bar->animator0->IsValid());

    // The redraw timer repeats every 1/30 second: each tick paints a frame.
    for (int i = 0; i < 5; ++i) {
        UiTestApp::WaitFor([] { return false; }, 20);
        const double before = bar->progressOffset;
        timers.Advance(1.0 / 30);
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return bar->progressOffset != before; })) << i;
    }
    EXPECT_EQ(timers.Live(), 1);

    // Determinate again: the value restarts at 0, the timer ends.
    bar->setIndeterminate(false);
    EXPECT_EQ(bar->doubleValue(), 0);
    EXPECT_EQ(bar->animator0, nullptr);
    EXPECT_EQ(timers.Live(), 0);
    EXPECT_EQ(bar->iColor1, bar->iColorC);
}

TEST_F(BarFixture, SameModeAgainChangesNothing)
{
    bar->setIColor1(Qt::magenta);
    bar->setIndeterminate(false);
    EXPECT_EQ(bar->iColor1, QColor(Qt::magenta));
    bar->setIndeterminate(true);
    bar->setDoubleValue(10);
    bar->setIndeterminate(true);
    EXPECT_EQ(bar->doubleValue(), 10);
    EXPECT_EQ(timers.Live(), 1);
}

TEST_F(BarFixture, AnimationCallsWithAndWithoutSender)
{
    int sender = 0;
    // A determinate bar started by a sender only redraws.
    bar->startAnimation(&sender);
    EXPECT_TRUE(bar->iStarted);
    EXPECT_EQ(bar->animator0, nullptr);
    // Its own call starts the timer; a second start keeps the same one.
    bar->startAnimation(nullptr);
    ASSERT_NE(bar->animator0, nullptr);
    PLTimer* first = bar->animator0.get();
    bar->startAnimation(&sender);
    EXPECT_EQ(bar->animator0.get(), first);
    // A sender's stop keeps the timer running; the bar's own stop ends it.
    bar->stopAnimation(&sender);
    ASSERT_NE(bar->animator0, nullptr);
    EXPECT_TRUE(bar->animator0->IsValid());
    EXPECT_TRUE(bar->iStarted);
    bar->stopAnimation(nullptr);
    EXPECT_EQ(bar->animator0, nullptr);
    EXPECT_FALSE(bar->iStarted);
    EXPECT_EQ(timers.Live(), 0);

    // Replacing the timer invalidates the old one.
    bar->startAnimation(nullptr);
    EXPECT_EQ(timers.Live(), 1);
    bar->setAnimator0(timers.Schedule(1, true, [] {}));
    EXPECT_EQ(timers.Live(), 1);
}

TEST_F(BarFixture, VisibleOnlyWhenAskedAndAllowed)
{
    bar->setIndeterminate(true);
    bar->hide();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(bar->iShouldBeVisible);
    EXPECT_EQ(bar->animator0, nullptr);

    bar->setICanBeVisible(false);
    bar->show();
    EXPECT_TRUE(bar->iShouldBeVisible);
    EXPECT_TRUE(bar->isHidden());
    // Showing an indeterminate bar starts its stripes, even while it may not show.
    ASSERT_NE(bar->animator0, nullptr);

    bar->setICanBeVisible(true);
    EXPECT_FALSE(bar->isHidden());
    bar->setICanBeVisible(false);
    EXPECT_TRUE(bar->isHidden());
    // Allowing it again does not touch the animation.
    PLTimer* timer = bar->animator0.get();
    bar->setICanBeVisible(true);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->animator0.get(), timer);

    // Hidden by its owner, allowing it shows nothing.
    bar->hide();
    bar->setICanBeVisible(true);
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(BarFixture, NumberValuesFromQueuedCalls)
{
    QMetaObject::invokeMethod(
        bar, [this] { bar->SetNumberValue(QVariant(qint64(75))); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->doubleValue(), 75);
}

TEST_F(BarFixture, WakingDefaults)
{
    bar->setIFat(true);
    bar->setIOutline(true);
    bar->awakeFromNib();
    EXPECT_EQ(bar->iRadius, 3);
    EXPECT_FALSE(bar->iFat);
    EXPECT_FALSE(bar->iOutline);
    bar->awakeFromNib();
    EXPECT_EQ(bar->iRadius, 2);
    EXPECT_EQ(bar->iColorA1, QColor(45, 150, 255));
    EXPECT_EQ(bar->iColorAnim1, bar->iColorA1);
    EXPECT_EQ(bar->iColorB1, QColor(160, 200, 255));
    EXPECT_EQ(bar->iColorB2, QColor(80, 200, 255));
    EXPECT_EQ(bar->iColorC, QColor(85, 200, 255));
    EXPECT_FALSE(bar->isIndeterminate());
    EXPECT_TRUE(bar->iCanBeVisible);
    EXPECT_EQ(bar->progressOffset, 0);
}

// Determinate at half: the fill covers the left half, the bezel the rest;
// thick bars fill lower; outlined bars draw no bezel.
struct FillCase {
    bool fat;
    bool outline;
    int y;           // a row to look at
    bool filledLeft; // at x 50
    bool bezelRight; // at x 150
};

class BarFill : public BarFixture, public ::testing::WithParamInterface<FillCase> {};

TEST_P(BarFill, PaintsFillAndBezel)
{
    const FillCase c = GetParam();
    bar->setIFat(c.fat);
    bar->setIOutline(c.outline);
    bar->setIBarColor(QColor(120, 120, 120));
    bar->setDoubleValue(50);
    const QImage image = Paint();
    EXPECT_EQ(Near(image.pixelColor(50, c.y), bar->iColorC), c.filledLeft)
        << image.pixelColor(50, c.y).name().toStdString();
    EXPECT_EQ(Near(image.pixelColor(150, c.y), QColor(120, 120, 120)), c.bezelRight);
    if (!c.bezelRight) {
        EXPECT_EQ(image.pixelColor(150, c.y).alpha(), 0);
    }
    // Past the fill's end (0.5 x 200 - 2 + 1 = 99) the fill stops.
    EXPECT_FALSE(Near(image.pixelColor(101, 6), bar->iColorC));
}

INSTANTIATE_TEST_SUITE_P(Bars, BarFill,
                         ::testing::Values(
                             // Thin: bezel rows 1-11, fill rows 1-11.
                             FillCase{false, false, 6, true, true}, FillCase{false, false, 13, false, false},
                             FillCase{false, true, 6, true, false},
                             // Thick: bezel rows 1-14, fill rows 1-15.
                             FillCase{true, false, 13, true, true}, FillCase{true, true, 15, true, false},
                             FillCase{true, false, 17, false, false}));

TEST_F(BarFixture, StripesMoveOnePointPerFrameWithPeriodSixteen)
{
    bar->setIOutline(true);
    bar->setIndeterminate(true);
    const QColor fill = bar->iColor1;
    bar->progressOffset = 0;
    const auto row = [](const QImage& image, int y) {
        QList<QRgb> pixels;
        for (int x = 20; x < 180; ++x)
            pixels << image.pixel(x, y);
        return pixels;
    };
    const QImage first = Paint();
    EXPECT_EQ(bar->progressOffset, 1);
    // Stripes and the fill between them both show.
    int stripe = 0, plain = 0;
    for (int x = 20; x < 180; ++x)
        (Near(first.pixelColor(x, 6), fill) ? plain : stripe)++;
    EXPECT_GT(stripe, 40);
    EXPECT_GT(plain, 40);

    const QImage second = Paint();
    EXPECT_EQ(bar->progressOffset, 2);
    // One point to the right.
    for (int x = 21; x < 180; ++x)
        EXPECT_EQ(second.pixel(x, 6), first.pixel(x - 1, 6)) << x;

    for (int i = 0; i < 15; ++i)
        Paint();
    // 1 + 16 frames: back to the phase of the first.
    EXPECT_EQ(bar->progressOffset, 1);
    EXPECT_EQ(row(Paint(), 6), row(second, 6));
}

TEST_F(BarFixture, FlatDirtyRectanglesDrawNothing)
{
    bar->setIndeterminate(true);
    QImage image(bar->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bar->drawRect(painter, QRectF(0, 0, 200, 1));
    painter.end();
    EXPECT_EQ(bar->progressOffset, 0);
    EXPECT_EQ(image.pixelColor(50, 0).alpha(), 0);
}

} // namespace

TEST(BarOnMainTimers, DelayedSwitchAndFramesRunOnTheEventLoop)
{
    UiTestApp::Ensure();
    QWidget window;
    auto* bar = new KtProgressBarPL(&window);
    bar->setGeometry(0, 0, 100, 20);
    window.show();
    bar->SetDelayedIndeterminate(0.05);
    EXPECT_FALSE(bar->isIndeterminate());
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return bar->isIndeterminate(); }));
    EXPECT_FALSE(bar->iDelaySet);
    ASSERT_NE(bar->animator0, nullptr);
    EXPECT_TRUE(bar->animator0->IsValid());
    const double offset = bar->progressOffset;
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return bar->progressOffset != offset; }));
    bar->setIndeterminate(false);
    EXPECT_EQ(bar->animator0, nullptr);
}
