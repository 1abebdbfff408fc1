// Archives in local panes: opening an archive and moving between its
// folders, the handler's questions and the end of its jobs, extracting
// members to the other pane, adding local or remote items, and a remote
// archive downloaded, browsed and sent back.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "CPortComm.h"
#include "LocalTree.h"
#include "Localization.h"
#include "NFormat.h"
#include "NDocument.h"
#include "NMacFS.h"
#include "NStatusRecords.h"
#include "NZIP.h"
#include "NMTM.h"
#include "OverwriteQuestion.h"
#include "QuestionRules.h"
#include "ServiceInterfaces.h"
#include "TransferList.h"

namespace {

using tarvo::localtools::LastComponent;

// Without a slash the result is empty, and a path directly below the root gives "/" rather than an
// empty string. "/tmp/a.zip" gives "/tmp", "/a.zip" gives "/", "a.zip" gives "".
std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The archive folder one level above folder ("a/b/" -> "a/", "a/" -> "").
// A tab showing an archive names the folder inside it, or the archive at its top.
QString ZipTitle(const std::string& archive, std::string folder)
{
    // QFileInfo returns an empty file name for a path that ends in a slash, so the slashes go
    // first. "a/b/" is titled "b", and an empty folder falls back to the archive's file name.
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder.empty() ? QFileInfo(QFile::decodeName(archive.c_str())).fileName()
                          : QFileInfo(QString::fromStdString(folder)).fileName();
}

std::string ZipParent(std::string folder)
{
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

// The header bit of a fetch list whose file is an archive to browse.
constexpr uint32_t kFetchedArchive = 0x1000;

bool IsDotComponent(const std::string& part)
{
    return part == "." || part == "..";
}

} // namespace

// Returns the pane's archive handler and wires its hooks when the pane had none yet. iZip is
// tested before Zip() is called, because afterwards a new handler could not be told from an old
// one. Code that must not create a handler tests brws->iZip first, as ListZipAgainIfChanged does.
NZIP& NDocument::ZipOf(NDocumentPane* brws)
{
    const bool fresh = !brws->iZip;
    NZIP& zip = brws->Zip();
    if (fresh) {
        // The hooks hold the pane as a bare pointer with no liveness test, so the handler must not
        // call them once the pane is gone.
        SZipPaneHooks hooks;
        hooks.jobStarting = [brws](const char* icon, const char* statusKey, bool animate) {
            brws->SetTransferIcon(icon);
            if (statusKey != nullptr && *statusKey != 0) brws->SetStatus(L(statusKey));
            brws->TransferStartedFromTM(false, animate);
        };
        hooks.transferStarted = [brws] { brws->TransferStartedFromTM(false, true); };
        hooks.transferFinished = [brws] {
            const NStatusForObject zero{};
            brws->TransferFinishedFromTM(false, &zero);
        };
        hooks.transferFromBrwsFinished = [brws] { brws->TransferFromBrwsFinished(); };
        // Yields the folder without its trailing slash, "a/b/" becoming "a/b". The archive root
        // and a pane that shows no archive both come out as an empty string.
        hooks.paneArchiveFolder = [brws] {
            std::string folder = brws->ContainsZipListing().value_or(std::string());
            while (!folder.empty() && folder.back() == '/')
                folder.pop_back();
            return folder;
        };
        // Creates the list file and hands back only its path. The file is closed here because
        // addToZipFile opens it again in append mode for each name, so this hook has to run before
        // the first name is added.
        hooks.openZipTempFile = [brws]() -> std::optional<std::string> {
            FILE* file = brws->OpenZipTempFile();
            if (file == nullptr) return std::nullopt;
            std::fclose(file);
            return brws->iTmpZipFile;
        };
        hooks.addToZipFile = [brws](const std::string& folder, const std::string& name) {
            if (FILE* file = std::fopen(brws->iTmpZipFile.c_str(), "abe")) {
                NDocumentPane::AddToZipFile(name, folder, file);
                std::fclose(file);
            }
        };
        zip.InitWithBrowser(brws, std::move(hooks));
        zip.SetDelegate(this);
    }
    return zip;
}

// ------------------------------------------------------------ browsing

bool NDocument::GetZipListingFor(const SPaneItem& item, NDocumentPane* brws)
{
    // Starts a listing job and returns at once: true means the job runs, not that rows are there.
    // A folder row in a shown archive lists that folder, and otherwise the row's path is opened as
    // an archive at its root. ZipProcessFinished fills the pane when the job ends.
    if (brws == nullptr || brws->Type() != BT_LOCAL || !item.entry) return false;
    if (brws->iLocalLocked || brws->iLocalZipInProgress) return false;
    const FileInfoClass& entry = *item.entry;
    NZIP& zip = ZipOf(brws);
    const std::optional<std::string> shown = brws->ContainsZipListing();
    if ((entry.iAttrib & WENX_ATTR_FOLDER) != 0 && shown) {
        if (item.IsUpDir()) return GoZipFolderUp(brws);
        // A row that carries its own path is placed below that path, other rows below the folder
        // on show. With "a/" shown, a row "b" without a path gives "a/b/".
        std::string prefix = entry.iPath.GetLength() > 0 ? std::string(entry.iPath.Value) : *shown;
        if (!prefix.empty() && prefix.back() != '/') prefix += '/';
        const std::string folder = prefix + entry.iName.Value + '/';
        if (!zip.GetListingForFolder(folder, "")) return false;
    } else {
        if (entry.iPath.GetLength() == 0) return false;
        zip.SetFile(std::string(entry.iPath.Value));
        if (!zip.GetListingForFolder(std::nullopt, kZipRootMarker)) return false;
    }
    // The lock is taken only after the job has started, since ZipProcessFinished is what releases
    // it. Locking after a failed start would leave the pane locked with no job to end it.
    brws->LockForLocalZip();
    return true;
}

bool NDocument::GetZipListingForExpanding(NDocumentPane* brws, const std::string& folder,
                                          const std::string& row)
{
    if (brws == nullptr || !brws->ContainsZipListing() || brws->iLocalLocked || brws->iLocalZipInProgress)
        return false;
    if (!ZipOf(brws).GetListingForFolderForExpanding(folder, row)) return false;
    brws->LockForLocalZip();
    return true;
}

// An absent value from ContainsZipListing means that no archive is shown, while an empty string
// means the archive's root. Above the root this starts a listing job and locks the pane; at the
// root it returns to the local folder without a job.
bool NDocument::GoZipFolderUp(NDocumentPane* brws)
{
    const std::optional<std::string> shown = brws != nullptr ? brws->ContainsZipListing() : std::nullopt;
    if (!shown) return false;
    if (shown->empty()) {
        // Up from the root leaves the archive for the folder that holds it.
        const std::string archive = brws->iZipArchiveShown;
        // The archive path had to be copied first, because LeaveZip clears iZipArchiveShown and
        // the path is still needed to find the folder and the archive's name in it.
        LeaveZip(brws);
        return FillFileListFromDir(brws, QFile::decodeName(ParentFolder(archive).c_str()),
                                   QFile::decodeName(LastComponent(archive).c_str()));
    }
    if (brws->iLocalZipInProgress) return false;
    const std::string parent = ZipParent(*shown);
    // The root is asked for with no folder plus kZipRootMarker, not with an empty folder name.
    // From "a/b/" the request is for "a/"; from "a/" the parent is empty and becomes the root
    // request, the same one that first opens an archive.
    if (!ZipOf(brws).GetListingForFolder(parent.empty() ? std::nullopt : std::optional(parent),
                                         parent.empty() ? kZipRootMarker : ""))
        return false;
    brws->LockForLocalZip();
    return true;
}

// Only drops the archive state; the caller has to fill the pane with something else afterwards.
// ZipFolderShown is called last so that it sees both fields already cleared.
void NDocument::LeaveZip(NDocumentPane* brws)
{
    brws->iZipFolderShown.reset();
    brws->iZipArchiveShown.clear();
    brws->ZipFolderShown();
}

// Names no archive or folder, so the job works on whatever the handler was last set to.
bool NDocument::RefreshZip(NDocumentPane* brws)
{
    if (brws == nullptr || !brws->ContainsZipListing() || brws->iLocalZipInProgress) return false;
    if (!ZipOf(brws).GetListing()) return false;
    brws->LockForLocalZip();
    return true;
}

// Does nothing while the pane is locked or its handler is busy, so a caller that has just ended a
// job must unlock the pane first.
void NDocument::ListZipAgainIfChanged(NDocumentPane* brws)
{
    if (brws == nullptr || !brws->iZip || brws->iLocalLocked || brws->Zip().Busy()) return;
    if (brws->ContainsZipListing() && brws->Zip().ArchiveChanged()) RefreshZip(brws);
}

// ------------------------------------------------------------ the handler's messages

bool NDocument::IsZipMessage(NDocumentPane* brws, const CPortMessage& message)
{
    // A question's port says which kind of worker asked. Other messages have no such port, so they
    // count as the archive handler's when the pane is local and has no FTP object.
    if (!brws->iZip) return false;
    if (const CPortComm* port = CPortComm::QuestionPort(message)) return port->iKind == WENX_PORT_ZIP;
    return brws->Type() == BT_LOCAL && !brws->iFtp;
}

void NDocument::ZipMessage(NDocumentPane* brws, const CPortMessage& message)
{
    CPortComm* port = CPortComm::QuestionPort(message);
    // A question is cancelled even when the window is closing or the handler is gone, because its
    // sender is waiting on the port for an answer. Status and finish messages can simply be
    // dropped in that state.
    if (brws == nullptr || iWindowIsClosing || !brws->iZip) {
        if (port != nullptr) port->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        return;
    }
    switch (message.id) {
    case WENX_MSG_QUESTION:
        if (port != nullptr) AskZipQuestion(brws, port, message);
        break;
    case WENX_MSG_FINISHED:
        ZipProcessFinished(brws);
        break;
    case WENX_MSG_STATUS:
        if (const SPortText* status = message.Get<SPortText>())
            brws->SetStatus(QString::fromStdString(status->text));
        break;
    default:
        break;
    }
}

// Each path through here has to answer the port or pass it to iDesk, otherwise the job that asked
// stays waiting. Passwords go to a prompt of their own; the other codes become a desk question.
void NDocument::AskZipQuestion(NDocumentPane* brws, CPortComm* port, const CPortMessage& message)
{
    if (iDesk.AnswerIfNoOneAsks(port)) return;
    const SQuestion* question = CPortComm::QuestionOf(message);
    NZIP& zip = *brws->iZip;
    // An error recorded by the handler wins over the code in the question, and 0 is used when
    // there is neither. With iLastError 5 and a question code of 7, the question is treated as
    // code 5.
    const uint32_t code = zip.iLastError != 0   ? static_cast<uint32_t>(zip.iLastError)
                          : question != nullptr ? static_cast<uint32_t>(question->code)
                                                : 0;
    const std::string text = question != nullptr ? question->Text() : std::string();
    if (code == FtpZipPass) {
        // The password goes to the worker only; it is kept nowhere else.
        if (iSheets == nullptr) {
            port->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
            return;
        }
        // The prompt's callback carries the id from iDesk instead of the port pointer, so the
        // answer is delivered through the desk. A press of 1 sends the typed value, and any other
        // result cancels.
        const uint64_t id = iDesk.Wait(port, brws);
        iSheets->ShowValuePrompt(text, true, [this, id](int pressed, const std::string& value) {
            if (pressed == 1)
                iDesk.Answer(id, 1, value);
            else
                iDesk.Answer(id, WENX_ANSWER_CANCEL);
        });
        return;
    }
    const COverwriteRecord* record = question != nullptr ? question->Detail<COverwriteRecord>() : nullptr;
    // A folder creation error offers button mask 1 only, whatever the handler's own buttons are.
    // If there is a non-empty overwrite record, its first entry is the text shown, ahead of the
    // question's own text.
    SDeskQuestion asked{port,
                        brws,
                        code,
                        code == FtpDirCreateErr ? 1u : zip.iButtons,
                        record != nullptr && !record->empty() ? PStringToUTF8((*record)[0].Get()) : text,
                        record,
                        question != nullptr && !std::holds_alternative<std::monostate>(question->detail),
                        WENX_PORT_LOCAL};
    iDesk.Ask(asked);
}

// Ends every kind of archive job: it joins the worker, resets the transfer display, acts on the
// kind of job and unlocks the pane. The join comes first so that the handler's listing and fields
// are no longer being written when they are read below.
void NDocument::ZipProcessFinished(NDocumentPane* brws)
{
    if (brws == nullptr || !brws->iZip) return;
    NZIP& zip = *brws->iZip;
    zip.Join();
    brws->SetTransferIcon(nullptr);
    brws->ClearTimeStrings();
    brws->SetStatus(QString());
    // Cancelling only changes how the transfer display is closed. Control still goes on to the
    // action below and to the unlock, which a cancelled job needs as much as a finished one.
    if (zip.iCanceled) {
        brws->TransferFromBrwsFinished();
    } else {
        const NStatusForObject zero{};
        brws->TransferFinishedFromTM(false, &zero);
    }
    int action = zip.iLastAction;
    // A refresh that brings nothing leaves the current rows alone. For a folder or root listing an
    // empty result is accepted, since the folder may really be empty.
    if ((action == NZIP::kRefresh || action == NZIP::kListFolder || action == NZIP::kListRoot) &&
        (!zip.Listing().IsEmpty() || action != NZIP::kRefresh)) {
        // The copy is made before the handler's list is emptied. A handler of type kZip keeps its
        // own list as well; for the other types the pane's copy is the one that remains.
        CFileInfoList listing(zip.Listing());
        if (zip.Type() != NZIP::kZip) zip.Listing().RemoveAll();
        brws->iZipArchiveShown = zip.Archive();
        brws->iZipFolderShown = zip.Folder();
        brws->iCurrentPathString = QFile::decodeName(zip.Archive().c_str());
        // The old rows go before iListing is replaced, so that no row of the previous listing is
        // left standing beside the new entries.
        brws->RemoveAllRows();
        brws->iListing = std::move(listing);
        brws->CanGoUp(true);
        brws->ZipFolderShown();
        brws->SetTabTitle(ZipTitle(zip.Archive(), zip.Folder()));
        AddFileListToBrowser(brws, &brws->iListing, QString::fromStdString(zip.NameToSelect()));
        if (action == NZIP::kRefresh) zip.iLastAction = NZIP::kListFolder;
    } else if (action == NZIP::kListExpand) {
        if (!zip.Listing().IsEmpty() && !zip.iListing3Parent.empty())
            brws->ShowZipChildren(zip.iListing3Parent, zip.Listing());
        // The parent is cleared even if no children came, so it cannot be applied to a later
        // listing.
        zip.iListing3Parent.clear();
        zip.SetFolderToRootBrowser();
    } else if (action == NZIP::kUnpackTo || action == NZIP::kCreate) {
        RefreshLocalPanesAfterZip(brws);
    } else if (action >= NZIP::kUnpackEdit && action <= NZIP::kUnpackUpload) {
        // The test is a range, so the action values from kUnpackEdit to kUnpackUpload must stay
        // together. The check after the unlock relies on kUnpackTo not lying above that range.
        ZipOpenExtracted(brws, action);
    }
    // Has to come before the check for a changed archive: ListZipAgainIfChanged returns at once on
    // a locked pane. If it does start a refresh, that job takes the lock again for itself.
    brws->UnlockForLocalZip();
    // An extraction may have met an archive replaced since it was listed,
    // and the pane's watcher does not ask while a job runs.
    if (action >= NZIP::kUnpackTo && action <= NZIP::kUnpackUpload) ListZipAgainIfChanged(brws);
    if (!zip.iRevealInBrowser.empty()) {
        // The path is copied and cleared before the tab is opened, so one job is revealed once and
        // a later job in this pane does not find the old path.
        const std::string reveal = zip.iRevealInBrowser;
        zip.iRevealInBrowser.clear();
        brws->RevealInNewTab(QFile::decodeName(reveal.c_str()));
    }
}

// Panes that show an archive are left out, because their rows come from an archive listing and not
// from the local folder.
void NDocument::RefreshLocalPanesAfterZip(NDocumentPane* brws)
{
    if (!brws->ContainsZipListing()) RefreshBrowser(brws, false);
    NDocumentPane* opposite = brws->iOppositeBrowser;
    if (opposite != nullptr && opposite->Type() == BT_LOCAL && !opposite->ContainsZipListing())
        RefreshBrowser(opposite, false);
}

// Reads back the member list that was written for the extraction and passes each file on: to an
// editor, a viewer, an application or the upload. It depends on iTmpZipFile still holding that
// job's list, so no other list may be written to it in between.
void NDocument::ZipOpenExtracted(NDocumentPane* brws, int action)
{
    NZIP& zip = *brws->iZip;
    if (action == NZIP::kUnpackUpload) brws->iZipUploads.clear();
    FILE* list = brws->iTmpZipFile.empty() ? nullptr : std::fopen(brws->iTmpZipFile.c_str(), "rbe");
    if (list == nullptr) return;
    char line[1024];
    while (std::fgets(line, sizeof line, list) != nullptr) {
        std::string raw = line;
        if (!raw.empty() && raw.back() == '\n') raw.pop_back();
        // Only the last component counts, as the files are looked for directly in the destination
        // folder. A member "docs/a.txt" with destination "/tmp/x" is opened as "/tmp/x/a.txt".
        const std::string name = LastComponent(NZIP::DecodeName(raw));
        // A name of ".." would turn the path into the destination's parent folder, so dot names
        // are skipped along with empty ones.
        if (name.empty() || IsDotComponent(name)) continue;
        const std::string path = zip.DestFolder() + '/' + name;
        switch (action) {
        case NZIP::kUnpackUpload:
            brws->iZipUploads.push_back(path);
            break;
        case NZIP::kUnpackEdit:
        case NZIP::kUnpackHex:
            EditLocalFile(path, action == NZIP::kUnpackHex, raw);
            break;
        case NZIP::kUnpackView:
            ViewFilePath(path);
            break;
        default:
            OpenWithApplication(path);
            break;
        }
    }
    std::fclose(list);
    // The upload starts once, after the whole list has been read, so that all files go to the
    // server as one batch.
    if (action == NZIP::kUnpackUpload) FinishZipUploading(brws);
}

// Starts extracting the chosen files so that ZipOpenExtracted can open them when the job ends.
// Folders and rows that are not archive members are skipped, and if nothing remains no job is
// started and the result is false.
bool NDocument::OpenZipMembers(NDocumentPane* brws, const SPaneItems& rows, int action)
{
    const std::optional<std::string> shown = brws != nullptr ? brws->ContainsZipListing() : std::nullopt;
    if (!shown || brws->iLocalLocked || brws->iLocalZipInProgress) return false;
    FILE* list = brws->OpenZipTempFile();
    if (list == nullptr) return false;
    int members = 0;
    for (const SPaneItem& row : rows) {
        if (!row.entry || row.IsUpDir()) continue;
        const uint32_t attrib = row.entry->iAttrib;
        if ((attrib & WENX_ATTR_PACKED) == 0 || (attrib & WENX_ATTR_FOLDER) != 0) continue;
        std::string prefix = row.entry->iPath.GetLength() > 0 ? std::string(row.entry->iPath.Value) : *shown;
        if (!prefix.empty() && prefix.back() != '/') prefix += '/';
        NDocumentPane::AddToZipFile(row.entry->iName.Value, prefix, list);
        ++members;
    }
    std::fclose(list);
    // No destination is given here. ZipOpenExtracted later asks the handler for it through
    // DestFolder().
    if (members == 0 || !ZipOf(brws).UnpackFile(brws->iTmpZipFile, std::nullopt, action)) return false;
    brws->LockForLocalZip();
    return true;
}

// Sends the extracted files to the server that was stored when the job began. The panes are
// searched again because the connection may have changed during the extraction: the opposite pane
// is preferred, then the left, then the right. With no connected pane the list is dropped without
// an upload.
void NDocument::FinishZipUploading(NDocumentPane* brws)
{
    NZIP& zip = *brws->iZip;
    NDocumentPane* target = nullptr;
    if (brws->iOppositeBrowser != nullptr && IsBrowserConnected(brws->iOppositeBrowser, zip.Server(), false))
        target = brws->iOppositeBrowser;
    for (NDocumentPane* pane : {iLBrws, iRBrws})
        if (target == nullptr && pane != nullptr && pane != brws &&
            IsBrowserConnected(pane, zip.Server(), false))
            target = pane;
    if (target != nullptr && !brws->iZipUploads.empty()) {
        std::optional<SPaneItem> into;
        if (zip.UploadFolder() && !zip.UploadFolder()->empty()) {
            // The upload call takes its target folder as a pane row, so a folder row is built from
            // the stored name. Without a stored folder it receives a null row instead.
            FileInfoClass folder("", zip.UploadFolder()->c_str(), 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr,
                                 0);
            into = SPaneItem{QString::fromStdString(*zip.UploadFolder()), folder};
        }
        CopyLocalFilesToRemoteFromArray(brws->iZipUploads, into ? &*into : nullptr, target, false);
    }
    brws->iZipUploads.clear();
}

// ------------------------------------------------------------ archive copies

std::string NDocument::MakeFolderStructure(const std::string& staging, const std::string& zipFolder,
                                           const SPaneItem* row)
{
    // Recreates an archive folder below staging and returns its relative path without a trailing
    // slash. "-" reports failure, because an empty result is valid and means the archive's root.
    // With folder "a/" and a row "b", it makes staging/a and staging/a/b and returns "a/b".
    if (staging.empty()) return "-";
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a folder is refused as the staging
    // folder.
    if (::lstat(staging.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "-";
    std::string path = zipFolder;
    if (row != nullptr && row->entry) {
        path = row->entry->iPath.GetLength() > 0 ? std::string(row->entry->iPath.Value) : zipFolder;
        if (row->entry->iName.GetLength() > 0) {
            if (!path.empty() && path.back() != '/') path += '/';
            path += std::string(row->entry->iName.Value) + '/';
        }
    }
    std::string made = staging;
    std::string relative;
    size_t start = 0;
    // At the last part, start is set one past the end, which stops the loop. "a/b/" splits into
    // "a", "b" and an empty part that is skipped, so trailing or doubled slashes do no harm.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() + 1 : slash + 1;
        if (part.empty()) continue;
        if (IsDotComponent(part)) return "-";
        made += '/' + part;
        relative += (relative.empty() ? "" : "/") + part;
        // A folder that already exists counts as a failure too, so the staging folder must be
        // newly made and empty.
        if (::mkdir(made.c_str(), 0700) != 0) return "-";
    }
    return relative;
}

namespace {

// A private staging folder in the cache folder.
std::string NewStagingFolder(const char* prefix)
{
    // mkdtemp writes the unique name over the six X characters in place, which is why it gets the
    // string's own buffer. The folder is accessible to its owner only, and an empty result means
    // that none was made.
    std::string path = NMacFS::TempFolder() + '/' + prefix + "XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) return {};
    return path;
}

void RemoveStaging(const std::string& path)
{
    // Passing an error code keeps remove_all from throwing, so cleaning up cannot interrupt the
    // failure path it is called from.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

} // namespace

// Adds local files to the folder on show, or to the folder of dropRow. A staging tree mirrors the
// target folder, and the handler gets the original paths together with that tree.
bool NDocument::CopyLocalFilesToZip(const std::vector<std::string>& given, const SPaneItem* dropRow,
                                    NDocumentPane* brws)
{
    if (brws == nullptr || !brws->ContainsZipListing() || brws->iLocalZipInProgress || given.empty())
        return false;
    std::vector<std::string> paths;
    std::vector<std::string> names;
    for (const std::string& path : given) {
        const std::string name = LastComponent(path);
        if (name.empty() || IsDotComponent(name)) continue;
        // Items from different folders end up side by side in one archive folder, so "/x/a.txt"
        // and "/y/a.txt" would collide. One such pair refuses the whole copy before anything is
        // staged, and iZipNameClash records the reason.
        for (const std::string& other : names)
            if (other == name) {
                if (iSheets != nullptr)
                    iSheets->ShowQuestion(
                        L("ZipDupErr").toStdString(), 1, 0, [](int) {}, "", "");
                iZipNameClash = true;
                return false;
            }
        names.push_back(name);
        paths.push_back(path);
    }
    if (paths.empty()) return false;
    const std::string staging = NewStagingFolder("tar.");
    if (staging.empty()) return false;
    NZIP& zip = ZipOf(brws);
    const std::string relative = MakeFolderStructure(staging, zip.Folder(), dropRow);
    if (relative == "-") {
        RemoveStaging(staging);
        return false;
    }
    NZIP::SCopyIntoZip job;
    // For the relative path "a/b" the items belong in staging/a/b and the archive folder is
    // "a/b/". The root is passed separately because it is the top of the tree, above the folders
    // made for the path.
    job.stagingFolder = relative.empty() ? staging : staging + '/' + relative;
    job.items = paths;
    job.stagingRoot = staging;
    job.zipFolder = relative.empty() ? std::string() : relative + '/';
    // The staging folder is this method's to remove until the handler accepts the job. After that
    // it must stay, because the running job uses it.
    if (!zip.PrepareCopyIntoZip(std::move(job))) {
        RemoveStaging(staging);
        return false;
    }
    brws->LockForLocalZip();
    brws->TransferStartedFromTM(false, true);
    brws->SetStatus(L("CmprsArch"));
    return true;
}

// Members are names within the folder on show. A local target gets them extracted straight into
// its folder; a remote target gets them in two steps, an extraction here and then the upload from
// FinishZipUploading. A null target means the opposite pane.
bool NDocument::CopyZipFilesToLocalRemoteFromArray(const std::vector<std::string>& members,
                                                   NDocumentPane* brws, NDocumentPane* target)
{
    if (brws == nullptr || brws->iLocalZipInProgress) return false;
    if (target == nullptr) target = brws->iOppositeBrowser;
    const std::optional<std::string> folder = brws->ContainsZipListing();
    if (target == nullptr || !folder || members.empty()) return false;
    if (target->Type() == BT_LOCAL && (target->iCurrentPathString.isEmpty() || target->ContainsZipListing()))
        return false;
    if (target->Type() != BT_LOCAL && target->Type() != BT_REMOTE) return false;
    FILE* list = brws->OpenZipTempFile();
    if (list == nullptr) return false;
    for (const std::string& member : members)
        NDocumentPane::AddToZipFile(member, *folder, list);
    std::fclose(list);
    NZIP& zip = ZipOf(brws);
    bool started = false;
    if (target->Type() == BT_LOCAL) {
        started = zip.UnpackFile(
            brws->iTmpZipFile, QFile::encodeName(target->iCurrentPathString).toStdString(), NZIP::kUnpackTo);
    } else {
        // The connection is stored before the job starts, because FinishZipUploading looks for a
        // pane connected to this server when the job ends.
        zip.SetServer(&target->iConnectInfo, std::nullopt);
        started = zip.UnpackFile(brws->iTmpZipFile, std::nullopt, NZIP::kUnpackUpload);
    }
    if (!started) return false;
    brws->LockForLocalZip();
    return true;
}

// First half of adding remote files to an archive: it prepares the staging folder and the member
// list, then downloads into that folder. CopyRemoteFilesToZip2 does the second half once the queue
// is done. True means that the download was accepted.
bool NDocument::CopyRemoteFilesToZip1(NDocumentPane* source, const SPaneItems& rows, const SPaneItem* dropRow,
                                      NDocumentPane* brws)
{
    if (source == nullptr || brws == nullptr || !brws->ContainsZipListing() || brws->iLocalZipInProgress ||
        rows.empty())
        return false;
    const std::string staging = NewStagingFolder("cpy-");
    if (staging.empty()) return false;
    NZIP& zip = ZipOf(brws);
    std::string relative = MakeFolderStructure(staging, zip.Folder(), dropRow);
    FILE* list = relative == "-" ? nullptr : brws->OpenZipTempFile();
    if (list == nullptr) {
        RemoveStaging(staging);
        return false;
    }
    if (!relative.empty()) relative += '/';
    // The names are written now with their final place in the archive, such as "a/b/file", because
    // the second half appends from this same list.
    for (const SPaneItem& row : rows)
        if (row.entry && !row.IsUpDir()) NDocumentPane::AddToZipFile(row.entry->iName.Value, relative, list);
    std::fclose(list);
    // The destination and the callback are set before the download starts, so they are in place
    // however soon the queue ends.
    source->iZipDestination = brws;
    // The archive takes the staged items once the queue has downloaded them.
    QPointer<NDocument> self(this);
    source->iAfterQueue = [self, source] {
        if (self) self->CopyRemoteFilesToZip2(source);
    };
    brws->LockForLocalZip();
    // The staging path is stored with the server so that the second half can read it back through
    // UploadFolder().
    zip.SetServer(&source->iConnectInfo, staging);
    const std::string into = relative.empty() ? staging : staging + '/' + relative;
    // If the download does not start, the queue callback will not do the rest, so the destination,
    // callback, lock and staging folder are all undone here.
    if (!CopyRemoteFilesToLocal(rows, source, into)) {
        source->iZipDestination = nullptr;
        source->iAfterQueue = nullptr;
        brws->UnlockForLocalZip();
        RemoveStaging(staging);
        return false;
    }
    return true;
}

// Runs after the download and hands the staged files to the archive. The destination is cleared at
// the start, so a second call does nothing. The archive pane may have been closed in the meantime,
// so it is checked before use.
bool NDocument::CopyRemoteFilesToZip2(NDocumentPane* source)
{
    if (source == nullptr || source->iZipDestination == nullptr) return false;
    NDocumentPane* brws = source->iZipDestination;
    source->iZipDestination = nullptr;
    if (!NDocumentPane::IsLive(brws)) return false;
    NZIP& zip = ZipOf(brws);
    if (brws->ContainsZipListing() && zip.UploadFolder() &&
        zip.AppendFile(brws->iTmpZipFile, *zip.UploadFolder(), 0))
        return true;
    // Reached when no append was started. No finish message will follow, so the lock taken by the
    // first half is released here.
    brws->UnlockForLocalZip();
    return false;
}

namespace {

// Bytes of a file, or of every file below a folder (links not followed).
uint64_t ItemSize(const std::string& path)
{
    // symlink_status looks at the link itself, so a symbolic link counts as 0 bytes and a linked
    // folder is not entered.
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error)))
        return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))
                   ? std::filesystem::file_size(path, error)
                   : 0;
    uint64_t total = 0;
    // is_regular_file on an entry follows links, so the is_symlink test is needed to leave out
    // links to files. An error ends the walk instead of throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error)) total += it->file_size(error);
    return total;
}

} // namespace

