/*
 * Times the merge sheet against cp -a and rsync -a on the same generated tree. The parent process
 * makes the source once; before each run it makes a target of empty folders, and after the run it
 * compares source and target file by file. Our own merge runs in a child process, which compares
 * the two trees, marks the one-sided files, drives the sheet from an event loop and hands its
 * figures back through a small text file. Medians over the rounds give the printed ratio, and the
 * exit code tells whether the copies matched.
 */
#include "BenchMerge.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "BenchUtil.h"
#include "PLDefaults.h"
#include "PallonModule.h"
#include "merge/NMerge.h"

namespace tarvo::bench {

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr uint64_t kBigSize = uint64_t(1) << 30;
// Base of the modification times: each small file adds its index in the folder as seconds, so
// neighbours differ.
constexpr time_t kTime = 1700000000;

// Peak resident memory of this process so far, from the VmHWM line of /proc/self/status. Freeing
// memory does not lower it, so a reading before and one after a step show how far that step raised
// the peak. Gives 0 when the line is not found.
long HighWaterKiB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Writes eight bytes per draw; the last draw is cut to what is left, so a size of 1027 ends with a
// copy of 3 bytes.
void FillRandom(std::mt19937_64& random, char* data, size_t size)
{
    for (size_t i = 0; i < size; i += 8) {
        const uint64_t r = random();
        memcpy(data + i, &r, std::min<size_t>(8, size - i));
    }
}

bool WriteFile(const std::string& path, const char* data, size_t size, time_t when, long nsec)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure too, there is no retry.
    bool ok = write(fd, data, size) == ssize_t(size);
    // Access and modification time, in that order. They are set after the write, which would
    // otherwise move the modification time to now.
    const struct timespec times[2] = {{when, nsec}, {when, nsec}};
    ok = futimens(fd, times) == 0 && ok;
    // The close stands first so that it runs even when an earlier step failed.
    return close(fd) == 0 && ok;
}

// The source: 100 folders of 100 files of 1 to 64 KiB and one 1 GiB file,
// with dates of their own down to the nanosecond.
bool MakeSource(const std::string& a)
{
    mkdir(a.c_str(), 0755);
    // A fixed seed gives the same sizes and bytes in each call, so separate runs of the benchmark
    // copy the same data.
    std::mt19937_64 random(7);
    std::vector<char> bytes(64 * 1024);
    for (int d = 0; d < kFolders; ++d) {
        const std::string folder = a + "/d" + std::to_string(100 + d);
        mkdir(folder.c_str(), 0755);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            // The remainder is 0 to 64512, so sizes run from 1024 to 65536, which just fits the
            // buffer above.
            const size_t size = 1024 + random() % (63 * 1024 + 1);
            // For d = 3 and f = 7 the file is d103/f1007, dated kTime + 7 s and 3007 ns. A copy
            // that keeps only whole seconds fails the check in SameTree.
            FillRandom(random, bytes.data(), size);
            if (!WriteFile(folder + "/f" + std::to_string(1000 + f), bytes.data(), size, kTime + f,
                           long(d) * 1000 + f))
                return false;
        }
    }
    const int fd = open((a + "/big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<char> block(1 << 20);
    FillRandom(random, block.data(), block.size());
    for (uint64_t done = 0; done < kBigSize; done += block.size()) {
        // Only the first 4 KiB of each 1 MiB block are new, the rest repeats. Blocks still differ
        // from one another, so a block written to the wrong place shows in the comparison, at
        // little cost in random numbers.
        FillRandom(random, block.data(), 4096);
        if (write(fd, block.data(), block.size()) != ssize_t(block.size())) return close(fd), false;
    }
    const struct timespec times[2] = {{kTime, 5}, {kTime, 5}};
    futimens(fd, times);
    return close(fd) == 0;
}

// The target: the same folders, empty, so that every file is one-sided.
bool MakeTarget(const std::string& b)
{
    (void)system(("rm -rf '" + b + "'").c_str());
    // mkdir fails if the old tree is still there, so a run never starts on leftovers.
    if (mkdir(b.c_str(), 0755) != 0) return false;
    for (int d = 0; d < kFolders; ++d)
        if (mkdir((b + "/d" + std::to_string(100 + d)).c_str(), 0755) != 0) return false;
    return true;
}

// Compares two files block by block. Both buffers must have the same size, since the two reads are
// expected to return equal counts; the caller owns them so that they are reused for each file.
bool SameBytes(const std::string& x, const std::string& y, std::vector<char>& bx, std::vector<char>& by)
{
    const int fx = open(x.c_str(), O_RDONLY), fy = open(y.c_str(), O_RDONLY);
    bool same = fx >= 0 && fy >= 0;
    while (same) {
        const ssize_t nx = read(fx, bx.data(), bx.size()), ny = read(fy, by.data(), by.size());
        if (nx != ny || nx < 0) same = false;
        // Both reads gave 0: the files ended together with no difference, and same stays true. Two
        // empty files are equal in this way.
        if (!same || nx == 0) break;
        same = memcmp(bx.data(), by.data(), size_t(nx)) == 0;
    }
    if (fx >= 0) close(fx);
    if (fy >= 0) close(fy);
    return same;
}

// Every file of the source is in the target with its bytes and modification time.
bool SameTree(const std::string& a, const std::string& b, size_t* files)
{
    std::vector<char> bx(1 << 20), by(1 << 20);
    *files = 0;
    const auto check = [&](const std::string& rel) {
        struct stat sa, sb;
        if (stat((a + rel).c_str(), &sa) != 0 || stat((b + rel).c_str(), &sb) != 0) return false;
        // Size and date are compared first, so that a mismatch there spares reading the contents.
        if (sa.st_size != sb.st_size || sa.st_mtim.tv_sec != sb.st_mtim.tv_sec ||
            sa.st_mtim.tv_nsec != sb.st_mtim.tv_nsec)
            return false;
        ++*files;
        return SameBytes(a + rel, b + rel, bx, by);
    };
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kFilesPerFolder; ++f)
            if (!check("/d" + std::to_string(100 + d) + "/f" + std::to_string(1000 + f))) return false;
    return check("/big.bin");
}

