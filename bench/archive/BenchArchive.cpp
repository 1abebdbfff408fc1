// Archive benchmark: the 2,000-file tree packed and unpacked as tar.gz and
// zip by our archive handler beside tar -czf / tar -xzf and zip -qr /
// unzip -q, and a 100,000-entry zip listed beside unzip -l, in one run. Each
// run is a process of its own, timed to its exit; packed results are
// unpacked by the other side and compared byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "NZIP.h"

using namespace tarvo::bench;

namespace {

// Times pack, unpack and list jobs on generated trees, one process per run, and prints the median
// of each side. main builds the trees and reference archives, then describes each case as a list
// of sides holding a run and an optional check. Runs of our handler go through RunOurs, which
// forks, pumps a dispatcher until EndWatcher sees the finished message and reports through the
// exit code; tool runs go through RunProgramTimed. Before each run the output paths are emptied,
// and a run that fails its check loses its time. The paths in main are shared by reference with
// the case lambdas, so they must outlive the loop.
class EndWatcher : public CPortTarget {
public:
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        if (message.id == WENX_MSG_FINISHED) finished = true;
        // Nobody is there to answer, so a question is cancelled at once and counts as a failure
        // even if the job then finishes.
        if (message.id == WENX_MSG_QUESTION) {
            failed = true;
            CPortComm::QuestionPort(message)->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        }
    }
    bool finished = false;
    bool failed = false;
};

// One job of our handler in a child process: its time and peak memory are
// its own. job starts the work and answers false when it cannot.
RunResult RunOurs(const std::function<bool(NZIP&)>& job, const std::function<bool(NZIP&)>& check = {})
{
    // Taken before the fork, so process creation and handler setup count, as start-up does for the
    // tools.
    const double start = NowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        tarvo::foundation::HeadlessDispatcher dispatcher;
        tarvo::foundation::MainDispatcher::Install(&dispatcher);
        EndWatcher watcher;
        // Exit codes: 0 for success, 1 when the job did not start or finish in time, 2 when it
        // finished but asked a question or failed its check.
        int code = 1;
        {
            // The inner scope destroys the handler while its watcher and the installed dispatcher
            // still exist.
            NZIP zip;
            zip.InitWithBrowser(nullptr);
            zip.SetDelegate(&watcher);
            if (job(zip) && dispatcher.PumpUntil([&] { return watcher.finished; }, 3600.0))
                code = !watcher.failed && (!check || check(zip)) ? 0 : 2;
        }
        tarvo::foundation::MainDispatcher::Install(nullptr);
        // _exit skips the stdio flush, so output buffered in the parent before the fork is not
        // printed a second time.
        _exit(code);
    }
    RunResult result;
    if (pid < 0) {
        result.error = "fork failed";
        return result;
    }
    result.ok = WaitChild(pid, start, 3600.0, &result) == 0;
    if (!result.ok && result.error.empty()) result.error = "our job failed";
    return result;
}

// 2,000 files of 50 to 150 KiB in 20 folders (the local copier's tree).
bool MakeTree(const std::string& root, std::string* why)
{
    ::mkdir(root.c_str(), 0755);
    for (int d = 0; d < 20; ++d) {
        const std::string folder = root + "/d" + std::to_string(d);
        ::mkdir(folder.c_str(), 0755);
        for (int f = 0; f < 100; ++f) {
            // The remainder runs from 0 to 100, which gives 50 to 150 KiB: file 3 of folder 0 has
            // 111 % 101 = 10, so 60 KiB. The file's number is also its seed, so contents differ
            // between files but repeat between runs.
            const uint64_t size = (50 + (d * 100 + f) * 37 % 101) * 1024;
            if (!WriteDataFile(folder + "/f" + std::to_string(f) + ".bin", size, d * 100 + f, why))
                return false;
        }
    }
    return true;
}

// 100,000 empty files in 100 folders.
bool MakeManyTree(const std::string& root)
{
    ::mkdir(root.c_str(), 0755);
    for (int d = 0; d < 100; ++d) {
        const std::string folder = root + "/d" + std::to_string(d);
        ::mkdir(folder.c_str(), 0755);
        for (int f = 0; f < 1000; ++f) {
            // Opening the stream is enough to create the empty file; it closes at the end of each
            // pass.
            std::ofstream out(folder + "/f" + std::to_string(f));
            if (!out) return false;
        }
    }
    return true;
}