// Packs local items into a new archive. The list holds names relative to the pane's folder, which
// is passed to the handler along with it, and the summed size of the items goes with the job.
bool NDocument::PackItems(NDocumentPane* brws, const SPaneItems& rows, const std::string& archivePath,
                          int type, const std::vector<std::string>& params)
{
    if (brws == nullptr || brws->Type() != BT_LOCAL || brws->ContainsZipListing() ||
        brws->iLocalZipInProgress || brws->iLocalLocked || archivePath.empty())
        return false;
    std::string folder = QFile::encodeName(brws->iCurrentPathString).toStdString();
    // The size test keeps a lone "/" from being stripped to nothing.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    FILE* list = brws->OpenZipTempFile();
    if (list == nullptr) return false;
    uint64_t size = 0;
    int written = 0;
    for (const SPaneItem& row : rows) {
        if (!row.entry || row.IsUpDir() || row.entry->iPath.GetLength() == 0) continue;
        const std::string path = row.entry->iPath.Value;
        const std::string prefix = folder == "/" ? folder : folder + '/';
        // With folder "/home/u", "/home/u/a.txt" is listed as "a.txt", and a path outside the
        // folder stays absolute. The slash at the end of the prefix keeps "/home/u2/a.txt" from
        // matching.
        NDocumentPane::AddToZipFile(path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path, "", list);
        size += ItemSize(path);
        ++written;
    }
    std::fclose(list);
    if (written == 0) return false;
    if (!ZipOf(brws).Create(brws->iTmpZipFile, folder, type, archivePath, params, size)) return false;
    brws->LockForLocalZip();
    return true;
}

