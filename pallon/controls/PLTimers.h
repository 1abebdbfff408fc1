// Timers of the controls. The bars take theirs from a PLTimers source: the
// main thread's by default, one advanced by hand in tests.
#pragma once

#include <functional>
#include <memory>

#include "PallonExport.h"

// One scheduled call; destroying it cancels the call.
class PALLON_EXPORT PLTimer {
public:
    virtual ~PLTimer();
    virtual bool IsValid() const = 0;
    virtual void Invalidate() = 0;
};

class PALLON_EXPORT PLTimers {
public:
    virtual ~PLTimers();
    // Calls `fire` after `seconds`, again every `seconds` when it repeats.
    virtual std::unique_ptr<PLTimer> Schedule(double seconds, bool repeats, std::function<void()> fire) = 0;
    // QTimers of the main thread.
    static PLTimers& Main();
};
