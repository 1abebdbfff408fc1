// The tray item of the queue: when it exists, how wide its icon is, what its
// panel shows as a run goes and ends, and its delayed hides, over a
// recording tray and a clock advanced by hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <map>

#include "KtProgressBar.h"
#include "QueueFixture.h"
#include "UserDefaults.h"
#include "transfers/NStatusIcon.h"
#include "transfers/NStatusRecords.h"
#include "ui_StatusIcon.h"

namespace tarvo::test {
namespace {

using tarvo::foundation::UserDefaults;

// Each setter only stores the last value it was given, so a test can read back what the tray would
// show. The item starts hidden, with width 0 and no menu.
struct FakeTray : IStatusTray {
    bool Available() const override { return available; }
    bool available = true;
    void SetVisible(bool on) override { visible = on; }
    // Only the width of the icon's first available size is kept. An icon without sizes yields an
    // invalid QSize, so it would record -1 rather than 0.
    void SetIcon(const QIcon& icon) override { width = icon.availableSizes().value(0).width(); }
    void SetToolTip(const QString& text) override { tip = text; }
    void SetMenu(QMenu* m) override { menu = m; }
    QRect Geometry() const override { return {}; }
    bool visible = false;
    int width = 0;
    QString tip;
    QMenu* menu = nullptr;
};

// Calls are keyed by name, so at most one is pending per name. Nothing runs until Advance moves
// the time.
struct FakeClock : IStatusClock {
    void Perform(const std::string& name, double seconds, std::function<void()> call) override
    {
        // Scheduling a name again replaces both its due time and its call. The due time is
        // absolute: two seconds asked for at now = 1 is stored as 3.
        calls[name] = {now + seconds, std::move(call)};
    }
    void Cancel(const std::string& name) override { calls.erase(name); }
    bool Pending(const std::string& name) const override { return calls.count(name) > 0; }
    // Runs the calls whose due time has been reached, one due exactly now included, in the order
    // of their names and not of their due times.
    void Advance(double seconds)
    {
        now += seconds;
        for (auto it = calls.begin(); it != calls.end();) {
            if (it->second.first > now) {
                ++it;
                continue;
            }
            // The call is moved out and its entry erased before it runs, so Pending is already
            // false inside it and it can schedule the same name again.
            auto call = std::move(it->second.second);
            it = calls.erase(it);
            call();
        }
    }
    double now = 0;
    std::map<std::string, std::pair<double, std::function<void()>>> calls;
};

// Builds an NStatusIcon over the two fakes. The settings go into the shared standard defaults
// before the icon is constructed.
struct IconFixture {
    explicit IconFixture(bool showSI = true, bool statBarProg = true)
    {
        EnsureQueueApplication();
        UserDefaults& d = UserDefaults::Standard();
        d.SetBool("showSI", showSI);
        d.SetBool("statBarProg", statBarProg);
        d.SetBool("showProgView", false);
        auto t = std::make_unique<FakeTray>();
        auto c = std::make_unique<FakeClock>();
        tray = t.get();
        clock = c.get();
        // The icon takes ownership of both fakes here. The raw pointers were taken before the
        // moves, which leave t and c null, and must not be used after the icon is gone.
        icon = std::make_unique<NStatusIcon>(NStatusIcon::Options{nullptr, std::move(t), std::move(c)});
    }
    ~IconFixture()
    {
        // The standard defaults outlive the fixture, so its keys are removed to keep one test's
        // settings from reaching the next.
        UserDefaults& d = UserDefaults::Standard();
        d.Remove("showSI");
        d.Remove("statBarProg");
        d.Remove("showProgView");
    }
    // A run's totals: active items, all items, bytes done of total, bytes moved.
    void Totals(uint64_t active, uint64_t done, uint64_t total, uint64_t moved)
    {
        NStatusForObject all;
        all.iValues[NStatusForObject::kActiveItems] = active;
        all.iValues[NStatusForObject::kAllItems] = 1;
        all.iValues[NStatusForObject::kBytesDone] = done;
        all.iValues[NStatusForObject::kTotalBytes] = total;
        all.iValues[NStatusForObject::kTransferred] = moved;
        all.iValues[NStatusForObject::kBytesPerSecond] = 1000;
        icon->SetIleCzego(&all);
    }
    const Ui::StatusIcon& ui() const { return icon->PanelUi(); }

