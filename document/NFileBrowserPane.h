#pragma once
// The document's side of a real browser pane: the pane's connection state
// lives here (NDocumentPane), and what the document shows goes to the
// pane's rows (NFileBrowser). NPaneLink is the pane's delegate: the pane's
// requests (double click, history, subfolder listings, refresh, stop) reach
// the document through it.
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "CLocalCounter.h"
#include "NDocumentPane.h"
#include "NFtpTask.h"
#include "PaneItems.h"

class NDocument;
class NTextViewer;
class NTrace;

class NFileBrowserPane : public NDocumentPane {
public:
    explicit NFileBrowserPane(NFileBrowser* view);
    ~NFileBrowserPane() override;

    NFileBrowser* View() const { return iView; }
    QWidget* FavoritesButton() const override;

    void SetType(int32_t type) override;
    void RemoveAllRows() override;
    void RefreshAndSelect(const QString& select) override;
    void MergeRow(void* parentRow, CFileInfoList&& listing) override;
    void Lock() override;
    void LockForLocal() override
    {
        NDocumentPane::LockForLocal();
        iView->LockForLocal();
    }
    void UnlockForLocal() override
    {
        NDocumentPane::UnlockForLocal();
        iView->UnlockForLocal();
    }
    void Unlock() override;
    void ClearTimeStrings() override { iView->ClearTimeStrings(); }
    void SetStatus(const QString& text) override;
    void ShowConnectFailure(const std::string& text) override;
    void SetRemotePath(const QString& path) override;
    void SetSelectRemoteOn(const QString& name) override;
    void LocalFolderShown(const QString& path) override;
    void EnableDosDrive(bool enable, const QString& letter) override;
    void ChangeSizeItem(const QString& relativePath, uint64_t size) override
    {
        iView->ChangeSizeItem(relativePath, size);
    }
    void ChangeSizeItem(const QString& relativePath, const char* text, bool isSize) override
    {
        iView->ChangeSizeItem(relativePath, text, isSize);
    }
    void ChangeSizeItemSign(const QString& relativePath, const QString& text) override
    {
        iView->ChangeSizeItemSign(relativePath, text);
    }
    // The status line and the progress display (the view's).
    void SetPlacardInfo2(bool flag) override { iView->SetPlacardInfo2(flag, iFtp.get()); }
    void SetTransferIcon(const char* image) override { iView->SetTransferIcon(image); }
    void SetTabTitle(const QString& title) override { iView->SetTabTitle(title); }
    void RememberTransferIcon() override { iView->RememberTransferIcon(); }
    void TransferStartedFromTM(bool fromQueue, bool animate) override
    {
        iView->TransferStartedFromTM(fromQueue, animate);
    }
    void TransferFinishedFromTM(bool fromQueue, const NStatusForObject* values) override
    {
        iView->TransferFinishedFromTM(fromQueue, values);
        QueueFinished(fromQueue, values);
    }
    void TransferFromBrwsFinished() override { iView->TransferFromBrwsFinished(); }
    void SetBrowserProgress(const NStatusForObject* record, bool waiting) override
    {
        iView->SetBrowserProgress(record, waiting);
    }
    void SetCopyProgress(double fraction) override { iView->SetCopyProgress(fraction); }
    void SetServerStates(const std::map<std::string, NStatusForServer>& records) override
    {
        iView->SetServerStates(records);
    }
    bool FollowsServers() const override { return iView->Type() == BT_BATCH; }
    void SetAbortMode(const QString& status) override;
    void NotifyOfAddedItems(int32_t count, bool download, bool first) override
    {
        iView->NotifyOfAddedItems(count, download, first);
    }
    void BrowserRemoteDisconnected() override { iView->BrowserRemoteDisconnected(); }
    void AppendTrace(int style, const std::string& text) override;
    // Archives: the path bar and the view follow the shown archive folder.
    void ZipFolderShown() override;
    void setIRemoteZip(bool flag) override;
    void ShowZipChildren(const std::string& name, const CFileInfoList& listing) override;
    void SubfolderListingReady(bool ok) override;

    // The pane's trace: its window and its trace file.
    NTrace& Trace();
    // The trace when the pane has one yet, else null.
    NTrace* ExistingTrace() const { return iTrace.get(); }
    // The folder-size counter of a local pane.
    CLocalCounter iLocalCounter;
    // The viewer of the pane's folder listing (made on first use).
    NTextViewer& TextViewer();

private:
    // The pane's rows become the document's listing of the folder.
    void ShowListing();

    NFileBrowser* iView;
    QMetaObject::Connection iWatchLimit; // the watcher ran out of watches
    // An archive was left: the folder that holds it is shown anew, though
    // the pane's path did not change.
    bool iArchiveLeft = false;

    std::unique_ptr<NTrace> iTrace;
    std::unique_ptr<NTextViewer> iTextViewer;
};

