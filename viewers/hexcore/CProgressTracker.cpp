/*
 * Divides two separately loaded counters, clamping to 1 when current overtakes maximum.
 */
#include "CProgressTracker.h"

double CProgressTracker::Progress() const
{
    uint64_t max = MaxProgress();
    if (max == 0) return 0;
    uint64_t current = CurrentProgress();
    return current >= max ? 1.0 : double(current) / double(max);
}
