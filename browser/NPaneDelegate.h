#pragma once
// NPaneDelegate: what a pane and its window ask of the window's connection
// document. The document implements it; tests implement it with a small
// stand-in. Operations a document does not offer keep their empty defaults.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/PromisedRows.h"
#include "engine/CFileInfoList.h"
#include "engine/CServerInfo.h"
#include "engine/XString.h"

class NFileBrowser;
class NFileBrowserRow;

class NPaneDelegate {
public:
    virtual ~NPaneDelegate() = default;

    // Starts a command on the pane's client; true when it started.
    virtual bool BeginAsyncCommand(int32_t command, const XString& param, NFileBrowser* brws) = 0;
    // Lists the pane's current folder again and merges the result.
    virtual void RefreshBrowser(NFileBrowser* brws, bool force) = 0;
    // Empties the list and fills it with the entries of a local folder.
    virtual bool GetListing(CFileInfoList* list, const std::string& path, bool perm) = 0;
    // Lists a local folder into the pane and records it in the pane's
    // history; true on success.
    virtual bool FillFileListFromDir(NFileBrowser* brws, const std::string& path) = 0;
    // Shows the mounted volumes in the pane.
    virtual void FillVolumeList(NFileBrowser* /*brws*/) {}
    // Something changed in the folder that holds the archive the pane
    // shows: the archive may have been replaced.
    virtual void ArchiveFolderChanged(NFileBrowser* /*brws*/) {}
    // Acts on a double-clicked row (enter a folder, open a file).
    virtual void DoubleClick(NFileBrowser* brws, NFileBrowserRow* row, uint32_t keyMod) = 0;
    // Shows a folder taken from the history (none shows the volumes).
    virtual void SwitchToVisitedLocalFolder(const std::optional<std::string>& path, NFileBrowser* brws) = 0;
    virtual void SwitchToVisitedRemoteFolder(const XString& path, NFileBrowser* brws) = 0;

    // Tagged actions of the window: 5 the left pane, 10 the right one, 0 the
    // selected one.
    virtual void GoFolderUp(int32_t /*tag*/) {}
    virtual void ChangeDirByCombo(int32_t /*tag*/, const std::string& /*path*/) {}
    virtual void RefreshOne(int32_t /*tag*/) {}
    virtual void StopFtp(NFileBrowser* /*brws*/) {}
    virtual void DisconnectFtp(NFileBrowser* /*brws*/) {}
    // The pane whose connection failed connects again with its record; its
    // tab closes (the notice goes when it is the side's only tab).
    virtual void RetryConnection(NFileBrowser* /*brws*/) {}
    virtual void CloseTabOf(NFileBrowser* /*brws*/) {}
    // Synchronised browsing of the window's two sides.
    virtual void SetSynchroBrowsing(bool /*on*/) {}
    virtual bool SynchroBrowsing() const { return false; }
    virtual void CloseTab() {}
    // A right click on the pane: its context menu opens at the screen point.
    virtual void ShowContextMenu(NFileBrowser* /*brws*/, int /*globalX*/, int /*globalY*/) {}
    // The pane's preview fetch stops.
    virtual void StopPVInProgress(NFileBrowser* /*brws*/) {}
    virtual void NFileBrowserDeallocated(NFileBrowser* /*brws*/) {}
    virtual void ViewFile() {}
    virtual bool ItemNameHasChanged(NFileBrowser* /*brws*/, NFileBrowserRow* /*row*/,
                                    const std::string& /*name*/)
    {
        return false;
    }
    // The session number shown in the window title.
    virtual int32_t Session() const { return 1; }
    // The document's left and right panes.
    virtual void SetLeftBrowser(NFileBrowser* /*brws*/) {}
    virtual void SetRightBrowser(NFileBrowser* /*brws*/) {}
    virtual NFileBrowser* LeftBrowser() const { return nullptr; }
    virtual NFileBrowser* RightBrowser() const { return nullptr; }
    // Writes each side's column layouts for window number n (or removes them).
    virtual void SaveWindowSettings(uint32_t /*n*/, bool /*remove*/) {}
    virtual void WindowDidBecomeKey() {}
    virtual bool WindowShouldClose(bool /*flag*/) { return true; }
    // A restored remote tab connects with its own server record.
    virtual void DelayedConnectFtpClientForBrowser(NFileBrowser* /*brws*/) {}

