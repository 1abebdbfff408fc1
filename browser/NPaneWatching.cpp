// A local pane keeps its rows in step with the disk: it watches its current
// folder and its expanded folders, and a change inside one of them lists
// that folder again and merges it into the folder's row, so that files that
// arrive (a download, another program) show without a refresh and the
// selection, the expanded rows and the scroll position stay.
#include <QFileInfo>

#include <algorithm>

#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NPaneDelegate.h"
#include "engine/CFileInfoList.h"
#include "platform/ui/PDelayedCalls.h"

namespace {

// Folders with more rows than this are listed once per second of quiet.
constexpr size_t kPromptRowLimit = 100;

constexpr uint32_t kContentChanges =
    kGqEventItemCreated | kGqEventItemRemoved | kGqEventItemRenamed | kGqEventItemModified;

bool IsFolder(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).isDir();
}

} // namespace

void NFileBrowser::WatchCurrentFolder(const std::optional<std::string>& previous)
{
    if (previous == iCurrentPath && iGqEvents->isWatchingPaths()) return;
    iWatchingPaths.clear();
    iGqEvents->stopWatchingPaths();
    // The volume list has no folder of its own to watch.
    if (iCurrentPath && IsFolder(*iCurrentPath)) iGqEvents->startWatchingPath(*iCurrentPath);
}

void NFileBrowser::UpdateWatchedPath(NFileBrowserRow* row, bool add)
{
    const FileInfoClass* record = row != nullptr ? row->iItemID() : nullptr;
    if (record == nullptr || record->iPath.GetLength() == 0) return;
    const std::string path = record->iPath.Value;
    const auto found = std::find(iWatchingPaths.begin(), iWatchingPaths.end(), path);
    if (add && found == iWatchingPaths.end())
        iWatchingPaths.push_back(path);
    else if (!add && found != iWatchingPaths.end())
        iWatchingPaths.erase(found);
    std::erase(iWatchingPaths, iCurrentPath.value_or("/"));
    iGqEvents->updateWatchingPaths(iWatchingPaths);
}

void NFileBrowser::setIWatchingExpandedFolders(bool watching)
{
    if (watching && iType == BT_LOCAL) {
        iWatchingPaths = ArrayOfExpandedFolders();
        std::erase(iWatchingPaths, iCurrentPath.value_or("/"));
        iGqEvents->updateWatchingPaths(iWatchingPaths);
    }
    iWatchingExpandedFolders = watching;
}

void NFileBrowser::pathWatcher(GqEvents*, const GqEvent& event)
{
    // The rows of an archive do not come from the folder on disk.
    if (iType != BT_LOCAL || ShowsArchive()) return;
    if (iNeedRefresh2 || EditInProgress()) {
        // A rename in place keeps its row: the pane is listed once it ends.
        if (!iNeedRefresh2) RefreshWhenNotEditing();
        return;
    }
    // The watched folder itself moved or went: the path bar tells the way.
    if ((event.eventFlags & kGqEventRootChanged) != 0) return;
    if (event.eventFlags != 0 && (event.eventFlags & kContentChanges) == 0) return;
    NFileBrowserRow* row = GetRowWithPath(event.eventPath);
    if (row == nullptr || !row->iChildren) return;
    if (row->iChildren->size() <= kPromptRowLimit) {
        RefreshForRow(row);
        return;
    }
    const std::string path = event.eventPath;
    PDelayedCalls::CancelWithObject(this, "RefreshForRow:", row);
    PDelayedCalls::Perform(
        this, "RefreshForRow:", 1.0,
        [this, path] {
            if (NFileBrowserRow* again = GetRowWithPath(path)) RefreshForRow(again);
        },
        row);
}

void NFileBrowser::RefreshWhenNotEditing()
{
    iNeedRefresh2 = true;
    PDelayedCalls::Perform(this, "RefreshWhenNotEditing", 1.0, [this] {
        if (EditInProgress()) {
            RefreshWhenNotEditing();
            return;
        }
        iNeedRefresh2 = false;
        if (iDelegate) iDelegate->RefreshBrowser(this, true);
    });
}

void NFileBrowser::RefreshForRow(NFileBrowserRow* row)
{
    if (row == nullptr || iDelegate == nullptr) return;
    std::string folder;
    if (row == pParentRow.get())
        folder = iCurrentPath.value_or("");
    else if (row->iItemID() != nullptr && row->iItemID()->iPath.GetLength() > 0)
        folder = row->iItemID()->iPath.Value;
    if (folder.empty()) return;
    CFileInfoList listing;
    if (!iDelegate->GetListing(&listing, folder, Perm())) return;
    MergeRow(row, &listing);
}
