#pragma once
// CFileSlice: a run of bytes of a file, read when asked for. Bytes that the
// file no longer has (it shrank on disk) or that fail to read come back as 0
// and are reported unreadable; nothing is cached.
#include "CByteSlice.h"
#include "CFileReference.h"

class CFileSlice : public CByteSlice {
public:
    // The whole file as it is now.
    explicit CFileSlice(std::shared_ptr<CFileReference> file);
    CFileSlice(std::shared_ptr<CFileReference> file, uint64_t offset, uint64_t length);

    uint64_t Length() const override { return iLength; }
    void CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>* unreadable) const override;
    CSliceRef Subslice(CByteRange range) const override;
    const std::shared_ptr<CFileReference>* SourceFile() const override { return &iFile; }
    uint64_t SourceOffset() const override { return iOffset; }

private:
    std::shared_ptr<CFileReference> iFile;
    uint64_t iOffset;
    uint64_t iLength;
};
