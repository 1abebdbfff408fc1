#pragma once
// Small value types of the hex view: byte ranges, colour ranges and the
// change bits a controller sends its representers.
#include <QColor>

#include <cstdint>

struct HFRange {
    uint64_t location = 0;
    uint64_t length = 0;
    uint64_t End() const { return location + length; }
    bool Contains(uint64_t offset) const { return offset >= location && offset < End(); }
    bool operator==(const HFRange&) const = default;
};

// A highlighted range of bytes.
struct NColorRange {
    HFRange range;
    QColor color;
};

// What changed in a controller, or-ed together.
enum NHexChange : uint32_t {
    kHexChangeContentValue = 1u << 0,
    kHexChangeContentLength = 1u << 1,
    kHexChangeDisplayedLineRange = 1u << 2,
    kHexChangeBytesPerLine = 1u << 3,
    kHexChangeEditMode = 1u << 4,
    kHexChangeFont = 1u << 5,
    kHexChangeSelection = 1u << 6,
    kHexChangeBytesPerColumn = 1u << 7,
    kHexChangeColorRanges = 1u << 8,
    kHexChangeDisplayFlags = 1u << 9,
    kHexChangeUnreadable = 1u << 10,
};

// Edit modes.
enum NHexEditMode : int { kHexInsertMode = 0, kHexOverwriteMode = 1, kHexReadOnlyMode = 2 };
