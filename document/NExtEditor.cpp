/*
 * Opens local copies in an editor and passes the saves of server files to the action. A watched
 * copy sits in iRelations while its editor runs; after the process ends, ApplicationHasFinished
 * moves it to iLeft, where it waits for its uploads and is then deleted or reported. SendCopy and
 * UploadEnded keep the count and the unsent flag that decide between the two. A note on disk
 * mirrors the unsent state, so that RemoveLeftCopies can offer the copy again in a later run.
 */
#include "NExtEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DesktopApps.h"
#include "FileDataDocument.h"
#include "Localization.h"
#include "MyDocumentController.h"
#include "NUnsentCopies.h"
#include "desktop/PLFileManager.h"

using tarvo::foundation::DesktopApps;

namespace {

constexpr const char* kCopyFolderPrefix = "MOKT.";

bool IsDesktopEntry(const std::string& editor)
{
    // The size must exceed the suffix's 8 characters, so a bare ".desktop" is taken as a program's
    // path.
    return editor.size() > 8 && editor.compare(editor.size() - 8, 8, ".desktop") == 0;
}

// The copy, then its empty folders up to its private "MOKT." folder.
void DeleteCopy(const std::string& path)
{
    ::unlink(path.c_str());
    QDir folder = QFileInfo(QString::fromStdString(path)).dir();
    // For "/tmp/MOKT.x/a/b.txt" this removes "a", then "MOKT.x", and stops there. A folder that
    // still holds something ends the climb earlier.
    while (folder.isEmpty()) {
        const bool last = folder.dirName().startsWith(kCopyFolderPrefix);
        // The name is taken before cdUp, because rmdir needs it relative to the parent.
        const QString name = folder.dirName();
        if (!folder.cdUp() || !folder.rmdir(name) || last) break;
    }
}

} // namespace

struct NExtEditor::SProcess {
    int pid = 0;
    bool child = false; // ours to reap
    int fd = -1;
    std::string appPath;
    std::chrono::steady_clock::time_point started;
    std::unique_ptr<QSocketNotifier> notifier;
    ~SProcess()
    {
        // The notifier goes before its descriptor is closed, or it would watch a number the system
        // may already have given to another file.
        notifier.reset();
        if (fd >= 0) ::close(fd);
    }
};

namespace {
NExtEditor* gShared = nullptr;
}

NExtEditor* NExtEditor::Shared()
{
    return gShared;
}

void NExtEditor::SetShared(NExtEditor* editor)
{
    gShared = editor;
}

NExtEditor::NExtEditor(Action action, QObject* parent) : QObject(parent), iAction(std::move(action)) {}

NExtEditor::~NExtEditor()
{
    if (gShared == this) gShared = nullptr;
}

bool NExtEditor::Edit(std::unique_ptr<BBEditInfo> record, const std::string& editor)
{
    if (editor.empty() || !record || record->iLocalPath.empty()) return false;
    // A copy of the path, since the record is moved away before the last uses of it.
    const std::string path = record->iLocalPath;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    const bool hex = editor == kHexEditor;
    BaseDataDocument* document = nullptr;
    if (hex) {
        const QString file = QString::fromStdString(path);
        MyDocumentController& controller = MyDocumentController::Shared();
        // A document already open on the file is used again, so that one file does not get two
        // separate hex documents.
        for (MyDocument* open : controller.documents())
            if (open->FilePath() == file) document = qobject_cast<BaseDataDocument*>(open);
        if (document == nullptr) {
            auto* made = new FileDataDocument;
            if (!made->readFromURL(file, nullptr)) {
                delete made;
                return false;
            }
            made->SetFilePath(file);
            controller.addDocument(made);
            document = made;
        }
        controller.displayDocument(document);
        if (!record->iServer) return true; // a local file is never uploaded
        // A copy already watched keeps its record and upload counts; the new record is then
        // dropped on return.
        if (iRelations.count(path) == 0)
            iRelations[path] = std::make_unique<NExtEditorData>(std::move(record), editor);
        // The method is given as text, so the compiler will not notice if the invokable SaveFile
        // taking a QVariant is renamed.
        document->NotifyAboutSave(this, "SaveFile", QVariant(QString::fromStdString(path)));
        return true;
    }
    if (!record->iServer) return Launch(editor, path); // a local file is never uploaded

    // The watch starts before the editor does, so that its first save is seen.
    const bool added = iFW2.AddFolder(
        path, [this](const std::string& saved) { SaveFile(RelationFor(saved)); }, &path);
    // Only a watch that this call added gets the delay, is taken down after a failed launch and
    // receives the new record. Otherwise the earlier relation stays untouched.
    if (added) iFW2.WatcherFor(path)->setDebounce(iSaveDelay);
    if (!Launch(editor, path)) {
        if (added) iFW2.RemoveFolder(path);
        return false;
    }
    if (added) iRelations[path] = std::make_unique<NExtEditorData>(std::move(record), editor);
    return true;
}

