/*
 * Keeps the transfer queue: turns file lists into rows, runs a limited number of them at once and
 * turns what their tasks report into row states. AddTasks puts the rows into iNodes, which owns
 * them, and lists plain pointers in iTransfers, the rows of the current run. StartNextTask walks
 * the waiting rows and Start hands each to its NFtpTask, whose finish comes back through
 * FtpTask_CommandFinished and starts the next. UpdateStatusNow sums up the run for panes and
 * parent rows, and UpdateDock empties iTransfers when the run is over. Delayed calls that kept a
 * row pointer ask OwnsRow before using it.
 */
#include "NMTM.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

#include "CPortComm.h"
#include "CUserAnswers.h"
#include "DBOfflineBrowser.h"
#include "FileInfoClass.h"
#include "Localization.h"
#include "MainDispatcher.h"
#include "NAppHelp.h"
#include "NDemo.h"
#include "NPrefs.h"
#include "NMTMWindow.h"
#include "NObservedFolders.h"
#include "NStatusIcon.h"
#include "ProtocolTable.h"
#include "platform/ui/PWindowPlace.h"
#include "platform/ui/PDelayedCalls.h"
#include "ftp/ROzoClient.h"
#include "UserDefaults.h"
#include "NQuestionDesk.h"
#include "services/NWindowSheets.h"
#include "services/QuestionButtons.h"
#include "services/QuestionRules.h"
#include "OverwriteQuestion.h"
#include "NFormat.h"

#include <chrono>
#include <cstring>

using xstring::Text;

using tarvo::foundation::UserDefaults;

