#include "NExtEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DesktopApps.h"
#include "FileDataDocument.h"
#include "MyDocumentController.h"

using tarvo::foundation::DesktopApps;

namespace {

constexpr const char* kCopyFolderPrefix = "MOKT.";

bool IsDesktopEntry(const std::string& editor)
{
    return editor.size() > 8 && editor.compare(editor.size() - 8, 8, ".desktop") == 0;
}

// The copy, then its empty folders up to its private "MOKT." folder.
void DeleteCopy(const std::string& path)
{
    ::unlink(path.c_str());
    QDir folder = QFileInfo(QString::fromStdString(path)).dir();
    while (folder.isEmpty()) {
        const bool last = folder.dirName().startsWith(kCopyFolderPrefix);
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
    const std::string path = record->iLocalPath;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    const bool hex = editor == kHexEditor;
    BaseDataDocument* document = nullptr;
    if (hex) {
        const QString file = QString::fromStdString(path);
        MyDocumentController& controller = MyDocumentController::Shared();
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
        if (iRelations.count(path) == 0)
            iRelations[path] = std::make_unique<NExtEditorData>(std::move(record), editor);
        document->NotifyAboutSave(this, "SaveFile", QVariant(QString::fromStdString(path)));
        return true;
    }
    if (!record->iServer) return Launch(editor, path); // a local file is never uploaded

    // The watch starts before the editor does, so that its first save is seen.
    const bool added = iFW2.AddFolder(
        path, [this](const std::string& saved) { SaveFile(RelationFor(saved)); }, &path);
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
    process->fd = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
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
    process->notifier->setEnabled(false);
    if (process->child) ::waitpid(process->pid, nullptr, WNOHANG);
    const bool handedOver = std::chrono::steady_clock::now() - process->started < iHandOverTime;
    const std::string appPath = process->appPath;
    std::erase_if(iProcesses, [process](const auto& p) { return p.get() == process; });
    if (handedOver) return;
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
    for (const auto& [path, relation] : iRelations)
        if (relation.get() == data) return iAction(*data);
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
    std::vector<std::string> paths;
    for (const auto& [path, relation] : iRelations)
        if (relation->AppPath() == appPath) paths.push_back(path);
    for (const std::string& path : paths) {
        const BBEditInfo* record = iRelations[path]->EditorInfo();
        const bool remote = record != nullptr && record->iServer && record->iMode > 0;
        if (remote) iFW2.RemoveFolder(path);
        iRelations.erase(path);
        if (remote) DeleteCopyWhenUploaded(path);
    }
}

void NExtEditor::DeleteCopyWhenUploaded(const std::string& path)
{
    if (!iUploadPending || !iUploadPending(path)) return DeleteCopy(path);
    QTimer::singleShot(1000, this, [this, path] {
        if (iRelations.count(path) == 0) DeleteCopyWhenUploaded(path);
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
    for (const QString& name : dir.entryList({QString(kCopyFolderPrefix) + '*'}, QDir::Dirs | QDir::Hidden))
        QDir(dir.filePath(name)).removeRecursively();
}
