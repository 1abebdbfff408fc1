// The link expiry window: its default and limits, the time-left line and
// the value it hands back, modally and offscreen.
#include <QApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "Clock.h"
#include "DocumentFixture.h"
#include "document/NExpire.h"

using tarvo::foundation::Clock;
using tarvo::foundation::FakeClock;

namespace {

// Tests the expiry window against a fake clock, so that each date is an exact number of seconds.
// RunModal covers the static call that blocks until the window closes, acting on the window from a
// timer; the other tests build the window directly and never enter a modal loop. The fixture
// installs its clock before a window is made and removes it afterwards.
class NExpireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvo::test::EnsureApplication();
        Clock::Install(&clock);
    }
    // The installed pointer refers to a member of this fixture, so it must be gone before the
    // fixture is destroyed.
    void TearDown() override { Clock::Install(nullptr); }

    // Runs GetExpirationTime with act applied to the modal window once it shows.
    int64_t RunModal(bool showMessage, std::function<void(NExpire*)> act)
    {
        bool acted = false;
        QTimer poll;
        poll.setInterval(5);
        // GetExpirationTime blocks in the window's own event loop, so a timer started beforehand
        // is what reaches the window from inside it.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = qobject_cast<NExpire*>(QApplication::activeModalWidget());
            if (window == nullptr || acted) return;
            // Set before act runs, so a further tick can't apply it twice.
            acted = true;
            // Read before act, because closing the window would hide the message with it.
            messageShown = window->iMessage->isVisible();
            act(window);
        });
        poll.start();
        QTimer guard; // never waits for ever when the window does not show
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        guard.start(10000);
        int64_t value = NExpire::GetExpirationTime(showMessage);
        // Fails when the guard had to end the wait, as no NExpire window was ever found.
        EXPECT_TRUE(acted);
        return value;
    }

    static constexpr int64_t kNow = 1700000000;
    FakeClock clock{static_cast<double>(kNow)};
    bool messageShown = false;
};

TEST_F(NExpireTest, ConfirmingAtOnceGivesTwelveHoursAndAMinute)
{
    int64_t value = RunModal(true, [](NExpire* w) { QTest::mouseClick(w->iOK, Qt::LeftButton); });
    // 12 * 3600 + 60 = 43260 seconds after the fake now.
    EXPECT_EQ(value, kNow + 43260);
    EXPECT_TRUE(messageShown);
}

TEST_F(NExpireTest, ClosingGivesZeroAndTheMessageCanBeHidden)
{
    EXPECT_EQ(RunModal(false, [](NExpire* w) { w->close(); }), 0);
    EXPECT_FALSE(messageShown);
    EXPECT_EQ(RunModal(false, [](NExpire* w) { QTest::keyClick(w, Qt::Key_Escape); }), 0);
}

TEST_F(NExpireTest, PickerKeepsTheDateBetweenNowAndSevenDays)
{
    NExpire window;
    EXPECT_EQ(window.Date(), kNow + 43260);
    window.SetDate(kNow - 3600);
    EXPECT_EQ(window.Date(), kNow);
    // Eight days ahead is cut back to seven, that is kNow + 604800, just as the past date above is
    // raised to now.
    window.SetDate(kNow + 8 * 86400);
    EXPECT_EQ(window.Date(), kNow + 7 * 86400);

    // Stepping the day down from today stays at the earliest date.
    window.SetDate(kNow + 600);
    window.iDate->setCurrentSection(QDateTimeEdit::DaySection);
    window.iDate->setFocus();
    // One day less than now + 600 lies 85800 seconds before the earliest date.
    QTest::keyClick(window.iDate, Qt::Key_Down);
    EXPECT_GE(window.Date(), kNow);

    // A confirmed date at the limit is handed back whole.
    window.SetDate(kNow + 7 * 86400);
    window.accept();
    EXPECT_EQ(window.ExpirationValue(), kNow + 7 * 86400);
}

TEST_F(NExpireTest, TimeLeftTakesTheFormOfItsLength)
{
    NExpire window;
    EXPECT_EQ(window.iCalcTime->text(), "The link expires in 12 hours and 1 minutes.");
    struct Case {
        int64_t ahead;
        const char* text;
    } cases[] = {
        {30 * 60, "The link expires in 30 minutes."},
        {3600, "The link expires in 1 hours and 0 minutes."},
        {86400 + 2 * 3600 + 5 * 60, "The link expires in 1 days, 2 hours and 5 minutes."},
        {7 * 86400, "The link expires in 7 days, 0 hours and 0 minutes."},
    };
    for (const Case& c : cases) {
        window.SetDate(kNow + c.ahead);
        EXPECT_EQ(window.iCalcTime->text().toStdString(), c.text) << c.ahead;
    }
}

} // namespace
