/*
 * Runs small CThread jobs to pin the thread's life cycle: Start, waiting for the end, stop
 * requests and destruction, including a body that deletes its own object. The jobs report through
 * atomics, since body and test run on different threads, and short pauses widen the windows in
 * which a wrong order would show. The last tests cover the helpers CThread::LockMutexUnlessAborted
 * and CProtected.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "CThread.h"

namespace {

// A job whose body is a function; it counts bodies running at the same time.
class TestJob : public CThread {
public:
    explicit TestJob(std::function<void(TestJob&)> body) : iBody(std::move(body)) {}
    // Waits here, while iBody and the counters still exist; the base destructor runs only after
    // they are gone.
    ~TestJob() override { StopAndWait(); }

    int Run() override
    {
        const int now = ++iActive;
        int seen = iMaxActive.load();
        // Raises the maximum to now. A failed exchange reloads seen with the current maximum, so
        // the loop ends once that is at least now.
        while (now > seen && !iMaxActive.compare_exchange_weak(seen, now)) {
        }
        iBody(*this);
        ++iRuns;
        --iActive;
        return 0;
    }

    std::function<void(TestJob&)> iBody;
    std::atomic<int> iActive{0};
    std::atomic<int> iMaxActive{0};
    std::atomic<int> iRuns{0};
};

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(ThreadTest, WaitForFinishRightAfterStartWaitsForTheBody)
{
    std::atomic<bool> bodyDone{false};
    TestJob job([&](TestJob&) {
        Pause(50);
        bodyDone = true;
    });
    ASSERT_TRUE(job.Start(false));
    EXPECT_TRUE(job.IsRunning());
    job.WaitForFinish();
    EXPECT_TRUE(bodyDone.load());
    EXPECT_FALSE(job.IsRunning());
}

TEST(ThreadTest, StartRightAfterStartNeverRunsTwoBodies)
{
    TestJob job([](TestJob&) { Pause(30); });
    testing::internal::CaptureStdout();
    ASSERT_TRUE(job.Start(false));
    // Each further Start has to wait for the running body, giving three runs in all and never two
    // at once.
    ASSERT_TRUE(job.Start(true));
    ASSERT_TRUE(job.Start(false));
    job.WaitForFinish();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(job.iRuns.load(), 3);
    EXPECT_EQ(job.iMaxActive.load(), 1);
    EXPECT_NE(out.find("Thread already created. Waiting for finish.\n"), std::string::npos);
    EXPECT_NE(out.find(". Starting new one.\n"), std::string::npos);
}

TEST(ThreadTest, StartOnAnIdleObjectPrintsNothingAndClearsTheStopRequest)
{
    std::atomic<int> stopSeen{-1};
    std::atomic<int> argSeen{-1};
    TestJob job([&](TestJob& self) {
        stopSeen = self.IsStopRequested() ? 1 : 0;
        argSeen = self.iStartArg.Get() ? 1 : 0;
    });
    // Asked before any body runs; Start must clear it, or the body would see a stop meant for
    // nobody.
    job.RequestStop();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(job.Start(true));
    const std::string startOut = testing::internal::GetCapturedStdout();
    job.WaitForFinish();
    EXPECT_EQ(startOut, "");
    EXPECT_EQ(stopSeen.load(), 0);
    EXPECT_EQ(argSeen.load(), 1);
}

// A body that ends only some time after it was asked to stop.
class PollingJob : public CThread {
public:
    explicit PollingJob(std::atomic<bool>& ended) : iEnded(ended) {}
    ~PollingJob() override { StopAndWait(); }
    int Run() override
    {
        while (!IsStopRequested())
            Pause(5);
        Pause(150); // longer than one poll of the destructor
        iEnded = true;
        return 0;
    }
    std::atomic<bool>& iEnded;
};

TEST(ThreadTest, DestructorStopsTheBodyAndWaitsForItsEnd)
{
    std::atomic<bool> ended{false};
    {
        // The inner block destroys the job while its body is still polling; ended is declared
        // outside because the body writes to it late.
        PollingJob job(ended);
        ASSERT_TRUE(job.Start(false));
    }
    EXPECT_TRUE(ended.load());
}

class SelfDeletingJob : public CThread {
public:
    explicit SelfDeletingJob(std::atomic<bool>& done) : iDone(done) {}
    int Run() override
    {
        // The reference is copied first, because iDone is a member and may not be read after
        // delete this.
        std::atomic<bool>& done = iDone;
        delete this;
        done = true;
        return 0;
    }
    std::atomic<bool>& iDone;
};

TEST(ThreadTest, ABodyMayDestroyItsOwnObject)
{
    std::atomic<bool> done{false};
    auto* job = new SelfDeletingJob(done);
    ASSERT_TRUE(job->Start(false));
    // Only done is polled: job may already be deleted once Start has returned.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < limit)
        Pause(1);
    EXPECT_TRUE(done.load());
}

TEST(ThreadTest, LockMutexUnlessAbortedGivesUpOnAbort)
{
    CCMutex mutex;
    CProtected<bool> abort;
    // Success leaves the mutex locked by this thread, so the other one cannot get it until the
    // Unlock at the end.
    ASSERT_TRUE(CThread::LockMutexUnlessAborted(mutex, abort)); // free: locked at once

    std::atomic<int> result{-1};
    std::thread other([&] { result = CThread::LockMutexUnlessAborted(mutex, abort) ? 1 : 0; });
    Pause(120);
    EXPECT_EQ(result.load(), -1); // still trying while the mutex is held
    abort.Set(true);
    other.join();
    EXPECT_EQ(result.load(), 0);
    mutex.Unlock();
}

TEST(ThreadTest, ProtectedValueTracksItsChangedMark)
{
    // Set raises the changed mark and Get clears it; reading iVar directly leaves it alone.
    CProtected<int> value;
    EXPECT_EQ(value.iVar, 0);
    EXPECT_FALSE(value.iNewValue);
    value.Set(7);
    EXPECT_TRUE(value.iNewValue);
    EXPECT_EQ(value.Get(), 7);
    EXPECT_FALSE(value.iNewValue);
}

} // namespace
