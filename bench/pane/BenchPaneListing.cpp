// A pane shows a 100,000-entry remote folder. Measures, on a vsftpd on
// loopback: the listing command itself (from DoCommand to "finished"), and
// the pane's share from the listing command's end to the sorted rows shown
// in the pane's outline (offscreen platform). Then scrolls through the list
// and checks that no row was rebuilt. Then 10 files change on the server and
// the folder is listed again: the refresh's pane share (the merge tells the
// view the changed rows, no model reset) with the selection and the scroll
// position kept. Goals: the first listing's pane share at most half the
// listing's own time; the refresh's at most a tenth of the first listing's,
// and at most a tenth of its own listing command's time.
//
//   tarvo_bench_pane [entries]        (default 100000; needs root for vsftpd)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ClientCommand.h"
#include "FtpPeer.h"
#include "QuestionOwner.h"
#include "NFormat.h"
#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "engine/CPortComm.h"
#include "engine/ECommands.h"
#include "engine/PortOwner.h"
#include "engine/ftp/ROzoClient.h"
#include "platform/foundation/HeadlessDispatcher.h"
#include "platform/foundation/MainDispatcher.h"

namespace {
double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The time this thread ran on a processor (a loaded machine lends it less
// of the wall time).
double CpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A listing asks no question; any other is answered "cancel".
bool Run(ROzoClient& client, tarvo::test::CancellingOwner& owner,
         tarvo::foundation::HeadlessDispatcher& dispatcher, ECommands code, const void* argument)
{
    return tarvo::test::RunClientCommand(dispatcher, client, owner.finished, code, argument, 600);
}

// Creates the entries: files of varied sizes, every hundredth a folder.
void MakeEntries(const std::string& root, int count)
{
    for (int i = 0; i < count; ++i) {
        char name[64];
        if (i % 100 == 0) {
            snprintf(name, sizeof name, "%s/folder_%06d", root.c_str(), i);
            mkdir(name, 0755);
            continue;
        }
        snprintf(name, sizeof name, "%s/file_%06d.%s", root.c_str(), (i * 7919) % count,
                 i % 3 ? "txt" : "dat");
        const int fd = open(name, O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) {
            if (i % 10 == 0) (void)!ftruncate(fd, i);
            close(fd);
        }
    }
}
// Gives 10 of the files a new size; returns their names and sizes.
std::vector<std::pair<std::string, uint64_t>> ChangeTenFiles(const std::string& root, int count)
{
    std::vector<std::pair<std::string, uint64_t>> names;
    for (int i = 1; i < count && names.size() < 10; i += count / 10 + 1) {
        if (i % 100 == 0) continue;
        char name[64];
        snprintf(name, sizeof name, "file_%06d.%s", (i * 7919) % count, i % 3 ? "txt" : "dat");
        if (truncate((root + "/" + name).c_str(), 4096 + i) == 0) names.emplace_back(name, 4096 + i);
    }
    return names;
}
} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::printf("pane listing benchmark, %d entries, build %s\n", count, TARVO_BENCH_BUILD_TYPE);
    using tarvo::test::FtpPeer;
    using tarvo::test::FtpPeerKind;
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) {
        std::printf("vsftpd cannot run here: %s\n", why.c_str());
        return 2;
    }
    FtpPeer peer(FtpPeerKind::Vsftpd);
    if (!peer.Start()) {
        std::printf("vsftpd did not start: %s\n", peer.Error().c_str());
        return 2;
    }
    const double tMake = Now();
    MakeEntries(peer.RootDir(), count);
    std::printf("made the entries in %.2f s\n", Now() - tMake);
    // The server's account must own what it lists.
    (void)!system(("chown -R --reference='" + peer.RootDir() + "' '" + peer.RootDir() + "'").c_str());

    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    tarvo::foundation::HeadlessDispatcher dispatcher;
    dispatcher.BindToCurrentThread();
    tarvo::foundation::MainDispatcher::Install(&dispatcher);

    tarvo::test::CancellingOwner owner;
    auto client = std::make_unique<ROzoClient>();
    client->SetTarget(&owner, &owner);
    const std::string address = peer.Host() + ":" + std::to_string(peer.Port());
    const char* connectArgs[2] = {address.c_str(), ""};
    const char* loginArgs[3] = {peer.User().c_str(), peer.Password().c_str(), ""};
    if (!Run(*client, owner, dispatcher, WENX_CMD_CONNECT, connectArgs) || !client->iConnected.Get() ||
        !Run(*client, owner, dispatcher, WENX_CMD_LOGIN, loginArgs) || !client->iLoggedIn.Get()) {
        std::printf("connect or login failed (error %d)\n", client->iLastError);
        return 1;
    }

    NBrowserView view(2, nullptr);
    view.resize(900, 700);
    view.show();
    NFileBrowser* pane = view.FBrowser();
    pane->SetType(BT_REMOTE);
    pane->SortByColumnId(1, false);
    app.processEvents();

    const double tList0 = Now();
    if (!Run(*client, owner, dispatcher, WENX_CMD_LIST, "")) {
        std::printf("the listing failed (error %d)\n", client->iLastError);
        return 1;
    }
    const double listSeconds = Now() - tList0;
    const int listed = client->iListing.GetCount();

    // From the listing command's end to the sorted rows shown.
    const double tPane0 = Now();
    pane->MergeRow(pane->RootRow(), &client->iListing);
    const double mergeSeconds = Now() - tPane0;
    view.Browser()->viewport()->repaint();
    app.processEvents();
    const double paneSeconds = Now() - tPane0;
    const int rows = pane->Model()->rowCount();
    // The keyed sort gives the comparator's own order: every row before the next.
    const NFileBrowser::SortContext ctx = pane->MakeSortContext();
    bool ordered = true;
    for (size_t i = 1; i < pane->Nodes().size(); ++i)
        ordered =
            ordered && NFileBrowser::Compare(pane->Nodes()[i - 1].get(), pane->Nodes()[i].get(), ctx) < 0;

    // Scrolling: page through the whole list; no row is rebuilt.
    int resets = 0;
    QObject::connect(pane->Model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    const NFileBrowserRow* firstRow = pane->Nodes().empty() ? nullptr : pane->Nodes().front().get();
    QScrollBar* bar = view.Browser()->verticalScrollBar();
    const double tScroll0 = Now();
    int steps = 0;
    // 200 pages spread over the whole list, top to bottom.
    for (; steps <= 200; ++steps) {
        bar->setValue(static_cast<int>(static_cast<int64_t>(bar->maximum()) * steps / 200));
        view.Browser()->viewport()->repaint();
    }
    const double scrollSeconds = Now() - tScroll0;
    const bool sameRows = !pane->Nodes().empty() && pane->Nodes().front().get() == firstRow;
    const int scrollResets = resets;

    std::printf("listing command: %d entries in %.3f s\n", listed, listSeconds);
    std::printf("pane share (merge, sort, show): %d rows in %.3f s = %.0f%% of the listing's time\n", rows,
                paneSeconds, 100.0 * paneSeconds / listSeconds);
    std::printf("  of which merging and sorting the rows: %.3f s\n", mergeSeconds);
    std::printf("  rows in the comparator's order: %s\n", ordered ? "yes" : "NO");
    std::printf("scrolling: %d pages in %.3f s (%.2f ms a page), model resets %d, rows kept %s\n", steps,
                scrollSeconds, 1000.0 * scrollSeconds / std::max(1, steps), scrollResets,
                sameRows ? "yes" : "no");

    // A refresh: 10 files changed; a few rows selected, the list scrolled
    // half way.
    const std::vector<std::pair<std::string, uint64_t>> changedNames = ChangeTenFiles(peer.RootDir(), count);
    NTypeHeadOutline* outline = view.Browser();
    for (int i : {3, 4, 5})
        outline->selectionModel()->select(pane->Model()->index(i, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    bar->setValue(bar->maximum() / 2);
    app.processEvents();
    const int scrollBefore = bar->value();
    const QModelIndexList selectedBefore = outline->selectionModel()->selectedRows();
    resets = 0;
    int changedSignals = 0;
    QObject::connect(pane->Model(), &QAbstractItemModel::dataChanged, [&] { ++changedSignals; });
    const double tRefresh0 = Now();
    if (!Run(*client, owner, dispatcher, WENX_CMD_LIST, "")) {
        std::printf("the second listing failed (error %d)\n", client->iLastError);
        return 1;
    }
    const double refreshListSeconds = Now() - tRefresh0;
    const double tMerge0 = Now();
    const double cpuMerge0 = CpuNow();
    pane->MergeRow(pane->RootRow(), &client->iListing);
    const double refreshMergeSeconds = Now() - tMerge0;
    view.Browser()->viewport()->repaint();
    app.processEvents();
    const double refreshSeconds = Now() - tMerge0;
    const double refreshCpuSeconds = CpuNow() - cpuMerge0;
    int shownChanged = 0;
    for (const NRowPtr& row : pane->Nodes())
        for (const auto& [name, size] : changedNames)
            if (row->iName == QLatin1String(name.c_str()))
                shownChanged +=
                    row->iItemID() && row->iItemID()->iSize == size && row->iSize == ConvertSize(size);
    const bool keptSelection = outline->selectionModel()->selectedRows() == selectedBefore;
    const bool keptScroll = bar->value() == scrollBefore;
    const bool refreshMet = resets == 0 && refreshSeconds <= 0.1 * paneSeconds && keptSelection &&
                            keptScroll && shownChanged == static_cast<int>(changedNames.size());

    std::printf("refresh, %zu files changed: listing command %.3f s, pane share %.3f s = %.1f%% of the first "
                "listing's pane share\n",
                changedNames.size(), refreshListSeconds, refreshSeconds,
                100.0 * refreshSeconds / paneSeconds);
    std::printf(
        "  of which merging: %.3f s; model resets %d, rows changed signals %d, changed rows shown %d\n",
        refreshMergeSeconds, resets, changedSignals, shownChanged);
    std::printf("  selection kept %s, scroll position kept %s\n", keptSelection ? "yes" : "NO",
                keptScroll ? "yes" : "NO");
    const double refreshShare = refreshSeconds / refreshListSeconds;
    std::printf(
        "  the refresh's pane share is %.1f%% of its listing command's time (%.3f s on a processor)\n",
        100.0 * refreshShare, refreshCpuSeconds);
    const bool met = paneSeconds <= 0.5 * listSeconds && scrollResets == 0 && sameRows && ordered;
    std::printf("goal (share at most half the listing's time, scrolling without rebuilding rows): %s\n",
                met ? "met" : "NOT met");
    std::printf("goal (refresh without a reset, its share at most a tenth of the first listing's): %s\n",
                refreshMet ? "met" : "NOT met");
    std::printf("goal (the refresh's pane share at most a tenth of its listing command's time): %s\n",
                refreshShare <= 0.1 ? "met" : "NOT met");
    client->Disconnect(true);
    dispatcher.RunPending();
    client.reset();
    CPortComm::RemoveLiveObject(&owner);
    return met && refreshMet ? 0 : 3;
}
