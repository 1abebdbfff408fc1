// Folder sizes: the sizes a pane's client reports, and the Folder Size
// command that counts the chosen folders one after another.
#include <QTimer>

#include <dirent.h>

#include "EFtpErrors.h"
#include "Localization.h"
#include "NDocument.h"
#include "NFileBrowserPane.h"

namespace {

// The entries whose sizes are counted: folders, links and buckets.
constexpr uint32_t kCountedKinds = WENX_ATTR_FOLDER | WENX_ATTR_LINK | WENX_ATTR_BUCKET;
// The size column's sort identifier.
constexpr int kSizeColumn = 2;

// Null for a pane that is not an NFileBrowserPane, so callers test the result before they use the
// counter list.
NFileBrowser* ViewOf(NDocumentPane* brws)
{
    auto* real = dynamic_cast<NFileBrowserPane*>(brws);
    return real != nullptr ? real->View() : nullptr;
}

// The count is over: the pane re-sorts when sorted by size and forgets it.
void EndCount(NFileBrowser* view)
{
    view->ReSortIfSortedBy(kSizeColumn);
    view->StopCounterTimer();
}

void MarkRemainingUncounted(NDocumentPane* brws, NFileBrowser* view)
{
    // Covers whatever is still in the list, so a caller that has already shown a result for the
    // head removes it first.
    for (size_t i = 0; i < view->CounterListSize(); ++i)
        brws->ChangeSizeItem(*view->CounterListItem(i), "-", false);
}

// A folder the counter can read (else its size shows "-").
bool ReadableFolder(const std::string& path)
{
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return false;
    closedir(folder);
    return true;
}

} // namespace

void NDocument::ShowFolderSizes(NDocumentPane* brws, const CFileInfoList* list)
{
    // The pane can be the opposite one of the pane whose client reported, so it may be null or
    // already closed.
    if (brws == nullptr || list == nullptr || !HasPane(brws)) return;
    CFileInfoList copy(*list); // the reading cursor is the list's own
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    while (copy.GetNext(&entry, &index)) {
        if (entry == nullptr || (entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK)) == 0) continue;
        // Rows are found by their shown name; an entry without one has its server name converted
        // to display text first.
        const QString name = entry->HasDisplayName() ? QString::fromStdU16String(entry->DisplayName().Text())
                                                     : DisplayFromServer(brws, entry->iName.Value);
        brws->ChangeSizeItem(name, entry->iSize);
    }
}

// The view's counter list is a queue whose head is the folder being counted. A local pane counts
// with iLocalCounter, polled by TimerCounter; a remote one sends a folder size command for each
// folder, and FolderSizeCompletion takes its end. Both show the head's result, remove it and start
// the next.
void NDocument::CalcDirSize(NDocumentPane* brws, const SPaneItems& rows)
{
    NFileBrowser* view = ViewOf(brws);
    // A list that is not empty means a count is still running; a second one would mix its folders
    // into that queue.
    if (view == nullptr || view->CounterListSize() != 0 || rows.empty()) return;
    if (!view->CreateCounterList(rows.size())) return;
    const bool local = brws->Type() != BT_REMOTE;
    const QString sign = QString::fromStdString(PLocalization::LookupUTF8("CalcIndicator"));
    for (const SPaneItem& row : rows) {
        if (!row.entry || row.IsUpDir() || (row.entry->iAttrib & kCountedKinds) == 0) continue;
        const std::string path =
            local ? std::string(row.entry->iPath.GetLength() > 0 ? row.entry->iPath.Value : "")
                  : ServerPathOf(brws, row);
        if (path.empty()) continue;
        view->AddCounterListItem(row.relativePath, path);
        brws->ChangeSizeItemSign(row.relativePath, sign);
    }
    // Every row may have been skipped, such as plain files or the up entry; the list just created
    // is then given back and nothing starts.
    if (view->CounterListSize() == 0) {
        view->DisposeCounterList();
        return;
    }
    const std::string first = *view->CounterListPath(0);
    if (local) {
        auto* real = static_cast<NFileBrowserPane*>(brws);
        real->iLocalCounter.StartForPath(first.c_str(), 0);
        view->iCounterTimer = std::make_unique<QTimer>();
        // The counter is polled every 200 ms, and the pane may close between two ticks, hence the
        // check before its pointer is used.
        QObject::connect(view->iCounterTimer.get(), &QTimer::timeout, this, [this, brws] {
            if (HasPane(brws)) TimerCounter(brws);
        });
        view->iCounterTimer->start(200);
        return;
    }
    if (!BeginAsyncCommand(WENX_CMD_FOLDER_SIZE, first.c_str(), brws)) {
        MarkRemainingUncounted(brws, view);
        EndCount(view);
    }
}

// One tick of a local count. Nothing happens until the counter is done; then the head gets its
// size and the next folder starts, or the count ends. With A, B and C queued and a stop during B,
// A keeps its size while B and C show "-".
void NDocument::TimerCounter(NDocumentPane* brws)
{
    if (iWindowIsClosing) return;
    NFileBrowser* view = ViewOf(brws);
    if (view == nullptr) return;
    CLocalCounter& counter = static_cast<NFileBrowserPane*>(brws)->iLocalCounter;
    if (!counter.iDone.Get()) return;
    if (view->CounterListSize() != 0) {
        // Copied, since the name is still needed after the head is removed from the list.
        const QString done = *view->CounterListItem(0);
        const bool readable = ReadableFolder(*view->CounterListPath(0));
        view->RemoveCounterListItem();
        if (counter.IsStopRequested() || !readable)
            brws->ChangeSizeItem(done, "-", false);
        else
            brws->ChangeSizeItem(done, counter.iBytes);
        if (view->CounterListSize() != 0) {
            if (!counter.IsStopRequested()) {
                counter.StartForPath(view->CounterListPath(0)->c_str(), 0);
                return;
            }
            MarkRemainingUncounted(brws, view);
        }
    }
    EndCount(view);
}

void NDocument::FolderSizeCompletion(NDocumentPane* brws, int32_t error, bool stopped)
{
    NFileBrowser* view = ViewOf(brws);
    if (view == nullptr || view->CounterListSize() == 0) {
        if (view != nullptr) view->StopCounterTimer();
        UpdateControlItems(brws);
        return;
    }
    // The finished command was for the head of the queue. An error or an empty result text shows
    // "-" for that folder alone, and the count goes on with the next unless it was stopped.
    const QString done = *view->CounterListItem(0);
    const bool counted = error == FtpNoErr && brws->iFtp && brws->iFtp->iResultText.GetLength() > 0;
    brws->ChangeSizeItem(done, counted ? brws->iFtp->iResultText.Value : "-", true);
    view->RemoveCounterListItem();
    if (view->CounterListSize() != 0 && stopped) MarkRemainingUncounted(brws, view);
    if (view->CounterListSize() == 0 || stopped) {
        EndCount(view);
        UpdateControlItems(brws);
        return;
    }
    const std::string next = *view->CounterListPath(0);
    // If the next command cannot start, no completion will come to move the queue on, so the rest
    // is marked and the count closed here.
    if (!BeginAsyncCommand(WENX_CMD_FOLDER_SIZE, next.c_str(), brws)) {
        MarkRemainingUncounted(brws, view);
        EndCount(view);
        UpdateControlItems(brws);
    }
}