bool NExtEditor::Launch(const std::string& editor, const std::string& path)
{
    int pid = 0;
    if (IsDesktopEntry(editor)) {
        if (!DesktopApps::LaunchEntry(editor, {path}, &pid)) return false;
        Watch(pid, editor);
        // Watch has just appended the process, so back() is this one. The flag is set in time
        // because the notifier fires from the event loop, not from within Watch.
        iProcesses.back()->child = true;
        return true;
    }
    qint64 started = 0;
    if (!QProcess::startDetached(QString::fromStdString(editor), {QString::fromStdString(path)}, QString(),
                                 &started))
        return false;
    Watch(static_cast<int>(started), editor);
    return true;
}

void NExtEditor::Watch(int pid, const std::string& appPath)
{
    auto process = std::make_unique<SProcess>();
    process->pid = pid;
    process->appPath = appPath;
    process->started = std::chrono::steady_clock::now();
    // A pidfd becomes readable when its process ends, and that works for processes that are not
    // our children too. With pid 0 or a failed call there is no notifier, and the end of this
    // process goes unnoticed.
    process->fd = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    // The raw pointer stays good when the vector grows: only the unique_ptr moves, not the
    // SProcess.
    SProcess* raw = process.get();
    if (process->fd >= 0) {
        process->notifier = std::make_unique<QSocketNotifier>(process->fd, QSocketNotifier::Read);
        connect(process->notifier.get(), &QSocketNotifier::activated, this,
                [this, raw] { ProcessEnded(raw); });
    }
    iProcesses.push_back(std::move(process));
}

void NExtEditor::ProcessEnded(SProcess* process)
{
    // The descriptor stays readable after the exit, so an enabled notifier would fire again and
    // again.
    process->notifier->setEnabled(false);
    if (process->child) ::waitpid(process->pid, nullptr, WNOHANG);
    const bool handedOver = std::chrono::steady_clock::now() - process->started < iHandOverTime;
    // Copied because the erase below destroys the process and its strings.
    const std::string appPath = process->appPath;
    std::erase_if(iProcesses, [process](const auto& p) { return p.get() == process; });
    if (handedOver) return;
    // The wait leaves the file watcher time to report a save made just before quitting, while the
    // copy is still in iRelations. Keep it longer than the save delay.
    QTimer::singleShot(iQuitDelay, this, [this, appPath] { ApplicationHasFinished(appPath); });
}

NExtEditorData* NExtEditor::RelationFor(const std::string& localPath) const
{
    auto it = iRelations.find(localPath);
    return it == iRelations.end() ? nullptr : it->second.get();
}

void NExtEditor::SaveFile(NExtEditorData* data)
{
    if (data == nullptr || !iAction) return;
    // The pointer is only compared until it is found among the live relations, so one that belongs
    // to a forgotten copy is ignored and not read.
    for (const auto& [path, relation] : iRelations)
        if (relation.get() == data) return SendCopy(*data);
}

// Until its upload is known to have arrived, the save counts as not sent.
void NExtEditor::SendCopy(NExtEditorData& data)
{
    // Count, flag and note are set before the action runs. An UploadEnded called from inside the
    // action then finds a count to lower, and the note is already on disk if the program ends
    // during the upload.
    ++data.iUploading;
    data.iUnsent = true;
    NUnsentCopies::WriteNote(data);
    iAction(data);
}

void NExtEditor::UploadEnded(const std::string& localPath, const std::string& failure)
{
    // A watched copy is preferred to a left one with the same path, as the file may have been
    // opened again.
    NExtEditorData* data = RelationFor(localPath);
    if (data == nullptr) data = LeftCopy(localPath);
    if (data == nullptr) return;
    if (data->iUploading > 0) --data->iUploading;
    if (!failure.empty()) {
        data->iUnsent = true;
        data->iFailure = failure;
        NUnsentCopies::WriteNote(*data);
    } else if (data->iUploading == 0) {
        // Only the last upload under way settles the copy. Two quick saves make the count 2: the
        // first success lowers it to 1 and changes nothing, the second reaches 0 and clears the
        // unsent state.
        data->iUnsent = false;
        data->iFailure.clear();
        NUnsentCopies::RemoveNote(localPath);
    }
    // A copy still open in its editor is not in iLeft and must not be deleted here.
    if (LeftCopy(localPath) == data) DeleteCopyWhenUploaded(localPath);
}

NExtEditorData* NExtEditor::LeftCopy(const std::string& localPath) const
{
    auto it = iLeft.find(localPath);
    return it == iLeft.end() ? nullptr : it->second.get();
}

std::function<void(const std::string&)>& NExtEditor::RevealHook()
{
    // The default hook is set once; callers replace it by assigning through the returned
    // reference.
    static std::function<void(const std::string&)> hook = [](const std::string& path) {
        PLFileManager::ShowItems({QString::fromStdString(path)});
    };
    return hook;
}

void NExtEditor::SaveFile(const QVariant& localPath)
{
    SaveFile(RelationFor(localPath.toString().toStdString()));
}

void NExtEditor::RemoveRelation(const QString& localPath)
{
    iRelations.erase(localPath.toStdString());
}

