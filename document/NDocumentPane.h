#pragma once
// What the connection document keeps and calls of one browser pane. The
// browser pane (NFileBrowser) derives from this class: the fields are the
// pane's own, named as the pane names them, and the operations are the
// pane's view operations that the document sends. Their default bodies do
// nothing, so that a pane without a view (tests, a pane still being set up)
// keeps only the state.
#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/EBrowserType.h"
#include "CFileInfoList.h"
#include "CommandQueue.h"
#include "CServerInfo.h"
#include "NLocalCopier.h"
#include "PortOwner.h"
#include "ftp/ROzoClient.h"
#include "ServiceInterfaces.h"

class QTimer;
class QWidget;
class NFtpTask;
struct BBEditInfo;
class IGetInfoHost;
class NDocument;
class NFindFile;
class NGetInfo;
class NEncrypt;
class NZIP;
struct NStatusForObject;

// How a pane connects (iConnectType).
enum EConnectType : int32_t {
    CT_NONE = 0,
    CT_NEW = 2,          // a new client; the old one is disconnected and deleted
    CT_RECONNECT = 3,    // connect again with the same client, back to the pane's folder
    CT_DELAYED = 4,      // as CT_NEW, for restored tabs and duplicated panes
    CT_FRESH_CLIENT = 5, // the transfer queue took the client: a new unconnected one
};

class NDocumentPane : public CPortOwner, public NQueuePane {
public:
    NDocumentPane();
    ~NDocumentPane() override;
    NDocumentPane(const NDocumentPane&) = delete;
    NDocumentPane& operator=(const NDocumentPane&) = delete;

    int32_t Type() const { return iType; }
    virtual void SetType(int32_t type) { iType = type; }

