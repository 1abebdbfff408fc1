// CByteArray::IndexOfBytes: a chunked search, so that gigabytes are searched
// in bounded memory with progress and cancel between chunks: memmem forwards,
// a reversed Boyer-Moore-Horspool search backwards.
#include "CByteArray.h"
#include "CProgressTracker.h"
#include <algorithm>
#include <cstring>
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
    std::vector<uint8_t> reversed(pattern.rbegin(), pattern.rend());
    std::boyer_moore_horspool_searcher searcher(reversed.begin(), reversed.end());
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
            const void* found = ::memmem(window.data(), window.size(), pattern.data(), pattern.size());
            if (found != nullptr)
                return part.location + uint64_t(static_cast<const uint8_t*>(found) - window.data());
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
