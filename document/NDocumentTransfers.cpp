// Transfers between panes: uploads and downloads handed to the transfer
// queue on a hand-off thread, moves on one server and server-to-server
// copies on the panes' own clients, and the two engine questions that such
// transfers put to the window.
#include <QPointer>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "CPortComm.h"
#include "ProtocolTable.h"
#include "Localization.h"
#include "MainDispatcher.h"
#include "NDocument.h"
#include "NFileBrowserPane.h"
#include "ServiceInterfaces.h"
#include "TraceStyles.h"
#include "TransferList.h"
#include "Trash.h"
#include "UserDefaults.h"

using tarvo::foundation::MainDispatcher;
using tarvo::foundation::UserDefaults;

// The override wins over the source function. With neither set, TransferManager gives null and the
// upload and download calls refuse to start.
ITransferManager* NDocument::sTransferManagerOverride = nullptr;
ITransferManager* (*NDocument::sTransferManagerSource)() = nullptr;

namespace {

// The separator of the client's paths.
QString Separator(const NDocumentPane* brws)
{
    // A pane without a client gets "/" as well.
    return brws->iFtp && brws->iFtp->iPathType == WENX_PATH_WINDOWS ? "\\" : "/";
}

QString JoinRemote(const QString& folder, const QString& name, const QString& separator)
{
    // An empty part adds no separator, and a folder that already ends in one gets no second: "/"
    // and "b" give "/b", "/a" and "b" give "/a/b".
    if (folder.isEmpty()) return name;
    if (name.isEmpty()) return folder;
    return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

// The header of a transfer list; the caller fills the rest.
std::unique_ptr<FileInfoClass> MakeHeader()
{
    auto header = std::make_unique<FileInfoClass>();
    header->iName = "";
    header->iAttrib = 0;
    header->iSize = 0;
    return header;
}

// The record the transfer queue gets: a copy taken on the main thread, with
// the password the client logged in with when the stored one is missing
// (always for SFTP, whose record may hold a key reference).
CServerInfo HandOffRecord(const NDocumentPane* brws)
{
    CServerInfo record = brws->iConnectInfo;
    const bool storedPassword = record.iPass.GetLength() > 0;
    // The client's password is taken only while it is connected and has one; otherwise the stored
    // record goes out unchanged. For SSH protocols it replaces even a stored password.
    if ((!storedPassword || CapabilitiesOf(record.iProtocol).speaksSsh) && brws->iFtp &&
        brws->iFtp->iConnected.Get() && brws->iFtp->iPassword.GetLength() > 0)
        record.iPass = brws->iFtp->iPassword;
    return record;
}

bool IsTrashFolder(const std::string& folder)
{
    std::string path = folder;
    // "/x/" and "/x" have to compare equal, so trailing slashes are dropped, but a lone "/" stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::string trash = tarvo::foundation::HomeTrashFolder();
    // Only the trash folder itself and its "files" folder match; a folder deeper inside is an
    // ordinary download target.
    return !path.empty() && (path == trash || path == trash + "/files");
}

// One local item of an upload, read on the hand-off thread.
std::unique_ptr<FileInfoClass> LocalEntry(const std::string& path)
{
    struct stat st {};
    // lstat describes a link itself and not its target. An item that has vanished since it was
    // chosen gives null, and RunHandOff leaves it out.
    if (::lstat(path.c_str(), &st) != 0) return nullptr;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    uint32_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= WENX_ATTR_FOLDER;
    if (S_ISLNK(st.st_mode)) {
        attributes |= WENX_ATTR_LINK;
        struct stat target {};
        // A link to a folder carries both the link and the folder flag; a link whose target is
        // missing keeps only the link flag.
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) attributes |= WENX_ATTR_FOLDER;
    }
    if (!name.empty() && name[0] == '.') attributes |= WENX_ATTR_HIDDEN;
    // Only regular files report a size; folders and links go in with 0.
    auto entry = std::make_unique<FileInfoClass>(
        path.c_str(), name.c_str(), S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0, attributes,
        UTCDateTimeFromUnixSeconds(st.st_mtime), nullptr, static_cast<uint64_t>(st.st_ino));
    entry->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
    return entry;
}

// What a hand-off thread needs, copied on the main thread before it starts.
struct SHandOff {
    int kind = ITransferManager::kUpload;
    std::vector<std::string> paths; // uploads
    // Entry 0 is the header, so a list with n items has a count of n + 1, and a count of 1 means
    // that there is nothing to transfer.
    CFileInfoList list;             // header first (downloads: the items too)
    CServerInfo server;
    std::string remoteFolder;
    std::string localFolder;
    NFileBrowserPane* pane = nullptr; // handed on, never read on the thread
    NDocumentPane* brws = nullptr;
    ITransferManager* manager = nullptr;
    // The document may be closed while the thread runs. This pointer then turns null, and it is
    // read only in the closing step of RunHandOff.
    QPointer<NDocument> document;
    // A batch pane hears whether the queue took the rows.
    std::function<void(bool queued)> done;
};

void Notify(NDocument* document, NDocumentPane* brws, int32_t entries, bool download)
{
    // The header is not an item: a list of 4 entries is announced as 3.
    brws->NotifyOfAddedItems(entries - 1, download, false);
    UserDefaults& defaults = UserDefaults::Standard();
    if (!defaults.HasStored("autoOpenTQ")) defaults.SetInteger("autoOpenTQ", 0);
    const int64_t open = defaults.Integer("autoOpenTQ", 0);
    // 2 opens the queue for both directions, 1 for downloads only, and 0, the value stored when
    // there was none, leaves it closed.
    if (open == 2 || (open == 1 && download)) {
        if (ITransferManager* manager = document->TransferManager()) manager->Show(document);
    }
}

// The thread body: reads the local items, queues the list and hands the
// rest to the main thread in one call, so that the pane is told before the
// rows start and the adding flag is cleared last.
void RunHandOff(std::shared_ptr<SHandOff> work)
{
    if (work->kind == ITransferManager::kUpload) {
        std::vector<std::string> added;
        for (const std::string& path : work->paths) {
            if (path.empty()) continue;
            if (auto entry = LocalEntry(path)) {
                work->list.Add(std::move(entry));
                // Only paths that could be read count towards the common local folder, so a
                // vanished item does not influence it.
                added.push_back(path);
            }
        }
        work->localFolder = CommonSuperPath(added);
    }
    // An empty optional means that the queue gave no rows back; an empty row list is still an
    // acceptance.
    std::optional<NMTMRowList> rows;
    if (work->manager != nullptr && work->list.GetCount() > 1)
        rows = work->manager->AddTasks(work->kind, work->list, work->server, work->remoteFolder,
                                       work->localFolder, work->pane);
    const int32_t entries = work->list.GetCount();
    // Only a queue that was asked and gave nothing back has refused; a list with just the header
    // was not offered to it and is not a refusal.
    const bool refused = work->manager != nullptr && entries > 1 && !rows;
    auto finish = [work, rows, entries, refused] {
        NDocument* document = work->document.data();
        // With the document gone there is no flag to clear, and the done callback is not called
        // either.
        if (document == nullptr) return;
        // The pane may have been closed during the hand-off, so the document is asked for it
        // before the pointer is used.
        if (rows && document->HasPane(work->brws)) {
            Notify(document, work->brws, entries, work->kind == ITransferManager::kDownload);
            if (!rows->empty() && work->manager != nullptr) work->manager->StartAddedTasks(*rows);
        }
        // The flag is cleared before the callback runs, so that the callback can queue the next
        // batch at once; otherwise QueueBatchUpload would answer kBatchBusy.
        document->iAddingDnDItems = false;
        if (work->done) work->done(!refused);
    };
    MainDispatcher* main = MainDispatcher::Installed();
    // On the main thread, or with no dispatcher to post to, the closing step runs directly, before
    // RunHandOff returns.
    if (main == nullptr || main->IsMainThread())
        finish();
    else
        main->Post(finish);
}

void StartHandOff(std::shared_ptr<SHandOff> work, bool onMainThread)
{
    // Without a dispatcher a thread could not bring its result back to the main thread, so all the
    // work is done in the caller.
    if (onMainThread || MainDispatcher::Installed() == nullptr) {
        RunHandOff(std::move(work));
        return;
    }
    // Nobody joins the thread; its share of the work record keeps the copied data alive until the
    // closing step has run.
    std::thread([work] { RunHandOff(work); }).detach();
}

} // namespace

