// A local pane on a folder of 100,000 files while another program creates
// 10,000 more in one burst. Measures, offscreen: the time from the burst's
// last file to the merged rows (the watcher's quiet time, then one listing
// and its merge), the listing and merge themselves beside `ls -la --` of the
// same folder in the same round, how many listings the burst caused, and
// the resident set before and after. Goals: one listing after the quiet
// second; listing and merge within 1.5 times ls's time; memory bounded by
// the rows, not by the number of events.
//
//   tarvo_bench_watch [files] [burst] [rounds]   (defaults 100000 10000 3)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "BenchUtil.h"
#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "tests/browser/PaneTestDocument.h"

namespace {

using tarvo::bench::NowSeconds;

// Times the pane's listings; the merge ends when the pane shows the rows.
class TimedDocument : public PaneTestDocument {
public:
    int listings = 0;
    double listStart = 0;
    bool GetListing(CFileInfoList* list, const std::string& path, bool perm) override
    {
        ++listings;
        listStart = NowSeconds();
        return PaneTestDocument::GetListing(list, path, perm);
    }
};

void MakeFiles(const std::string& folder, const char* prefix, int first, int count)
{
    char name[256];
    for (int i = first; i < first + count; ++i) {
        std::snprintf(name, sizeof name, "%s/%s_%06d.txt", folder.c_str(), prefix, i);
        const int fd = ::open(name, O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0) continue;
        if (i % 7 == 0) (void)!::write(fd, name, 16);
        ::close(fd);
    }
}

void RemoveFiles(const std::string& folder, const char* prefix, int first, int count)
{
    char name[256];
    for (int i = first; i < first + count; ++i) {
        std::snprintf(name, sizeof name, "%s/%s_%06d.txt", folder.c_str(), prefix, i);
        ::unlink(name);
    }
}

// Runs the event loop until the pane shows rows rows (or 60 s pass).
bool WaitForRows(QApplication& app, NFileBrowser* pane, int rows)
{
    const double until = NowSeconds() + 60;
    while (pane->Model()->rowCount() != rows) {
        if (NowSeconds() > until) return false;
        app.processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int burst = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    std::printf("local pane watching benchmark, %d files, bursts of %d, build %s\n", files, burst,
                TARVO_BENCH_BUILD_TYPE);
    char pattern[] = "/var/tmp/tarvo-bench-watch-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
        std::printf("no folder for the files\n");
        return 2;
    }
    const std::string folder = made;
    MakeFiles(folder, "file", 0, files);

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    TimedDocument doc;
    NBrowserView view(1, &doc);
    view.resize(900, 700);
    view.show();
    NFileBrowser* pane = view.FBrowser();
    pane->SetType(BT_LOCAL);
    if (!doc.FillFileListFromDir(pane, folder) || !WaitForRows(app, pane, files)) {
        std::printf("the folder was not shown\n");
        return 1;
    }
    double mergeEnd = 0;
    QObject::connect(pane->Model(), &QAbstractItemModel::rowsInserted, [&] { mergeEnd = NowSeconds(); });
    QObject::connect(pane->Model(), &QAbstractItemModel::rowsRemoved, [&] { mergeEnd = NowSeconds(); });

    std::vector<double> ratios;
    int result = 0;
    for (int round = 1; round <= rounds; ++round) {
        app.processEvents();
        const long rssBefore = tarvo::bench::ProcStatusKiB("VmRSS");
        doc.listings = 0;
        mergeEnd = 0;
        // Another program: the burst is written beside the event loop.
        std::atomic<double> lastFile{0};
        std::thread writer([&] {
            MakeFiles(folder, "burst", 0, burst);
            lastFile = NowSeconds();
        });
        const bool shown = WaitForRows(app, pane, files + burst);
        writer.join();
        const double showEnd = mergeEnd > 0 ? mergeEnd : NowSeconds();
        // Later events of the same burst would list again: wait them out.
        const double settle = NowSeconds() + 4;
        while (NowSeconds() < settle)
            app.processEvents(QEventLoop::AllEvents, 20);
        const long rssAfter = tarvo::bench::ProcStatusKiB("VmRSS");
        const double listAndMerge = showEnd - doc.listStart;

        const tarvo::bench::RunResult ls =
            tarvo::bench::RunProgramTimed({"ls", "-la", "--", folder}, "/dev/null", 60);
        const double ratio = ls.ok && ls.seconds > 0 ? listAndMerge / ls.seconds : 0;
        ratios.push_back(ratio);
        std::printf(
            "round %d: rows %s; last file to rows shown %.2f s; listings %d; listing and merge %.3f s, "
            "ls -la %.3f s, ratio %.2f; resident %ld -> %ld KiB\n",
            round, shown ? "shown" : "NOT SHOWN", showEnd - lastFile.load(), doc.listings, listAndMerge,
            ls.seconds, ratio, rssBefore, rssAfter);
        if (!shown || doc.listings != 1) result = 1;

        // The burst goes again, the pane back to the folder's own files.
        RemoveFiles(folder, "burst", 0, burst);
        if (!WaitForRows(app, pane, files)) result = 1;
        const double calm = NowSeconds() + 4;
        while (NowSeconds() < calm)
            app.processEvents(QEventLoop::AllEvents, 20);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio of listing and merge to ls -la: %.2f (goal at most 1.5)\n",
                ratios[ratios.size() / 2]);
    tarvo::bench::RemoveAll(folder);
    return result;
}