bool NDocument::UnpackArchive(NDocumentPane* brws, const std::string& archivePath, const std::string& dest)
{
    if (brws == nullptr || brws->iLocalZipInProgress || archivePath.empty() || dest.empty()) return false;
    if (NZIP::ZipType(QFile::decodeName(archivePath.c_str())) == 0) return false;
    NZIP& zip = ZipOf(brws);
    zip.SetFile(archivePath);
    if (!zip.UnpackFile(std::nullopt, dest, NZIP::kUnpackTo)) return false;
    // Set only once the job runs, so a failed start leaves no path behind for the next job's end
    // to reveal.
    zip.iRevealInBrowser = dest + '/' + LastComponent(archivePath);
    brws->LockForLocalZip();
    return true;
}

bool NDocument::DeleteZipMembers(const SPaneItems& rows, NDocumentPane* brws)
{
    const std::optional<std::string> shown = brws != nullptr ? brws->ContainsZipListing() : std::nullopt;
    if (!shown || brws->iLocalZipInProgress) return false;
    FILE* list = brws->OpenZipTempFile();
    if (list == nullptr) return false;
    int members = 0;
    for (const SPaneItem& row : rows) {
        if (!row.entry || row.IsUpDir() || (row.entry->iAttrib & WENX_ATTR_PACKED) == 0) continue;
        std::string prefix = row.entry->iPath.GetLength() > 0 ? std::string(row.entry->iPath.Value) : *shown;
        if (!prefix.empty() && prefix.back() != '/') prefix += '/';
        std::string name = row.entry->iName.Value;
        if (name.empty() || IsDotComponent(name)) continue;
        // A folder is listed with a trailing slash, which sets it apart from a file: "b" below
        // "a/" becomes "a/b/".
        if ((row.entry->iAttrib & WENX_ATTR_FOLDER) != 0) name += '/';
        NDocumentPane::AddToZipFile(name, prefix, list);
        ++members;
    }
    std::fclose(list);
    if (members == 0) return false;
    NZIP& zip = ZipOf(brws);
    // A delete that fails ends without a listing: the pane keeps its rows.
    zip.iLastAction = 0;
    if (!zip.DeleteFile(brws->iTmpZipFile)) return false;
    brws->LockForLocalZip();
    return true;
}

