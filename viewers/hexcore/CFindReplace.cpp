/*
 * Builds find and replace-all on CByteArray::IndexOfBytes, passing it the tracker so that long
 * searches can report and stop. A cancelled search answers kNotFound just like a fruitless one, so
 * both operations ask the tracker again before they trust that answer.
 */
#include "CFindReplace.h"

#include "CProgressTracker.h"

#include <cassert>

CFindRanges FindRanges(uint64_t lo, uint64_t hi, uint64_t length, bool forwards)
{
    assert(lo <= hi && hi <= length);
    // A selection [4, 6) of 10 bytes gives before {0, 4} and after {6, 4}. Each is searched by
    // itself, so a match that overlaps the selected bytes is in neither.
    const CByteRange before{0, lo}, after{hi, length - hi};
    return forwards ? CFindRanges{after, before} : CFindRanges{before, after};
}

std::optional<uint64_t> FindBytesInRanges(const CByteArray& needle, const CByteArray& haystack,
                                          CFindRanges ranges, bool forwards, CProgressTracker& tracker)
{
    tracker.SetMaxProgress(haystack.Length());
    uint64_t found = haystack.IndexOfBytes(needle, ranges.first, forwards, &tracker);
    if (found == CByteArray::kNotFound && !tracker.CancelRequested())
        found = haystack.IndexOfBytes(needle, ranges.second, forwards, &tracker);
    // Cancel outranks the result: even a match already found is dropped.
    if (tracker.CancelRequested()) return std::nullopt;
    return found;
}

std::shared_ptr<CByteArray> ReplaceAllBytes(const CByteArray& needle, const CByteArray& haystack,
                                            const CByteArray& replacement, CProgressTracker& tracker)
{
    const uint64_t n = needle.Length(), r = replacement.Length(), length = haystack.Length();
    tracker.SetMaxProgress(length);
    auto copy = std::make_shared<CByteArray>(haystack);
    // The copy's offsets run ahead of (or behind) the haystack's by shift.
    int64_t shift = 0;
    for (CByteRange range{0, length}; range.length > 0;) {
        if (tracker.CancelRequested()) return nullptr;
        // The search runs over the unchanged haystack, so replacement bytes are never searched,
        // even when they contain the needle. An empty needle finds nothing and leaves the copy as
        // it was.
        const uint64_t match = haystack.IndexOfBytes(needle, range, true, &tracker);
        if (match == CByteArray::kNotFound) break;
        if (tracker.CancelRequested()) return nullptr;
        // With a 2-byte needle, a 5-byte replacement and matches at 10 and 20, the first edit is
        // at 10 and the second at 23. A negative shift cannot exceed the bytes already removed,
        // all of which lie before match.
        copy->InsertByteArray(replacement, {uint64_t(int64_t(match) + shift), n});
        range = {match + n, length - (match + n)};
        shift += int64_t(r) - int64_t(n);
    }
    return tracker.CancelRequested() ? nullptr : copy;
}

bool MovingRangesIsValid(const std::vector<CByteRange>& ranges, uint64_t amount, bool negative,
                         uint64_t length)
{
    for (CByteRange range : ranges) {
        // End() must not wrap, or the checks below would compare a wrong end.
        assert(range.length <= UINT64_MAX - range.location);
        if (negative) {
            if (range.location < amount) return false;
        } else {
            uint64_t end = 0;
            // With length 100, {90, 5} may move forwards by 5, to end at 100, but not by 6.
            // Backwards only the start can leave the array.
            if (__builtin_add_overflow(range.End(), amount, &end) || end > length) return false;
        }
    }
    return true;
}
