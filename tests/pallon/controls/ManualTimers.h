/*
 * Replaces real waiting with a list of entries and a number for the time. Schedule adds an entry
 * and returns a handle to the same entry; the valid flag they share lets either side end the
 * timer. Advance repeatedly fires the earliest valid entry that is due, so timers scheduled by a
 * callback can still fire in the same call.
 */
#pragma once
// Timers on a clock the test advances: Advance(seconds) fires every timer
// that falls due, in order of time.
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "controls/PLTimers.h"

class ManualTimers : public PLTimers {
public:
    struct Entry {
        double due;
        double interval;
        bool repeats;
        bool valid = true;
        std::function<void()> fire;
    };
    class Handle : public PLTimer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : iEntry(std::move(entry)) {}
        // Dropping the handle cancels the timer, so the caller must keep it.
        ~Handle() override { iEntry->valid = false; }
        bool IsValid() const override { return iEntry->valid; }
        void Invalidate() override { iEntry->valid = false; }

    private:
        std::shared_ptr<Entry> iEntry;
    };

    std::unique_ptr<PLTimer> Schedule(double seconds, bool repeats, std::function<void()> fire) override
    {
        auto entry = std::make_shared<Entry>(Entry{iNow + seconds, seconds, repeats, true, std::move(fire)});
        iEntries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void Advance(double seconds)
    {
        const double end = iNow + seconds;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& entry : iEntries)
                if (entry->valid && entry->due <= end + 1e-9 && (!next || entry->due < next->due))
                    next = entry;
            if (!next) break;
            iNow = std::max(iNow, next->due);
            // Updated before the callback runs, so a callback that invalidates its timer has the
            // last word. A repeating interval must be above zero, or this loop never ends.
            if (next->repeats)
                next->due += next->interval;
            else
                next->valid = false;
            auto fire = next->fire;
            fire();
        }
        iNow = end;
        std::erase_if(iEntries, [](const auto& entry) { return !entry->valid; });
    }
    // Timers still pending.
    int Live() const
    {
        return int(std::count_if(iEntries.begin(), iEntries.end(), [](const auto& e) { return e->valid; }));
    }
    double Now() const { return iNow; }

private:
    double iNow = 0;
    std::vector<std::shared_ptr<Entry>> iEntries;
};
