/*
 * Changes in watched folders are gathered as flags per folder in iPending, whether they come from
 * inotify through ReadEvents or from comparing signatures in Poll. Both end in StartTimers, and
 * the timers call Deliver, which hands the listener one event per folder. iWriting decides whether
 * an observed folder may go out after the short closed latency or has to wait for the full one.
 * Mount changes skip all this and reach the listener through a delayed call of their own.
 */
#include "transfers/GqEvents.h"

#include <QSocketNotifier>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// IN_ONLYDIR is no event but a condition for adding the watch: it makes inotify_add_watch fail on
// a path that is not a folder.
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kPaneChanges = kWatchedChanges | IN_MODIFY;
constexpr uint32_t kObservedChanges = kWatchedChanges | IN_MODIFY | IN_ATTRIB;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kFuseMagic = 0x65735546;
// Not a name: a folder whose state of writing is not known (events were
// lost, or it is compared by polling).
constexpr const char* kUnknownWriting = "/";

// The flags are a union, so changes gathered in one batch add up: IN_CREATE followed by
// IN_CLOSE_WRITE gives 0x100 | 0x1000 = 0x1100. A mask with none of these bits, such as IN_IGNORED
// alone, gives 0.
uint32_t FlagsOf(uint32_t mask)
{
    uint32_t flags = 0;
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) flags |= kGqEventRootChanged;
    if (mask & IN_CREATE) flags |= kGqEventItemCreated;
    if (mask & IN_DELETE) flags |= kGqEventItemRemoved;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= kGqEventItemRenamed;
    if (mask & (IN_CLOSE_WRITE | IN_MODIFY)) flags |= kGqEventItemModified;
    if (mask & IN_ATTRIB) flags |= kGqEventItemInodeMetaMod;
    return flags;
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// Two signatures are only ever compared for equality. A folder that cannot be opened gives the
// same empty signature as one without entries.
std::string FolderSignature(const std::string& path)
{
    std::string signature;
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return signature;
    const int fd = ::dirfd(folder);
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat info;
        // A symbolic link is described by itself, not by its target. An entry that went between
        // readdir and this call is left out.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // The NUL ends the name unambiguously, since a file name cannot contain one.
        entries.push_back(std::string(entry->d_name) + '\0' + std::to_string(info.st_ino) + ':' +
                          std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
                          std::to_string(info.st_mtim.tv_nsec));
    }
    ::closedir(folder);
    // readdir promises no order, so without sorting an unchanged folder could look changed.
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries)
        signature += entry + '\n';
    return signature;
}

bool IsRemoteFileSystem(const std::string& path)
{
    struct statfs info;
    // A path that cannot be examined counts as local.
    if (::statfs(path.c_str(), &info) != 0) return false;
    const long type = static_cast<long>(info.f_type);
    return type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == kCifsMagic || type == kSmb2Magic ||
           type == kFuseMagic;
}

// The timers are children of this object, so Qt deletes them. The poll timer repeats; the other
// two fire once and are started again by StartTimers.
GqEvents::GqEvents()
    : iMask(kPaneChanges), iPollTimer(new QTimer(this)), iLatencyTimer(new QTimer(this)),
      iClosedTimer(new QTimer(this))
{
    connect(iPollTimer, &QTimer::timeout, this, &GqEvents::Poll);
    iLatencyTimer->setSingleShot(true);
    setNotificationLatency(iLatency);
    connect(iLatencyTimer, &QTimer::timeout, this, [this] { Deliver(false); });
    iClosedTimer->setSingleShot(true);
    setClosedLatency(0.1);
    connect(iClosedTimer, &QTimer::timeout, this, [this] { Deliver(true); });
}

GqEvents::~GqEvents()
{
    // Cleared first, so that nothing done while stopping can reach a listener that may already be
    // going away.
    iDelegate = nullptr;
    StopWatchingVolumes();
    stopWatchingPaths();
}

void GqEvents::setNotificationLatency(double seconds)
{
    iLatency = std::max(0.0, seconds);
    iLatencyTimer->setInterval(static_cast<int>(iLatency * 1000));
}

void GqEvents::setClosedLatency(double seconds)
{
    iClosedTimer->setInterval(static_cast<int>(std::max(0.0, seconds) * 1000));
}

bool GqEvents::startWatchingPath(const std::string& path)
{
    return StartWatchingPaths({path});
}

