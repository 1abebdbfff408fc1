// tarvo_bench_transfer: times our FTP client against curl (one large file,
// plain FTP and FTPS, both directions) and lftp mirror (a tree of small
// files, both directions) on a vsftpd started on loopback, and shows our
// client's peak resident memory for a small and a large file.
//
//   tarvo_bench_transfer [--size 1G] [--files 2000] [--mem-size 64M] [--rounds 3]
//
// Every run is a separate process (ours is forked, the tools are spawned with
// an argument vector) timed from its start to its exit: connect, login,
// transfer and disconnect. Each result is checked byte for byte before it
// counts. The figures are medians over the rounds.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchClient.h"
#include "BenchUtil.h"
#include "FtpPeer.h"
#include "PeerUtil.h"
#include "TestCA.h"
#include "WebDavPeer.h"

using namespace tarvo::bench;
using tarvo::test::FtpPeer;
using tarvo::test::FtpPeerKind;
using tarvo::test::FtpPeerOptions;
using tarvo::test::WebDavAuth;
using tarvo::test::WebDavPeer;
using tarvo::test::WebDavPeerKind;
using tarvo::test::WebDavPeerOptions;

namespace {

struct Options {
    uint64_t size = 1ULL << 30;
    int files = 2000;
    // Meant to be smaller than the large file; main lowers it when it is not.
    uint64_t memSize = 64ULL << 20;
    int rounds = 3;
    bool keep = false; // keep the work folder (logs, client traces) at the end
};

// The stream is a parameter because the text goes to standard output when asked for with --help,
// and to standard error after a bad command line.
void Usage(FILE* out)
{
    std::fprintf(out, "usage: tarvo_bench_transfer [options]\n"
                      "  --size BYTES      size of the large file (default 1G; K, M, G suffixes)\n"
                      "  --files N         number of small files in the tree (default 2000)\n"
                      "  --mem-size BYTES  the smaller file of the memory check (default 64M)\n"
                      "  --rounds N        runs of each side per transfer; medians are shown (default 3)\n"
                      "  --keep            keep the work folder with the logs of every run\n"
                      "Needs root (the test servers), vsftpd, curl and lftp.\n");
}

// Options that stand alone are handled first, since everything after them consumes the next
// argument as its value. Parsing stops at the first error with a message already printed, and main
// adds the usage text. Asking for help ends the process here with status 0.
bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            std::exit(0);
        }
        if (arg == "--keep") {
            o->keep = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "error: %s needs a value\n", arg.c_str());
            return false;
        }
        const std::string value = argv[++i];
        bool good = false;
        if (arg == "--size") {
            good = ParseByteCount(value, &o->size);
        } else if (arg == "--mem-size") {
            good = ParseByteCount(value, &o->memSize);
        } else if (arg == "--files" || arg == "--rounds") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // The whole text has to be a number: "12x" fails on the leftover character and an
            // empty value on the unmoved end pointer. The range, 1 to 1000000 files or 1 to 100
            // rounds, is checked while the value is still a long, so the cast below cannot cut it.
            good = end != value.c_str() && *end == '\0' && n > 0 && n <= (arg == "--files" ? 1000000 : 100);
            if (good) (arg == "--files" ? o->files : o->rounds) = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "error: unknown option %s\n", arg.c_str());
            return false;
        }
        if (!good) {
            std::fprintf(stderr, "error: bad value for %s: %s\n", arg.c_str(), value.c_str());
            return false;
        }
    }
    return true;
}

// One side of a transfer: a run, and the check of its result that also
// removes what the run made.
struct Side {
    std::string name;        // "ours", "curl", "lftp"
    std::string unavailable; // non-empty: this side cannot run here
    // Both functions are called later than the code that makes them, with the round counted from
    // 0. What they need must therefore be captured by value or belong to RunBenchmark.
    std::function<RunResult(int round)> run;
    // Also called after a failed run, so it must cope with a missing or partial result and still
    // remove it.
    std::function<bool(int round, std::string* why)> checkAndClean;
};

