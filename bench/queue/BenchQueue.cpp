// Queue benchmark: a tree of small files and one large file downloaded
// through the transfer queue (NMTM: grouping, parallel tasks on pooled
// clients) with 1, 4 and 8 parallel tasks, beside lftp's
// "mirror --parallel=N" of the same folder, against a vsftpd and an sshd on
// loopback, in one run. Prints times, the ratio (lftp time / our time, so
// 1.0 or more means at least as fast) and our process's peak memory.
//
// Not a test; run by hand (root: the test servers):
//   build-rel/bench/tarvo_bench_queue [--size 1G] [--files 2000] [--tasks 1,4,8] [--rounds 1]
//       [--server vsftpd|sshd] [--transfer tree|big] [--keep]
#include <QApplication>
#include <QCoreApplication>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchUtil.h"
#include "CServerInfo.h"
#include "EngineBridges.h"
#include "FileInfoClass.h"
#include "FtpPeer.h"
#include "ftp/FtpTls.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "PeerUtil.h"
#include "SshPeer.h"
#include "UserDefaults.h"
#include "services/NSheetHost.h"
#include "sftp/SCFtpClient.h"
#include "transfers/NClient.h"
#include "transfers/NMTM.h"

using namespace tarvo;
using namespace tarvo::bench;

namespace {

// Defaults for a run without flags; ParseOptions overwrites what the command line names. The
// default size of 1ull << 30 is 1,073,741,824 bytes, and giving --tasks replaces the whole list
// rather than adding to it.
struct Options {
    uint64_t size = 1ull << 30;
    int files = 2000;
    std::vector<int> tasks = {1, 4, 8};
    int rounds = 1;
    bool keep = false;    // keep the work folder with the logs
    std::string server;   // only this server's rows ("vsftpd" or "sshd"); empty: both
    std::string transfer; // only "tree" or "big"; empty: both
};

// Questions of a benchmark run: host keys accepted, targets are fresh.
class AcceptingSheets : public NSheetHost {
public:
    bool IsSheetShown() const override { return false; }
    void ShowQuestion(const std::string& text, uint32_t, int, std::function<void(int)> done,
                      const std::string&, const std::string&) override
    {
        std::fprintf(stderr, "question: %s\n", text.c_str());
        // The answer depends on the text alone: a question that mentions SHA256 gets 1, any other
        // gets 4. The callback runs before this method returns, so nothing waits for a person.
        done(text.find("SHA256") != std::string::npos ? 1 : 4);
    }
    void ShowValuePrompt(const std::string&, bool, std::function<void(int, const std::string&)> done) override
    {
        // Answers at once with code 2 and no text; a prompt left open would hold its row until the
        // run's time limit.
        done(2, "");
    }
    void ShowLogin(const std::string&, const std::string&, const std::string&,
                   std::function<void(int, const std::string&, const std::string&, bool)> done) override
    {
        done(2, "", "", false);
    }
};

class Provider : public IEngineProvider {
public:
    int ConnRetry() const override { return 1; }
    int ConnRetryDelay() const override { return 0; }
};

// Input of one queue run. The lambda runOurs in main fills it before the fork, so the child reads
// its own copy of the memory and nothing has to be passed over. Either the folders or the file is
// set, not both.
struct Job {
    CServerInfo server;
    std::string remoteFolder;         // holds the items
    std::vector<std::string> folders; // folder items (empty: the one file)
    std::string file;                 // the file item
    uint64_t fileSize = 0;
    std::string localFolder;
    std::string stateDir;
    std::string knownHosts; // the known-hosts file's lines (SFTP): the server is known
    int tasks = 1;
};

// One side's runs of a row: the times of the good ones, the first failure.
struct Side {
    std::vector<double> seconds;
    std::string failure;
    long maxRssKiB = 0;

