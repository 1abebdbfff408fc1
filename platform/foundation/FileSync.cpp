/*
 * Flushes files and folders with fsync, tells an optional watcher just before, and returns errno
 * values instead of -1.
 */
#include "FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tarvo::foundation {

namespace {

SyncWatcher& Watcher()
{
    // Being built on first use, it is ready even for calls made during static initialization.
    static SyncWatcher watcher;
    return watcher;
}

int Sync(int fd)
{
    while (::fsync(fd) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

} // namespace

int SyncFile(int fd)
{
    if (Watcher()) Watcher()(fd, {});
    return Sync(fd);
}

int SyncFolder(const std::string& folder)
{
    if (Watcher()) Watcher()(-1, folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = Sync(fd);
    ::close(fd);
    return result;
}

void SetSyncWatcher(SyncWatcher watcher)
{
    Watcher() = std::move(watcher);
}

} // namespace tarvo::foundation