// Collects the runs of one side, good and bad. The time and memory figures use just the good ones,
// while the failures stay in the list so that SideStatus can count and quote them.
struct SideFigures {
    std::vector<RunResult> runs;
    bool Ran() const { return !runs.empty(); }
    int Failures() const
    {
        return static_cast<int>(
            std::count_if(runs.begin(), runs.end(), [](const RunResult& r) { return !r.ok; }));
    }
    std::string FirstError() const
    {
        for (const RunResult& r : runs)
            if (!r.ok) return r.error;
        return {};
    }
    // Median of the good runs; 0 when none.
    double MedianSeconds() const
    {
        std::vector<double> s;
        for (const RunResult& r : runs)
            if (r.ok) s.push_back(r.seconds);
        if (s.empty()) return 0;
        std::sort(s.begin(), s.end());
        const size_t n = s.size();
        // Times of 1.0, 1.2 and 1.4 give the middle one, 1.2; with an even count, such as 1.0 and
        // 1.4, the two middle ones are averaged, which also gives 1.2.
        return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
    // Takes the highest peak and not a median, since the question is how much memory a run may
    // need. It is 0 without a good run, which KiBText shows as a dash.
    long PeakRssKiB() const
    {
        long m = 0;
        for (const RunResult& r : runs)
            if (r.ok) m = std::max(m, r.maxRssKiB);
        return m;
    }
    // The highest value after login over the good runs. It comes from the report line of our own
    // child process, so the memory table asks for it on our side alone.
    long BaseRssKiB() const
    {
        long m = 0;
        for (const RunResult& r : runs)
            if (r.ok) m = std::max(m, r.baseRssKiB);
        return m;
    }
};

// One row of the throughput table: the same transfer done by two sides. The byte count is a double
// because it is used just for rates, and a file count above 1 adds a files-per-second note.
struct Item {
    std::string title;
    double bytes = 0;
    int files = 1;
    Side ours;
    Side other;
    SideFigures oursFigures;
    SideFigures otherFigures;
};

// Does one timed run, checks it and stores the outcome. A side that is unavailable, or a stop
// request, adds no entry at all, so such a side later reads as unavailable or "not run" and not as
// failed.
void RunSide(Side& side, SideFigures& figures, const std::string& title, int round)
{
    if (!side.unavailable.empty() || StopRequested()) return;
    RunResult r = side.run(round);
    std::string why;
    // The check comes after the run has been timed, so comparing files costs neither side
    // anything. It is called even when the run failed, because it also removes the leftovers; in
    // that case the run's own error is kept and the check's reason dropped.
    const bool checked = side.checkAndClean(round, &why);
    if (r.ok && !checked) {
        r.ok = false;
        r.error = "wrong result: " + why;
    }
    sync(); // let write-back of this run not slow the next one
    // The seconds are printed with six decimals and cut to six characters, so 12.345678 appears as
    // 12.345. The temporary strings live until the end of the whole call, which is what makes
    // their pointers usable here.
    std::printf("  %-30s %-5s round %d: %s\n", title.c_str(), side.name.c_str(), round + 1,
                r.ok ? (std::to_string(r.seconds).substr(0, 6) + " s").c_str()
                     : ("FAILED: " + r.error).c_str());
    std::fflush(stdout);
    figures.runs.push_back(r);
}

// Stop requests are looked at before each round and again in RunSide, so after one no new process
// is started, and the figures gathered so far stay usable.
void RunItem(Item& item, int rounds)
{
    for (int round = 0; round < rounds && !StopRequested(); ++round) {
        // Alternate who goes first, so that neither always meets a warm or
        // a busy cache.
        if (round % 2 == 0) {
            RunSide(item.ours, item.oursFigures, item.title, round);
            RunSide(item.other, item.otherFigures, item.title, round);
        } else {
            RunSide(item.other, item.otherFigures, item.title, round);
            RunSide(item.ours, item.oursFigures, item.title, round);
        }
    }
}

// The guard against zero seconds avoids a division by zero. As an example, 1073741824 bytes in 2
// seconds give 512 MiB/s.
double MiBPerSecond(double bytes, double seconds)
{
    return seconds > 0 ? bytes / seconds / (1024.0 * 1024.0) : 0;
}

// The format must take exactly one double. Text longer than 63 characters would be cut, which the
// short formats used here do not come near.
std::string Cell(double value, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string KiBText(long kib)
{
    return kib > 0 ? FormatBytes(static_cast<double>(kib) * 1024.0) : "-";
}

// One figure of a side, or why it has none.
std::string SideStatus(const Side& side, const SideFigures& f)
{
    // The order matters: an unavailable side has no runs either, and its own reason says more than
    // "not run".
    if (!side.unavailable.empty()) return side.unavailable;
    if (!f.Ran()) return "not run";
    if (f.Failures() == static_cast<int>(f.runs.size())) return "not available: " + f.FirstError();
    // A mixed result still has a median from its good runs, so the note says how many are missing
    // from it, for instance "1 of 3 runs failed" and the first error.
    if (f.Failures() > 0)
        return std::to_string(f.Failures()) + " of " + std::to_string(f.runs.size()) +
               " runs failed: " + f.FirstError();
    // An empty text means that there is nothing to explain, and PrintTable then adds no note.
    return {};
}

// Prints a row per item and keeps the explanations back until the table is complete, so that long
// error texts do not break the columns.
void PrintTable(const std::vector<Item*>& items, int rounds)
{
    std::printf("\nThroughput (median of %d round%s; each run timed from process start to exit)\n\n", rounds,
                rounds == 1 ? "" : "s");
    std::printf("%-32s %-5s %12s %12s %7s %9s %9s %11s %11s\n", "transfer", "vs", "ours MiB/s", "other MiB/s",
                "ratio", "ours s", "other s", "ours peak", "other peak");
    std::printf("%s\n", std::string(115, '-').c_str());
    std::vector<std::string> notes;
    for (Item* item : items) {
        // A median of 0 stands for "no good run". The tests below turn it into "n/a" or a dash and
        // keep it out of the divisions.
        const double os = item->oursFigures.MedianSeconds();
        const double ts = item->otherFigures.MedianSeconds();
        const std::string oursRate = os > 0 ? Cell(MiBPerSecond(item->bytes, os), "%.1f") : "n/a";
        const std::string otherRate = ts > 0 ? Cell(MiBPerSecond(item->bytes, ts), "%.1f") : "n/a";
        // Both sides move the same bytes, so the ratio of throughputs is the inverse ratio of
        // times: ours in 2 s against 3 s gives 1.50.
        const std::string ratio = os > 0 && ts > 0 ? Cell(ts / os, "%.2f") : "n/a";
        std::printf("%-32s %-5s %12s %12s %7s %9s %9s %11s %11s\n", item->title.c_str(),
                    item->other.name.c_str(), oursRate.c_str(), otherRate.c_str(), ratio.c_str(),
                    os > 0 ? Cell(os, "%.3f").c_str() : "-", ts > 0 ? Cell(ts, "%.3f").c_str() : "-",
                    KiBText(item->oursFigures.PeakRssKiB()).c_str(),
                    KiBText(item->otherFigures.PeakRssKiB()).c_str());
        const std::string a = SideStatus(item->ours, item->oursFigures);
        const std::string b = SideStatus(item->other, item->otherFigures);
        if (!a.empty()) notes.push_back(item->title + ", ours: " + a);
        if (!b.empty()) notes.push_back(item->title + ", " + item->other.name + ": " + b);
        // For many small files the cost per file tells more than the bytes do; 2000 files in 4 s
        // are shown as 500 files/s.
        if (item->files > 1 && os > 0 && ts > 0)
            notes.push_back(item->title + ": ours " + Cell(item->files / os, "%.0f") + " files/s, " +
                            item->other.name + " " + Cell(item->files / ts, "%.0f") + " files/s");
    }
    std::printf("\nratio = ours / other throughput (above 1.00: ours is faster)\n");
    for (const std::string& n : notes)
        std::printf("  %s\n", n.c_str());
}

// Points to an item owned elsewhere, so the item has to outlive the row. Large-file rows reuse
// items that are also in the throughput table.
struct MemoryRow {
    std::string size;
    std::string direction;
    const Item* item;
};

void PrintMemory(const std::vector<MemoryRow>& rows)
{
    std::printf(
        "\nOur peak resident memory (VmHWM / ru_maxrss of the client process over the whole run)\n\n");
    std::printf("%-12s %-10s %14s %14s\n", "file size", "direction", "after login", "peak");
    std::printf("%s\n", std::string(53, '-').c_str());
    for (const MemoryRow& row : rows) {
        const SideFigures& f = row.item->oursFigures;
        // The median serves here just as a test for at least one good run. Without one, the reason
        // takes the place of the two memory columns.
        if (f.MedianSeconds() > 0)
            std::printf("%-12s %-10s %14s %14s\n", row.size.c_str(), row.direction.c_str(),
                        KiBText(f.BaseRssKiB()).c_str(), KiBText(f.PeakRssKiB()).c_str());
        else
            std::printf("%-12s %-10s %s\n", row.size.c_str(), row.direction.c_str(),
                        SideStatus(row.item->ours, f).c_str());
    }
}

// First line a program prints for its version option.
std::string VersionOf(const std::vector<std::string>& argv)
{
    std::string output;
    int code = 0;
    // The empty name is tested first, so no attempt is made to start a program that was not found.
    if (argv[0].empty() || !tarvo::test::RunProgram(argv, "", &output, &code, 5000)) return "not found";
    const size_t end = output.find('\n');
    // Without a line end the search gives npos, and the whole output is returned.
    return output.substr(0, end);
}

// Owner-only mode, because the texts written through this hold login names and passwords.
bool WritePrivateFile(const std::string& path, const std::string& text)
{
    return tarvo::test::WriteTextFile(path, text, 0600);
}

// The value is passed up through RunBenchmark and main as the exit status, the same 2 that a bad
// command line gives.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return 2;
}

// Whatever an earlier run left is removed first; otherwise an old copy could pass the content
// check of a run that transferred nothing.
bool MakeFreshFolder(const std::string& path)
{
    RemoveAll(path);
    return mkdir(path.c_str(), 0700) == 0;
}

// Sets up servers and data, describes the transfers as items, runs them strictly one after another
// and prints the figures. Trouble with vsftpd in clear text or with the test data ends the
// benchmark, while a missing tool, TLS or Apache just marks the items that need it as unavailable.
// Failed runs appear in the tables and do not change the return value of 0.
int RunBenchmark(const Options& o)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) return Fail("vsftpd cannot run here: " + why);
    // An empty path means that the program is not installed; the items that need it test for that.
    const std::string curl = tarvo::test::FindProgram("curl");
    const std::string lftp = tarvo::test::FindProgram("lftp");

    // The work folder, and whether its disk holds everything at once: the
    // large file, its download copy and its upload copy (the same for the
    // memory file), and three copies of the tree.
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as not set.
    const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string pattern = base + "/tarvo-bench-XXXXXX";
    // The call replaces the X characters in place, which is why it is given a writable string and
    // the final name is copied afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        return Fail("cannot create a folder in " + base + ": " + std::strerror(errno));
    const std::string work = pattern;
    // Removes or announces the work folder on every return from here on, including the early
    // failures. It is declared before the test CA and the servers, so they are destroyed first and
    // the folder goes last.
    struct Cleanup {
        std::string path;
        bool keep;
        ~Cleanup()
        {
            if (keep)
                std::printf("\nWork folder kept: %s (logs in logs/)\n", path.c_str());
            else
                RemoveAll(path);
        }
    } cleanup{work, o.keep};

    // Each small file is counted as 8.5 KiB of data plus 4 KiB of overhead. The default 2000 files
    // thus come to 2000 x 12800 bytes, about 24.4 MiB for one tree.
    const double treeEstimate = static_cast<double>(o.files) * (8.5 * 1024 + 4096);
    // With the defaults this is 3072 MiB for the large file, 192 MiB for the memory file, about 98
    // MiB for the trees and 256 MiB of reserve, roughly 3.5 GiB together.
    const double need = 3.0 * static_cast<double>(o.size) + 3.0 * static_cast<double>(o.memSize) +
                        4.0 * treeEstimate + 256.0 * 1024 * 1024;
    // A negative value means that the free space could not be found out; the check is then skipped
    // and the run goes on.
    const int64_t available = FreeDiskBytes(work);
    if (available >= 0 && static_cast<double>(available) < need)
        return Fail("not enough free disk space in " + base + ": this run needs about " + FormatBytes(need) +
                    ", only " + FormatBytes(static_cast<double>(available)) +
                    " are free. Use a smaller --size (or --files), or set TMPDIR to a larger disk.");

    std::printf("Transfer benchmark: large file %s, tree of %d small files, memory check with %s and %s, %d "
                "round%s\n",
                FormatBytes(static_cast<double>(o.size)).c_str(), o.files,
                FormatBytes(static_cast<double>(o.memSize)).c_str(),
                FormatBytes(static_cast<double>(o.size)).c_str(), o.rounds, o.rounds == 1 ? "" : "s");
    // The build passes this in as a macro. Timings of an unoptimised client say little, so
    // anything but the two release types gets a remark.
    const std::string buildType = TARVO_BENCH_BUILD_TYPE;
    std::printf("  build type: %s%s\n", buildType.empty() ? "none" : buildType.c_str(),
                buildType == "Release" || buildType == "RelWithDebInfo"
                    ? ""
                    : " (configure with -DCMAKE_BUILD_TYPE=Release for meaningful figures)");
    std::printf("  curl:   %s\n  lftp:   %s\n  work folder: %s (%s free)\n",
                curl.empty() ? "not installed" : VersionOf({curl, "--version"}).c_str(),
                lftp.empty() ? "not installed" : VersionOf({lftp, "--version"}).c_str(), work.c_str(),
                FormatBytes(static_cast<double>(available)).c_str());
    std::fflush(stdout);

    // The servers: clear text, and explicit TLS required, with a certificate
    // of our own test CA.
    tarvo::test::TestCA ca;
    FtpPeerOptions plainOptions;
    plainOptions.passivePortCount = 100;
    FtpPeer plain(FtpPeerKind::Vsftpd);
    // The clear-text server is needed by the main comparison, so its failure ends the run, unlike
    // that of the TLS server below.
    if (!plain.Start(plainOptions)) return Fail("vsftpd did not start: " + plain.Error());
    {
        // The inner block closes this connection before anything is timed. The greeting is just
        // printed, and not getting one is no error.
        tarvo::test::RawFtpSocket probe(5000);
        const std::string greeting = probe.Connect(plain.Port()) ? probe.ReadReply().text : std::string();
        std::printf("  server: %s\n", greeting.empty() ? "vsftpd (no greeting read)" : greeting.c_str());
        std::fflush(stdout);
    }
    FtpPeer secure(FtpPeerKind::Vsftpd);
    // Stays empty as long as the TLS server can be used. The linking of the large file below and
    // the FTPS items both go by it.
    std::string tlsUnavailable;
    if (!ca.ok()) {
        tlsUnavailable = "not available: test CA: " + ca.error();
    } else {
        FtpPeerOptions options;
        options.explicitTls = true;
        options.certFile = ca.Good().chainFile;
        options.keyFile = ca.Good().keyFile;
        options.passivePortCount = 100;
        if (!secure.Start(options))
            tlsUnavailable = "not available: vsftpd with TLS did not start: " + secure.Error();
    }

    // The data: the large and the memory file, the tree; the servers get
    // their own links (or copies) of them.
    const auto& account = tarvo::test::GetTestAccount();
    const std::string src = work + "/src";
    const std::string bigName = "big.bin";
    const std::string memName = "mem.bin";
    mkdir(src.c_str(), 0755);
    std::printf("Making the test data...\n");
    std::fflush(stdout);
    if (!WriteDataFile(src + "/" + bigName, o.size, 1, &why) ||
        !WriteDataFile(src + "/" + memName, o.memSize, 2, &why))
        return Fail(why);
    // Gives the size of the tree in bytes, or a negative value with the reason in why. The size is
    // kept for the throughput figures and the time limits.
    const int64_t treeBytes = MakeSmallFileTree(src + "/tree", o.files, &why);
    if (treeBytes < 0) return Fail(why);
    const std::string plainRoot = plain.RootDir();
    // The server's tree is generated a second time and not linked, yet downloads of it are
    // compared with the one in src. Both calls must therefore produce the same names and contents
    // for the same file count.
    if (!LinkOrCopyFile(src + "/" + bigName, plainRoot + "/" + bigName, &why) ||
        !LinkOrCopyFile(src + "/" + memName, plainRoot + "/" + memName, &why) ||
        MakeSmallFileTree(plainRoot + "/tree", o.files, &why) < 0)
        return Fail(why);
    // The files were made by this process; the FTP server works on them under the test account, so
    // they are handed over to it. The lchown calls change the path itself and do not follow a
    // symbolic link.
    ChownTree(plainRoot + "/tree", account.uid, account.gid);
    lchown((plainRoot + "/" + bigName).c_str(), account.uid, account.gid);
    lchown((plainRoot + "/" + memName).c_str(), account.uid, account.gid);
    if (tlsUnavailable.empty()) {
        if (!LinkOrCopyFile(src + "/" + bigName, secure.RootDir() + "/" + bigName, &why)) return Fail(why);
        lchown((secure.RootDir() + "/" + bigName).c_str(), account.uid, account.gid);
    }

    // Credentials of the reference tools stay out of their argument vectors:
    // a netrc file for curl, the script file for lftp.
    const std::string netrc = work + "/netrc";
    // A netrc entry names a host and no port, so curl uses this one for both FTP servers. The
    // account of the clear-text server has to be valid on the TLS server as well.
    WritePrivateFile(netrc,
                     "machine 127.0.0.1 login " + plain.User() + " password " + plain.Password() + "\n");
    const std::string logs = work + "/logs";
    mkdir(logs.c_str(), 0700);
    // Shared by both sides, so that the file names, such as 1-ours.log and 2-curl.log, are unique
    // and show the order in which the runs took place.
    int logNumber = 0;
    auto nextLog = [&](const std::string& side) {
        return logs + "/" + std::to_string(++logNumber) + "-" + side + ".log";
    };

    // These two folders are used by every download item. That works because runs never overlap and
    // each one makes its folder anew before it starts.
    const std::string dlOurs = work + "/dl-ours";
    const std::string dlOther = work + "/dl-other";
    // One state folder serves all runs of our client, so what an earlier run stored there is seen
    // by the later ones.
    const std::string stateDir = work + "/client-state";
    mkdir(stateDir.c_str(), 0700);

    // Fills in the part that all FTP jobs share; direction, names and time limit are set by the
    // caller. It takes a new log number on every call, so it belongs inside the run function and
    // not in the code that builds the item.
    auto jobFor = [&](FtpPeer& peer, bool tls) {
        ClientJob job;
        job.port = peer.Port();
        job.tls = tls;
        job.user = peer.User();
        job.password = peer.Password();
        job.caFile = ca.ok() ? ca.CAFile() : std::string();
        job.stateDir = stateDir;
        job.logFile = nextLog("ours");
        return job;
    };
    // Allows 60 s of base time, a rate as low as 4 MiB/s and 0.2 s per file. One file of 1 GiB
    // gets 60 + 256 + 0.2 = 316.2 s, and 2000 files add 400 s for their number alone.
    auto timeoutFor = [](double bytes, int files) {
        return 60.0 + bytes / (4.0 * 1024 * 1024) + files * 0.2;
    };
    auto urlOf = [](FtpPeer& peer, const std::string& name) {
        return "ftp://127.0.0.1:" + std::to_string(peer.Port()) + "/" + name;
    };

    // The single-file items: ours against curl.
    auto fileItem = [&](const std::string& title, FtpPeer& peer, bool tls, bool upload,
                        const std::string& name, uint64_t size, bool withCurl) {
        // The functions stored in the item run long after this lambda has returned. Its parameters
        // and locals are therefore captured by value, while the reference captures are for
        // variables of RunBenchmark, which are still alive then.
        auto item = std::make_unique<Item>();
        item->title = title;
        item->bytes = static_cast<double>(size);
        const std::string source = src + "/" + name;
        const std::string remoteCopy = peer.RootDir() + "/up-ours.bin";
        const std::string curlCopy = peer.RootDir() + "/up-curl.bin";
        // The peer is a reference parameter, so the stored functions take a pointer to the server
        // object by value.
        FtpPeer* server = &peer;
        item->ours.name = "ours";
        item->ours.run = [&, server, tls, upload, name, size, source](int) {
            ClientJob job = jobFor(*server, tls);
            job.upload = upload;
            job.size = size;
            job.timeoutSeconds = timeoutFor(static_cast<double>(size), 1);
            if (upload) {
                job.localPath = source;
                job.remoteName = "up-ours.bin";
            } else {
                MakeFreshFolder(dlOurs);
                job.remoteName = name;
                job.localFolder = dlOurs;
            }
            return RunClientJob(job);
        };
        // An upload is compared directly in the server's root folder on this machine, so no second
        // transfer is needed to verify it.
        item->ours.checkAndClean = [&, upload, name, source, remoteCopy](int, std::string* why) {
            const std::string copy = upload ? remoteCopy : dlOurs + "/" + name;
            const bool same = SameFileContent(source, copy, why);
            // Removing the uploaded file also lets the next round start without an existing
            // target, so the client has no reason to ask about replacing it.
            RemoveAll(upload ? remoteCopy : dlOurs);
            return same;
        };
        item->other.name = "curl";
        if (!withCurl)
            item->other.unavailable = "not compared";
        else if (curl.empty())
            item->other.unavailable = "curl is not installed";
        // Set even if curl is missing or not wanted; RunSide looks at the unavailable text first
        // and then never calls it.
        item->other.run = [&, server, tls, upload, name, size, source](int) {
            std::vector<std::string> argv = {curl, "--silent", "--show-error", "--netrc-file", netrc};
            if (tls) {
                // The address keeps its ftp scheme, and this option makes curl upgrade the
                // connection to TLS or fail. The CA file is what lets it accept the test server's
                // certificate.
                argv.insert(argv.end(), {"--ssl-reqd", "--cacert", ca.CAFile()});
            }
            if (upload) {
                argv.insert(argv.end(), {"--upload-file", source, urlOf(*server, "up-curl.bin")});
            } else {
                MakeFreshFolder(dlOther);
                argv.insert(argv.end(), {"--output", dlOther + "/" + name, urlOf(*server, name)});
            }
            return RunProgramTimed(argv, nextLog("curl"), timeoutFor(static_cast<double>(size), 1));
        };
        item->other.checkAndClean = [&, upload, name, source, curlCopy](int, std::string* why) {
            const std::string copy = upload ? curlCopy : dlOther + "/" + name;
            const bool same = SameFileContent(source, copy, why);
            RemoveAll(upload ? curlCopy : dlOther);
            return same;
        };
        // Placed last so that it overrides the reasons set above: without the TLS server neither
        // side can run, whatever tools are installed.
        if (tls && !tlsUnavailable.empty()) {
            item->ours.unavailable = tlsUnavailable;
            item->other.unavailable = tlsUnavailable;
        }
        return item;
    };

    // The tree items: ours against lftp mirror on one connection.
    std::string lftpUnavailable = lftp.empty() ? "lftp is not installed" : "";
    // The script puts name and password between double quotes, so a quote inside either would end
    // the string early. Such an account makes the lftp side unavailable.
    if (plain.Password().find('"') != std::string::npos || plain.User().find('"') != std::string::npos)
        lftpUnavailable = "the test account's name or password cannot be quoted for lftp";
    // Writes the script for one run over the previous one, which is possible because the earlier
    // lftp has already exited. With fail-exit set, a failing command ends lftp at once and later
    // commands are not tried. One retry setting and one parallel transfer keep the comparison with
    // our single connection fair.
    auto lftpScript = [&](const std::string& command) {
        const std::string path = work + "/mirror.lftp";
        WritePrivateFile(path, "set cmd:fail-exit yes\n"
                               "set net:max-retries 1\n"
                               "set net:timeout 60\n"
                               "set ftp:ssl-allow no\n"
                               "set ftp:passive-mode yes\n"
                               "set mirror:parallel-transfer-count 1\n"
                               "open -p " +
                                   std::to_string(plain.Port()) + " 127.0.0.1\n" + "user \"" + plain.User() +
                                   "\" \"" + plain.Password() + "\"\n" + command + "\n");
        return path;
    };
    auto treeItem = [&](const std::string& title, bool upload) {
        auto item = std::make_unique<Item>();
        item->title = title;
        item->bytes = static_cast<double>(treeBytes);
        item->files = o.files;
        const std::string source = src + "/tree";
        // A download lands in a subfolder with the remote name, hence the added "/tree", whereas
        // an upload is looked up in the server's root under the name that side was told to use.
        const std::string oursCopy = upload ? plainRoot + "/tree-up-ours" : dlOurs + "/tree";
        const std::string otherCopy = upload ? plainRoot + "/tree-up-lftp" : dlOther + "/tree";
        item->ours.name = "ours";
        item->ours.run = [&, upload, source](int) {
            // The job's size stays 0 here: a folder is listed with size 0 anyway, and the time
            // limit is worked out from the tree's byte count.
            ClientJob job = jobFor(plain, false);
            job.upload = upload;
            job.folder = true;
            job.timeoutSeconds = timeoutFor(static_cast<double>(treeBytes), o.files);
            if (upload) {
                job.localPath = source;
                job.remoteName = "tree-up-ours";
            } else {
                MakeFreshFolder(dlOurs);
                job.remoteName = "tree";
                job.localFolder = dlOurs;
            }
            return RunClientJob(job);
        };
        item->ours.checkAndClean = [&, upload, source, oursCopy](int, std::string* why) {
            const bool same = SameTree(source, oursCopy, why);
            // For a download the whole target folder goes and not just the tree in it; the next
            // run makes it again.
            RemoveAll(upload ? oursCopy : dlOurs);
            return same;
        };
        item->other.name = "lftp";
        item->other.unavailable = lftpUnavailable;
        item->other.run = [&, upload, source, otherCopy](int) {
            std::string command;
            if (upload) {
                // The -R option reverses the mirror, so that the local tree is the source and the
                // remote name the target. The two names differ per side, which keeps their results
                // apart.
                command = "mirror -R \"" + source + "\" \"tree-up-lftp\"";
            } else {
                MakeFreshFolder(dlOther);
                command = "mirror \"tree\" \"" + otherCopy + "\"";
            }
            return RunProgramTimed({lftp, "-f", lftpScript(command)}, nextLog("lftp"),
                                   timeoutFor(static_cast<double>(treeBytes), o.files));
        };
        item->other.checkAndClean = [&, upload, source, otherCopy](int, std::string* why) {
            const bool same = SameTree(source, otherCopy, why);
            RemoveAll(upload ? otherCopy : dlOther);
            return same;
        };
        return item;
    };

    // WebDAV: Apache with mod_dav and Basic credentials (our client with the
    // record's opt-in for plain HTTP), against curl for the large file and
    // rclone's WebDAV backend (one transfer at a time) for the tree.
    const std::string rclone = tarvo::test::FindProgram("rclone");
    WebDavPeer dav(WebDavPeerKind::Apache);
    std::string davUnavailable;
    // Unlike vsftpd, Apache is optional: the reason is stored, and the WebDAV items show it in
    // place of figures.
    if (!WebDavPeer::Available(WebDavPeerKind::Apache, &why)) {
        davUnavailable = "not available: " + why;
    } else {
        WebDavPeerOptions davOptions;
        davOptions.auth = WebDavAuth::Basic;
        if (!dav.Start(davOptions)) davUnavailable = "not available: Apache did not start: " + dav.Error();
    }
    const std::string davRoot = dav.RootDir();
    const passwd* davAccount = getpwnam("www-data");
    if (davUnavailable.empty()) {
        if (!LinkOrCopyFile(src + "/" + bigName, davRoot + "/" + bigName, &why) ||
            !LinkOrCopyFile(src + "/" + memName, davRoot + "/" + memName, &why) ||
            MakeSmallFileTree(davRoot + "/tree", o.files, &why) < 0)
            return Fail(why);
        // Apache serves the files under this account on Debian-like systems. Where there is no
        // such account, the ownership is left as it is.
        if (davAccount != nullptr) {
            ChownTree(davRoot + "/tree", davAccount->pw_uid, davAccount->pw_gid);
            lchown((davRoot + "/" + bigName).c_str(), davAccount->pw_uid, davAccount->pw_gid);
            lchown((davRoot + "/" + memName).c_str(), davAccount->pw_uid, davAccount->pw_gid);
        }
    }
    const std::string davNetrc = work + "/netrc-dav";
    WritePrivateFile(davNetrc,
                     "machine 127.0.0.1 login " + dav.User() + " password " + dav.Password() + "\n");
    // rclone reads its remote from the environment of its own process only.
    std::string rclonePass;
    // rclone expects the password option in its own obscured form, so rclone itself is asked to
    // convert it once. The output file is removed beforehand and its last line is taken as the
    // result.
    if (!rclone.empty() && davUnavailable.empty()) {
        const std::string out = work + "/rclone-obscure.txt";
        RemoveAll(out);
        RunProgramTimed({rclone, "obscure", dav.Password()}, out, 30);
        rclonePass = LastLineOf(out);
    }
    // Unlike jobFor this fills in the whole job, and for a download it also empties the target
    // folder. It must therefore be called right before the run and not while items are being
    // built.
    auto davJob = [&](bool upload, bool folder, const std::string& name, uint64_t size) {
        ClientJob job;
        job.webdavUrl = dav.Url();
        job.allowBasic = true;
        job.user = dav.User();
        job.password = dav.Password();
        job.stateDir = stateDir;
        job.logFile = nextLog("ours");
        job.upload = upload;
        job.folder = folder;
        job.size = size;
        // For the tree the caller passes its total bytes as the size, so the limit covers both the
        // data and the number of files.
        job.timeoutSeconds = timeoutFor(static_cast<double>(size), folder ? o.files : 1);
        if (upload) {
            job.localPath = src + "/" + name;
            job.remoteName = folder ? "tree-up-ours" : "up-ours.bin";
        } else {
            MakeFreshFolder(dlOurs);
            job.remoteName = name;
            job.localFolder = dlOurs;
        }
        return job;
    };
    auto davFileItem = [&](const std::string& title, bool upload, const std::string& name, uint64_t size,
                           bool withCurl) {
        auto item = std::make_unique<Item>();
        item->title = title;
        item->bytes = static_cast<double>(size);
        const std::string source = src + "/" + name;
        item->ours.name = "ours";
        item->ours.unavailable = davUnavailable;
        // No server pointer is needed here, because there is one WebDAV server and it is a
        // variable of RunBenchmark that outlives the items.
        item->ours.run = [&, upload, name, size](int) {
            return RunClientJob(davJob(upload, false, name, size));
        };
        item->ours.checkAndClean = [&, upload, name, source](int, std::string* why) {
            const std::string copy = upload ? davRoot + "/up-ours.bin" : dlOurs + "/" + name;
            const bool same = SameFileContent(source, copy, why);
            RemoveAll(upload ? copy : dlOurs);
            return same;
        };
        item->other.name = "curl";
        // A comparison that is not wanted comes first, then the missing tool, then the missing
        // server, so the note gives the reason closest to this side.
        item->other.unavailable = !withCurl      ? "not compared"
                                  : curl.empty() ? "curl is not installed"
                                                 : davUnavailable;
        item->other.run = [&, upload, name, size, source](int) {
            // Without --fail, curl would treat an HTTP error status as success and save the error
            // page as the download; with it the run itself fails with a clear message.
            std::vector<std::string> argv = {curl,      "--silent",     "--show-error", "--fail",
                                             "--basic", "--netrc-file", davNetrc};
            if (upload) {
                argv.insert(argv.end(), {"--upload-file", source, dav.Url() + "/up-curl.bin"});
            } else {
                MakeFreshFolder(dlOther);
                argv.insert(argv.end(), {"--output", dlOther + "/" + name, dav.Url() + "/" + name});
            }
            return RunProgramTimed(argv, nextLog("curl"), timeoutFor(static_cast<double>(size), 1));
        };
        item->other.checkAndClean = [&, upload, name, source](int, std::string* why) {
            const std::string copy = upload ? davRoot + "/up-curl.bin" : dlOther + "/" + name;
            const bool same = SameFileContent(source, copy, why);
            RemoveAll(upload ? copy : dlOther);
            return same;
        };
        return item;
    };
    auto davTreeItem = [&](const std::string& title, bool upload) {
        auto item = std::make_unique<Item>();
        item->title = title;
        item->bytes = static_cast<double>(treeBytes);
        item->files = o.files;
        const std::string source = src + "/tree";
        const std::string oursCopy = upload ? davRoot + "/tree-up-ours" : dlOurs + "/tree";
        const std::string otherCopy = upload ? davRoot + "/tree-up-rclone" : dlOther + "/tree";
        item->ours.name = "ours";
        item->ours.unavailable = davUnavailable;
        item->ours.run = [&, upload](int) {
            // The size is passed for the time limit; the transfer list ignores it for a folder.
            return RunClientJob(davJob(upload, true, "tree", static_cast<uint64_t>(treeBytes)));
        };
        item->ours.checkAndClean = [&, upload, source, oursCopy](int, std::string* why) {
            const bool same = SameTree(source, oursCopy, why);
            RemoveAll(upload ? oursCopy : dlOurs);
            return same;
        };
        item->other.name = "rclone";
        item->other.unavailable = rclone.empty() ? "rclone is not installed" : davUnavailable;
        item->other.run = [&, upload, source, otherCopy](int) {
            // Describes the remote completely in the argument, so no configuration entry is
            // needed. The values are in single quotes because the address contains colons, which
            // would otherwise end the description.
            const std::string remote = ":webdav,url='" + dav.Url() + "',vendor=other,user='" + dav.User() +
                                       "',pass='" + rclonePass + "':";
            // One transfer and one checker at a time match our single connection. The empty
            // configuration keeps the user's own settings out, and a single attempt makes a
            // failure show up as one and not as a slow run.
            std::vector<std::string> argv = {rclone, "copy",     "--transfers", "1",         "--checkers",
                                             "1",    "--config", "/dev/null",   "--retries", "1"};
            if (upload) {
                argv.insert(argv.end(), {source, remote + "tree-up-rclone"});
            } else {
                MakeFreshFolder(dlOther);
                argv.insert(argv.end(), {remote + "tree", otherCopy});
            }
            return RunProgramTimed(argv, nextLog("rclone"),
                                   timeoutFor(static_cast<double>(treeBytes), o.files));
        };
        item->other.checkAndClean = [&, upload, source, otherCopy](int, std::string* why) {
            const bool same = SameTree(source, otherCopy, why);
            RemoveAll(upload ? otherCopy : dlOther);
            return same;
        };
        return item;
    };

    const std::string sizeText = FormatBytes(static_cast<double>(o.size));
    const std::string memText = FormatBytes(static_cast<double>(o.memSize));
    const std::string treeText = std::to_string(o.files) + " files";
    // The memory table below picks entries 0, 1 and 6 by position, the large FTP download and
    // upload and the large WebDAV download. Adding or moving an item has to keep these numbers in
    // step.
    std::vector<std::unique_ptr<Item>> items;
    items.push_back(fileItem("download " + sizeText + " FTP", plain, false, false, bigName, o.size, true));
    items.push_back(fileItem("upload " + sizeText + " FTP", plain, false, true, bigName, o.size, true));
    items.push_back(fileItem("download " + sizeText + " FTPS", secure, true, false, bigName, o.size, true));
    items.push_back(fileItem("upload " + sizeText + " FTPS", secure, true, true, bigName, o.size, true));
    items.push_back(treeItem("download tree " + treeText + " FTP", false));
    items.push_back(treeItem("upload tree " + treeText + " FTP", true));
    items.push_back(davFileItem("download " + sizeText + " WebDAV", false, bigName, o.size, true));
    items.push_back(davFileItem("upload " + sizeText + " WebDAV", true, bigName, o.size, true));
    items.push_back(davTreeItem("download tree " + treeText + " WebDAV", false));
    items.push_back(davTreeItem("upload tree " + treeText + " WebDAV", true));
    // These are kept out of the list, and so out of the throughput table. The last argument
    // switches curl off, since they exist to show how our own memory use changes with the file
    // size.
    auto memDown = fileItem("download " + memText + " FTP", plain, false, false, memName, o.memSize, false);
    auto memUp = fileItem("upload " + memText + " FTP", plain, false, true, memName, o.memSize, false);

    std::printf("Running (%s)...\n", work.c_str());
    std::fflush(stdout);
    for (auto& item : items)
        RunItem(*item, o.rounds);
    // One round is enough here, as the peak memory is wanted and not a median time.
    RunItem(*memDown, 1);
    RunItem(*memUp, 1);
    auto davMemDown = davFileItem("download " + memText + " WebDAV", false, memName, o.memSize, false);
    RunItem(*davMemDown, 1);
    // After a stop the tables are still printed: finished runs keep their figures and the rest
    // reads "not run".
    if (StopRequested()) std::printf("\nStopped; the figures below are incomplete.\n");

    // The table borrows the items; they stay owned by the list above, which has to live until the
    // printing is done.
    std::vector<Item*> table;
    for (auto& item : items)
        table.push_back(item.get());
    PrintTable(table, o.rounds);
    // The tree holds up to 100 files per folder, and the division rounds up: 2000 files make 20
    // folders, 2001 make 21.
    std::printf("  tree: %d files in %d folders, %s\n", o.files, (o.files + 99) / 100,
                FormatBytes(static_cast<double>(treeBytes)).c_str());
    PrintMemory({{memText, "download", memDown.get()},
                 {memText, "upload", memUp.get()},
                 {sizeText, "download", items[0].get()},
                 {sizeText, "upload", items[1].get()},
                 {memText, "WebDAV download", davMemDown.get()},
                 {sizeText, "WebDAV download", items[6].get()}});
    std::fflush(stdout);
    return 0;
}

} // namespace

// Settles the options and signal handling before any server or child process is started, since
// those inherit the state of this process.
int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        Usage(stderr);
        return 2;
    }
    // The memory check needs two different sizes. With --size 64M and the default of 64M, the
    // smaller file becomes 8 MiB; an eighth below 64 KiB is raised to that. This also replaces a
    // value given on the command line.
    if (options.memSize >= options.size) options.memSize = std::max<uint64_t>(options.size / 8, 64 * 1024);
    InstallStopHandlers();
    // Writing to a connection or pipe that the other end has closed then returns an error and does
    // not kill the process. The forked client inherits this, so a dropped connection can be
    // reported as a failed run.
    signal(SIGPIPE, SIG_IGN);
    return RunBenchmark(options);
}
