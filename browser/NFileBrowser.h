#pragma once
// NFileBrowser: the controller of one browser pane (one tab of a side). It
// shows one folder (local, the mounted volumes, remote through the pane's own
// client, find results or the batch list), turns listings into rows, merges
// every later listing into the rows already shown (so selections, expanded
// folders and row objects survive a refresh), requests subfolder listings for
// the outline's triangles and queues them while the pane is busy.
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/CBrowserFinder.h"
#include "browser/EBrowserType.h"
#include "browser/NBrowser.h"
#include "browser/PromisedRows.h"
#include "engine/CServerInfo.h"
#include "engine/UTCDateTime.h"
#include "platform/foundation/DesktopApps.h"
#include "transfers/GqEvents.h"

class ROzoClient;
class NBackFwd;
class NBackFwdObject;
class NBrowserView;
class NPaneTabs;
class RzPathbar;
class NMainProgress;
class QAction;
class QDate;
class QLabel;
class QMenu;
class QMessageBox;
class QMimeData;
class QTimer;
class QToolButton;
struct NStatusForObject;
struct NStatusForServer;
namespace tarvo::foundation {
class UserDefaults;
}

// Markers a subfolder request may carry: restore-expanded, and the other
// internal request kind.
inline constexpr const char* kExpandMarker = "*#sta1#poz#*";
inline constexpr const char* kOtherMarker = "*#gmw7#ydx#*";
// The subfolder-listing command of a client.
inline constexpr int32_t kCmdListSubfolder = 5;

class NFileBrowser : public NBrowser, public GqEventListenerProtocol {
    Q_OBJECT
public:
    NFileBrowser();
    ~NFileBrowser() override;

    uint32_t BrowserId() const { return iBrowserId; }
    NFileBrowserRow* RootRow() const override { return pParentRow.get(); }
    CFileInfoList* Listing() const { return iListing.get(); }

    // Kinds and folder.
    void SetType(int32_t kind) override;
    // Whether a listing's entry becomes a row, and whether rows can be
    // dragged out or dropped in (a browse-for-folder pane says no).
    virtual bool AcceptsEntry(const FileInfoClass& /*entry*/) const { return true; }
    virtual bool TakesPartInDrags() const { return true; }
    void setICurrentPathString(const std::optional<std::string>& path);
    const std::optional<std::string>& iCurrentPathString() const { return iCurrentPath; }
    // The client of the pane: the document's, read through iClientProbe
    // when that is set; else one handed over with SetFtp, which the pane owns.
    void SetFtp(ROzoClient* client);
    ROzoClient* Ftp() const { return iClientProbe ? iClientProbe() : iFtp.get(); }
    std::function<ROzoClient*()> iClientProbe;
    // The remote folder shown by the pane.
    void SetRemotePath(const std::string& path);
    CServerInfo* ConnectInfo() const { return iConnectInfo.get(); }
    void SetConnectInfo(const CServerInfo& info) { *iConnectInfo = info; }

    // Rows.
    NFileBrowserRow* AddRow(FileInfoClass* record, NRowArray& array, NFileBrowserRow* parent);
    NFileBrowserRow* AddRow(FileInfoClass* record);
    void AddAndEditNewItem(FileInfoClass* record);
    // The name edit of the selected row is taken even when the name is left
    // as it is (the name of an item still to be made).
    void SetEditingAccepted();
    // True once for that row.
    bool TakeEditingAccepted(const NFileBrowserRow* row);
    bool MergeRow(NFileBrowserRow* row, CFileInfoList* listing);
    bool MergeRowWithPath(const std::string& path, CFileInfoList* listing);
    NFileBrowserRow* GetRowWithPath(const std::string& path) const;
    bool RemoveRow(NFileBrowserRow* row);
    void RemoveAllRows() override;
    NFileBrowserRow* FileRowAtIndex(size_t index) const;
    QString GetRowName(NFileBrowserRow* row, uint32_t* attrib) const;
    bool Empty() const;
    void UpdateNames();

    // Subfolder listings.
    bool ListingRequest(const QString& text);
    // The archive handler asked for the members of the archive row at the
    // relative path name; a row that could not be asked loads again later.
    bool ZipListingRequest(const QString& name);
    // A subfolder listing arrived: the finished command's parameter and the
    // client's listing, which the folder's row takes.
    void SubfolderListingReady(const QString& param, CFileInfoList* listing);
    static QString SubforderWithoutPrefix(const QString& text);
    void ClearWaitingForList() { iWaitingForList.clear(); }
    int WaitingListCount() const { return static_cast<int>(iWaitingForList.size()); }
    static void SetZipIndicators(CFileInfoList* listing);
    int ListingRequestTry() const { return iListingRequestTry; }