// Takes a copy, so the caller's runs keep their order. With an even count it is the upper of the
// middle two: 1, 2, 3, 4 gives 3. No values give 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// What one contestant gathers over the rounds: a time per run, the largest peak, and match, which
// stays false once a run has failed the check.
struct Side {
    std::vector<double> seconds;
    long peakKiB = 0;
    bool match = true;
};

} // namespace

int MergeChildMain(const std::string& work, const std::string& resultFile)
{
    // Qt reads this when the application object is made, so it must be set before that.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv, so these locals must live as long as app.
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    PLMemoryDefaults defaults;
    PLDefaults::SetShared(&defaults);
    PallonModule module;
    module.iAlertPresenter = nullptr;
    struct Host : NPallonDelegate {
        QWidget* Window() override { return nullptr; }
        bool DarkModeQuick() override { return false; }
        void CompareThreadFinished(bool) override { compared = true; }
        bool compared = false;
    } host;
    // Runs the event loop until the condition holds.
    const auto waitUntil = [](const std::function<bool()>& condition) {
        // WaitForMoreEvents sleeps until an event comes, so the wait does not spin. The condition
        // is looked at only between batches of events; a change that posts no event would go
        // unnoticed until the next one.
        while (!condition())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    module.iDelegate = &host;
    module.SetLeftPath(QString::fromStdString(work + "/A"), QString::fromStdString(work + "/B"));
    module.Compare(0);
    waitUntil([&] { return host.compared; });
    if (!module.iRootItem || !module.iRootItem->Children()) return 1;

    // Every one-sided file, each its own row.
    const std::function<void(NItem*)> mark = [&](NItem* node) {
        // A null list ends the walk here, so the else branch below may pass plain files as well as
        // folders.
        NItemList* list = node->Children();
        for (size_t i = 0; list && i < list->size(); ++i) {
            NItem* item = list->at(i);
            if (item->iState == ITEM_LEFT_ONLY && !item->IsFolder())
                item->setICopyTo(COPY_LEFT_TO_RIGHT);
            else
                mark(item);
        }
    };
    mark(module.iRootItem.get());
    // The marks must be set before this call, and the sheet is started with the module's
    // iMergeItems after it.
    module.UpdateMergedArrayFromCHildren(nullptr);
    NMerge* sheet = NMerge::Start(module.iMergeItems, &module);
    // Read after the comparison and the start of the sheet, so their memory is in this figure and
    // not counted as growth during the merge.
    const long before = HighWaterKiB();
    const double start = NowSeconds();
    sheet->Merge();
    // Both conditions are needed: the run has stopped and the button can be used again, so the
    // time includes the sheet's return to its idle state.
    waitUntil([&] { return !sheet->Running() && sheet->iMergeBtn->isEnabled(); });
    const double seconds = NowSeconds() - start;
    int done = 0;
    for (const auto& row : sheet->iMergeItems)
        done += row->iStatus == 1;
    // Order matters: MergeMain reads the first three numbers back as seconds, peak before and peak
    // after.
    std::ofstream out(resultFile);
    out << seconds << ' ' << before << ' ' << HighWaterKiB() << ' ' << done << ' '
        << sheet->iMergeItems.size() << '\n';
    const bool ok = out.good() && done == int(sheet->iMergeItems.size());
    delete sheet->iWindow;
    return ok ? 0 : 1;
}

int MergeMain(const std::string& self, const std::string& work, int rounds)
{
    const std::string a = work + "/A", b = work + "/B";
    const double made = NowSeconds();
    (void)system(("rm -rf '" + a + "'").c_str());
    if (!MakeSource(a)) {
        fprintf(stderr, "cannot make the source\n");
        return 2;
    }
    printf("merge: %d files of 1 to 64 KiB and one 1 GiB file, made in %.1f s\n", kFolders * kFilesPerFolder,
           NowSeconds() - made);
    fflush(stdout);
    const std::string log = work + "/merge.log", result = work + "/merge.txt";
    // One run into a fresh target: the process's wall time, its peak
    // memory, and whether the target then holds the source.
    const auto timeOf = [&](const std::vector<std::string>& argv, Side* side) {
        if (!MakeTarget(b)) return false;
        (void)system("sync");
        // The time tool writes the peak memory of its command to a file of its own, apart from the
        // command's output.
        std::vector<std::string> args{"/usr/bin/time", "-f", "%M", "-o", log + ".rss"};
        args.insert(args.end(), argv.begin(), argv.end());
        unlink(log.c_str());
        const RunResult r = RunProgramTimed(args, log, 3600);
        std::ifstream rss(log + ".rss");
        long kib = 0;
        // The last line that is not empty wins, since the time tool puts a message before the
        // figure when the command fails.
        for (std::string line; std::getline(rss, line);)
            if (!line.empty()) kib = std::atol(line.c_str());
        side->peakKiB = std::max(side->peakKiB, kib);
        size_t files = 0;
        const bool same = r.ok && SameTree(a, b, &files);
        side->match = side->match && same;
        side->seconds.push_back(r.seconds);
        if (!same) fprintf(stderr, "%s: %s (files matching %zu)\n", argv[0].c_str(), r.error.c_str(), files);
        return same;
    };
    Side ours, oursWhole, cp, rsync;
    long hwmBefore = 0, hwmAfter = 0;
    for (int round = 0; round < rounds; ++round) {
        // Round 0 runs merge, cp, rsync; round 1 cp, rsync, merge; round 2 rsync, merge, cp.
        for (int turn = 0; turn < 3; ++turn) {
            // Rounds rotate which side goes first.
            const int which = (turn + round) % 3;
            if (which == 0) {
                timeOf({self, "--merge-child", work, result}, &oursWhole);
                std::ifstream in(result);
                double run = 0;
                long before = 0, after = 0;
                in >> run >> before >> after;
                hwmBefore = std::max(hwmBefore, before), hwmAfter = std::max(hwmAfter, after);
                // The child's own time covers only the merge; oursWhole also holds program start
                // and the comparison of the trees.
                ours.seconds.push_back(run);
            } else if (which == 1) {
                // The trailing "/." copies the contents of A into the existing B rather than
                // making B/A; the trailing slash does the same for rsync.
                timeOf({"cp", "-a", a + "/.", b + "/"}, &cp);
            } else {
                timeOf({"rsync", "-a", a + "/", b + "/"}, &rsync);
            }
        }
    }
    ours.match = oursWhole.match;
    ours.peakKiB = oursWhole.peakKiB;
    (void)system(("rm -rf '" + b + "'").c_str());
    // The ratio printed below is cp over ours, so above 1 means the merge is faster: 3 s against 2
    // s gives 1.50.
    const double o = Median(ours.seconds), c = Median(cp.seconds), r = Median(rsync.seconds);
    printf("median of %d rounds (synced before each run)\n", rounds);
    printf(
        "merge      ours %7.3f s (the run; whole process %.3f s)   cp -a %7.3f s   ratio (cp/ours) %5.2f   "
        "%s\n",
        o, Median(oursWhole.seconds), c, o > 0 ? c / o : 0, ours.match && cp.match ? "match" : "DIFFER");
    printf(
        "           rsync -a %7.3f s (%s)   peak ours %ld KiB (before the run %ld, after %ld), cp %ld KiB, "
        "rsync %ld KiB\n",
        r, rsync.match ? "match" : "DIFFER", ours.peakKiB, hwmBefore, hwmAfter, cp.peakKiB, rsync.peakKiB);
    // A mismatch of rsync is printed but does not change the exit code, as it is only shown for
    // comparison.
    return ours.match && cp.match ? 0 : 1;
}

} // namespace tarvo::bench
