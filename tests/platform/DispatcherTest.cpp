/*
 * Checks how calls reach the main thread through the dispatcher, and how a fake clock drives
 * delayed ones. The thread running the test plays the main thread: it installs the dispatcher, and
 * queued calls run only when it pumps with RunPending or PumpUntil. Worker threads post calls or
 * wait for them, so a test must pump before joining a worker that waits for its call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Clock.h"
#include "HeadlessDispatcher.h"

using namespace tarvo::foundation;

namespace {

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { MainDispatcher::Install(&dispatcher); }
    void TearDown() override { MainDispatcher::Install(nullptr); }

    // Declared before the dispatcher, which holds its address, so it is built first and destroyed
    // last.
    FakeClock clock{500.0};
    HeadlessDispatcher dispatcher{&clock};
};

TEST_F(DispatcherTest, PostedCallsRunOnThePumpingThreadInOrder)
{
    std::vector<int> order;
    std::vector<bool> onMain;
    std::thread worker([&] {
        EXPECT_FALSE(MainDispatcher::Installed()->IsMainThread());
        for (int i = 0; i < 5; ++i)
            MainDispatcher::Installed()->Post([&, i] {
                order.push_back(i);
                onMain.push_back(dispatcher.IsMainThread());
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty()); // nothing runs before the main thread pumps
    EXPECT_EQ(dispatcher.RunPending(), 5);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onMain, std::vector<bool>(5, true));
}

TEST_F(DispatcherTest, RunAndWaitBlocksTheWorkerUntilTheCallHasRun)
{
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        EXPECT_TRUE(dispatcher.RunAndWait([&] { ranOnMain = dispatcher.IsMainThread(); }));
        returned = true;
    });
    // Joining here without pumping would deadlock: the worker waits for its call while this thread
    // waits for the worker.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return returned.load(); }, 10));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(DispatcherTest, RunAndWaitOnTheMainThreadRunsAtOnce)
{
    bool ran = false;
    EXPECT_TRUE(dispatcher.RunAndWait([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
}

TEST_F(DispatcherTest, AWaiterThatGivesUpLeavesAndItsCallNeverRuns)
{
    std::atomic<bool> giveUp{false};
    std::atomic<int> result{-1};
    bool ran = false;
    std::thread worker(
        [&] { result = dispatcher.RunAndWait([&] { ran = true; }, [&] { return giveUp.load(); }) ? 1 : 0; });
    // The main thread does not pump (as when it waits for the worker).
    while (dispatcher.PendingCount() == 0)
        std::this_thread::yield();
    // Set only once the call is seen in the queue, so the waiter withdraws a call that was really
    // pending.
    giveUp = true;
    worker.join();
    EXPECT_EQ(result.load(), 0);
    dispatcher.RunPending();
    EXPECT_FALSE(ran);
}

TEST_F(DispatcherTest, DelayedCallsWaitForTheirTime)
{
    std::vector<int> order;
    // Posted in reverse of their due times. The clock starts at 500: the plain call runs at once,
    // the one due at 501 runs at 501.5, the one due at 502 at 502.5.
    dispatcher.PostDelayed(2.0, [&] { order.push_back(2); });
    dispatcher.PostDelayed(1.0, [&] { order.push_back(1); });
    dispatcher.Post([&] { order.push_back(0); });
    EXPECT_EQ(dispatcher.RunPending(), 1);
    clock.Advance(1.5);
    EXPECT_EQ(dispatcher.RunPending(), 1);
    clock.Advance(1.0);
    EXPECT_EQ(dispatcher.RunPending(), 1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(DispatcherTest, PumpUntilGivesUpAfterItsTimeout)
{
    dispatcher.PostDelayed(100.0, [] {});
    EXPECT_FALSE(dispatcher.PumpUntil([] { return false; }, 0.05));
    EXPECT_EQ(dispatcher.PendingCount(), 1u);
}

TEST(ClockTest, InstalledClockReplacesTheRealOneUntilRemoved)
{
    FakeClock fake(42.0);
    Clock::Install(&fake);
    EXPECT_EQ(Clock::Current().Now(), 42.0);
    fake.Advance(0.25);
    EXPECT_EQ(Clock::Current().Now(), 42.25);
    // Must be removed before the local fake goes out of scope, or the global clock would point at
    // a dead object.
    Clock::Install(nullptr);
    EXPECT_GT(Clock::Current().Now(), 1.0e9); // seconds since 1970
}

} // namespace
