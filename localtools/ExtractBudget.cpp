/*
 * Holds an extraction to the free space and the declared sizes, first with a question before it
 * starts, then with a running count of the blocks.
 */
#include "ExtractBudget.h"

#include <sys/statvfs.h>

std::optional<uint64_t> SExtractLimits::FreeSpaceOf(const std::string& folder) const
{
    return freeSpace ? freeSpace(folder) : FreeSpace(folder);
}

std::optional<uint64_t> FreeSpace(const std::string& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

bool AsksBeforeExpanding(const SExtractLimits& limits, uint64_t declared, uint64_t archiveSize)
{
    if (declared <= limits.askAbove) return false;
    // An empty archive counts as one byte, which keeps the division defined. It rounds down: 2 GiB
    // from 20 MiB gives 102, which asks at ratio 100.
    const uint64_t size = archiveSize == 0 ? 1 : archiveSize;
    return declared / size >= limits.ratio;
}

EExtractStop ExtractBudget::Add(uint64_t size, uint64_t end)
{
    if (iEntryDeclared && end > *iEntryDeclared) return EExtractStop::kOverDeclared;
    iWritten += size;
    if (iDeclared && iWritten > *iDeclared) return EExtractStop::kOverDeclared;
    if (iWritten > iFree) return EExtractStop::kNoSpace;
    return EExtractStop::kNone;
}
