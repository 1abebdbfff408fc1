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
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

// The event flags a listener reads.
inline constexpr uint32_t kGqEventRootChanged = 0x20; // the watched folder moved or went
inline constexpr uint32_t kGqEventItemCreated = 0x100;
inline constexpr uint32_t kGqEventItemRemoved = 0x200;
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

private:
    void Watch(const std::string& path);
    void Unwatch(int descriptor);
    void ReadEvents();
    void Deliver();

    GqEventListenerProtocol* iDelegate = nullptr;
    int iFd = -1;
    std::unique_ptr<QSocketNotifier> iNotifier;
    QTimer* iLatencyTimer = nullptr;
    double iLatency = 2.0;
    uint64_t iNextEventId = 1;
    std::vector<std::string> iWatchedPaths;
    std::map<int, std::string> iPathOf;       // watch descriptor to folder
    std::map<std::string, uint32_t> iPending; // folder to the flags gathered
};
