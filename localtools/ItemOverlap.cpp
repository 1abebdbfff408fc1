/*
 * Decides how a destination stands to a source by comparing device and inode numbers instead of
 * path text. A containment test resolves the nearest existing folder, then climbs towards the root
 * looking for the other item.
 */
#include "ItemOverlap.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "LocalTree.h"

namespace tarvo::localtools {
namespace {

bool Identity(const std::string& path, struct stat* st)
{
    return ::lstat(path.c_str(), st) == 0;
}

bool SameObject(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The nearest existing folder at or above path, every link resolved.
std::string ResolvedExisting(std::string path)
{
    for (;;) {
        const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                                   &std::free);
        if (resolved) return resolved.get();
        // These values have no parent left to try, so the empty string reports that nothing
        // resolved.
        if (path.empty() || path == "/" || path == ".") return std::string();
        path = ParentFolder(path);
    }
}

// True when the folder is path (resolved) or one of its ancestors.
bool WithinFolder(const std::string& path, const struct stat& folder)
{
    std::string at = ResolvedExisting(path);
    if (at.empty()) return false;
    for (;;) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0 && SameObject(st, folder)) return true;
        if (at == "/") return false;
        at = ParentFolder(at);
    }
}

} // namespace

EOverlap ItemOverlap(const std::string& source, const std::string& dest)
{
    struct stat from {};
    if (!Identity(source, &from)) return EOverlap::kApart;
    struct stat to {};
    const bool destExists = Identity(dest, &to);
    if (destExists && SameObject(from, to)) return EOverlap::kSame;
    // The walk starts at dest's parent, since dest may not exist yet: for source /a and dest
    // /a/b/c it tries /a/b, then /a, and finds the source.
    if (S_ISDIR(from.st_mode) && WithinFolder(ParentFolder(dest), from)) return EOverlap::kInside;
    if (destExists && S_ISDIR(to.st_mode) && WithinFolder(ParentFolder(source), to)) return EOverlap::kHolds;
    return EOverlap::kApart;
}

} // namespace tarvo::localtools
