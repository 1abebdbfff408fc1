// tarvo_bench_listing: times our client's LIST of a folder of many entries
// (connect, login, the listing with every line parsed into entries,
// disconnect) beside curl fetching the same listing, in one run, against two
// servers on loopback: a vsftpd serving a folder of that many files, and a
// small server of our own that sends a prepared listing at once (so that
// the time is the client's own). It also shows the heap our client holds
// per entry.
//
//   tarvo_bench_listing [--entries 100000] [--rounds 3] [--server both|vsftpd|prepared]
//
// Every run is a process of its own timed from its start to its exit (ours
// forked, curl spawned with an argument vector); the figures are medians.
// Ours also reports the time of the LIST command alone and the heap growth
// over it (mallinfo2) divided by the entries listed.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "ClientCommand.h"
#include "CPortComm.h"
#include "ECommands.h"
#include "EFtpErrors.h"
#include "EngineBridges.h"
#include "FtpPeer.h"
#include "ListingServer.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "PeerUtil.h"
#include "PortOwner.h"
#include "QuestionOwner.h"
#include "ftp/ROzoClient.h"

using namespace tarvo::bench;
using tarvo::test::FtpPeer;
using tarvo::test::FtpPeerKind;

namespace {

struct Options {
    int entries = 100000;
    int rounds = 3;
    bool vsftpd = true;
    bool prepared = true;
};

bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--entries" || arg == "--rounds") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            if (value < 1) return false;
            (arg == "--entries" ? o->entries : o->rounds) = value;
        } else if (arg == "--server" && i + 1 < argc) {
            const std::string which = argv[++i];
            if (which != "both" && which != "vsftpd" && which != "prepared") return false;
            o->vsftpd = which != "prepared";
            o->prepared = which != "vsftpd";
        } else {
            return false;
        }
    }
    return true;
}

// The server of one row and its login.
struct Target {
    std::string name;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
};

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class QuickProvider : public IEngineProvider {
public:
    int ConnRetry() const override { return 1; }
    int ConnRetryDelay() const override { return 0; }
};

