/*
 * Maps positions in a slice to positions in the shared file by adding iOffset, and reads the file
 * anew on each copy.
 */
#include "CFileSlice.h"
#include <cstring>

// The file is copied, not moved, into the other constructor, as file->Length() may be evaluated
// after that argument.
CFileSlice::CFileSlice(std::shared_ptr<CFileReference> file) : CFileSlice(file, 0, file->Length()) {}

CFileSlice::CFileSlice(std::shared_ptr<CFileReference> file, uint64_t offset, uint64_t length)
    : iFile(std::move(file)), iOffset(offset), iLength(length)
{
}

void CFileSlice::CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>* unreadable) const
{
    uint64_t got = iFile->Read(dst, iOffset + range.location, range.length);
    if (got == range.length) return;
    // Everything after the first byte that did not arrive counts as unreadable.
    std::memset(dst + got, 0, size_t(range.length - got));
    if (unreadable != nullptr) unreadable->push_back({range.location + got, range.length - got});
}

CSliceRef CFileSlice::Subslice(CByteRange range) const
{
    return std::make_shared<const CFileSlice>(iFile, iOffset + range.location, range.length);
}