    // ---- transfers, deleting (drops, pastes and the Delete command) ----
    // Local files to a remote pane (row: the folder row dropped on, or none).
    virtual bool CopyLocalFilesToRemote(const std::vector<std::string>& /*paths*/, NFileBrowserRow* /*row*/,
                                        NFileBrowser* /*target*/, bool /*cut*/)
    {
        return false;
    }
    // Local files into a local pane's folder by the local copier; moveMode
    // 0 copy, 1 by the keys (Alt moves, Alt+Ctrl links), 2 move.
    virtual bool CopyLocalFilesToLocal(const std::vector<std::string>& /*paths*/, NFileBrowserRow* /*row*/,
                                       NFileBrowser* /*target*/, int32_t /*moveMode*/,
                                       Qt::KeyboardModifiers /*keys*/)
    {
        return false;
    }
    // Remote rows into a local folder.
    virtual bool CopyRemoteFilesToLocal(NFileBrowser* /*source*/, const SPromisedRows& /*rows*/,
                                        const std::string& /*folder*/,
                                        const std::optional<std::string>& /*srcDir*/, bool /*cut*/)
    {
        return false;
    }
    // Remote rows to a remote pane (the same pane: a move on the server).
    virtual bool CopyRemoteFilesToRemote(NFileBrowser* /*source*/, const SPromisedRows& /*rows*/,
                                         NFileBrowserRow* /*row*/, NFileBrowser* /*target*/,
                                         const std::optional<std::string>& /*srcDir*/, bool /*cut*/)
    {
        return false;
    }
    // ---- batch uploads ----
    // Local files queued for upload to one server of a batch pane, with the
    // pane's own copies of the server record and the remote folder. Busy:
    // the document is still taking in a drop (offer again later). done runs
    // on the main thread once the queue answered: false when it refused
    // the rows because it was busy adding others (offer again).
    enum EBatchHandOff { kBatchBusy = 0, kBatchStarted = 1, kBatchFailed = 2 };
    virtual int QueueBatchUpload(const std::vector<std::string>& /*paths*/, const CServerInfo& /*server*/,
                                 const std::string& /*folder*/, NFileBrowser* /*pane*/,
                                 std::function<void(bool queued)> /*done*/)
    {
        return kBatchFailed;
    }
    // ---- archives shown in a local pane ----
    // Local files added to the archive that target shows (row: its folder
    // row dropped on, or none).
    virtual bool CopyLocalFilesToZip(const std::vector<std::string>& /*paths*/, NFileBrowserRow* /*row*/,
                                     NFileBrowser* /*target*/)
    {
        return false;
    }
    // Members of the archive folder source shows extracted into the pane
    // target (a local folder, or uploaded to a remote pane).
    virtual bool CopyZipFilesToPane(NFileBrowser* /*source*/, const std::vector<std::string>& /*members*/,
                                    NFileBrowser* /*target*/)
    {
        return false;
    }
    // Remote rows downloaded and added to the archive that target shows.
    virtual bool CopyRemoteFilesToZip(NFileBrowser* /*source*/, const SPromisedRows& /*rows*/,
                                      NFileBrowserRow* /*row*/, NFileBrowser* /*target*/)
    {
        return false;
    }
    // The pane's downloaded archive goes back to its server.
    virtual void UploadZipFile(NFileBrowser* /*brws*/) {}
    // The archive folder (a path inside the archive brws shows) listed for
    // the outline row rowName; its children come later. False when the
    // archive cannot be listed now.
    virtual bool ListZipFolderForRow(NFileBrowser* /*brws*/, const std::string& /*folder*/,
                                     const std::string& /*rowName*/)
    {
        return false;
    }
    // The Delete command on the given rows.
    virtual void DeleteRows(NFileBrowser* /*brws*/, const SPromisedRows& /*rows*/) {}

