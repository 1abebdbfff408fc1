#pragma once
// NMTM: the transfer manager. Every queued transfer enters it through
// AddTasks (any thread) and StartAddedTasks (main thread); it turns an entry
// list into grouped rows, starts waiting rows up to the parallel limit, each
// on a task runner that borrows a client from the manager's pool, turns each
// finish code into the row's state (retrying lost connections a bounded
// number of times), answers or asks the engine's questions, and shows the
// queue in its window.
//
//   NMTM queue;
//   auto rows = queue.AddTasks(ITransferManager::kDownload, list, server, "/pub", "/home/me/in", nullptr);
//   if (rows) queue.StartAddedTasks(*rows);
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NClientManager.h"
#include "NFtpTask.h"
#include "NMTMRow.h"
#include "NStatusRecords.h"
#include "ServiceInterfaces.h"
#include "NQuestionDesk.h"

class DBOfflineBrowser;
class NObservedFolders;
class NStatusIcon;
class NMTMWindow;
class NSheetHost;

class NMTM : public QObject, public ITransferManager, public NFtpTaskDelegate, public NMTMRowDelegate {
    Q_OBJECT

public:
    explicit NMTM(QObject* parent = nullptr);
    // Told the remote folder of a finished row whose panes should show it
    // anew (the connection documents install their refresh); none by
    // default.
    using FolderChanged = void (*)(const CServerInfo& server, const QString& folder);
    static void SetFolderChanged(FolderChanged changed);
    // The upload list of a changed downloaded archive: the header names the
    // remote folder, the one item is the local copy (archive bit set).
    static CFileInfoList ZipUploadList(const std::string& remoteFolder, const std::string& localPath,
                                       uint64_t size);
    // Stops every running row, answers waiting questions 2 and frees the pool.
    ~NMTM() override;

