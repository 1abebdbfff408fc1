/*
 * Vets item names and renames through the kernel's no-replace flag, with a look-then-rename route
 * for file systems that refuse the flag.
 */
#include "SafeRename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace tarvo::foundation {

bool IsSafeItemName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\0' || c == '\r' || c == '\n') return false;
    return true;
}

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int failure = errno;
    if (failure != EINVAL && failure != ENOSYS) return failure;
    // A file system without the no-replace flag: check first, then rename.
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link at to also counts as taken.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace tarvo::foundation