    FakeTray* tray;
    FakeClock* clock;
    std::unique_ptr<NStatusIcon> icon;
};

TEST(StatusIcon, WithShowSIOffNoItemButStatesAreRecorded)
{
    IconFixture f(false);
    // The result tells whether the state changed: true for the first 2, false for the same state
    // again.
    EXPECT_TRUE(f.icon->ShowWithState(2));
    EXPECT_FALSE(f.icon->ShowWithState(2));
    EXPECT_EQ(f.icon->iState(), 2);
    EXPECT_FALSE(f.icon->HasItem());
    EXPECT_FALSE(f.tray->visible);
    // Totals without an item change nothing.
    f.Totals(1, 10, 100, 10);
    EXPECT_TRUE(f.ui().iProgress->isHidden());

    // Switched on in the preferences: the item appears; off again: it goes.
    UserDefaults::Standard().SetBool("showSI", true);
    f.icon->GetSettings();
    EXPECT_TRUE(f.icon->HasItem());
    EXPECT_TRUE(f.tray->visible);
    UserDefaults::Standard().SetBool("showSI", false);
    f.icon->GetSettings();
    EXPECT_FALSE(f.icon->HasItem());
    EXPECT_FALSE(f.tray->visible);
}

// Without a tray there is no item, and a question never puts its panel up
// (where it would take the keys meant for the question's sheet).
TEST(StatusIcon, WithoutATrayNeitherItemNorPanel)
{
    IconFixture f;
    // The tray goes away before the first ShowWithState, so no item has been created by then.
    f.tray->available = false;
    f.icon->ShowWithState(2);
    EXPECT_FALSE(f.icon->HasItem());
    f.icon->ShowForce(true);
    f.icon->StatusIconClicked();
    EXPECT_FALSE(f.icon->PanelVisible());
}

// The percentage is cut, not rounded: 1 of 3 gives 33. A total of 0 gives 0 percent and still the
// wide icon. With statBarProg off the icon stays narrow and the value 0, though the panel's bar
// shows all the same.
TEST(StatusIcon, IconWidthAndPercentFollowStatBarProg)
{
    struct Case {
        bool statBarProg;
        uint64_t done, total;
        int width;
        bool percent;
        int value;
    };
    const Case cases[] = {
        {true, 999, 1000, NStatusView::kWide, true, 99}, // 99.9 % shows 99
        {true, 1, 3, NStatusView::kWide, true, 33},
        {true, 0, 0, NStatusView::kWide, true, 0},
        {false, 999, 1000, NStatusView::kNarrow, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << "/" << c.total << " statBarProg " << c.statBarProg);
        IconFixture f(true, c.statBarProg);
        f.icon->ShowWithState(2);
        // A state alone leaves the icon narrow; it takes totals with an active item to widen it.
        EXPECT_EQ(f.tray->width, NStatusView::kNarrow);
        f.Totals(1, c.done, c.total, c.done);
        EXPECT_EQ(f.tray->width, c.width);
        EXPECT_EQ(f.icon->View()->iProgress(), c.percent);
        EXPECT_EQ(f.icon->View()->iProgressValue, c.value);
        EXPECT_EQ(f.tray->tip.contains(QStringLiteral("%1%").arg(c.value)), c.percent);
        EXPECT_FALSE(f.ui().iProgress->isHidden());
        EXPECT_TRUE(f.ui().iMessage->isHidden());
    }
}

TEST(StatusIcon, FinishedRunShowsFullBarForTwoSecondsThenIdleMessage)
{
    IconFixture f;
    f.icon->ShowWithState(2);
    f.Totals(1, 500, 1000, 500);
    f.icon->StatusIconClicked();
    ASSERT_TRUE(f.icon->PanelVisible());
    EXPECT_FALSE(f.ui().iTransfered->text().isEmpty());
    EXPECT_EQ(f.ui().iProgress->value(), 500);

    // No active items and all bytes done make a finished run. The icon narrows at once, while the
    // full bar and the panel wait for the delayed hide.
    f.Totals(0, 1000, 1000, 1000);
    EXPECT_EQ(f.ui().iRateLeft->text(), QStringLiteral("Finished"));
    EXPECT_EQ(f.ui().iProgress->value(), f.ui().iProgress->maximum());
    EXPECT_EQ(f.tray->width, NStatusView::kNarrow);
    f.clock->Advance(1.9);
    EXPECT_FALSE(f.ui().iProgress->isHidden());
    EXPECT_TRUE(f.icon->PanelVisible());
    // The clock now stands at 2.1, past the two seconds; at 1.9 nothing had been hidden yet.
    f.clock->Advance(0.2);
    EXPECT_TRUE(f.ui().iProgress->isHidden());
    EXPECT_FALSE(f.ui().iMessage->isHidden());
    EXPECT_TRUE(f.ui().iRateLeft->text().isEmpty());
    EXPECT_TRUE(f.ui().iTransfered->text().isEmpty());
    EXPECT_FALSE(f.icon->PanelVisible());
}

TEST(StatusIcon, StoppedRunWithBytesMissingHasNoFinishedLine)
{
    IconFixture f;
    f.icon->ShowWithState(2);
    f.Totals(1, 500, 1000, 500);
    f.Totals(0, 500, 1000, 500);
    // An empty line passes, and so does other text; only "Finished" fails.
    EXPECT_TRUE(f.ui().iRateLeft->text().isEmpty() || f.ui().iRateLeft->text() != QStringLiteral("Finished"));
    EXPECT_LT(f.ui().iProgress->value(), f.ui().iProgress->maximum());
    // A stopped run's bar goes through the delayed hide too, though it never filled.
    f.clock->Advance(2.1);
    EXPECT_TRUE(f.ui().iProgress->isHidden());
}

TEST(StatusIcon, NewTransferCancelsThePendingHide)
{
    IconFixture f;
    f.icon->ShowWithState(2);
    f.Totals(1, 1000, 1000, 1000);
    f.Totals(0, 1000, 1000, 1000);
    ASSERT_TRUE(f.clock->Pending("HideProgress"));
    f.clock->Advance(1.0);
    f.Totals(1, 10, 2000, 10);
    EXPECT_FALSE(f.clock->Pending("HideProgress"));
    // The clock reaches 6, well past the cancelled hide's due time of 2, so a hide left pending
    // would have run by now.
    f.clock->Advance(5.0);
    EXPECT_FALSE(f.ui().iProgress->isHidden());
    EXPECT_NE(f.ui().iRateLeft->text(), QStringLiteral("Finished"));
    EXPECT_EQ(f.tray->width, NStatusView::kWide);
}

TEST(StatusIcon, MenuTagsAndPanelToggle)
{
    IconFixture f;
    f.icon->ShowWithState(1);
    ASSERT_EQ(f.tray->menu, f.icon->Menu());
    std::map<int, QAction*> byTag;
    for (QAction* action : f.icon->Menu()->actions())
        if (action->data().isValid()) byTag[action->data().toInt()] = action;
    // Indexing the map with a missing tag would insert a null action, so the count is checked
    // before the tags are used. Two actions sharing a tag would also lower it.
    ASSERT_EQ(byTag.size(), 4u);
    EXPECT_FALSE(byTag[4]->isEnabled());
    EXPECT_EQ(byTag[9]->text(), QStringLiteral("Quit Tarvo FTP"));
    EXPECT_EQ(byTag[1]->text(), QStringLiteral("New Window"));
    f.icon->SetToObserver(true);
    EXPECT_EQ(byTag[1]->text(), QStringLiteral("Open Tarvo FTP"));
    EXPECT_EQ(byTag[9]->text(), QStringLiteral("Folder Observer"));

    // Tag 2 toggles the panel and its check mark follows it.
    byTag[2]->trigger();
    EXPECT_TRUE(f.icon->PanelVisible());
    // The menu is never really opened here, so the signal is emitted by hand before the check mark
    // is read.
    emit f.icon->Menu()->aboutToShow();
    EXPECT_TRUE(byTag[2]->isChecked());
    // Closed by the user while a progress shows: the queue leaves it closed.
    f.Totals(1, 1, 10, 1);
    f.tray->iClicked();
    EXPECT_FALSE(f.icon->PanelVisible());
    EXPECT_TRUE(f.icon->iClosedByUser());
    // A forced show opens the panel even after the user closed it.
    f.icon->ShowForce(true);
    EXPECT_TRUE(f.icon->PanelVisible());
    // Hide takes away the panel and the tray item together.
    f.icon->Hide();
    EXPECT_FALSE(f.icon->PanelVisible());
    EXPECT_FALSE(f.tray->visible);
}

} // namespace
} // namespace tarvo::test