// ------------------------------------------------------------ remote archives

bool NDocument::RemoteZipFile(const FileInfoClass& entry, NDocumentPane* brws, const std::string& remotePath)
{
    // Takes over a downloaded archive, whose entry path must be the local copy. An entry marked
    // WENX_ATTR_PACKED is unpacked next to itself; any other is opened in a new local tab that
    // remembers where it came from.
    if (brws == nullptr || entry.iPath.GetLength() == 0) return false;
    const std::string path = entry.iPath.Value;
    if (::access(path.c_str(), F_OK) != 0) {
        std::printf("ZIP file doesn't exist at %s\n", path.c_str());
        return false;
    }
    if ((entry.iAttrib & WENX_ATTR_PACKED) != 0) {
        QPointer<NDocument> self(this);
        // The unpacking waits for the next turn of the event loop, and the pane may close before
        // then, so it is checked again. True here means only that the work is scheduled.
        QTimer::singleShot(0, this, [self, brws, path] {
            if (self && NDocumentPane::IsLive(brws)) self->UnpackDownloadedZip(brws, path);
        });
        return true;
    }
    NDocumentPane* pane = iAddLocalTab ? iAddLocalTab(QFile::decodeName(LastComponent(path).c_str()),
                                                      QFile::decodeName(ParentFolder(path).c_str()))
                                       : nullptr;
    if (pane == nullptr) return false;
    // These fields are what sending the archive back depends on: UploadZipFile reads both paths
    // and the connection, and CanCloseZipSelector compares the date to see whether the copy has
    // changed.
    pane->setIRemoteZip(true);
    pane->iConnectInfo = brws->iConnectInfo;
    pane->iZipUrl = path;
    pane->iRemoteZipPath = remotePath;
    pane->iZipDate = pane->ZipCopyDate();
    FileInfoClass archive(entry);
    return GetZipListingFor(SPaneItem{QString::fromUtf8(entry.iName.Value), archive}, pane);
}

