#pragma once
// CRandomDataSlice: pseudo-random bytes made on demand from a seed; a byte
// depends only on the seed and its place, so subslices agree with the whole.
#include "CByteSlice.h"

class CRandomDataSlice : public CByteSlice {
public:
    CRandomDataSlice(uint64_t seed, uint64_t length) : CRandomDataSlice(seed, 0, length) {}

    uint64_t Length() const override { return iLength; }
    void CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>* unreadable) const override;
    CSliceRef Subslice(CByteRange range) const override;

private:
    CRandomDataSlice(uint64_t seed, uint64_t start, uint64_t length)
        : iSeed(seed), iStart(start), iLength(length)
    {
    }

    uint64_t iSeed;
    uint64_t iStart;
    uint64_t iLength;
};
