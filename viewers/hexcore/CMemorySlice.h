/*
 * Declares the slice that can give out its bytes by pointer, as an offset and length into a
 * reference-counted buffer.
 */
#pragma once
// CMemorySlice: bytes held in memory. Subslices share the one buffer.
#include "CByteSlice.h"
#include <cstddef>

class CMemorySlice : public CByteSlice {
public:
    explicit CMemorySlice(std::vector<uint8_t> bytes);
    CMemorySlice(const uint8_t* bytes, size_t length);

    uint64_t Length() const override { return iLength; }
    void CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>* unreadable) const override;
    CSliceRef Subslice(CByteRange range) const override;
    const uint8_t* MemoryBytes() const override { return iBuffer->data() + iOffset; }

private:
    // Takes the window as given: offset + length must lie within buffer.
    CMemorySlice(std::shared_ptr<const std::vector<uint8_t>> buffer, uint64_t offset, uint64_t length);

    // Must stay declared before iLength, which the first constructor initialises from this
    // buffer's size.
    std::shared_ptr<const std::vector<uint8_t>> iBuffer;
    uint64_t iOffset;
    uint64_t iLength;
};