void NExtEditor::ApplicationHasFinished(const std::string& appPath)
{
    if (appPath.empty()) return;
    // The paths are collected first, because erasing inside the loop over iRelations would
    // invalidate its iterator.
    std::vector<std::string> paths;
    for (const auto& [path, relation] : iRelations)
        if (relation->AppPath() == appPath) paths.push_back(path);
    for (const std::string& path : paths) {
        std::unique_ptr<NExtEditorData> data = std::move(iRelations[path]);
        iRelations.erase(path);
        const BBEditInfo* record = data->EditorInfo();
        // A copy without a server, or with a mode of 0 or below, is forgotten here and its file
        // stays on disk.
        if (record == nullptr || !record->iServer || record->iMode <= 0) continue;
        iFW2.RemoveFolder(path);
        // DeleteCopyWhenUploaded looks the copy up in iLeft, so it has to be there before the
        // call.
        iLeft[path] = std::move(data);
        DeleteCopyWhenUploaded(path);
    }
}

// Once no upload from the copy waits or runs: gone when its last save
// arrived, else kept and told.
void NExtEditor::DeleteCopyWhenUploaded(std::string path)
{
    NExtEditorData* data = LeftCopy(path);
    if (data == nullptr) return;
    if (iRelations.count(path) != 0) {
        iLeft.erase(path); // watched again
        return;
    }
    if (iUploadPending && iUploadPending(path)) {
        // One timer per copy is enough; the flag stops repeated calls from starting more.
        if (data->iPolling) return;
        data->iPolling = true;
        QTimer::singleShot(1000, this, [this, path] {
            // Looked up again, since within that second the copy may have been settled or opened
            // anew. A cleared flag means another call has already dealt with it.
            NExtEditorData* left = LeftCopy(path);
            if (left == nullptr || !left->iPolling) return;
            left->iPolling = false;
            DeleteCopyWhenUploaded(path);
        });
        return;
    }
    data->iPolling = false;
    // An unsent copy stays in iLeft, with its file, until a later upload arrives.
    if (data->iUnsent) return TellUnsent(path);
    iLeft.erase(path);
    NUnsentCopies::RemoveNote(path);
    DeleteCopy(path);
    // A notice told before a later upload arrived has nothing left to offer.
    if (auto notice = iNotices.find(path); notice != iNotices.end() && notice->second)
        notice->second->close();
}

void NExtEditor::TellUnsent(const std::string& path)
{
    NExtEditorData* data = LeftCopy(path);
    // The QPointer turns null when the notice is destroyed, so only a notice that still exists
    // blocks a new one.
    if (data == nullptr || iNotices[path]) return;
    if (data->iFailure.empty()) data->iFailure = PLocalization::LookupUTF8("EdNoEnd");
    NUnsentCopies::WriteNote(*data);
    // The notice can outlive the editor, so its callback checks this pointer before touching
    // anything.
    QPointer<NExtEditor> self(this);
    iNotices[path] = NUnsentCopies::Tell(*data, [self, path](NUnsentCopies::EChoice choice) {
        if (!self) return;
        // Forgotten before the new upload starts, so that another failure can show a fresh notice.
        self->iNotices.erase(path);
        NExtEditorData* left = self->LeftCopy(path);
        if (left == nullptr) return;
        // The result comes back through UploadEnded, which finds the copy in iLeft and deletes it
        // or tells again.
        if (choice == NUnsentCopies::EChoice::kUploadAgain && self->iAction)
            self->SendCopy(*left);
        else if (choice == NUnsentCopies::EChoice::kReveal && RevealHook())
            RevealHook()(path);
    });
}

void NExtEditor::SetFileAsSaved(const std::string& localPath)
{
    if (NExtEditorData* data = RelationFor(localPath))
        if (data->EditorInfo()) data->EditorInfo()->iClient = nullptr;
}

void NExtEditor::RemoveLeftCopies(const std::string& folder)
{
    QDir dir(QString::fromStdString(folder));
    for (const QString& name : dir.entryList({QString(kCopyFolderPrefix) + '*'}, QDir::Dirs | QDir::Hidden)) {
        const std::string copies = dir.filePath(name).toStdString();
        // A folder without a readable note is removed whole, before iRelations is looked at. Call
        // this before any copy under the folder is opened.
        std::unique_ptr<NExtEditorData> left = NUnsentCopies::ReadNote(NUnsentCopies::NoteOfFolder(copies));
        if (!left) {
            QDir(dir.filePath(name)).removeRecursively();
            continue;
        }
        const std::string path = left->EditorInfo()->iLocalPath;
        if (iLeft.count(path) != 0 || iRelations.count(path) != 0) continue;
        iLeft[path] = std::move(left);
        TellUnsent(path);
    }
    // Notes whose folder has gone.
    const QString suffix = NUnsentCopies::kNoteSuffix;
    // A note has its folder's name plus the suffix, so cutting the suffix off gives the folder to
    // look for.
    for (const QString& name :
         dir.entryList({QString(kCopyFolderPrefix) + '*' + suffix}, QDir::Files | QDir::Hidden))
        if (!QFileInfo(dir.filePath(name.chopped(suffix.size()))).isDir()) QFile::remove(dir.filePath(name));
}