    // ---- view operations the document sends ----
    virtual void BrowserRemoteDisconnected() {}
    virtual void SetEditable(bool) {}
    virtual void RemoveAllRows() {}
    // A row that refers to entry (the pane's listing keeps it); ".." is not added.
    virtual void AddRow(FileInfoClass*) {}
    virtual void RefreshAndSelect(const QString&) {}
    // A fresh listing of the pane's folder merged into its rows (selection,
    // expanded rows and scroll point stay); the pane takes the entries.
    virtual void MergeRow(void* parentRow, CFileInfoList&& listing);
    virtual void Lock() { iLocked = true; }
    virtual void Unlock() { iLocked = false; }
    virtual void CanGoUp(bool can) { iCanGoUp = can; }
    virtual void CanFavor(bool) {}
    // The pane's favourites button (the anchor of its one-time tip), or none.
    virtual QWidget* FavoritesButton() const { return nullptr; }
    virtual void SetPlacardInfo2(bool) {}
    virtual void SetTransferIcon(const char*) {}
    virtual void RememberTransferIcon() {}
    // The pane's progress display starts or ends (from the queue or from
    // the pane's own command); values: the queue's totals for the pane.
    virtual void TransferStartedFromTM(bool /*fromQueue*/, bool /*animate*/) {}
    void TransferFinishedFromTM(bool fromQueue, const NStatusForObject* values) override
    {
        QueueFinished(fromQueue, values);
    }
    // The queue has no running rows of this pane left: iAfterQueue runs once.
    void QueueFinished(bool fromQueue, const NStatusForObject* values);
    std::function<void()> iAfterQueue;
    virtual void TransferFromBrwsFinished() {}
    // The queue's totals for the pane (its status pass, once a second).
    void SetBrowserProgress(const NStatusForObject* /*record*/, bool /*waiting*/) override {}
    // The share done (0 to 1) of the pane's local copy.
    virtual void SetCopyProgress(double /*fraction*/) {}
    virtual void SetAbortMode(const QString& status) { SetStatus(status); }
    virtual void ClearWaitingForList() {}
    // The pane is busy with a local job, a copy or the encryption (its
    // commands and drops refused).
    virtual void LockForLocal() { iLocalLocked = true; }
    virtual void UnlockForLocal() { iLocalLocked = false; }
    virtual void ClearTimeStrings() {}
    // The Get Info windows of the pane: a closed pane (or a new connection)
    // tells each that it is going away (CloseGetInfo).
    virtual void CloseGetInfoWindows();
    void RegisterForGetInfo(NGetInfo* window);
    // Also forgets the window as the receiver of a pending answer.
    void UnregisterForGetInfo(NGetInfo* window);
    std::vector<QPointer<NGetInfo>> iGetInfoWindows;
    // The find window searching this pane's server (closed with the pane).
    void RegisterForFind(NFindFile* window);
    void UnregisterForFind(NFindFile* window);
    QPointer<NFindFile> iFindWindow;
    // The window waiting for the answer of a permission or owner command.
    QPointer<NGetInfo> iPermReceiver;
    // The window waiting for a cloud information answer.
    QPointer<NGetInfo> iInfoReceiver;
    // The information request running opens the item's web link.
    bool iOpenWebLink = false;
    // Folder sizes asked by Get Info windows, counted one after another.
    struct SSizeRequest {
        QPointer<NGetInfo> window;
        std::string path;     // server form
        QString relativePath; // the row that shows the count
    };
    std::deque<SSizeRequest> iSizeRequests;
    // What the pane's Get Info windows call (made on first use).
    std::unique_ptr<IGetInfoHost> iGetInfoHost;
    virtual void SetSelectRemoteOn(const QString& name) { iSelectRemoteOn = name; }
    virtual void StoreSelectRemoteOn() { iStoredSelectRemoteOn = iSelectRemoteOn; }
    virtual void RestoreSelectRemoteOn() { iSelectRemoteOn = iStoredSelectRemoteOn; }
    virtual void SetChangeDirAfterLogin(const QString& folder) { iChangeDirAfterLogin = folder; }
    virtual void SetRemotePath(const QString& path) { iRemotePath = path; }
    // A local pane now shows path.
    virtual void LocalFolderShown(const QString&) {}
    // The DOS-drive button shows the drive letter, or hides.
    virtual void EnableDosDrive(bool enable, const QString& letter)
    {
        iDriveShown = enable ? letter : QString();
    }
    QString iDriveShown; // the letter the button shows; empty while hidden
    // The shown row with that relative path takes the size.
    virtual void ChangeSizeItem(const QString&, uint64_t) {}
    // A counter answer "%qu %u %u %c" (isSize), or a text shown as it stands.
    virtual void ChangeSizeItem(const QString&, const char* /*text*/, bool /*isSize*/) {}
    // The row shows the text as its size (a size not yet counted).
    virtual void ChangeSizeItemSign(const QString&, const QString&) {}
    // The status line of the pane (already localised).
    virtual void SetStatus(const QString& text) { iStatus = text; }
    // The notice of a connection that could not be made: what failed (empty:
    // no notice).
    virtual void ShowConnectFailure(const std::string& /*text*/) {}
    // One line of the pane's trace (style byte, text).
    virtual void AppendTrace(int, const std::string&) {}
    // The tab's title.
    virtual void SetTabTitle(const QString&) {}
    // Items were added to the transfer queue (count without the header);
    // first: the queue's progress has not shown yet, no blinking notice.
    virtual void NotifyOfAddedItems(int32_t /*count*/, bool /*download*/, bool /*first*/) {}

    // The pane's encryption sheet (made on first use, NDocumentEncrypt.cpp);
    // deleted with the pane, or before it with its window.
    QPointer<NEncrypt> iEnc;
    bool EncryptionRunning() const;

