#pragma once
// A main-thread dispatcher without an event loop: calls wait in a queue until
// the main thread pumps them. Tests create one on their own thread (which
// becomes the main thread), install it, and pump it where the program's event
// loop would run.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "Clock.h"
#include "MainDispatcher.h"

namespace tarvo::foundation {

class HeadlessDispatcher : public MainDispatcher {
public:
    // Delayed calls fall due by clock (the process clock when null).
    explicit HeadlessDispatcher(Clock* clock = nullptr);
    ~HeadlessDispatcher() override;

    void Post(Call call) override;
    void PostDelayed(double seconds, Call call) override;
    bool IsMainThread() const override;

    // Makes the calling thread the main thread.
    void BindToCurrentThread();

    // Runs, on the calling thread and in order, the calls that are due now;
    // calls they post wait for the next pump. Returns how many ran.
    int RunPending();
    // Pumps until predicate answers true (true) or until timeoutSeconds of
    // real time have passed (false). Sleeps only while nothing is due.
    bool PumpUntil(const std::function<bool()>& predicate, double timeoutSeconds = 10.0);
    // Calls queued, due or not.
    size_t PendingCount() const;

private:
    struct SQueued {
        double due; // 0 for calls without a delay
        uint64_t order;
        Call call;
    };

    Clock& TheClock() const;

    Clock* iClock;
    std::thread::id iMainThread;
    mutable std::mutex iLock;
    std::condition_variable iPosted;
    std::vector<SQueued> iQueue;
    uint64_t iNextOrder = 0;
};

} // namespace tarvo::foundation