namespace {

NMTM::FolderChanged gFolderChanged = nullptr;
// The stepper's and the preferences window's upper bound.
constexpr int32_t kMostTasks = 99;
// The user default that keeps the window's frame between starts.
constexpr const char* kFrameKey = "TQFrame";

// Throughout the queue, entry 0 of a list is the base folder and the items start at 1. The answer
// is null when GetNext sets no entry. GetNext takes the index by pointer, so it gets a local copy.
FileInfoClass* EntryAt(const CFileInfoList& list, int32_t index)
{
    FileInfoClass* entry = nullptr;
    int32_t at = index;
    const_cast<CFileInfoList&>(list).GetNext(&entry, &at);
    return entry;
}

// A steady clock is used, so setting the system time cannot upset the spacing that UpdateStatus
// measures with it.
double NowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

NMTM::NMTM(QObject* parent) : QObject(parent)
{
    // The stored number is clamped before it is narrowed to 32 bits: 0 becomes 1, 500 becomes 99,
    // and a missing value gives 4.
    iMaxTasks = static_cast<int32_t>(
        std::clamp<int64_t>(UserDefaults::Standard().Integer("mtmTasks", 4), 1, kMostTasks));
    PrefsHasChanged();
    // An answered question no longer waits on its row's buttons.
    iDesk.SetAnsweredHook([](void* owner, CPortComm* port) {
        NMTMRow* row = static_cast<NMTMRow*>(owner);
        // The ports are compared because the row may wait on another question by now; the answer
        // to an older one must not clear that port.
        if (row != nullptr && row->PortComm() == port) row->SetPortComm(nullptr);
    });
}

NMTM::~NMTM()
{
    FreeAll();
}

void NMTM::Init()
{
    PrefsHasChanged();
    // Calling Init again rereads the preferences but keeps the observed folders already made.
    if (!iOwnObservedFolders) {
        iOwnObservedFolders =
            std::make_unique<NObservedFolders>(NObservedFolders::Options{this, "", nullptr});
        iObservedFolders = iOwnObservedFolders.get();
        // The start tells which observed folders are being watched.
        const std::string notice = iOwnObservedFolders->StartNotice();
        if (!notice.empty()) NAppHelp::NotifyWithTitle(L("GrowlObserver"), QString::fromStdString(notice));
    }
}

// Tells whether an unfinished upload still needs a local file. For /a/b.txt, a row whose source is
// /a/b.txt or /a counts. Looking at top-level rows is enough, as a parent row carries the same
// source as its children.
bool NMTM::UploadsFrom(const std::string& localPath) const
{
    const QString path = QString::fromStdString(localPath);
    const QString folder = QFileInfo(path).path();
    for (const std::unique_ptr<NMTMRow>& row : iNodes)
        if (row->iKind == MTM_TASK_UPLOAD && !IsFinalRowState(row->State()) &&
            (row->Source() == path || row->Source() == folder))
            return true;
    return false;
}

// The order matters. Waiting questions are answered before the commands are aborted, so that no
// worker is left waiting for a reply. The clients are then detached and deallocated while the rows
// still exist, because a task's destructor does not give its client back. The plain pointers in
// iTransfers go before the rows they point to.
void NMTM::FreeAll()
{
    PDelayedCalls::Cancel(this);
    if (iOwnObservedFolders) iOwnObservedFolders->FreeAll();
    iObservedFolders = nullptr;
    AnswerAllWaiting();
    ForEachRow([](NMTMRow* row) {
        if (row->Task() != nullptr) row->Task()->AbortCurrentCommand();
    });
    // The tasks' clients are dropped with the pool; their workers end first.
    ForEachRow([this](NMTMRow* row) {
        if (NFtpTask* task = row->Task()) {
            // Without a target, a late finish message cannot reach a task that is about to be
            // deleted with its row.
            if (task->iClient != nullptr && task->iClient->iFtp != nullptr)
                task->iClient->iFtp->ResetTarget(nullptr, nullptr);
            if (task->iClient != nullptr) iCM.DeallocClient(&task->iClient);
        }
    });
    iTransfers.clear();
    iNodes.clear();
    iTrimmed.clear();
    iCM.Clear();
    NClient::DeletePendingNow();
    delete iWindow.data();
    // After the window: its observed-folders tab shows them.
    iOwnObservedFolders.reset();
}

void NMTM::PrefsHasChanged()
{
    const UserDefaults& d = UserDefaults::Standard();
    iGroupItems = d.Bool("mtmGroupItems", true);
    // Without grouping each item gets its own row anyway, so the folder setting is then true as
    // well.
    iDontGroupFolders = d.Bool("mtmDontGroupFolders", true) || !iGroupItems;
    const bool dontGroupBig = d.Bool("mtmDontGroupBig", true);
    int64_t megabytes = d.Integer("mtmGroupSize", 1);
    // A size out of range, also a negative one, becomes the upper bound of 10000 MB.
    if (megabytes < 0 || megabytes > 10000) megabytes = 10000;
    // Zero means that no file is too big for a group. With the defaults, 1 MB gives 1048576 bytes,
    // and files of that size or more get their own rows.
    iGroupSize = (!iGroupItems || !dontGroupBig) ? 0 : static_cast<uint64_t>(megabytes) * 1048576ull;
}

// ------------------------------------------------------------ window

QWidget* NMTM::Window()
{
    if (!iWindow) {
        iWindow = new NMTMWindow(this);
        iOwnSheets = std::make_unique<NWindowSheets>(iWindow);
        PWindowPlace::RestoreFrame(iWindow, UserDefaults::Standard().String(kFrameKey));
    }
    return iWindow;
}

void NMTM::SaveWindowFrame()
{
    if (iWindow) UserDefaults::Standard().SetString(kFrameKey, PWindowPlace::SavedFrame(iWindow));
}

void NMTM::Show(QObject*)
{
    // The queue's one-time tip, at the task list, half a second after the
    // window first comes forward while it is still owed.
    NPrefs* prefs = NPrefs::Shared();
    if (!iTipOffered && prefs && prefs->ShowDemo(NDemo::kTipTransferManager)) {
        iTipOffered = true;
        PDelayedCalls::Perform(this, "ShowDemo", 0.5, [this] {
            // The window may have been deleted during the half second, so it is looked up again.
            if (iWindow) NDemo::ShowDemo(NDemo::kTipTransferManager, iWindow->Browser());
        });
    }
    PWindowPlace::BringForward(Window());
}

// Asking does not create the window, and a window not yet made counts as unlocked. SetLocked goes
// through Window() and does create it.
bool NMTM::IsLocked() const
{
    return iWindow && iWindow->IsLocked();
}

void NMTM::SetLocked(bool locked)
{
    static_cast<NMTMWindow*>(Window())->SetLocked(locked);
}

bool NMTM::IsWindowVisible() const
{
    return iWindow && iWindow->isVisible();
}

NSheetHost* NMTM::Sheets()
{
    if (iSheets != nullptr) return iSheets;
    // A question is asked on the manager's window: it comes forward first.
    if (!IsWindowVisible()) Show(nullptr);
    // The own sheets are made together with the window, so bringing a missing window forward above
    // also provides them.
    return iOwnSheets.get();
}

// ------------------------------------------------------------ adding

std::optional<NMTMRowList> NMTM::AddTasks(int kind, const CFileInfoList& list, const CServerInfo& server,
                                          const std::string& remotePath, const std::string& localPath,
                                          NQueuePane* pane)
{
    // AddTasks2 copies entry 0 without a test, so an empty list has to be refused here.
    if (list.GetCount() < 1) return std::nullopt;
    if (CapabilitiesOf(server.iProtocol).videos)
        return std::nullopt; // video uploads first ask for details; downloads are refused
    // No value means the request was refused. A list with nothing but its folder entry is accepted
    // and gives an empty row list.
    std::optional<NMTMRowList> result;
    auto work = [&] {
        // AddTasks2 keeps this flag up while it builds rows; a request that arrives in the
        // meantime is turned away and gets no value back.
        if (iAddingInProgress) {
            std::fprintf(stderr, "Adding rows to MTM conflict!\n");
            return;
        }
        result = AddTasks2(kind, list, server, remotePath, localPath, pane);
    };
    // The rows live on the main thread: a request from a copy thread is
    // turned into rows there.
    auto* dispatcher = tarvo::foundation::MainDispatcher::Installed();
    // RunAndWait returns after the work is done, which is why the lambda may refer to this call's
    // arguments and to result.
    if (dispatcher != nullptr && !dispatcher->IsMainThread())
        dispatcher->RunAndWait(work);
    else
        work();
    return result;
}

// The caller takes ownership of the returned row, while iTransfers keeps a plain pointer to it.
// Source and destination depend on the direction: a download goes from remote to local, an upload
// from local to remote. The task keeps its own copy of the server record.
NMTMRow* NMTM::MakeRow(int kind, const QString& name, uint64_t size, int32_t itemKind,
                       const CServerInfo& server, const std::string& remotePath, const std::string& localPath,
                       const CFileInfoList& items, void* pane)
{
    auto* row = new NMTMRow(kind, name, size, itemKind, this);
    auto task = std::make_unique<NFtpTask>();
    task->SetDelegate(this);
    task->SetServerInfo(&server);
    const QString remote = QString::fromStdString(remotePath);
    const QString local = QString::fromStdString(localPath);
    if (kind == MTM_TASK_DOWNLOAD) {
        row->SetCommand(WENX_CMD_TASK_GET, &items);
        row->SetFrom(remote, local);
    } else {
        row->SetCommand(WENX_CMD_TASK_PUT, &items);
        row->SetFrom(local, remote);
    }
    task->SetInfo(row);
    row->SetFtpTask(std::move(task));
    row->iBrowser = pane;
    row->SetState(MTM_ROW_WAIT);
    iTransfers.push_back(row);
    return row;
}

std::vector<NMTMRow*> NMTM::AddTasks2(int kind, const CFileInfoList& list, const CServerInfo& server,
                                      const std::string& remotePath, const std::string& localPath, void* pane)
{
    iAddingInProgress = true;
    const FileInfoClass* base = EntryAt(list, 0);
    auto isFolder = [](const FileInfoClass* e) { return (e->iAttrib & WENX_ATTR_FOLDER) != 0; };
    // Decides which items stay out of the groups. With grouping on and a limit of 1048576 bytes, a
    // 2 MB file gets its own row and a 300 KB file joins a group; a folder follows
    // iDontGroupFolders.
    auto ownRow = [&](const FileInfoClass* e) {
        return !iGroupItems || (isFolder(e) && iDontGroupFolders) ||
               (!isFolder(e) && iGroupSize != 0 && e->iSize >= iGroupSize);
    };
    // First pass: how many small items, and the group size.
    int small = 0, big = 0;
    uint64_t total = 0;
    for (int32_t i = 1; i < list.GetCount(); ++i) {
        const FileInfoClass* e = EntryAt(list, i);
        if (e == nullptr) continue;
        total += e->iSize;
        (ownRow(e) ? big : small) += 1;
    }
    // Groups hold about 20 items until there are 600 small ones; from there the size grows to keep
    // the number of groups near 30. 599 / 30 is 19 and leaves 20, while 900 / 30 gives groups of
    // 30.
    int groupSize = 20;
    if (small >= 2 && small / 30 > 19) groupSize = small / 30;

    std::vector<std::unique_ptr<NMTMRow>> made;
    bool fileRows = false, folderRows = false;
    CFileInfoList group;
    group.Add(std::make_unique<FileInfoClass>(*base));
    int groupCount = 0;
    uint64_t groupBytes = 0;
    int remaining = small;
    QString firstName;
    bool firstIsFolder = false;
    // Turns the collected items into one row and begins the next group with a fresh copy of the
    // folder entry. If the last group holds a single item, its row takes that item's name and kind
    // instead of a "1 files" title. An empty group makes no row.
    auto closeGroup = [&](bool last) {
        if (groupCount == 0) return;
        QString title = QStringLiteral("%1 files - %2").arg(groupCount).arg(ConvertSize(groupBytes));
        int32_t itemKind = MTM_ITEM_GROUP;
        if (last && groupCount == 1) {
            title = firstName;
            itemKind = firstIsFolder ? MTM_ITEM_FOLDER : MTM_ITEM_FILE;
        }
        (itemKind == MTM_ITEM_FOLDER ? folderRows : fileRows) = true;
        made.emplace_back(
            MakeRow(kind, title, groupBytes, itemKind, server, remotePath, localPath, group, pane));
        // A lone item's row carries its link; a group's items keep theirs
        // for the group's children.
        if (itemKind != MTM_ITEM_GROUP) TakeOFileLink(made.back().get());
        group.RemoveAll();
        group.Add(std::make_unique<FileInfoClass>(*base));
        groupCount = 0;
        groupBytes = 0;
    };
    for (int32_t i = 1; i < list.GetCount(); ++i) {
        const FileInfoClass* e = EntryAt(list, i);
        if (e == nullptr) continue;
        if (ownRow(e)) {
            CFileInfoList one;
            one.Add(std::make_unique<FileInfoClass>(*base));
            one.Add(std::make_unique<FileInfoClass>(*e));
            const QString name = QString::fromStdString(PStringToUTF8(e->DisplayName().Get()));
            made.emplace_back(MakeRow(kind, name, e->iSize, isFolder(e) ? MTM_ITEM_FOLDER : MTM_ITEM_FILE,
                                      server, remotePath, localPath, one, pane));
            TakeOFileLink(made.back().get());
            (isFolder(e) ? folderRows : fileRows) = true;
            continue;
        }
        // A full group is closed only while at least 11 small items are still to be placed, so
        // that no tiny group trails behind. With 25 items and a size of 20, the 21st finds 5 left
        // and all 25 share one row; with 35 it finds 15 left, and the rows hold 20 and 15.
        if (remaining >= 11 && groupCount >= groupSize) closeGroup(false);
        group.Add(std::make_unique<FileInfoClass>(*e));
        // The first item's name and kind are kept in case it stays the group's only one.
        if (groupCount == 0) {
            firstName = QString::fromStdString(PStringToUTF8(e->DisplayName().Get()));
            firstIsFolder = isFolder(e);
        }
        ++groupCount;
        groupBytes += e->iSize;
        --remaining;
    }
    closeGroup(true);

    // The items of an observed folder carry their links back to its log.
    bool observed = false;
    // One item with a link marks all rows of the request as observed, and FtpTask_WFRMessage then
    // overwrites existing files for them without asking. The request's own list is searched
    // because TakeOFileLink has cleared links in the rows' copies.
    for (int32_t i = 1; i < list.GetCount() && !observed; ++i)
        if (const FileInfoClass* e = EntryAt(list, i))
            observed = UnarchiveOFileLink(e->GetObject()).has_value();
    std::vector<NMTMRow*> result;
    for (auto& row : made) {
        row->iObserved = observed;
        result.push_back(row.get());
    }
    // Several rows go under a parent row, while a single one becomes a top-level row itself. New
    // rows are inserted at the front, which is why StartNextTask walks from the back.
    if (made.size() >= 2) {
        const int items = small + big;
        QString title;
        if (fileRows && !folderRows)
            title = QStringLiteral("%1 files - %2").arg(items).arg(ConvertSize(total));
        else if (folderRows && !fileRows)
            title = QStringLiteral("%1 folders").arg(items);
        else
            title = QStringLiteral("%1 items").arg(items);
        auto parent = std::make_unique<NMTMRow>(kind, title, total, MTM_ITEM_PARENT, this);
        const QString remote = QString::fromStdString(remotePath);
        const QString local = QString::fromStdString(localPath);
        if (kind == MTM_TASK_UPLOAD)
            parent->SetFrom(local, remote);
        else
            parent->SetFrom(remote, local);
        // The parent takes over the row objects without moving them in memory, so the pointers in
        // result and iTransfers stay valid.
        parent->SetChildren(std::move(made));
        iNodes.insert(iNodes.begin(), std::move(parent));
        TrimNodes();
    } else if (made.size() == 1) {
        made.front()->iRootLevel = true;
        iNodes.insert(iNodes.begin(), std::move(made.front()));
        TrimNodes();
    }
    // The grouping ran on the main thread as one piece: the next request
    // may come at once. (Held until StartAddedTasks, a hand-off whose
    // window closed before it started its rows would block the queue for
    // ever; rows left unstarted wait and start with the next request.)
    iAddingInProgress = false;
    emit RowsChanged();
    return result;
}

void NMTM::TakeOFileLink(NMTMRow* row)
{
    // Item 1 is the row's first real item. Its link is decoded into the row and then removed from
    // the item, so that the row alone carries it.
    FileInfoClass* item = row->Param() != nullptr ? EntryAt(*row->Param(), 1) : nullptr;
    if (item == nullptr) return;
    row->iOFFile = UnarchiveOFileLink(item->GetObject());
    if (row->iOFFile) item->SetObject(nullptr);
}

void NMTM::OFileReported(NMTMRow* row, int32_t state)
{
    if (iObservedFolders != nullptr) iObservedFolders->SetOFile(row, state);
}

// Reports the local paths of an ended upload. An empty failure text means success. A row that
// finished with failed items counts as a failure, and the text is the last error or, without one,
// what the row shows in its size column.
void NMTM::RowEnded(NMTMRow* row)
{
    if (!iUploadEnded || row->iKind != MTM_TASK_UPLOAD || row->Param() == nullptr) return;
    std::vector<std::string> paths;
    for (int32_t i = 1; i < row->Param()->GetCount(); ++i)
        if (const FileInfoClass* entry = EntryAt(*row->Param(), i); entry && entry->iPath.GetLength() > 0)
            paths.push_back(entry->iPath.Value);
    if (paths.empty()) return;
    std::string failure;
    if (row->State() != MTM_ROW_FINISHED || row->iHaveErrors)
        failure = !row->iLastError.empty() ? row->iLastError : row->pSize.toStdString();
    iUploadEnded(paths, failure);
}

void NMTM::SaveOFolders()
{
    if (iObservedFolders != nullptr) iObservedFolders->SaveOFolders();
}

void NMTM::ShowObservedFolders(QObject* sender)
{
    Show(sender);
    static_cast<NMTMWindow*>(Window())->SelectTab(2);
}

bool NMTM::AddObservedFolder(const std::string& path)
{
    if (iObservedFolders == nullptr || iObservedFolders->AddFolder(path) == nullptr) return false;
    ShowObservedFolders(nullptr);
    // The editor opens on the new last row once the tab has come forward.
    PDelayedCalls::Perform(this, "EditObservedFolder", 0, [this] {
        if (iObservedFolders != nullptr && iObservedFolders->iEditFolder &&
            !iObservedFolders->iFolders().empty())
            iObservedFolders->iEditFolder(iObservedFolders->iFolders().size() - 1);
    });
    return true;
}

// The limit counts top-level rows, and it is checked after each insertion: at 3001 rows the last
// 100 move to iTrimmed and 2901 stay.
void NMTM::TrimNodes()
{
    if (iNodes.size() <= 3000) return;
    // The oldest rows leave the outline; those of the current run stay
    // alive until the run ends.
    for (size_t i = iNodes.size() - 100; i < iNodes.size(); ++i)
        iTrimmed.push_back(std::move(iNodes[i]));
    iNodes.resize(iNodes.size() - 100);
}

// The rows passed in merely tell whether anything was added; StartNextTask looks at all waiting
// rows, including those of earlier requests.
void NMTM::StartAddedTasks(const NMTMRowList& rows)
{
    if (!rows.empty()) {
        StartNextTask();
        UpdateStatusNow();
        UpdateDock(true);
    }
    iAddingInProgress = false;
}

// Puts a restarted row back into the run. It then reports to no pane, and a row already listed is
// refused because a second entry would be counted twice.
bool NMTM::AddTransferRow(NMTMRow* row)
{
    if (row->iItemKind == MTM_ITEM_PARENT || row->iItemKind == MTM_ITEM_CHILD) return false;
    if (std::find(iTransfers.begin(), iTransfers.end(), row) != iTransfers.end()) return false;
    row->iBrowser = nullptr;
    iTransfers.push_back(row);
    return true;
}

// Visits a parent before its children and includes the trimmed rows. The children of a group row
// are not visited. The callback must not add or remove rows, as the lists are being walked.
void NMTM::ForEachRow(const std::function<void(NMTMRow*)>& call)
{
    for (auto* list : {&iNodes, &iTrimmed})
        for (auto& row : *list) {
            call(row.get());
            if (row->iItemKind == MTM_ITEM_PARENT)
                for (auto& child : row->Children())
                    call(child.get());
        }
}

// The argument is compared by address and never read, so a pointer to a row that has been deleted
// may be passed.
bool NMTM::OwnsRow(const NMTMRow* row)
{
    bool found = false;
    ForEachRow([&](NMTMRow* r) { found = found || r == row; });
    return found;
}

// ------------------------------------------------------------ running

int32_t NMTM::CountActiveTasks() const
{
    return static_cast<int32_t>(std::count_if(iTransfers.begin(), iTransfers.end(),
                                              [](NMTMRow* r) { return IsActiveRowState(r->State()); }));
}

// A waiting row is held back while another row under way has the same source and destination, so
// that two tasks do not work on the same files at once.
bool NMTM::DuplicateSourceAndDestAtTransfer(const NMTMRow* row) const
{
    for (NMTMRow* other : iTransfers) {
        const int32_t s = other->State();
        if (other != row && s >= MTM_ROW_CONNECT && s <= MTM_ROW_COUNT &&
            other->HaveDuplicateSourceAndDest(*row))
            return true;
    }
    return false;
}

// The shared preferences win when they exist; iMaxTasks serves without them.
int32_t NMTM::MaxNumberOfTasks() const
{
    const NPrefs* prefs = NPrefs::Shared();
    return prefs != nullptr ? std::clamp(prefs->MaxNumOfAutoTransfer(), 1, kMostTasks) : iMaxTasks;
}

void NMTM::SetMaxNumberOfTasks(int32_t count)
{
    iMaxTasks = std::clamp(count, 1, kMostTasks);
    UserDefaults::Standard().SetInteger("mtmTasks", iMaxTasks);
    if (NPrefs* prefs = NPrefs::Shared()) prefs->SetMaxNumOfAutoTransfer(iMaxTasks);
    PDelayedCalls::Cancel(this, "StartNextTask");
    // Each change restarts the three seconds, so stepping through several values leads to one
    // start. A lower limit stops no running row; Start just refuses new ones until enough have
    // ended.
    PDelayedCalls::Perform(this, "StartNextTask", 3.0, [this] { StartNextTask(); });
}

void NMTM::StartNextTask()
{
    // A start may finish a row at once (no client), whose handler starts
    // the next rows again: the walk then runs once more instead of nesting.
    if (iInStartNextTask) {
        iStartAgain = true;
        return;
    }
    iInStartNextTask = true;
    do {
        iStartAgain = false;
        // Oldest first: the last top-level row is the oldest.
        std::vector<NMTMRow*> order;
        // New rows sit at the front of iNodes, and a parent's children are also taken from the
        // last one made to the first.
        for (auto it = iNodes.rbegin(); it != iNodes.rend(); ++it) {
            NMTMRow* row = it->get();
            if (row->iItemKind == MTM_ITEM_PARENT) {
                const auto& children = row->Children();
                for (auto c = children.rbegin(); c != children.rend(); ++c)
                    order.push_back(c->get());
            } else {
                order.push_back(row);
            }
        }
        for (NMTMRow* row : order) {
            // The state is read when the row's turn comes, since an earlier start in the same walk
            // may have changed it.
            if (row->State() != MTM_ROW_WAIT) continue;
            // A refused row that still waits (no free slot, a duplicate, a
            // busy client of its server) ends the walk; one that failed
            // does not hold up the rows behind it.
            if (!Start(row) && row->State() == MTM_ROW_WAIT) break;
        }
    } while (iStartAgain);
    iInStartNextTask = false;
}

bool NMTM::Start(NMTMRow* row)
{
    if (row == nullptr) return false;
    // OtherClient may restart a row that was under way. It goes back to waiting before the count,
    // so that it does not take up the slot it is asking for.
    row->SetState(MTM_ROW_WAIT);
    if (CountActiveTasks() >= MaxNumberOfTasks()) return false;
    if (row->iItemKind == MTM_ITEM_PARENT) {
        // One call starts at most one child; the others wait for their own turn.
        for (auto& child : row->Children())
            if (child->State() == MTM_ROW_WAIT && Start(child.get())) return true;
        return false;
    }
    if (DuplicateSourceAndDestAtTransfer(row)) return false;
    if (iSI != nullptr && !iSI->iClosedByUser()) iSI->ShowForce(false);
    row->SetTaskType(MTM_TASKTYPE_PROGRESS);
    NFtpTask* task = row->Task();
    if (task != nullptr && task->BeginAsyncCommand(row->Command(), row->Param())) {
        row->SetState(MTM_ROW_CONNECT);
        return true;
    }
    // The flag is still set when the server's one client is busy, and the row then keeps waiting.
    // Otherwise the state is looked at first, because the task may already have reported a finish
    // from inside BeginAsyncCommand and settled the row.
    if (row->iConnClosed) {
        row->SetTaskType(MTM_TASKTYPE_IDLE);
    } else if (row->State() == MTM_ROW_WAIT) {
        // No client for the server (a protocol this build lacks, or one
        // that refused the command): the row fails instead of blocking the
        // queue for ever.
        row->AppendTrace("Can't create or reuse FTP client.\n");
        row->SetState(MTM_ROW_ERROR);
    }
    return false;
}

void NMTM::FtpTask_CommandFinished(int32_t code, NFtpTask* task)
{
    NMTMRow* row = task->Info();
    // A finish can arrive for a row that has been removed; it is dropped.
    if (row == nullptr || !OwnsRow(row)) return;
    if (row->iItemKind == MTM_ITEM_GROUP) {
        // While it ran, the row showed the item in work; now it gets the group's own name back.
        row->pFileName = row->iGroupName;
        row->SetFinishedChildrenAsDone(task->LastParam4());
    }
    EFinishKind kind = FinishKindOf(code);
    // The outcome depends on the retries made so far, so it is worked out before iRetries is
    // raised below.
    const SFinishOutcome outcome = FinishOutcomeOf(code, row->iConnClosed, row->iRetries);
    // A task that ran to its end may still have failed files: each fails on
    // its own, and the row then says how many instead of showing done.
    if (kind == EFinishKind::Finished && row->MarkUndeliveredItems(task->LastParam4()) > 0) {
        // Some files did arrive, so the cached listings and the open panes are brought up to date
        // although the row ends as an error.
        RemoveOfflineInfoFor(row, task);
        Refresh(row);
        kind = EFinishKind::Error;
    }
    switch (kind) {
    case EFinishKind::Finished:
        // A row with failed items keeps the percentage it had reached and does not jump to 100.
        row->SetProgress(row->iHaveErrors ? static_cast<int32_t>(row->pProgress) : 100, 0, -1,
                         QLatin1String(""));
        if (row->iConnClosed && row->iParent != nullptr) row->iParent->iConnClosed = true;
        row->SetState(MTM_ROW_FINISHED);
        RemoveOfflineInfoFor(row, task);
        Refresh(row);
        if (!UserDefaults::Standard().Bool("notifyOnce", true))
            Notify(row->iKind == MTM_TASK_UPLOAD ? "GrowlUpload" : "GrowlDownload", row->pFileName);
        // A row under a parent stays until the parent is removed, since RemoveTask works on
        // top-level rows.
        if (row->iParent == nullptr && NPrefs::Shared() != nullptr && NPrefs::Shared()->RemoveDoneFromTM())
            RemoveWhenFinished(row);
        break;
    case EFinishKind::Skipped:
        row->SetState(MTM_ROW_SKIPPED);
        Refresh(row);
        break;
    case EFinishKind::Aborted:
        row->iConnClosed = false;
        RemoveOfflineInfoFor(row, task);
        if (row->iItemKind == MTM_ITEM_GROUP) row->SetChildrenAsAborted(task->LastParam4());
        row->SetState(MTM_ROW_ABORTED);
        break;
    case EFinishKind::Retry:
        if (outcome.retry) {
            ++row->iRetries;
            // The flag makes the next start wait for a busy client of the server instead of
            // failing when none is to be had.
            row->iConnClosed = true;
            row->AppendTrace("The connection was lost; the task waits for another try.\n");
            row->SetState(MTM_ROW_WAIT);
        } else {
            row->iConnClosed = false;
            row->SetState(MTM_ROW_ERROR);
        }
        break;
    case EFinishKind::OtherClient:
        if (outcome.retry) {
            ++row->iRetries;
            // OtherClient settles the row's state itself, so the shared steps below, the error
            // notice among them, are passed over.
            OtherClient(row, task);
            return;
        }
        row->iConnClosed = false;
        row->SetState(MTM_ROW_ERROR);
        break;
    case EFinishKind::Error:
        row->iConnClosed = false;
        row->SetState(MTM_ROW_ERROR);
        break;
    }
    // Tested on the state and not on the kind, so a lost connection or refused login with no
    // retries left is notified like any other error.
    if (row->State() == MTM_ROW_ERROR && UserDefaults::Standard().Bool("notifTransferErr", true))
        Notify("GrowlTaskErr", row->pFileName);
    UpdateStatusNow();
    StartNextTask();
}

void NMTM::OtherClient(NMTMRow* row, NFtpTask* task)
{
    // The login was refused: the server may limit its connections. Use a
    // pooled client of the server, or wait for one that is lent.
    row->iConnClosed = false;
    const CServerInfo* server = task->ServerInfo();
    // If the server has a connected client in the pool, the row waits while clients are active and
    // starts at once when none is.
    if (server != nullptr && iCM.IsThereAnyConnectedClient(*server)) {
        if (iCM.NumberOfActiveClients() != 0)
            row->SetState(MTM_ROW_WAIT);
        else
            Start(row);
        UpdateStatusNow();
        return;
    }
    // This asks CreateClient for the other way of getting a client. It also tells Finish not to
    // report another FtpConn0Err, which would lead back here.
    task->iLogin5 = true;
    row->AppendTrace("Trying to use the Main Window FTP client.\n");
    void* pane = row->iBrowser;
    if (Start(row)) {
        row->iBrowser = pane;
        return;
    }
    row->SetState(MTM_ROW_ERROR);
    if (!row->iConnClosed) {
        row->iConnClosed = true;
        row->SetState(MTM_ROW_WAIT);
    } else {
        row->iConnClosed = false;
        if (UserDefaults::Standard().Bool("notifTransferErr", true)) Notify("GrowlTaskErr", row->pFileName);
    }
    UpdateStatusNow();
    StartNextTask();
}

// Drops cached listings made stale by an upload, looked up by the host and user the client really
// used. For a base folder /www with the display name img, the folders removed are /www and
// /www/img. The cache is opened at first use and then kept.
void NMTM::RemoveOfflineInfoFor(NMTMRow* row, NFtpTask* task)
{
    if (row->iKind != MTM_TASK_UPLOAD || row->Param() == nullptr || task->LastHost().empty() ||
        task->LastUser().empty())
        return;
    const FileInfoClass* base = EntryAt(*row->Param(), 0);
    if (base == nullptr || base->iName.Value == nullptr || *base->iName.Value == '\0') return;
    if (!iOB) {
        iOB = std::make_unique<DBOfflineBrowser>(false);
        iOB->Open();
    }
    std::string folder = base->iName.Value;
    iOB->RemoveFolders(task->LastHost().c_str(), task->LastUser().c_str(), folder.c_str());
    const std::string shown = PStringToUTF8(base->DisplayName().Get());
    if (!shown.empty()) {
        // A base folder of / already ends in the separator and must not get a second one.
        if (folder.back() != '/') folder += "/";
        iOB->RemoveFolders(task->LastHost().c_str(), task->LastUser().c_str(), (folder + shown).c_str());
    }
}

void NMTM::SetFolderChanged(FolderChanged changed)
{
    gFolderChanged = changed;
}

// Tells the listener that a remote folder has changed. It applies to uploads alone, as a download
// changes nothing on the server.
void NMTM::Refresh(NMTMRow* row)
{
    if (row->Command() != WENX_CMD_TASK_PUT || row->Destination().isEmpty() || row->Task() == nullptr ||
        row->Task()->ServerInfo() == nullptr || !ShouldRefresh(row))
        return;
    if (gFolderChanged != nullptr) gFolderChanged(*row->Task()->ServerInfo(), row->Destination());
}

// Saves refreshes while more files are on their way to the same folder. If two uploads to /www on
// one host make up the run, the first to finish finds the other still open and answers false; the
// second finds none and answers true.
bool NMTM::ShouldRefresh(const NMTMRow* row) const
{
    const CServerInfo* server = row->Task() != nullptr ? row->Task()->ServerInfo() : nullptr;
    for (const NMTMRow* other : iTransfers) {
        if (other == row || (other->State() >= MTM_ROW_FINISHED && other->State() <= MTM_ROW_SKIPPED))
            continue;
        const CServerInfo* otherServer = other->Task() != nullptr ? other->Task()->ServerInfo() : nullptr;
        if (other->Destination() == row->Destination()) {
            if (row->Command() != WENX_CMD_TASK_PUT) return false;
            const bool sameHost =
                server != nullptr && otherServer != nullptr && server->iAddr == otherServer->iAddr.Value;
            if (sameHost) return false;
            if (other->State() == MTM_ROW_WAIT) return true;
        } else if (other->State() == MTM_ROW_WAIT) {
            return true;
        }
    }
    return true;
}

void NMTM::Notify(const char* titleKey, const QString& text)
{
    // This setting silences all of the queue's notices, whatever the settings tested by the
    // callers say.
    if (!UserDefaults::Standard().Bool("notifTransfer2", true)) return;
    NAppHelp::NotifyWithTitle(L(titleKey), text);
}

void NMTM::FtpTask_Progress(const SPortProgress& progress, NFtpTask* task, uint32_t id)
{
    NMTMRow* row = task->Info();
    // A row that has ended keeps what its end made of it.
    if (row == nullptr || IsFinalRowState(row->State())) return;
    const bool severalItems = id == WENX_MSG_PROGRESS_ITEMS || id == WENX_MSG_PROGRESS_ITEMS_SPEED;
    // The message id decides which percentage belongs to the row: the overall one when several
    // items are sent, otherwise the item's own.
    const std::optional<uint32_t>& shown = severalItems ? progress.overallPercent : progress.itemPercent;
    const int32_t percent = shown ? static_cast<int32_t>(*shown) : -1;
    // 0xFFFF stands for an unknown time and becomes -1, the mark this method also uses for an
    // unknown percentage or rate.
    const int32_t seconds = progress.secondsLeft == 0xFFFF ? -1 : static_cast<int32_t>(progress.secondsLeft);
    const bool speed = id == WENX_MSG_PROGRESS_SPEED || id == WENX_MSG_PROGRESS_ITEMS_SPEED;
    int32_t rate = -1;
    if (speed && progress.bytesPerSecond)
        rate = static_cast<int32_t>(std::min<uint32_t>(*progress.bytesPerSecond, 0x7FFFFFFF));
    // With neither a percentage nor a time there is nothing to draw, and the row's state stays as
    // it is.
    if (percent < 0 && seconds < 0) return;
    // The first usable progress turns a connecting row into a transferring one. A cancelling row
    // keeps its state, or its stop would seem undone.
    if (row->State() != MTM_ROW_TRANSFER && !IsFinalRowState(row->State()) &&
        row->State() != MTM_ROW_CANCELLING)
        row->SetState(MTM_ROW_TRANSFER);
    row->SetProgress(percent, seconds, rate,
                     seconds >= 0 ? ConvertTimeLeft(static_cast<uint16_t>(seconds)) : QString());
    RefreshBrowsersFor(row);
    UpdateStatus();
}

void NMTM::FtpTask_ProgressTO(NFtpTask* task)
{
    if (NMTMRow* row = task->Info()) row->SetState(MTM_ROW_COUNT);
}

void NMTM::FtpTask_Trace(const SPortTrace* line, int32_t code, NFtpTask* task)
{
    NMTMRow* row = task->Info();
    if (row == nullptr) return;
    if (line != nullptr) {
        if (!line->text.empty()) row->AppendTrace(line->text);
        return;
    }
    CString error;
    if (task->iClient != nullptr && task->iClient->iFtp != nullptr) task->iClient->iFtp->GetErrorText(error);
    row->AppendTrace("Response: " + std::to_string(code) + "\n" + PStringToUTF8(error.Get()) + "\n");
}

// ------------------------------------------------------------ questions

void NMTM::AnswerNow(CPortComm* port, uint32_t code)
{
    if (port != nullptr) port->SetAnswer(code, 0, nullptr);
}

void NMTM::AnswerAllWaiting()
{
    iDesk.AnswerAll();
}

void NMTM::SetErrorMark(NMTMRow* row, int32_t code)
{
    switch (code) {
    // These codes take the error mark away again, the ones below leave it as it was, and all
    // others set it.
    case FtpUserNameErr:
    case FtpUserErr:
    case FtpAbortErr:
    case FtpAborArr:
        row->iHaveErrors = false;
        break;
    // Prompts for a host, password or account, a host key to accept and
    // the exists questions are no errors of the row's items.
    case FtpHostNameErr:
    case FtpUserPassErr:
    case FtpUserAcctErr:
    case FtpUserPassSshErr:
    case FtpAuthErr:
    case FtpSftpIntro:
    case FtpSavePxM:
    case FtpGoogleSignIn:
    case FtpDropboxSignIn:
    case FtpSetUserName:
    case FtpDirExistErr:
    case FtpFileExistErr:
        break;
    default:
        row->iHaveErrors = true;
        break;
    }
}

// Gives each question of a worker its answer: some codes are answered at once, exists questions
// may be settled by the row's flags, and the rest go to the question desk through Ask. A status
// text comes without a port, and AnswerNow then does nothing.
void NMTM::FtpTask_WFRMessage(const SQuestion* question, const std::string& text, NFtpTask* task,
                              int32_t code, uint32_t buttons, CPortComm* port)
{
    NMTMRow* row = task->Info();
    if (row == nullptr) {
        AnswerNow(port, WENX_ANSWER_CANCEL);
        return;
    }
    // A row being cancelled takes no new size or skipped state, and its exists questions are
    // answered with cancel.
    const bool cancelling = row->State() == MTM_ROW_CANCELLING;
    switch (code) {
    case FtpNoErr:
    case FtpFileFound:
    case FtpBBEReady:
    case FtpSetInfo:
    case FtpFileIncompl:
    case FtpSftpIntro:
    case FtpSavePxM:
        AnswerNow(port, WENX_ANSWER_REPLACE);
        return;
    case FtpSetSize:
    case FtpSetSize2:
        if (!cancelling && question != nullptr)
            if (CFileInfoList* const* list = question->Detail<CFileInfoList*>()) {
                // The size is the sum of the items from entry 1 on. The detail holds a pointer to
                // the list, and that pointer may itself be null.
                uint64_t size = 0;
                for (int32_t i = 1; *list != nullptr && i < (*list)->GetCount(); ++i)
                    if (const FileInfoClass* e = EntryAt(**list, i)) size += e->iSize;
                row->SetSize(size);
            }
        AnswerNow(port, WENX_ANSWER_REPLACE);
        return;
    case WENX_STATUS_ITEM_IN_WORK:
        // With a port: a server-to-server pairing, which only a document answers.
        if (port == nullptr) {
            // The name of the item in work.
            row->DisplayCurrentChild(QString::fromUtf8(text.c_str()));
            if (row->State() != MTM_ROW_TRANSFER && row->SetState(MTM_ROW_TRANSFER)) UpdateStatusNow();
            return;
        }
        AnswerNow(port, WENX_ANSWER_CANCEL);
        return;
    case FtpUploadConflict: {
        const FileInfoClass* const* entry =
            question != nullptr ? question->Detail<FileInfoClass*>() : nullptr;
        // A group is left out because one skipped entry says nothing about its other items.
        if (!cancelling && entry != nullptr && *entry != nullptr && row->iItemKind != MTM_ITEM_GROUP) {
            if (((*entry)->iAttrib & WENX_ATTR_SKIP) != 0 && row->SetState(MTM_ROW_SKIPPED))
                UpdateStatusNow();
        }
        AnswerNow(port, WENX_ANSWER_REPLACE);
        return;
    }
    case FtpRmvFiles: {
        // The items of a move that went over completely: the worker hears
        // yes, then the row moves their local copies to the Trash.
        CFileInfoList* const* list = question != nullptr ? question->Detail<CFileInfoList*>() : nullptr;
        const std::vector<std::string> sources = list != nullptr && row->iKind == MTM_TASK_UPLOAD
                                                     ? NQuestionDesk::TransferredSources(*list)
                                                     : std::vector<std::string>();
        AnswerNow(port, WENX_ANSWER_REPLACE);
        row->TrashMovedSources(sources);
        return;
    }
    case FtpAbortErr:
        SetErrorMark(row, code);
        AnswerNow(port, WENX_ANSWER_REPLACE);
        return;
    case FtpDirExistErr:
    case FtpFileExistErr:
        // The checks run from strongest to weakest: a cancelled row or batch, an answer given for
        // all, an observed folder, a resumed download, and last the user. A row that has both an
        // answer for all and the observed mark therefore follows the answer.
        if (cancelling || (row->iParent != nullptr && row->iParent->iCancelForAll)) {
            AnswerNow(port, WENX_ANSWER_CANCEL);
            return;
        }
        if (row->iAllowOverwrite != 0) {
            AnswerNow(port, static_cast<uint32_t>(row->iAllowOverwrite));
            return;
        }
        if (row->iObserved) {
            AnswerNow(port, WENX_ANSWER_REPLACE_ALL);
            return;
        }
        // Resuming fits an existing file, not an existing folder, and is chosen only if the worker
        // offered that button.
        if (row->iResume && code == FtpFileExistErr && (buttons & WENX_BUTTON_RESUME) != 0) {
            AnswerNow(port, WENX_ANSWER_RESUME);
            return;
        }
        HandleFileExistence(question, row, code, buttons, port);
        return;
    case FtpReplyErr:
        if (row->iItemKind == MTM_ITEM_GROUP) {
            // The failed item's path is cut from the server's text between " (" and ").". In "550
            // No (/a/b.txt)." open is 6 and close is 16, so 8 characters are taken from position
            // 8: /a/b.txt. Without both marks no child is marked.
            const size_t open = text.find(" (");
            const size_t close = open == std::string::npos ? open : text.find(").", open);
            if (close != std::string::npos) {
                const std::string path = text.substr(open + 2, close - open - 2);
                // Uploads are matched by their path, downloads by the item's name.
                NMTMRow* child =
                    row->iKind == MTM_TASK_UPLOAD ? row->ChildWithPath(path) : row->ChildWithName(path);
                if (child != nullptr) {
                    child->iHaveErrors = true;
                    child->SetState(MTM_ROW_ERROR);
                }
                row->DisplayCurrentChild(QString::fromStdString(path));
            }
            row->iHaveErrors = true;
            // Without buttons there is nothing to choose, so the group goes on with its other
            // items; with buttons the question is asked below.
            if (buttons == 0) {
                AnswerNow(port, WENX_ANSWER_REPLACE);
                return;
            }
        }
        break;
    default:
        break;
    }
    if (port == nullptr) return;
    // For a local error the text is the item's name. The child is marked as failed now, whatever
    // the user then answers for the group.
    if (row->iItemKind == MTM_ITEM_GROUP && !text.empty() && IsLocalItemError(static_cast<uint32_t>(code))) {
        if (NMTMRow* child = row->ChildWithName(text)) {
            child->iHaveErrors = true;
            child->SetState(MTM_ROW_ERROR);
        }
    }
    Ask(question, row, code, buttons, port);
}

// Builds the desk's form of a question. The port must not be null. The record points into the
// question's own detail, so the result must not be kept longer than the question. A plain string
// detail replaces the general text.
SDeskQuestion NMTM::DeskQuestion(const SQuestion* question, NMTMRow* row, int32_t code, uint32_t buttons,
                                 CPortComm* port)
{
    SDeskQuestion asked;
    asked.port = port;
    asked.owner = row;
    asked.code = static_cast<uint32_t>(code);
    asked.buttons = buttons;
    asked.askerKind = port->iKind;
    if (question != nullptr) {
        asked.hasDetail = !std::holds_alternative<std::monostate>(question->detail);
        asked.text = question->Text();
        if (const CString* name = question->Detail<CString>()) asked.text = PStringToUTF8(name->Get());
        asked.record = question->Detail<COverwriteRecord>();
    }
    return asked;
}

void NMTM::HandleFileExistence(const SQuestion* question, NMTMRow* row, int32_t code, uint32_t buttons,
                               CPortComm* port)
{
    const SDeskQuestion asked = DeskQuestion(question, row, code, buttons, port);
    // An answer already covered by a rule is given at once, and the row never enters the question
    // state.
    if (const std::optional<uint32_t> answer = NQuestionDesk::RuleAnswer(asked)) {
        AnswerNow(port, *answer);
        return;
    }
    // The state and the port are set before the sheet opens, because CancelWaitingTransfers uses
    // both to tell this row from others that are asking.
    row->SetState(MTM_ROW_QUESTION);
    row->SetPortComm(port);
    // Without an overwrite record there are no files to compare, so the general question is used.
    if (asked.record != nullptr && !(row->iParent != nullptr && row->iParent->iCancelForAll))
        AskFileExists(asked, row);
    else
        Ask(question, row, code, buttons, port);
}

void NMTM::AskFileExists(const SDeskQuestion& asked, NMTMRow* row)
{
    // The lambda refers to asked by reference and so has to run before Ask returns. The reply it
    // hands out copies what it needs, as it is called after the user has answered.
    iDesk.Ask(asked, [this, &asked, row](SDeskSheet& sheet, NQuestionDesk::Reply& reply) {
        if (iSI != nullptr) iSI->ShowForce(true);
        // An item inside a folder row names the folder it is in.
        CString name;
        ReadOverwriteRecord(asked.record, &name, nullptr, nullptr, nullptr, nullptr, nullptr);
        const std::string itemName = PStringToUTF8(name.Get());
        const std::string folder = row->pFileName.toStdString();
        // A row for a single file has the file's own name, and naming it twice would say nothing.
        // In a row for the folder photos, a question about a.jpg also names photos.
        if (row->iItemKind == MTM_ITEM_FOLDER && !folder.empty() && folder != itemName) {
            sheet.exists.format =
                PLocalization::LookupUTF8(sheet.exists.folderItem ? "Msg2DExistErr" : "Msg2FExistErr");
            sheet.exists.folder = folder;
        }
        reply = ReplyTo(asked, sheet, row, true);
        return true;
    });
}

NQuestionDesk::Reply NMTM::ReplyTo(const SDeskQuestion& asked, const SDeskSheet& sheet, NMTMRow* row,
                                   bool exists)
{
    iErrorRow = row;
    // A message or the file-exists sheet acts on the batch as well.
    if (sheet.action != EQuestionAction::Message && sheet.action != EQuestionAction::Exists) return {};
    // The sheet may outlive the manager, so the reply holds a guarded pointer to it. The row is a
    // plain pointer, which AfterAnswer checks with OwnsRow.
    return [self = QPointer<NMTM>(this), port = asked.port, row, exists](const SDeskReply& ended) {
        if (self) self->AfterAnswer(port, row, ended.pressed, exists);
    };
}

// Carries one answer over to the rest of the batch: cancel stops the other rows, and an answer for
// all is stored in each row for later exists questions.
void NMTM::AfterAnswer(CPortComm* port, NMTMRow* row, int pressed, bool exists)
{
    if (!OwnsRow(row)) return;
    if (IsCancelCode(pressed)) {
        CancelWaitingTransfers(port, row);
    } else if (exists && IsAnswerForAll(pressed)) {
        AllowOverwrite(pressed);
    }
    // The state is tested because the row may have been stopped in the meantime; it must not come
    // back as transferring.
    if (row->State() == MTM_ROW_QUESTION) row->SetState(MTM_ROW_TRANSFER);
    row->SetTaskType(MTM_TASKTYPE_PROGRESS);
}

void NMTM::Ask(const SQuestion* question, NMTMRow* row, int32_t code, uint32_t buttons, CPortComm* port)
{
    SetErrorMark(row, code);
    // Once the batch has been cancelled, the questions its other rows still bring up are answered
    // without being shown.
    if (row->iParent != nullptr && row->iParent->iCancelForAll) {
        AnswerNow(port, WENX_ANSWER_CANCEL);
        return;
    }
    const SDeskQuestion asked = DeskQuestion(question, row, code, buttons, port);
    // The text is kept so that RowEnded can give it as the reason of the failure.
    if (row->iHaveErrors && !asked.text.empty()) row->iLastError = asked.text;
    iDesk.Ask(asked, [this, &asked, row](SDeskSheet& sheet, NQuestionDesk::Reply& reply) {
        if (sheet.action == EQuestionAction::LoginSheet) {
            // The row's login user, and the server's text.
            const CServerInfo* server = row->Task() != nullptr ? row->Task()->ServerInfo() : nullptr;
            sheet.user = server != nullptr ? Text(server->iUser) : "";
            sheet.password.clear();
            sheet.text = asked.text;
        }
        reply = ReplyTo(asked, sheet, row, RouteQuestion(asked.code).action == EQuestionAction::Exists);
        return true;
    });
}

// Applies a cancel to the other rows: the siblings when the row has a parent, otherwise the whole
// run. Waiting rows are aborted, and connecting or asking ones are stopped. The row whose port was
// just answered is passed over, because its worker already has the cancel. An earlier answer for
// all is forgotten.
void NMTM::CancelWaitingTransfers(CPortComm* port, NMTMRow* row)
{
    AllowOverwrite(0);
    std::vector<NMTMRow*> rows;
    if (row->iParent != nullptr) {
        for (auto& child : row->iParent->Children())
            rows.push_back(child.get());
    } else {
        // A copy is walked, so that stopping rows cannot disturb the loop if the run's list
        // changes.
        rows = iTransfers;
    }
    for (NMTMRow* r : rows) {
        if (r->State() == MTM_ROW_WAIT)
            r->SetState(MTM_ROW_ABORTED);
        else if ((r->State() == MTM_ROW_CONNECT || r->State() == MTM_ROW_QUESTION) && r->PortComm() != port)
            MTMRowStop(r);
        if (r->iParent != nullptr) r->iParent->iCancelForAll = true;
    }
}

// An answer of 0 means none, and exists questions are then asked again.
void NMTM::AllowOverwrite(int32_t answer)
{
    ForEachRow([answer](NMTMRow* row) { row->iAllowOverwrite = answer; });
}

// ------------------------------------------------------------ status

int NMTM::MainState() const
{
    bool running = false, errors = false;
    auto look = [&](NMTMRow* row) {
        const int32_t s = row->State();
        // This depends on the order of the state values: those up to MTM_ROW_COUNT are still to
        // run or running. Cancelling lies outside that range and is named separately.
        running = running || s <= MTM_ROW_COUNT || s == MTM_ROW_CANCELLING;
        errors = errors || s == MTM_ROW_ERROR || row->iHaveErrors;
    };
    for (NMTMRow* row : iTransfers)
        look(row);
    // Rows that failed in an earlier run still show their errors.
    for (const auto& row : iNodes)
        errors = errors || row->State() == MTM_ROW_ERROR || row->iHaveErrors;
    if (running) return errors ? kTransferringWithErrors : kTransferring;
    return errors ? kIdleWithErrors : kIdle;
}

// An empty run also counts as finished, which is why UpdateDock tests for rows as well.
bool NMTM::TransfersFinished() const
{
    for (NMTMRow* row : iTransfers)
        if (row->State() < MTM_ROW_FINISHED || row->State() == MTM_ROW_CANCELLING) return false;
    return true;
}

void NMTM::UpdateStatus()
{
    // At most once a second.
    const double now = NowSeconds();
    if (now - iLastStatus >= 1.0) {
        UpdateStatusNow();
        return;
    }
    if (iStatusPending) return;
    iStatusPending = true;
    // The wait is the rest of the current second: 0.3 s after the last update, the next comes in
    // 0.7 s. Calls made until then find iStatusPending set and do nothing.
    PDelayedCalls::Perform(this, "UpdateStatus", 1.0 - (now - iLastStatus), [this] { UpdateStatusNow(); });
}

void NMTM::UpdateStatusNow()
{
    iStatusPending = false;
    // A delayed update still on its way is no longer needed, as this one does its work.
    PDelayedCalls::Cancel(this, "UpdateStatus");
    iLastStatus = NowSeconds();
    iStatus.Update(iTransfers);
    UpdatePanes();
    for (auto& [parent, record] : iStatus.iParents) {
        // The time is capped at 65535 s to fit the 16 bits that ConvertTimeLeft gets. Zero seconds
        // gives an empty text.
        const uint64_t seconds = record.iValues[NStatusForObject::kSecondsLeft];
        const_cast<NMTMRow*>(parent)->SetParentProgress(
            record.iValues[NStatusForObject::kBytesDone], record.iValues[NStatusForObject::kTotalBytes],
            seconds > 0 ? ConvertTimeLeft(static_cast<uint16_t>(std::min<uint64_t>(seconds, 65535)))
                        : QString());
    }
    if (iSI != nullptr) iSI->SetIleCzego(&iStatus.iAll);
    emit StatusChanged();
    emit RowsUpdated();
}

void NMTM::UpdatePanes()
{
    // The bars wait (stripes) while rows connect or ask and none moves data.
    bool asking = false;
    bool moving = false;
    for (NMTMRow* row : iTransfers) {
        const int32_t state = row->State();
        asking = asking || (state >= MTM_ROW_CONNECT && state <= MTM_ROW_QUESTION2);
        moving = moving || state == MTM_ROW_TRANSFER || state == MTM_ROW_COUNT;
    }
    const bool waiting = asking && !moving;
    // A pane's answer may change the records: work on a copy.
    const auto records = iStatus.iBrowsers;
    // The set is copied too, and each pane is looked up again before its call, since an earlier
    // pane's answer may have removed it through RemoveFileBrowser.
    for (NQueuePane* pane : std::set<NQueuePane*>(iServerPanes))
        if (records.count(pane) == 0 && iServerPanes.count(pane) != 0)
            pane->SetServerStates(iStatus.iServers);
    for (const auto& [key, record] : records) {
        auto* pane = static_cast<NQueuePane*>(const_cast<void*>(key));
        if (pane->FollowsServers()) iServerPanes.insert(pane);
        // A pane with active items gets progress; one without is told that its transfers have
        // ended.
        if (record.iValues[NStatusForObject::kActiveItems] > 0) {
            pane->SetBrowserProgress(&record, waiting);
            pane->SetServerStates(iStatus.iServers);
            continue;
        }
        pane->SetServerStates(iStatus.iServers);
        pane->TransferFinishedFromTM(true, &record);
        // When nothing is pending for the pane, its rows let go of it. With rows still waiting
        // they keep it and go on reporting there.
        if (!record.iPending)
            ForEachRow([key](NMTMRow* row) {
                if (row->iBrowser == key) row->iBrowser = nullptr;
            });
    }
}

void NMTM::UpdateDock(bool finished)
{
    const int state = MainState();
    // The state is compared with that of the last call, so a finished run is announced when it
    // becomes idle and not again by later calls.
    const bool changed = state != iLastMainState;
    iLastMainState = state;
    if (iSI != nullptr) iSI->ShowWithState(state);
    if ((state == kIdle || state == kIdleWithErrors) && TransfersFinished() && !iTransfers.empty()) {
        // Here the whole run gets one notice. With notifyOnce off, FtpTask_CommandFinished has
        // already notified each finished row.
        if (changed && finished && UserDefaults::Standard().Bool("notifyOnce", true))
            Notify("GrowlTransfer", L(state == kIdle ? "TQReady" : "TQErrors"));
        // The last update needs the rows of the run, so it comes before iTransfers is emptied.
        UpdateStatusNow();
        PDelayedCalls::Cancel(this, "HideProgress");
        PDelayedCalls::Perform(this, "HideProgress", 2.0, [this] { HideProgress(); });
        // The run is over: its rows leave the running list.
        iTransfers.clear();
        // Trimmed rows were kept alive for the pointers in iTransfers, and those have just gone.
        iTrimmed.clear();
        if (finished && state == kIdleWithErrors && NPrefs::Shared() != nullptr &&
            NPrefs::Shared()->BeepWhenDone())
            QApplication::beep();
        // The window closes by itself only after a run without errors; otherwise it stays open to
        // show them.
        if (finished && state == kIdle && iWindow && NPrefs::Shared() != nullptr &&
            NPrefs::Shared()->AutoClose())
            iWindow->close();
    }
    emit StatusChanged();
}

void NMTM::HideProgress()
{
    // The answers given "for all" hold for one run.
    CUserAnswers::Shared().ClearAll();
    emit StatusChanged();
}

void NMTM::RefreshBrowsersFor(NMTMRow*)
{
    // Redraws are coalesced: many progress messages, one repaint.
    if (iRefreshPending) return;
    iRefreshPending = true;
    PDelayedCalls::Perform(this, "RefreshRows", 0.2, [this] {
        iRefreshPending = false;
        emit RowsUpdated();
    });
}

// ------------------------------------------------------------ stopping and removing

void NMTM::Stop(NMTMRow* row)
{
    // A second stop does not wait for the worker: the connection is cut and the row counts as
    // aborted at once.
    if (row->State() == MTM_ROW_CANCELLING) {
        if (row->Task() != nullptr) row->Task()->Disconnect();
        row->SetState(MTM_ROW_ABORTED);
        return;
    }
    if (row->Task() != nullptr) row->Task()->AbortCurrentCommand();
}

void NMTM::MTMRowStop(NMTMRow* row)
{
    if (row == nullptr) return;
    if (row->iItemKind == MTM_ITEM_PARENT) {
        for (auto& child : row->Children())
            MTMRowStop(child.get());
        return;
    }
    // A question the row waits on is answered no: its worker ends.
    iDesk.AnswerAllFor(row);
    switch (row->State()) {
    case MTM_ROW_WAIT:
        row->SetState(MTM_ROW_ABORTED);
        break;
    case MTM_ROW_CANCELLING:
        Stop(row);
        break;
    default:
        if (IsRunningRowState(row->State())) {
            // AbortCurrentCommand answers true when there was nothing to stop, and the row ends
            // here. Otherwise it stays cancelling until the task's finish sets it to aborted.
            const bool idle = row->Task() == nullptr || row->Task()->AbortCurrentCommand();
            row->SetState(idle ? MTM_ROW_ABORTED : MTM_ROW_CANCELLING);
        }
        break;
    }
    UpdateStatusNow();
}

// Resuming is offered for downloads that were aborted or failed; uploads, finished rows and
// skipped rows are not resumed.
bool NMTM::CanResume(const NMTMRow* row)
{
    if (row == nullptr || row->iKind != MTM_TASK_DOWNLOAD) return false;
    const int32_t state = row->State();
    return state == MTM_ROW_ABORTED || state == MTM_ROW_ERROR;
}

void NMTM::RestartRow(NMTMRow* row, bool resume)
{
    // A row that has not ended is left alone, as resetting it would interfere with its running
    // task.
    if (row == nullptr || !IsFinalRowState(row->State())) return;
    auto restart = [resume](NMTMRow* r) {
        r->iResume = resume;
        r->iAllowErrors = 0;
        r->iAllowOverwrite = 0;
        r->iTime = 0;
        r->iRate = 0;
        // The count starts from zero, so the restarted row has its full number of retries again.
        r->iRetries = 0;
        r->iHaveErrors = false;
        r->iConnClosed = false;
        r->SetState(MTM_ROW_WAIT);
    };
    if (row->iItemKind == MTM_ITEM_PARENT) {
        for (auto& child : row->Children())
            if (IsFinalRowState(child->State()) && child->State() != MTM_ROW_FINISHED) {
                restart(child.get());
                AddTransferRow(child.get());
            }
    } else {
        restart(row);
        AddTransferRow(row);
    }
    StartNextTask();
    UpdateStatusNow();
}

void NMTM::StopAll(void* pane)
{
    // A copy is walked because stopping a row updates the status, and what that sets off may
    // change iTransfers. A null pane stops the rows of all panes.
    for (NMTMRow* row : std::vector<NMTMRow*>(iTransfers))
        if ((row->State() <= MTM_ROW_COUNT) && (pane == nullptr || row->iBrowser == pane)) MTMRowStop(row);
    emit RowsUpdated();
}

// Removes a top-level row together with its children. It answers false for a row that is not at
// the top level, and for one that has not ended or has a child that has not.
bool NMTM::RemoveTask(NMTMRow* row)
{
    for (auto it = iNodes.begin(); it != iNodes.end(); ++it) {
        if (it->get() != row) continue;
        bool busy = !IsFinalRowState(row->State());
        if (row->iItemKind == MTM_ITEM_PARENT)
            for (auto& child : row->Children())
                busy = busy || !IsFinalRowState(child->State());
        if (busy) return false;
        // The plain pointers to the row go before the row itself is deleted, or iTransfers and
        // iErrorRow would point at freed memory.
        auto drop = [this](NMTMRow* r) {
            iTransfers.erase(std::remove(iTransfers.begin(), iTransfers.end(), r), iTransfers.end());
            if (iErrorRow == r) iErrorRow = nullptr;
        };
        for (auto& child : row->Children())
            drop(child.get());
        drop(row);
        iNodes.erase(it);
        emit RowsChanged();
        return true;
    }
    return false;
}

void NMTM::RemoveWhenFinished(NMTMRow* row)
{
    // Later: the task that told of its end is still on the stack.
    QTimer::singleShot(0, this, [this, row] {
        // By then the row may have been removed or restarted, so both its presence and its state
        // are checked again.
        if (OwnsRow(row) && row->State() == MTM_ROW_FINISHED) RemoveTask(row);
    });
}

void NMTM::RemoveFinished()
{
    // The rows are collected first because RemoveTask erases from iNodes and would break a loop
    // over it. Aborted and skipped rows stay; RemoveAll takes those too.
    std::vector<NMTMRow*> rows;
    for (auto& row : iNodes)
        if (row->State() == MTM_ROW_FINISHED || row->State() == MTM_ROW_ERROR) rows.push_back(row.get());
    for (NMTMRow* row : rows)
        RemoveTask(row);
}

void NMTM::RemoveAll()
{
    std::vector<NMTMRow*> rows;
    for (auto& row : iNodes)
        if (IsFinalRowState(row->State())) rows.push_back(row.get());
    for (NMTMRow* row : rows)
        RemoveTask(row);
}

// Detaches a pane that is going away and answers how many unfinished rows still reported to it.
// Those rows go on without a pane. Parent rows are detached but not counted, as their children
// are.
int32_t NMTM::RemoveFileBrowser(NQueuePane* pane)
{
    int32_t used = 0;
    ForEachRow([pane, &used](NMTMRow* row) {
        if (pane == nullptr || row->iBrowser != pane) return;
        row->iBrowser = nullptr;
        if (row->iItemKind != MTM_ITEM_PARENT && !IsFinalRowState(row->State())) ++used;
    });
    // UpdatePanes turns these keys back into panes and calls them, so none may remain for a pane
    // that is gone.
    iStatus.iBrowsers.erase(pane);
    iServerPanes.erase(pane);
    return used;
}

// Builds the two-entry list that AddTasks expects for one zip file: the remote folder as entry 0
// and the file as entry 1. For /tmp/site.zip the name is site.zip; a path without a slash is used
// whole.
CFileInfoList NMTM::ZipUploadList(const std::string& remoteFolder, const std::string& localPath,
                                  uint64_t size)
{
    const size_t slash = localPath.rfind('/');
    const std::string name = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    CFileInfoList list;
    auto header = std::make_unique<FileInfoClass>();
    header->iName = remoteFolder.c_str();
    header->iSize = 2;
    header->iAttrib = 0x100;
    header->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
    header->KeepDisplayName();
    list.Add(std::move(header));
    auto item = std::make_unique<FileInfoClass>(localPath.c_str(), name.c_str(), size, WENX_ATTR_ZIPTYPE,
                                                UTCDateTime{}, nullptr, 0);
    item->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
    list.Add(std::move(item));
    return list;
}
