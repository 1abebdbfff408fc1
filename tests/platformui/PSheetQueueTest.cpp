/*
 * Checks that each window shows one sheet at a time and keeps further ones waiting in order.
 * BeginSheet shows or queues a sheet together with its end handler, and EndSheet hides it, calls
 * the handler with the code and lets the next one appear. The tests also cover sheets or windows
 * destroyed early, where every handler shown here still gets an answer, and exactly once.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <vector>

#include "UiTestApp.h"
#include "platform/ui/PSheet.h"

namespace {

class PSheetQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTestApp::Ensure();
        window = std::make_unique<QMainWindow>();
        window->resize(400, 300);
        window->show();
    }
    // Held by pointer so that a test can destroy the window before the fixture ends.
    std::unique_ptr<QMainWindow> window;
};

TEST_F(PSheetQueueTest, OneSheetPerWindowTheNextWaits)
{
    std::vector<std::pair<int, int>> ended; // (sheet, code)
    auto* first = new PSheet;
    auto* second = new PSheet;
    first->BeginSheet(window.get(), [&](int code) { ended.push_back({1, code}); });
    second->BeginSheet(window.get(), [&](int code) { ended.push_back({2, code}); });

    EXPECT_TRUE(PSheetQueue::HasSheet(window.get()));
    EXPECT_EQ(PSheetQueue::Current(window.get()), first);
    EXPECT_EQ(PSheetQueue::Waiting(window.get()), 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    EXPECT_EQ(first->parentWidget(), window.get());

    // Ending the first sheet answers its handler and shows the second within the same call, so the
    // checks follow without waiting.
    first->EndSheet(1);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], std::make_pair(1, 1));
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(PSheetQueue::Current(window.get()), second);
    EXPECT_TRUE(second->isVisible());

    second->EndSheet(8);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1], std::make_pair(2, 8));
    EXPECT_FALSE(PSheetQueue::HasSheet(window.get()));
}

TEST_F(PSheetQueueTest, WindowsHaveTheirOwnQueues)
{
    QMainWindow other;
    other.show();
    auto* a = new PSheet;
    auto* b = new PSheet;
    a->BeginSheet(window.get(), {});
    b->BeginSheet(&other, {});
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    // The sheet of the other window must not be counted here, as each window has a queue of its
    // own.
    EXPECT_EQ(PSheetQueue::Waiting(window.get()), 0);
    b->EndSheet(2);
    a->EndSheet(2);
}

TEST_F(PSheetQueueTest, SheetBegunOnAChildWidgetQueuesOnItsWindow)
{
    auto* central = new QWidget;
    window->setCentralWidget(central);
    auto* a = new PSheet;
    auto* b = new PSheet;
    a->BeginSheet(central, {});
    b->BeginSheet(window.get(), {});
    EXPECT_EQ(PSheetQueue::Current(window.get()), a);
    // Asking through the child widget reaches the same queue as asking through the window, where
    // `b` waits behind `a`.
    EXPECT_EQ(PSheetQueue::Waiting(central), 1);
    a->EndSheet(1);
    b->EndSheet(1);
}

TEST_F(PSheetQueueTest, DestroyedSheetsAnswerCancelAndFreeTheQueue)
{
    std::vector<std::pair<int, int>> ended;
    auto* shown = new PSheet;
    auto* waiting = new PSheet;
    auto* last = new PSheet;
    shown->BeginSheet(window.get(), [&](int code) { ended.push_back({1, code}); });
    waiting->BeginSheet(window.get(), [&](int code) { ended.push_back({2, code}); });
    last->BeginSheet(window.get(), [&](int code) { ended.push_back({3, code}); });

    // Order matters here: the waiting sheet dies first and its answer is held back, so after the
    // next delete the list reads (1, 2), (2, 2), with 2 as the cancel code.
    delete waiting; // never shown: answers when its turn comes
    delete shown;   // shown: answers at once, the queue moves on
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0], std::make_pair(1, 2));
    EXPECT_EQ(ended[1], std::make_pair(2, 2));
    // The queue skips the destroyed entry and shows the third sheet.
    EXPECT_EQ(PSheetQueue::Current(window.get()), last);
    last->EndSheet(1);
    EXPECT_EQ(ended.back(), std::make_pair(3, 1));
}

TEST_F(PSheetQueueTest, AnEndHandlerMayBeginTheNextSheetAndEachEndsOnce)
{
    std::vector<int> codes;
    auto* first = new PSheet;
    QPointer<PSheet> watchFirst(first);
    QPointer<PSheet> second;
    first->BeginSheet(window.get(), [&](int code) {
        codes.push_back(code);
        // The handler runs inside this sheet's own EndSheet, so the sheet may not be deleted on
        // the spot; deleteLater leaves that to the event loop.
        first->deleteLater();
        second = new PSheet;
        second->BeginSheet(window.get(), [&](int c) { codes.push_back(c); });
    });
    first->EndSheet(1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return watchFirst.isNull(); })); // its deferred delete
    // Destroying a sheet that has already ended adds no cancel answer, and the second sheet is
    // still open.
    EXPECT_EQ(codes, (std::vector<int>{1}));
    second->EndSheet(4);
    EXPECT_EQ(codes, (std::vector<int>{1, 4}));
}

TEST_F(PSheetQueueTest, ClosingTheWindowAnswersEverySheetOwed)
{
    std::vector<int> codes;
    auto* a = new PSheet;
    auto* b = new PSheet;
    a->BeginSheet(window.get(), [&](int code) { codes.push_back(code); });
    b->BeginSheet(window.get(), [&](int code) { codes.push_back(code); });
    // Destroying the window answers the shown sheet and the waiting one alike, before reset()
    // returns.
    window.reset();
    EXPECT_EQ(codes, (std::vector<int>{2, 2}));
}

} // namespace
