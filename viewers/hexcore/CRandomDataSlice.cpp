/*
 * Makes each byte by hashing its absolute index with the seed, so no data is stored and subslices
 * agree.
 */
#include "CRandomDataSlice.h"

namespace {

uint64_t Mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

void CRandomDataSlice::CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>*) const
{
    // Eight bytes per word of the mixed (seed, word index).
    for (uint64_t i = 0; i < range.length; ++i) {
        // Index 13 is byte 5 of word 1, taken with a shift of 40 bits.
        uint64_t at = iStart + range.location + i;
        dst[i] = uint8_t(Mix(iSeed + 0x9E3779B97F4A7C15ull * (at / 8 + 1)) >> (8 * (at % 8)));
    }
}

CSliceRef CRandomDataSlice::Subslice(CByteRange range) const
{
    return std::shared_ptr<const CRandomDataSlice>(
        new CRandomDataSlice(iSeed, iStart + range.location, range.length));
}
