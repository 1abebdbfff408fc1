// Folder comparison benchmark: our comparison module on two trees of
// 100,000 files beside `diff -rq` (contents) and `rsync -n` (metadata).
// The sets of differing paths must match the peer's before a time counts.
// It also times the result's display in the outline, offscreen, against
// the comparison's own time in the same process.
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QPixmap>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchMerge.h"
#include "BenchUtil.h"
#include "PLDefaults.h"
#include "PallonModule.h"
#include "outline/NOutline.h"

using namespace tarvo::bench;

namespace {

using PathSet = std::set<std::string>;

// Generates two trees with known differences, has our module and the peer tools compare them, and
// accepts a result only when both path sets equal the expected one. The program starts itself
// again for our side: main first looks for the child modes, which run one comparison or display
// and write their findings to a list file that the parent reads back. Both sides are started
// through RunMeasured, so time and peak memory are taken alike. The list and log files are reused
// by every run, so each must be parsed before the next run starts. The display step needs the
// trees, so it comes before the merge benchmark, which removes them.
constexpr time_t kTime = 1700000000;
// Set at the start of main, before any child is started.
std::string gSelf; // this program, for the child runs

struct Options {
    int folders = 1000;
    int files = 100;
    int rounds = 3;
    std::string work;
    std::string what = "all"; // compare, merge or all
};

// Sets access and modification time to a whole second, without following a link. It has to come
// after the last write, which would move the date again.
void SetTime(const std::string& path, time_t t)
{
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure. The file is closed in either case, and an error from
    // close fails the call too.
    const bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return close(fd) == 0 && ok;
}

// Two trees; of every 100 files, one in each kind of difference: other
// bytes of the same size and date, another size, another date only, left
// only, and one more file on the right. Returns each kind's paths.
bool MakeTrees(const Options& o, PathSet* contents, PathSet* metadata)
{
    const std::string a = o.work + "/A", b = o.work + "/B";
    mkdir(a.c_str(), 0755);
    mkdir(b.c_str(), 0755);
    // The fixed seed gives the same sizes and bytes on each run, so results stay comparable.
    std::mt19937_64 random(42);
    for (int d = 0; d < o.folders; ++d) {
        char folder[32];
        snprintf(folder, sizeof folder, "d%04d", d);
        mkdir((a + "/" + folder).c_str(), 0755);
        mkdir((b + "/" + folder).c_str(), 0755);
        for (int f = 0; f < o.files; ++f) {
            char name[48];
            snprintf(name, sizeof name, "%s/f%03d", folder, f);
            // From 1024 to 16384 bytes.
            const size_t size = 1024 + random() % (15 * 1024 + 1);
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; i += 8) {
                const uint64_t r = random();
                // The last piece may be shorter than 8 bytes: with a size of 1030 the pass at 1024
                // copies 6.
                memcpy(&bytes[i], &r, std::min<size_t>(8, size - i));
            }
            if (!WriteBytes(a + "/" + name, bytes)) return false;
            SetTime(a + "/" + name, kTime);
            // Kinds 0 to 4 carry differences and the rest are equal. A folder of 100 files adds 4
            // paths to each set, so 1,000 folders give 4,000; with fewer than 5 files per folder
            // some kinds are missing.
            const int kind = f % 100;
            std::string other = bytes;
            time_t when = kTime;
            // XOR with a non-zero value is certain to change the byte, while size and date stay
            // equal. Only a comparison of contents can see it, so the path goes into that set
            // alone.
            if (kind == 0) other[size / 2] ^= 0x5a;
            if (kind == 1) other.push_back('+');
            if (kind == 2) when = kTime + 100;
            if (kind == 3) {
                // Left only: the loop moves on before the right file is written.
                contents->insert(name), metadata->insert(name);
                continue;
            }
            if (!WriteBytes(b + "/" + name, other)) return false;
            SetTime(b + "/" + name, when);
            if (kind == 0) contents->insert(name);
            if (kind == 1) contents->insert(name), metadata->insert(name);
            if (kind == 2) metadata->insert(name);
            // The numbered file itself is equal on both sides; the extra one, such as d0000/g4,
            // exists on the right only. It makes up for the file left out by kind 3, so both sides
            // hold the same number.
            if (kind == 4) {
                const std::string extra = std::string(folder) + "/g" + std::to_string(f);
                if (!WriteBytes(b + "/" + extra, "right only\n")) return false;
                SetTime(b + "/" + extra, kTime);
                contents->insert(extra), metadata->insert(extra);
            }
        }
        // Creating files changes a folder's date, so folders are dated after their files and the
        // roots last.
        SetTime(a + "/" + folder, kTime);
        SetTime(b + "/" + folder, kTime);
    }
    SetTime(a, kTime);
    SetTime(b, kTime);
    return true;
}

