#pragma once
// GqEvents: tells its listener that something changed inside the folders it
// watches (inotify, read on the main thread). Changes are gathered for the
// notification latency and handed on as one event per folder, so that a
// burst of writes causes one refresh:
//
//   GqEvents watcher;
//   watcher.setDelegate(pane);                  // a GqEventListenerProtocol
//   watcher.startWatchingPath("/home/me/in");   // the pane's folder
//   watcher.updateWatchingPaths({"/home/me/in/sub"});  // its expanded folders
//
// Only the watched folders themselves are reported, never their subfolders.
#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

// A folder's signature for the poll fallback: the names, numbers, sizes and
// modification times of its direct entries.
std::string FolderSignature(const std::string& path);
// The folder lies where inotify misses other machines' changes (nfs, cifs,
// smb3, fuse).
bool IsRemoteFileSystem(const std::string& path);

// The event flags a listener reads.
inline constexpr uint32_t kGqEventRootChanged = 0x20; // the watched folder moved or went
inline constexpr uint32_t kGqEventItemCreated = 0x100;
inline constexpr uint32_t kGqEventItemRemoved = 0x200;
inline constexpr uint32_t kGqEventItemInodeMetaMod = 0x400;
inline constexpr uint32_t kGqEventItemRenamed = 0x800;
inline constexpr uint32_t kGqEventItemModified = 0x1000;

struct GqEvent {
    uint64_t eventId = 0;
    std::string eventPath; // the folder, without a trailing "/" (except "/")
    uint32_t eventFlags = 0;
};

class GqEvents;

class GqEventListenerProtocol {
public:
    virtual ~GqEventListenerProtocol() = default;
    virtual void pathWatcher(GqEvents* watcher, const GqEvent& eventOccurred) = 0;
};

class GqEvents : public QObject {
    Q_OBJECT
public:
    GqEvents();
    ~GqEvents() override;

    void setDelegate(GqEventListenerProtocol* listener) { iDelegate = listener; }
    // Watches one folder, stopping what was watched before.
    bool startWatchingPath(const std::string& path);
    // The watched folders become the started one followed by these.
    void updateWatchingPaths(const std::vector<std::string>& paths);
    // True when something was watched.
    bool stopWatchingPaths();
    bool isWatchingPaths() const { return !iWatchedPaths.empty(); }
    const std::vector<std::string>& watchedPaths() const { return iWatchedPaths; }
    double notificationLatency() const { return iLatency; }
    void setNotificationLatency(double seconds);
    // Observed folders: the wait of a folder whose files written were all
    // closed again.
    void setClosedLatency(double seconds);

    // Mounts and unmounts reach the listener 0.5 s later as an event for
    // "/" with flags 0x800 and id 0.
    void StartWatchingVolumes();
    void StopWatchingVolumes();
    void setVolumeDelay(double seconds) { iVolumeDelay = seconds; }

signals:
    // The system's limit of watches was reached: the folder is not watched.
    void WatchLimitReached(const QString& path);

protected:
    // Starts watching the paths, stopping what was watched before.
    bool StartWatchingPaths(const std::vector<std::string>& paths);
    // The inotify changes a folder's watch asks for.
    uint32_t iMask;
    // Folders whose watch failed or that lie on a network or FUSE file
    // system are also compared every iPollSeconds (observed folders only).
    bool iPollFallback = false;
    double iPollSeconds = 2.0;
    // A folder whose every file written was closed again (and that got no
    // new subfolder) is reported after the short closed latency; only a
    // file still open for writing waits for the full latency.
    bool iQuickWhenClosed = false;

private:
    void Watch(const std::string& path);
    void Unwatch(int descriptor);
    void ReadEvents();
    // Remembers which direct entries are still open for writing.
    void NoteWriting(const std::string& folder, uint32_t mask, const char* name);
    void MarkUnknown(const std::string& folder);
    bool StillWriting(const std::string& folder) const;
    void StartTimers();
    // Every pending folder, or only those with nothing still written.
    void Deliver(bool closedOnly);
    void Poll();
    void ReadMounts();

    struct Polled {
        std::string path;
        std::string signature;
    };
    std::vector<Polled> iPolled;
    QTimer* iPollTimer = nullptr;
    int iMountsFd = -1;
    std::unique_ptr<QSocketNotifier> iMountsNotifier;
    double iVolumeDelay = 0.5;

    GqEventListenerProtocol* iDelegate = nullptr;
    int iFd = -1;
    std::unique_ptr<QSocketNotifier> iNotifier;
    QTimer* iLatencyTimer = nullptr;
    double iLatency = 2.0;
    QTimer* iClosedTimer = nullptr;
    std::map<std::string, std::set<std::string>> iWriting; // folder to names written, not closed
    uint64_t iNextEventId = 1;
    std::vector<std::string> iWatchedPaths;
    std::map<int, std::string> iPathOf;       // watch descriptor to folder
    std::map<std::string, uint32_t> iPending; // folder to the flags gathered
};

// The watcher of observed folders: every observed folder is a root of its
// own, with every change of its direct entries, and a changed set of paths
// restarts the watch.
class GqObserverEvents : public GqEvents {
    Q_OBJECT
public:
    GqObserverEvents();
    // Nothing for none; a different set restarts watching with these paths.
    void updateWatchingPaths(const std::vector<std::string>& paths);
    // False when nothing was watched.
    bool stopWatchingPaths();
    void setPollInterval(double seconds) { iPollSeconds = seconds; }
};