class NPaneLink : public NPaneDelegate, public NFtpTaskDelegate {
public:
    explicit NPaneLink(NDocument& document) : iDocument(document) {}
    ~NPaneLink() override;

    // Binds a real pane to the left (or right) side of the document.
    NFileBrowserPane* Attach(NFileBrowser* view, bool left);
    NFileBrowserPane* PaneOf(const NFileBrowser* view) const;
    // Shows a local folder the user moved to, mirrored in the opposite pane.
    void MoveLocal(NFileBrowserPane* pane, const QString& path);

    // What a window adds to its link: the window's own notices.
    struct SWindowHooks {
        std::function<bool()> shouldClose;
        std::function<void()> becameKey;
        std::function<void(bool)> synchroChanged; // synchronised browsing switched
        std::function<void()> closeTab;           // the selected pane's tab closes
        // a pane whose connection failed connects again, or its tab closes
        std::function<void(NFileBrowser*)> retryConnection;
        std::function<void(NFileBrowser*)> closeTabOf;
        // items of the pane went to the transfer queue
        std::function<void(NFileBrowser*, int32_t, bool)> queued;
        std::function<void(NFileBrowser*, int, int)> contextMenu; // a pane's context menu opens
        std::function<void(bool)> dragHint;                       // a drag comes over a pane (true) or ends
        // the preview drawer shows a pane's row: kind 0 local, 1 remote, 2 batch
        std::function<void(NFileBrowser*, NFileBrowserRow*, int)> preview;
        // the pane's preview fetch: its progress text; its end, answering
        // whether the pane is still the one previewed; its copy to show
        // (none: the fetch failed)
        std::function<void(NFileBrowser*, const QString&)> previewProgress;
        std::function<bool(NFileBrowser*)> previewEnded;
        std::function<void(NFileBrowser*, const std::optional<std::string>&)> previewCopy;
    };
    // The link of a window: a pane binds on its first request, and the
    // window's selected panes are the document's panes.
    void ServeWindow(SWindowHooks hooks);
    // The pane's side; a window's pane is bound on first use.
    NFileBrowserPane* Bind(NFileBrowser* view);