    // ---- archives (NDocumentPaneZip.cpp) ----
    // The folder inside the archive that the pane shows ("" its root, else
    // ending in "/"); none while the pane shows no archive.
    virtual std::optional<std::string> ContainsZipListing() const
    {
        return iType == BT_LOCAL ? iZipFolderShown : std::nullopt;
    }
    std::optional<std::string> iZipFolderShown;
    std::string iZipArchiveShown; // the archive's path while one is shown
    // The pane shows iZipFolderShown of iZipArchiveShown (its path bar), or
    // left the archive.
    virtual void ZipFolderShown() {}
    // The listing becomes the children of the shown folder row named name.
    // A subfolder listing finished (ok: it succeeded): the folder's row takes
    // the listing that the client holds.
    virtual void SubfolderListingReady(bool /*ok*/) {}
    virtual void ShowZipChildren(const std::string& /*name*/, const CFileInfoList& /*listing*/) {}
    // A new local tab of this side shows the folder holding path, with the
    // item chosen.
    virtual void RevealInNewTab(const QString& /*path*/) {}
    // The files an extraction made for an upload.
    std::vector<std::string> iZipUploads;
    // Whether the pane still exists (a waiting archive download may outlive it).
    static bool IsLive(const NDocumentPane* pane);
    // An archive job runs on the pane (its commands and drops refused).
    virtual void LockForLocalZip();
    virtual void UnlockForLocalZip();
    bool iLocalZipInProgress = false;
    // A new private member-list file (its path in iTmpZipFile), open for
    // writing; null when none could be made.
    FILE* OpenZipTempFile();
    // One line of the list: prefix and name, escaped as the handler reads it.
    static void AddToZipFile(const std::string& name, const std::string& prefix, FILE* file);
    std::string iTmpZipFile;
    // The pane's archive handler (made on first use).
    NZIP& Zip();
    std::unique_ptr<NZIP> iZip;
    // A remote source pane: the archive pane that waits for its download.
    NDocumentPane* iZipDestination = nullptr;
    // A downloaded remote archive: its local copy, the copy's modification
    // time when last looked at, and its path on the server.
    virtual void setIRemoteZip(bool flag) { iRemoteZip = flag; }
    bool iRemoteZip = false;
    std::string iZipUrl;
    std::optional<int64_t> iZipDate;
    std::string iRemoteZipPath;
    // The server path of an archive this remote pane fetches to browse.
    std::string iZipFetchPath;
    // The modification time of the local copy (nanoseconds), none when it
    // cannot be read.
    std::optional<int64_t> ZipCopyDate() const;
    // Local files a remote pane keeps of its remote files (by remote path).
    void SetFileIntoOffline(const std::string& relativePath, const std::string& localPath);
    std::optional<std::string> FileExistsInOffline(const std::string& relativePath) const;
    void RemoveFile(const std::string& relativePath);
    void RemoveOffline() { iOfflineInfo.clear(); }
    std::map<std::string, std::string> iOfflineInfo;
    // The pane's preview task: fetches a remote file for the preview drawer
    // on a client of the document's pool (made on first use).
    std::unique_ptr<NFtpTask> iFtpPV;
    // What a file fetched to open becomes: 0 edited, 1 viewed, 2 opened with
    // its application, 3 previewed, 4 hex edited.
    int32_t iActionAfterBBE = 0;

    // ---- fields ----
    int32_t iType = BT_LOCAL;
    std::unique_ptr<ROzoClient> iFtp;
    CServerInfo iConnectInfo;
    int32_t iConnectType = CT_NONE;
    int32_t iAsyncCommand = 0;
    // Commands asked while another ran; started in order once it ends.
    CommandQueue iWaitingCommands;
    QString iRemotePath;
    XString iRemoteHome{""};
    QString iChangeDirAfterLogin;
    QString iSelectRemoteOn;
    QString iStoredSelectRemoteOn;
    bool iUseSelectRemoteOn = false;
    QString iStolenFtpWithPath;
    // The work waiting for the login: a script's or droplet's transfer, an
    // edited file to send back (created when missing).
    std::unique_ptr<BBEditInfo> iBBEditInfo;
    // A script waits for the end of that transfer: the pane's own command
    // (a download), kScriptWaitsForQueue (an upload's rows in the queue), or
    // 0; iScriptItemsLeftOut: some of its items were not sent.
    inline static constexpr int32_t kScriptWaitsForQueue = -1;
    int32_t iScriptWait = 0;
    bool iScriptItemsLeftOut = false;
    QString iCurrentPathString; // the last local folder
    CFileInfoList iListing;
    QString iStatus;
    std::unique_ptr<QTimer> iNoopTimer;
    NDocumentPane* iOppositeBrowser = nullptr;
    bool iLeftSide = true;
    bool iConnecting = false;
    // Why the connection being made failed; shown when the pane gives it up.
    std::string iConnectFailure;
    bool iClearPassword = false;
    bool iLogin = false;
    bool iStopAfterCwd = false;
    bool iCwdOnLink = false;
    bool iNeedRefresh = false;
    bool iUseOfflineBrowsing = false;
    bool iListOfflineOptimize = false;
    bool iIsReportingError = false;
    bool iMakeingStoredCmd = false;
    bool iLocked = false;
    bool iCanGoUp = false;
    bool iNoData = false;
    // Reconnections since the last login that succeeded (bounded, backing off).
    int32_t iReconnectAttempts = 0;
    // The user stopped or disconnected: no automatic reconnection follows.
    bool iUserStopped = false;
    bool iLocalLocked = false;
    // The pane's local copier (made on its first copy); it ends its worker
    // before the pane goes.
    std::unique_ptr<NLocalCopier> iLocalCopier;
};
