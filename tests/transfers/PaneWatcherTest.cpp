// The watcher of a local pane: one event per watched folder after the
// latency, with flags that tell what changed; metadata alone is no change,
// and events the kernel had to drop make every watched folder heard.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "ObservedFixture.h"
#include "transfers/GqEvents.h"

namespace tarvo::test {
namespace {

struct Heard : GqEventListenerProtocol {
    void pathWatcher(GqEvents*, const GqEvent& event) override { events.push_back(event); }
    // Joins the flags of all events for one path, since a change may be spread over several
    // events. Zero means the path was not heard.
    uint32_t FlagsFor(const std::string& path) const
    {
        uint32_t flags = 0;
        for (const GqEvent& event : events)
            if (event.eventPath == path) flags |= event.eventFlags;
        return flags;
    }
    std::vector<GqEvent> events;
};

// The watcher has its listener and a 50 ms latency before each test, but no paths; each test
// starts its own watch.
class PaneWatcher : public ::testing::Test {
protected:
    PaneWatcher()
    {
        EnsureQueueApplication();
        watcher.setDelegate(&heard);
        watcher.setNotificationLatency(0.05);
    }
    bool Pump(const std::function<bool()>& done, int ms = 10000) { return PumpUntil(dispatcher, done, ms); }
    foundation::HeadlessDispatcher dispatcher;
    TempDir a{"tarvo-pane-watch-a"}, b{"tarvo-pane-watch-b"};
    GqEvents watcher;
    Heard heard;
};

TEST_F(PaneWatcher, EachKindOfChangeHasItsFlagAndAModeChangeNone)
{
    ASSERT_TRUE(WriteTextFile(a.File("old.txt"), "old"));
    ASSERT_TRUE(watcher.startWatchingPath(a.path()));
    // The table's functions hold this by reference, so it may be opened after the table is built
    // but before the loop runs them.
    FILE* open = nullptr;
    const struct {
        const char* name;
        std::function<void()> change;
        uint32_t flag; // 0: nothing is heard
    } cases[] = {
        {"created", [&] { WriteTextFile(a.File("new.txt"), "n"); }, kGqEventItemCreated},
        {"mode only", [&] { ::chmod(a.File("old.txt").c_str(), 0600); }, 0},
        {"renamed", [&] { std::rename(a.File("new.txt").c_str(), a.File("other.txt").c_str()); },
         kGqEventItemRenamed},
        {"written, still open",
         [&] {
             std::fputs("more", open);
             std::fflush(open);
         },
         kGqEventItemModified},
        {"removed", [&] { ::unlink(a.File("other.txt").c_str()); }, kGqEventItemRemoved},
    };
    // Append mode leaves the content alone, and the file stays open through the loop so that its
    // write is heard without a close.
    open = std::fopen(a.File("old.txt").c_str(), "a");
    ASSERT_NE(open, nullptr);
    // Lets events from the setup pass; the loop then clears them before its first change.
    Pump([] { return false; }, 300);
    for (const auto& c : cases) {
        heard.events.clear();
        c.change();
        if (c.flag == 0) {
            Pump([] { return false; }, 400);
            EXPECT_TRUE(heard.events.empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(Pump([&] { return !heard.events.empty(); })) << c.name;
        EXPECT_EQ(heard.events.size(), 1u) << c.name;
        EXPECT_EQ(heard.events.front().eventPath, a.path()) << c.name;
        // Tested as a bit, because one event may carry other flags too.
        EXPECT_TRUE(heard.events.front().eventFlags & c.flag)
            << c.name << " " << heard.events.front().eventFlags;
    }
    std::fclose(open);

    // The folder itself moves away.
    heard.events.clear();
    ASSERT_EQ(std::rename(a.path().c_str(), (a.path() + "-moved").c_str()), 0);
    ASSERT_TRUE(Pump([&] { return !heard.events.empty(); }));
    EXPECT_TRUE(heard.FlagsFor(a.path()) & kGqEventRootChanged);
    // Moved back so that the temporary folder is found under its own path when it is removed.
    std::rename((a.path() + "-moved").c_str(), a.path().c_str());
}

TEST_F(PaneWatcher, LostEventsMakeEveryWatchedFolderHeardOnce)
{
    ASSERT_TRUE(watcher.startWatchingPath(a.path()));
    // Adds the second folder to the watch begun above; the first stays watched, as the wait below
    // needs both.
    watcher.updateWatchingPaths({b.path()});
    // More changes than the kernel keeps while nobody reads: the change in
    // the second folder comes after the queue is full and is dropped.
    const long limit = [] {
        // Used when the kernel's limit cannot be read or is not a number.
        long value = 16384;
        if (FILE* file = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
            if (std::fscanf(file, "%ld", &value) != 1) value = 16384;
            std::fclose(file);
        }
        return value;
    }();
    if (limit > 200000) GTEST_SKIP() << "the kernel keeps " << limit << " events";
    char name[32];
    // Each new file makes at least one event, so this many files fill the queue. The loop must not
    // pump, as that would let the events be read and make room.
    for (long i = 0; i < limit; ++i) {
        std::snprintf(name, sizeof name, "f%06ld", i);
        ASSERT_TRUE(WriteTextFile(a.File(name), ""));
    }
    ASSERT_TRUE(WriteTextFile(b.File("late.txt"), "late"));
    ASSERT_TRUE(Pump([&] { return heard.FlagsFor(a.path()) != 0 && heard.FlagsFor(b.path()) != 0; }))
        << "the second folder's change was lost with the dropped events";
    Pump([] { return false; }, 300);
    // Counts the first folder's events, each match adding one. Thousands of changes there may give
    // two at most.
    int forA = 0;
    for (const GqEvent& event : heard.events)
        forA += event.eventPath == a.path();
    EXPECT_LE(forA, 2) << "a burst is delivered as one event per folder and delivery";
}

} // namespace
} // namespace tarvo::test