// Walks the result tree and gathers differing paths in the form the peers' output is parsed to. A
// folder on both sides is entered but not reported itself; an item that is a folder on one side
// only is reported as one path and not entered, as diff does with "Only in".
void Collect(const NItem* node, bool contents, PathSet* out)
{
    const NItemList* list = node->Children();
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const NItem* item = list->at(i);
        const bool folderPair = item->iDir1 && item->iDir2;
        if (folderPair) {
            Collect(item, contents, out);
            continue;
        }
        // With contents compared, another date alone is no difference.
        const bool differs =
            item->iState != ITEM_IDENTICAL && !(contents && item->iState == ITEM_DATE_DIFFERS);
        if (differs) out->insert(item->iPath.toStdString());
    }
}

// Our comparison, run by `--child MODE WORK LIST`: the differing paths go
// to LIST, one a line.
int ChildMain(bool contents, const std::string& work, const std::string& listFile)
{
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    PLMemoryDefaults defaults;
    // The defaults are declared before the module and so outlive it.
    PLDefaults::SetShared(&defaults);
    PallonModule module;
    module.iAlertPresenter = nullptr;
    module.iOptions.fileContents = contents;
    struct Quit : NPallonDelegate {
        QWidget* Window() override { return nullptr; }
        bool DarkModeQuick() override { return false; }
        // Ends the event loop below. The flag is ignored, as success is judged from the result
        // tree afterwards.
        void CompareThreadFinished(bool) override { QCoreApplication::quit(); }
    } quit;
    module.iDelegate = &quit;
    module.SetLeftPath(QString::fromStdString(work + "/A"), QString::fromStdString(work + "/B"));
    // Started from inside the event loop: a quit that arrived before exec would have no effect and
    // the loop would then never end.
    QTimer::singleShot(0, &module, [&] { module.Compare(0); });
    app.exec();
    PathSet found;
    if (module.iRootItem) Collect(module.iRootItem.get(), contents, &found);
    std::ofstream out(listFile);
    for (const auto& path : found)
        out << path << '\n';
    // A missing or cancelled result must not pass as an empty set of differences, so it makes the
    // child fail.
    return module.iRootItem && !module.iRootItem->IsCancelled() && out.good() ? 0 : 1;
}

long ResidentKiB()
{
    // statm counts pages. With pages of 4096 bytes, 2560 resident pages are 10240 KiB; an
    // unreadable file gives 0.
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The display of a finished result, by `--child display WORK LIST`: the
// times of the comparison and of each display step, and the resident
// memory after each, go to LIST as "name seconds KiB" lines.
int DisplayMain(const std::string& work, const std::string& listFile)
{
    // Qt picks its platform when the application object is built, so this must come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    PLMemoryDefaults defaults;
    PLDefaults::SetShared(&defaults);
    PallonModule module;
    module.iAlertPresenter = nullptr;
    struct Quit : NPallonDelegate {
        QWidget* Window() override { return nullptr; }
        bool DarkModeQuick() override { return false; }
        void CompareThreadFinished(bool) override { QCoreApplication::quit(); }
    } quit;
    module.iDelegate = &quit;
    module.SetLeftPath(QString::fromStdString(work + "/A"), QString::fromStdString(work + "/B"));
    double start = 0;
    QTimer::singleShot(0, &module, [&] {
        // Taken when the loop runs the timer, which leaves the start of Qt out of the comparison's
        // time.
        start = NowSeconds();
        module.Compare(0);
    });
    app.exec();
    std::ofstream out(listFile);
    out << "compare " << NowSeconds() - start << ' ' << ResidentKiB() << '\n';
    if (!module.iParentItem) return 1;
    // Declared after the module, so the view is destroyed before the data it shows.
    NOutline outline;
    outline.resize(1000, 700);
    // Runs one display step and writes its line; the steps build on each other, so their order
    // matters.
    const auto step = [&](const char* what, const std::function<void()>& run) {
        const double t = NowSeconds();
        run();
        out << what << ' ' << NowSeconds() - t << ' ' << ResidentKiB() << '\n';
    };
    // grab renders the widget at once. No event loop runs here, so a merely scheduled repaint
    // would not be measured.
    const auto paint = [&] { (void)outline.grab(); };
    step("reset", [&] {
        outline.SetModule(&module);
        outline.Reload();
    });
    outline.show();
    step("paint", paint);
    step("expand", [&] {
        outline.expandToDepth(0);
        paint();
    });
    step("scroll", [&] {
        outline.scrollToBottom();
        paint();
    });
    // The trailing 0 fills the memory column, because the reader takes three values per line.
    out << "rows " << outline.RowCount() << " 0\n";
    return out.good() ? 0 : 1;
}

// Runs argv under GNU time, so that the peak memory is the program's own
// from its exec on (a spawned child's figure would include ours).
RunResult RunMeasured(std::vector<std::string> argv, const std::string& log)
{
    const std::string rss = log + ".rss";
    // The command goes behind GNU time, which passes on its exit status and writes the peak to a
    // file of its own, away from the output that gets parsed.
    argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", rss});
    // RunProgramTimed appends to the log, so lines of an earlier round would otherwise be parsed
    // again.
    unlink(log.c_str());
    RunResult r = RunProgramTimed(argv, log, 3600);
    // The figure is the last line (after "Command exited with non-zero status").
    std::string last;
    std::ifstream in(rss);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) last = line;
    r.maxRssKiB = std::atol(last.c_str());
    return r;
}

