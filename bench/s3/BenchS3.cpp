// S3 benchmark: our S3 client (CAmazonS3's StoreFile and RetrieveFile)
// beside rclone's S3 backend on the same transfers against a moto_server on
// 127.0.0.1: one large object and a tree of small files, each way, one run.
// Every run is a process of its own (ours forked, rclone spawned with an
// argument vector), timed from start to exit, with its peak resident set.
//
// Moto runs without request authentication (see tests/clients/
// S3ClientPeerTest.cpp: it refuses some well-signed requests when it checks
// signatures); both sides still sign every request.
//
//     tarvo_bench_s3 [--size 256M] [--mem-size 16M] [--files 500] [--keep]
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "CServerInfo.h"
#include "MotoPeer.h"
#include "s3/CAmazonS3.h"

using namespace tarvo::bench;

namespace {

#ifndef TARVO_BENCH_BUILD_TYPE
// Used when the build does not define the name itself. The text goes into the printed heading, so
// that timings from builds of different types are not mixed up.
#define TARVO_BENCH_BUILD_TYPE "unknown"
#endif

struct Options {
    // Sizes are in bytes: 256ull << 20 is 268435456, or 256 MiB. The ull suffix makes the shift 64
    // bits wide.
    uint64_t size = 256ull << 20;
    // Size of the second object, which is transferred only to compare peak memory with the large
    // one and gets no row in the table.
    uint64_t memSize = 16ull << 20;
    int files = 500;
    bool keep = false;
};

// Points at the server object on main's stack. It must be set before the first Connect, and the
// forked children inherit it together with the address and keys it holds.
tarvo::test::MotoPeer* gMoto = nullptr;

PStringRef Text(const std::string& s)
{
    return PStringCreateWithCString(s.c_str(), kPStringEncodingUTF8);
}

// Returns a logged-in client for the local server, or null with the reason in why. Each forked run
// calls this itself, so connecting and logging in count towards its time.
std::unique_ptr<CAmazonS3> Connect(std::string* why)
{
    auto client = std::make_unique<CAmazonS3>();
    CServerInfo info;
    info.iAddr = gMoto->Endpoint().c_str();
    info.iProtocol = PROTOCOL_S3;
    client->SetServerInfo(&info);
    client->iParam1 = gMoto->KeyId().c_str();
    client->iParam2 = gMoto->Secret().c_str();
    client->iParam3 = "";
    // Login is tried only after Connect succeeds. The reply has to be copied into why here,
    // because the client that owns it is destroyed on return.
    if (!client->Connect(-1) || !client->Login()) {
        *why = std::string("login: ") + client->iReply.Text();
        return nullptr;
    }
    return client;
}

// Sorted because readdir gives no fixed order, and uploads should visit the tree in the same order
// on every run. A folder that cannot be opened gives an empty list, not an error.
std::vector<std::string> SortedEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool IsFolder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as a folder. A path that does not
    // exist gives false and is then handled as a file.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uploads the local file or tree at localPath to remotePath ("/bucket/key").
bool OurUpload(CAmazonS3& client, const std::string& localPath, const std::string& remotePath,
               std::string* why)
{
    if (!IsFolder(localPath)) {
        // Splits at the last slash: "/ours/big.bin" gives the folder "/ours" and the name
        // "big.bin". The path must contain a slash with a bucket before it.
        std::string folder = remotePath.substr(0, remotePath.rfind('/'));
        std::string name = remotePath.substr(remotePath.rfind('/') + 1);
        if (!client.ChangeDir(folder.c_str())) {
            *why = "cd " + folder;
            return false;
        }
        // The name is passed as a writable buffer, and a vector built from the characters has no
        // terminator of its own, so one is added.
        std::vector<char> remote(name.begin(), name.end());
        remote.push_back('\0');
        if (!client.StoreFile(localPath.c_str(), Text(name), remote.data(), 0)) {
            *why = "PUT " + remotePath + ": " + client.iReply.Text();
            return false;
        }
        return true;
    }
    // Recurses with both paths extended by the same entry, and the first failure ends the walk. No
    // call is made for a folder itself, so an empty folder leaves nothing on the server.
    for (const std::string& entry : SortedEntries(localPath))
        if (!OurUpload(client, localPath + "/" + entry, remotePath + "/" + entry, why)) return false;
    return true;
}

// Downloads remotePath (a folder when folder) into localFolder, walking the
// listings as a folder download does.
bool OurDownload(CAmazonS3& client, const std::string& remotePath, const std::string& localFolder,
                 bool folder, uint64_t size, std::string* why)
{
    // The last part of the remote path names the result: "/rclone/tree" fetched into "down-ours"
    // ends up in "down-ours/tree".
    std::string name = remotePath.substr(remotePath.rfind('/') + 1);
    if (!folder) {
        // For a single file the size must come from the caller: main passes the known size for the
        // large object, and the recursion below passes the size from the listing.
        if (!client.RetrieveFile(remotePath.c_str(), Text(name), Text(localFolder), "", size, false,
                                 UTCDateTime{}, "", true, false)) {
            *why = "GET " + remotePath + ": " + client.iReply.Text();
            return false;
        }
        return true;
    }
    std::string target = localFolder + "/" + name;
    // The result is not checked, so a folder that already exists is fine. If creation really
    // failed, the files fetched into it have nowhere to go.
    mkdir(target.c_str(), 0755);
    if (!client.ChangeDir(remotePath.c_str()) || !client.GetListing(nullptr, nullptr, false)) {
        *why = "list " + remotePath + ": " + client.iReply.Text();
        return false;
    }
    struct Item {
        std::string name;
        bool folder;
        uint64_t size;
    };
    // The entries are copied out before any recursion, because the nested calls use the same
    // client and ask it for new listings while this loop would still be reading iListing.
    std::vector<Item> items;
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    while (client.iListing.GetNext(&entry, &index)) {
        std::string n = entry->iName.Value ? entry->iName.Value : "";
        // The parent entry must be dropped, or the walk would climb back up and never end. The
        // folder bit decides whether the item is listed or fetched.
        if (n != "..") items.push_back({n, (entry->iAttrib & WENX_ATTR_FOLDER) != 0, entry->iSize});
    }
    for (const Item& item : items)
        if (!OurDownload(client, remotePath + "/" + item.name, target, item.folder, item.size, why))
            return false;
    return true;
}

// Runs job in a forked child; its exit code says whether it succeeded.
RunResult RunOurs(const std::string& logFile, const std::function<bool(CAmazonS3&, std::string*)>& job)
{
    RunResult result;
    // Empties the output buffer before the fork, so that the child does not start with a copy of
    // pending text that could be printed twice.
    std::fflush(stdout);
    // Taken before the fork, so that process creation, connecting and login are measured too, as
    // they are for a spawned rclone.
    const double start = NowSeconds();
    pid_t pid = fork();
    if (pid < 0) {
        result.error = "fork failed";
        return result;
    }
    if (pid == 0) {
        // Opened for appending, since all runs share one log. The child writes its outcome as the
        // last line, and the parent reads that line back when the run failed.
        FILE* log = std::fopen(logFile.c_str(), "a");
        std::string why;
        auto client = Connect(&why);
        // A failed Connect leaves client null; the job is then skipped and why already holds the
        // reason.
        bool ok = client && job(*client, &why);
        if (log) {
            std::fprintf(log, "%s\n", ok ? "ok" : why.c_str());
            std::fclose(log);
        }
        // Leaves without running destructors or exit handlers, so the child does not tear down its
        // copy of main's server object. Buffered output is not flushed either, which is why the
        // log is closed first.
        _exit(ok ? 0 : 1);
    }
    int code = WaitChild(pid, start, 1800, &result);
    result.ok = code == 0;
    // An error already set while waiting is kept; the log line only fills the gap.
    if (!result.ok && result.error.empty()) result.error = LastLineOf(logFile);
    return result;
}

RunResult RunRclone(const std::vector<std::string>& args, const std::string& logFile)
{
    // One transfer, one checker and no parallel parts, to match our client, which moves one file
    // at a time. With /dev/null as its configuration rclone reads no remotes of the user's, and
    // finds "moto" through the environment set in main.
    std::vector<std::string> argv = {"rclone",    "--config",
                                     "/dev/null", "--transfers",
                                     "1",         "--checkers",
                                     "1",         "--multi-thread-streams",
                                     "0",         "--s3-upload-concurrency",
                                     "1",         "--s3-disable-checksum"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgramTimed(argv, logFile, 1800);
}

// Prints one table row. bytes is the amount one side moved, used for both throughputs: 268435456
// bytes in 2 s give 128.0 MiB/s.
void Row(const char* what, double bytes, const RunResult& ours, const RunResult& theirs)
{
    auto cell = [&](const RunResult& r) {
        char text[96];
        // The error is cut to 60 characters so that the cell fits the 96-byte buffer.
        if (!r.ok)
            std::snprintf(text, sizeof text, "failed (%s)", r.error.substr(0, 60).c_str());
        else
            std::snprintf(text, sizeof text, "%.2f s %.1f MiB/s", r.seconds, bytes / r.seconds / 1048576.0);
        return std::string(text);
    };
    // Above 1 means ours was faster: 3 s against 2 s gives "1.500000", cut to "1.50". If either
    // run failed there is no ratio, only a dash.
    std::string ratio =
        ours.ok && theirs.ok ? std::to_string(theirs.seconds / ours.seconds).substr(0, 4) : "-";
    std::printf("| %s | %s | %s | %s | %ld / %ld MiB |\n", what, cell(ours).c_str(), cell(theirs).c_str(),
                ratio.c_str(), ours.maxRssKiB / 1024, theirs.maxRssKiB / 1024);
}

// Can only turn a success into a failure. A run that had already failed keeps its first error,
// which says more than a mismatch that follows from it.
void Check(RunResult* r, bool same, const std::string& why)
{
    if (r->ok && !same) {
        r->ok = false;
        r->error = "wrong result: " + why;
    }
}

bool ParseArgs(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        // The extra ++i steps over the value just read. A missing or unreadable value falls
        // through the chain to the final else, so the caller prints the usage text.
        if (a == "--size" && more && ParseByteCount(argv[i + 1], &o->size))
            ++i;
        else if (a == "--mem-size" && more && ParseByteCount(argv[i + 1], &o->memSize))
            ++i;
        else if (a == "--files" && more && (o->files = std::atoi(argv[i + 1])) > 0)
            ++i;
        else if (a == "--keep")
            o->keep = true;
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseArgs(argc, argv, &options)) {
        std::fprintf(stderr, "usage: tarvo_bench_s3 [--size 256M] [--mem-size 16M] [--files 500] [--keep]\n");
        return 2;
    }
    tarvo::test::MotoPeer moto;
    if (!moto.Start(false)) {
        std::fprintf(stderr, "moto_server: %s\n", moto.Error().c_str());
        return 1;
    }
    gMoto = &moto;
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tarvo-bench-s3-XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    std::string work = tmp ? std::string(tmp) + "/tarvo-bench-s3-" + std::to_string(getpid()) : "";
    if (work.empty())
        work = mkdtemp(pattern);
    else
        mkdir(work.c_str(), 0700);
    // A negative figure skips the check. With the default size the run asks for 4 * 256 + 64 =
    // 1088 MiB.
    if (FreeDiskBytes(work) >= 0 &&
        static_cast<uint64_t>(FreeDiskBytes(work)) < 4 * options.size + (64u << 20)) {
        std::fprintf(stderr, "not enough free space in %s\n", work.c_str());
        return 1;
    }
    std::string why;
    std::string big = work + "/big.bin", small = work + "/small.bin", tree = work + "/tree";
    const int64_t treeSize = MakeSmallFileTree(tree, options.files, &why);
    if (treeSize < 0 || !WriteDataFile(big, options.size, 1, &why) ||
        !WriteDataFile(small, options.memSize, 2, &why)) {
        std::fprintf(stderr, "test data: %s\n", why.c_str());
        return 1;
    }
    const double treeBytes = static_cast<double>(treeSize);
    const std::string log = work + "/log.txt";

    // The buckets, and rclone's remote from the environment (never the command line).
    {
        // The block destroys this client before the first fork, so no child starts with a copy of
        // it. Both buckets must exist before the uploads.
        auto client = Connect(&why);
        if (!client || !client->MakeDir("ours") || !client->MakeDir("rclone")) {
            std::fprintf(stderr, "buckets: %s\n", why.c_str());
            return 1;
        }
    }
    // rclone reads variables of the form RCLONE_CONFIG_name_key as a remote, so these define the
    // "moto:" used below. Spawned processes inherit them.
    setenv("RCLONE_CONFIG_MOTO_TYPE", "s3", 1);
    setenv("RCLONE_CONFIG_MOTO_PROVIDER", "Other", 1);
    setenv("RCLONE_CONFIG_MOTO_ENDPOINT", moto.Endpoint().c_str(), 1);
    setenv("RCLONE_CONFIG_MOTO_ACCESS_KEY_ID", moto.KeyId().c_str(), 1);
    setenv("RCLONE_CONFIG_MOTO_SECRET_ACCESS_KEY", moto.Secret().c_str(), 1);
    // Puts the bucket in the URL path. The other style puts it in front of the host name, which
    // cannot work with a loopback address.
    setenv("RCLONE_CONFIG_MOTO_FORCE_PATH_STYLE", "true", 1);
    unsetenv("AWS_CA_BUNDLE"); // plain HTTP on loopback; rclone refuses a bundle with its own transport

    std::printf("S3 benchmark against moto_server, %s build; large object %s, tree of %d files (%s)\n\n",
                TARVO_BENCH_BUILD_TYPE, FormatBytes(static_cast<double>(options.size)).c_str(), options.files,
                FormatBytes(treeBytes).c_str());
    std::printf("| transfer | ours | rclone | rclone time / ours | peak RSS ours / rclone "
                "|\n|---|---|---|---|---|\n");

    // Uploads: each side its own bucket; then each downloads what the other
    // uploaded, so a comparison checks both.
    RunResult oursUp =
        RunOurs(log, [&](CAmazonS3& c, std::string* w) { return OurUpload(c, big, "/ours/big.bin", w); });
    // Writes cached data to disk between runs, outside the timed processes, so that one side's
    // pending writes do not slow down the next.
    sync();
    RunResult rcUp = RunRclone({"copyto", big, "moto:rclone/big.bin"}, log);
    sync();
    std::string down = work + "/down-ours", downRc = work + "/down-rclone";
    // Our download expects its target folder to exist, while rclone creates missing folders
    // itself.
    mkdir(down.c_str(), 0755);
    RunResult oursDown = RunOurs(log, [&](CAmazonS3& c, std::string* w) {
        return OurDownload(c, "/rclone/big.bin", down, false, options.size, w);
    });
    sync();
    RunResult rcDown = RunRclone({"copyto", "moto:ours/big.bin", downRc + "/big.bin"}, log);
    sync();
    // why is passed by reference, so Check sees the text that the comparison has just written,
    // whatever order the arguments are evaluated in.
    Check(&oursDown, SameFileContent(big, down + "/big.bin", &why), why);
    Check(&rcDown, SameFileContent(big, downRc + "/big.bin", &why), why);
    // Must follow the two checks above: each upload is judged by the other side's download, whose
    // ok by now also covers the content. A failed download therefore fails the upload it read from
    // as well.
    Check(&oursUp, rcDown.ok, "rclone could not fetch it");
    Check(&rcUp, oursDown.ok, "ours could not fetch it");
    Row(("upload " + FormatBytes(static_cast<double>(options.size))).c_str(), options.size, oursUp, rcUp);
    Row(("download " + FormatBytes(static_cast<double>(options.size))).c_str(), options.size, oursDown,
        rcDown);
    // Frees the space of the two large copies before the tree is transferred.
    RemoveAll(down + "/big.bin");
    RemoveAll(downRc + "/big.bin");

    RunResult oursTreeUp =
        RunOurs(log, [&](CAmazonS3& c, std::string* w) { return OurUpload(c, tree, "/ours/tree", w); });
    sync();
    RunResult rcTreeUp = RunRclone({"copy", tree, "moto:rclone/tree"}, log);
    sync();
    // The size 0 is not used for a folder, because each file's size comes from the listing.
    RunResult oursTreeDown = RunOurs(
        log, [&](CAmazonS3& c, std::string* w) { return OurDownload(c, "/rclone/tree", down, true, 0, w); });
    sync();
    RunResult rcTreeDown = RunRclone({"copy", "moto:ours/tree", downRc + "/tree"}, log);
    Check(&oursTreeDown, SameTree(tree, down + "/tree", &why), why);
    Check(&rcTreeDown, SameTree(tree, downRc + "/tree", &why), why);
    Check(&oursTreeUp, rcTreeDown.ok, "rclone could not fetch it");
    Check(&rcTreeUp, oursTreeDown.ok, "ours could not fetch it");
    Row(("upload tree, " + std::to_string(options.files) + " files").c_str(), treeBytes, oursTreeUp,
        rcTreeUp);
    Row(("download tree, " + std::to_string(options.files) + " files").c_str(), treeBytes, oursTreeDown,
        rcTreeDown);

    // Memory: our peak for a much smaller object, beside the large one's.
    RunResult smallUp =
        RunOurs(log, [&](CAmazonS3& c, std::string* w) { return OurUpload(c, small, "/ours/small.bin", w); });
    RunResult smallDown = RunOurs(log, [&](CAmazonS3& c, std::string* w) {
        return OurDownload(c, "/ours/small.bin", down, false, options.memSize, w);
    });
    std::printf("\nour peak RSS: upload %s %ld MiB, %s %ld MiB; download %s %ld MiB, %s %ld MiB\n",
                FormatBytes(static_cast<double>(options.memSize)).c_str(), smallUp.maxRssKiB / 1024,
                FormatBytes(static_cast<double>(options.size)).c_str(), oursUp.maxRssKiB / 1024,
                FormatBytes(static_cast<double>(options.memSize)).c_str(), smallDown.maxRssKiB / 1024,
                FormatBytes(static_cast<double>(options.size)).c_str(), oursDown.maxRssKiB / 1024);
    if (options.keep)
        std::printf("work folder kept: %s\n", work.c_str());
    else
        RemoveAll(work);
    // Failed transfers show up only in the table; they do not change the exit code.
    return 0;
}