// Takes a copy because it sorts. An even count yields the upper middle value, so 1, 2, 3, 4 gives
// 3; no values give 0, which the report treats as no result.
double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One competitor in a case. The name is the key for its times, and "ours" marks the side the
// others are measured against.
struct SSide {
    std::string name;
    std::function<RunResult()> run;
    std::function<bool(std::string*)> check; // the result, after the run
};

} // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    // Options are read in pairs and unknown ones are skipped. Text that is no number becomes 0 and
    // is raised to 1 round.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    InstallStopHandlers();
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp != nullptr ? tmp : "/tmp") + "/tarvo-bench-archive-XXXXXX";
    // mkdtemp replaces the X characters in place, so the paths below may be built from work only
    // after this call.
    if (::mkdtemp(work.data()) == nullptr) return 1;
    std::string why;
    const std::string tree = work + "/tree";
    const std::string many = work + "/many";
    const std::string log = work + "/tools.log";
    if (!MakeTree(tree, &why) || !MakeManyTree(many)) {
        std::fprintf(stderr, "data: %s\n", why.c_str());
        return 1;
    }
    const std::string list = work + "/list";
    // The temporary stream is closed at the end of the statement, so the list is on disk before a
    // child reads it.
    std::ofstream(list) << "tree\n";
    // The archives to unpack and list, made by the tools once.
    const std::string refTgz = work + "/ref.tgz";
    const std::string refZip = work + "/ref.zip";
    const std::string bigZip = work + "/big.zip";
    // The big zip is stored without compression (0) and without folder entries (D), so it holds
    // just the 100,000 files.
    if (!RunProgramTimed({"tar", "-czf", refTgz, "-C", work, "tree"}, log, 3600).ok ||
        !RunProgramTimed({"env", "-C", work, "zip", "-qr", refZip, "tree"}, log, 3600).ok ||
        !RunProgramTimed({"env", "-C", many, "zip", "-qr0D", bigZip, "."}, log, 3600).ok) {
        std::fprintf(stderr, "the reference archives could not be made (tar, zip): see %s\n", log.c_str());
        return 1;
    }
    const std::string into = work + "/into";
    const std::string out = work + "/out";
    // Old archives must go as well, since zip adds to an archive that already exists.
    auto fresh = [&] {
        RemoveAll(into);
        RemoveAll(out + ".tgz");
        RemoveAll(out + ".zip");
        ::mkdir(into.c_str(), 0755);
    };
    // A packed archive is right when the other side unpacks the tree from it.
    auto unpackedBy = [&](std::vector<std::string> argv, const std::string& result) {
        // The command and result path are copied because the arguments are gone by the time the
        // check runs. The target is emptied first so that older files cannot satisfy the
        // comparison.
        return [argv, result, &into, &tree, &log](std::string* why) {
            RemoveAll(into);
            ::mkdir(into.c_str(), 0755);
            return RunProgramTimed(argv, log, 3600).ok && SameTree(tree, result, why);
        };
    };
    auto create = [&](int type, const std::string& name) {
        return RunOurs([=](NZIP& zip) { return zip.Create(list, work, type, name, {"6"}, 200ull << 20); });
    };
    auto unpack = [&](const std::string& archive) {
        return RunOurs([=](NZIP& zip) {
            zip.SetFile(archive);
            return zip.UnpackFile(std::nullopt, into, NZIP::kUnpackTo);
        });
    };
    // Our handler's result is expected in a folder named after the archive, into/ref/tree, while
    // the tools unpack straight to into/tree.
    auto same = [&](const std::string& result) {
        return [result, &tree](std::string* why) { return SameTree(tree, result, why); };
    };

    struct SCase {
        const char* name;
        double bytes;
        std::vector<SSide> sides;
    };
    // A nominal size shared by both sides; the printed speed ratio uses the times alone and does
    // not depend on it.
    const double treeBytes = 200.0 * 1048576.0;
    std::vector<SCase> cases{
        {"pack tar.gz",
         treeBytes,
         {{"ours", [&] { return create(NZIP::kTarGzip, out + ".tgz"); },
           unpackedBy({"tar", "-xzf", out + ".tgz", "-C", into}, into + "/tree")},
          {"tar -czf",
           [&] {
               return RunProgramTimed({"tar", "-czf", out + ".tgz", "-C", work, "tree"}, log, 3600);
           },
           unpackedBy({"tar", "-xzf", out + ".tgz", "-C", into}, into + "/tree")}}},
        {"unpack tar.gz",
         treeBytes,
         {{"ours", [&] { return unpack(refTgz); }, same(into + "/ref/tree")},
          {"tar -xzf",
           [&] {
               return RunProgramTimed({"tar", "-xzf", refTgz, "-C", into}, log, 3600);
           },
           same(into + "/tree")}}},
        {"pack zip",
         treeBytes,
         {{"ours", [&] { return create(NZIP::kZip, out + ".zip"); },
           unpackedBy({"unzip", "-q", out + ".zip", "-d", into}, into + "/tree")},
          {"zip -qr",
           [&] {
               return RunProgramTimed({"env", "-C", work, "zip", "-qr", out + ".zip", "tree"}, log, 3600);
           },
           unpackedBy({"unzip", "-q", out + ".zip", "-d", into}, into + "/tree")}}},
        {"unpack zip",
         treeBytes,
         {{"ours", [&] { return unpack(refZip); }, same(into + "/ref/tree")},
          {"unzip -q",
           [&] {
               return RunProgramTimed({"unzip", "-q", refZip, "-d", into}, log, 3600);
           },
           same(into + "/tree")}}},
        {"list 100,000-entry zip",
         0,
         {{"ours",
           [&] {
               return RunOurs(
                   [&](NZIP& zip) {
                       zip.SetFile(bigZip);
                       return zip.GetListingForFolder(std::nullopt, kZipRootMarker);
                   },
                   [](NZIP& zip) { return zip.Listing().GetCount() == 101; });
           },
           {}},
          {"unzip -l",
           [&] {
               return RunProgramTimed({"unzip", "-l", bigZip}, work + "/unzip-l.txt", 3600);
           },
           {}}}},
    };

    std::printf("archive benchmark (%s build), %d rounds, medians\n", TARVO_BENCH_BUILD_TYPE, rounds);
    std::printf("%-24s %-10s %10s %10s %10s\n", "case", "side", "seconds", "MiB/s", "peak KiB");
    for (SCase& c : cases) {
        std::map<std::string, std::vector<double>> times;
        std::map<std::string, long> peak;
        // A stop request is seen between rounds. Later cases then run no rounds, and the work
        // folder is still removed at the end.
        for (int round = 0; round < rounds && !StopRequested(); ++round) {
            for (size_t k = 0; k < c.sides.size(); ++k) {
                // The starting side rotates: with two sides, round 0 runs 0, 1 and round 1 runs 1,
                // 0, so neither always goes first.
                const SSide& side = c.sides[(k + round) % c.sides.size()];
                fresh();
                ::sync();
                RunResult r = side.run();
                // Checked after the run has ended, so the comparison is not part of the time.
                if (r.ok && side.check && !side.check(&why)) {
                    r.ok = false;
                    r.error = why;
                }
                if (!r.ok) {
                    std::printf("%-24s %-10s failed: %s\n", c.name, side.name.c_str(), r.error.c_str());
                    continue;
                }
                times[side.name].push_back(r.seconds);
                peak[side.name] = std::max(peak[side.name], r.maxRssKiB);
            }
        }
        const double ours = Median(times["ours"]);
        for (const SSide& side : c.sides) {
            const double t = Median(times[side.name]);
            // A side without a successful run has a median of 0 and gets no row.
            if (t <= 0) continue;
            std::printf("%-24s %-10s %10.2f %10.1f %10ld", c.name, side.name.c_str(), t,
                        c.bytes > 0 ? c.bytes / t / 1048576.0 : 0.0, peak[side.name]);
            // Equal work makes the speed ratio the inverse of the times: 6 s for the tool and 3 s
            // for ours print 2.00, twice as fast.
            if (side.name != "ours" && ours > 0) std::printf("   ours/this speed %.2f", t / ours);
            std::printf("\n");
        }
        std::fflush(stdout);
    }
    RemoveAll(work);
    return 0;
}
