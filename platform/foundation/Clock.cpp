/*
 * Supplies a replaceable process-wide time source: the installed clock, or the shared real one
 * while the atomic pointer is null.
 */
#include "Clock.h"

#include <sys/time.h>

namespace tarvo::foundation {

namespace {
std::atomic<Clock*> gInstalled{nullptr};
}

double RealClock::Now() const
{
    struct timeval now {};
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

Clock& Clock::Real()
{
    static RealClock real;
    return real;
}

Clock& Clock::Current()
{
    Clock* installed = gInstalled.load();
    return installed != nullptr ? *installed : Real();
}

void Clock::Install(Clock* clock)
{
    gInstalled.store(clock);
}

void FakeClock::Advance(double seconds)
{
    double old = iNow.load();
    // A failed exchange loads the present value into old, so the sum is redone and no concurrent
    // step is lost.
    while (!iNow.compare_exchange_weak(old, old + seconds)) {
    }
}

} // namespace tarvo::foundation