// Downloads a remote archive to a temporary file for browsing. The parameter list starts with a
// header entry whose flags describe the request, followed by the file itself; RemoteZipFetched
// knows the reply by the kFetchedArchive bit in that header.
bool NDocument::FetchRemoteZip(NDocumentPane* brws, const SPaneItem& row)
{
    if (brws == nullptr || brws->Type() != BT_REMOTE || !brws->iFtp || brws->iLocked || !row.entry)
        return false;
    const FileInfoClass& entry = *row.entry;
    if ((entry.iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_LINK)) != 0) return false;
    if ((entry.iAttrib & WENX_ATTR_ZIPTYPE) == 0 && NZIP::ZipType(row.DisplayName()) == 0) return false;
    const QString temp = NMacFS::TempFileForBBEdit(row.DisplayName());
    if (temp.isEmpty()) return false;
    CFileInfoList list;
    auto header = std::make_unique<FileInfoClass>();
    header->iName = "";
    header->iAttrib = WENX_LIST_SEVERAL | kFetchedArchive;
    header->iSize = 2; // binary
    list.Add(std::move(header));
    auto item = std::make_unique<FileInfoClass>(entry);
    // The display name is kept before iName is overwritten with the server path. After that iName
    // is the source and iPath the local target.
    item->KeepDisplayName();
    const std::string name = ServerPathOf(brws, row);
    item->iName = name.c_str();
    item->iPath = QFile::encodeName(temp).constData();
    list.Add(std::move(item));
    std::string folder = ServerFromDisplay(brws, brws->iRemotePath);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // A name that is already absolute is used as it is. Otherwise it is joined to the current
    // folder, "/pub" and "a.zip" giving "/pub/a.zip".
    const std::string remotePath = !name.empty() && name.front() == '/' ? name : folder + name;
    // The remote path is stored only for an accepted command. If the command is refused, the
    // temporary file is deleted because nothing will fill it.
    if (BeginAsyncCommand(WENX_CMD_GET_TO_OPEN, &list, brws)) {
        brws->iZipFetchPath = remotePath;
        return true;
    }
    ::unlink(QFile::encodeName(temp).constData());
    return false;
}