    // ---- ITransferManager ----
    void Init() override;
    void Show(QObject* sender) override;
    int MainState() const override;
    QWidget* Window() override;
    bool IsWindowVisible() const override;
    void SaveWindowFrame() override;
    // The window's lock (no window: not locked).
    bool IsLocked() const override;
    void SetLocked(bool locked) override;
    std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo& server,
                                        const std::string& remotePath, const std::string& localPath,
                                        NQueuePane* pane) override;
    void StartAddedTasks(const NMTMRowList& rows) override;
    void FreeAll() override;
    bool UploadsFrom(const std::string& localPath) const override;
    void SaveOFolders() override;
    bool AddObservedFolder(const std::string& path) override;
    void ShowObservedFolders(QObject* sender) override;
    // Where rows linked to observed folders report (the manager's own,
    // made by Init, unless one is set here).
    void SetObservedFolders(NObservedFolders* folders) { iObservedFolders = folders; }
    NObservedFolders* ObservedFolders() const { return iObservedFolders; }
    // The tray item that follows the queue (none: no item).
    void SetStatusIcon(NStatusIcon* icon) { iSI = icon; }
    NStatusIcon* StatusIcon() const { return iSI; }

    // ---- the queue ----
    // Top-level rows, newest first.
    const std::vector<std::unique_ptr<NMTMRow>>& Nodes() const { return iNodes; }
    // Rows of the current run.
    const std::vector<NMTMRow*>& Transfers() const { return iTransfers; }
    void StartNextTask();
    bool Start(NMTMRow* row);
    // The number of transfers the queue runs at once: the preference "Transfers
    // at once", which the stepper of the transfer window sets too.
    int32_t MaxNumberOfTasks() const override;
    void SetMaxNumberOfTasks(int32_t count);
    int32_t CountActiveTasks() const;
    bool DuplicateSourceAndDestAtTransfer(const NMTMRow* row) const;
    bool TransfersFinished() const;
    // The row's buttons: stop (to cancelling, then aborted), restart.
    void MTMRowStop(NMTMRow* row);
    void MTMRowRestart(NMTMRow* row) { RestartRow(row, false); }
    // A stopped or failed download goes on where its file ends: the
    // file-exists question of its run is answered Resume where resuming is
    // offered.
    void MTMRowResume(NMTMRow* row) { RestartRow(row, true); }
    // Whether the rows can be resumed: downloads that ended unfinished.
    static bool CanResume(const NMTMRow* row);
    void Stop(NMTMRow* row);
    void RestartRow(NMTMRow* row, bool resume);
    // Every waiting or running row of the pane (none: of the queue).
    void StopAll(void* pane = nullptr);
    // Removes final top-level rows; false for a row that still waits or runs.
    bool RemoveTask(NMTMRow* row);
    void RemoveFinished();
    void RemoveAll();
    // A pane closes or is connected elsewhere: its rows forget it; answers
    // how many of them still waited or ran.
    int32_t RemoveFileBrowser(NQueuePane* pane) override;
    void StopTasks(NQueuePane* pane) override { StopAll(pane); }
    void UpdateServers(const CServerInfo& record) { iCM.UpdateServers(record); }
    // Re-reads the grouping settings.
    void PrefsHasChanged();
    // The totals of the current run.
    const NStatusRecords& Status() const { return iStatus; }
    void UpdateStatusNow() override;

    // ---- questions ----
    // Where questions are shown (the window's sheets unless a test sets
    // another host).
    void SetSheetHost(NSheetHost* host) { iSheets = host; }
    size_t WaitingQuestions() const { return iDesk.WaitingQuestions(); }
    // Answers every waiting question 2 (the window closes).
    void AnswerAllWaiting();
    void AllowOverwrite(int32_t answer);
    NMTMRow* iErrorRow = nullptr;

    // ---- NFtpTaskDelegate ----
    NClientManager* CM() override { return &iCM; }
    void FtpTask_CommandFinished(int32_t code, NFtpTask* task) override;
    void FtpTask_Progress(const SPortProgress& progress, NFtpTask* task, uint32_t id) override;
    void FtpTask_ProgressTO(NFtpTask* task) override;
    void FtpTask_WFRMessage(const SQuestion* question, const std::string& text, NFtpTask* task, int32_t code,
                            uint32_t buttons, CPortComm* port) override;
    void FtpTask_Trace(const SPortTrace* line, int32_t code, NFtpTask* task) override;

    // ---- NMTMRowDelegate ----
    void UpdateDock(bool finished) override;
    bool AddTransferRow(NMTMRow* row) override;
    void RefreshBrowsersFor(NMTMRow* row) override;
    void OFileReported(NMTMRow* row, int32_t state) override;
    void RowEnded(NMTMRow* row) override;
    void SetUploadEnded(UploadEnded listener) override { iUploadEnded = std::move(listener); }

    // Grouping settings (read from the preferences by PrefsHasChanged).
    bool iGroupItems = false;
    bool iDontGroupFolders = true;
    uint64_t iGroupSize = 100ull * 1024 * 1024;

signals:
    // The rows or their order changed (the views reset).
    void RowsChanged();
    // Some rows' texts or states changed (coalesced).
    void RowsUpdated();
    // The overall state or totals changed.
    void StatusChanged();

