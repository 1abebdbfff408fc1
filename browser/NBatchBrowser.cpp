/*
 * Sends files dropped on a list of servers to each server in turn and logs one line when the batch
 * is over. AcceptDrop takes a snapshot of the servers and starts a chain of SendToTM calls, spaced
 * by iSchedule, which hands one server at a time to the document's queue. Progress comes back
 * through SetServerStates, matched by each row's desc, and ends arrive through
 * TransferFinishedFromTM. iOffering counts the chains still running and iBatchRunning marks a
 * batch without its log line; together they decide which end reaches EndBatch.
 */
#include "browser/NBatchBrowser.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "browser/NBatchModel.h"
#include "browser/NBrowserDrag.h"
#include "browser/NPaneDelegate.h"
#include "platform/ui/PDelayedCalls.h"
#include "services/NAppHelp.h"
#include "services/NFormat.h"
#include "transfers/NStatusRecords.h"
#include "transfers/RowStates.h"

namespace {

// Puts each argument into the leftmost "%@" still there. Placeholders beyond the arguments stay in
// the text, so a pattern can be filled in two passes, as AddLogState does.
QString Fill(QString pattern, const QStringList& args)
{
    for (const QString& arg : args) {
        const int at = pattern.indexOf(QStringLiteral("%@"));
        if (at < 0) break;
        pattern.replace(at, 2, arg);
    }
    return pattern;
}

QString Bytes(uint64_t bytes)
{
    return QString::fromStdString(NAppHelp::BytesToString(static_cast<double>(bytes)));
}

bool Waiting(int state)
{
    return state >= MTM_ROW_WAIT && state <= MTM_ROW_COUNT;
}

} // namespace

NBatchList::NBatchList(QWidget* parent) : NTypeHeadOutline(parent)
{
    setObjectName(QStringLiteral("batchList"));
}

NBatchBrowser::NBatchBrowser() : iBatchLog(std::make_unique<NBatchLog>()), iModel(new NBatchModel(this))
{
    // The pane is the timer's context object, so a call still pending when the pane is destroyed
    // is dropped and never runs on a dead pane.
    iSchedule = [this](double seconds, std::function<void()> fn) {
        QTimer::singleShot(static_cast<int>(seconds * 1000), this, std::move(fn));
    };
    connect(iBatchLog.get(), &NBatchLog::ShowTransferLog, this, [this] { DoubleClick(); });
}

NBatchBrowser::~NBatchBrowser() = default;

std::string NBatchBrowser::ServerDescription(const std::string& addr, const std::string& user,
                                             const std::string& path)
{
    // SetServerStates compares this text as a whole with the record keys. The slash is added
    // whatever the path starts with: user "joe", address "host" and path "/pub" give
    // "joe@host//pub".
    return user + "@" + addr + "/" + path;
}

void NBatchBrowser::SetupBrowser(NBatchList* outline, QTreeView* logTable, NPaneDelegate* delegate,
                                 QWidget* /*window*/, NFileBrowser* fBrowser)
{
    iList = outline;
    iServers.clear();
    SetDelegate(delegate);
    iFBrowser = fBrowser;
    SetType(BT_BATCH);
    setIFilterString(QString());
    if (outline != nullptr) {
        // The model goes in first: the selection model connected below and the header section
        // resized below exist only once the outline has a model.
        outline->setModel(iModel);
        outline->setRootIsDecorated(false);
        outline->setItemsExpandable(false);
        outline->setSelectionMode(QAbstractItemView::SingleSelection);
        outline->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        outline->setAcceptDrops(true);
        outline->setDragDropMode(QAbstractItemView::DropOnly);
        outline->setDefaultDropAction(Qt::CopyAction);
        outline->setDropIndicatorShown(false);
        outline->setIconSize(QSize(18, 18));
        outline->header()->setFixedHeight(17);
        outline->header()->setStretchLastSection(true);
        // The progress column holds "999.9 MB of 999.9 MB".
        const QString widest =
            L("TaskOf", "%@ of %@").replace(QStringLiteral("%@"), QStringLiteral("999.9 MB"));
        outline->header()->resizeSection(2, outline->fontMetrics().horizontalAdvance(widest) + 16);
        connect(outline, &QTreeView::doubleClicked, this, [this] { DoubleClick(); });
        connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this] { ShowSelectedAddress(); });
    }
    if (logTable != nullptr) iBatchLog->SetupWithTable(logTable);
}

QString NBatchBrowser::LeftOutText(const NBatchServerEntry& entry)
{
    QStringList missing;
    if (entry.address.empty()) missing << L("BatchNoAddress", "no address");
    if (entry.user.empty()) missing << L("BatchNoUser", "no user");
    if (entry.folder.empty()) missing << L("BatchNoFolder", "no remote folder");
    const std::string& name = entry.name.empty() ? entry.address : entry.name;
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(name), missing.join(QStringLiteral(", ")));
}

