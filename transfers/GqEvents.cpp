#include "transfers/GqEvents.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

uint32_t FlagsOf(uint32_t mask)
{
    uint32_t flags = 0;
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) flags |= kGqEventRootChanged;
    if (mask & IN_CREATE) flags |= kGqEventItemCreated;
    if (mask & IN_DELETE) flags |= kGqEventItemRemoved;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= kGqEventItemRenamed;
    if (mask & IN_CLOSE_WRITE) flags |= kGqEventItemModified;
    return flags;
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

GqEvents::GqEvents() : iLatencyTimer(new QTimer(this))
{
    iLatencyTimer->setSingleShot(true);
    setNotificationLatency(iLatency);
    connect(iLatencyTimer, &QTimer::timeout, this, &GqEvents::Deliver);
}

GqEvents::~GqEvents()
{
    iDelegate = nullptr;
    stopWatchingPaths();
}

void GqEvents::setNotificationLatency(double seconds)
{
    iLatency = std::max(0.0, seconds);
    iLatencyTimer->setInterval(static_cast<int>(iLatency * 1000));
}

bool GqEvents::startWatchingPath(const std::string& path)
{
    stopWatchingPaths();
    if (path.empty()) return false;
    iFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (iFd < 0) return false;
    iNotifier = std::make_unique<QSocketNotifier>(iFd, QSocketNotifier::Read);
    connect(iNotifier.get(), &QSocketNotifier::activated, this, &GqEvents::ReadEvents);
    iWatchedPaths.push_back(WithoutTrailingSlash(path));
    Watch(iWatchedPaths.front());
    return true;
}

void GqEvents::updateWatchingPaths(const std::vector<std::string>& paths)
{
    if (!isWatchingPaths()) return;
    std::vector<std::string> wanted{iWatchedPaths.front()};
    for (const std::string& path : paths) {
        const std::string folder = WithoutTrailingSlash(path);
        if (!folder.empty() && std::find(wanted.begin(), wanted.end(), folder) == wanted.end())
            wanted.push_back(folder);
    }
    for (auto it = iPathOf.begin(); it != iPathOf.end();) {
        const int descriptor = it->first;
        const bool kept = std::find(wanted.begin(), wanted.end(), it->second) != wanted.end();
        ++it;
        if (!kept) Unwatch(descriptor);
    }
    for (const std::string& folder : wanted) {
        const bool watched = std::any_of(iPathOf.begin(), iPathOf.end(),
                                         [&](const auto& entry) { return entry.second == folder; });
        if (!watched) Watch(folder);
    }
    iWatchedPaths = std::move(wanted);
}

bool GqEvents::stopWatchingPaths()
{
    const bool was = isWatchingPaths();
    iLatencyTimer->stop();
    iPending.clear();
    iNotifier.reset();
    if (iFd >= 0) ::close(iFd); // closing drops every watch
    iFd = -1;
    iPathOf.clear();
    iWatchedPaths.clear();
    return was;
}

void GqEvents::Watch(const std::string& path)
{
    const int descriptor = ::inotify_add_watch(iFd, path.c_str(), kWatchedChanges);
    if (descriptor >= 0) iPathOf[descriptor] = path;
}

void GqEvents::Unwatch(int descriptor)
{
    ::inotify_rm_watch(iFd, descriptor);
    iPathOf.erase(descriptor);
}

void GqEvents::ReadEvents()
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(iFd, buffer, sizeof buffer);
        if (got <= 0) break; // EAGAIN: all read
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto folder = iPathOf.find(event->wd);
            if (folder == iPathOf.end()) continue;
            if (const uint32_t flags = FlagsOf(event->mask)) iPending[folder->second] |= flags;
            if (event->mask & IN_IGNORED) iPathOf.erase(folder);
        }
    }
    if (!iPending.empty() && !iLatencyTimer->isActive()) iLatencyTimer->start();
}

void GqEvents::Deliver()
{
    std::map<std::string, uint32_t> batch;
    batch.swap(iPending);
    for (const auto& [path, flags] : batch) {
        if (iDelegate == nullptr) return;
        if (std::find(iWatchedPaths.begin(), iWatchedPaths.end(), path) == iWatchedPaths.end()) continue;
        iDelegate->pathWatcher(this, GqEvent{iNextEventId++, path, flags});
    }
}