    // Takes one run's result. The time counts only when the caller found the run good and the
    // downloaded data equal to the source. Later failures don't replace the first one's text,
    // while peak memory is taken from failed runs too.
    void Add(const RunResult& r, bool same, const std::string& why)
    {
        if (same)
            seconds.push_back(r.seconds);
        else if (failure.empty())
            failure = why.empty() ? "failed" : why;
        maxRssKiB = std::max(maxRssKiB, r.maxRssKiB);
    }
    // One failed round spoils the row, even when other rounds left times behind.
    bool Good() const { return !seconds.empty() && failure.empty(); }
    // Needs at least one time, which callers ensure by asking Good() first. For an even count it
    // takes the upper of the two middle values: of 1, 2, 3 and 4 seconds, index 4 / 2 = 2 gives 3.
    double Median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    std::string Cell() const
    {
        char text[160];
        if (Good())
            std::snprintf(text, sizeof text, "%.2f s", Median());
        else
            std::snprintf(text, sizeof text, "failed: %s", failure.c_str());
        return text;
    }
};

// The child's work: the queue downloads the job's items. Exit code 0 when
// every row finished.
int RunQueueInChild(const Job& job)
{
    for (const char* sub : {"config", "data", "cache"})
        mkdir((job.stateDir + "/" + sub).c_str(), 0700);
    // The environment has to be in place before QApplication is built, which reads the platform
    // name then. The last argument 1 replaces inherited values, so the run works with the job's
    // own folders instead of the user's.
    setenv("XDG_CONFIG_HOME", (job.stateDir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (job.stateDir + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (job.stateDir + "/cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    // QApplication keeps references to argc and argv, so these locals must live as long as app
    // does. The name is an array because argv needs writable text.
    char name[] = "tarvo_bench_queue";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    foundation::HeadlessDispatcher dispatcher;
    dispatcher.BindToCurrentThread();
    foundation::MainDispatcher::Install(&dispatcher);
    Provider provider;
    InstallEngineProvider(&provider);
    CTlsApprovals::SetStorePath(job.stateDir + "/TrustedCertificates");
    SCFtpClient::SetKnownHostsPath(job.stateDir + "/known_hosts");
    // Has to be written before the queue opens its first connection. FTP jobs carry no lines and
    // get no file.
    if (!job.knownHosts.empty()) test::WriteTextFile(job.stateDir + "/known_hosts", job.knownHosts, 0600);
    foundation::UserDefaults::Standard().SetBool("notifTransfer2", false);

    AcceptingSheets sheets;
    // Held by pointer so that it can be destroyed by hand below, while the sheets and the
    // dispatcher it works with still exist.
    auto queue = std::make_unique<NMTM>();
    queue->SetSheetHost(&sheets);
    queue->SetMaxNumberOfTasks(job.tasks);

    // The first entry is not an item to download: it carries the remote folder as its name and the
    // local folder as its path. The items follow it, folders with size 0 and the folder attribute,
    // the single file with its real size.
    CFileInfoList list;
    auto base = std::make_unique<FileInfoClass>();
    base->iName = job.remoteFolder.c_str();
    base->SetPath(job.localFolder.c_str());
    base->iSize = 2;
    list.Add(std::move(base));
    for (const std::string& folder : job.folders)
        list.Add(std::make_unique<FileInfoClass>(folder.c_str(), 0, WENX_ATTR_FOLDER,
                                                 PStringCreateWithUTF8(folder), UTCDateTime{}, nullptr,
                                                 nullptr));
    if (!job.file.empty())
        list.Add(std::make_unique<FileInfoClass>(job.file.c_str(), job.fileSize, 0,
                                                 PStringCreateWithUTF8(job.file), UTCDateTime{}, nullptr,
                                                 nullptr));
    auto rows = queue->AddTasks(ITransferManager::kDownload, list, job.server, job.remoteFolder,
                                job.localFolder, nullptr);
    if (!rows || rows->empty()) {
        std::fprintf(stderr, "the queue made no rows\n");
        return 2;
    }
    queue->StartAddedTasks(*rows);
    // Final covers rows that failed as well, otherwise one bad row would keep the loop below
    // running. Whether the rows succeeded is counted after the loop.
    auto allFinal = [&] {
        for (NMTMRow* row : *rows)
            if (!IsFinalRowState(row->State())) return false;
        return true;
    };
    // With TARVO_BENCH_SAMPLE set, whatever its value, the loop writes the row states to stderr
    // about every 0.1 s; RunQueue has pointed stderr at the run's log.
    const bool sample = std::getenv("TARVO_BENCH_SAMPLE") != nullptr;
    const double t0 = NowSeconds();
    double nextSample = 0;
    while (!allFinal() && !StopRequested()) {
        if (sample && NowSeconds() - t0 >= nextSample) {
            // Advances by a fixed step, not from the current time. After a pass that took 0.35 s,
            // the next few passes each print a line until the schedule has caught up.
            nextSample += 0.1;
            std::string states;
            for (NMTMRow* row : *rows)
                states += std::to_string(row->State()) + " ";
            std::fprintf(stderr, "[%6.2f] active %d pool %d states %s\n", NowSeconds() - t0,
                         queue->CountActiveTasks(), queue->CM()->Count(), states.c_str());
        }
        // This thread must serve both the dispatcher's queue and Qt's events, or the transfers'
        // callbacks would not arrive. The 1 ms sleep comes only when the dispatcher had nothing to
        // run, so an idle loop doesn't take a processor from the transfers being timed.
        const int ran = dispatcher.RunPending();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (ran == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int failed = 0;
    // After a stop request the rows that were still under way land here too, so an interrupted run
    // counts as failed.
    for (NMTMRow* row : *rows)
        if (row->State() != MTM_ROW_FINISHED) {
            std::fprintf(stderr, "row %s ended in state %d\n%s\n", row->pFileName.toUtf8().constData(),
                         row->State(), row->iTrace.c_str());
            ++failed;
        }
    // The order matters: the queue goes first, then the clients still waiting to be deleted, and
    // only then is the dispatcher uninstalled. The dispatcher is a local of this function, so the
    // global pointer must be cleared before it returns.
    queue.reset();
    NClient::DeletePendingNow();
    foundation::MainDispatcher::Install(nullptr);
    // The child's exit codes: 0 when all rows finished, 2 when the queue made no rows, 3 when at
    // least one row did not finish.
    return failed == 0 ? 0 : 3;
}

// Runs the job in a forked child, so the environment, the QApplication and the installed globals
// of one run cannot leak into the next. The parent builds no QApplication itself, which keeps the
// fork clear of Qt's state.
RunResult RunQueue(const Job& job, const std::string& log)
{
    RunResult result;
    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    // Taken before the fork, so our side's time includes starting the process, building the
    // application and connecting, not just the transfer.
    const double start = NowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // _exit skips the exit handlers copied from the parent, and the child doesn't return into
        // main, whose loop and test servers belong to the parent.
        _exit(RunQueueInChild(job));
    }
    if (pid < 0) {
        result.error = "fork failed";
        return result;
    }
    // The limit of 3600 is the same one the lftp run gets.
    const int code = WaitChild(pid, start, 3600, &result);
    result.ok = code == 0;
    // An error already set by WaitChild is kept. Otherwise the text joins the exit code and the
    // log's last line, so a run with an unfinished row starts with "exit 3: ".
    if (!result.ok && result.error.empty())
        result.error = "exit " + std::to_string(code) + ": " + LastLineOf(log);
    return result;
}

// Names of the direct subfolders, without hidden ones, in the order readdir gives them. They
// become the queue's folder items. A root that can't be opened gives an empty list.
std::vector<std::string> FoldersOf(const std::string& root)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(root.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.' && e->d_type == DT_DIR) names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

// Returns false for an unknown flag, an unreadable size, or counts that leave nothing to run; main
// then prints the usage text.
bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null for the last argument. A flag that needs a value then fails its own test and falls
        // through to the final else, which rejects the command line.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--size" && v != nullptr) {
            if (!ParseByteCount(v, &o->size)) return false;
            ++i;
        } else if (a == "--keep") {
            o->keep = true;
        } else if (a == "--rounds" && v != nullptr) {
            o->rounds = std::atoi(v);
            ++i;
        } else if (a == "--server" && v != nullptr) {
            o->server = v;
            ++i;
        } else if (a == "--transfer" && v != nullptr) {
            o->transfer = v;
            ++i;
        } else if (a == "--files" && v != nullptr) {
            o->files = std::atoi(v);
            ++i;
        } else if (a == "--tasks" && v != nullptr) {
            o->tasks.clear();
            // Cuts one number off the front in each pass: "1,4,8" gives 1 and leaves "4,8", then 4
            // and "8". Without a comma the rest is taken whole and the text becomes empty, which
            // ends the loop.
            for (std::string s = v; !s.empty();) {
                const size_t comma = s.find(',');
                o->tasks.push_back(std::atoi(s.substr(0, comma).c_str()));
                s = comma == std::string::npos ? "" : s.substr(comma + 1);
            }
            ++i;
        } else {
            return false;
        }
    }
    return o->files > 0 && o->rounds > 0 && !o->tasks.empty();
}

// For the lftp script, which holds the server's password. The mode is narrowed before the text is
// written, so the content is not readable by others even for a moment.
void WritePrivate(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    fchmod(fileno(f), 0600);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

} // namespace

// Starts both servers, makes the data, then prints one table row for each chosen server, transfer
// and task count. Returns 2 for a bad command line and 1 when the setup fails. A failed transfer
// shows only in its table cell; the exit code stays 0.
int main(int argc, char** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        std::fprintf(stderr, "usage: tarvo_bench_queue [--size 1G] [--files 2000] [--tasks 1,4,8]\n"
                             "       [--rounds 1] [--server vsftpd|sshd] [--transfer tree|big] [--keep]\n"
                             "Needs root (the test servers), vsftpd, sshd and lftp.\n");
        return 2;
    }
    // Comes before any fork, so the queue's child, which polls StopRequested in its own loop,
    // inherits the handlers.
    InstallStopHandlers();
    std::string why;
    if (!test::FtpPeer::Available(test::FtpPeerKind::Vsftpd, &why) || !test::SshPeer::Available(&why)) {
        std::fprintf(stderr, "cannot run: %s\n", why.c_str());
        return 1;
    }
    // An empty path doesn't end the benchmark: our side is still measured, and lftp's cells say
    // that it is not installed.
    const std::string lftp = test::FindProgram("lftp");
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/tarvo-bench-queue.XXXXXX";
    const char* tmp = mkdtemp(pattern);
    if (tmp == nullptr) return 1;
    const std::string work = tmp;
    test::FtpPeer ftp(test::FtpPeerKind::Vsftpd);
    test::FtpPeerOptions ftpOptions;
    ftpOptions.passivePortCount = 60;
    test::SshPeer ssh;
    if (!ftp.Start(ftpOptions) || !ssh.Start()) {
        std::fprintf(stderr, "servers did not start: %s %s\n", ftp.Error().c_str(), ssh.Error().c_str());
        return 1;
    }
    std::printf("Queue benchmark (%s build), %d small files and a %s file, tasks:", TARVO_BENCH_BUILD_TYPE,
                o.files, FormatBytes(static_cast<double>(o.size)).c_str());
    for (int n : o.tasks)
        std::printf(" %d", n);
    std::printf("\n  load average at start: ");
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {0};
        if (std::fgets(line, sizeof line, f) != nullptr) std::printf("%s", line);
        std::fclose(f);
    }

    struct Server {
        const char* name;
        // The same folder seen from two sides: root is its path on this machine, where the data is
        // made and compared, and remoteRoot is the path a client has to ask for. They differ for
        // vsftpd, which shows the folder as "/", and agree for sshd.
        std::string root, remoteRoot;
        CServerInfo record;
        std::string lftpOpen;
        std::string knownHosts;
    };
    std::vector<Server> servers(2);
    servers[0].name = "vsftpd";
    servers[0].root = ftp.RootDir();
    servers[0].remoteRoot = "/";
    servers[0].record.iAddr = ("127.0.0.1:" + std::to_string(ftp.Port())).c_str();
    servers[0].record.iProtocol = PROTOCOL_FTP;
    servers[0].lftpOpen = "set ftp:ssl-allow no\nset ftp:passive-mode yes\nopen -p " +
                          std::to_string(ftp.Port()) + " 127.0.0.1\nuser \"" + ftp.User() + "\" \"" +
                          ftp.Password() + "\"\n";
    servers[1].name = "sshd";
    servers[1].root = ssh.RootDir();
    servers[1].remoteRoot = ssh.RootDir();
    servers[1].record.iAddr = ("127.0.0.1:" + std::to_string(ssh.Port())).c_str();
    servers[1].record.iProtocol = PROTOCOL_SFTP;
    // Our client checks the host key against a known-hosts file that already
    // has it, as after a first connection (lftp's ssh checks none).
    servers[1].knownHosts = "[127.0.0.1]:" + std::to_string(ssh.Port()) + " " + ssh.HostPublicKey() + "\n";
    servers[1].lftpOpen = "set sftp:auto-confirm yes\nset sftp:connect-program \"ssh -a -x -o "
                          "UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no\"\nopen -p " +
                          std::to_string(ssh.Port()) + " -u \"" + ssh.User() + "\",\"" + ssh.Password() +
                          "\" sftp://127.0.0.1\n";
    servers[0].record.iUser = ftp.User().c_str();
    servers[0].record.iPass = ftp.Password().c_str();
    servers[1].record.iUser = ssh.User().c_str();
    servers[1].record.iPass = ssh.Password().c_str();
    for (Server& s : servers) {
        if (!o.server.empty() && o.server != s.name) continue;
        // The data: a tree of small files in folders of 100, and the large file.
        mkdir((s.root + "/big").c_str(), 0755);
        if (MakeSmallFileTree(s.root + "/tree", o.files, &why) < 0 ||
            !WriteDataFile(s.root + "/big/big.bin", o.size, 7, &why)) {
            std::fprintf(stderr, "data: %s\n", why.c_str());
            return 1;
        }
        // The data was just made by this process, which runs as root. It is handed to the owner of
        // the server's root folder so that the account serving it can read it.
        struct stat owner;
        stat(s.root.c_str(), &owner);
        ChownTree(s.root + "/tree", owner.st_uid, owner.st_gid);
        ChownTree(s.root + "/big", owner.st_uid, owner.st_gid);
    }

    std::printf("\n| server | transfer | tasks | ours | lftp mirror | ratio (lftp time / ours) | our peak "
                "memory |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    int runs = 0;
    for (Server& s : servers) {
        if (!o.server.empty() && o.server != s.name) continue;
        for (int big = 0; big < 2; ++big) {
            const std::string item = big ? "big" : "tree";
            if (!o.transfer.empty() && o.transfer != item) continue;
            for (int n : o.tasks) {
                // Leaves only the loop over task counts. The outer loops go on, but stop here
                // again at once, so no further rows are printed.
                if (StopRequested()) break;
                // Rounds alternate which side goes first; the row shows medians.
                Side ours, other;
                for (int round = 0; round < o.rounds && !StopRequested(); ++round) {
                    // Counts over the whole table, so each run has its own state folder and log.
                    // The two download folders, in contrast, are reused and emptied before each
                    // run.
                    ++runs;
                    const std::string tag = std::to_string(runs);
                    auto runOurs = [&] {
                        const std::string oursDir = work + "/ours";
                        // Emptying the target happens before the clock in RunQueue starts, so
                        // deleting the previous run's files is not part of the time.
                        RemoveAll(oursDir);
                        mkdir(oursDir.c_str(), 0755);
                        Job job;
                        job.server = s.record;
                        job.tasks = n;
                        job.stateDir = work + "/state" + tag;
                        job.knownHosts = s.knownHosts;
                        mkdir(job.stateDir.c_str(), 0700);
                        // Avoids a double slash: root "/" and item "tree" give "/tree", while any
                        // other root gets a slash in between.
                        job.remoteFolder = s.remoteRoot + (s.remoteRoot == "/" ? "" : "/") + item;
                        job.localFolder = oursDir + "/" + item;
                        mkdir(job.localFolder.c_str(), 0755);
                        if (big) {
                            job.file = "big.bin";
                            job.fileSize = o.size;
                        } else {
                            job.folders = FoldersOf(s.root + "/tree");
                        }
                        const RunResult r = RunQueue(job, work + "/ours-" + tag + ".log");
                        std::string why = r.error;
                        // SameTree runs only after a good run, outside the measured time. It
                        // writes its finding into why while the arguments are evaluated; Add takes
                        // why by reference and so sees the new text.
                        ours.Add(r, r.ok && SameTree(s.root + "/" + item, job.localFolder, &why), why);
                        // Writes the downloaded data to disk now, so that it doesn't slow down the
                        // side that runs next.
                        sync();
                    };
                    auto runLftp = [&] {
                        if (lftp.empty()) {
                            other.Add(RunResult{}, false, "lftp is not installed");
                            return;
                        }
                        const std::string otherDir = work + "/lftp";
                        RemoveAll(otherDir);
                        mkdir(otherDir.c_str(), 0755);
                        const std::string remoteFolder =
                            s.remoteRoot + (s.remoteRoot == "/" ? "" : "/") + item;
                        const std::string script = work + "/mirror.lftp";
                        // Written anew for each run, since the task count changes. With
                        // cmd:fail-exit lftp stops at the first failed command, so a failed login
                        // or mirror shows in its exit code. A script also keeps the password off
                        // the command line, where other processes could read it.
                        WritePrivate(script,
                                     "set cmd:fail-exit yes\nset net:max-retries 1\nset net:timeout 60\n" +
                                         s.lftpOpen + "mirror --parallel=" + std::to_string(n) + " \"" +
                                         remoteFolder + "\" \"" + otherDir + "/" + item + "\"\n");
                        const RunResult r =
                            RunProgramTimed({lftp, "-f", script}, work + "/lftp-" + tag + ".log", 3600);
                        std::string why = r.error;
                        other.Add(r, r.ok && SameTree(s.root + "/" + item, otherDir + "/" + item, &why), why);
                        sync();
                    };
                    if (round % 2 == 0) {
                        runOurs();
                        runLftp();
                    } else {
                        runLftp();
                        runOurs();
                    }
                }
                // Stays "-" unless both sides are good. Medians of 3.00 s for lftp and 2.00 s for
                // ours give 1.50. Testing Good() first also guards Median(), which needs a time.
                char ratio[32] = "-";
                if (ours.Good() && other.Good())
                    std::snprintf(ratio, sizeof ratio, "%.2f", other.Median() / ours.Median());
                // The temporary strings behind these c_str() calls live until the whole printf
                // statement ends, so the pointers are valid here, but must not be stored in
                // variables. The division drops the part below a full MiB.
                std::printf("| %s | %s | %d | %s | %s | %s | %ld MiB |\n", s.name,
                            big ? FormatBytes(static_cast<double>(o.size)).c_str()
                                : (std::to_string(o.files) + " files").c_str(),
                            n, ours.Cell().c_str(), other.Cell().c_str(), ratio, ours.maxRssKiB / 1024);
                // Shows the row at once when the output goes to a file or pipe, as the next one
                // may take long.
                std::fflush(stdout);
            }
        }
    }
    // Covers the logs, state folders and downloads; the source data lies in the servers' own root
    // folders, not here.
    if (o.keep)
        std::printf("work folder kept: %s\n", work.c_str());
    else
        RemoveAll(work);
    return 0;
}
