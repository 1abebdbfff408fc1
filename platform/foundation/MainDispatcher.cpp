/*
 * Runs a call on the main thread for another thread and lets that thread wait for it. RunAndWait
 * posts a wrapper through Post, and both sides meet in a shared SWaitedCall whose lock guards the
 * state. Install and Installed share one atomic pointer that owns nothing.
 */
#include "MainDispatcher.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tarvo::foundation {

namespace {

std::atomic<MainDispatcher*> gInstalled{nullptr};

// Shared between a waiting caller and the call queued for it, so that either
// side may leave first.
struct SWaitedCall {
    enum State { kPending, kRunning, kDone, kAbandoned };
    std::mutex lock;
    std::condition_variable changed;
    State state = kPending;
    MainDispatcher::Call call;
};

} // namespace

bool MainDispatcher::RunAndWait(Call call, const GiveUp& giveUp)
{
    if (IsMainThread()) {
        call();
        return true;
    }
    auto shared = std::make_shared<SWaitedCall>();
    shared->call = std::move(call);
    Post([shared] {
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->state == SWaitedCall::kAbandoned) return;
            shared->state = SWaitedCall::kRunning;
        }
        // Runs without the lock; otherwise the waiter could not wake to ask giveUp meanwhile.
        shared->call();
        std::lock_guard<std::mutex> guard(shared->lock);
        if (shared->state == SWaitedCall::kRunning) shared->state = SWaitedCall::kDone;
        shared->changed.notify_all();
    });

    std::unique_lock<std::mutex> guard(shared->lock);
    while (shared->state != SWaitedCall::kDone) {
        shared->changed.wait_for(guard, std::chrono::milliseconds(100));
        if (shared->state == SWaitedCall::kDone) break;
        if (giveUp) {
            // giveUp also runs unlocked, so the call can start or finish during it; hence the
            // second look at the state below.
            guard.unlock();
            const bool stop = giveUp();
            guard.lock();
            if (stop && shared->state != SWaitedCall::kDone) {
                shared->state = SWaitedCall::kAbandoned;
                return false;
            }
        }
    }
    return true;
}

MainDispatcher* MainDispatcher::Installed()
{
    return gInstalled.load();
}

void MainDispatcher::Install(MainDispatcher* dispatcher)
{
    gInstalled.store(dispatcher);
}

} // namespace tarvo::foundation
