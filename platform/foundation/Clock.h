#pragma once
// A source of the current time, so that code with time gates (progress
// throttles, time-outs) can be driven by tests without sleeping.
#include <atomic>

namespace tarvo::foundation {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds of the wall clock (time of day), microseconds as the fraction.
    virtual double Now() const = 0;

    // The process-wide real clock.
    static Clock& Real();
    // The clock installed for the process; the real clock unless a test
    // installed another one.
    static Clock& Current();
    // Installs a clock for the process (null restores the real clock). The
    // clock must stay alive while it is installed.
    static void Install(Clock* clock);
};

class RealClock : public Clock {
public:
    double Now() const override;
};

// A clock that only moves when it is told to. Safe to read from any thread.
class FakeClock : public Clock {
public:
    explicit FakeClock(double start = 1000.0) : iNow(start) {}
    double Now() const override { return iNow.load(); }
    void Set(double seconds) { iNow.store(seconds); }
    void Advance(double seconds);

private:
    std::atomic<double> iNow;
};

} // namespace tarvo::foundation