void NBatchBrowser::SetServers(const std::vector<NBatchServerEntry>& entries)
{
    iServers.clear();
    // A new number cuts the rows off from requests of earlier drops. Those keep sending to their
    // own servers, but ShownRow no longer finds a row for them.
    ++iListNumber;
    QStringList leftOut;
    for (const NBatchServerEntry& entry : entries) {
        if (entry.address.empty() || entry.user.empty() || entry.folder.empty()) {
            leftOut << LeftOutText(entry);
            continue;
        }
        SServer server;
        server.name = QString::fromStdString(entry.name.empty() ? entry.address : entry.name);
        server.addr = QString::fromStdString(entry.address);
        server.folder = entry.folder;
        server.scrv = entry;
        server.icon = entry.icon.isNull() ? QIcon() : QIcon(entry.icon.pixmap(18, 18));
        server.desc = ServerDescription(entry.address, entry.user, entry.folder);
        iServers.push_back(std::move(server));
    }
    const size_t n = iServers.size();
    ShowServerCount();
    // Left-out entries win over an empty list: if the only entry lacks a user, the code is 2 and
    // the log names it, not 1.
    iBatchLog->ClearWithCode(!leftOut.isEmpty() ? 2
                             : n == 0           ? 1
                                                : 0,
                             Fill(L("BatchLeftOut", "Not listed: %@"), {leftOut.join(QStringLiteral("; "))}));
    iModel->Reload();
    ShowSelectedAddress();
}

void NBatchBrowser::ShowServerCount()
{
    const size_t n = iServers.size();
    const char* format = n == 1 ? "%lu server" : "%lu servers";
    const QString text = L(format, format).replace(QStringLiteral("%lu"), QString::number(n));
    SetStatusText(text);
}

void NBatchBrowser::SetServerStates(const std::map<std::string, NStatusForServer>& records)
{
    // A record whose key matches no row is ignored. The inner loop does not stop at the first
    // match, so two rows with the same user, address and folder both show the record.
    for (const auto& [key, record] : records) {
        for (SServer& server : iServers) {
            if (server.desc != key) continue;
            server.upld =
                Fill(L("TaskOf", "%@ of %@"), {ConvertSize(record.iCurrSize), ConvertSize(record.iSize)});
            server.state = record.iState;
        }
    }
    Reload();
}

// Totals come first: with no active items, no error rows, all bytes moved and clean earlier ends,
// the batch is finished whatever the rows say. Otherwise the rows decide, and one that is neither
// finished nor aborted makes it an error. Finished and aborted rows give aborted; finished and
// waiting rows give error.
int NBatchBrowser::BatchOutcome(const NStatusForObject* values) const
{
    using S = NStatusForObject;
    if (values != nullptr && iCarriedClean && values->iValues[S::kActiveItems] == 0 &&
        values->iValues[S::kErrorRows] == 0 &&
        values->iValues[S::kTransferred] == values->iValues[S::kTotalBytes])
        return MTM_ROW_FINISHED;
    bool aborted = false;
    for (const SServer& server : iServers) {
        if (server.state != MTM_ROW_FINISHED && server.state != MTM_ROW_ABORTED) return MTM_ROW_ERROR;
        aborted = aborted || server.state == MTM_ROW_ABORTED;
    }
    return aborted ? MTM_ROW_ABORTED : MTM_ROW_FINISHED;
}

void NBatchBrowser::AddLogState(int state, uint64_t size)
{
    NBatchLog::SRow row;
    QString tip;
    if (state == MTM_ROW_FINISHED) {
        // The first pass fills only the total and leaves the second "%@" for the share of one
        // server. 30 MB over 3 servers reads as the total, then 3 x 10 MB. The share is a
        // whole-number division, and an empty list divides by 1.
        const uint64_t count = iServers.size();
        row.name = Fill(L("%@ (%qu x %@) sent", "%@ (%qu x %@) sent"), {Bytes(size)})
                       .replace(QStringLiteral("%qu"), QString::number(count));
        row.name = Fill(row.name, {Bytes(size / (count > 0 ? count : 1))});
    } else if (state == MTM_ROW_ABORTED) {
        row.name = Fill(L("%@ sent - upload aborted", "%@ sent - upload aborted"), {Bytes(size)});
    } else if (state == MTM_ROW_ERROR) {
        row.name = Fill(L("%@ sent - error during upload", "%@ sent - error during upload"), {Bytes(size)});
    }
    if (!row.name.isEmpty()) row.icon = NBatchModel::StateIcon(state, &tip);
    iBatchLog->AddLog(row);
}

