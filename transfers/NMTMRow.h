#pragma once
// One line of the transfer queue: a transfer run by one task, a group of
// small files run by one task, one file shown inside such a group, or the
// parent line of a batch whose children are rows of their own. The row
// keeps its state and turns every change into what the queue's outline
// shows (status text, progress, from and to lines). Main thread only.
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CFileInfoList.h"
#include "RowStates.h"

class CPortComm;
class FileInfoClass;
class NFtpTask;
class NMTMRow;

// What a row asks of the transfer manager.
class NMTMRowDelegate {
public:
    virtual ~NMTMRowDelegate() = default;
    // A row's state changed; finished is true for states 6 and 9.
    virtual void UpdateDock(bool finished) = 0;
    // Lists the row among the rows of the current run; true when newly listed.
    virtual bool AddTransferRow(NMTMRow* row) = 0;
    // The outline must redraw the row.
    virtual void RefreshBrowsersFor(NMTMRow* row) = 0;
    virtual int32_t MaxNumberOfTasks() const = 0;
    // A row linked to an observed folder's log entry reached a final state.
    virtual void OFileReported(NMTMRow* /*row*/, int32_t /*state*/) {}
    // A row that is not a group's child reached a final state.
    virtual void RowEnded(NMTMRow* /*row*/) {}
};

// The link of an upload to an observed folder's log entry. It travels as a
// keyed archive of [file number, trigger number, folder] attached to the
// item's entry.
struct NOFileLink {
    int64_t fileId = 0;
    int64_t triggerId = 0;
    std::string folder;
};
std::shared_ptr<void> ArchiveOFileLink(const NOFileLink& link);
// The link an entry's attached object holds, or none.
std::optional<NOFileLink> UnarchiveOFileLink(const std::shared_ptr<void>& object);

class NMTMRow {
public:
    NMTMRow(int32_t kind, const QString& name, uint64_t size, int32_t itemKind, NMTMRowDelegate* delegate);
    ~NMTMRow();
    NMTMRow(const NMTMRow&) = delete;
    NMTMRow& operator=(const NMTMRow&) = delete;

    // ---- task link ----
    // Keeps a deep copy of the list with the command; a missing list keeps
    // the old one with command 0.
    void SetCommand(int32_t command, const CFileInfoList* list);
    int32_t Command() const { return iCommand; }
    CFileInfoList* Param() const { return iParam.get(); }
    void SetFtpTask(std::unique_ptr<NFtpTask> task);
    NFtpTask* Task() const { return iTask.get(); }
    void SetPortComm(CPortComm* port) { iPortComm = port; }
    CPortComm* PortComm() const { return iPortComm; }
    void SetTaskType(int32_t type);
    int32_t TaskType() const { return iTaskType; }

    // ---- state ----
    // False when the row already had that state.
    bool SetState(int32_t state);
    int32_t State() const { return iState; }
    void ChildStateHasChanged();

    // ---- sizes, texts, progress ----
    void SetSize(uint64_t size);
    void SetName(const QString& name, uint64_t size);
    void SetFrom(const QString& from, const QString& to);
    // Negative values and a null text mean none: the last time, rate and
    // time text known stay.
    void SetProgress(int32_t percent, int32_t seconds, int32_t rate, const QString& timeText);
    // A parent row shows the totals of its children's status record.
    void SetParentProgress(uint64_t done, uint64_t total, const QString& timeText);
    void DisplayCurrentChild(const QString& name);
    QString FromTo() const { return pFrom + QStringLiteral("   ") + pTo; }

    // ---- children ----
    // A parent row takes its batch's rows (it owns them from now on).
    void SetChildren(std::vector<std::unique_ptr<NMTMRow>> children);
    // The children; a group row builds one per item of its list on first use.
    const std::vector<std::unique_ptr<NMTMRow>>& Children();
    int ChildrenCount() const;
    NMTMRow* ChildWithName(const std::string& name);
    NMTMRow* ChildWithPath(const std::string& localPath);
    uint64_t ChildrenSize();
    // Group rows: the children the list names as transferred are done; the
    // others are aborted.
    void SetFinishedChildrenAsDone(const CFileInfoList* list);
    void SetChildrenAsAborted(const CFileInfoList* list);
    // After a task that ran to its end: every item its list names but did
    // not transfer failed on its own (a group's child gets its error mark
    // and state 9), and a group's children the list no longer names were
    // skipped. Answers how many failed; the row keeps the count.
    int32_t MarkUndeliveredItems(const CFileInfoList* list);
    int32_t FailedItems() const { return iFailedItems; }

    // ---- paths ----
    // The source and destination folders, and whether two rows move the
    // same source to the same destination.
    QString Source() const { return iSource; }
    QString Destination() const { return iDestination; }
    bool HaveDuplicateSourceAndDest(const NMTMRow& other) const;

    // ---- fields the manager and the views read and write ----
    int32_t iKind;     // MTM_TASK_DOWNLOAD or MTM_TASK_UPLOAD
    int32_t iItemKind; // NMTMItemKind
    uint64_t iSizeVal = 0;
    uint64_t iCurrentSize = 0;
    bool iHaveErrors = false;
    int32_t iAllowOverwrite = 0;
    int32_t iAllowErrors = 0;
    int32_t iTime = -1;
    int32_t iRate = -1;
    bool iConnClosed = false;
    bool iCancelForAll = false;
    bool iRootLevel = false;
    bool iResume = false;     // restarted to go on where the local file ends
    int iRetries = 0;         // tries after lost connections in this run
    void* iBrowser = nullptr; // the asking pane, or none
    NMTMRow* iParent = nullptr;
    QString iGroupName;
    QString pName, pSize, pFrom, pTo, pSize1, pFileName, pTimeS;
    double pProgress = 0;
    bool pProgressIndeterminate = false;
    std::string iTrace;                // the row's own trace (rows of kinds 0 to 2)
    std::string iLastError;            // the text of the last error the row met
    std::optional<NOFileLink> iOFFile; // cleared once reported
    // A row of an observed folder's batch: what it finds on the server is
    // replaced without a question (the folder's standing choice).
    bool iObserved = false;

    void AppendTrace(const std::string& text);
    // The local sources of a finished move go to the Trash; one that cannot
    // is traced and marks the row.
    void TrashMovedSources(const std::vector<std::string>& paths);

private:
    // The group's child that stands for an entry of the task's list.
    NMTMRow* ChildForEntry(const FileInfoClass& entry);
    void ApplyWaiting();
    void ApplyFinished(bool skippedBefore);
    void ApplyEnded(int32_t state);
    void SetChildState(int32_t state);
    void ReportOFile(int32_t state);

    int32_t iState = MTM_ROW_QUESTION;
    int32_t iTaskType = 0;
    int32_t iCommand = 0;
    bool iTransImage = false;
    NMTMRowDelegate* iDelegate;
    CPortComm* iPortComm = nullptr;
    std::unique_ptr<CFileInfoList> iParam;
    std::unique_ptr<NFtpTask> iTask;
    std::vector<std::unique_ptr<NMTMRow>> iChildren;
    bool iChildrenBuilt = false;
    int32_t iFailedItems = 0;
    QString iSource, iDestination;
};