// The first path becomes the root that updateWatchingPaths keeps. The result is true even if a
// single folder could not be watched. The argument must not be the list returned by
// watchedPaths(), because that list is emptied before the argument is read.
bool GqEvents::StartWatchingPaths(const std::vector<std::string>& paths)
{
    stopWatchingPaths();
    if (paths.empty() || paths.front().empty()) return false;
    iFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // With the poll fallback, watching goes on without inotify: each Watch then only adds its
    // folder to the polled ones.
    if (iFd < 0 && !iPollFallback) return false;
    if (iFd >= 0) {
        iNotifier = std::make_unique<QSocketNotifier>(iFd, QSocketNotifier::Read);
        connect(iNotifier.get(), &QSocketNotifier::activated, this, &GqEvents::ReadEvents);
    }
    for (const std::string& path : paths) {
        const std::string folder = WithoutTrailingSlash(path);
        if (folder.empty() ||
            std::find(iWatchedPaths.begin(), iWatchedPaths.end(), folder) != iWatchedPaths.end())
            continue;
        iWatchedPaths.push_back(folder);
        Watch(folder);
    }
    return true;
}

// Only the differences are applied, so folders that stay keep their watches. With A, B and C
// watched and B and D given, the wanted list is A, B, D: C is dropped and D is added.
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
        // Unwatch erases the map entry, so the iterator has to move past it first.
        ++it;
        if (!kept) Unwatch(descriptor);
    }
    for (const std::string& folder : wanted) {
        // Looking in iPathOf rather than iWatchedPaths means that a folder whose watch failed or
        // was removed by the kernel is tried again.
        const bool watched = std::any_of(iPathOf.begin(), iPathOf.end(),
                                         [&](const auto& entry) { return entry.second == folder; });
        if (!watched) Watch(folder);
    }
    iWatchedPaths = std::move(wanted);
}

// Gathered changes that were not yet delivered are dropped. The volume watch and the event
// numbering go on untouched.
bool GqEvents::stopWatchingPaths()
{
    const bool was = isWatchingPaths();
    iLatencyTimer->stop();
    iClosedTimer->stop();
    iPending.clear();
    iWriting.clear();
    iPollTimer->stop();
    iPolled.clear();
    // The notifier has to go before its descriptor is closed, or it would be left listening on a
    // closed number.
    iNotifier.reset();
    if (iFd >= 0) ::close(iFd); // closing drops every watch
    iFd = -1;
    iPathOf.clear();
    iWatchedPaths.clear();
    return was;
}

void GqEvents::Watch(const std::string& path)
{
    // errno is read right after this call, before anything else can overwrite it.
    const int descriptor = iFd >= 0 ? ::inotify_add_watch(iFd, path.c_str(), iMask) : -1;
    if (descriptor >= 0)
        iPathOf[descriptor] = path;
    else if (iFd >= 0 && errno == ENOSPC)
        emit WatchLimitReached(QString::fromStdString(path));
    // A remote folder is polled even when its watch succeeded, as inotify reports only the changes
    // made through this machine.
    if (!iPollFallback || (descriptor >= 0 && !IsRemoteFileSystem(path))) return;
    iPolled.push_back({path, FolderSignature(path)});
    iPollTimer->start(static_cast<int>(iPollSeconds * 1000));
}

void GqEvents::Poll()
{
    for (Polled& folder : iPolled) {
        std::string now = FolderSignature(folder.path);
        if (now == folder.signature) continue;
        // The new signature becomes the base for the next round, so one change is reported once.
        folder.signature = std::move(now);
        iPending[folder.path] |= kGqEventItemModified;
        MarkUnknown(folder.path);
    }
    StartTimers();
}

void GqEvents::StartWatchingVolumes()
{
    // A second call while already watching does nothing.
    if (iMountsFd >= 0) return;
    iMountsFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (iMountsFd < 0) return;
    ReadMounts();
    // The kernel marks the file exceptional when the mount table changes.
    iMountsNotifier = std::make_unique<QSocketNotifier>(iMountsFd, QSocketNotifier::Exception);
    connect(iMountsNotifier.get(), &QSocketNotifier::activated, this, [this] {
        ReadMounts();
        // Each change of the mount table posts its own event; they are not merged. The listener is
        // looked up when the delay ends, so one removed meanwhile is not called.
        QTimer::singleShot(static_cast<int>(iVolumeDelay * 1000), this, [this] {
            if (iDelegate != nullptr) iDelegate->pathWatcher(this, GqEvent{0, "/", kGqEventItemRenamed});
        });
    });
}

void GqEvents::StopWatchingVolumes()
{
    iMountsNotifier.reset();
    if (iMountsFd >= 0) ::close(iMountsFd);
    iMountsFd = -1;
}

void GqEvents::ReadMounts()
{
    // Reading the table to its end acknowledges the change.
    char buffer[8192];
    ::lseek(iMountsFd, 0, SEEK_SET);
    // The contents are thrown away; only reaching the end matters.
    while (::read(iMountsFd, buffer, sizeof buffer) > 0) {
    }
}

// The kernel still queues an IN_IGNORED for the descriptor, which ReadEvents skips because the map
// no longer knows it. Flags already in iPending stay there until Deliver finds the folder no
// longer watched.
void GqEvents::Unwatch(int descriptor)
{
    ::inotify_rm_watch(iFd, descriptor);
    const auto folder = iPathOf.find(descriptor);
    if (folder == iPathOf.end()) return;
    iWriting.erase(folder->second);
    iPathOf.erase(folder);
}