void NBatchBrowser::TransferFinishedFromTM(bool fromQueue, const NStatusForObject* values)
{
    const uint64_t moved = values != nullptr ? values->iValues[NStatusForObject::kTransferred] : 0;
    if (ProgressState() != 0 || iBatchRunning) {
        if (fromQueue && iOffering > 0) {
            // Servers are still being offered: this end is not the batch's.
            iCarriedBytes += moved;
            // Once one early end was not finished, this stays false until EndBatch, so a clean
            // last end cannot hide it. If 10 MB are carried here and the last end brings 20 MB,
            // the log line shows 30 MB.
            iCarriedClean = iCarriedClean && BatchOutcome(values) == MTM_ROW_FINISHED;
        } else {
            EndBatch(values);
        }
    }
    NFileBrowser::TransferFinishedFromTM(fromQueue, values);
    // The end of the progress empties the status field, and a notice of
    // added rows still blinking would put its own text back: the count
    // comes back instead.
    PDelayedCalls::Cancel(this, "NotifyOfAddedItems");
    iOrigStatusString.reset();
    ShowServerCount();
}

// Closes the batch with its one log line. A null values means that no end report is at hand, so
// the carried bytes are the total. The outcome has to be worked out before iCarriedClean is reset,
// because BatchOutcome reads it.
void NBatchBrowser::EndBatch(const NStatusForObject* values)
{
    const uint64_t moved = values != nullptr ? values->iValues[NStatusForObject::kTransferred] : 0;
    AddLogState(BatchOutcome(values), iCarriedBytes + moved);
    iCarriedBytes = 0;
    iCarriedClean = true;
    iBatchRunning = false;
}

void NBatchBrowser::ServerFolderEdited(int row, const QString& text)
{
    if (row < 0 || static_cast<size_t>(row) >= iServers.size()) return;
    SServer& server = iServers[static_cast<size_t>(row)];
    if (server.scrv.id == 0) return;
    const std::string folder = text.toStdString();
    // The address book is written first. If it refuses, the row keeps its old folder; without a
    // save function the edit changes this pane only.
    if (iSaveFolder && !iSaveFolder(server.scrv.id, folder)) return;
    server.scrv.folder = folder;
    // The folder is held in the entry, its engine record and the row, and desc is built from it.
    // All must change together, or the row would send to one folder and match progress records of
    // another.
    server.scrv.server.iRemote = CString(folder.c_str(), kPStringEncodingUTF8);
    server.folder = folder;
    server.desc = ServerDescription(server.scrv.address, server.scrv.user, folder);
    ReloadRow(static_cast<size_t>(row));
}

Qt::DropAction NBatchBrowser::ValidateDrop(const QMimeData* data, NFileBrowserRow*,
                                           Qt::KeyboardModifiers) const
{
    if (iServers.empty() || DroppedLocalPaths(data).empty()) return Qt::IgnoreAction;
    return Qt::CopyAction;
}

bool NBatchBrowser::AcceptDrop(const QMimeData* data, NFileBrowserRow* target, bool,
                               Qt::KeyboardModifiers keys)
{
    if (ValidateDrop(data, target, keys) == Qt::IgnoreAction) return false;
    SSendRequest request;
    request.paths = DroppedLocalPaths(data);
    // All requests of this drop share one constant copy of the list, so a later SetServers or
    // folder edit does not change where these files go.
    request.servers = std::make_shared<const std::vector<SServer>>(iServers);
    request.list = iListNumber;
    // Counted before the first turn, so an end reported in between is not taken for the end of
    // this batch. Each chain gives its count back exactly once, where it stops.
    ++iOffering;
    // The drop returns first; sending starts on the next turn.
    iSchedule(0, [this, request] { SendToTM(request); });
    return true;
}

void NBatchBrowser::Later(double seconds, SSendRequest request)
{
    iSchedule(seconds, [this, request] { SendToTM(request); });
}

NBatchBrowser::SServer* NBatchBrowser::ShownRow(const SSendRequest& request)
{
    // With the list number unchanged, an index into the snapshot is also the index of the same
    // server in iServers, since only SetServers adds or removes rows.
    if (request.list != iListNumber || request.index >= iServers.size()) return nullptr;
    return &iServers[request.index];
}

void NBatchBrowser::MarkRow(const SSendRequest& request, int state)
{
    SServer* row = ShownRow(request);
    if (row == nullptr) return;
    row->state = state;
    ReloadRow(request.index);
}

