#pragma once
// The services the application controller hands out (transfer queue,
// address book, history log, status icon, side bar, update check, droplets),
// each as a small interface; a default body does the least the controller
// needs. app/NMainServices.h gathers them.
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFileInfoList;
class QMenu;
class CServerInfo;
struct NStatusForObject;
struct NStatusForServer;
class NMTMRow;

// The rows AddTasks made; the transfer queue owns them.
using NMTMRowList = std::vector<NMTMRow*>;

// What the transfer manager tells the pane that queued a transfer (the
// document's pane): the progress of the pane's rows and their end.
class NQueuePane {
public:
    virtual ~NQueuePane() = default;
    virtual void SetBrowserProgress(const NStatusForObject* /*record*/, bool /*waiting*/) {}
    virtual void TransferFinishedFromTM(bool /*fromQueue*/, const NStatusForObject* /*values*/) {}
    // The per-server records of the status pass, keyed by the server key
    // (a batch pane follows its servers with them).
    virtual void SetServerStates(const std::map<std::string, NStatusForServer>& /*records*/) {}
    // A pane that follows its servers after its own rows ended (a batch
    // pane); such a pane is removed from the queue before it goes.
    virtual bool FollowsServers() const { return false; }
};

// The transfer manager (NMTM).
class ITransferManager {
public:
    enum EState { kIdle = 1, kTransferring = 2, kIdleWithErrors = 3, kTransferringWithErrors = 4 };
    virtual ~ITransferManager() = default;
    virtual void Init() {}
    virtual void Show(QObject* sender) = 0;
    virtual int MainState() const = 0;
    virtual QWidget* Window() = 0;
    virtual bool IsWindowVisible() const = 0;
    // Keeps the window's place and size for the next start.
    virtual void SaveWindowFrame() {}
    virtual bool IsLocked() const = 0;
    virtual void SetLocked(bool locked) = 0;
    // Queues a transfer list (header entry first; the list stays the
    // caller's): kind 0 download, 1 upload, for the server record, between
    // the remote and the local folder, from the pane (or none). Answers the
    // new rows, an empty list when a sheet must first ask for details, or
    // nothing when the queue refuses (already adding rows).
    enum ETaskKind { kDownload = 0, kUpload = 1 };
    virtual std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list,
                                                const CServerInfo& server, const std::string& remotePath,
                                                const std::string& localPath, NQueuePane* pane) = 0;
    // Starts the given rows up to the parallel-task limit (main thread).
    virtual void StartAddedTasks(const NMTMRowList& rows) = 0;
    // The pane's waiting and running rows stop.
    virtual void StopTasks(NQueuePane* /*pane*/) {}
    // The rows forget the pane; answers how many of them waited or ran.
    virtual int32_t RemoveFileBrowser(NQueuePane* /*pane*/) { return 0; }
    // The panes' and rows' status is condensed anew at once.
    virtual void UpdateStatusNow() {}
    // Whether an upload of the local file (or of its folder) waits or runs.
    virtual bool UploadsFrom(const std::string& /*localPath*/) const { return false; }
    // Told on the main thread each time an upload row ends: the local files
    // it sent, and why not when one of them did not arrive (empty when all did).
    using UploadEnded =
        std::function<void(const std::vector<std::string>& localPaths, const std::string& failure)>;
    virtual void SetUploadEnded(UploadEnded /*listener*/) {}
    // The observed folders are saved at termination.
    virtual void SaveOFolders() {}
    // Observes a local folder: the window comes forward on its observed-
    // folders tab with the new folder's editor open. False when the folder
    // is refused (empty path, already observed, not a folder).
    virtual bool AddObservedFolder(const std::string& /*path*/) { return false; }
    // The window comes forward on its observed-folders tab.
    virtual void ShowObservedFolders(QObject* sender) { Show(sender); }
    virtual void FreeAll() {}
};

// The address book (NNewAddrBook).
class IAddressBook {
public:
    virtual ~IAddressBook() = default;
    virtual void Save() {}
    // 0 closed, 1 in a tab, 2 in a window.
    virtual int pNABOpenState() const { return 0; }
    virtual void ShowAddrBook() {}
    virtual void ThemeHasChanged(bool /*dark*/) {}
    // Adds the address book's commands to the File and Window menus.
    virtual void AddMenuItems(QMenu* /*file*/, QMenu* /*window*/) {}
};

// The history log (NNewHistoryLog).
class IHistoryLog {
public:
    virtual ~IHistoryLog() = default;
    virtual void Save() {}
    // Re-reads the recording switch (the user default "historyLog").
    virtual void PreferencesSaved() {}
    // Adds the history log's commands to the Window menu.
    virtual void AddMenuItems(QMenu* /*window*/) {}
};

// The status icon of the transfer queue (NStatusIcon).
class IStatusIcon {
public:
    virtual ~IStatusIcon() = default;
    virtual void AppIsActive(bool /*active*/) {}
    // Observer mode: the program runs on without windows.
    virtual void SetToObserver(bool /*on*/) {}
    // Re-reads its settings (the preferences were saved).
    virtual void GetSettings() {}
};

// The reader of the side-bar items (NSideBar).
class ISideBar {
public:
    virtual ~ISideBar() = default;
    virtual void InitializeSideBaritems() {}
};

// The update check (NUpgradeDownloader).
class IUpdateChecker {
public:
    virtual ~IUpdateChecker() = default;
    virtual void CheckForUpgrade() {}
};

// Droplets: the drop record and the droplet signal.
class IDroplets {
public:
    virtual ~IDroplets() = default;
    // 0 no drop, 1 files dropped, 2 a drop without files.
    virtual int HasNewDrop() { return 0; }
    virtual void SharedDataReceiver() {}
    virtual void SaveTarvoLocation() {}
};
