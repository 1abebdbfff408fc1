#pragma once
// The lock of a local item: the immutable attribute (FS_IMMUTABLE_FL).
// Anyone may read it; only root may change it (the privileged helper).
namespace tarvo::localtools {

enum class EImmutable { kOff, kOn, kNoFlags };

// The attribute of the item at path, never following a link: kNoFlags when
// the file system keeps no such attribute, for a link, and when the item
// cannot be read (so the lock box can be disabled).
EImmutable ReadImmutable(const char* path);

// Sets or clears the attribute of the file or folder open at fd, leaving
// its other flags alone. 0, or the errno of the failure.
int WriteImmutable(int fd, bool on);

} // namespace tarvo::localtools
