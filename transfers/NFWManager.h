#pragma once
// Watchers of single paths (the external editor's files): a change of the
// path's contents is told to the watcher's action once, 1 s after the last
// event of a burst, and only when the modification time changed. A file
// replaced by a new one under the same name (a save by rename) is followed.
//
//   NFWManager watchers;
//   watchers.AddFolder("/tmp/edit/a.txt", [](const std::string& data) { Upload(data); }, "a.txt");
#include <QObject>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

class NWFolder2 : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(const std::string& data)>;
    inline static const char* kEmptyData = "^zemb_empty_data2";

    NWFolder2(const std::string& path, Action action, const std::string* data);
    ~NWFolder2() override;
    bool operator==(const std::string& path) const { return pFolder == path; }
    const std::string& Path() const { return pFolder; }
    // The path is forgotten; a check already due still notifies.
    void Clear() { pFolder.clear(); }
    // Clears the path and deletes the watcher once a due check has run.
    void Retire();
    void setDebounce(double seconds) { iDebounce = seconds; }

private:
    void ReadEvents();
    void WatchFile();
    void ItemChanged();

    std::string pFolder;
    std::string iWatchedPath;
    Action iAction;
    std::string pData;
    timespec pLastModTime{};
    double iDebounce = 1.0;
    int iFd = -1;
    int iFileWatch = -1;
    int iFolderWatch = -1;
    std::unique_ptr<QSocketNotifier> iNotifier;
    QTimer* iTimer = nullptr;
};

class NFWManager {
public:
    // False when the path is watched already (the first watcher stays).
    bool AddFolder(const std::string& path, NWFolder2::Action action, const std::string* data = nullptr);
    bool RemoveFolder(const std::string& path);
    NWFolder2* WatcherFor(const std::string& path);

private:
    std::vector<std::unique_ptr<NWFolder2>> iWatchers;
};