    // Expanded folders and refresh.
    QStringList SaveExpandedItems() const;
    void RestoreExpandedItems(const QStringList& names);
    std::vector<std::string> ArrayOfExpandedFolders() const;
    void RefreshFileListByDocumentWithDelay(bool delay);

    // ---- a local pane follows its folders on disk (NPaneWatching.cpp) ----
    // The current folder and the expanded folders are watched; a change
    // inside one lists that folder again and merges it into its row.
    void UpdateWatchedPath(NFileBrowserRow* row, bool add);
    void setIWatchingExpandedFolders(bool watching);
    bool WatchingExpandedFolders() const { return iWatchingExpandedFolders; }
    void pathWatcher(GqEvents* watcher, const GqEvent& eventOccurred) override;
    void RefreshForRow(NFileBrowserRow* row);
    // The row of a folder path (the root row for the current folder), none
    // outside the current folder.
    NFileBrowserRow* RowForPath(const std::string& path) const;
    static NFileBrowserRow* RowPath(const std::string& path, const NRowArray& rows);
    // The current folder moved: the pane goes to where the path bar finds it.
    void CheckParents();
    GqEvents& Watcher() { return *iGqEvents; }

    // Locking.
    void Lock() override;
    void Unlock() override;
    // A rename asked (F2) while the pane is locked: the row's field opens
    // once the pane is free, when the row is there and no other is chosen.
    void RenameWhenUnlocked(const QString& relativePath) { iRenameWhenUnlocked = relativePath; }
    void LockForLocal();
    void UnlockForLocal();
    bool LockedForLocal() const { return iLocalCopyInProgress; }

    // Sorting, filter, columns, dates, kinds.
    void SortArray(NRowArray& rows) override;
    void ReSortWithoutStoringSel(NRowArray& rows) { SortArray(rows); }
    void ReSortWithoutStoringSel() override;
    // The pane's order: -1 ascending, 0 same, 1 descending.
    struct SortContext {
        bool descending = false;
        bool folderFirst = true;
        bool caseSensitive = false;
        int column = 1;
        int32_t kind = BT_LOCAL;
    };
    static int Compare(const NFileBrowserRow* a, const NFileBrowserRow* b, const SortContext& ctx);
    // Compare with the names already folded (null: folded here).
    static int CompareKeyed(const NFileBrowserRow* a, const NFileBrowserRow* b, const std::u32string* keyA,
                            const std::u32string* keyB, const SortContext& ctx);
    SortContext MakeSortContext() const;
    void setIFilterString(const std::optional<QString>& text);
    const QString& iFilterString() const { return iFilter; }
    void SetNewColumnsViewAndFit(bool fit);
    void UpdateColumnsInfo();
    void SetDateColumn(int32_t type);
    int32_t DateColumnType() const { return iDateColumnType; }
    QString ConvertDateTime(const UTCDateTime& time) const;
    static QString ConvertDateTimeFull(const UTCDateTime& time);
    static void PrepareItemKind(NFileBrowserRow* row, int32_t kind);
    static QIcon GetRemoteIcon(const FileInfoClass* record);
    static QIcon FolderIcon();
    static QIcon DocumentIcon();
    bool Perm() const;
    bool RestoreLayoutWithPrefix(const std::string& prefix, size_t tabIndex) override;

    // ---- folder sizes and the counter list (NPaneSizes.cpp) ----
    // A folder row takes the sum of its loaded children's sizes; false when
    // a child has no record or no counted size ("-").
    bool UpdateFolderSize(NFileBrowserRow* row);
    // The parents up to the root row follow, until one cannot.
    void UpdateParentFoldersSize(NFileBrowserRow* row);
    // The row's size becomes size (index: its outline index, or -1).
    void ChangeSizeOfItem(NFileBrowserRow* row, uint64_t size, int64_t index);
    // The shown row with that relative path takes the size; false when none.
    bool ChangeSizeItem(const QString& relativePath, uint64_t size);
    // isSize: text is a counter answer "%qu %u %u %c" (size, files, folders,
    // state letter; lower case: still counting or cut short); otherwise the
    // text is shown as it stands.
    bool ChangeSizeItem(const QString& relativePath, const char* text, bool isSize);
    // The row shows the text as its size and its size becomes 0.
    bool ChangeSizeItemSign(const QString& relativePath, const QString& text);
    // The folders whose sizes the document counts one after another: each
    // item's relative path, and the path it is counted at (local, or the
    // server's form).
    bool CreateCounterList(size_t capacity);
    void AddCounterListItem(const QString& item, const std::string& path = {});
    std::optional<QString> CounterListItem(size_t index) const;
    std::optional<std::string> CounterListPath(size_t index) const;
    size_t CounterListSize() const { return iCounterList ? iCounterList->size() : 0; }
    void RemoveCounterListItem();
    void DisposeCounterList()
    {
        iCounterList.reset();
        iCounterPaths.clear();
    }
    void StopCounterTimer();
    std::unique_ptr<QTimer> iCounterTimer;

