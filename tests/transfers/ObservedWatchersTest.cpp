// The watchers of observed folders and of single files, on real folders.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "ObservedFixture.h"
#include "transfers/NFWManager.h"

namespace tarvo::test {
namespace {

// Keeps events in order of arrival. Tests clear the list before a change, so that what comes next
// belongs to that change.
struct Heard : GqEventListenerProtocol {
    void pathWatcher(GqEvents*, const GqEvent& event) override { events.push_back(event); }
    std::vector<GqEvent> events;
};

class ObservedWatchers : public ::testing::Test {
protected:
    ObservedWatchers() { EnsureQueueApplication(); }
    // Runs the dispatcher until the condition holds or the time is up, and tells which. Events are
    // delivered only while a test pumps.
    bool Pump(const std::function<bool()>& done, int ms = 10000) { return PumpUntil(dispatcher, done, ms); }
    // The condition never holds, so this always takes the full time. It serves to show that
    // nothing arrives, or to let earlier events pass.
    void PumpFor(int ms)
    {
        Pump([] { return false; }, ms);
    }
    foundation::HeadlessDispatcher dispatcher;
    TempDir a{"tarvo-watch-a"}, b{"tarvo-watch-b"};
};

TEST_F(ObservedWatchers, OnlyTheObservedFoldersThemselvesAreReported)
{
    ASSERT_EQ(::mkdir(a.File("sub").c_str(), 0755), 0);
    GqObserverEvents watcher;
    Heard heard;
    watcher.setDelegate(&heard);
    watcher.setNotificationLatency(0.1);
    // The first path is given with a trailing slash and comes back without it in the next check.
    watcher.updateWatchingPaths({a.path() + "/", b.path()});
    ASSERT_EQ(watcher.watchedPaths(), (std::vector<std::string>{a.path(), b.path()}));
    ASSERT_TRUE(WriteTextFile(a.File("sub/deep.dat"), "deep"));
    // Four times the latency of 0.1 s, so an event for the subfolder would have arrived by now.
    PumpFor(400);
    EXPECT_TRUE(heard.events.empty()) << "a change inside a subfolder";
    // Written without closing counts too: appends are changes.
    {
        FILE* file = std::fopen(b.File("grows.dat").c_str(), "w");
        ASSERT_NE(file, nullptr);
        // Creating the file is itself a change. Its event is let through and cleared, so the next
        // one can only come from the append.
        PumpFor(300);
        heard.events.clear();
        std::fputs("more", file);
        // Without the flush the text would stay in the stream's buffer and the folder would see no
        // change.
        std::fflush(file);
        ASSERT_TRUE(Pump([&] { return !heard.events.empty(); }));
        std::fclose(file);
    }
    EXPECT_EQ(heard.events.front().eventPath, b.path());
    // The same paths again keep the watch: a change made meanwhile still
    // arrives. Another set restarts it.
    heard.events.clear();
    // Written before the update and not yet delivered, so a watch restarted by the same set of
    // paths would lose it.
    ASSERT_TRUE(WriteTextFile(a.File("one.dat"), "1"));
    watcher.updateWatchingPaths({a.path(), b.path()});
    ASSERT_TRUE(Pump([&] { return !heard.events.empty(); }));
    EXPECT_EQ(heard.events.front().eventPath, a.path());
    watcher.updateWatchingPaths({b.path()});
    EXPECT_EQ(watcher.watchedPaths(), std::vector<std::string>{b.path()});
    heard.events.clear();
    ASSERT_TRUE(WriteTextFile(a.File("two.dat"), "2"));
    PumpFor(400);
    EXPECT_TRUE(heard.events.empty());
    // The first stop finds a running watch and returns true; the second has nothing left to stop
    // and returns false.
    EXPECT_TRUE(watcher.stopWatchingPaths());
    EXPECT_FALSE(watcher.stopWatchingPaths());
}

// With a full latency far beyond the test's waits, only a folder in which
// a file is still open for writing, or a new subfolder is filling, waits
// for it; a change whose files were all closed again is reported at once.
TEST_F(ObservedWatchers, OnlyAFileStillWrittenWaitsForTheFullLatency)
{
    // Shared between the case that opens a file and the loop that closes it. It stays null in the
    // other cases.
    FILE* held = nullptr;
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> change;
        // True when the change must be reported at once, false when it must wait.
        bool prompt;
    };
    const Case cases[] = {
        {"a file written and closed", [](const TempDir& d) { WriteTextFile(d.File("uusi ä.dat"), "new"); },
         true},
        {"a file written aside and renamed in",
         [](const TempDir& d) {
             WriteTextFile(d.File(".part"), "whole");
             ::rename(d.File(".part").c_str(), d.File("whole.dat").c_str());
         },
         true},
        {"a file still open for writing",
         [&](const TempDir& d) {
             held = std::fopen(d.File("grows.dat").c_str(), "w");
             std::fputs("begun", held);
             std::fflush(held);
         },
         false},
        {"a new subfolder", [](const TempDir& d) { ::mkdir(d.File("album").c_str(), 0755); }, false},
    };
    for (const Case& c : cases) {
        // Each case has its own folder, watcher and listener, so a late event cannot be counted
        // for another case.
        TempDir folder{"tarvo-watch-case"};
        GqObserverEvents watcher;
        Heard heard;
        watcher.setDelegate(&heard);
        // The latency is 600 s while a wait lasts at most 10 s, so any event heard here came
        // without the full latency.
        watcher.setNotificationLatency(600);
        watcher.updateWatchingPaths({folder.path()});
        c.change(folder);
        if (c.prompt) {
            EXPECT_TRUE(Pump([&] { return !heard.events.empty(); })) << c.what;
            continue;
        }
        PumpFor(500);
        EXPECT_TRUE(heard.events.empty()) << c.what;
        // The subfolder case ends here, as it has no file whose closing could release the event.
        if (held == nullptr) continue;
        // Once closed it is reported without the rest of the latency.
        std::fclose(held);
        held = nullptr;
        ASSERT_TRUE(Pump([&] { return !heard.events.empty(); })) << c.what;
        EXPECT_EQ(heard.events.front().eventPath, folder.path());
    }
}

// A file that no process held open when it was first tried is logged
// without the settling pause; one seen still written is held by it.
TEST_F(ObservedWatchers, OnlyAFileSeenStillWrittenWaitsTheSettlingPause)
{
    ShortDelays delays;
    // Replaces the short value for this test. With a pause of 600 a file logged within the waits
    // below cannot have gone through it.
    NObserverDelays::Current().settle = 600;
    std::vector<uint64_t> notices;
    NOFolder folder(
        a.path(), [&](const NChangeNotice& notice) { notices.push_back(notice.dbid); }, nullptr);
    NFolderScanner& scanner = *folder.iScanner();
    auto logged = [&](const std::string& name) {
        return std::any_of(scanner.iLogTable().begin(), scanner.iLogTable().end(),
                           [&](const NOFLogFile& entry) { return entry.iName == name; });
    };
    ASSERT_TRUE(WriteTextFile(a.File("valmis ö.dat"), "closed"));
    // The check is started by hand, so the test does not depend on a watcher noticing the file.
    folder.CheckForDifferences();
    ASSERT_TRUE(Pump([&] { return !notices.empty(); }));
    EXPECT_TRUE(logged("valmis ö.dat"));
    EXPECT_EQ(notices, std::vector<uint64_t>{1});

    FILE* held = std::fopen(a.File("open.dat").c_str(), "w");
    ASSERT_NE(held, nullptr);
    std::fputs("begun", held);
    std::fflush(held);
    folder.CheckForDifferences();
    // Pumped while the file is still open, so that its first try finds a writer. Closing it
    // earlier would make it the same case as the file above.
    PumpFor(300);
    std::fclose(held);
    PumpFor(500);
    EXPECT_FALSE(logged("open.dat")) << "logged before the pause after its writer closed it";
    // Still the one notice of the first file.
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(ObservedWatchers, AMountReachesTheListenerAsAnEventForTheRoot)
{
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    GqEvents watcher;
    Heard heard;
    watcher.setDelegate(&heard);
    watcher.setVolumeDelay(0.2);
    watcher.StartWatchingVolumes();
    ASSERT_EQ(::mount("tarvo-test", a.path().c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    // The result is kept so that the unmount comes before any assertion. A failed ASSERT would
    // leave the test with the mount still covering the temporary folder.
    const bool heardMount = Pump([&] { return !heard.events.empty(); });
    ::umount(a.path().c_str());
    ASSERT_TRUE(heardMount);
    // The event names the root and not the folder that was mounted on, so a listener cannot tell
    // from the path which volume came.
    EXPECT_EQ(heard.events.front().eventPath, "/");
    EXPECT_EQ(heard.events.front().eventFlags, 0x800u);
    EXPECT_EQ(heard.events.front().eventId, 0u);
}

TEST_F(ObservedWatchers, AFileSavedSeveralTimesGivesOneNotice)
{
    const std::string path = a.File("edit.txt");
    ASSERT_TRUE(WriteTextFile(path, "v1"));
    NFWManager watchers;
    std::vector<std::string> notices;
    const std::string data = "edit.txt";
    ASSERT_TRUE(watchers.AddFolder(
        path, [&](const std::string& d) { notices.push_back(d); }, &data));
    // A path can be added once. The second callback is refused and the first stays, as "second"
    // never appears among the notices.
    EXPECT_FALSE(watchers.AddFolder(path, [&](const std::string&) { notices.push_back("second"); }));
    // The saves below are about 50 ms apart, well within the 0.3 s, so each falls into the wait
    // begun by the one before and the three give one notice.
    watchers.WatcherFor(path)->setDebounce(0.3);
    for (const char* text : {"v2", "v3", "v4"}) {
        ASSERT_TRUE(WriteTextFile(path, text));
        PumpFor(50);
    }
    ASSERT_TRUE(Pump([&] { return !notices.empty(); }));
    PumpFor(500);
    // The callback receives the data string given on adding, not the full path.
    EXPECT_EQ(notices, std::vector<std::string>{"edit.txt"});
    // Saved by writing a new file and renaming it over the old one.
    ASSERT_TRUE(WriteTextFile(a.File("edit.tmp"), "v5"));
    // The rename puts another file under the same name. The write after it checks that the watch
    // follows the path and is not left on the replaced file.
    ASSERT_EQ(::rename(a.File("edit.tmp").c_str(), path.c_str()), 0);
    ASSERT_TRUE(Pump([&] { return notices.size() == 2; }));
    ASSERT_TRUE(WriteTextFile(path, "v6"));
    ASSERT_TRUE(Pump([&] { return notices.size() == 3; }));
    // Only the attributes changed: no notice.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // Twice the debounce time, so a notice for the mode change would have come.
    PumpFor(600);
    EXPECT_EQ(notices.size(), 3u);
    EXPECT_TRUE(watchers.RemoveFolder(path));
    EXPECT_FALSE(watchers.RemoveFolder(path));
}

} // namespace
} // namespace tarvo::test