// True means the finished download was an archive fetch and is handled here; false leaves it to
// the caller.
bool NDocument::RemoteZipFetched(NDocumentPane* brws, const FileInfoClass* entry)
{
    if (brws == nullptr || entry == nullptr || !brws->iFtp || brws->iAsyncCommand != WENX_CMD_GET_TO_OPEN)
        return false;
    CFileInfoList* list = brws->iFtp->iParamList.get();
    FileInfoClass* header = nullptr;
    int32_t index = 0;
    if (list == nullptr || !list->GetNext(&header, &index) || (header->iAttrib & kFetchedArchive) == 0)
        return false;
    // The worker's entry is copied: it waits only until the answer.
    FileInfoClass archive(*entry);
    // The attributes are rebuilt from the header, not from the file's entry, since this bit alone
    // decides in RemoteZipFile between unpacking and browsing. FetchRemoteZip does not set it, so
    // its archives are browsed.
    archive.iAttrib = (header->iAttrib & WENX_ATTR_PACKED) != 0 ? WENX_ATTR_PACKED : 0;
    const std::string remotePath = brws->iZipFetchPath;
    QPointer<NDocument> self(this);
    // The lambda owns copies of the entry and the path, so a later fetch that changes
    // iZipFetchPath does not affect it. HasPane is asked again because the pane may be gone by
    // then.
    QTimer::singleShot(0, this, [self, brws, archive, remotePath] {
        if (self && self->HasPane(brws)) self->RemoteZipFile(archive, brws, remotePath);
    });
    return true;
}

