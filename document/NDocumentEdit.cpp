// Editing and viewing a pane's files in other applications: local files at
// once, remote files fetched to private copies first and handed to the
// external editor, which sends every save back to the server.
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include "CPortComm.h"
#include "ProtocolTable.h"
#include "FileInfoClass.h"
#include "Localization.h"
#include "NDocument.h"
#include "NExtEditor.h"
#include "NExtensionsManager.h"
#include "NMacFS.h"
#include "NPrefs.h"
#include "NQLPreviewMokt.h"
#include "NSheetHost.h"
#include "NZIP.h"
#include "QuestionRules.h"
#include "ftp/ROzoClient.h"
#include "TransferList.h"

namespace {

// Hands files to editors, previews or other applications: local paths go straight to NExtEditor or
// the preview, remote rows become a WENX_CMD_GET_TO_OPEN list. The first entry of that list is a
// header without a name, carrying the transfer type and flags such as this one; the file entries
// follow, each with a private copy as its path. FileReady takes each fetched file and picks the
// follow-up from the pane's iActionAfterBBE, which must therefore be set before the fetch begins.
// Copies whose fetch can't be started are deleted again.
constexpr uint32_t kFetchHex = 0x8;         // header: the copies go to the hex editor
constexpr uint32_t kFetchFoundItem = 0x420; // header of a single find result

// Values of iActionAfterBBE. Zero is the edit action, so resetting the field to 0 returns the pane
// to plain editing.
enum EAfterFetch { kEdit = 0, kView = 1, kOpen = 2, kPreview = 3, kHex = 4 };

// Gives an empty string when no editor is known for the file; callers must test for that. The hex
// editor is fixed and needs no lookup.
std::string EditorFor(const std::string& path, bool hex)
{
    if (hex) return NExtEditor::kHexEditor;
    NExtensionsManager* editors = NExtensionsManager::Shared();
    return editors ? editors->EditorForFile(path).value_or("") : std::string();
}

// Tells that no editor is chosen for the named files, and where to choose one.
void SayNoEditor(NSheetHost* sheets, const QStringList& names)
{
    if (sheets == nullptr || names.isEmpty()) return;
    QString text = QString::fromStdString(PLocalization::LookupUTF8("EdNoEditor"));
    // The join puts quotes only between names, as in a”, “b, so the outer pair has to come from
    // the localized text around %@.
    text.replace(QLatin1String("%@"), names.join(QStringLiteral("”, “")));
    sheets->ShowQuestion(text.toStdString(), 1, 0, [](int) {});
}

// A null Value becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string TextOf(const XString& text)
{
    return text.Value ? text.Value : "";
}

// An empty side gives the other one unchanged, and a folder ending in a slash gets no second one:
// "/" and "a" give "/a", "docs" and "a" give "docs/a".
QString JoinDisplay(const QString& folder, const QString& name)
{
    if (name.isEmpty()) return folder;
    if (folder.isEmpty()) return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace

// The record gets no server and no remote folder, unlike the one EditInBBEdit builds. An empty
// name falls back to the path, both for the label and for the message, which shows just the last
// component.
void NDocument::EditLocalFile(const std::string& path, bool hex, const std::string& name)
{
    NExtEditor* editor = NExtEditor::Shared();
    if (editor == nullptr || path.empty()) return;
    const std::string program = EditorFor(path, hex);
    if (program.empty())
        return SayNoEditor(iSheets,
                           {QFileInfo(QString::fromStdString(name.empty() ? path : name)).fileName()});
    editor->Edit(std::make_unique<BBEditInfo>(path, nullptr, "", name.empty() ? path : name, 0), program);
}

// Builds the label with exactly one slash at each joint. User u, address h, folder "/pub" and name
// "a.txt" end as u@h/pub/a.txt; an empty folder or "/" gives u@h/a.txt.
std::string NDocument::EditLabel(const CServerInfo& server, const std::string& folder,
                                 const std::string& name)
{
    std::string label = CapabilitiesOf(server.iProtocol).speaksSsh ? "sftp://" : "ftp://";
    label += TextOf(server.iUser) + "@" + TextOf(server.iAddr);
    for (const std::string* part : {&folder, &name}) {
        if (label.back() != '/') label += '/';
        label += !part->empty() && part->front() == '/' ? part->substr(1) : *part;
    }
    return label;
}

// Archive rows go to OpenZipMembers, local rows open one by one, and remote rows are collected
// into one fetch. ViewFile comes through here too, with iActionAfterBBE already set to kView, so
// the remote part must serve actions other than editing.
void NDocument::EditWithBBEdit(NDocumentPane* brws, bool hex, const SPaneItems& rows)
{
    if (brws == nullptr) return;
    const bool remote = brws->Type() == BT_REMOTE;
    if (remote && !brws->iFtp) return;
    if (remote && (brws->iLocked || brws->iAsyncCommand != 0)) return ShowStatus(brws, "StatBUSY");
    if (!remote && brws->Type() != BT_LOCAL) return;
    if (rows.empty()) return;
    // Members of an archive are extracted to a private folder first.
    if (brws->ContainsZipListing()) {
        OpenZipMembers(brws, rows, hex ? NZIP::kUnpackHex : NZIP::kUnpackEdit);
        return;
    }
    if (!remote) {
        for (const SPaneItem& row : rows) {
            if (!row.entry || (row.entry->iAttrib & WENX_ATTR_FOLDER) != 0 ||
                row.entry->iPath.GetLength() == 0)
                continue;
            QString path = QString::fromUtf8(row.entry->iPath.Value);
            // A link is replaced by its target. For a broken link canonicalFilePath returns an
            // empty string, which EditLocalFile ignores.
            if (QFileInfo(path).isSymLink()) path = QFileInfo(path).canonicalFilePath();
            // Asked again after the link is resolved, since a link to a folder need not carry the
            // folder attribute in the listing.
            if (QFileInfo(path).isDir()) continue;
            EditLocalFile(path.toStdString(), hex);
        }
        return;
    }
    // Set before the loop, so that neither the editor lookup nor the offline lookup below applies
    // to a hex request, and so that EditInBBEdit finds it once the file has arrived.
    if (hex) brws->iActionAfterBBE = kHex;
    CFileInfoList list;
    auto header = std::make_unique<FileInfoClass>();
    header->iName = "";
    // The header has no size of its own; the field carries the transfer type.
    header->iSize = static_cast<uint64_t>(TransferType());
    header->iAttrib = WENX_LIST_SEVERAL | (hex ? kFetchHex : 0);
    list.Add(std::move(header));
    std::vector<std::string> copies;
    std::vector<std::string> offline;
    QStringList noEditor; // fetched for nothing: not fetched
    for (const SPaneItem& row : rows) {
        if (!row.entry || row.IsUpDir() || (row.entry->iAttrib & WENX_ATTR_FOLDER) != 0) continue;
        // Viewing, opening and previewing need no chosen editor, and the hex editor is fixed, so
        // the lookup is made for plain editing alone. A row without an editor is skipped, not the
        // whole selection.
        if (!hex && brws->iActionAfterBBE == kEdit &&
            EditorFor(row.DisplayName().toStdString(), false).empty()) {
            noEditor << row.DisplayName();
            continue;
        }
        if (brws->iActionAfterBBE == kView) {
            if (std::optional<std::string> copy = brws->FileExistsInOffline(row.relativePath.toStdString())) {
                offline.push_back(*copy);
                continue;
            }
        }
        // The folder passed along is the row's own, not just the pane's: remote path "/pub" with a
        // row under "docs" gives "/pub/docs".
        const QString temp =
            NMacFS::TempFileForBBEdit(row.DisplayName(), JoinDisplay(brws->iRemotePath, row.ParentPath()));
        // One copy that can't be made gives up the whole selection. Nothing has been started yet,
        // so the copies made so far are removed.
        if (temp.isEmpty()) {
            for (const std::string& made : copies)
                ::unlink(made.c_str());
            return;
        }
        copies.push_back(temp.toStdString());
        auto item = std::make_unique<FileInfoClass>(*row.entry);
        // Must come before iName is overwritten with the server path on the next line, while the
        // entry still has its listing name.
        item->KeepDisplayName();
        item->iName = ServerPathOf(brws, row).c_str();
        item->iPath = copies.back().c_str();
        item->iAttrib |= WENX_ATTR_REPLACE; // over the empty private copy, without a question
        list.Add(std::move(item));
    }
    // Offline copies are shown as they are, without a download.
    NQLPreviewMokt* ql = offline.empty() ? nullptr : NQLPreviewMokt::Shared();
    if (ql != nullptr) {
        ql->RemoveItems();
        for (const std::string& copy : offline)
            ql->AddItem(QString::fromStdString(copy));
    }
    SayNoEditor(iSheets, noEditor);
    // With no copies the list holds just the header, so no command is started.
    const bool started = !copies.empty() && BeginAsyncCommand(WENX_CMD_GET_TO_OPEN, &list, brws);
    if (ql != nullptr) ql->ForcePreview();
    // Once the command has started the copies must stay, as the fetch writes into them. If it was
    // refused they are still empty and are deleted below.
    if (copies.empty() || started) return;
    for (const std::string& made : copies)
        ::unlink(made.c_str());
}

// For a single entry instead of pane rows. An entry with a local path opens at once; otherwise it
// is fetched under the name it already has, without the ServerPathOf step the rows need.
void NDocument::EditWithBBEdit(const FileInfoClass* entry, NDocumentPane* brws, bool hex)
{
    if (entry == nullptr || (entry->iAttrib & WENX_ATTR_FOLDER) != 0) return;
    if (entry->iPath.GetLength() > 0) return EditLocalFile(entry->iPath.Value, hex);
    if (brws == nullptr || !brws->iFtp) return;
    // The fetch sets what follows it: it cannot wait behind another command.
    if (brws->iLocked || brws->iAsyncCommand != 0) return ShowStatus(brws, "StatBUSY");
    FileInfoClass copy(*entry);
    const QString name = QString::fromStdU16String(copy.DisplayName().Text());
    // The display name can be a whole path, and the copy takes its last component: "/pub/a.txt"
    // gives "a.txt".
    const QString temp = NMacFS::TempFileForBBEdit(QFileInfo(name).fileName());
    if (temp.isEmpty()) return;
    CFileInfoList list;
    auto header = std::make_unique<FileInfoClass>();
    header->iName = "";
    header->iSize = static_cast<uint64_t>(TransferType());
    header->iAttrib = kFetchFoundItem | (hex ? kFetchHex : 0);
    list.Add(std::move(header));
    auto item = std::make_unique<FileInfoClass>(copy);
    item->iPath = temp.toUtf8().constData();
    item->iAttrib |= WENX_ATTR_REPLACE;
    list.Add(std::move(item));
    if (hex) brws->iActionAfterBBE = kHex;
    // A refused command leaves nobody to fill the copy, so it is removed here.
    if (!BeginAsyncCommand(WENX_CMD_GET_TO_OPEN, &list, brws)) ::unlink(temp.toUtf8().constData());
}

// Ties a local copy to its place on the server and opens it. FileReady calls it after a fetch,
// NewBBedit with a fresh copy that was never fetched. Without a remote name the file name of the
// local path is used.
void NDocument::EditInBBEdit(const std::string& localPath, NDocumentPane* brws, const char* remoteName)
{
    if (localPath.empty() || brws == nullptr) return;
    const std::string name = remoteName != nullptr && *remoteName != '\0'
                                 ? remoteName
                                 : QFileInfo(localPath.c_str()).fileName().toStdString();
    // The hex wish can come from the pane's action or, failing that, from the flag in the header
    // of the fetch now running.
    bool hex = brws->iActionAfterBBE == kHex;
    // The header of the running fetch asks for the hex editor; a list left by
    // an earlier command says nothing about this file.
    if (!hex && brws->iAsyncCommand == WENX_CMD_GET_TO_OPEN && brws->iFtp && brws->iFtp->iParamList) {
        FileInfoClass* header = nullptr;
        int32_t index = 0;
        if (brws->iFtp->iParamList->GetNext(&header, &index) && header != nullptr)
            hex = (header->iAttrib & kFetchHex) != 0;
    }
    const int pathType = brws->iFtp ? brws->iFtp->iPathType : WENX_PATH_GUESS;
    // A find result's name is its whole path.
    XString remotePath(name.front() == '/' ? "" : ServerFromDisplay(brws, brws->iRemotePath).c_str());
    if (name.front() == '/')
        remotePath = name.c_str();
    else if (remotePath.GetLength() == 0)
        return;
    else
        remotePath.AppendPathComponent(name.c_str(), pathType, true);
    // Taken from the joined path, not from the pane, because the name may contain folders:
    // "docs/a.txt" in "/pub" belongs to "/pub/docs".
    const XString folder = XString::ParentPathOf(remotePath);
    const std::string label =
        EditLabel(brws->iConnectInfo, TextOf(folder), TextOf(XString::FileNameOf(remotePath)));
    auto record = std::make_unique<BBEditInfo>(localPath, &brws->iConnectInfo, TextOf(folder), label,
                                               static_cast<int16_t>(TransferType()));
    // A plain pointer; iFtp keeps the ownership of the client.
    record->iClient = brws->iFtp.get();
    const std::string program = EditorFor(localPath, hex);
    // The editor is looked up by the local copy, but the message names the file as the server
    // knows it.
    if (program.empty())
        return SayNoEditor(iSheets, {QString::fromStdString(TextOf(XString::FileNameOf(remotePath)))});
    if (NExtEditor* editor = NExtEditor::Shared()) editor->Edit(std::move(record), program);
}

// Asks for a name and leaves the creation to NewBBedit. A single selected folder receives the new
// file, a single selected file gets it as a neighbour, and with no selection or several rows the
// folder stays empty, meaning the pane's current one.
void NDocument::EditNewFile(NDocumentPane* brws, const SPaneItems& rows)
{
    if (brws == nullptr || iSheets == nullptr) return;
    // Two tests in one: a remote pane is turned away when it is locked, any other pane unless it
    // is local and shows no archive.
    if (brws->Type() == BT_REMOTE ? brws->iLocked : brws->Type() != BT_LOCAL || brws->ContainsZipListing())
        return;
    QString folder;
    if (rows.size() == 1 && !rows.front().IsUpDir()) {
        const SPaneItem& row = rows.front();
        const bool isFolder = row.entry && (row.entry->iAttrib & WENX_ATTR_FOLDER) != 0;
        folder = isFolder ? row.relativePath : row.ParentPath();
    }
    // The answer comes later, when the document or the pane may be gone. The document is watched
    // by the QPointer, the pane by asking IsLive before its pointer is used.
    QPointer<NDocument> self(this);
    iSheets->ShowValuePrompt(PLocalization::LookupUTF8("NewBBedit"), false,
                             [self, brws, folder](int code, const std::string& name) {
                                 if (self && NDocumentPane::IsLive(brws))
                                     self->NewBBedit(brws, code, QString::fromStdString(name), folder);
                             });
}

// Code 1 confirms the prompt; any other code creates nothing. For a remote pane only a private
// copy is made here and opened as if it had been fetched; for a local pane the file is created in
// place.
void NDocument::NewBBedit(NDocumentPane* brws, int returnCode, const QString& name, const QString& folder)
{
    if (returnCode != 1 || brws == nullptr) return;
    if (brws->Type() == BT_REMOTE) {
        const QString temp = folder.isEmpty()
                                 ? NMacFS::TempFileForBBEdit(name)
                                 : NMacFS::TempFileForBBEdit(name, JoinDisplay(brws->iRemotePath, folder));
        if (temp.isEmpty()) return CantCreateFile(name);
        // Folder and name are joined before the conversion, so EditInBBEdit gets a name such as
        // "docs/new.txt" and appends it to the pane's path.
        EditInBBEdit(temp.toStdString(), brws, ServerFromDisplay(brws, JoinDisplay(folder, name)).c_str());
        return;
    }
    if (brws->Type() != BT_LOCAL || brws->iCurrentPathString.isEmpty() || name.isEmpty()) return;
    const std::string path =
        QFile::encodeName(JoinDisplay(JoinDisplay(brws->iCurrentPathString, folder), name)).toStdString();
    // Without O_EXCL and O_TRUNC an existing file of that name is opened with its contents
    // untouched. The mode 0644 is further narrowed by the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return CantCreateFile(name);
    ::close(fd);
    NPrefs* prefs = NPrefs::Shared();
    std::optional<std::string> editor = prefs != nullptr ? prefs->Editor() : std::nullopt;
    NExtEditor* watcher = NExtEditor::Shared();
    if (watcher == nullptr) return;
    // The editor set in the preferences goes before the one chosen for the file type, the reverse
    // of a lookup by EditorFor alone.
    watcher->Edit(std::make_unique<BBEditInfo>(path, nullptr, "", path, 0),
                  editor ? *editor : EditorFor(path, false));
}

void NDocument::CantCreateFile(const QString& name)
{
    if (iSheets == nullptr) return;
    iSheets->ShowQuestion(FormatWithArguments(PLocalization::LookupUTF8("MsgCrErr"), name.toStdString(), " "),
                          1, 0, [](int) {});
}

void NDocument::ViewFile(NDocumentPane* brws, const SPaneItems& rows)
{
    if (brws == nullptr) return;
    if (brws->Type() != BT_LOCAL) {
        // Set before the call, because EditWithBBEdit reads it to look for offline copies and
        // FileReady reads it when the file arrives.
        brws->iActionAfterBBE = kView;
        EditWithBBEdit(brws, false, rows);
        // If no fetch is running after the call, the action is put back to editing; otherwise the
        // next edit of this pane would end in a preview. A running fetch still needs the value.
        if (brws->iAsyncCommand != WENX_CMD_GET_TO_OPEN) brws->iActionAfterBBE = 0;
        return;
    }
    if (rows.empty()) return;
    if (brws->ContainsZipListing()) {
        OpenZipMembers(brws, rows, NZIP::kUnpackView);
        return;
    }
    NQLPreviewMokt* ql = NQLPreviewMokt::Shared();
    if (ql == nullptr) return;
    // The preview list is shared, so the items of the previous view are dropped first.
    ql->RemoveItems();
    for (const SPaneItem& row : rows)
        if (row.entry && !row.IsUpDir() && row.entry->iPath.GetLength() > 0)
            ql->AddItem(QString::fromUtf8(row.entry->iPath.Value));
    ql->ForcePreview();
}

void NDocument::ViewFilePath(const std::string& path)
{
    NQLPreviewMokt* ql = NQLPreviewMokt::Shared();
    if (ql != nullptr && !path.empty()) ql->OpenPreviewforPath(QString::fromStdString(path));
}

void NDocument::PreviewNextforPath(const std::string& path)
{
    NQLPreviewMokt* ql = NQLPreviewMokt::Shared();
    if (ql != nullptr && !path.empty()) ql->PreviewNextforPath(QString::fromStdString(path));
}

void NDocument::OpenWithApplication(const std::string& path)
{
    if (path.empty()) return;
    // An installed hook replaces the desktop's own opening completely.
    if (sOpenFilesHook) return sOpenFilesHook({path});
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Called for a fetched file. It returns false without answering the sender when the pane, its
// client or the entry is missing; otherwise it carries out the pane's action, records the copy and
// answers 1.
bool NDocument::FileReady(NDocumentPane* brws, const FileInfoClass* entry, CPortComm* sender)
{
    if (brws == nullptr || !brws->iFtp || entry == nullptr) return false;
    const std::string local = TextOf(entry->iPath);
    const std::string remote = TextOf(entry->iName);
    // An empty local path is sent to the edit case, where EditInBBEdit returns at once. Nothing
    // opens, but the sender still gets its answer.
    switch (local.empty() ? kEdit : brws->iActionAfterBBE) {
    case kEdit:
    case kHex:
        EditInBBEdit(local, brws, remote.c_str());
        break;
    case kView:
        ViewFilePath(local);
        break;
    case kOpen:
        OpenWithApplication(local);
        break;
    case kPreview:
        PreviewNextforPath(local);
        break;
    default:
        break;
    }
    // The copy is recorded whatever the action was, under the display form of its server path. A
    // path with no display form is not recorded.
    if (!local.empty()) {
        const QString shown = DisplayFromServer(brws, remote.c_str());
        if (!shown.isEmpty()) brws->SetFileIntoOffline(shown.toStdString(), local);
    }
    sender->SetAnswer(1, 0, nullptr);
    return true;
}
