// The byte core's find and save on a large file, beside the tools that do the
// same work: a 16-byte pattern that ends 100 bytes before the end of the file
// found with the array's forward search beside `LC_ALL=C grep -c -a -F`
// (page cache warm), and a save after one changed byte beside `cp` of the
// file. Each of our runs is a forked child that reports its own time and its
// resident memory before and at its peak, so one sees it stay flat.
//
//   tarvo_bench_hexfindsave [--size 4G] [--rounds 3] [--dir folder] [--file data|sparse]
//
// --file sparse runs the same on a sparse file (BenchHexSparse.cpp).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "HexBenchRun.h"
#include "CByteArray.h"
#include "CFileReference.h"
#include "CFileSlice.h"
#include "CProgressTracker.h"

using namespace tarvo::bench;

namespace {

// Writes a large file, puts this pattern near its end, and times two jobs against a command line
// tool: finding the pattern, then saving the file with one byte changed. Our work runs through
// RunOurs in a forked child, which opens the file anew each time, so nothing read or edited in one
// run stays in memory for the next. The saves go over the same file that was searched, so they
// come after the finds. With a sparse file main only makes the work folder and leaves the rest to
// RunSparseBench.
const char kPattern[] = "Tarvo*needle*16B"; // 16 bytes

// True only when the first match is at the expected offset, so a missed pattern and an earlier
// match both fail the run.
bool ChildFind(const std::string& path, uint64_t expected)
{
    CByteArray haystack = OpenArray(path);
    CByteArray needle;
    // The length is given as 16 to leave out the terminating zero of the literal; the empty range
    // at 0 makes this a plain insertion.
    needle.InsertBytes(reinterpret_cast<const uint8_t*>(kPattern), 16, {0, 0});
    CProgressTracker tracker;
    tracker.SetMaxProgress(haystack.Length());
    return haystack.IndexOfBytes(needle, {0, haystack.Length()}, true, &tracker) == expected;
}

bool ChildSave(const std::string& path, int round)
{
    CByteArray array = OpenArray(path);
    // Differs from one round to the next ('a', 'b', 'c'), so each save has a real change over the
    // one before.
    const uint8_t changed = uint8_t('a' + round);
    // The range covers one byte, so the middle byte is replaced and the length stays the same.
    array.InsertBytes(&changed, 1, {array.Length() / 2, 1});
    CProgressTracker tracker;
    CFileError error;
    // The target is the file the array itself was opened from, as when a user saves an open
    // document.
    if (!array.WriteToFile(path, &tracker, &error)) {
        std::fprintf(stderr, "save: %s\n", error.message.c_str());
        return false;
    }
    return true;
}

void PrintRow(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs,
              const char* tool, long rssBefore, long peak)
{
    // The ratio is the tool's time over ours, so above 1 means ours is faster: 2 s against 3 s
    // prints 1.50.
    const double a = Median(ours), b = Median(theirs);
    std::printf("%-32s ours %7.2f s   %-22s %7.2f s   ratio %.2f   ours' memory %ld KiB -> peak %ld KiB\n",
                what, a, tool, b, a > 0 ? b / a : 0.0, rssBefore, peak);
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t size = 4ull << 30;
    int rounds = 3;
    bool sparse = false;
    std::string dir = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        // A size that does not parse falls through to the usage message.
        if (option == "--size" && ParseByteCount(argv[i + 1], &size)) continue;
        if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
            continue;
        }
        if (option == "--dir") {
            dir = argv[i + 1];
            continue;
        }
        if (option == "--file" &&
            (std::strcmp(argv[i + 1], "sparse") == 0 || std::strcmp(argv[i + 1], "data") == 0)) {
            sparse = std::strcmp(argv[i + 1], "sparse") == 0;
            continue;
        }
        std::fprintf(stderr, "usage: %s [--size 4G] [--rounds 3] [--dir folder] [--file data|sparse]\n",
                     argv[0]);
        return 1;
    }
    // Room for the data, the copy that cp makes, and one more file of that size while saving.
    if (FreeDiskBytes(dir) < int64_t(size) * 3) {
        std::fprintf(stderr, "not enough free space in %s for three files of %s\n", dir.c_str(),
                     FormatBytes(double(size)).c_str());
        return 1;
    }
    std::string work = dir + "/tarvo-bench-hexfind-XXXXXX";
    if (!mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    if (sparse) {
        // The result is kept until the folder is removed, so a failed run cleans up too.
        const int failed = RunSparseBench(work, size, rounds);
        RemoveAll(work);
        return failed;
    }
    const std::string path = work + "/data.bin";
    const std::string copy = work + "/copy.bin";
    const std::string log = work + "/tools.log";
    std::string why;
    if (!WriteDataFile(path, size, 38, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    // The pattern ends 100 bytes before the end.
    const uint64_t at = size - 100 - 16;
    {
        FILE* file = std::fopen(path.c_str(), "r+b");
        // r+b overwrites in place, where a writing mode such as wb would first empty the file.
        if (!file || std::fseek(file, long(at), SEEK_SET) != 0 || std::fwrite(kPattern, 1, 16, file) != 16) {
            std::perror("pattern");
            return 1;
        }
        std::fclose(file);
    }
    std::printf("build %s, file of %s, pattern at %llu, %d rounds\n", TARVO_BENCH_BUILD_TYPE,
                FormatBytes(double(size)).c_str(), (unsigned long long)at, rounds);
    // Inherited by the tools started below, so grep compares bytes without the rules of a
    // multibyte locale.
    setenv("LC_ALL", "C", 1);
    // -F takes the asterisks in the pattern literally, and -c makes grep read on to the end of the
    // file rather than stop at a match.
    const std::vector<std::string> grep = {"grep", "-c", "-a", "-F", kPattern, path};
    RunProgramTimed(grep, log, 600); // warms the page cache

    std::vector<double> ours, theirs;
    long before = 0, peak = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            // Even rounds run ours first, odd rounds the tool, so neither always profits from
            // following the other.
            if ((side == 0) == oursFirst) {
                const OurRun run = RunOurs([&] { return ChildFind(path, at); });
                if (!run.ok) {
                    std::fprintf(stderr, "our find failed\n");
                    return 1;
                }
                ours.push_back(run.seconds);
                // The memory before is that of the last run, while the peak is the highest over
                // the rounds.
                before = run.rssBeforeKiB;
                peak = std::max(peak, run.peakKiB);
            } else {
                const RunResult run = RunProgramTimed(grep, log, 600);
                if (!run.ok) {
                    std::fprintf(stderr, "grep: %s\n", run.error.c_str());
                    return 1;
                }
                theirs.push_back(run.seconds);
            }
        }
    }
    PrintRow("find 16 bytes near the end", ours, theirs, "grep -c -a -F", before, peak);

    ours.clear();
    theirs.clear();
    // Cleared so that the peak of the finds does not show in the row of the saves.
    peak = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        for (int side = 0; side < 2; ++side) {
            // Writes out what the run before left dirty, so that its disk traffic is not charged
            // to the next one.
            sync();
            if ((side == 0) == oursFirst) {
                const OurRun run = RunOurs([&] { return ChildSave(path, round); });
                if (!run.ok) {
                    std::fprintf(stderr, "our save failed\n");
                    return 1;
                }
                ours.push_back(run.seconds);
                before = run.rssBeforeKiB;
                peak = std::max(peak, run.peakKiB);
            } else {
                const RunResult run = RunProgramTimed({"cp", path, copy}, log, 600);
                if (!run.ok) {
                    std::fprintf(stderr, "cp: %s\n", run.error.c_str());
                    return 1;
                }
                theirs.push_back(run.seconds);
                // Each cp then creates its target afresh instead of overwriting the last copy.
                unlink(copy.c_str());
            }
        }
    }
    sync();
    PrintRow("save after one changed byte", ours, theirs, "cp", before, peak);
    RemoveAll(work);
    return 0;
}