ITransferManager* NDocument::TransferManager() const
{
    if (sTransferManagerOverride != nullptr) return sTransferManagerOverride;
    return sTransferManagerSource != nullptr ? sTransferManagerSource() : nullptr;
}

// ------------------------------------------------------------ uploads

bool NDocument::CopySelectedLocalFilesToRemote(NDocumentPane* brws, const SPaneItems& selected)
{
    if (brws == nullptr || brws->Type() != BT_LOCAL || brws->iOppositeBrowser == nullptr) return false;
    std::vector<std::string> paths;
    // The row that leads up and rows without a local path are left out. If nothing remains, the
    // array call below refuses the empty list.
    for (const SPaneItem& item : selected)
        if (item.entry && !item.IsUpDir() && item.entry->iPath.GetLength() > 0)
            paths.push_back(item.entry->iPath.Value);
    return CopyLocalFilesToRemoteFromArray(paths, nullptr, brws->iOppositeBrowser, false);
}

bool NDocument::CopyLocalFilesToRemoteFromArray(const std::vector<std::string>& given,
                                                const SPaneItem* dropRow, NDocumentPane* brws, bool cut)
{
    // A document runs one hand-off at a time: while iAddingDnDItems is set, further uploads and
    // downloads are refused, not queued up.
    if (given.empty() || iAddingDnDItems || brws == nullptr || brws->Type() != BT_REMOTE) return false;
    ITransferManager* manager = TransferManager();
    if (manager == nullptr) return false;
    const std::vector<std::string> paths = FilterNestedPaths(given);
    const QString dropName = dropRow != nullptr && dropRow->entry ? dropRow->relativePath : QString();

    auto work = std::make_shared<SHandOff>();
    work->kind = ITransferManager::kUpload;
    work->paths = paths;
    auto header = MakeUploadHeader(paths, dropRow, cut);
    // A single path that no longer exists ends the call here, before the pane's refresh flag or
    // the adding flag has been touched.
    if (!header) return false;

    // The remote folder: the pane's, or the dropped-on subfolder of it.
    QString folder = brws->iRemotePath;
    // With "/www" shown, a drop on the row "img" uploads to "/www/img"; a drop on no row goes to
    // "/www" itself.
    if (!dropName.isEmpty()) folder = JoinRemote(folder, dropName, Separator(brws));
    work->remoteFolder = ServerFromDisplay(brws, folder);
    header->KeepDisplayName();
    header->iName = work->remoteFolder.c_str();
    work->list.Add(std::move(header));

    // Items dropped on a subfolder do not change the folder on show, so only an upload without a
    // drop row asks for a refresh.
    brws->iNeedRefresh = dropRow == nullptr;
    work->server = HandOffRecord(brws);
    work->pane = dynamic_cast<NFileBrowserPane*>(brws);
    work->brws = brws;
    work->manager = manager;
    work->document = this;
    // This has to be set before the hand-off starts: when it runs on this thread, the flag is
    // cleared before StartHandOff returns, and setting it afterwards would block later transfers.
    iAddingDnDItems = true;
    // The video service asks for details in a sheet: that runs here.
    StartHandOff(std::move(work), CapabilitiesOf(brws->iConnectInfo.iProtocol).videos);
    return true;
}

