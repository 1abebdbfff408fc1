/*
 * Implements slices as windows onto a shared, constant buffer: the public constructors take over
 * or copy bytes into a new buffer, while Subslice only makes another window on the same one.
 */
#include "CMemorySlice.h"
#include <cstring>

CMemorySlice::CMemorySlice(std::vector<uint8_t> bytes)
    : iBuffer(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))), iOffset(0),
      iLength(iBuffer->size())
{
}

CMemorySlice::CMemorySlice(const uint8_t* bytes, size_t length)
    : CMemorySlice(std::vector<uint8_t>(bytes, bytes + length))
{
}

CMemorySlice::CMemorySlice(std::shared_ptr<const std::vector<uint8_t>> buffer, uint64_t offset,
                           uint64_t length)
    : iBuffer(std::move(buffer)), iOffset(offset), iLength(length)
{
}

void CMemorySlice::CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>*) const
{
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (range.length > 0) std::memcpy(dst, MemoryBytes() + range.location, size_t(range.length));
}

CSliceRef CMemorySlice::Subslice(CByteRange range) const
{
    // The windowing constructor is private, out of reach of make_shared, hence the plain new. Even
    // a small subslice keeps the whole buffer alive.
    return std::shared_ptr<const CMemorySlice>(
        new CMemorySlice(iBuffer, iOffset + range.location, range.length));
}
