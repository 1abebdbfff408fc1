#include "ImmutableFlag.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tarvo::localtools {

EImmutable ReadImmutable(const char* path)
{
    if (!path || !*path) return EImmutable::kNoFlags;
    // statx reads the attribute without opening the item, so no read right
    // is needed; its mask says whether the file system keeps the attribute.
    struct statx info {};
    if (::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) != 0) return EImmutable::kNoFlags;
    if (S_ISLNK(info.stx_mode)) return EImmutable::kNoFlags;
    if (!(info.stx_attributes_mask & STATX_ATTR_IMMUTABLE)) return EImmutable::kNoFlags;
    return (info.stx_attributes & STATX_ATTR_IMMUTABLE) ? EImmutable::kOn : EImmutable::kOff;
}

int WriteImmutable(int fd, bool on)
{
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return errno;
    const int wanted = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (wanted == flags) return 0;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) return errno;
    return 0;
}

} // namespace tarvo::localtools
