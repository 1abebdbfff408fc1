/*
 * Turns inotify events on single files into one call of an action per burst. A watcher holds one
 * inotify descriptor with two watches, on the file and on its folder; ReadEvents sorts the events,
 * a single-shot timer waits for quiet, and ItemChanged compares modification times before it calls
 * the action. The manager owns its watchers until RemoveFolder lets one go; that one then deletes
 * itself, so that a check already due can still run.
 */
#include "NFWManager.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kFileChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kFolderChanges = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE;

bool ModTime(const std::string& path, timespec& time)
{
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
    time = info.st_mtim;
    return true;
}

} // namespace

NWFolder2::NWFolder2(const std::string& path, Action action, const std::string* data)
    : pFolder(path), iWatchedPath(path), iAction(std::move(action)), pData(data ? *data : kEmptyData),
      iTimer(new QTimer(this))
{
    iTimer->setSingleShot(true);
    connect(iTimer, &QTimer::timeout, this, &NWFolder2::ItemChanged);
    // The time the first check compares with. Without a file it stays zero, so a file that appears
    // later counts as changed.
    ModTime(path, pLastModTime);
    iFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (iFd < 0) return;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    iFolderWatch = ::inotify_add_watch(iFd, folder.c_str(), kFolderChanges | IN_ONLYDIR);
    WatchFile();
    iNotifier = std::make_unique<QSocketNotifier>(iFd, QSocketNotifier::Read);
    connect(iNotifier.get(), &QSocketNotifier::activated, this, &NWFolder2::ReadEvents);
}

NWFolder2::~NWFolder2()
{
    // The notifier still refers to the descriptor, so it goes before the close.
    iNotifier.reset();
    if (iFd >= 0) ::close(iFd);
}

void NWFolder2::WatchFile()
{
    iFileWatch = ::inotify_add_watch(iFd, iWatchedPath.c_str(), kFileChanges);
}

void NWFolder2::ReadEvents()
{
    const std::string name = iWatchedPath.substr(iWatchedPath.find_last_of('/') + 1);
    alignas(inotify_event) char buffer[8192];
    uint32_t changes = 0;
    bool replaced = false;
    for (;;) {
        const ssize_t got = ::read(iFd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length: a header, then len bytes of zero-padded name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->wd == iFileWatch) {
                changes |= event->mask & kFileChanges;
            } else if (event->wd == iFolderWatch && event->len > 0 && name == event->name) {
                changes |= event->mask & kFolderChanges;
                replaced = replaced || (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
            }
        }
    }
    // A file watch follows the inode, not the name, so the replacement needs a watch of its own
    // for its later writes.
    if (replaced) WatchFile();
    // A change of attributes alone is no save.
    if (changes == 0 || changes == IN_ATTRIB) return;
    // Starting a running timer sets it back: with the default of 1 s, events at 0, 0.4 and 0.9 s
    // lead to one check at 1.9 s.
    if (!pFolder.empty()) iTimer->start(static_cast<int>(iDebounce * 1000));
}

void NWFolder2::Retire()
{
    Clear();
    iNotifier.reset();
    // ItemChanged was connected to this signal first, in the constructor, so it runs before the
    // deletion.
    if (iTimer->isActive())
        connect(iTimer, &QTimer::timeout, this, &QObject::deleteLater);
    else
        deleteLater();
}

void NWFolder2::ItemChanged()
{
    timespec now{};
    // With the path cleared or the file gone there is no time to compare, and the action runs
    // without this test.
    if (!pFolder.empty() && ModTime(pFolder, now)) {
        if (now.tv_sec == pLastModTime.tv_sec && now.tv_nsec == pLastModTime.tv_nsec) return;
        pLastModTime = now;
    }
    if (iAction) iAction(pData);
}

bool NFWManager::AddFolder(const std::string& path, NWFolder2::Action action, const std::string* data)
{
    if (WatcherFor(path) != nullptr) return false;
    iWatchers.push_back(std::make_unique<NWFolder2>(path, std::move(action), data));
    return true;
}

bool NFWManager::RemoveFolder(const std::string& path)
{
    auto it = std::find_if(iWatchers.begin(), iWatchers.end(), [&](const auto& w) { return *w == path; });
    if (it == iWatchers.end()) return false;
    (*it).release()->Retire();
    // The slot is null after the release, and the searches by path dereference every slot they
    // pass, so it has to go before the next one.
    iWatchers.erase(it);
    return true;
}

NWFolder2* NFWManager::WatcherFor(const std::string& path)
{
    for (const auto& watcher : iWatchers)
        if (*watcher == path) return watcher.get();
    return nullptr;
}
