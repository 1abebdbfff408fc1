// Encryption benchmark: one large file encrypted and decrypted by our cipher
// (CEncFile, as the encryption sheet runs it) and by `openssl enc
// -aes-256-cbc` (same format, password from a file), alternating in each
// round. Prints each side's throughput, the ratio and the peak resident
// memory of each run (each runs in a child process of its own).
//
//   tarvo_bench_encrypt [--size 1G] [--rounds 3] [--dir /path]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CEncFile.h"

namespace {

struct SRun {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Runs fn in a child; its time and peak memory. The previous run's dirty
// pages are written first, so that no run pays for another's.
template <class Fn> SRun InChild(Fn fn)
{
    // Outside the timed part: the clock starts once this returns.
    sync();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // _exit skips the flushing of stdio buffers, so lines the parent has printed but not yet
    // flushed do not come out twice. When fn replaces the process by another program, that
    // program's exit status is what the parent sees.
    if (pid == 0) _exit(fn() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    // Reports the usage of this one child, where getrusage would give the largest peak among all
    // children waited for so far.
    wait4(pid, &status, 0, &usage);
    SRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    // Death by a signal counts as a failure, as does an exit code other than 0.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Runs inside the child of InChild. The password must equal the line main writes to the password
// file, or neither side can read the other's output.
bool Ours(bool encrypt, const std::string& in, const std::string& out)
{
    const int inFd = open(in.c_str(), O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool ok =
        inFd >= 0 && outFd >= 0 && CEncFile::Run(encrypt, inFd, outFd, "bench pass") == CEncFile::kOk;
    // Closing comes first so that it happens in either case, and an error reported only at close
    // still fails the run.
    return close(outFd) == 0 && ok;
}

// Replaces the calling process, so it may be called only in a child. It returns only when the
// program could not be started, and false then becomes exit code 1.
bool OpenSsl(bool encrypt, const std::string& in, const std::string& out, const std::string& passFile)
{
    std::vector<std::string> args{"openssl", "enc", "-aes-256-cbc"};
    if (!encrypt) args.push_back("-d");
    args.push_back("-pass");
    args.push_back("file:" + passFile);
    args.insert(args.end(), {"-in", in, "-out", out});
    // The pointers lead into the strings of args, so args must not change from here on.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // execvp finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2); // the tool's key-derivation warning
    execvp("openssl", argv.data());
    return false;
}

// Fills the file with one pseudo-random block of 1 MiB written over and over; a size of 2.5 MiB
// takes two whole blocks and one of 512 KiB. The fixed start value gives the same contents each
// time.
bool MakeFile(const std::string& path, long long size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    std::vector<unsigned char> block(1 << 20);
    unsigned x = 12345;
    // Bits 16 to 23 are taken, as the lowest bits of such a generator repeat after very few steps.
    for (unsigned char& c : block)
        c = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 16);
    for (long long done = 0; done < size; done += static_cast<long long>(block.size())) {
        const size_t n =
            static_cast<size_t>(std::min<long long>(size - done, static_cast<long long>(block.size())));
        if (write(fd, block.data(), n) != static_cast<ssize_t>(n)) return false;
    }
    return close(fd) == 0;
}

// cmp exits with 0 only for equal files; a file it cannot open counts as different. The quotes
// keep a path with spaces in one piece.
bool SameFile(const std::string& a, const std::string& b)
{
    const std::string cmd = "cmp -s -- '" + a + "' '" + b + "'";
    return std::system(cmd.c_str()) == 0;
}

// Bytes, with an optional K, M or G in either case as a power of 1024: "512m" gives 536870912 and
// "4096" stays 4096.
long long ParseSize(const char* text)
{
    char* end = nullptr;
    long long n = std::strtoll(text, &end, 10);
    if (*end == 'K' || *end == 'k') n <<= 10;
    if (*end == 'M' || *end == 'm') n <<= 20;
    if (*end == 'G' || *end == 'g') n <<= 30;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    long long size = 1LL << 30;
    int rounds = 3;
    std::string dir = ".";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) size = ParseSize(argv[i + 1]);
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    }
    std::printf("build %s, file %lld MiB, %d rounds, in %s\n", TARVO_BENCH_BUILD_TYPE, size >> 20, rounds,
                dir.c_str());
    const std::string plain = dir + "/bench-plain", enc = dir + "/bench.enc", dec = dir + "/bench.dec";
    const std::string pass = dir + "/bench-pass";
    if (!MakeFile(plain, size)) return 1;
    FILE* p = std::fopen(pass.c_str(), "w");
    // openssl takes the first line without its line end as the password, so the newline is no part
    // of it and matches what Ours passes.
    std::fputs("bench pass\n", p);
    std::fclose(p);
    const double mib = static_cast<double>(size) / (1 << 20);
    // The four arrays share one index: 0 and 1 encrypt, 2 and 3 decrypt, ours on the even places.
    double sums[4] = {0, 0, 0, 0};
    long peaks[4] = {0, 0, 0, 0};
    const char* names[4] = {"ours encrypt", "openssl encrypt", "ours decrypt", "openssl decrypt"};
    for (int r = 0; r < rounds; ++r) {
        SRun runs[4];
        // The runs go 0, 3, 1, 2, not by index: each decryption needs the file the other side has
        // just encrypted.
        runs[0] = InChild([&] { return Ours(true, plain, enc); });
        runs[3] = InChild([&] { return OpenSsl(false, enc, dec, pass); }); // theirs reads ours
        // Must be settled before the next two runs, which overwrite both enc and dec. The files
        // are compared only if both runs succeeded, so an old dec is not taken for a result.
        const bool crossA = runs[0].ok && runs[3].ok && SameFile(plain, dec);
        runs[1] = InChild([&] { return OpenSsl(true, plain, enc, pass); });
        runs[2] = InChild([&] { return Ours(false, enc, dec); }); // ours reads theirs
        const bool crossB = runs[1].ok && runs[2].ok && SameFile(plain, dec);
        std::printf("round %d:", r + 1);
        for (int i = 0; i < 4; ++i) {
            sums[i] += runs[i].seconds;
            peaks[i] = std::max(peaks[i], runs[i].peakKiB);
            std::printf("  %s %.0f MiB/s", names[i], mib / runs[i].seconds);
        }
        std::printf("  %s\n", crossA && crossB ? "(outputs match)" : "(OUTPUTS DIFFER)");
    }
    std::printf("\n%-16s %10s %12s\n", "", "MiB/s", "peak RSS");
    // All data over all time, not the mean of the rounds' speeds: 1024 MiB in 2, 2 and 4 s gives
    // 3072 / 8 = 384 MiB/s.
    for (int i = 0; i < 4; ++i)
        std::printf("%-16s %10.0f %9ld KiB\n", names[i], mib * rounds / sums[i], peaks[i]);
    // Both sides handle the same amount of data, so the throughput ratio is the times turned
    // round: openssl 6 s and ours 4 s gives 1.50.
    std::printf("\nratio ours/openssl: encrypt %.2f, decrypt %.2f (throughput; >1 is faster)\n",
                sums[1] / sums[0], sums[3] / sums[2]);
    for (const std::string& f : {plain, enc, dec, pass})
        unlink(f.c_str());
    return 0;
}
