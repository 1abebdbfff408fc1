// The transfer manager's one-time tip: half a second after its window first
// comes forward, beside the task list, while the preferences still owe it;
// closing it settles it.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QTreeView>

#include "NDemo.h"
#include "NPrefs.h"
#include "QueueFixture.h"
#include "UserDefaults.h"
#include "tests/services/ShownTips.h"
#include "transfers/NMTMWindow.h"

namespace tarvo::test {
namespace {

TEST(QueueTip, ShowsOnceAtTheTaskListWhileOwed)
{
    QueueFixture f;
    TempDir home{"tarvo-queue-tip"};
    foundation::UserDefaults defaults(home.File("defaults.plist"));
    NPrefs prefs(defaults);
    ASSERT_TRUE(prefs.ShowDemo(NDemo::kTipTransferManager));

    f.queue->Show(nullptr);
    auto* window = static_cast<NMTMWindow*>(f.queue->Window());
    ASSERT_TRUE(f.PumpUntil([&] { return ShownTips(window).size() == 1; }, 4000));
    QFrame* tip = ShownTips(window).front();
    EXPECT_EQ(tip->findChild<QLabel*>()->text(), NDemo::TipText(NDemo::kTipTransferManager));
    // Inside the task list along its lower edge, clear of the buttons above
    // it (the stop button among them).
    const QRect list(window->Browser()->mapTo(window, QPoint(0, 0)), window->Browser()->size());
    const QRect at(tip->mapTo(window, QPoint(0, 0)), tip->size());
    EXPECT_TRUE(list.contains(at)) << at.x() << "," << at.y();
    EXPECT_GT(at.y(), list.center().y());
    // It stays with the task list's tab.
    window->SelectTab(1);
    EXPECT_FALSE(tip->isVisible());
    window->SelectTab(0);
    EXPECT_TRUE(tip->isVisible());

    // Brought forward again in this run: still the one tip.
    f.queue->Show(nullptr);
    f.PumpUntil([] { return false; }, 1700);
    EXPECT_EQ(ShownTips(window).size(), 1);
    EXPECT_TRUE(prefs.ShowDemo(NDemo::kTipTransferManager));
    tip->findChild<QToolButton*>(QStringLiteral("DemoClose"))->click();
    EXPECT_FALSE(prefs.ShowDemo(NDemo::kTipTransferManager));
    window->close();
}

TEST(QueueTip, NoneOnceSettled)
{
    QueueFixture f;
    TempDir home{"tarvo-queue-tip"};
    foundation::UserDefaults defaults(home.File("defaults.plist"));
    NPrefs prefs(defaults);
    prefs.SetDontShowDemo(NDemo::kTipTransferManager);

    f.queue->Show(nullptr);
    auto* window = static_cast<NMTMWindow*>(f.queue->Window());
    f.PumpUntil([] { return false; }, 1800);
    EXPECT_TRUE(ShownTips(window).isEmpty());
    window->close();
}

} // namespace
} // namespace tarvo::test
