#pragma once
// What the byte core's find and save benchmarks share: a file opened as a
// byte array, and a piece of work run in a forked child that reports its own
// time and resident memory.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "CByteArray.h"
#include "CFileReference.h"
#include "CFileSlice.h"

namespace tarvo::bench {

struct OurRun {
    bool ok = false;
    double seconds = 0;
    long rssBeforeKiB = 0;
    long peakKiB = 0;
};

// What a child sends back through its pipe.
struct ChildReport {
    int ok;
    double seconds;
    long rssBefore;
    long peak;
};

inline CByteArray OpenArray(const std::string& path)
{
    CFileError error;
    auto file = CFileReference::Open(path, &error);
    if (!file) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        std::exit(2);
    }
    return CByteArray(std::make_shared<CFileSlice>(file));
}

template <typename Work> OurRun RunOurs(Work work)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildReport report{};
        report.rssBefore = ProcStatusKiB("VmRSS");
        const double start = NowSeconds();
        report.ok = work() ? 1 : 0;
        report.seconds = NowSeconds() - start;
        report.peak = ProcStatusKiB("VmHWM");
        if (write(fds[1], &report, sizeof report) != sizeof report) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    ChildReport report{};
    const bool got = read(fds[0], &report, sizeof report) == sizeof report;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    OurRun run;
    run.ok = got && report.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.seconds = report.seconds;
    run.rssBeforeKiB = report.rssBefore;
    run.peakKiB = report.peak;
    return run;
}

inline double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The same work on a sparse file, in the folder work (BenchHexSparse.cpp).
int RunSparseBench(const std::string& work, uint64_t size, int rounds);

} // namespace tarvo::bench