// Starts this program anew in a child mode, so each run begins with a fresh process as the peers
// do. The differing paths arrive in listFile, not in the log.
RunResult RunOurs(const Options& o, bool contents, const std::string& listFile)
{
    RunResult r = RunMeasured({gSelf, "--child", contents ? "contents" : "metadata", o.work, listFile},
                              o.work + "/ours.log");
    return r;
}

// A set makes the order of the output irrelevant when two results are compared.
PathSet ReadLines(const std::string& path)
{
    PathSet lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

// "Files A/x and B/x differ", "Only in A/d: n" and "Only in B/d: n".
PathSet ParseDiff(const std::string& log, const Options& o)
{
    PathSet paths;
    const std::string a = o.work + "/A/", b = o.work + "/B/";
    for (const std::string& line : ReadLines(log)) {
        if (line.rfind("Files " + a, 0) == 0) {
            const size_t end = line.find(" and ");
            // Cuts the left path between the root and " and ". With the work folder /w, "Files
            // /w/A/d0000/f000 and ..." starts at 6 + 5 = 11, ends at 21 and yields d0000/f000.
            paths.insert(line.substr(6 + a.size(), end - 6 - a.size()));
        } else if (line.rfind("Only in ", 0) == 0) {
            const size_t colon = line.find(": ");
            std::string folder = line.substr(8, colon - 8);
            const std::string root = folder.rfind(o.work + "/A", 0) == 0 ? o.work + "/A" : o.work + "/B";
            // "Only in /w/A/d0000: f003" leaves /d0000, then d0000, and is joined to d0000/f003.
            // For an entry directly in the root the folder is empty and the name stands alone.
            folder = folder.substr(root.size());
            if (!folder.empty() && folder[0] == '/') folder.erase(0, 1);
            paths.insert((folder.empty() ? "" : folder + "/") + line.substr(colon + 2));
        }
    }
    return paths;
}

// Itemized files (">f...", ".f...") and deleted files; folders are left out.
PathSet ParseRsync(const std::string& log)
{
    PathSet paths;
    for (const std::string& line : ReadLines(log)) {
        // Files found only on the right show up here, as rsync would delete them to make B equal
        // A. The padding before the path is stripped, and a trailing slash marks a folder.
        if (line.rfind("*deleting ", 0) == 0) {
            std::string path = line.substr(10);
            path.erase(0, path.find_first_not_of(' '));
            if (!path.empty() && path.back() != '/') paths.insert(path);
        } else if (line.size() > 12 && line[1] == 'f' && line[11] == ' ') {
            paths.insert(line.substr(12));
        }
    }
    return paths;
}

// diff answers 1 when the trees differ: its output is what counts.
RunResult RunPeer(const std::vector<std::string>& argv, const std::string& log)
{
    return RunMeasured(argv, log);
}

// Sorts its own copy; an even count gives the upper middle value, and no values give 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The figures of one mode over all rounds: times are collected, peaks are maxima, the counts are
// those of the last round, and one bad round clears match for good.
struct Row {
    std::vector<double> ours, peer;
    long oursKiB = 0, peerKiB = 0;
    bool match = true;
    size_t oursCount = 0, peerCount = 0;
};

void Print(const char* title, const char* peerName, const Row& row)
{
    const double o = Median(row.ours), p = Median(row.peer);
    // A ratio above 1 means ours is faster: 3.0 s for the peer and 1.5 s for ours print 2.00.
    printf("%-10s ours %7.3f s   %-34s %7.3f s   ratio (peer/ours) %5.2f   paths %zu/%zu %s   peak ours %ld "
           "KiB, peer %ld KiB\n",
           title, o, peerName, p, o > 0 ? p / o : 0, row.oursCount, row.peerCount,
           row.match ? "match" : "DIFFER", row.oursKiB, row.peerKiB);
}

// The display rows: medians of the rounds, and the memory after each step
// over the memory at the comparison's end.
void PrintDisplay(const Options& o, const std::string& list)
{
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, long> kib;
    long rows = 0;
    for (int round = 0; round < o.rounds; ++round) {
        RunResult r = RunMeasured({gSelf, "--child", "display", o.work, list}, o.work + "/display.log");
        // One failed round drops the whole display report; it does not change the exit code of the
        // benchmark.
        if (!r.ok) {
            printf("display    not available (run failed)\n");
            return;
        }
        std::ifstream in(list);
        std::string what;
        double seconds = 0;
        long memory = 0;
        while (in >> what >> seconds >> memory) {
            if (what == "rows") {
                // The row count travels in the seconds column and must not be mixed into the
                // times.
                rows = long(seconds);
                continue;
            }
            times[what].push_back(seconds);
            kib[what] = std::max(kib[what], memory);
        }
    }
    const double compare = Median(times["compare"]);
    double shown = 0;
    for (const char* step : {"reset", "paint", "expand", "scroll"})
        shown += Median(times[step]);
    printf("display    comparison %.3f s; reset %.4f s, first paint %.4f s, one level expanded %.4f s, "
           "scroll to "
           "the end %.4f s; all %.3f s = %.2f of the comparison (goal <= 0.5); %ld rows shown\n",
           compare, Median(times["reset"]), Median(times["paint"]), Median(times["expand"]),
           Median(times["scroll"]), shown, compare > 0 ? shown / compare : 0, rows);
    printf("display    memory over the comparison's: after reset and paint %+ld KiB, after the expansion "
           "%+ld KiB, "
           "after the scroll %+ld KiB\n",
           kib["paint"] - kib["compare"], kib["expand"] - kib["compare"], kib["scroll"] - kib["compare"]);
}

} // namespace