// Unpacks into the folder that holds the archive, "/d/x.zip" going to "/d", and reveals the
// archive's own path when the job ends.
void NDocument::UnpackDownloadedZip(NDocumentPane* brws, const std::string& path)
{
    if (brws == nullptr || path.empty()) return;
    NZIP& zip = ZipOf(brws);
    zip.SetFile(path);
    if (!zip.UnpackFile(std::nullopt, ParentFolder(path), NZIP::kUnpackTo)) return;
    zip.iRevealInBrowser = path;
    brws->LockForLocalZip();
}

// Queues the local copy for upload to the place it came from. True means the tasks were added, not
// that the transfer is complete.
bool NDocument::UploadZipFile(NDocumentPane* brws)
{
    if (brws == nullptr || !brws->iRemoteZip || brws->iZipUrl.empty()) return false;
    ITransferManager* manager = TransferManager();
    struct stat info {};
    if (manager == nullptr || ::stat(brws->iZipUrl.c_str(), &info) != 0) return false;
    const std::string remoteFolder = ParentFolder(brws->iRemoteZipPath);
    // A remote path without any slash has no parent folder, and the upload then goes to "/".
    const CFileInfoList list = NMTM::ZipUploadList(remoteFolder.empty() ? "/" : remoteFolder, brws->iZipUrl,
                                                   static_cast<uint64_t>(info.st_size));
    const std::optional<NMTMRowList> rows =
        manager->AddTasks(ITransferManager::kUpload, list, brws->iConnectInfo, brws->iRemoteZipPath,
                          ParentFolder(brws->iZipUrl), brws);
    if (!rows) return false;
    if (!rows->empty()) manager->StartAddedTasks(*rows);
    // The copy's date is taken over once the upload is queued, so CanCloseZipSelector does not ask
    // again about changes already on their way.
    if (const std::optional<int64_t> date = brws->ZipCopyDate(); date && date != brws->iZipDate)
        brws->iZipDate = date;
    return true;
}