// A listing asks no question; any other is answered "cancel".
bool RunCommand(ROzoClient& client, tarvo::test::CancellingOwner& owner,
                tarvo::foundation::HeadlessDispatcher& dispatcher, ECommands code, const void* argument)
{
    return tarvo::test::RunClientCommand(dispatcher, client, owner.finished, code, argument, 600);
}

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// Our side, in the child: "ok entries listSeconds heapBytes setupSeconds
// closeSeconds" (setup: from the start here to the end of the login; close:
// from the end of the listing to the client's end, the listing freed).
std::string ListInChild(const Target& peer, const std::string& stateDir)
{
    const double begin = NowSeconds();
    for (const char* sub : {"config", "data", "cache"})
        mkdir((stateDir + "/" + sub).c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (stateDir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (stateDir + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (stateDir + "/cache").c_str(), 1);
    tarvo::foundation::HeadlessDispatcher dispatcher;
    dispatcher.BindToCurrentThread();
    tarvo::foundation::MainDispatcher::Install(&dispatcher);
    QuickProvider provider;
    InstallEngineProvider(&provider);

    tarvo::test::CancellingOwner owner;
    std::string report = "0 0 0 0";
    double listEnd = 0;
    {
        auto client = std::make_unique<ROzoClient>();
        client->SetTarget(&owner, &owner);
        client->SetTraceLevel(1);
        const std::string address = peer.host + ":" + std::to_string(peer.port);
        const char* connectArgs[2] = {address.c_str(), ""};
        const char* loginArgs[3] = {peer.user.c_str(), peer.password.c_str(), ""};
        if (RunCommand(*client, owner, dispatcher, WENX_CMD_CONNECT, connectArgs) &&
            client->iConnected.Get() && RunCommand(*client, owner, dispatcher, WENX_CMD_LOGIN, loginArgs) &&
            client->iLoggedIn.Get()) {
            const double loggedIn = NowSeconds();
            malloc_trim(0);
            const size_t heapBefore = HeapInUse();
            const double start = NowSeconds();
            const bool listed = RunCommand(*client, owner, dispatcher, WENX_CMD_LIST, "");
            listEnd = NowSeconds();
            const double seconds = listEnd - start;
            const size_t heapAfter = HeapInUse();
            const int count = client->iListing.GetCount();
            if (listed && client->iLastError == FtpNoErr)
                report = "1 " + std::to_string(count) + " " + std::to_string(seconds) + " " +
                         std::to_string(heapAfter > heapBefore ? heapAfter - heapBefore : 0) + " " +
                         std::to_string(loggedIn - begin);
        }
        client->Disconnect(true);
        dispatcher.RunPending();
    }
    dispatcher.RunPending();
    CPortComm::RemoveLiveObject(&owner);
    InstallEngineProvider(nullptr);
    tarvo::foundation::MainDispatcher::Install(nullptr);
    return report + " " + std::to_string(listEnd > 0 ? NowSeconds() - listEnd : 0);
}

struct OurRun {
    bool ok = false;
    double seconds = 0;     // the whole process
    double listSeconds = 0; // the LIST command
    int entries = 0;
    double heapBytes = 0;
    double setupSeconds = 0; // from the fork: connect and login
    double closeSeconds = 0; // disconnect and the client's end
};

OurRun RunOurs(const Target& peer, const std::string& stateDir, const std::string& log)
{
    OurRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    std::fflush(stdout);
    const double start = NowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        const std::string line = ListInChild(peer, stateDir) + "\n";
        const bool written =
            write(pipeEnds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        _exit(written ? 0 : 3);
    }
    close(pipeEnds[1]);
    RunResult result;
    const int code = WaitChild(pid, start, 900, &result);
    char buffer[256] = {};
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer - 1);
    close(pipeEnds[0]);
    int ok = 0;
    if (code == 0 && n > 0 &&
        std::sscanf(buffer, "%d %d %lf %lf %lf %lf", &ok, &run.entries, &run.listSeconds, &run.heapBytes,
                    &run.setupSeconds, &run.closeSeconds) == 6)
        run.ok = ok == 1;
    run.seconds = result.seconds;
    return run;
}

// Our reader and parsers alone: curl's copy of the listing read as a cached
// listing file (the same line splitting and parsing as from the server).
// Seconds of the best of three, and the heap held per entry.
bool ParseFromFile(const std::string& path, int* entries, double* seconds, double* heapPerEntry)
{
    QuickProvider provider;
    InstallEngineProvider(&provider);
    *seconds = 1e9;
    bool ok = true;
    const int rounds = std::getenv("TARVO_PARSE_ROUNDS") ? std::atoi(std::getenv("TARVO_PARSE_ROUNDS")) : 3;
    for (int round = 0; round < rounds && ok; ++round) {
        ROzoClient client;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return false;
        CFileInfoList list;
        malloc_trim(0);
        const size_t before = HeapInUse();
        const double start = NowSeconds();
        ok = client.ListRaw(true, &list, file, "LIST", nullptr); // closes the file
        *seconds = std::min(*seconds, NowSeconds() - start);
        *entries = list.GetCount();
        const size_t after = HeapInUse();
        *heapPerEntry = static_cast<double>(after > before ? after - before : 0) / std::max(1, *entries);
    }
    InstallEngineProvider(nullptr);
    return ok;
}

int CountLines(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        ++count;
    return count;
}

// One row: ours and curl, rounds alternating which goes first; prints the
// medians. False when a side failed or listed short.
bool RunRow(const Target& target, const Options& options, const std::string& workDir)
{
    const std::string netrc = workDir + "/netrc";
    {
        std::ofstream out(netrc);
        out << "machine " << target.host << " login " << target.user << " password " << target.password
            << "\n";
    }
    chmod(netrc.c_str(), 0600);
    const std::string curl = tarvo::test::FindProgram("curl");
    const std::string url = "ftp://" + target.host + ":" + std::to_string(target.port) + "/";
    const std::string curlOut = workDir + "/curl-listing.txt";
    const std::string log = workDir + "/runs.log";

    std::vector<double> curlSeconds, ourSeconds, ourListSeconds, heapPerEntry, setupSeconds, closeSeconds;
    int listed = 0;
    for (int round = 0; round < options.rounds && !StopRequested(); ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool oursFirst = round % 2 == 0;
            if ((side == 0) == oursFirst) {
                const OurRun run = RunOurs(target, workDir, log);
                if (!run.ok) {
                    std::fprintf(stderr, "our listing failed (log: %s)\n", log.c_str());
                    return false;
                }
                ourSeconds.push_back(run.seconds);
                ourListSeconds.push_back(run.listSeconds);
                setupSeconds.push_back(run.setupSeconds);
                closeSeconds.push_back(run.closeSeconds);
                heapPerEntry.push_back(run.heapBytes / std::max(1, run.entries));
                listed = run.entries;
            } else {
                const RunResult run =
                    RunProgramTimed({curl, "-s", "-S", "--netrc-file", netrc, "-o", curlOut, url}, log, 900);
                if (!run.ok) {
                    std::fprintf(stderr, "curl failed: %s\n", run.error.c_str());
                    return false;
                }
                curlSeconds.push_back(run.seconds);
            }
        }
    }
    const int curlLines = CountLines(curlOut);
    if (listed < options.entries || curlLines < options.entries) {
        std::fprintf(stderr, "short listing: ours %d entries, curl %d lines, %d files\n", listed, curlLines,
                     options.entries);
        return false;
    }
    const double ours = Median(ourSeconds);
    const double theirs = Median(curlSeconds);
    const double list = Median(ourListSeconds);
    std::printf("listing of %d entries, %s on loopback, %d rounds (medians), build %s\n", listed,
                target.name.c_str(), static_cast<int>(ourSeconds.size()), TARVO_BENCH_BUILD_TYPE);
    std::printf("  curl (process)      %8.3f s\n", theirs);
    std::printf("  ours (process)      %8.3f s   %.2f x curl\n", ours, theirs > 0 ? ours / theirs : 0);
    std::printf("  ours, LIST command  %8.3f s   %.2f us per entry\n", list, list * 1e6 / listed);
    std::printf("  ours, connect+login %8.3f s   (in the process)\n", Median(setupSeconds));
    std::printf("  ours, disconnect    %8.3f s   (and the listing freed)\n", Median(closeSeconds));
    std::printf("  ours, heap held     %8.0f bytes per entry\n", Median(heapPerEntry));
    int parsed = 0;
    double parseSeconds = 0, parseHeap = 0;
    if (ParseFromFile(curlOut, &parsed, &parseSeconds, &parseHeap))
        std::printf("  ours, curl's listing parsed from a file: %d entries, %.3f s, %.2f us and %.0f bytes "
                    "per entry\n",
                    parsed, parseSeconds, parseSeconds * 1e6 / std::max(1, parsed), parseHeap);
    std::fflush(stdout);
    return true;
}