std::unique_ptr<FileInfoClass> NDocument::MakeUploadHeader(const std::vector<std::string>& paths,
                                                           const SPaneItem* dropRow, bool cut) const
{
    const QString dropName = dropRow != nullptr && dropRow->entry ? dropRow->relativePath : QString();
    auto header = MakeHeader();
    // One item gives the header its own name. Several give it the name of the drop row, empty
    // without one, and the WENX_LIST_SEVERAL mark.
    if (paths.size() == 1) {
        struct stat st {};
        if (::lstat(paths.front().c_str(), &st) != 0) return nullptr;
        const size_t slash = paths.front().rfind('/');
        const std::string name = slash == std::string::npos ? paths.front() : paths.front().substr(slash + 1);
        header->SetDisplayName(CString(name.c_str(), kPStringEncodingUTF8));
    } else {
        header->SetDisplayName(CString(dropName.toStdString().c_str(), kPStringEncodingUTF8));
        header->iAttrib =
            WENX_LIST_SEVERAL | (dropRow != nullptr && dropRow->entry ? dropRow->entry->iAttrib & 0x100 : 0);
    }
    if (cut) header->iAttrib |= WENX_LIST_MOVE;
    header->iAttrib |= WENX_LIST_TARGET_FOLDER;
    // In a header, iSize holds the transfer type and not a byte count; the downloads and server
    // copies below do the same.
    header->iSize = static_cast<uint64_t>(TransferType());
    return header;
}