void GqEvents::ReadEvents()
{
    // Aligned because the bytes are read in place as inotify_event structures.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(iFd, buffer, sizeof buffer);
        if (got <= 0) break; // EAGAIN: all read
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: a 16-byte header with 16 bytes of padded name moves on by
            // 32. This comes before the checks below, so that their continue cannot read the same
            // record again.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Handled before the lookup, since an overflow belongs to no watch descriptor.
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: every watched folder is listed again.
                for (const std::string& path : iWatchedPaths) {
                    iPending[path] |= kGqEventItemModified;
                    MarkUnknown(path);
                }
                continue;
            }
            const auto folder = iPathOf.find(event->wd);
            if (folder == iPathOf.end()) continue;
            if (const uint32_t flags = FlagsOf(event->mask)) iPending[folder->second] |= flags;
            NoteWriting(folder->second, event->mask, event->len > 0 ? event->name : "");
            // The kernel has removed this watch, for instance because the folder was deleted.
            // Erasing comes last, as the lines above still use the entry.
            if (event->mask & IN_IGNORED) iPathOf.erase(folder);
        }
    }
    StartTimers();
}

// For a new file, IN_CREATE adds the name and IN_CLOSE_WRITE removes it, leaving the folder free
// for the closed latency. A file moved in is never added, so it holds nothing back. Events without
// a name concern the folder itself.
void GqEvents::NoteWriting(const std::string& folder, uint32_t mask, const char* name)
{
    if (!iQuickWhenClosed || *name == '\0') return;
    std::set<std::string>& writing = iWriting[folder];
    // A new subfolder counts as written until the full latency: its
    // contents may still be arriving.
    if (mask & (IN_CREATE | IN_MODIFY)) writing.insert(name);
    if (mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM)) writing.erase(name);
}

void GqEvents::MarkUnknown(const std::string& folder)
{
    // No event can carry this name, so it stays in the set until Deliver forgets the whole folder.
    if (iQuickWhenClosed) iWriting[folder].insert(kUnknownWriting);
}

bool GqEvents::StillWriting(const std::string& folder) const
{
    const auto writing = iWriting.find(folder);
    return writing != iWriting.end() && !writing->second.empty();
}

void GqEvents::StartTimers()
{
    if (iPending.empty()) return;
    // A running timer is not restarted, so steady changes cannot put off delivery: with 2 s of
    // latency, changes at 0 s and 1.5 s both go out at 2 s.
    if (!iLatencyTimer->isActive()) iLatencyTimer->start();
    if (!iQuickWhenClosed || iClosedTimer->isActive()) return;
    if (std::any_of(iPending.begin(), iPending.end(),
                    [this](const auto& entry) { return !StillWriting(entry.first); }))
        iClosedTimer->start();
}

// The batch is moved out of iPending before any listener is called, so a callback may stop or
// change the watching. That is also why the delegate and the watched paths are checked again for
// each event.
void GqEvents::Deliver(bool closedOnly)
{
    std::map<std::string, uint32_t> batch;
    for (auto it = iPending.begin(); it != iPending.end();) {
        if (closedOnly && StillWriting(it->first)) {
            ++it;
            continue;
        }
        // Forgotten with the batch: a name whose close was never seen (a
        // link, a subfolder) holds back only this batch.
        iWriting.erase(it->first);
        batch.insert(*it);
        it = iPending.erase(it);
    }
    // If folders still being written remain, the latency timer keeps running for them.
    if (iPending.empty()) {
        iLatencyTimer->stop();
        iClosedTimer->stop();
    }
    for (const auto& [path, flags] : batch) {
        if (iDelegate == nullptr) return;
        if (std::find(iWatchedPaths.begin(), iWatchedPaths.end(), path) == iWatchedPaths.end()) continue;
        iDelegate->pathWatcher(this, GqEvent{iNextEventId++, path, flags});
    }
}

// Watch reads these settings when it adds a folder, so they have to be set before watching starts.
GqObserverEvents::GqObserverEvents()
{
    iMask = kObservedChanges;
    iPollFallback = true;
    iQuickWhenClosed = true;
}

// This hides the base method rather than overriding it: a call through a GqEvents pointer runs the
// base version. The lists are compared in order, so the same folders in another order restart the
// watch.
void GqObserverEvents::updateWatchingPaths(const std::vector<std::string>& paths)
{
    if (paths.empty()) return;
    std::vector<std::string> wanted;
    for (const std::string& path : paths)
        wanted.push_back(WithoutTrailingSlash(path));
    if (wanted == watchedPaths()) return;
    StartWatchingPaths(wanted);
}

bool GqObserverEvents::stopWatchingPaths()
{
    if (!isWatchingPaths()) return false;
    return GqEvents::stopWatchingPaths();
}
