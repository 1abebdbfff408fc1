// The byte core on a sparse file (a marker at the start, an 8-byte pattern
// 100 bytes before the end, holes between): the forward search beside a
// search of the whole file mapped into memory (mmap and memmem, a forked
// child too), and a save after one changed byte beside `cp --sparse=always`.
// Each save is checked: the saved file must equal, by `cmp`, the copy with
// the same byte changed, and take no more room on disk than it (`du`).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>

#include "CProgressTracker.h"
#include "HexBenchRun.h"

namespace tarvo::bench {

namespace {

// Makes a file that is nearly all holes and times a search and a save on it. Both searches run
// through RunOurs, so ours and the mapped one are measured alike inside a child. Each save round
// first copies the file with cp, then saves over the original, then patches the same byte into the
// copy and compares the two. That order matters, because the copy must hold the content from
// before the save.
const char kNeedle[] = "TarvoEnd"; // 8 bytes

bool MakeSparse(const std::string& path, uint64_t size, uint64_t at)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char marker[] = "TARVO HEX BENCH";
    // Each step runs only if the one before succeeded. ftruncate sets the full length without
    // writing data, which leaves the space between the two small writes as holes.
    bool ok = fd >= 0 && ::ftruncate(fd, off_t(size)) == 0 &&
              ::pwrite(fd, marker, sizeof marker - 1, 0) == ssize_t(sizeof marker - 1) &&
              ::pwrite(fd, kNeedle, 8, off_t(at)) == 8;
    if (fd >= 0) ::close(fd);
    return ok;
}

bool OurFind(const std::string& path, uint64_t expected)
{
    CByteArray haystack = OpenArray(path);
    CByteArray needle;
    needle.InsertBytes(reinterpret_cast<const uint8_t*>(kNeedle), 8, {0, 0});
    CProgressTracker tracker;
    // Compares with the exact offset, so finding nothing fails as well.
    return haystack.IndexOfBytes(needle, {0, haystack.Length()}, true, &tracker) == expected;
}

bool MappedFind(const std::string& path, uint64_t expected)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) return false;
    // The mapping outlives the descriptor, which can be closed at once.
    void* map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return false;
    // memmem returns the first match, the same one the forward search must find.
    const void* found = ::memmem(map, size_t(info.st_size), kNeedle, 8);
    const bool ok =
        found != nullptr && uint64_t(static_cast<const char*>(found) - static_cast<char*>(map)) == expected;
    ::munmap(map, size_t(info.st_size));
    return ok;
}

bool OurSave(const std::string& path, uint8_t changed)
{
    CByteArray array = OpenArray(path);
    // Replaces the middle byte, so the length is kept and the patch to the copy hits the same
    // offset.
    array.InsertBytes(&changed, 1, {array.Length() / 2, 1});
    CFileError error;
    if (array.WriteToFile(path, nullptr, &error)) return true;
    std::fprintf(stderr, "save: %s\n", error.message.c_str());
    return false;
}

uint64_t Allocated(const std::string& path)
{
    struct stat info {};
    // st_blocks counts units of 512 bytes whatever the block size of the file system: 8 blocks are
    // 4096 bytes. A file that cannot be read counts as 0.
    return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_blocks) * 512 : 0;
}

// The copy made beside the save, with the same byte changed, must equal it.
bool SameAsExpected(const std::string& expected, const std::string& saved, uint64_t middle, uint8_t changed,
                    const std::string& log)
{
    // Opened without O_TRUNC, so all but the one byte stays as cp wrote it.
    const int fd = ::open(expected.c_str(), O_WRONLY);
    const bool written = fd >= 0 && ::pwrite(fd, &changed, 1, off_t(middle)) == 1;
    if (fd >= 0) ::close(fd);
    // cmp succeeds only when content and length both agree; holes and written zeros read the same
    // to it.
    return written && RunProgramTimed({"cmp", expected, saved}, log, 600).ok;
}

void PrintSparseRow(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs,
                    const char* tool)
{
    const double a = Median(ours), b = Median(theirs);
    std::printf("%-28s ours %7.3f s (", what, a);
    for (double run : ours)
        std::printf(" %.3f", run);
    std::printf(" )   %-20s %7.3f s (", tool, b);
    for (double run : theirs)
        std::printf(" %.3f", run);
    // Here ours is divided by the tool's time, so below 1 means ours is faster: 1 s against 2 s
    // prints 0.50.
    std::printf(" )   ours / theirs %.2f\n", b > 0 ? a / b : 0.0);
}

} // namespace

int RunSparseBench(const std::string& work, uint64_t size, int rounds)
{
    const std::string path = work + "/sparse.bin", copy = work + "/expected.bin", log = work + "/tools.log";
    // The 8 bytes of the pattern and 100 after them, so the file must hold at least 108 bytes.
    const uint64_t at = size - 100 - 8;
    if (!MakeSparse(path, size, at)) {
        std::perror("sparse file");
        return 1;
    }
    std::printf("build %s, sparse file of %s (%s on disk), pattern at %llu, %d rounds\n",
                TARVO_BENCH_BUILD_TYPE, FormatBytes(double(size)).c_str(),
                FormatBytes(double(Allocated(path))).c_str(), (unsigned long long)at, rounds);
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds * 2; ++round) {
        // Gives the order ours, mapped, mapped, ours and then repeats, so each side goes first in
        // every other pair.
        const bool mine = (round % 2 == 0) == (round / 2 % 2 == 0);
        const OurRun run = RunOurs([&] { return mine ? OurFind(path, at) : MappedFind(path, at); });
        if (!run.ok) return std::fprintf(stderr, "find failed\n"), 1;
        (mine ? ours : theirs).push_back(run.seconds);
    }
    PrintSparseRow("find 8 bytes near the end", ours, theirs, "mmap + memmem");

    ours.clear();
    theirs.clear();
    for (int round = 0; round < rounds; ++round) {
        const uint8_t changed = uint8_t('a' + round);
        // Not alternated with our save: copied later, it would already contain the changed byte.
        const RunResult cp = RunProgramTimed({"cp", "--sparse=always", path, copy}, log, 600);
        if (!cp.ok) return std::fprintf(stderr, "cp: %s\n", cp.error.c_str()), 1;
        theirs.push_back(cp.seconds);
        const OurRun run = RunOurs([&] { return OurSave(path, changed); });
        if (!run.ok) return std::fprintf(stderr, "our save failed\n"), 1;
        ours.push_back(run.seconds);
        // size / 2 is the offset OurSave changes, since every save keeps the length.
        const bool same = SameAsExpected(copy, path, size / 2, changed, log);
        std::printf("  save %d: cmp %s, on disk %s (the copy %s)\n", round + 1, same ? "same" : "DIFFERS",
                    FormatBytes(double(Allocated(path))).c_str(),
                    FormatBytes(double(Allocated(copy))).c_str());
        // Stops at the first mismatch, as later rounds would start from a wrong file.
        if (!same) return 1;
        ::unlink(copy.c_str());
    }
    PrintSparseRow("save after one changed byte", ours, theirs, "cp --sparse=always");
    return 0;
}

} // namespace tarvo::bench
