// Observed-folder benchmark: 1,000 files of 1 to 64 KiB are copied into an
// observed folder with one vsftpd server on loopback. From the end of the
// copy it times the last upload finished, beside `lftp -e 'mirror -R'` of
// the same folder started at the same moment (one lftp connection; the
// queue runs 4 parallel tasks), in one run, over several rounds. Prints the
// times, the ratio (lftp time / ours: 1.0 or more is at least as fast) and
// our process's peak memory. Every uploaded file is compared byte for byte.
//
// Not a test; run by hand (root: the test server):
//   build-rel/bench/tarvo_bench_observed [--files 1000] [--rounds 3]
#include <QApplication>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <thread>

#include "BenchUtil.h"
#include "EngineBridges.h"
#include "FtpPeer.h"
#include "ftp/FtpTls.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "services/NSheetHost.h"
#include "transfers/NClient.h"
#include "transfers/NMTM.h"
#include "transfers/NObservedFolders.h"

using namespace tarvo;
using namespace tarvo::bench;

namespace {

// Fixed retry settings for the engine, with a delay of 0 so that no configured pause enters the
// measured time.
class Provider : public IEngineProvider {
public:
    int ConnRetry() const override { return 1; }
    int ConnRetryDelay() const override { return 0; }
};

// Answers each dialog at once, before the call returns, so an unattended run cannot hang on one.
// All three methods give the same answer, 2, with empty texts where texts are wanted; a question
// is also printed to stderr, where it helps to explain a failed round.
class NoSheets : public NSheetHost {
public:
    bool IsSheetShown() const override { return false; }
    void ShowQuestion(const std::string& text, uint32_t, int, std::function<void(int)> done,
                      const std::string&, const std::string&) override
    {
        std::fprintf(stderr, "question: %s\n", text.c_str());
        done(2);
    }
    void ShowValuePrompt(const std::string&, bool, std::function<void(int, const std::string&)> done) override
    {
        done(2, "");
    }
    void ShowLogin(const std::string&, const std::string&, const std::string&,
                   std::function<void(int, const std::string&, const std::string&, bool)> done) override
    {
        done(2, "", "", false);
    }
};

// Used for the lftp script, which holds the login, hence the mode 0600. Each round overwrites the
// same path. The close comes first, so the text has left the stream's buffer before the mode
// changes.
void WritePrivate(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    ::chmod(path.c_str(), 0600);
}

// A file that cannot be opened gives an empty string. For an uploaded file that counts as a
// difference in main, because the source files have at least 1024 bytes.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Linux gives ru_maxrss in KiB. The figure is the peak since the process began, over all rounds,
// and RUSAGE_SELF leaves child processes such as lftp out.
long PeakRssKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// When the log's entries reached each state, seconds from the end of the
// copy: where our time goes.
class Timeline {
public:
    // Counts the whole log anew on each call and relies on the status values rising along an
    // entry's way: a finished entry is also counted as queued. A status beyond OF_LOG_FINISHED
    // counts as ended too, so reaching the full count says that the waiting is over; whether the
    // contents arrived is settled by the comparison in main.
    void Look(const std::deque<NOFLogFile>& log, size_t files, double now)
    {
        size_t queued = 0, ended = 0;
        for (const NOFLogFile& entry : log) {
            queued += entry.iStatus >= OF_LOG_UPLOADING;
            ended += entry.iStatus >= OF_LOG_FINISHED;
        }
        iEnded = ended;
        Mark(iFirstLogged, !log.empty(), now);
        Mark(iAllLogged, log.size() >= files, now);
        Mark(iAllQueued, queued >= files, now);
        Mark(iFirstEnded, ended > 0, now);
    }
    bool Ended(size_t files) const { return iEnded >= files; }
    void Print(int round) const
    {
        std::fprintf(
            stderr,
            "round %d: first logged %.3f s, all logged %.3f s, all queued %.3f s, first upload %.3f s\n",
            round, iFirstLogged, iAllLogged, iAllQueued, iFirstEnded);
    }

private:
    // Keeps the first time a state was seen; later calls change nothing. The time is that of the
    // look, not of the event, so it is as fine as main's loop is quick. A state never reached
    // stays at -1 and is printed so.
    static void Mark(double& when, bool reached, double now)
    {
        if (reached && when < 0) when = now;
    }
    size_t iEnded = 0;
    double iFirstLogged = -1, iAllLogged = -1, iAllQueued = -1, iFirstEnded = -1;
};

} // namespace

