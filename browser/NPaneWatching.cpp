// A local pane keeps its rows in step with the disk: it watches its current
// folder and its expanded folders, and a change inside one of them lists
// that folder again and merges it into the folder's row, so that files that
// arrive (a download, another program) show without a refresh and the
// selection, the expanded rows and the scroll position stay. A pane that
// shows an archive watches the folder that holds it, so that an archive
// replaced under it is listed again.
#include <QFileInfo>

#include <algorithm>

#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NPaneDelegate.h"
#include "browser/RzPathbar.h"
#include "engine/CFileInfoList.h"
#include "localtools/NMacFS.h"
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

std::string HoldingFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void NFileBrowser::StopWatching()
{
    iWatchingPaths.clear();
    iGqEvents->stopWatchingPaths();
    iGqEvents->StopWatchingVolumes();
}

void NFileBrowser::WatchCurrentFolder(const std::optional<std::string>& previous)
{
    if (previous == iCurrentPath && iGqEvents->isWatchingPaths()) return;
    StopWatching();
    if (previous == iCurrentPath) return;
    if (iCurrentPath && ShowsArchive()) {
        // The current path is the archive file.
        const std::string folder = HoldingFolder(*iCurrentPath);
        if (!folder.empty()) iGqEvents->startWatchingPath(folder);
    } else if (iCurrentPath) {
        if (IsFolder(*iCurrentPath)) iGqEvents->startWatchingPath(*iCurrentPath);
    } else if (!ShowsArchive()) {
        // The volume list follows mounts and unmounts.
        iGqEvents->StartWatchingVolumes();
        iGqEvents->startWatchingPath("/");
    }
}

void NFileBrowser::WatchForType(int32_t kind)
{
    StopWatching();
    if (kind == BT_LOCAL && iCurrentPath && IsFolder(*iCurrentPath))
        iGqEvents->startWatchingPath(*iCurrentPath);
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
    if (iType != BT_LOCAL) return;
    // The rows of an archive do not come from the folder on disk: the
    // archive itself may have changed.
    if (ShowsArchive()) {
        if (iDelegate != nullptr && (event.eventFlags & kContentChanges) != 0)
            iDelegate->ArchiveFolderChanged(this);
        return;
    }
    if (iNeedRefresh2 || EditInProgress()) {
        // A rename in place keeps its row: the pane is listed once it ends.
        if (!iNeedRefresh2) RefreshWhenNotEditing();
        return;
    }
    // The watched folder itself moved or went: the path bar tells the way.
    if ((event.eventFlags & kGqEventRootChanged) != 0) {
        CheckParents();
        return;
    }
    if (event.eventFlags != 0 && (event.eventFlags & kContentChanges) == 0) return;
    NFileBrowserRow* row = RowForPath(event.eventPath);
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
            if (NFileBrowserRow* again = RowForPath(path)) RefreshForRow(again);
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
    CFileInfoList listing;
    if (folder.empty()) {
        // The root of the volume list, or a row without record: the volumes.
        if (iCurrentPath && row == pParentRow.get()) return;
        if (!NMacFS::GetAllMountedVolumes(listing)) return;
    } else if (!iDelegate->GetListing(&listing, folder, Perm())) {
        return;
    }
    MergeRow(row, &listing);
}

NFileBrowserRow* NFileBrowser::RowForPath(const std::string& path) const
{
    const std::string current = iCurrentPath.value_or("/");
    if (path == current) return pParentRow.get();
    // Inside the current folder only at a separator: "/a/bc" is not in "/a/b".
    const bool inside = path.size() > current.size() && path.compare(0, current.size(), current) == 0 &&
                        (current.back() == '/' || path[current.size()] == '/');
    if (!inside || !pParentRow->iChildren) return nullptr;
    return RowPath(path, *pParentRow->iChildren);
}

NFileBrowserRow* NFileBrowser::RowPath(const std::string& path, const NRowArray& rows)
{
    for (const NRowPtr& row : rows) {
        const FileInfoClass* record = row->iItemID();
        if (record != nullptr && record->iPath.GetLength() > 0 && path == record->iPath.Value)
            return row.get();
        if (row->iChildren)
            if (NFileBrowserRow* found = RowPath(path, *row->iChildren)) return found;
    }
    return nullptr;
}

void NFileBrowser::CheckParents()
{
    if (iPathSelector == nullptr) return;
    const QString present = iPathSelector->UpdateUrlPath();
    if (present.isEmpty()) return;
    const std::string path = present.toStdString();
    if (iCurrentPath && *iCurrentPath == path) return;
    // The rows carry the old paths: the folder is listed at its new place.
    if (iDelegate == nullptr || !iDelegate->FillFileListFromDir(this, path)) setICurrentPathString(path);
}
