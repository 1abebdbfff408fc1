/*
 * Implements the timer interfaces on QTimer. Schedule hands the caller a timer that is already
 * running, and destroying it stops the QTimer inside.
 */
#include "PLTimers.h"

#include <QTimer>

#include <cmath>

PLTimer::~PLTimer() = default;
PLTimers::~PLTimers() = default;

namespace {

class QtTimer final : public PLTimer {
public:
    QtTimer(double seconds, bool repeats, std::function<void()> fire) : iFire(std::move(fire))
    {
        iTimer.setSingleShot(!repeats);
        iTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&iTimer, &QTimer::timeout, [this] {
            // The call may destroy this timer: copy what it needs first.
            auto fire = iFire;
            if (fire) fire();
        });
        // Rounded to whole milliseconds: 0.0166 seconds becomes 17.
        iTimer.start(int(std::lround(seconds * 1000)));
    }
    // A single-shot timer turns inactive when it fires, so this then answers false without a call
    // to Invalidate.
    bool IsValid() const override { return iTimer.isActive(); }
    void Invalidate() override { iTimer.stop(); }

private:
    QTimer iTimer;
    std::function<void()> iFire;
};

class QtTimers final : public PLTimers {
public:
    std::unique_ptr<PLTimer> Schedule(double seconds, bool repeats, std::function<void()> fire) override
    {
        return std::make_unique<QtTimer>(seconds, repeats, std::move(fire));
    }
};

} // namespace

PLTimers& PLTimers::Main()
{
    static QtTimers timers;
    return timers;
}
