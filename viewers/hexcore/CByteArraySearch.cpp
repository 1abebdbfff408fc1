// CByteArray::IndexOfBytes: a chunked search, so that gigabytes are searched
// in bounded memory with progress and cancel between chunks: memmem forwards,
// a reversed Boyer-Moore-Horspool search backwards. A window that lies in a
// sparse file's holes is passed over unread unless the needle is all zeros.
#include "CByteArray.h"
#include "CFileReference.h"
#include "CPieceTree.h"
#include "CProgressTracker.h"
#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr uint64_t kChunk = 1 << 20;

using Bytes = std::vector<uint8_t>;
using ReversedSearcher = std::boyer_moore_horspool_searcher<Bytes::const_iterator>;

uint64_t FirstMatch(const Bytes& window, const Bytes& pattern)
{
    const void* found = ::memmem(window.data(), window.size(), pattern.data(), pattern.size());
    return found == nullptr ? CByteArray::kNotFound
                            : uint64_t(static_cast<const uint8_t*>(found) - window.data());
}

uint64_t LastMatch(const Bytes& window, const ReversedSearcher& searcher, uint64_t n)
{
    auto found = std::search(window.rbegin(), window.rend(), searcher);
    return found == window.rend() ? CByteArray::kNotFound
                                  : window.size() - uint64_t(found - window.rbegin()) - n;
}

} // namespace

bool CByteArray::IsInFileHoles(CByteRange range) const
{
    NodeRef root = Root();
    if (range.length == 0 || !range.FitsIn(CPieceTree::Bytes(root))) return false;
    return CPieceTree::Visit(root, 0, range, [&](const CSliceRef& slice, uint64_t start) {
        const std::shared_ptr<CFileReference>* file = slice->SourceFile();
        if (file == nullptr) return false;
        CByteRange part = range.Intersection({start, slice->Length()});
        uint64_t from = slice->SourceOffset() + (part.location - start);
        return (*file)->DataFrom(from) >= from + part.length;
    });
}

uint64_t CByteArray::IndexOfBytes(const CByteArray& needle, CByteRange range, bool forwards,
                                  CProgressTracker* tracker) const
{
    uint64_t n = needle.Length();
    if (n == 0 || !range.FitsIn(Length()) || range.length < n) return kNotFound;
    std::vector<uint8_t> pattern = needle.BytesInRange({0, n});
    const Bytes reversedPattern(pattern.rbegin(), pattern.rend());
    const ReversedSearcher searcher(reversedPattern.begin(), reversedPattern.end());
    const bool zeros = std::all_of(pattern.begin(), pattern.end(), [](uint8_t byte) { return byte == 0; });
    std::vector<uint8_t> window;
    // Windows of kChunk new bytes plus n - 1 bytes of overlap, so that a match
    // across two windows is found in the second.
    for (uint64_t done = 0; done + n <= range.length;) {
        if (tracker != nullptr && tracker->CancelRequested()) return kNotFound;
        uint64_t length = std::min(range.length - done, kChunk + n - 1);
        CByteRange part = forwards ? CByteRange{range.location + done, length}
                                   : CByteRange{range.End() - done - length, length};
        if (zeros || !IsInFileHoles(part)) {
            window.resize(size_t(length));
            CopyBytes(window.data(), part);
            uint64_t found = forwards ? FirstMatch(window, pattern) : LastMatch(window, searcher, n);
            if (found != kNotFound) return part.location + found;
        }
        if (length < kChunk + n - 1) break; // the last window
        done += kChunk;
        if (tracker != nullptr) tracker->AddProgress(kChunk);
    }
    return kNotFound;
}
