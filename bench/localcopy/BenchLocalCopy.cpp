// Local copier benchmark: a tree of 2,000 files (200 MiB) and one large file
// copied within one disk and moved to a tmpfs (/dev/shm) by our copier,
// beside cp -a, rsync -a and (for the moves) mv, in one run. Each run is a
// process of its own, timed to its exit, its result checked byte for byte.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "NLocalCopier.h"

using namespace tarvo::bench;

namespace {

// Receives the copier's messages inside the child process and keeps two flags for RunOurs:
// finished ends the pumping, failed spoils the exit code. Nobody is there to answer a question, so
// it is cancelled at once and the run counts as failed, even if the copier then ends normally.
class EndWatcher : public CPortTarget {
public:
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        if (message.id == WENX_MSG_FINISHED) finished = true;
        if (message.id == WENX_MSG_QUESTION) {
            failed = true;
            CPortComm::QuestionPort(message)->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        }
    }
    bool finished = false;
    bool failed = false;
};

// Our copier in a child process: its time and peak memory are its own.
RunResult RunOurs(const std::string& source, const std::string& folder, uint64_t type)
{
    // Taken before the fork, so the time handed to WaitChild includes making the process.
    const double start = NowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        tarvo::foundation::HeadlessDispatcher dispatcher;
        tarvo::foundation::MainDispatcher::Install(&dispatcher);
        EndWatcher watcher;
        // Exit codes of the child: 1 when the copier did not start or did not finish within the
        // hour, 2 when it finished with a question asked or something not copied, 0 for a full
        // copy. The parent takes only 0 as success.
        int code = 1;
        {
            // The inner block destroys the copier while its target, the watcher, and the installed
            // dispatcher still exist.
            NLocalCopier copier;
            copier.iPortComm()->SetTarget(&watcher, &copier);
            if (copier.MoveOrCopy({source}, folder, type) &&
                dispatcher.PumpUntil([&] { return watcher.finished; }, 3600.0))
                code = copier.AllCopied() && !watcher.failed ? 0 : 2;
        }
        tarvo::foundation::MainDispatcher::Install(nullptr);
        // _exit skips the exit handlers and stdio buffers inherited from the parent; a plain exit
        // could print the parent's pending output a second time.
        _exit(code);
    }
    RunResult result;
    if (pid < 0) {
        result.error = "fork failed";
        return result;
    }
    result.ok = WaitChild(pid, start, 3600.0, &result) == 0;
    return result;
}

// 2,000 files of 50 to 150 KiB in 20 folders.
bool MakeTree(const std::string& root, std::string* why)
{
    ::mkdir(root.c_str(), 0755);
    for (int d = 0; d < 20; ++d) {
        const std::string folder = root + "/d" + std::to_string(d);
        ::mkdir(folder.c_str(), 0755);
        for (int f = 0; f < 100; ++f) {
            // Sizes follow from the file's number alone, so each run builds the same tree. File 2
            // of folder 1 is number 102: 102 * 37 % 101 = 37, which gives 87 KiB. As 37 and 101
            // share no factor, 101 files in a row take each size from 50 to 150 KiB once.
            const uint64_t size = (50 + (d * 100 + f) * 37 % 101) * 1024;
            if (!WriteDataFile(folder + "/f" + std::to_string(f) + ".bin", size, d * 100 + f, why))
                return false;
        }
    }
    return true;
}