private:
    std::vector<NMTMRow*> AddTasks2(int kind, const CFileInfoList& list, const CServerInfo& server,
                                    const std::string& remotePath, const std::string& localPath, void* pane);
    NMTMRow* MakeRow(int kind, const QString& name, uint64_t size, int32_t itemKind,
                     const CServerInfo& server, const std::string& remotePath, const std::string& localPath,
                     const CFileInfoList& items, void* pane);
    void AddTask(std::unique_ptr<NMTMRow> row);
    void TrimNodes();
    // A row of one item takes the item's observed-folder link.
    void TakeOFileLink(NMTMRow* row);
    void ForEachRow(const std::function<void(NMTMRow*)>& call);
    bool OwnsRow(const NMTMRow* row);
    // A finished row leaves the list once its task is done telling of it.
    void RemoveWhenFinished(NMTMRow* row);
    void Notify(const char* titleKey, const QString& text);
    void HideProgress();
    void OtherClient(NMTMRow* row, NFtpTask* task);
    // After an upload row finished or was skipped: the remote panes that
    // show its destination list it again, unless another row of the run
    // still uploads there.
    void Refresh(NMTMRow* row);
    bool ShouldRefresh(const NMTMRow* row) const;
    // After an upload: the cached listings of its folders are stale.
    void RemoveOfflineInfoFor(NMTMRow* row, NFtpTask* task);
    // The once-a-second refresh of the totals.
    void UpdateStatus();
    // Each pane that asked for transfers shows its part of the totals; a
    // pane whose rows are all over ends its display and its rows forget it.
    void UpdatePanes();

    // Questions: the queue's own branches; the desk asks and answers.
    void AnswerNow(CPortComm* port, uint32_t code);
    SDeskQuestion DeskQuestion(const SQuestion* question, NMTMRow* row, int32_t code, uint32_t buttons,
                               CPortComm* port);
    void Ask(const SQuestion* question, NMTMRow* row, int32_t code, uint32_t buttons, CPortComm* port);
    void HandleFileExistence(const SQuestion* question, NMTMRow* row, int32_t code, uint32_t buttons,
                             CPortComm* port);
    // The file-exists sheet for a question that carries the item's record.
    void AskFileExists(const SDeskQuestion& asked, NMTMRow* row);
    // The row's sheet is shown (iErrorRow); a message or the file-exists
    // sheet ends in AfterAnswer.
    NQuestionDesk::Reply ReplyTo(const SDeskQuestion& asked, const SDeskSheet& sheet, NMTMRow* row,
                                 bool exists);
    // What a sheet's answer does beyond the port: a cancel stops the rest
    // of the batch, an answer for all holds for every row.
    void AfterAnswer(CPortComm* port, NMTMRow* row, int pressed, bool exists);
    void CancelWaitingTransfers(CPortComm* port, NMTMRow* row);
    void SetErrorMark(NMTMRow* row, int32_t code);
    NSheetHost* Sheets();

    NClientManager iCM;
    UploadEnded iUploadEnded;
    std::vector<std::unique_ptr<NMTMRow>> iNodes;
    std::vector<std::unique_ptr<NMTMRow>> iTrimmed; // out of the outline, still in the run
    std::vector<NMTMRow*> iTransfers;
    int32_t iMaxTasks = 4;
    bool iAddingInProgress = false;
    bool iTipOffered = false; // the queue's one-time tip, in this run
    bool iInStartNextTask = false;
    bool iStartAgain = false;
    bool iRefreshPending = false;
    bool iStatusPending = false;
    double iLastStatus = 0;
    int iLastMainState = 1;
    NStatusRecords iStatus;
    // Panes that were told server states: they keep following their
    // servers after their own rows ended (a row restarted from the window
    // is no pane's).
    std::set<NQueuePane*> iServerPanes;
    NSheetHost* iSheets = nullptr;
    // Questions that come while a sheet is up wait in the window's sheet queue.
    NQuestionDesk iDesk{[this] { return Sheets(); }, NQuestionDesk::EBusy::Queue};
    std::unique_ptr<NSheetHost> iOwnSheets;
    QPointer<NMTMWindow> iWindow;
    // The manager's own offline listing cache (made on first use). The
    // tasks' clients get none: one cache database written by many parallel
    // clients made them wait on one another.
    std::unique_ptr<DBOfflineBrowser> iOB;
    NObservedFolders* iObservedFolders = nullptr;
    std::unique_ptr<NObservedFolders> iOwnObservedFolders;
    NStatusIcon* iSI = nullptr;
};
