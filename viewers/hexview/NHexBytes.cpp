/*
 * Translates the hex view's ranges and strings into CByteArray calls, so that the view needs no
 * slice types. A failed read is reported as a count of bytes, a failed open as a null pointer.
 */
#include "NHexBytes.h"

#include <vector>

#include "CByteArray.h"
#include "CFileReference.h"
#include "CFileSlice.h"
#include "CMemorySlice.h"

namespace NHexBytes {

uint64_t Length(const CByteArray& bytes)
{
    return bytes.Length();
}

uint64_t Copy(const CByteArray& bytes, uint8_t* dst, HFRange range)
{
    std::vector<CByteRange> unreadable;
    // A copy that fails as a whole counts each byte as unreadable; zeroing dst keeps partial data
    // from being shown.
    if (!bytes.CopyBytes(dst, {range.location, range.length}, &unreadable)) {
        std::fill(dst, dst + range.length, 0);
        return range.length;
    }
    uint64_t missing = 0;
    for (const CByteRange& r : unreadable)
        missing += r.length;
    return missing;
}

std::shared_ptr<CByteArray> Sub(const CByteArray& bytes, HFRange range)
{
    return std::make_shared<CByteArray>(bytes.SubArray({range.location, range.length}));
}

void Replace(CByteArray& bytes, HFRange range, const CByteArray& with)
{
    bytes.InsertByteArray(with, {range.location, range.length});
}

std::shared_ptr<CByteArray> FromBytes(const std::string& data)
{
    auto bytes = std::make_shared<CByteArray>();
    if (!data.empty()) bytes->InsertBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size(), {0, 0});
    return bytes;
}

std::shared_ptr<CByteArray> FromFile(const std::string& path, std::string* error, bool* needsPrivileges)
{
    // On failure only error is written, on success only needsPrivileges, and either may be null.
    // An empty file gives an array without a slice.
    CFileError failure;
    std::shared_ptr<CFileReference> file = CFileReference::Open(path, &failure);
    if (!file) {
        if (error) *error = failure.message;
        return nullptr;
    }
    if (needsPrivileges) *needsPrivileges = file->NeedsPrivileges();
    auto bytes = std::make_shared<CByteArray>();
    if (file->Length() > 0) bytes->InsertByteSlice(std::make_shared<CFileSlice>(file), {0, 0});
    return bytes;
}

} // namespace NHexBytes
