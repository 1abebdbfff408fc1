#pragma once
// CByteSlice: an immutable run of bytes that byte arrays are made of. Slices
// are shared (between arrays, copies and undo steps) and never change, so any
// thread may read one.
#include "CByteRange.h"
#include <memory>
#include <vector>

class CFileReference;
class CByteSlice;
using CSliceRef = std::shared_ptr<const CByteSlice>;

class CByteSlice {
public:
    virtual ~CByteSlice() = default;

    virtual uint64_t Length() const = 0;
    // Copies the bytes of range (within the slice) to dst. Bytes that cannot
    // be read are set to 0 and their ranges, relative to the slice, are
    // appended to unreadable when it is given.
    virtual void CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>* unreadable) const = 0;
    // The slice of the bytes of range (within this slice).
    virtual CSliceRef Subslice(CByteRange range) const = 0;

    // Slices held in memory give their bytes directly; others answer nullptr.
    virtual const uint8_t* MemoryBytes() const { return nullptr; }
    // Slices that read a file name it and where in it they start.
    virtual const std::shared_ptr<CFileReference>* SourceFile() const { return nullptr; }
    virtual uint64_t SourceOffset() const { return 0; }
};
