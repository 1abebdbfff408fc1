/*
 * Checks that the dispatcher carries calls from worker threads to the main thread, in order, after
 * a delay or while the worker blocks for the result. The main thread has to process events for
 * these calls to run, so each test decides whether it waits with WaitFor or sits in join(). The
 * last test is separate and checks the mapping between drag type names and MIME types.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "UiTestApp.h"
#include "platform/ui/PPasteboardTypes.h"
#include "platform/ui/PQtDispatcher.h"

using tarvo::foundation::MainDispatcher;

namespace {

class PQtDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTestApp::Ensure();
        MainDispatcher::Install(&dispatcher);
    }
    void TearDown() override { MainDispatcher::Install(nullptr); }
    PQtDispatcher dispatcher;
};

TEST_F(PQtDispatcherTest, CallsFromAWorkerRunOnTheMainThreadInOrder)
{
    std::vector<int> order;
    std::atomic<bool> onMain{true};
    std::thread worker([&] {
        EXPECT_FALSE(dispatcher.IsMainThread());
        for (int i = 0; i < 50; ++i)
            dispatcher.Post([&, i] {
                if (!dispatcher.IsMainThread()) onMain = false;
                order.push_back(i);
            });
    });
    // Nothing posted can run while the main thread is in join(), so all 50 calls are queued before
    // the first one executes.
    worker.join();
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return order.size() == 50; }));
    EXPECT_TRUE(onMain);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(PQtDispatcherTest, DelayedCallsFromAnyThreadWaitForTheirTime)
{
    std::vector<int> order;
    // Filed first with the longer delay, so the order {1, 2} must come from the times and not from
    // the filing.
    dispatcher.PostDelayed(0.5, [&] { order.push_back(2); });
    std::thread worker([&] { dispatcher.PostDelayed(0.01, [&] { order.push_back(1); }); });
    worker.join();
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(PQtDispatcherTest, RunAndWaitBlocksTheWorkerUntilTheCallRan)
{
    std::atomic<bool> finished{false};
    int value = 0;
    bool ran = false;
    std::thread worker([&] {
        ran = dispatcher.RunAndWait([&] { value = 42; });
        // Set after the other results, so that the main thread reads them only once the worker is
        // done.
        finished = true;
    });
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_EQ(value, 42);
}

TEST_F(PQtDispatcherTest, RunAndWaitGivesUpWhenAsked)
{
    // The main thread is busy in join() and never runs the call.
    bool ran = true;
    bool called = false;
    // The second function is asked whether to give up and says yes at once. Since `ran` starts as
    // true, the false below must be the answer of RunAndWait.
    std::thread worker([&] { ran = dispatcher.RunAndWait([&] { called = true; }, [] { return true; }); });
    worker.join();
    EXPECT_FALSE(ran);
    // Calls run in posting order: once a later one ran, the abandoned one
    // had its turn.
    bool later = false;
    dispatcher.Post([&] { later = true; });
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return later; }));
    EXPECT_FALSE(called); // a call given up before it started never runs
}

TEST(PPasteboardTypes, NamesMapToPrivateMimeTypesAndBack)
{
    using namespace PPasteboardTypes;
    EXPECT_EQ(MimeTypeFor(kLocalDragType), "application/x-tarvo-mokt-local-drag-type");
    EXPECT_EQ(MimeTypeFor(kTabType), "application/x-tarvo-zembtab");
    // Each name has to survive the round trip, which fails if two names share a MIME type.
    for (const char* name : {kABDragInfo, kABDragInfo2, kPromiseDrag, kPromiseDraggingType, kPromiseZipType,
                             kLocalDragType, kTabType})
        EXPECT_EQ(TypeNameFor(MimeTypeFor(name)), name);
    EXPECT_NE(MimeTypeFor(kPromiseDrag), MimeTypeFor(kPromiseDraggingType));
    // A type that is not one of these answers an empty name.
    EXPECT_EQ(TypeNameFor("text/plain"), "");
}

} // namespace
