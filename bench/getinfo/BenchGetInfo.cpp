// Get Info benchmark: counting a tree of many small files (the size of a
// folder) with our counter beside `du -sb` and `find | wc -l`, and a
// recursive permission change with our attribute setter beside `chmod -R`,
// in one run. Each run is a process of its own, timed to its exit, its
// result checked; our peak memory is shown for a small and the large tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchUtil.h"
#include "CLocalAttrSetter.h"
#include "CLocalCounter.h"

using namespace tarvo::bench;

namespace {

// Builds two trees under one temporary folder, the second with a tenth of the files, and passes
// lists of named closures to Table, which times them. Our sides run in a forked child through
// RunChild, the tools through RunProgramTimed. Each side clears ok when its result does not match
// the tree, and a failed run stays out of the medians. The counts MakeTree records are what the
// counting sides are checked against. The permission sides share state kept in main that changes
// on each run, so every run has work to do and depends on the mode the run before it left.
struct STree {
    std::string root;
    uint32_t files = 0;
    // Only folders below the root are counted, so the check of find has to add one for the root.
    uint32_t folders = 0;
    uint64_t bytes = 0;
};

// files small files (0 to 4 KiB) in folders of 100, two levels deep.
bool MakeTree(const std::string& root, uint32_t files, STree* tree, std::string* why)
{
    tree->root = root;
    // Fails when the root already exists, so the counts start from an empty folder.
    if (::mkdir(root.c_str(), 0755) != 0) {
        *why = "mkdir " + root + ": " + std::strerror(errno);
        return false;
    }
    // As long as the largest file, so each file takes a single write.
    const std::string block(4096, 'x');
    std::string group, folder;
    for (uint32_t i = 0; i < files; ++i) {
        // A new group starts every 10000 files and a new folder every 100: 100000 files give 10
        // groups and 1000 folders, 1010 in all.
        if (i % 10000 == 0) {
            group = root + "/g" + std::to_string(i / 10000);
            ::mkdir(group.c_str(), 0755);
            ++tree->folders;
        }
        if (i % 100 == 0) {
            folder = group + "/d" + std::to_string(i / 100);
            ::mkdir(folder.c_str(), 0755);
            ++tree->folders;
        }
        const std::string path = folder + "/f" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // Sizes depend on the index alone, so a tree of the same count always has the same bytes:
        // file 0 is empty, file 1 has 37 bytes, file 111 has 4107 % 4097 = 10.
        const size_t size = (i * 37u) % 4097u;
        if (fd < 0 || ::write(fd, block.data(), size) != static_cast<ssize_t>(size)) {
            *why = "write " + path + ": " + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return false;
        }
        ::close(fd);
        ++tree->files;
        tree->bytes += size;
    }
    return true;
}

// Also takes the attribute setter. The poll can add about a millisecond to our time; the limit on
// the wait is the one RunChild gives to WaitChild.
void WaitDone(CLocalCounter& worker)
{
    while (!worker.iDone.Get())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One of ours in a forked child: its time and peak memory are its own.
RunResult RunChild(const std::function<int()>& body)
{
    // Taken before the fork, so the cost of making the process is part of our time.
    const double start = NowSeconds();
    const pid_t pid = fork();
    // _exit skips the exit handlers and does not write out stdio buffers copied from the parent,
    // which would print its pending lines twice.
    if (pid == 0) _exit(body());
    RunResult result;
    if (pid < 0) {
        result.error = "fork failed";
        return result;
    }
    result.ok = WaitChild(pid, start, 3600.0, &result) == 0;
    return result;
}

RunResult OurCount(const STree& tree)
{
    return RunChild([&tree] {
        CLocalCounter counter;
        if (!counter.StartForPath(tree.root.c_str(), 0)) return 1;
        WaitDone(counter);
        // All three totals must match exactly; a mismatch ends the child with 2, which RunChild
        // turns into a failed run.
        const bool right = counter.Files() == tree.files && counter.Folders() == tree.folders &&
                           counter.iBytes == tree.bytes;
        if (!right)
            std::fprintf(stderr, "counted %u files, %u folders, %llu bytes\n", counter.Files(),
                         counter.Folders(), static_cast<unsigned long long>(counter.iBytes));
        return right ? 0 : 2;
    });
}

// The mode every item below the root has (the root's own not counted); -1
// when they differ.
long TreeMode(const std::string& root)
{
    // -2 stands for no item seen yet; the first item sets the mode that the others are compared
    // with. An empty root therefore gives -2.
    long mode = -2;
    std::function<bool(const std::string&)> walk = [&](const std::string& folder) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return false;
        bool same = true;
        while (struct dirent* entry = ::readdir(dir)) {
            // Without this the walk would enter the same folder again and its parent.
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            const std::string path = folder + "/" + entry->d_name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) continue;
            // Keeps the set-id and sticky bits beside the nine permission bits, so a stray one
            // counts as a difference.
            const long m = info.st_mode & 07777;
            if (mode == -2) mode = m;
            if (m != mode) same = false;
            if (same && S_ISDIR(info.st_mode)) same = walk(path);
            if (!same) break;
        }
        ::closedir(dir);
        return same;
    };
    return walk(root) ? mode : -1;
}