    // ---- the status line ----
    // The transfer queue stops the pane's waiting and running tasks.
    virtual void StopTasks(NFileBrowser* /*brws*/) {}
    // The pane's local job (copy, archive) stops.
    virtual void StopLocal(NFileBrowser* /*brws*/) {}
    // The queue forgets the pane; answers how many tasks used it.
    virtual int32_t RemoveFileBrowser(NFileBrowser* /*brws*/) { return 0; }
    // The window's notice that items went to the transfer queue.
    virtual void ShowTQNotificationForBrowser(NFileBrowser* /*brws*/, int32_t /*count*/, bool /*download*/) {}
    // The window's drag hint: shown 3 s after a drag comes over a pane,
    // hidden at once when it ends.
    virtual void ShowDragHint(bool /*show*/) {}

    // ---- the pane's own commands: opening, web links, copying ----
    // Whether opening applies to the rows.
    virtual bool DetermineOpenFile(NFileBrowser* /*brws*/, const std::vector<NFileBrowserRow*>& /*rows*/)
    {
        return false;
    }
    // Opens the rows of a pane that is not local (fetching them first).
    virtual void OpenFile(NFileBrowser* /*brws*/, const std::vector<NFileBrowserRow*>& /*rows*/) {}
    // The links of the pane's chosen rows, one a line; http: web links
    // from the server's web address; userpass: with the user name; ctx:
    // the rows of the context menu, else the selection.
    virtual std::string LinksOfSelectedItems(NFileBrowser* /*brws*/, bool /*http*/, bool /*userpass*/,
                                             bool /*ctx*/)
    {
        return {};
    }
    // Copies the pane's selection to the opposite pane; false when the
    // document does not offer it.
    virtual bool UpDownCopy(NFileBrowser* /*brws*/) { return false; }

    // ---- the preview of a pane's selection (the document fills it) ----
    // row: the one row shown; none for several rows or none.
    virtual void FillPreviewLocalInfo(NFileBrowser* /*brws*/, NFileBrowserRow* /*row*/) {}
    virtual void FillPreviewRemoteInfo(NFileBrowser* /*brws*/, NFileBrowserRow* /*row*/) {}
    virtual void FillPreviewBatch() {}
    // The window's auto-preview control shows (remote panes) or hides.
    virtual void ShowAutoPreviewControl(bool /*shown*/) {}
    // The shared quick-look panel: whether it is shown, and following the
    // pane's selection or a file.
    virtual bool QuickLookShown() const { return false; }
    virtual void QuickLookSelectionChanged(NFileBrowser* /*brws*/) {}
    virtual void QuickLookPreviewPath(const std::string& /*path*/) {}
    // Space in the pane: the quick-look window opens on the selection, or closes.
    virtual void QuickLookToggle(NFileBrowser* /*brws*/) {}
    // The local copy of a remote row kept for offline browsing, or none.
    virtual std::optional<std::string> FileExistsInOffline(NFileBrowser* /*brws*/, NFileBrowserRow* /*row*/)
    {
        return std::nullopt;
    }
    // A remote row's file fetched for the preview drawer by the pane's
    // preview task into a private copy; false when nothing started.
    virtual bool DelayedPreview(NFileBrowser* /*brws*/, NFileBrowserRow* /*row*/) { return false; }
    // The row's web address is asked of the pane's client and opened.
    virtual bool GDriveWebLink(NFileBrowser* /*brws*/, NFileBrowserRow* /*row*/) { return false; }
    // Downloads the pane's selected item for the external editor or, after
    // the pane's iActionAfterBBE, for the preview.
    virtual void EditWithBBEdit(int32_t /*mode*/, NFileBrowser* /*brws*/) {}
};
