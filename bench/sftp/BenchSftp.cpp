// tarvo_bench_sftp: times our SFTP client against OpenSSH's sftp (batch
// mode) and curl's sftp:// (libssh2, as ours) on an sshd started on
// loopback: one large file and a tree of small files, both directions, and
// shows each side's peak resident memory.
//
//   tarvo_bench_sftp [--size 1G] [--files 2000] [--rounds 1] [--keep]
//
// Every run is a separate process (ours is forked, the tools are spawned with
// an argument vector), timed from start to exit: connect, login, transfer,
// disconnect. Each result is compared byte for byte before it counts. The
// rounds interleave the sides, so a changing load weighs on all alike.
#include <dirent.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchClient.h"
#include "BenchUtil.h"
#include "PeerUtil.h"
#include "SshPeer.h"
#include "sftp/SCFtpClient.h"

using namespace tarvo::bench;
using tarvo::test::SshPeer;

namespace {

struct Options {
    // In bytes: 1ULL << 30 is 1 GiB.
    uint64_t size = 1ULL << 30;
    int files = 2000;
    // Runs per side and transfer. The table shows the median time over the rounds.
    int rounds = 1;
    bool keep = false;
};

// Returns false after printing a message, and main then exits with 2. That includes --help.
bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Handled first because it is the only option without a value; every other one takes the
        // next argument.
        if (arg == "--keep") {
            o->keep = true;
            continue;
        }
        if (arg == "--help" || i + 1 >= argc) {
            std::fprintf(stderr,
                         "usage: tarvo_bench_sftp [--size 1G] [--files 2000] [--rounds 1] [--keep]\n");
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--size" && ParseByteCount(value, &o->size)) continue;
        // Both counts must be at least 1. Text that is not a number becomes 0 in atoi and ends in
        // the error below.
        if ((arg == "--files" || arg == "--rounds") && std::atoi(value.c_str()) > 0) {
            (arg == "--files" ? o->files : o->rounds) = std::atoi(value.c_str());
            continue;
        }
        std::fprintf(stderr, "error: bad option %s %s\n", arg.c_str(), value.c_str());
        return false;
    }
    return true;
}

// The base64 SHA-256 of a public key line's key blob, as curl's --hostpubsha256 wants it.
std::string HostKeySha256(const std::string& publicKeyLine)
{
    // The line reads "type base64 comment". Without any space, find gives npos and adding 1 wraps
    // to 0, so the whole line is taken as the key. The comment may be missing too, in which case
    // the key runs to the end.
    const size_t start = publicKeyLine.find(' ') + 1;
    const size_t end = publicKeyLine.find(' ', start);
    const std::string b64 =
        publicKeyLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Decoding turns four characters into three bytes, so a buffer as long as the text is more
    // than enough.
    std::vector<unsigned char> blob(b64.size());
    const int n = EVP_DecodeBlock(blob.data(), reinterpret_cast<const unsigned char*>(b64.data()),
                                  static_cast<int>(b64.size()));
    // Empty or malformed base64 gives an empty result, not a hash of nothing.
    if (n <= 0) return {};
    // EVP_DecodeBlock counts padding as decoded zero bytes. A blob of 52 bytes is 72 characters
    // ending in "==", for which it returns 54; without subtracting the 2 the hash would cover two
    // extra bytes and not match.
    size_t padding = 0;
    while (padding < b64.size() && b64[b64.size() - 1 - padding] == '=')
        ++padding;
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(blob.data(), static_cast<size_t>(n) - padding, digest, &length, EVP_sha256(), nullptr);
    // The 32-byte digest becomes 44 characters plus a terminating zero, which fits in 64.
    unsigned char out[64] = {0};
    const int m = EVP_EncodeBlock(out, digest, 32);
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(m));
}