    bool BeginAsyncCommand(int32_t command, const XString& param, NFileBrowser* brws) override;
    void RefreshBrowser(NFileBrowser* brws, bool force) override;
    void ArchiveFolderChanged(NFileBrowser* brws) override;
    bool GetListing(CFileInfoList* list, const std::string& path, bool perm) override;
    bool FillFileListFromDir(NFileBrowser* brws, const std::string& path) override;
    void DoubleClick(NFileBrowser* brws, NFileBrowserRow* row, uint32_t keyMod) override;
    void SwitchToVisitedLocalFolder(const std::optional<std::string>& path, NFileBrowser* brws) override;
    void FillVolumeList(NFileBrowser* brws) override;
    void SwitchToVisitedRemoteFolder(const XString& path, NFileBrowser* brws) override;
    void GoFolderUp(int32_t tag) override;
    void ChangeDirByCombo(int32_t tag, const std::string& path) override;
    void RefreshOne(int32_t tag) override;
    void StopFtp(NFileBrowser* brws) override;
    void DisconnectFtp(NFileBrowser* brws) override;
    void RetryConnection(NFileBrowser* brws) override;
    void CloseTabOf(NFileBrowser* brws) override;
    void SetSynchroBrowsing(bool on) override;
    void CloseTab() override;
    void ShowContextMenu(NFileBrowser* brws, int globalX, int globalY) override;
    bool SynchroBrowsing() const override;
    void NFileBrowserDeallocated(NFileBrowser* brws) override;
    void SetLeftBrowser(NFileBrowser* brws) override;
    void SetRightBrowser(NFileBrowser* brws) override;
    NFileBrowser* LeftBrowser() const override;
    int32_t Session() const override;
    NFileBrowser* RightBrowser() const override;
    void WindowDidBecomeKey() override;
    bool WindowShouldClose(bool flag) override;
    void DelayedConnectFtpClientForBrowser(NFileBrowser* brws) override;
    // Transfers and deleting (NPaneLinkTransfers.cpp).
    bool CopyLocalFilesToRemote(const std::vector<std::string>& paths, NFileBrowserRow* row,
                                NFileBrowser* target, bool cut) override;
    int QueueBatchUpload(const std::vector<std::string>& paths, const CServerInfo& server,
                         const std::string& folder, NFileBrowser* pane,
                         std::function<void(bool)> done) override;
    bool CopyRemoteFilesToLocal(NFileBrowser* source, const SPromisedRows& rows, const std::string& folder,
                                const std::optional<std::string>& srcDir, bool cut) override;
    bool CopyLocalFilesToLocal(const std::vector<std::string>& paths, NFileBrowserRow* row,
                               NFileBrowser* target, int32_t moveMode, Qt::KeyboardModifiers keys) override;
    bool CopyRemoteFilesToRemote(NFileBrowser* source, const SPromisedRows& rows, NFileBrowserRow* row,
                                 NFileBrowser* target, const std::optional<std::string>& srcDir,
                                 bool cut) override;
    void DeleteRows(NFileBrowser* brws, const SPromisedRows& rows) override;
    void UploadZipFile(NFileBrowser* brws) override;
    bool ListZipFolderForRow(NFileBrowser* brws, const std::string& folder,
                             const std::string& rowName) override;
    bool CopyLocalFilesToZip(const std::vector<std::string>& paths, NFileBrowserRow* row,
                             NFileBrowser* target) override;
    bool CopyZipFilesToPane(NFileBrowser* source, const std::vector<std::string>& members,
                            NFileBrowser* target) override;
    bool CopyRemoteFilesToZip(NFileBrowser* source, const SPromisedRows& rows, NFileBrowserRow* row,
                              NFileBrowser* target) override;
    bool ItemNameHasChanged(NFileBrowser* brws, NFileBrowserRow* row, const std::string& name) override;
    void DoubleClickRow(NFileBrowser* brws, NFileBrowserRow* row, uint32_t keyMod);
    // The document's reading of a pane's rows (rows without an entry left out).
    static SPaneItems ItemsOfRows(const std::vector<NFileBrowserRow*>& rows);
    // The status line's requests.
    void StopTasks(NFileBrowser* brws) override;
    void StopLocal(NFileBrowser* brws) override;
    int32_t RemoveFileBrowser(NFileBrowser* brws) override;
    void ShowTQNotificationForBrowser(NFileBrowser* brws, int32_t count, bool download) override;
    void ShowDragHint(bool show) override;
    // The preview drawer and the shared quick-look window.
    void FillPreviewLocalInfo(NFileBrowser* brws, NFileBrowserRow* row) override;
    void FillPreviewRemoteInfo(NFileBrowser* brws, NFileBrowserRow* row) override;
    void FillPreviewBatch() override;
    bool QuickLookShown() const override;
    void QuickLookSelectionChanged(NFileBrowser* brws) override;
    void QuickLookPreviewPath(const std::string& path) override;
    void QuickLookToggle(NFileBrowser* brws) override;
    // The remote preview's fetch on the pane's preview task (NPaneLinkPreview.cpp).
    std::optional<std::string> FileExistsInOffline(NFileBrowser* brws, NFileBrowserRow* row) override;
    bool DelayedPreview(NFileBrowser* brws, NFileBrowserRow* row) override;
    void StopPVInProgress(NFileBrowser* brws) override;
    bool GDriveWebLink(NFileBrowser* brws, NFileBrowserRow* row) override;
    // ---- NFtpTaskDelegate: the panes' preview tasks ----
    NClientManager* CM() override;
    void FtpTask_CommandFinished(int32_t code, NFtpTask* task) override;
    void FtpTask_Progress(const SPortProgress& progress, NFtpTask* task, uint32_t id) override;
    void FtpTask_ProgressTO(NFtpTask* /*task*/) override {}
    void FtpTask_WFRMessage(const SQuestion* question, const std::string& text, NFtpTask* task, int32_t code,
                            uint32_t buttons, CPortComm* port) override;
    void FtpTask_Trace(const SPortTrace* /*line*/, int32_t /*code*/, NFtpTask* /*task*/) override {}
    // Opening the pane's rows (NPaneLinkOpen.cpp).
    bool DetermineOpenFile(NFileBrowser* brws, const std::vector<NFileBrowserRow*>& rows) override;
    void OpenFile(NFileBrowser* brws, const std::vector<NFileBrowserRow*>& rows) override;
    // The pane's selection fetched for its after-fetch action (the preview).
    void EditWithBBEdit(int32_t mode, NFileBrowser* brws) override;
    std::string LinksOfSelectedItems(NFileBrowser* brws, bool http, bool userpass, bool ctx) override;
    // The pane's chosen items copied to its opposite pane (NPaneLinkUpDown.cpp).
    bool UpDownCopy(NFileBrowser* brws) override;

private:
    // The window's selected pane for a tag (10 the right one).
    NFileBrowser* PaneForTag(int32_t tag) const;
    NFileBrowserPane* PaneOfPreviewTask(const NFtpTask* task) const;
    // The answers no given during preview fetches, taken back at their end
    // so that the account's later transfers do not stop on them.
    void ForgetPreviewRefusals();
    std::vector<std::pair<XString, int32_t>> iPreviewRefusals;

    NDocument& iDocument;
    std::map<const NFileBrowser*, std::unique_ptr<NFileBrowserPane>> iPanes;
    std::optional<SWindowHooks> iWindow;
    NFileBrowser* iLeft = nullptr; // the window's selected panes
    NFileBrowser* iRight = nullptr;
};