size_t CountLines(const std::string& path)
{
    // A file that cannot be opened reads as empty and gives 0 lines.
    std::ifstream in(path, std::ios::binary);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // With an even number of values this is the upper of the two middle ones: 1, 2, 3, 4 gives 3.
    return values[values.size() / 2];
}

// The name is also the key of the times and peaks in Table, so it must be unique within one table.
struct SSide {
    std::string name;
    std::function<RunResult()> run;
};

// Runs every side rounds times (rotating which goes first) and prints the
// medians with the ratio against ours (the first side).
void Table(const char* title, const std::vector<SSide>& sides, int rounds)
{
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, long> peak;
    // A stop request is seen between rounds; a round that has begun runs all its sides.
    for (int round = 0; round < rounds && !StopRequested(); ++round) {
        for (size_t k = 0; k < sides.size(); ++k) {
            // With three sides, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0, so no side keeps
            // the place after the same neighbour's first start.
            const SSide& side = sides[(k + round) % sides.size()];
            const RunResult r = side.run();
            if (!r.ok) {
                std::printf("%-30s %-26s failed: %s\n", title, side.name.c_str(), r.error.c_str());
                continue;
            }
            times[side.name].push_back(r.seconds);
            // The peak is the highest of all good runs, not a median.
            peak[side.name] = std::max(peak[side.name], r.maxRssKiB);
        }
    }
    const double ours = Median(times[sides.front().name]);
    for (const SSide& side : sides) {
        const double t = Median(times[side.name]);
        // A side without one good run has a median of 0 and gets no row.
        if (t <= 0) continue;
        std::printf("%-30s %-26s %9.3f %10ld", title, side.name.c_str(), t, peak[side.name]);
        // Above 1 the other side is slower: 0.50 s against our 0.25 s prints 2.00.
        if (&side != &sides.front() && ours > 0) std::printf("   this/ours time %.2f", t / ours);
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    uint32_t files = 100000;
    // Options are read as name and value pairs.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--files") == 0)
            files = static_cast<uint32_t>(std::max(100, std::atoi(argv[i + 1])));
    }
    InstallStopHandlers();
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp writes the final name over the X's, so the string must be writable.
    std::string work = std::string(tmp != nullptr ? tmp : "/tmp") + "/tarvo-bench-getinfo-XXXXXX";
    if (::mkdtemp(work.data()) == nullptr) return 1;
    std::string why;
    STree large, small;
    if (!MakeTree(work + "/large", files, &large, &why) ||
        !MakeTree(work + "/small", files / 10, &small, &why)) {
        std::fprintf(stderr, "data: %s\n", why.c_str());
        RemoveAll(work);
        return 1;
    }
    // The log and the tools' output lie beside the trees, not in them, so they do not change the
    // counts.
    const std::string log = work + "/tools.log";
    std::printf("Get Info benchmark (%s build): %u files in %u folders, %d rounds, medians, warm caches\n",
                TARVO_BENCH_BUILD_TYPE, large.files, large.folders, rounds);
    std::printf("%-30s %-26s %9s %10s\n", "case", "side", "seconds", "peak KiB");
    RunProgramTimed({"du", "-sb", "--", large.root}, log, 600); // warms the caches for every side

    const std::vector<SSide> count{
        {"ours (CLocalCounter)", [&] { return OurCount(large); }},
        {"du -sb",
         [&] {
             const std::string out = work + "/du.out";
             ::unlink(out.c_str());
             RunResult r = RunProgramTimed({"du", "-sb", "--", large.root}, out, 600);
             // du also adds the folders' own sizes, so its total may exceed the files' bytes but
             // not fall below them. Parsing stops at the tab before the path.
             if (r.ok && std::strtoull(LastLineOf(out).c_str(), nullptr, 10) < large.bytes) {
                 r.ok = false;
                 r.error = "du counted less";
             }
             return r;
         }},
        {"find | wc -l",
         [&] {
             const std::string out = work + "/find.out";
             ::unlink(out.c_str());
             RunResult r = RunProgramTimed({"find", large.root}, out, 600);
             // find prints one line per item and one for the root: 100000 + 1010 + 1 = 101011 for
             // the default tree.
             if (r.ok && CountLines(out) != 1u + large.files + large.folders) {
                 r.ok = false;
                 r.error = "find listed " + std::to_string(CountLines(out)) + " lines";
             }
             return r;
         }},
    };
    Table("count the tree", count, rounds);

    // Each run gives a mode other than the one the tree has.
    long next = 0700;
    // Both sides draw from the same sequence. Both modes leave the owner full access, so the next
    // walk can still enter every folder.
    auto flip = [&next] {
        next = next == 0700 ? 0755 : 0700;
        return next;
    };
    // The walk runs after the side has been timed, so it is not in the seconds.
    auto checked = [&large](RunResult r, long mode) {
        if (r.ok && TreeMode(large.root) != mode) {
            r.ok = false;
            r.error = "not every item has the mode";
        }
        return r;
    };
    const std::vector<SSide> chmod{
        {"ours (CLocalAttrSetter)",
         [&] {
             // Flipped in the parent: a change made in the forked child would be lost with it.
             const long mode = flip();
             return checked(RunChild([&] {
                                CLocalAttrSetter setter;
                                if (!setter.Start(large.root.c_str(), static_cast<uint16_t>(mode), 0, true))
                                    return 1;
                                WaitDone(setter);
                                return setter.iSuccess ? 0 : 2;
                            }),
                            mode);
         }},
        {"chmod -R",
         [&] {
             const long mode = flip();
             char text[8];
             std::snprintf(text, sizeof text, "%lo", mode);
             return checked(RunProgramTimed({"chmod", "-R", text, "--", large.root}, log, 600), mode);
         }},
    };
    Table("set one mode, recursively", chmod, rounds);

    // Each item's own mode, masked: group and others execute on, then off.
    bool on = false;
    const std::vector<SSide> masked{
        {"ours (masked)",
         [&] {
             on = !on;
             const long want = on ? 0755 : 0744;
             return checked(RunChild([&] {
                                CLocalAttrSetter setter;
                                const uint16_t set = on ? 011 : 0;
                                // Going on, 0744 with 011 added is 0755; going off, 0755 with 011
                                // cleared is 0744.
                                const uint16_t keep = on ? 0xFFFF : static_cast<uint16_t>(~011);
                                if (!setter.StartMasked(large.root.c_str(), set, keep, 0, true)) return 1;
                                WaitDone(setter);
                                return setter.iSuccess ? 0 : 2;
                            }),
                            want);
         }},
        {"chmod -R go+x / go-x",
         [&] {
             on = !on;
             const long want = on ? 0755 : 0744;
             return checked(
                 RunProgramTimed({"chmod", "-R", on ? "go+x" : "go-x", "--", large.root}, log, 600), want);
         }},
    };
    // The table before leaves 0755 or 0700. From 0700, adding execute would give 0711 and fail the
    // check, so the tree is first brought to 0744.
    RunProgramTimed({"chmod", "-R", "0744", "--", large.root}, log, 600);
    Table("each item's mode, masked", masked, rounds);

    // Memory flat in the number of files: a tree ten times smaller.
    const std::vector<SSide> memory{
        {"ours, " + std::to_string(small.files) + " files", [&] { return OurCount(small); }},
        {"ours, " + std::to_string(large.files) + " files", [&] { return OurCount(large); }},
    };
    // Each count has its own process, so the large tree's peak does not carry over to the small
    // one.
    Table("count: peak memory", memory, 1);
    RemoveAll(work);
    return 0;
}