// One step of a chain: offers the files to the server at request.index, then schedules the next
// step or stops. An index past the last server is the closing step. With 3 servers the offers come
// at about 0, 0.5 and 1 second if the queue is not busy, and the closing step follows the third at
// once.
void NBatchBrowser::SendToTM(SSendRequest request)
{
    const size_t count = request.servers ? request.servers->size() : 0;
    if (request.index >= count) {
        Reload();
        // If every server has already ended, no further end report will come to close the batch,
        // so it is closed here from the carried bytes. While a row still waits,
        // TransferFinishedFromTM does it later.
        if (--iOffering == 0 && iBatchRunning && NothingQueued()) EndBatch(nullptr);
        return;
    }
    NPaneDelegate* document = Delegate();
    const SServer& server = (*request.servers)[request.index];
    // Copies of the record and the folder go with the request.
    CServerInfo record = server.scrv.id != 0 ? server.scrv.server : CServerInfo();
    record.iRemote = CString(server.folder.c_str(), kPStringEncodingUTF8);
    const int answer =
        document != nullptr
            ? document->QueueBatchUpload(request.paths, record, server.folder, this,
                                         [self = QPointer<NBatchBrowser>(this), request](bool queued) {
                                             if (!queued && self) self->Offer(request);
                                         })
            : NPaneDelegate::kBatchFailed;
    if (answer == NPaneDelegate::kBatchBusy) {
        // The chain is still alive here, so iOffering stays as it is. With kMaxTries at 40, the
        // 40th busy answer gives up, after 39 waits or about 19.5 seconds; the row turns to error
        // and the chain moves on.
        if (++request.tries < kMaxTries) {
            Later(kRetrySeconds, request);
            return;
        }
        MarkRow(request, MTM_ROW_ERROR);
    }
    const bool sent = answer == NPaneDelegate::kBatchStarted;
    if (sent) {
        MarkRow(request, MTM_ROW_WAIT);
        if (!iBatchRunning) {
            iBatchRunning = true;
            // Progress is started only if none is shown yet, and once per batch, at the first
            // server that takes the files.
            if (ProgressState() == 0) TransferStartedFromTM(true, false);
        }
    }
    if (request.alone) {
        if (--iOffering == 0 && iBatchRunning && NothingQueued()) EndBatch(nullptr);
        return;
    }
    SSendRequest next = request;
    ++next.index;
    next.tries = 0;
    next.ok = request.ok && sent;
    if (next.index < count)
        Later(kRetrySeconds, next);
    else
        SendToTM(next);
}

// Runs when the queue took a server at first and then reported that it was not queued. The main
// chain has gone on by itself, so this starts a separate one for this server alone, with its own
// count in iOffering. The tries carry over from the earlier offers, so the limit covers both.
void NBatchBrowser::Offer(SSendRequest request)
{
    // The queue was busy adding other rows: this server is offered again.
    if (!request.servers || request.index >= request.servers->size()) return;
    MarkRow(request, -1);
    request.alone = true;
    ++request.tries;
    ++iOffering;
    if (request.tries >= kMaxTries) {
        MarkRow(request, MTM_ROW_ERROR);
        // Giving up can be the last thing the batch was waiting for, so the same closing test is
        // made here as at the end of a chain.
        if (--iOffering == 0 && iBatchRunning && NothingQueued()) EndBatch(nullptr);
        return;
    }
    Later(kRetrySeconds, request);
}

bool NBatchBrowser::NothingQueued() const
{
    for (const SServer& server : iServers)
        if (Waiting(server.state)) return false;
    return true;
}

std::function<void()> NBatchBrowser::sShowTransferLog;

// The pane's own handler goes before the shared one; with neither installed, a double click does
// nothing.
void NBatchBrowser::DoubleClick()
{
    if (iShowTransferLog)
        iShowTransferLog();
    else if (sShowTransferLog)
        sShowTransferLog();
}

bool NBatchBrowser::BecomeFirstResponder()
{
    FillPreviewInfo();
    return true;
}

bool NBatchBrowser::ResignFirstResponder()
{
    return true;
}

// An empty selection clears the placard. SetServers calls this after the model reset, which drops
// the selection, so the old address does not stay behind.
void NBatchBrowser::ShowSelectedAddress()
{
    if (iPlacard == nullptr) return;
    QString text;
    if (iList != nullptr && iList->selectionModel() != nullptr) {
        const QModelIndexList rows = iList->selectionModel()->selectedRows();
        if (!rows.isEmpty() && static_cast<size_t>(rows.front().row()) < iServers.size())
            text = iServers[static_cast<size_t>(rows.front().row())].addr;
    }
    iPlacard->setText(text);
}

void NBatchBrowser::ReloadRow(size_t index)
{
    // Columns 1 and 3 show the state and the folder, the values that the callers change. Progress
    // text in column 2 is refreshed by Reload.
    iModel->ReloadCell(static_cast<int>(index), 1);
    iModel->ReloadCell(static_cast<int>(index), 3);
}

void NBatchBrowser::Reload()
{
    // Keeps the selection: the rows stay, only their texts change.
    if (iModel->rowCount() == static_cast<int>(iServers.size()) && iModel->rowCount() > 0) {
        emit iModel->dataChanged(iModel->index(0, 0), iModel->index(iModel->rowCount() - 1, 3));
        return;
    }
    iModel->Reload();
}
