/*
 * Collects calls under one mutex and runs them when a thread pumps. Posting stamps an entry with a
 * due time and a rising order number; RunPending takes the due entries out and runs them, and
 * PumpUntil repeats that until its predicate holds or real time runs out.
 */
#include "HeadlessDispatcher.h"

#include <algorithm>
#include <chrono>

namespace tarvo::foundation {

HeadlessDispatcher::HeadlessDispatcher(Clock* clock) : iClock(clock), iMainThread(std::this_thread::get_id())
{
}

HeadlessDispatcher::~HeadlessDispatcher() = default;

Clock& HeadlessDispatcher::TheClock() const
{
    return iClock != nullptr ? *iClock : Clock::Current();
}

void HeadlessDispatcher::Post(Call call)
{
    std::lock_guard<std::mutex> guard(iLock);
    iQueue.push_back(SQueued{0.0, iNextOrder++, std::move(call)});
    iPosted.notify_all();
}

void HeadlessDispatcher::PostDelayed(double seconds, Call call)
{
    // A negative delay counts as zero.
    const double due = TheClock().Now() + std::max(0.0, seconds);
    std::lock_guard<std::mutex> guard(iLock);
    iQueue.push_back(SQueued{due, iNextOrder++, std::move(call)});
    iPosted.notify_all();
}

bool HeadlessDispatcher::IsMainThread() const
{
    std::lock_guard<std::mutex> guard(iLock);
    return std::this_thread::get_id() == iMainThread;
}

void HeadlessDispatcher::BindToCurrentThread()
{
    std::lock_guard<std::mutex> guard(iLock);
    iMainThread = std::this_thread::get_id();
}

int HeadlessDispatcher::RunPending()
{
    const double now = TheClock().Now();
    // Due calls are moved out and run without the lock; a call that posts again would otherwise
    // block on the mutex its own thread holds.
    std::vector<SQueued> due;
    {
        std::lock_guard<std::mutex> guard(iLock);
        auto notDue = std::stable_partition(iQueue.begin(), iQueue.end(),
                                            [now](const SQueued& q) { return q.due <= now; });
        due.assign(std::make_move_iterator(iQueue.begin()), std::make_move_iterator(notDue));
        iQueue.erase(iQueue.begin(), notDue);
    }
    // Immediate calls in posting order; delayed ones by due time, then order.
    std::stable_sort(due.begin(), due.end(), [](const SQueued& a, const SQueued& b) {
        if (a.due != b.due) return a.due < b.due;
        return a.order < b.order;
    });
    for (SQueued& q : due)
        q.call();
    return static_cast<int>(due.size());
}

bool HeadlessDispatcher::PumpUntil(const std::function<bool()>& predicate, double timeoutSeconds)
{
    // The limit uses the steady clock, because a fake clock that stands still would not reach it.
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(static_cast<int64_t>(timeoutSeconds * 1000000.0));
    for (;;) {
        RunPending();
        // Tested before the limit, so a timeout of 0 still gets one pump and one test.
        if (predicate()) return true;
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::unique_lock<std::mutex> guard(iLock);
        const double now = TheClock().Now();
        const bool anyDue =
            std::any_of(iQueue.begin(), iQueue.end(), [now](const SQueued& q) { return q.due <= now; });
        // The wait is capped at 5 ms because a delayed call falling due, or a predicate turning
        // true, notifies nobody.
        if (!anyDue) iPosted.wait_for(guard, std::chrono::milliseconds(5));
    }
}

size_t HeadlessDispatcher::PendingCount() const
{
    std::lock_guard<std::mutex> guard(iLock);
    return iQueue.size();
}

} // namespace tarvo::foundation