int NDocument::QueueBatchUpload(const std::vector<std::string>& given, const CServerInfo& server,
                                const std::string& folder, NDocumentPane* brws,
                                std::function<void(bool)> done)
{
    // A running hand-off is told apart from a request that cannot work. In both cases the done
    // callback is dropped uncalled; it is used only after kBatchStarted.
    if (iAddingDnDItems) return NPaneDelegate::kBatchBusy;
    ITransferManager* manager = TransferManager();
    if (given.empty() || brws == nullptr || manager == nullptr || folder.empty())
        return NPaneDelegate::kBatchFailed;
    const std::vector<std::string> paths = FilterNestedPaths(given);
    auto header = MakeUploadHeader(paths, nullptr, false);
    if (!header) return NPaneDelegate::kBatchFailed;
    // The request carries its own record and folder: the pane moves on to
    // the next server while this hand-off still runs.
    auto work = std::make_shared<SHandOff>();
    work->kind = ITransferManager::kUpload;
    work->paths = paths;
    work->remoteFolder = folder;
    header->KeepDisplayName();
    header->iName = work->remoteFolder.c_str();
    work->list.Add(std::move(header));
    // The given record goes out as it is, without the client's password that HandOffRecord may put
    // in, because brws may be connected elsewhere by then.
    work->server = server;
    work->pane = dynamic_cast<NFileBrowserPane*>(brws);
    work->brws = brws;
    work->manager = manager;
    work->document = this;
    work->done = std::move(done);
    iAddingDnDItems = true;
    StartHandOff(std::move(work), false);
    return NPaneDelegate::kBatchStarted;
}

// ------------------------------------------------------------ downloads

bool NDocument::CopyRemoteFilesToLocal(const SPaneItems& given, NDocumentPane* brws,
                                       const std::string& folder, const std::optional<QString>& srcDir,
                                       bool cut)
{
    if (given.empty() || brws == nullptr || brws->Type() != BT_REMOTE || iAddingDnDItems) return false;
    // A download into the trash becomes a deletion of the rows. It returns false because no
    // transfer was started, and it comes before the manager check since it needs no queue.
    if (IsTrashFolder(folder)) {
        DeleteDraggedItems(given, brws, true);
        return false;
    }
    ITransferManager* manager = TransferManager();
    if (manager == nullptr || folder.empty()) return false;
    const SPaneItems rows = FilterNestedItems(given);
    // The first row names the header of a single-item list, so it must have an entry.
    if (rows.empty() || !rows.front().entry) return false;

    auto header = MakeHeader();
    if (rows.size() == 1)
        header->SetDisplayName(
            CString(rows.front().DisplayName().toStdString().c_str(), kPStringEncodingUTF8));
    else
        header->iAttrib |= WENX_LIST_SEVERAL;
    brws->iNeedRefresh = false;
    if (cut) {
        header->iAttrib |= WENX_LIST_MOVE;
        // Only a move takes items out of the source. The pane needs a refresh only when that
        // source is the folder it shows: with "/a" on show, moving items out of "/a/b" leaves the
        // flag false.
        if (!srcDir || *srcDir == brws->iRemotePath) brws->iNeedRefresh = true;
    }
    const QString source = srcDir ? *srcDir : brws->iRemotePath;
    if (srcDir) {
        header->iAttrib |= WENX_LIST_SOURCE_FOLDER;
        // For a named source folder the header's iUser carries the folder in server form, next to
        // the flag that announces it.
        header->iUser = ServerFromDisplay(brws, *srcDir).c_str();
    }
    header->iAttrib |= WENX_LIST_TARGET_FOLDER;
    header->iPath = folder.c_str();
    header->iSize = static_cast<uint64_t>(TransferType());

    auto work = std::make_shared<SHandOff>();
    work->kind = ITransferManager::kDownload;
    work->remoteFolder = ServerFromDisplay(brws, source);
    header->KeepDisplayName();
    // In a download header iName is the remote source and iPath the local target; in an upload
    // header iName is the remote target.
    header->iName = work->remoteFolder.c_str();
    work->list.Add(std::move(header));
    for (const SPaneItem& row : rows) {
        if (!row.entry || row.IsUpDir()) continue;
        // The rows are copied because the pane may replace its listing while the thread works on
        // the list.
        auto copy = std::make_unique<FileInfoClass>(*row.entry);
        copy->KeepDisplayName();
        // Each item names its full server path, so it can be fetched even when it lies below the
        // folder on show.
        copy->iName = ServerPathOf(brws, row).c_str();
        work->list.Add(std::move(copy));
    }
    work->localFolder = folder;
    work->server = HandOffRecord(brws);
    work->pane = dynamic_cast<NFileBrowserPane*>(brws);
    work->brws = brws;
    work->manager = manager;
    work->document = this;
    iAddingDnDItems = true;
    StartHandOff(std::move(work), false);
    return true;
}

