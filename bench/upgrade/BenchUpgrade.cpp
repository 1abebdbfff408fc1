// Update download benchmark: our installer download (CUpdateFetch::ToFile:
// HTTPS through the program's TLS trust, streamed into a private file,
// hashed with SHA-256 as it arrives, renamed when the sum matches) beside
// `curl -o` of the same file from the same Apache (mod_ssl) on 127.0.0.1,
// alternating, several rounds in one run. Each run is a process of its own
// (ours forked, curl spawned), timed from start to exit, with its peak
// resident set.
//
//     tarvo_bench_upgrade [--size 200M] [--rounds 5]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "CUpdateFetch.h"
#include "PeerUtil.h"
#include "UpdatePeer.h"
#include "net/CTlsTrust.h"

using namespace tarvo::bench;

namespace {

#ifndef TARVO_BENCH_BUILD_TYPE
#define TARVO_BENCH_BUILD_TYPE "unknown"
#endif

// Forks a child for one download and turns its exit into a RunResult. The clock starts before the
// fork, so process creation, trust setup, transfer and the child's exit all count, as they do for
// a spawned curl. A failed fork returns at once with ok still unset.
RunResult RunOurs(const std::string& url, const std::string& folder, const std::string& sum, int64_t size,
                  const std::string& caFile, const std::string& logFile)
{
    RunResult result;
    const double start = NowSeconds();
    const pid_t pid = fork();
    if (pid < 0) {
        result.error = "fork failed";
        return result;
    }
    if (pid == 0) {
        // Built in the child, so loading the CA file falls inside the measured time, just as curl
        // loads the same file through --cacert.
        CTlsTrust trust;
        trust.AddCaFile(caFile);
        SFetchOptions options;
        options.iTrust = &trust;
        const SFetchResult r = CUpdateFetch::ToFile(url, folder, "installer.bin", sum, size, options);
        // Appending keeps one line per round; the line of the round just run is the last, which is
        // the one read back on failure.
        if (FILE* log = std::fopen(logFile.c_str(), "a")) {
            std::fprintf(log, "%s\n", r.iOk ? "ok" : r.iError.c_str());
            std::fclose(log);
        }
        // _exit skips the exit handlers and stdio buffers copied from the parent. With stdout
        // redirected, a plain exit could print the parent's still buffered heading a second time.
        _exit(r.iOk ? 0 : 1);
    }
    const int code = WaitChild(pid, start, 1800, &result);
    result.ok = code == 0;
    // An error already set by the wait is kept; the child's own message from the log only fills an
    // empty one.
    if (!result.ok && result.error.empty()) result.error = LastLineOf(logFile);
    return result;
}

// Takes a copy, so the caller's list keeps its round order. With an even count the upper middle
// value is returned: of 4 sorted values, index 2, the third.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t size = 200ull << 20;
    int rounds = 5;
    // Options are read in pairs, so a last argument without a value is ignored. A size that can't
    // be parsed ends the program with 2; a round count that isn't a number becomes 0 and is raised
    // to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0 && !ParseByteCount(argv[i + 1], &size)) return 2;
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    InstallStopHandlers();
    std::string why;
    if (!tarvo::test::UpdatePeer::Available(&why)) {
        std::fprintf(stderr, "cannot run: %s\n", why.c_str());
        return 1;
    }
    tarvo::test::UpdatePeer peer;
    if (!peer.Start()) {
        std::fprintf(stderr, "apache: %s\n", peer.Error().c_str());
        return 1;
    }
    const std::string source = peer.Server().RootDir() + "/installer.bin";
    if (!WriteDataFile(source, size, 52, &why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    // Computed once from the served file, outside the timed part, and handed to each of our
    // downloads as the expected sum.
    const std::string sum = CUpdateFetch::Sha256OfFile(source);
    tarvo::test::TempDir work("tarvo-bench-upd");
    const std::string url = peer.BaseUrl() + "/installer.bin";
    std::printf("update download, %s over HTTPS (Apache mod_ssl, loopback), build %s, %d rounds\n",
                FormatBytes(double(size)).c_str(), TARVO_BENCH_BUILD_TYPE, rounds);
    std::vector<double> ours, curls, ratios;
    long oursRss = 0, curlRss = 0;
    for (int round = 0; round < rounds && !StopRequested(); ++round) {
        const std::string ourDir = work.File("ours"), curlFile = work.File("curl.bin");
        // Both targets are cleared first, so the file compared below can only come from this
        // round.
        RemoveAll(ourDir);
        ::mkdir(ourDir.c_str(), 0700);
        ::unlink(curlFile.c_str());
        // The two downloads run one after the other and never share the loopback or the processor
        // with each other.
        const RunResult a =
            RunOurs(url, ourDir, sum, static_cast<int64_t>(size), peer.CAFile(), work.File("ours.log"));
        const RunResult b =
            RunProgramTimed({"curl", "-s", "-S", "--fail", "--cacert", peer.CAFile(), "-o", curlFile, url},
                            work.File("curl.log"), 1800);
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "round %d failed: ours %s, curl %s\n", round + 1, a.error.c_str(),
                         b.error.c_str());
            return 1;
        }
        // Compares with the source itself, independently of the hash check inside the fetch;
        // curl's copy isn't compared.
        if (!SameFileContent(source, ourDir + "/installer.bin", &why)) {
            std::fprintf(stderr, "our download differs: %s\n", why.c_str());
            return 1;
        }
        // Decimal megabytes: the default 209,715,200 bytes in 0.5 s give about 419 MB/s. As both
        // sizes are equal, the ratio is curl's time over ours, and above 1 ours was faster.
        const double mbA = double(size) / a.seconds / 1e6, mbB = double(size) / b.seconds / 1e6;
        ours.push_back(mbA);
        curls.push_back(mbB);
        ratios.push_back(mbA / mbB);
        oursRss = std::max(oursRss, a.maxRssKiB);
        curlRss = std::max(curlRss, b.maxRssKiB);
        std::printf("round %d: ours %.0f MB/s (%.2f s, peak %ld KiB), curl %.0f MB/s (%.2f s, peak %ld KiB), "
                    "ratio %.2f\n",
                    round + 1, mbA, a.seconds, a.maxRssKiB, mbB, b.seconds, b.maxRssKiB, mbA / mbB);
        // Shows each round as it ends even through a pipe, and leaves nothing buffered for the
        // next fork to copy.
        std::fflush(stdout);
    }
    std::printf("median: ours %.0f MB/s, curl %.0f MB/s, ratio %.2f (min %.2f, max %.2f); peak RSS ours %ld "
                "KiB, curl "
                "%ld KiB\n",
                Median(ours), Median(curls), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), oursRss, curlRss);
    return 0;
}