    // ---- selecting by pattern (NPaneSelection.cpp) ----
    // Every shown row whose name matches the pattern is added to the
    // selection (select) or taken out of it; other rows keep their state.
    void SelectGroup(const QString& pattern, bool select);
    // Every expanded top-level row collapses; deeper rows keep their state.
    void CollapseFolders();
    // The pattern while SelectGroup runs.
    std::unique_ptr<CBrowserFinder> iBrwsFinder;

    // ---- opening, web links, sharing, selection walks, preview (NPaneOpenWith.cpp) ----
    // The rows a command acts on: for a context-menu command the clicked
    // row, or the selection when the click was inside it; else the selection.
    std::vector<NFileBrowserRow*> ChosenRows(bool contextMenu) const;
    std::vector<NFileBrowserRow*> ContextRows() const { return ChosenRows(true); }
    // The number of items of the open-with submenu for the rows (0: none,
    // 1: the default item alone); the candidates go to iFileOpeners.
    int NumberOfItemsInOpenWithMenu(const std::vector<NFileBrowserRow*>& rows);
    // Item index of that submenu: 0 the default application, 1 a separator,
    // 2 and up the candidates; the item's data is the desktop id. False
    // below 0.
    bool UpdateOpenWithItem(QAction* item, int index) const;
    // One candidate per desktop id (the first one found wins), by name.
    void RemoveFileOpenerRedundances();
    // Only the first terminal emulator stays, or none.
    void RemoveFileOpenersExceptTerminal();
    // Opens the rows with the application (a desktop id), or each with its
    // default when app is empty; a pane that is not local asks the document.
    void OpenWithApplication(const QString& app, const std::vector<NFileBrowserRow*>& rows);
    // The local path of the selected row's record, or none.
    std::optional<std::string> GetSelectedFile() const;
    // Local rows go to the https handler; other panes open the web links
    // the document builds (http and https addresses only).
    void OpenInBrowser(bool fromContextMenu);
    // Google Drive and Dropbox: the document fetches the links of the rows.
    void CopyHTTPForGoogleFromCtxMenu(bool fromContextMenu);
    // The share submenu for the rows: sending their local files by mail.
    void ShareMenuNeedsUpdate(QMenu* menu, const std::vector<NFileBrowserRow*>& rows);
    // Runs a share item (its data: the service and the files).
    void ShareItemSelected(const QAction* item);
    // The document copies the selection to the opposite pane.
    void CopySelectedItems();
    // The row to select once the selected rows are gone, and its record.
    NFileBrowserRow* GetItemSelAfterRemoving() const;
    FileInfoClass* GetFileSelAfterRemoving() const;
    // The next row of a walk (or its record); false at the end, and at a
    // row that left the pane meanwhile, which ends the walk.
    bool GetNextFileRowSel(NRowPtr* row, const SelEnumerator& enumerator) const;
    bool GetNextFileSel(FileInfoClass** record, const SelEnumerator& enumerator) const;
    // The document shows the selection in the preview.
    void FillPreviewInfo();
    // The candidates of the open-with submenu.
    std::vector<tarvo::foundation::SDesktopApp> iFileOpeners;
    // 3: the file the document downloads next shows in the preview.
    int32_t iActionAfterBBE = 0;

    // History: the entry the user went to.
    void BackFwdAction(int code, const NBackFwdObject& entry);

