/*
 * Checks the way of a history event from the thread that records it to the installed sink. A
 * Record call refuses bad input at once with false; otherwise it queues the event on the main
 * dispatcher and returns true without waiting. The sink gets the event only when RunPending runs
 * the queue, so the tests look at the collected events after that call. Dispatcher, clock and sink
 * are installed globally, which is why each test has to take its own away again.
 */
#include "HistoryEvents.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Clock.h"
#include "HeadlessDispatcher.h"

using tarvo::foundation::Clock;
using tarvo::foundation::FakeClock;
using tarvo::foundation::HeadlessDispatcher;
using tarvo::foundation::MainDispatcher;

namespace {

class HistoryEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        iDispatcher.BindToCurrentThread();
        MainDispatcher::Install(&iDispatcher);
        Clock::Install(&iClock);
        // The sink captures the fixture, so TearDown must remove it before the fixture is gone.
        InstallHistorySink([this](const SHistoryEvent& e) {
            EXPECT_TRUE(iDispatcher.IsMainThread());
            iEvents.push_back(e);
        });
    }
    void TearDown() override
    {
        InstallHistorySink(nullptr);
        MainDispatcher::Install(nullptr);
        Clock::Install(nullptr);
    }
    // Declared before the dispatcher, which takes its address on construction. The fixed time is
    // what events without dates must show.
    FakeClock iClock{5000.0};
    HeadlessDispatcher iDispatcher{&iClock};
    std::vector<SHistoryEvent> iEvents;
};

} // namespace

TEST_F(HistoryEventsTest, WorkerRecordsWithoutWaitingForTheMainThread)
{
    // The main thread blocks on the worker; a recorder that waited for the
    // main thread would never return.
    bool result = false;
    std::thread worker([&] {
        result = RecordHistoryEvent("ftp.example.test", "joe", "/pub/a.txt", 10, 226, "Transfer complete",
                                    100.0, 200.0);
    });
    worker.join();
    EXPECT_TRUE(result);
    // The worker has ended and reported success, yet nothing has arrived: true means queued, not
    // delivered.
    EXPECT_TRUE(iEvents.empty());
    iDispatcher.RunPending();
    ASSERT_EQ(iEvents.size(), 1u);
    const SHistoryEvent& e = iEvents[0];
    EXPECT_EQ(PStringToUTF8(e.iServer), "ftp.example.test");
    EXPECT_EQ(e.iUser, "joe");
    EXPECT_EQ(PStringToUTF8(e.iPath), "/pub/a.txt");
    EXPECT_EQ(e.iCommand, 10);
    EXPECT_EQ(e.iStatus, 226);
    EXPECT_EQ(PStringToUTF8(e.iStatusText), "Transfer complete");
    EXPECT_EQ(e.iStart, 100.0);
    EXPECT_EQ(e.iEnd, 200.0);
}

TEST_F(HistoryEventsTest, MissingDatesAreNowAndMissingTextIsEmpty)
{
    ASSERT_TRUE(RecordHistoryEventNamed("h", "u", PStringCreate(u"/up/\u00e9.bin"), 11, 1, nullptr));
    // Only the start is missing here, so it becomes 5000 while the given end of 7 is kept, even
    // though it lies before the start.
    ASSERT_TRUE(RecordHistoryEventObjects(PStringCreate(u"https://dav.test/"), "u", PStringCreate(u"/x"), 13,
                                          204, nullptr, std::nullopt, 7.0));
    iDispatcher.RunPending();
    ASSERT_EQ(iEvents.size(), 2u);
    EXPECT_EQ(*iEvents[0].iPath, u"/up/\u00e9.bin");
    EXPECT_EQ(iEvents[0].iStart, 5000.0);
    EXPECT_EQ(iEvents[0].iEnd, 5000.0);
    // A null status text must arrive as an empty string object, not as a null pointer.
    ASSERT_TRUE(iEvents[0].iStatusText);
    EXPECT_TRUE(iEvents[0].iStatusText->empty());
    EXPECT_EQ(iEvents[1].iStart, 5000.0);
    EXPECT_EQ(iEvents[1].iEnd, 7.0);
}

TEST_F(HistoryEventsTest, RefusesWhatCannotBeRecorded)
{
    EXPECT_FALSE(RecordHistoryEvent(nullptr, "u", "/p", 10, 0, ""));
    EXPECT_FALSE(RecordHistoryEvent("h", nullptr, "/p", 10, 0, ""));
    EXPECT_FALSE(RecordHistoryEvent("h", "u", nullptr, 10, 0, ""));
    // The byte 0xFF never occurs in UTF-8, so this path cannot be converted.
    EXPECT_FALSE(RecordHistoryEvent("h", "u", "/bad\xff", 10, 0, ""));
    EXPECT_FALSE(RecordHistoryEventObjects(nullptr, "u", PStringCreate(u"/p"), 10, 0, nullptr));
    InstallHistorySink(nullptr); // history log not active
    EXPECT_FALSE(RecordHistoryEvent("h", "u", "/p", 10, 0, ""));
    iDispatcher.RunPending();
    EXPECT_TRUE(iEvents.empty());
}

// The sink is looked up again on delivery, so an event accepted earlier is dropped quietly once
// the sink is gone.
TEST_F(HistoryEventsTest, RecordsPostedBeforeTheLogWentAwayAreDropped)
{
    ASSERT_TRUE(RecordHistoryEvent("h", "u", "/p", 7, 250, "ok"));
    InstallHistorySink(nullptr);
    iDispatcher.RunPending();
    EXPECT_TRUE(iEvents.empty());
}

TEST(HistoryEventsNoDispatcher, ReturnsFalse)
{
    MainDispatcher::Install(nullptr);
    // With a sink in place, the missing dispatcher is the only reason left for the refusal.
    InstallHistorySink([](const SHistoryEvent&) {});
    EXPECT_FALSE(RecordHistoryEvent("h", "u", "/p", 10, 0, ""));
    InstallHistorySink(nullptr);
}