int main(int argc, char** argv)
{
    int files = 1000, rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--files") files = std::max(1, std::atoi(argv[i + 1]));
        if (flag == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const std::string lftp = test::FindProgram("lftp");
    std::string why;
    if (lftp.empty() || !test::FtpPeer::Available(test::FtpPeerKind::Vsftpd, &why)) {
        std::fprintf(stderr, "Needs root, vsftpd and lftp. %s\n", why.c_str());
        return 2;
    }
    test::TempDir work{"tarvo-bench-observed"};
    for (const char* sub : {"config", "data", "cache"})
        ::mkdir((work.File(sub)).c_str(), 0700);
    // These must be set before QApplication and the first use of settings, so that the run keeps
    // its files in the temporary folder, apart from the user's own, and needs no display.
    setenv("XDG_CONFIG_HOME", work.File("config").c_str(), 1);
    setenv("XDG_DATA_HOME", work.File("data").c_str(), 1);
    setenv("XDG_CACHE_HOME", work.File("cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to these, so they have to live as long as app. The benchmark's
    // own flags are not passed on to Qt.
    int qtArgc = 1;
    char name[] = "tarvo_bench_observed";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    foundation::HeadlessDispatcher dispatcher;
    dispatcher.BindToCurrentThread();
    foundation::MainDispatcher::Install(&dispatcher);
    Provider provider;
    InstallEngineProvider(&provider);
    CTlsApprovals::SetStorePath(work.File("TrustedCertificates"));
    foundation::UserDefaults::Standard().SetBool("notifTransfer2", false);

    test::FtpPeer ftp(test::FtpPeerKind::Vsftpd);
    test::FtpPeerOptions options;
    options.passivePortCount = 60;
    if (!ftp.Start(options)) {
        std::fprintf(stderr, "vsftpd: %s\n", ftp.Error().c_str());
        return 2;
    }
    // The source files, made once.
    const std::string source = work.File("source");
    ::mkdir(source.c_str(), 0755);
    // The fixed seed gives the same sizes and contents in each run.
    std::mt19937 random(7);
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i) {
        names.push_back("f" + std::to_string(i) + ".dat");
        // From 1024 to 65535 bytes: the remainder is at most 64511.
        std::string text((1024 + random() % (63 * 1024)), '\0');
        for (char& c : text)
            c = static_cast<char>(random());
        test::WriteTextFile(source + "/" + names.back(), text);
    }

    // Declared before queue and so destroyed after it, as the queue is given a pointer to it.
    NoSheets sheets;
    NMTM queue;
    queue.SetSheetHost(&sheets);
    queue.SetMaxNumberOfTasks(4);
    foundation::SecretStore secrets{{foundation::SecretStore::Mode::FileOnly, work.File("secrets"), {}}};

    std::printf(
        "| round | files | ours (end of copy to last upload) | lftp mirror -R | ratio (lftp / ours) |\n"
        "|---|---|---|---|---|\n");
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        const std::string watched = work.File("watched" + std::to_string(round));
        ::mkdir(watched.c_str(), 0755);
        const std::string ours = "/ours" + std::to_string(round);
        const std::string theirs = "/lftp" + std::to_string(round);
        ftp.MakeDir(ours.substr(1));
        // Each round has its own observer, data file and watched folder, so entries logged in an
        // earlier round cannot count as done in this one.
        NObservedFolders folders(
            {&queue, work.File("ObservedFolders" + std::to_string(round) + ".dat"), &secrets});
        queue.SetObservedFolders(&folders);
        NObsFolder* folder = folders.AddFolder(watched);
        NObsFolderServer server;
        CServerInfo record;
        record.iAddr = ("127.0.0.1:" + std::to_string(ftp.Port())).c_str();
        record.iUser = ftp.User().c_str();
        record.iPass = ftp.Password().c_str();
        record.iProtocol = PROTOCOL_FTP;
        server.SetCServerInfo(&record);
        server.iPath = ours;
        server.ValuesToCServer();
        // The record is filled in completely before it is added, and the folder has its server
        // before SetActive starts the observing.
        folder->iServers.push_back(server);
        folders.SetActive(true);

        // The files arrive while the folder is already observed; the clock starts once the last
        // one is written.
        for (const std::string& file : names)
            test::WriteTextFile(watched + "/" + file, ReadAll(source + "/" + file));
        const double start = NowSeconds();
        const std::string script = work.File("mirror.lftp");
        // With cmd:fail-exit a failed command ends lftp with an error instead of going on to the
        // next, so a broken mirror is not timed as a success. A script file keeps the password off
        // the command line, where the process list would show it.
        WritePrivate(script,
                     "set cmd:fail-exit yes\nset ftp:ssl-allow no\nset ftp:passive-mode yes\nopen -p " +
                         std::to_string(ftp.Port()) + " 127.0.0.1\nuser \"" + ftp.User() + "\" \"" +
                         ftp.Password() + "\"\nmirror -R \"" + watched + "\" \"" + theirs + "\"\n");
        RunResult other;
        // RunProgramTimed blocks until lftp ends, while this thread has to go on driving our side,
        // hence the thread. other needs no lock: it is read only after the join.
        std::thread mirror([&] {
            other = RunProgramTimed({lftp, "-f", script}, work.File("lftp.log"), 3600);
        });
        double oursSeconds = -1;
        Timeline timeline;
        // Does more than test: each call also feeds the timeline. Until the folder has a scanner
        // there is no log to look at, and the answer is false.
        auto done = [&] {
            NFolderScanner* scanner = folders.FolderWatcher().ScannerForFolder(watched);
            if (scanner == nullptr) return false;
            timeline.Look(scanner->iLogTable(), names.size(), NowSeconds() - start);
            return timeline.Ended(names.size());
        };
        // Our uploads advance on this thread, through both the dispatcher and Qt's event loop, so
        // each turn serves both. Half an hour without an end gives the round up.
        while (!done() && NowSeconds() - start < 1800) {
            dispatcher.RunPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        // After a timeout the value stays at -1, which the table shows as "failed" and the ratio
        // leaves out.
        if (done()) oursSeconds = NowSeconds() - start;
        timeline.Print(round);
        mirror.join();
        // Counts both sides together, so one file missing from both uploads adds 2.
        int wrong = 0;
        for (const std::string& file : names) {
            const std::string original = ReadAll(source + "/" + file);
            wrong += ftp.ReadFile(ours.substr(1) + "/" + file) != original;
            wrong += ftp.ReadFile(theirs.substr(1) + "/" + file) != original;
        }
        // lftp at 3 s and ours at 2 s give 1.50. A ratio of 0 marks a round where either side
        // failed, and it stays out of the median.
        const double ratio = oursSeconds > 0 && other.ok ? other.seconds / oursSeconds : 0;
        if (ratio > 0) ratios.push_back(ratio);
        // The times are cut to five characters, not rounded: 12.345678 is shown as 12.34.
        std::printf("| %d | %d | %s | %s | %.2f |%s\n", round, files,
                    oursSeconds > 0 ? (std::to_string(oursSeconds).substr(0, 5) + " s").c_str() : "failed",
                    other.ok ? (std::to_string(other.seconds).substr(0, 5) + " s").c_str()
                             : other.error.c_str(),
                    ratio, wrong ? (" " + std::to_string(wrong) + " files differ").c_str() : "");
        std::fflush(stdout);
        // folders ends with this round while queue lives on, so the observing stops and the queue
        // drops its pointer first. RemoveAll then clears the tasks before the next round.
        folders.SetActive(false);
        queue.SetObservedFolders(nullptr);
        queue.RemoveAll();
    }
    std::sort(ratios.begin(), ratios.end());
    // With an even number of ratios this is the upper of the two middle ones.
    std::printf("\nmedian ratio %.2f; our peak resident memory %ld KiB\n",
                ratios.empty() ? 0.0 : ratios[ratios.size() / 2], PeakRssKiB());
    // Called while the queue and the dispatcher still exist, as both are destroyed only when main
    // returns.
    NClient::DeletePendingNow();
    return 0;
}
