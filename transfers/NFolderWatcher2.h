#pragma once
// The folder watcher of observed folders: one NOFolder per watched path,
// each with its scanner and its waiting thread. A check of a folder that is
// still busy (its waiting thread or a subfolder's pictures) is put off in
// steps of 3 s. When complete items were logged the folder's target gets a
// change notice naming the scanner and the trigger number.
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NFolderScanner.h"

struct NChangeNotice {
    std::optional<std::string> data;   // "data"
    NFolderScanner* scanner = nullptr; // "scanner"
    uint64_t dbid = 0;                 // "dbid"
};

class NOFolder : public QObject, public NFolderScanner::Delegate {
    Q_OBJECT
public:
    using Action = std::function<void(const NChangeNotice&)>;
    inline static const char* kEmptyData = "^mokt_empty_data2";

    NOFolder(const std::string& folder, Action action, const std::string* data);
    // Stops and joins its threads; notices still on their way are dropped.
    ~NOFolder() override;
    bool operator==(const std::string& path) const { return _pFolder == path; }

    void CheckForDifferences();
    NFolderScanner* iScanner() { return _iScanner.get(); }
    const std::string& pFolder() const { return _pFolder; }
    // Told (coalesced) that the log changed.
    std::function<void()> iLogUpdated;

    // ---- NFolderScanner::Delegate ----
    void LogUpdated() override;
    void FolderFinished(uint64_t triggerId) override;

private:
    void ScanForWaitingFilesFinished();
    void Notify(uint64_t triggerId);

    Action iAction;
    std::string _pFolder;
    std::string _pData;
    std::unique_ptr<NFolderScanner> _iScanner;
    std::optional<std::thread> iWaitingThread;
    std::unique_ptr<NStopFlag> iWaitingStop;
};

class NFolderWatcher2 {
public:
    explicit NFolderWatcher2(NOFolder::Action action) : iAction(std::move(action)) {}
    // Drops the folders not among the paths, adds the new ones.
    void UpdateFolders(const std::vector<std::string>& paths);
    bool AddFolder(const std::string& path);
    NFolderScanner* ScannerForFolder(const std::string& path);
    NOFolder* FolderFor(const std::string& path);
    // Checks the folder of exactly that path; other paths are ignored.
    void CheckFolder(const std::string& path);
    const std::vector<std::unique_ptr<NOFolder>>& Folders() const { return iFolders; }
    // Told (coalesced per folder) that a folder's log changed.
    std::function<void()> iLogUpdated;

private:
    NOFolder::Action iAction;
    std::vector<std::unique_ptr<NOFolder>> iFolders;
};