// ------------------------------------------------------------ remote to remote

bool NDocument::CopyRemoteFilesToRemote(NDocumentPane* source, const SPaneItems& given,
                                        const SPaneItem* dropRow, NDocumentPane* target,
                                        const std::optional<QString>& srcDir, bool cut)
{
    if (source == nullptr || target == nullptr || given.empty() || !HasPane(source) || !HasPane(target))
        return false;
    if (source->Type() != BT_REMOTE || target->Type() != BT_REMOTE) return false;
    const SPaneItems rows = FilterNestedItems(given);

    if (source == target) {
        // A drop inside one pane moves the items on the server.
        QString folder;
        // Within one pane srcDir is the destination and wins over the drop row; with neither there
        // is nowhere to move to.
        if (srcDir)
            folder = *srcDir;
        else if (dropRow != nullptr && dropRow->entry)
            folder = dropRow->relativePath;
        else
            return false;
        const bool vms = target->iFtp && target->iFtp->iPathType == WENX_PATH_VMS;
        CFileInfoList list;
        auto header = MakeHeader();
        std::string name = ServerFromDisplay(target, folder);
        // A VMS directory is itself a file with the type .DIR, so folder names get that ending in
        // the header and, further down, in the items.
        if (vms) name += ".DIR";
        header->iName = name.c_str();
        header->iAttrib = srcDir ? WENX_LIST_SOURCE_FOLDER : 0;
        if (dropRow != nullptr)
            header->SetDisplayName(
                CString(dropRow->DisplayName().toStdString().c_str(), kPStringEncodingUTF8));
        list.Add(std::move(header));
        for (const SPaneItem& row : rows) {
            if (!row.entry || row.IsUpDir()) continue;
            // Never into itself or into one of its own subfolders.
            if (!srcDir && (folder == row.relativePath || folder.startsWith(row.relativePath + "/")))
                continue;
            // The row's own entry stays untouched: the pane still shows it while the command works
            // on the copy.
            auto copy = std::make_unique<FileInfoClass>(*row.entry);
            std::string itemName = ServerPathOf(target, row);
            if (vms && (row.entry->iAttrib & WENX_ATTR_FOLDER) != 0) itemName += ".DIR";
            copy->KeepDisplayName();
            copy->iName = itemName.c_str();
            list.Add(std::move(copy));
        }
        // The header counts as one entry, so fewer than two means that each row was skipped, for
        // instance a folder dropped on itself.
        if (list.GetCount() < 2) return false;
        target->iNeedRefresh = CapabilitiesOf(target->iConnectInfo.iProtocol).refreshAfterChange;
        return BeginAsyncCommand(WENX_CMD_MOVE, &list, target);
    }

    // Server to server: both ends speak FTP (the copy pairs two FTP data
    // connections).
    auto ftp = [](const NDocumentPane* p) { return ProtocolRow(p->iConnectInfo.iProtocol).speaksFtp; };
    if (!ftp(source) || !ftp(target) || rows.empty() || (rows.size() == 1 && !rows.front().entry))
        return false;
    const QString separator = Separator(target);
    // The target is built from up to two parts. One item "f" dropped on "sub" gives "sub/f",
    // several give "sub/", and one without a drop row gives "f". Several without a drop row leave
    // it empty.
    QString targetPath;
    if (dropRow != nullptr && dropRow->entry)
        targetPath = QString::fromStdString(ServerFromDisplay(target, dropRow->relativePath)) + separator;
    if (rows.size() == 1)
        targetPath += QString::fromStdString(ServerFromDisplay(source, rows.front().DisplayName()));

    auto header = MakeHeader();
    header->iAttrib = rows.size() > 1 ? WENX_LIST_SEVERAL : 0;
    if (srcDir) header->iAttrib |= WENX_LIST_SOURCE_FOLDER;
    if (cut) {
        header->iAttrib |= WENX_LIST_MOVE;
        // A move refreshes the source when its items come from the folder on show. A plain copy
        // leaves the flag as it was.
        source->iNeedRefresh = !srcDir || *srcDir == source->iRemotePath;
    }
    header->iName = targetPath.toStdString().c_str();
    header->iSize = static_cast<uint64_t>(TransferType());
    if (dropRow != nullptr)
        header->SetDisplayName(CString(dropRow->DisplayName().toStdString().c_str(), kPStringEncodingUTF8));
    if (srcDir) header->iUser = ServerFromDisplay(target, *srcDir).c_str();
    CFileInfoList list;
    list.Add(std::move(header));
    for (const SPaneItem& row : rows) {
        if (!row.entry || row.IsUpDir()) continue;
        auto copy = std::make_unique<FileInfoClass>(*row.entry);
        copy->KeepDisplayName();
        copy->iName = ServerPathOf(source, row).c_str();
        // Moving a folder or a link asks for a refresh of the source even when the items come from
        // a folder other than the one on show.
        if ((row.entry->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK)) != 0)
            source->iNeedRefresh = source->iNeedRefresh || cut;
        list.Add(std::move(copy));
    }
    // AnswerTransferQuestion finds the source pane through this field when the target's client
    // asks for it, so it is set before the command begins and taken back if the command does not
    // start.
    iSrcPromiseBrowser = source;
    if (!BeginAsyncCommand(WENX_CMD_SERVER_COPY, &list, target)) {
        iSrcPromiseBrowser = nullptr;
        return false;
    }
    target->iNeedRefresh = true;
    return true;
}

