#pragma once
// CByteRange: a location and a length in bytes, 64-bit throughout.
#include <cstdint>

struct CByteRange {
    static constexpr uint64_t kNotFound = UINT64_MAX;

    uint64_t location = 0;
    uint64_t length = 0;

    uint64_t End() const { return location + length; }
    bool operator==(const CByteRange&) const = default;

    // The all-ones range: "no such range".
    static constexpr CByteRange NotFound() { return {kNotFound, kNotFound}; }
    bool IsNotFound() const { return location == kNotFound && length == kNotFound; }
    // True when the range lies within [0, size), without overflow.
    bool FitsIn(uint64_t size) const { return location <= size && length <= size - location; }
    // The overlap of two ranges; its length is 0 when they do not overlap.
    CByteRange Intersection(CByteRange other) const
    {
        uint64_t start = location > other.location ? location : other.location;
        uint64_t end = End() < other.End() ? End() : other.End();
        return end > start ? CByteRange{start, end - start} : CByteRange{start, 0};
    }
};
