// CByteArray::IndexOfBytes: a chunked search, so that gigabytes are searched
// in bounded memory with progress and cancel between chunks.
#include "CByteArray.h"
#include "CProgressTracker.h"
#include <algorithm>
#include <functional>

namespace {

constexpr uint64_t kChunk = 1 << 20;

} // namespace

uint64_t CByteArray::IndexOfBytes(const CByteArray& needle, CByteRange range, bool forwards,
                                  CProgressTracker* tracker) const
{
    uint64_t n = needle.Length();
    if (n == 0 || !range.FitsIn(Length()) || range.length < n) return kNotFound;
    std::vector<uint8_t> pattern = needle.BytesInRange({0, n});
    if (!forwards) std::reverse(pattern.begin(), pattern.end());
    std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    std::vector<uint8_t> window;
    // Windows of kChunk new bytes plus n - 1 bytes of overlap, so that a match
    // across two windows is found in the second.
    for (uint64_t done = 0; done + n <= range.length;) {
        if (tracker != nullptr && tracker->CancelRequested()) return kNotFound;
        uint64_t length = std::min(range.length - done, kChunk + n - 1);
        CByteRange part = forwards ? CByteRange{range.location + done, length}
                                   : CByteRange{range.End() - done - length, length};
        window.resize(size_t(length));
        CopyBytes(window.data(), part);
        if (forwards) {
            auto found = std::search(window.begin(), window.end(), searcher);
            if (found != window.end()) return part.location + uint64_t(found - window.begin());
        } else {
            auto found = std::search(window.rbegin(), window.rend(), searcher);
            if (found != window.rend()) return part.End() - uint64_t(found - window.rbegin()) - n;
        }
        if (length < kChunk + n - 1) break; // the last window
        done += kChunk;
        if (tracker != nullptr) tracker->AddProgress(kChunk);
    }
    return kNotFound;
}