// True means the tab may close now. False means the user is being asked, and the closing then
// depends on the answer, through the then callback.
bool NDocument::CanCloseZipSelector(NDocumentPane* brws, std::function<void()> then)
{
    if (brws == nullptr || !brws->iRemoteZip) {
        if (brws != nullptr) brws->setIRemoteZip(false);
        return true;
    }
    if (brws->iZipDate) {
        const std::optional<int64_t> now = brws->ZipCopyDate();
        const std::optional<int64_t> before = brws->iZipDate;
        // The new date is stored before the question is shown, so a later attempt to close asks
        // again only if the copy has changed once more. If either date is missing the copy cannot
        // be shown to be unchanged, and the question is asked.
        brws->iZipDate = now;
        if (now && now == before) {
            brws->setIRemoteZip(false);
            return true;
        }
    }
    if (iSheets == nullptr) {
        brws->setIRemoteZip(false);
        return true;
    }
    std::string server = PStringToUTF8(brws->iConnectInfo.iName.Get());
    if (server.empty() && brws->iConnectInfo.iAddr.Value != nullptr) server = brws->iConnectInfo.iAddr.Value;
    const std::string text = L("UploadZip2").toStdString() + "\n\n" +
                             FormatWithArguments(PLocalization::LookupUTF8("UploadZip"), server);
    QPointer<NDocument> self(this);
    iSheets->ShowQuestion(
        text, WENX_BUTTON_YES | WENX_BUTTON_NO, 1,
        [self, brws, then = std::move(then)](int code) {
            if (!self || !NDocumentPane::IsLive(brws)) return;
            // Yes only queues the upload and does not call then, so this attempt to close ends
            // here and the tab stays.
            if (code == 1) {
                self->UploadZipFile(brws);
                return;
            }
            brws->setIRemoteZip(false);
            // The remote mark is already off, so if then leads back to CanCloseZipSelector the
            // first test lets it pass. With the document as the timer's context, the call is
            // dropped if the document is destroyed within the 100 ms.
            if (then) QTimer::singleShot(100, self, then);
        },
        "BtnYes", "BtnNo");
    return false;
}
