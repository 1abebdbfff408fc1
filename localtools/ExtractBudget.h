#pragma once
// ExtractBudget: what an extraction may write. Before it starts, the sizes
// the archive declares are held against the destination's free space and
// against a bound of expansion beyond which the person is asked first;
// while it writes, every block is counted against the size its entry
// declares, the archive's declared total and the free space, so that an
// archive whose declared sizes lie cannot fill the disk.
//
//   ExtractBudget budget(declared, FreeSpace(folder).value_or(UINT64_MAX));
//   budget.StartEntry(entrySize);
//   if (budget.Add(blockSize, offset + blockSize) != EExtractStop::kNone) ... stop
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Why an extraction stops before its end.
enum class EExtractStop {
    kNone,
    kOverDeclared, // an entry, or the archive, holds more than it declares
    kNoSpace,      // the writes passed the destination's free space
};

// The bounds an extraction is held to; the tests give their own.
struct SExtractLimits {
    // Asked first when the declared bytes pass both the archive's size
    // times ratio and askAbove.
    uint64_t ratio = 100;
    uint64_t askAbove = uint64_t{1} << 30;
    // The free bytes of a folder; empty: the file system's own count.
    std::function<std::optional<uint64_t>(const std::string& folder)> freeSpace;
    std::optional<uint64_t> FreeSpaceOf(const std::string& folder) const;
};

// The bytes an unprivileged writer may still put on the file system that
// holds folder; none when it cannot be asked.
std::optional<uint64_t> FreeSpace(const std::string& folder);

// True when declared bytes from an archive of archiveSize bytes pass the
// bound of expansion.
bool AsksBeforeExpanding(const SExtractLimits& limits, uint64_t declared, uint64_t archiveSize);

class ExtractBudget {
public:
    // declared: the total the archive declares for what is extracted, none
    // when an entry declares no size; free: the destination's free bytes.
    ExtractBudget(std::optional<uint64_t> declared, uint64_t free) : iDeclared(declared), iFree(free) {}
    // The next entry, with the size it declares (none: unknown).
    void StartEntry(std::optional<uint64_t> declared) { iEntryDeclared = declared; }
    // Counts a block of size bytes that ends at end inside its entry.
    EExtractStop Add(uint64_t size, uint64_t end);
    uint64_t Written() const { return iWritten; }

private:
    std::optional<uint64_t> iDeclared;
    uint64_t iFree;
    std::optional<uint64_t> iEntryDeclared;
    uint64_t iWritten = 0;
};
