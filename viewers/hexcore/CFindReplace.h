#pragma once
// The long operations of a hex document's find banner, run on a worker
// thread over locked byte arrays: a search that starts next to the selection
// and wraps once, and a replace-all that edits a copy.
#include "CByteArray.h"

#include <memory>
#include <optional>
#include <vector>

class CProgressTracker;

struct CFindRanges {
    CByteRange first;
    CByteRange second;
};

// With the selection spanning [lo, hi) of length bytes: forwards first
// [hi, length) then [0, lo); backwards first [0, lo) then [hi, length).
CFindRanges FindRanges(uint64_t lo, uint64_t hi, uint64_t length, bool forwards);

// The offset of the match in the first range, else in the second;
// kNotFound for none; nullopt when the tracker's cancel flag is set.
std::optional<uint64_t> FindBytesInRanges(const CByteArray& needle, const CByteArray& haystack,
                                          CFindRanges ranges, bool forwards, CProgressTracker& tracker);

// A copy of haystack with every match of needle, taken left to right
// without overlap, replaced by replacement; null when cancelled.
std::shared_ptr<CByteArray> ReplaceAllBytes(const CByteArray& needle, const CByteArray& haystack,
                                            const CByteArray& replacement, CProgressTracker& tracker);

// True when every range can move by amount (backwards when negative) and
// stay within [0, length].
bool MovingRangesIsValid(const std::vector<CByteRange>& ranges, uint64_t amount, bool negative,
                         uint64_t length);