int main(int argc, char** argv)
{
    // The resolved path of the running binary, which works however the program was called and from
    // whichever folder.
    gSelf = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
    // Tested before the general child mode, which would take "display" for a metadata run.
    if (argc == 5 && std::string(argv[1]) == "--child" && std::string(argv[2]) == "display")
        return DisplayMain(argv[3], argv[4]);
    if (argc == 5 && std::string(argv[1]) == "--child")
        return ChildMain(std::string(argv[2]) == "contents", argv[3], argv[4]);
    if (argc == 4 && std::string(argv[1]) == "--merge-child") return MergeChildMain(argv[2], argv[3]);
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--folders") o.folders = std::stoi(argv[i + 1]);
        if (key == "--files") o.files = std::stoi(argv[i + 1]);
        if (key == "--rounds") o.rounds = std::stoi(argv[i + 1]);
        if (key == "--work") o.work = argv[i + 1];
        if (key == "--what") o.what = argv[i + 1];
    }
    // Only a folder made here is removed at the end. One given with --work stays, but its A and B
    // are deleted and rebuilt.
    const bool ownWork = o.work.empty();
    if (ownWork) {
        char tmpl[] = "/var/tmp/pallon-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 2;
        o.work = tmpl;
    }
    if (o.what == "merge") {
        printf("build %s; in %s\n", TARVO_BENCH_BUILD_TYPE, o.work.c_str());
        const int rc = MergeMain(gSelf, o.work, o.rounds);
        if (ownWork) (void)system(("rm -rf '" + o.work + "'").c_str());
        return rc;
    }
    printf("build %s; %d folders of %d files in %s\n", TARVO_BENCH_BUILD_TYPE, o.folders, o.files,
           o.work.c_str());
    PathSet wantContents, wantMetadata;
    const double made = NowSeconds();
    for (const char* side : {"/A", "/B"})
        (void)system(("rm -rf '" + o.work + side + "'").c_str());
    if (!MakeTrees(o, &wantContents, &wantMetadata)) {
        fprintf(stderr, "cannot make the trees\n");
        return 2;
    }
    printf("trees made in %.1f s\n", NowSeconds() - made);
    fflush(stdout);
    const std::string list = o.work + "/ours.txt", log = o.work + "/peer.txt";
    const std::string A = o.work + "/A", B = o.work + "/B";
    const std::vector<std::string> diff{"diff", "-rq", A, B};
    // The dry run (-n) keeps --delete from touching B. The trailing slashes compare the contents
    // of the two folders; without the one on A, rsync would look for B/A.
    const std::vector<std::string> rsync{"rsync", "-a", "-n", "-i", "--delete", A + "/", B + "/"};
    std::vector<std::string> rsyncSum = rsync;
    // Position 5 lies after the five leading words and before the two paths.
    rsyncSum.insert(rsyncSum.begin() + 5, "--checksum");

    // Warm the page cache and check the answers once.
    Row contents, metadata, checksum;
    // These two results are thrown away; the timed rounds then read files that are already cached.
    RunOurs(o, true, list);
    RunPeer(diff, log);
    for (int round = 0; round < o.rounds; ++round) {
        RunResult r = RunOurs(o, true, list);
        const PathSet ours = ReadLines(list);
        RunResult p = RunPeer(diff, log);
        const PathSet peer = ParseDiff(log, o);
        contents.ours.push_back(r.seconds), contents.peer.push_back(p.seconds);
        contents.oursKiB = std::max(contents.oursKiB, r.maxRssKiB);
        contents.peerKiB = std::max(contents.peerKiB, p.maxRssKiB);
        // Agreeing with the peer is not enough: both must also equal the set noted while the trees
        // were made, so a shared mistake is caught.
        contents.match = contents.match && r.ok && ours == peer && ours == wantContents;
        contents.oursCount = ours.size(), contents.peerCount = peer.size();

        // Has no counterpart on our side and is not checked. It sees contents and dates together,
        // so it reports all five kinds: 5,000 paths with the default sizes.
        RunResult s = RunPeer(rsyncSum, log);
        checksum.peer.push_back(s.seconds);
        checksum.peerKiB = std::max(checksum.peerKiB, s.maxRssKiB);
        checksum.peerCount = ParseRsync(log).size();

        // Overwrites the list of the contents run, which has been read by now.
        RunResult m = RunOurs(o, false, list);
        const PathSet oursMeta = ReadLines(list);
        RunResult q = RunPeer(rsync, log);
        const PathSet peerMeta = ParseRsync(log);
        metadata.ours.push_back(m.seconds), metadata.peer.push_back(q.seconds);
        metadata.oursKiB = std::max(metadata.oursKiB, m.maxRssKiB);
        metadata.peerKiB = std::max(metadata.peerKiB, q.maxRssKiB);
        // The expected set differs here: files with another date are in it, those with only other
        // bytes are not.
        metadata.match = metadata.match && m.ok && oursMeta == peerMeta && oursMeta == wantMetadata;
        metadata.oursCount = oursMeta.size(), metadata.peerCount = peerMeta.size();
    }
    printf("median of %d warm rounds\n", o.rounds);
    Print("contents", "diff -rq", contents);
    printf("%-10s %-39s %7.3f s   paths %zu (dates too)   peak %ld KiB\n", "",
           "rsync -a -n -i --delete --checksum", Median(checksum.peer), checksum.peerCount, checksum.peerKiB);
    Print("metadata", "rsync -a -n -i --delete", metadata);
    PrintDisplay(o, list);
    // Starts as true so that a run limited to the comparison is not failed by the merge part it
    // skips.
    bool merged = true;
    if (o.what == "all") {
        for (const char* side : {"/A", "/B"})
            (void)system(("rm -rf '" + o.work + side + "'").c_str());
        merged = MergeMain(gSelf, o.work, o.rounds) == 0;
    }
    if (ownWork) (void)system(("rm -rf '" + o.work + "'").c_str());
    return contents.match && metadata.match && merged ? 0 : 1;
}