    // ---- status line, progress and notices (NPaneStatus.cpp) ----
    void SetStatusControls(QLabel* status, QLabel* placard, NMainProgress* progress, QLabel* progStatus,
                           QLabel* status4, QToolButton* stopBtn);
    void setIStopBtnEnabled(bool flag);
    bool iStopBtnEnabled() const { return iStopBtnShown; }
    // Hides the bar's container and the stop button (the delayed calls' target).
    void TurnOffProgressWithDelay();
    void ClearTimeStrings();
    // The status shows the localised text of the key; the tab shows a pause.
    void SetAbortMode(const QString& key);
    void RememberTransferIcon();
    // image: the name of the tab's transfer icon, none when idle.
    void SetTransferIcon(const char* image);
    // The title of the pane's tab.
    void SetTabTitle(const QString& title);
    // The name a pane shows for a server: the record's short name, else its
    // name, else its address.
    static QString ServerTitle(const CServerInfo& server);
    void StopBtnAction();
    void SetPlacardSize(int) {}
    // The document's status writes (unseen while the queue's text shows).
    void SetStatusText(const QString& text);
    QString Status() const;
    // The first status field as the user sees it.
    QLabel* OnScreenStatus() const { return iOrigStatus != nullptr ? iOrigStatus : iStatus; }
    void SetPlacardInfo();
    void SetPlacardInfo2(bool flag);
    void SetPlacardInfo2(bool flag, const ROzoClient* client);
    // The status field swap: the queue's text on screen, the document's
    // writes into a detached field (SetOrigStatus), and back (SetStatus).
    void SetOrigStatus();
    void SetStatus();
    void FinishNotify();
    void NotifyOfAddedItems(int32_t count, bool download, bool first);
    void TransferInProgressNotify(int32_t tasks);
    void NotifyDidEnd(bool suppress);
    void BrowserRemoteDisconnected();
    void TransferStartedFromTM(bool fromQueue, bool animate);
    virtual void TransferFinishedFromTM(bool fromQueue, const NStatusForObject* values);
    // The queue's per-server records (batch panes follow them).
    virtual void SetServerStates(const std::map<std::string, NStatusForServer>& /*records*/) {}
    void TransferStarted() { TransferStartedFromTM(false, false); }
    void TransferFromBrwsFinished() { TransferFinishedFromTM(false, nullptr); }
    // The queue's totals for this pane (once a second while it transfers).
    void SetBrowserProgress(const NStatusForObject* record, bool waiting);
    // A local copy's share done (0 to 1): the bar stops its animation and
    // shows it.
    void SetCopyProgress(double fraction);
    int32_t ProgressState() const { return iProgressState; }
    // The open notice sheet about queued transfers, or none.
    QMessageBox* TransferNotice() const { return iNotice; }
    // Entries of the dictionary under "geoCache" dated more than 15 days
    // from now go; the default is written only when something went.
    static bool ExpireGeoCache(tarvo::foundation::UserDefaults& defaults, double nowSince2001);
    // The application's colour theme (1: the alternative status texts).
    static int Theme();
    static std::optional<int> sThemeOverride;
    // Where the theme comes from (the application controller installs it);
    // 0 without.
    static std::function<int()> sThemeSource;

    // Wiring by the pane view and the strip.
    NBackFwd* iBackFwd = nullptr;
    NBrowserView* iBrowserTab = nullptr;
    NPaneTabs* iTabs = nullptr;
    RzPathbar* iPathSelector = nullptr;
    NMainProgress* iProgress = nullptr;
    QLabel* iStatus = nullptr;
    QLabel* iPlacard = nullptr;
    QLabel* iStatus4 = nullptr;
    QLabel* iProgStatus = nullptr;
    QToolButton* iStopBtn = nullptr;
    // The stop button acts on this pane (a tab's two panes share it).
    bool iStopBtnTarget = true;
    QLabel* iOrigStatus = nullptr;
    QLabel* iTimeStat = nullptr;
    QLabel* iRateStat = nullptr;
    QLabel* iLeftStat = nullptr;
    QString iTransRate;
    QString iTmLeftStr;
    std::optional<QString> iOrigStatusString;
    QString iOrigStatusValueWhenAnimated;
    double iProgressValueWhenAnimated = 0;
    QString pTransImage;
    NFileBrowser* iOppositeBrowser = nullptr;

    // Kept by the document.
    std::string iRemotePath;
    bool iLogin = false;
    int32_t iAsyncCommand = 0;
    bool iLeftSide = true;
    // The left or the right list font of the preferences, by iLeftSide.
    bool ChosenFont(std::string& family, double& size) const override;
    bool iRemoteZip = false;
    // The folder inside the archive the pane shows ("" its root); none
    // while it shows no archive.
    std::optional<std::string> iZipFolder;
    bool ShowsArchive() const { return Type() == BT_LOCAL && iZipFolder.has_value(); }
    bool iButtonsEnabled = true;
    bool iLocalCopyInProgress = false;
    bool iLocalZipInProgress = false;
    QString pMiniTitle;
    int32_t pProgress = 0;
    std::string iSelectRemoteOn;
    std::string iChangeDirAfterLogin;
    // Whether the client reads as connected; tests and panes without a real
    // client answer through this when set.
    std::function<bool()> iConnectedProbe;