// ------------------------------------------------------------ engine questions

void NDocument::TrashMovedSources(NDocumentPane* brws, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::string error;
        // A file that cannot be moved to the Trash is reported in the pane's trace, and the
        // remaining paths are still tried.
        if (!tarvo::foundation::MoveToTrash(path.c_str(), &error)) brws->AppendTrace(WENX_TRACE_ERROR, error);
    }
}

bool NDocument::AnswerTransferQuestion(NDocumentPane* brws, const CPortMessage& message)
{
    const SQuestion* question = CPortComm::QuestionOf(message);
    CPortComm* port = CPortComm::QuestionPort(message);
    // Only a question from this pane's own client is answered here. False tells the caller that no
    // answer was given.
    if (question == nullptr || port == nullptr || brws == nullptr || port != brws->iFtp.get()) return false;
    CFileInfoList* const* detail = question->Detail<CFileInfoList*>();
    const CFileInfoList* list = detail != nullptr ? *detail : nullptr;

    if (question->code == FtpGetCLT) {
        // The target of a server-to-server copy asks for its source: the
        // source pane starts its half and the answer names its client by
        // its pairing token (asked again: the running source's token).
        NDocumentPane* source = iSrcPromiseBrowser;
        // A source pane already running its half is not started a second time; the target just
        // gets the token again. The target pane cannot be its own source.
        if (HasPane(source) && source != brws && source->iFtp &&
            source->iAsyncCommand == WENX_CMD_SERVER_COPY_SOURCE) {
            const uint64_t token = source->iFtp->PairToken();
            port->SetAnswer(WENX_ANSWER_REPLACE, sizeof token, &token);
            return true;
        }
        SAskedQuestion asked;
        // A question that cannot be read is answered with cancel, so that the asking side is not
        // left waiting.
        if (ReadQuestion(message, brws->iFtp.get(), asked))
            AnswerCopySource(asked, port);
        else
            port->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        return true;
    }
    if (question->code == FtpRmvFiles) {
        // The local sources of a move that went over completely: the worker
        // hears yes, then the pane moves each to the Trash. The engine lists
        // only transferred items; an entry not marked so keeps its source.
        const std::vector<std::string> sources = NQuestionDesk::TransferredSources(list);
        // The paths were gathered as strings before this answer, so nothing below reads the
        // engine's list once the worker goes on.
        port->SetAnswer(WENX_ANSWER_REPLACE, 0, nullptr);
        TrashMovedSources(brws, sources);
        return true;
    }
    return false;
}