// The kind of a picks the comparison; a path that stat cannot read goes to the file comparison.
bool Same(const std::string& a, const std::string& b, std::string* why)
{
    struct stat st {};
    if (::stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return SameTree(a, b, why);
    return SameFileContent(a, b, why);
}

// Sorts a copy, so the caller's order stays. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives 3. No values give 0, which main reads as "no successful round".
double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One competitor of a case. The name is printed and is also the key of its times and peaks; main
// finds the baseline by the exact name "ours", so both lists must use it.
struct SSide {
    std::string name;
    // Runs one round: source into folder (its result at folder/<name>).
    std::function<RunResult(const std::string& source, const std::string& folder)> run;
};

} // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    uint64_t large = 1ull << 30;
    // Arguments are read in pairs: a last flag without its value is ignored, and so is an unknown
    // pair.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--size") == 0 && !ParseByteCount(argv[i + 1], &large)) return 2;
    }
    InstallStopHandlers();
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp != nullptr ? tmp : "/tmp") + "/tarvo-bench-localcopy-XXXXXX";
    std::string shm = "/dev/shm/tarvo-bench-localcopy-XXXXXX";
    // mkdtemp replaces the X's in place, so both strings hold the real paths afterwards.
    if (::mkdtemp(work.data()) == nullptr || ::mkdtemp(shm.data()) == nullptr) return 1;
    std::string why;
    const std::string tree = work + "/tree";
    const std::string file = work + "/large.bin";
    if (!MakeTree(tree, &why) || !WriteDataFile(file, large, 7, &why)) {
        std::fprintf(stderr, "data: %s\n", why.c_str());
        return 1;
    }
    const std::string log = work + "/tools.log";
    // The returned function keeps its own copy of argv, as the parameter is gone by the time it
    // runs; log is held by reference and lives until the end of main. The slash after folder makes
    // the tools put the source inside it, at folder/<name>, where the check looks.
    auto tool = [&](std::vector<std::string> argv) {
        return [argv, &log](const std::string& source, const std::string& folder) {
            std::vector<std::string> full = argv;
            full.push_back(source);
            full.push_back(folder + "/");
            return RunProgramTimed(full, log, 3600.0);
        };
    };
    const std::vector<SSide> copySides{
        {"ours",
         [](const std::string& s, const std::string& f) { return RunOurs(s, f, NLocalCopier::kCopy); }},
        {"cp -a", tool({"cp", "-a", "--"})},
        {"rsync -a", tool({"rsync", "-a", "--"})}};
    const std::vector<SSide> moveSides{
        {"ours",
         [](const std::string& s, const std::string& f) { return RunOurs(s, f, NLocalCopier::kMove); }},
        {"mv", tool({"mv", "--"})},
        {"rsync -a --remove-source-files", tool({"rsync", "-a", "--remove-source-files", "--"})}};

    std::printf("local copier benchmark (%s build), %d rounds, medians\n", TARVO_BENCH_BUILD_TYPE, rounds);
    std::printf("%-34s %-32s %10s %10s %10s\n", "case", "side", "seconds", "MiB/s", "peak KiB");
    struct SCase {
        const char* name;
        std::string source;
        bool move;
    };
    const std::vector<SCase> cases{{"tree, same disk, copy", tree, false},
                                   {"large file, same disk, copy", file, false},
                                   {"tree, to tmpfs, move", tree, true},
                                   {"large file, to tmpfs, move", file, true}};
    for (const SCase& c : cases) {
        const std::vector<SSide>& sides = c.move ? moveSides : copySides;
        // The tree's size is a fixed figure, not a sum over its files. It scales the MiB/s of each
        // side alike and does not enter the speed ratio.
        const double bytes = static_cast<double>(c.source == file ? large : 200ull << 20);
        std::map<std::string, std::vector<double>> times;
        std::map<std::string, long> peak;
        for (int round = 0; round < rounds && !StopRequested(); ++round) {
            for (size_t k = 0; k < sides.size(); ++k) {
                // The order turns by one each round (0 1 2, then 1 2 0), so no side always runs
                // first or right after the same neighbour's leftovers in the page cache.
                const SSide& side = sides[(k + round) % sides.size()];
                const std::string name = c.source.substr(c.source.rfind('/') + 1);
                const std::string into = (c.move ? shm : work) + "/into";
                // Each run needs an empty target: rsync, for one, skips files already there with
                // the same size and time.
                RemoveAll(into);
                ::mkdir(into.c_str(), 0755);
                // A move takes a copy of the source of its own, on the same disk.
                std::string source = c.source;
                if (c.move) {
                    source = work + "/moving-" + name;
                    RemoveAll(source);
                    if (RunProgramTimed({"cp", "-a", "--", c.source, source}, log, 3600).ok == false)
                        return 1;
                }
                ::sync();
                // The sync just before writes out the data of the preparation, so that its
                // write-back does not fall into the timed run.
                RunResult r = side.run(source, into);
                // Named after source, not c.source: a moved tree arrives as "moving-tree". The
                // check below compares it with c.source, which a move never touches.
                const std::string result = into + "/" + source.substr(source.rfind('/') + 1);
                if (r.ok && !Same(c.source, result, &why)) {
                    r.ok = false;
                    r.error = why;
                }
                // Asked of the large file alone, since rsync --remove-source-files deletes files
                // but leaves the folders of a tree standing.
                if (r.ok && c.move && ::access(source.c_str(), F_OK) == 0 && c.source == file) {
                    r.ok = false;
                    r.error = "the source stayed";
                }
                if (!r.ok) {
                    std::printf("%-34s %-32s failed: %s\n", c.name, side.name.c_str(), r.error.c_str());
                    // A failed run adds no time, so the medians rest on checked results only.
                    continue;
                }
                times[side.name].push_back(r.seconds);
                peak[side.name] = std::max(peak[side.name], r.maxRssKiB);
                RemoveAll(source == c.source ? std::string() : source);
            }
        }
        const double ours = Median(times["ours"]);
        for (const SSide& side : sides) {
            const double t = Median(times[side.name]);
            if (t <= 0) continue;
            std::printf("%-34s %-32s %10.2f %10.1f %10ld", c.name, side.name.c_str(), t,
                        bytes / t / 1048576.0, peak[side.name]);
            // Above 1 means ours is faster: 3 s for the tool and 2 s for ours print 1.50. With no
            // successful run of ours the ratio is left out.
            if (side.name != "ours" && ours > 0) std::printf("   ours/this speed %.2f", t / ours);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    RemoveAll(work);
    RemoveAll(shm);
    return 0;
}