    // ---- drag and drop, cut, copy and paste (NBrowserDrag.cpp) ----
    // The rows written for a drag or a clipboard copy; none when refused.
    // pasteMode: a clipboard copy whose rows survive changes to the pane.
    QMimeData* WriteRows(const std::vector<NFileBrowserRow*>& rows, bool pasteMode);
    // The operation a drop would get (Qt::IgnoreAction: refused); target:
    // the row dropped on, none for the whole list.
    virtual Qt::DropAction ValidateDrop(const QMimeData* data, NFileBrowserRow* target,
                                        Qt::KeyboardModifiers keys) const;
    // Routes an accepted drop or a paste to the document.
    virtual bool AcceptDrop(const QMimeData* data, NFileBrowserRow* target, bool paste,
                            Qt::KeyboardModifiers keys);
    void PromisedDragHasFinished();
    // A drag hovers the pane (the window's drag hint shows 3 s later) or
    // no longer does (the hint hides at once); acts on a change only.
    void SetDragging(bool dragging);
    bool iDragInProgress = false;
    static NFileBrowser* PromiseSource();
    // The archive pane whose members the current drag carries.
    static NFileBrowser* ZipSource();
    static NFileBrowser* CopyPasteSource();
    // Whether "cut:", "copy:" or "paste:" may act on the rows (context rows
    // or selection) with the clipboard's data; titleKey gets a new title.
    bool ValidateClipboardAction(const std::string& action, size_t rowCount, const QMimeData* clipboard,
                                 const char** titleKey) const;
    SPromisedRows iPromisedNodes; // the rows a drag or copy of this pane carries
    bool iCut = false;
    std::optional<std::string> iRemoteSourcePath;

signals:
    void TypeChanged(int32_t kind);
    void FolderChanged();
    void BusyChanged(bool busy);
    void StatusChanged(const QString& text);

private:
    // The kept rows (rows, in order before the merge), the rows that came
    // (added) and the rows whose texts changed (updated) in the pane's order.
    void SortMerged(NRowArray& rows, NRowArray added, const std::vector<const NFileBrowserRow*>& updated);
    // The row's children become children; the outline is told what changed.
    void ShowChildren(NFileBrowserRow* row, NRowArray children,
                      const std::vector<const NFileBrowserRow*>& updated);
    // Rows whose size, date or permissions changed in place: when one of
    // them is chosen, the status line and the preview show the new values.
    void ChosenRowsUpdated(const std::vector<const NFileBrowserRow*>& updated);
    // AddRow with the display name already made (not "." or "..").
    NFileBrowserRow* AddNamedRow(FileInfoClass* record, QString name, NRowArray& array,
                                 NFileBrowserRow* parent);
    bool ClientConnected() const;
    void ScheduleListingRetry(const QString& text);

    static uint32_t sPaneCounter;
    uint32_t iBrowserId;
    std::optional<std::string> iCurrentPath;
    std::shared_ptr<CFileInfoList> iListing;
    NRowPtr pParentRow;
    std::unique_ptr<ROzoClient> iFtp;
    std::unique_ptr<CServerInfo> iConnectInfo;
    QStringList iWaitingForList;
    int iListingRequestTry = 5;
    QString iFilter;
    QString iRenameWhenUnlocked;
    void RenameAskedWhileLocked();
    bool iCol3Time = true;
    bool iCol3Date = true;
    bool iSeconds = false;
    bool iRelativeDates = false; // "brwsRelativeDates": today, yesterday and tomorrow in words
    int32_t iDateColumnType = 0;
    bool iWatchingExpandedFolders = true;
    // Folder watching: the watcher, the expanded folders it hears about
    // besides the current folder, and a refresh held back during a rename.
    void WatchCurrentFolder(const std::optional<std::string>& previous);
    void WatchForType(int32_t kind);
    void StopWatching();
    void RefreshWhenNotEditing();
    std::unique_ptr<GqEvents> iGqEvents;
    std::vector<std::string> iWatchingPaths;
    bool iNeedRefresh2 = false;
    // Status line and progress.
    static void ExpireGeoCacheOnce();
    QWidget* ProgressBox() const;
    void RunProgressStep(uint32_t actions, bool restoreIndeterminate, bool animate);
    void ShowQueueStatus(const NStatusForObject& record);
    int32_t iProgressState = 0;
    bool iStopBtnShown = false;
    std::unique_ptr<QLabel> iDetachedStatus; // iStatus while the swap is in place
    QPointer<QMessageBox> iNotice;
    std::unique_ptr<QStringList> iCounterList;
    std::vector<std::string> iCounterPaths;
    std::weak_ptr<NFileBrowserRow> iAcceptedEdit;
};
