#pragma once
// NExtEditor: opens local copies in an editor application (or the program's
// hex editor) and, for copies of remote files, calls its action after every
// save that changed the copy (on the main thread). When an editor process
// ends, the copies opened in it are forgotten and remote copies deleted once
// their queued uploads have ended and the last save arrived; a copy whose
// last save did not arrive stays, noted beside its private folder, and the
// person is told and can upload it again or show it. A process that ends
// within 2 s of its start handed the file to an editor already running: its
// copies stay watched until the program quits.
//
//   NExtEditor editor([&](NExtEditorData& saved) { Upload(*saved.EditorInfo()); });
//   editor.Edit(std::make_unique<BBEditInfo>(copy, &server, "/www", "index.html", 2),
//               "/usr/share/applications/org.gnome.TextEditor.desktop");
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NExtEditorData.h"
#include "NFWManager.h"

class QSocketNotifier;

class NExtEditor : public QObject {
    Q_OBJECT
public:
    inline static const char* kHexEditor = "*HexEditor*";
    using Action = std::function<void(NExtEditorData& saved)>;
    // Whether an upload queued from the local path still waits or runs.
    using UploadPending = std::function<bool(const std::string& localPath)>;

    explicit NExtEditor(Action action, QObject* parent = nullptr);
    ~NExtEditor() override;

    // Opens the record's local copy in the editor (a desktop entry, a
    // program's path, or kHexEditor) and watches it when it came from a
    // server. The record is the watcher's from then on. False when nothing
    // was opened.
    bool Edit(std::unique_ptr<BBEditInfo> record, const std::string& editor);
    // A watched copy was saved (the file watcher, the hex document).
    void SaveFile(NExtEditorData* data);
    Q_INVOKABLE void SaveFile(const QVariant& localPath);
    // Forgets a copy (its hex document closed).
    Q_INVOKABLE void RemoveRelation(const QString& localPath);
    // The editor application quit: its copies are dropped.
    void ApplicationHasFinished(const std::string& appPath);
    // Clears the client of the copy's record.
    void SetFileAsSaved(const std::string& localPath);
    // An upload from a copy ended: failure is empty when it arrived.
    void UploadEnded(const std::string& localPath, const std::string& failure);
    // A copy whose editor has gone and whose last save was not sent (or
    // whose uploads still run), by its local path.
    NExtEditorData* LeftCopy(const std::string& localPath) const;
    // Shows a path in the desktop's file manager; tests replace it.
    static std::function<void(const std::string& path)>& RevealHook();

    // The program's one editor watcher (none in tests that make no program).
    static NExtEditor* Shared();
    static void SetShared(NExtEditor* editor);

    void SetUploadPending(UploadPending pending) { iUploadPending = std::move(pending); }
    NExtEditorData* RelationFor(const std::string& localPath) const;
    size_t RelationCount() const { return iRelations.size(); }
    // Private copies left by an earlier run, under folder, are removed;
    // those whose last save was not sent are offered again instead.
    void RemoveLeftCopies(const std::string& folder);

    // Delays of the watch (tests shorten them).
    double iSaveDelay = 1.0;
    std::chrono::milliseconds iQuitDelay{1500};
    std::chrono::milliseconds iHandOverTime{2000};

private:
    struct SProcess;
    bool Launch(const std::string& editor, const std::string& path);
    void Watch(int pid, const std::string& appPath);
    void ProcessEnded(SProcess* process);
    void DeleteCopyWhenUploaded(std::string path); // a copy: the record holding it may go
    void SendCopy(NExtEditorData& data);
    void TellUnsent(const std::string& path);

    std::map<std::string, std::unique_ptr<NExtEditorData>> iRelations;
    std::map<std::string, std::unique_ptr<NExtEditorData>> iLeft; // editor gone, not settled
    std::map<std::string, QPointer<QWidget>> iNotices;            // the open notices of left copies
    Action iAction;
    UploadPending iUploadPending;
    NFWManager iFW2;
    std::vector<std::unique_ptr<SProcess>> iProcesses;
};
