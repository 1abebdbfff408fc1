// The watchers of observed folders and of single files, on real folders.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include "ObservedFixture.h"
#include "transfers/NFWManager.h"

namespace tarvo::test {
namespace {

struct Heard : GqEventListenerProtocol {
    void pathWatcher(GqEvents*, const GqEvent& event) override { events.push_back(event); }
    std::vector<GqEvent> events;
};

class ObservedWatchers : public ::testing::Test {
protected:
    ObservedWatchers() { EnsureQueueApplication(); }
    bool Pump(const std::function<bool()>& done, int ms = 10000) { return PumpUntil(dispatcher, done, ms); }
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
    watcher.updateWatchingPaths({a.path() + "/", b.path()});
    ASSERT_EQ(watcher.watchedPaths(), (std::vector<std::string>{a.path(), b.path()}));
    ASSERT_TRUE(WriteTextFile(a.File("sub/deep.dat"), "deep"));
    PumpFor(400);
    EXPECT_TRUE(heard.events.empty()) << "a change inside a subfolder";
    // Written without closing counts too: appends are changes.
    {
        FILE* file = std::fopen(b.File("grows.dat").c_str(), "w");
        ASSERT_NE(file, nullptr);
        PumpFor(300);
        heard.events.clear();
        std::fputs("more", file);
        std::fflush(file);
        ASSERT_TRUE(Pump([&] { return !heard.events.empty(); }));
        std::fclose(file);
    }
    EXPECT_EQ(heard.events.front().eventPath, b.path());
    // The same paths again keep the watch: a change made meanwhile still
    // arrives. Another set restarts it.
    heard.events.clear();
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
    EXPECT_TRUE(watcher.stopWatchingPaths());
    EXPECT_FALSE(watcher.stopWatchingPaths());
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
    const bool heardMount = Pump([&] { return !heard.events.empty(); });
    ::umount(a.path().c_str());
    ASSERT_TRUE(heardMount);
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
    EXPECT_FALSE(watchers.AddFolder(path, [&](const std::string&) { notices.push_back("second"); }));
    watchers.WatcherFor(path)->setDebounce(0.3);
    for (const char* text : {"v2", "v3", "v4"}) {
        ASSERT_TRUE(WriteTextFile(path, text));
        PumpFor(50);
    }
    ASSERT_TRUE(Pump([&] { return !notices.empty(); }));
    PumpFor(500);
    EXPECT_EQ(notices, std::vector<std::string>{"edit.txt"});
    // Saved by writing a new file and renaming it over the old one.
    ASSERT_TRUE(WriteTextFile(a.File("edit.tmp"), "v5"));
    ASSERT_EQ(::rename(a.File("edit.tmp").c_str(), path.c_str()), 0);
    ASSERT_TRUE(Pump([&] { return notices.size() == 2; }));
    ASSERT_TRUE(WriteTextFile(path, "v6"));
    ASSERT_TRUE(Pump([&] { return notices.size() == 3; }));
    // Only the attributes changed: no notice.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    PumpFor(600);
    EXPECT_EQ(notices.size(), 3u);
    EXPECT_TRUE(watchers.RemoveFolder(path));
    EXPECT_FALSE(watchers.RemoveFolder(path));
}

} // namespace
} // namespace tarvo::test