// The vsftpd row: a folder of that many empty files of varied sizes
// (sparse), names of a usual length.
bool RunVsftpdRow(const Options& options, const std::string& workDir)
{
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) {
        std::fprintf(stderr, "vsftpd cannot run here: %s\n", why.c_str());
        return false;
    }
    FtpPeer peer(FtpPeerKind::Vsftpd);
    if (!peer.Start()) {
        std::fprintf(stderr, "vsftpd did not start: %s\n", peer.Error().c_str());
        return false;
    }
    std::printf("making %d files ...\n", options.entries);
    std::fflush(stdout);
    for (int i = 0; i < options.entries; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/report-%06d.dat", i);
        const std::string path = peer.RootDir() + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>((i * 7919L) % 5000000)) != 0) {
            std::fprintf(stderr, "cannot make %s\n", path.c_str());
            return false;
        }
        close(fd);
    }
    return RunRow({"vsftpd", peer.Host(), peer.Port(), peer.User(), peer.Password()}, options, workDir);
}

// The fast server's row: the listing is made before, and sent at once.
bool RunPreparedRow(const Options& options, const std::string& workDir)
{
    ListingServer server(MakeUnixListing(options.entries));
    if (!server.Start()) {
        std::fprintf(stderr, "the listing server did not start\n");
        return false;
    }
    return RunRow({"a prepared listing sent at once", "127.0.0.1", server.Port(), "bench", "bench"}, options,
                  workDir);
}

} // namespace

int main(int argc, char** argv)
{
    // With a listing file only the parse of that file is timed (for profiling).
    if (argc == 3 && std::string(argv[1]) == "--parse") {
        int entries = 0;
        double seconds = 0, heap = 0;
        if (!ParseFromFile(argv[2], &entries, &seconds, &heap)) return 1;
        std::printf("%d entries, %.3f s, %.2f us and %.0f bytes per entry\n", entries, seconds,
                    seconds * 1e6 / std::max(1, entries), heap);
        return 0;
    }
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(
            stderr,
            "usage: tarvo_bench_listing [--entries N] [--rounds N] [--server both|vsftpd|prepared]\n");
        return 2;
    }
    InstallStopHandlers();
    if (tarvo::test::FindProgram("curl").empty()) {
        std::fprintf(stderr, "curl is not installed\n");
        return 1;
    }
    tarvo::test::TempDir work("tarvo-bench-listing");
    if (options.prepared && !RunPreparedRow(options, work.path())) return 1;
    if (options.vsftpd && !StopRequested() && !RunVsftpdRow(options, work.path())) return 1;
    return 0;
}