// Relative paths of the regular files below root.
void ListFiles(const std::string& root, const std::string& prefix, std::vector<std::string>& out)
{
    // Names are collected and the folder closed before the recursion, so only one folder is open
    // at a time however deep the tree is.
    std::vector<std::string> names;
    if (DIR* d = opendir((root + "/" + prefix).c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir's order is arbitrary; sorting makes curl transfer the files in the same order on
    // every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // The prefix stays part of each path, so a listing that starts at "tree" gives "tree/..."
        // and can be appended to the server's root, the work folder or a target alike.
        const std::string rel = prefix.empty() ? name : prefix + "/" + name;
        struct stat st {};
        // lstat does not follow links, so symbolic links are neither entered nor listed. An entry
        // that cannot be examined is skipped.
        if (lstat((root + "/" + rel).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            ListFiles(root, rel, out);
        else if (S_ISREG(st.st_mode))
            out.push_back(rel);
    }
}

// Results of one side for one transfer over all rounds. Once error is set, the side is not run
// again for that transfer.
struct Figures {
    std::vector<double> seconds;
    long peakKiB = 0;
    std::string error;
    double Median() const
    {
        // 0 stands for no successful run, and the ratio in main tests for it.
        if (seconds.empty()) return 0;
        // Sorts a copy, which leaves the recorded order alone. An even count takes the upper of
        // the two middle values: 2, 3, 5 and 9 give 5.
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, &o)) return 2;
    std::string why;
    if (!SshPeer::Available(&why)) {
        std::fprintf(stderr, "error: %s\n", why.c_str());
        return 1;
    }
    // Installed before anything is created, so that an interrupted run can leave the loops below
    // and still reach the cleanup at the end.
    InstallStopHandlers();
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp writes the final name into the string itself, so work holds the real path
    // afterwards.
    std::string work = std::string(tmp != nullptr ? tmp : "/tmp") + "/tarvo-bench-sftp.XXXXXX";
    if (mkdtemp(work.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const int64_t free = FreeDiskBytes(work);
    // A negative figure skips the check. With the default size this asks for 4 GiB + 64 MiB.
    if (free >= 0 && static_cast<uint64_t>(free) < 4 * o.size + (64ULL << 20)) {
        std::fprintf(stderr, "error: not enough free space in %s\n", work.c_str());
        RemoveAll(work);
        return 1;
    }

    SshPeer peer;
    if (!peer.Start()) {
        std::fprintf(stderr, "error: sshd: %s\n", peer.Error().c_str());
        RemoveAll(work);
        return 1;
    }
    // A path to the private key, with the public half beside it as key + ".pub". sftp and curl log
    // in with it, while our client uses the account's password.
    const std::string key = peer.AuthorizeNewKey("ed25519", "");
    const auto& account = tarvo::test::GetTestAccount();
    const std::string root = peer.RootDir();
    // known_hosts needs the address in brackets followed by the port when the port is not 22. The
    // same line serves sftp and our client.
    const std::string hostLine =
        "[127.0.0.1]:" + std::to_string(peer.Port()) + " " + peer.HostPublicKey() + "\n";
    tarvo::test::WriteTextFile(work + "/known_hosts", hostLine, 0600);
    // curl gets the host key as a hash on its command line, so all three sides check the same key,
    // each in its own way.
    const std::string curlHostSha = HostKeySha256(peer.HostPublicKey());

    // The data: the large file and the tree on the server, copies to upload.
    std::printf("Making %s and %d small files...\n", FormatBytes(static_cast<double>(o.size)).c_str(),
                o.files);
    std::fflush(stdout);
    // The served files are created by this process and handed to the login account by ChownTree,
    // so that has to come after they are written.
    const int64_t treeTotal = MakeSmallFileTree(root + "/tree", o.files, &why);
    if (!WriteDataFile(root + "/big.bin", o.size, 7, &why) || treeTotal < 0 ||
        !ChownTree(root, account.uid, account.gid) ||
        !LinkOrCopyFile(root + "/big.bin", work + "/big.bin", &why) ||
        MakeSmallFileTree(work + "/tree", o.files, &why) < 0) {
        std::fprintf(stderr, "error: %s\n", why.c_str());
        RemoveAll(work);
        return 1;
    }
    // Only curl needs these lists, since it has no recursive transfer and must be told every file.
    std::vector<std::string> treeFiles;
    ListFiles(root, "tree", treeFiles);
    std::vector<std::string> localTreeFiles;
    ListFiles(work, "tree", localTreeFiles);

    const std::string url = "sftp://127.0.0.1:" + std::to_string(peer.Port());
    const std::string sftpProgram = tarvo::test::FindProgram("sftp");
    const std::string curlProgram = tarvo::test::FindProgram("curl");

    // One transfer: download or upload of the file or the tree.
    struct Transfer {
        const char* name;
        bool upload;
        bool tree;
        double bytes;
    };
    const double treeBytes = static_cast<double>(treeTotal);
    const Transfer transfers[] = {{"download 1 file", false, false, static_cast<double>(o.size)},
                                  {"upload 1 file", true, false, static_cast<double>(o.size)},
                                  {"download tree", false, true, treeBytes},
                                  {"upload tree", true, true, treeBytes}};
    // The order matters: figures below uses the same indexes, and the final ratio takes 0 as ours
    // and 1 as sftp.
    const char* sides[] = {"ours", "sftp", "curl"};
    std::printf("\n%-16s %-5s %10s %12s %12s\n", "transfer", "side", "seconds", "throughput", "peak RSS");

    // One run of one side: the result checked byte for byte, then synced.
    auto runOnce = [&](const char* side, const Transfer& t) {
        const std::string target = work + "/in";
        // Both targets are emptied before each run, so files left by an earlier one cannot pass
        // the comparison. sftp also needs "tree" to be absent, or it would put the copy inside it
        // as "tree/tree".
        RemoveAll(target);
        mkdir(target.c_str(), 0777);
        chown(target.c_str(), account.uid, account.gid);
        const std::string remoteUp = root + "/up";
        RemoveAll(remoteUp);
        mkdir(remoteUp.c_str(), 0755);
        // The server writes uploads as the login account, so that account must own the folder.
        chown(remoteUp.c_str(), account.uid, account.gid);
        const std::string log = work + "/" + side + ".log";
        RunResult r;
        if (std::strcmp(side, "ours") == 0) {
            ClientJob job;
            job.port = peer.Port();
            job.user = peer.User();
            job.password = peer.Password();
            // Gives our client a state folder of its own with the host key already in it, so the
            // run does not touch the user's files.
            job.stateDir = work + "/state";
            mkdir(job.stateDir.c_str(), 0700);
            mkdir((job.stateDir + "/data").c_str(), 0700);
            mkdir((job.stateDir + "/data/Tarvo FTP").c_str(), 0700);
            tarvo::test::WriteTextFile(job.stateDir + "/data/Tarvo FTP/known_hosts", hostLine, 0600);
            job.upload = t.upload;
            job.folder = t.tree;
            // Relative names here; the two tools get full paths below root.
            job.remoteName = t.upload ? (t.tree ? "up/tree" : "up/big.bin") : (t.tree ? "tree" : "big.bin");
            job.localFolder = target;
            job.localPath = t.tree ? work + "/tree" : work + "/big.bin";
            // A tree has no single size to announce, so it is given as 0.
            job.size = t.tree ? 0 : o.size;
            job.logFile = log;
            job.timeoutSeconds = 1800;
            job.makeClient = [] { return std::unique_ptr<ROzoClient>(new SCFtpClient()); };
            r = RunClientJob(job);
        } else if (std::strcmp(side, "sftp") == 0) {
            std::string batch;
            if (t.upload)
                batch = t.tree ? "put -r " + work + "/tree " + remoteUp + "/tree\n"
                               : "put " + work + "/big.bin " + remoteUp + "/big.bin\n";
            else
                batch = t.tree ? "get -r " + root + "/tree " + target + "/tree\n"
                               : "get " + root + "/big.bin " + target + "/big.bin\n";
            // With -b, sftp stops at the first failing command and exits with an error, so a
            // partial transfer is not taken for success.
            tarvo::test::WriteTextFile(work + "/batch", batch, 0600);
            // BatchMode makes sftp fail where it would otherwise wait for a prompt, and
            // IdentitiesOnly keeps it from offering keys held by an agent.
            r = RunProgramTimed({sftpProgram, "-q", "-b", work + "/batch", "-P", std::to_string(peer.Port()),
                                 "-i", key, "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o",
                                 "UserKnownHostsFile=" + work + "/known_hosts", "-o",
                                 "StrictHostKeyChecking=yes", peer.User() + "@127.0.0.1"},
                                log, 1800);
        } else {
            // The colon after the user name gives an empty password; without it curl would stop to
            // ask for one.
            std::vector<std::string> args = {curlProgram, "-sS", "--fail",   "-u",         peer.User() + ":",
                                             "--key",     key,   "--pubkey", key + ".pub", "--hostpubsha256",
                                             curlHostSha};
            if (t.tree) {
                // Lets curl create missing folders: the first option for those on the server, the
                // second for local ones named by -o.
                args.push_back(t.upload ? "--ftp-create-dirs" : "--create-dirs");
                // All files go into one command, so curl is started once for the tree and can
                // reuse its connection, instead of paying for a login per file.
                for (const std::string& rel : t.upload ? localTreeFiles : treeFiles) {
                    if (t.upload) {
                        args.insert(args.end(), {"-T", work + "/" + rel, url + remoteUp + "/" + rel});
                    } else {
                        args.insert(args.end(), {url + root + "/" + rel, "-o", target + "/" + rel});
                    }
                }
            } else if (t.upload) {
                args.insert(args.end(), {"-T", work + "/big.bin", url + remoteUp + "/big.bin"});
            } else {
                args.insert(args.end(), {url + root + "/big.bin", "-o", target + "/big.bin"});
            }
            r = RunProgramTimed(args, log, 1800);
        }
        // The comparison and the sync come after the process has ended, so neither counts towards
        // its time.
        if (r.ok) {
            std::string differs;
            bool same = false;
            if (t.upload)
                same = t.tree ? SameTree(work + "/tree", remoteUp + "/tree", &differs)
                              : SameFileContent(work + "/big.bin", remoteUp + "/big.bin", &differs);
            else
                same = t.tree ? SameTree(root + "/tree", target + "/tree", &differs)
                              : SameFileContent(root + "/big.bin", target + "/big.bin", &differs);
            // Replaces the whole result, so the time of a wrong transfer is dropped along with its
            // success.
            if (!same) r = RunResult{false, "result differs: " + differs};
        }
        sync();
        return r;
    };

    // Rounds interleave the sides, each round starting with the next side, so
    // that a change of the machine's load weighs on all of them alike.
    for (const Transfer& t : transfers) {
        Figures figures[3];
        for (int round = 0; round < o.rounds && !StopRequested(); ++round) {
            for (int k = 0; k < 3 && !StopRequested(); ++k) {
                // Rotates the starting side: round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round
                // 2 runs 2, 0, 1.
                const int s = (round + k) % 3;
                if (!figures[s].error.empty()) continue;
                const RunResult r = runOnce(sides[s], t);
                if (!r.ok) {
                    figures[s].error = r.error;
                    continue;
                }
                figures[s].seconds.push_back(r.seconds);
                // Memory keeps the highest value of all rounds, while time uses the median.
                figures[s].peakKiB = std::max(figures[s].peakKiB, r.maxRssKiB);
            }
        }
        for (int s = 0; s < 3; ++s) {
            if (!figures[s].error.empty()) {
                std::printf("%-16s %-5s failed: %s\n", t.name, sides[s], figures[s].error.c_str());
            } else if (!figures[s].seconds.empty()) {
                const double median = figures[s].Median();
                // Decimal megabytes: 1 GiB in 4 s is 1073741824 / 4 / 1e6, shown as 268.4 MB/s.
                std::printf("%-16s %-5s %10.2f %9.1f MB/s %9ld KiB\n", t.name, sides[s], median,
                            t.bytes / median / 1e6, figures[s].peakKiB);
            }
        }
        const double oursMedian = figures[0].Median(), sftpMedian = figures[1].Median();
        // Both sides move the same bytes, so the throughput ratio is the inverse of the times:
        // sftp at 6 s and ours at 4 s give 1.50.
        if (oursMedian > 0 && sftpMedian > 0)
            std::printf("%-16s ours / sftp throughput: %.2f\n", t.name, sftpMedian / oursMedian);
        std::fflush(stdout);
    }
    // A stop request only ends the loops, so an interrupted run also gets here, stops the server
    // and clears up.
    peer.Stop();
    if (o.keep)
        std::printf("\nwork folder kept: %s\n", work.c_str());
    else
        RemoveAll(work);
    return 0;
}
