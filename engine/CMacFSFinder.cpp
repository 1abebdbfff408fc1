#include "CMacFSFinder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <cstring>

namespace {

std::u16string Folded(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        c = PCharFoldCase(c);
    return out;
}

std::string ChildPath(const std::string& folder, const char* name)
{
    std::string child = folder;
    if (child.empty() || child.back() != '/') child += '/';
    child += name;
    return child;
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Closes a directory stream when the scope ends.
struct SDirCloser {
    DIR* dir;
    ~SDirCloser()
    {
        if (dir) ::closedir(dir);
    }
};

} // namespace

CMacFSFinder::CMacFSFinder() = default;
CMacFSFinder::~CMacFSFinder() = default;

void CMacFSFinder::Init(const CString& newPattern, Callback newCallback, void* newContext, bool newRecursive,
                        bool newIncludeHidden, bool newIntoPackages)
{
    callback = newCallback;
    context = newContext;
    recursive = newRecursive;
    includeHidden = newIncludeHidden;
    intoPackages = newIntoPackages;
    folders = 0;
    files = 0;
    bytes = 0;
    SetPattern(newPattern);
}

void CMacFSFinder::SetPattern(const CString& newPattern)
{
    pattern = newPattern;
    piecesApart = false;
    pieces.clear();
    leadingStar = false;
    trailingStar = false;
    if (pattern.HasString()) {
        const std::u16string& text = pattern.Text();
        leadingStar = !text.empty() && text.front() == u'*';
        trailingStar = !text.empty() && text.back() == u'*';
        size_t start = 0;
        for (;;) {
            size_t star = text.find(u'*', start);
            if (star == std::u16string::npos) {
                pieces.push_back(Folded(std::u16string_view(text).substr(start)));
                break;
            }
            pieces.push_back(Folded(std::u16string_view(text).substr(start, star - start)));
            start = star + 1;
        }
    }
    pieceCount = static_cast<int64_t>(pieces.size());
}

void CMacFSFinder::SetPatternAnywhere(const CString& newPattern)
{
    SetPattern(newPattern);
    leadingStar = true;
    trailingStar = true;
    piecesApart = true;
}

void CMacFSFinder::ResetCounters(uint32_t newFiles, uint32_t newFolders)
{
    files = newFiles;
    folders = newFolders;
    bytes = 0;
}

bool CMacFSFinder::MatchesPattern(const PStringRef& name) const
{
    if (pieces.empty()) return true;
    if (!name) return false;
    return MatchesFolded(Folded(*name));
}

bool CMacFSFinder::MatchesEntryName(const char* name)
{
    if (pieces.empty()) return true;
    // Most names are ASCII: folded here without a string of their own.
    foldedName.clear();
    for (const char* c = name; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) {
            CString display(PStringCreateWithUTF8(name));
            if (!display.HasString()) display = CString(name, kPStringEncodingISOLatin1);
            return MatchesPattern(display.Get());
        }
        foldedName.push_back(PCharFoldCase(static_cast<char16_t>(*c)));
    }
    return MatchesFolded(foldedName);
}

bool CMacFSFinder::MatchesFolded(const std::u16string& folded) const
{
    // A pattern without '*' is the whole name.
    if (pieces.size() == 1 && !leadingStar && !trailingStar) return folded == pieces[0];

    size_t from = 0; // where the next piece is sought
    const std::u16string* last = nullptr;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::u16string& piece = pieces[i];
        if (piece.empty()) continue;
        size_t at = folded.find(piece, from);
        if (at == std::u16string::npos) return false;
        if (i == 0 && !leadingStar && at != 0) return false;
        from = at + (piecesApart ? piece.size() : 1);
        last = &piece;
    }
    if (!trailingStar && last) {
        if (folded.size() < last->size() ||
            folded.compare(folded.size() - last->size(), last->size(), *last) != 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// EnumerateFolder

bool CMacFSFinder::EnumerateFolder(const char* path)
{
    if (!callback || !path || !*path) return false;
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    DIR* probe = ::opendir(path);
    if (!probe) return false;
    ::closedir(probe);
    std::vector<SFolderId> ancestors{{st.st_dev, st.st_ino}};
    return Walk(path, ancestors) == EWalk::kEnd;
}

CMacFSFinder::EWalk CMacFSFinder::Walk(const std::string& folder, std::vector<SFolderId>& ancestors)
{
    SDirCloser dir{::opendir(folder.c_str())};
    if (!dir.dir) return EWalk::kEnd; // an item that cannot be read is skipped
    while (true) {
        struct dirent* entry = ::readdir(dir.dir);
        if (!entry) return EWalk::kEnd;
        const char* name = entry->d_name;
        if (IsDotOrDotDot(name)) continue;
        if (!includeHidden && name[0] == '.') continue;
        if (callback(context, nullptr, false)) return EWalk::kStopped;
        const std::string child = ChildPath(folder, name);
        // The listing's type spares a stat; folders are examined for the
        // walk's loop check.
        struct stat st {};
        const bool typeKnown = entry->d_type != DT_UNKNOWN;
        if ((!typeKnown || entry->d_type == DT_DIR) && ::lstat(child.c_str(), &st) != 0) continue;
        const bool isFolder = typeKnown ? entry->d_type == DT_DIR : S_ISDIR(st.st_mode);

        if (MatchesEntryName(name)) {
            if (callback(context, child.c_str(), isFolder)) return EWalk::kStopped;
        } else if (isFolder) {
            ++folders;
        } else {
            ++files;
        }

        // Only real folders are entered; with the package option alone only
        // packages would be, and there are none here.
        if (isFolder && recursive) {
            bool seen = false;
            for (const SFolderId& id : ancestors)
                if (id.device == st.st_dev && id.inode == st.st_ino) seen = true;
            if (seen) continue;
            ancestors.push_back({st.st_dev, st.st_ino});
            EWalk r = Walk(child, ancestors);
            ancestors.pop_back();
            if (r == EWalk::kStopped) return r;
        }
    }
}

// ---------------------------------------------------------------------------
// CountTree and SetPermissionsRecursive walk folders by descriptor: each
// level opens its subfolders relative to itself (never through a link) and
// examines entries by name, so no path is built and memory stays flat in
// the number of entries. The entry type from the folder listing spares a
// stat where the size or the mode is not needed.

namespace {

constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

enum class EKind { kFolder, kRegular, kLink, kOther, kGone };

EKind KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return EKind::kFolder;
    if (S_ISREG(mode)) return EKind::kRegular;
    if (S_ISLNK(mode)) return EKind::kLink;
    return EKind::kOther;
}

// What EntryKind must stat: nothing the listing tells, regular files (for
// their size), or every entry (for its mode).
enum class EStat { kNone, kRegular, kAll };

// The kind from the listing, or from fstatat when the listing does not tell
// or the stat is wanted (st then holds it).
EKind EntryKind(int folder, const struct dirent* entry, EStat need, struct stat* st)
{
    if (need != EStat::kAll) {
        switch (entry->d_type) {
        case DT_DIR:
            return EKind::kFolder;
        case DT_LNK:
            return EKind::kLink;
        case DT_REG:
            if (need == EStat::kNone) return EKind::kRegular;
            break;
        case DT_UNKNOWN:
            break;
        default:
            return EKind::kOther;
        }
    }
    if (::fstatat(folder, entry->d_name, st, AT_SYMLINK_NOFOLLOW) != 0) return EKind::kGone;
    return KindOf(st->st_mode);
}

// Opens a listing of the folder open at fd (taking the descriptor).
DIR* ListingOf(int fd)
{
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return dir;
}

// The permission bits of an item, never following a link: the kernel's
// fchmodat2 where it has one, else the C library's emulation (also where a
// system-call filter refuses the newer call with EPERM).
bool ChangeMode(int folder, const char* name, mode_t mode)
{
#ifndef SYS_fchmodat2
    constexpr long SYS_fchmodat2 = 452;
#endif
    static std::atomic<bool> noSyscall{false};
    if (noSyscall.load(std::memory_order_relaxed))
        return ::fchmodat(folder, name, mode, AT_SYMLINK_NOFOLLOW) == 0;
    if (::syscall(SYS_fchmodat2, folder, name, mode, AT_SYMLINK_NOFOLLOW) == 0) return true;
    const int error = errno;
    if (error != ENOSYS && error != EPERM) return false;
    const bool changed = ::fchmodat(folder, name, mode, AT_SYMLINK_NOFOLLOW) == 0;
    if (error == ENOSYS || changed) noSyscall.store(true, std::memory_order_relaxed);
    return changed;
}

} // namespace

int64_t CMacFSFinder::CountTree(const char* path, StopCallback stop, void* stopContext, int32_t flag)
{
    if (!path || !*path) return 0;
    DIR* dir = ListingOf(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return 0;
    int64_t result = Count(dir, stop, stopContext, flag);
    if (result >= 0) bytes = static_cast<uint64_t>(result);
    return result;
}

int64_t CMacFSFinder::Count(DIR* listing, StopCallback stop, void* stopContext, int32_t flag)
{
    SDirCloser dir{listing};
    const int fd = ::dirfd(dir.dir);
    int64_t total = 0;
    while (true) {
        if (stop && stop(stopContext)) return -1;
        struct dirent* entry = ::readdir(dir.dir);
        if (!entry) break;
        if (IsDotOrDotDot(entry->d_name)) continue;
        struct stat st;
        const EKind kind = EntryKind(fd, entry, EStat::kRegular, &st);
        if (kind == EKind::kGone) continue;
        if (kind == EKind::kFolder) {
            ++folders;
            DIR* below = ListingOf(::openat(fd, entry->d_name, kFolderOpen));
            if (!below) continue; // a folder that cannot be read adds nothing
            const int64_t sum = Count(below, stop, stopContext, flag);
            if (sum < 0) return -1;
            total += sum;
        } else {
            ++files;
            if (kind == EKind::kRegular) total += st.st_size;
        }
    }
    return total;
}

// ---------------------------------------------------------------------------
// SetPermissionsRecursive

void CMacFSFinder::SetPermissionMode(uint16_t newMode)
{
    mode = newMode;
    masked = false;
}

void CMacFSFinder::SetPermissionMask(uint16_t set, uint16_t keep)
{
    mode = set;
    keepBits = keep;
    masked = true;
}

bool CMacFSFinder::SetPermissionsRecursive(const FSRef* ref, StopCallback stop, void* stopContext, int which,
                                           ErrorCallback onError)
{
    if (!ref || ref->path.empty()) return false;
    DIR* dir = ListingOf(::open(ref->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return false;
    return SetPermissionsIn(dir, ref->path, stop, stopContext, which, onError) == EPermissions::kAllSet;
}

CMacFSFinder::EPermissions CMacFSFinder::SetPermissionsIn(DIR* listing, const std::string& folder,
                                                          StopCallback stop, void* stopContext, int which,
                                                          ErrorCallback onError)
{
    SDirCloser dir{listing};
    const int fd = ::dirfd(dir.dir);
    bool allSet = true;
    auto failed = [&](const char* name) {
        allSet = false;
        if (onError) onError(stopContext, ChildPath(folder, name).c_str());
    };
    while (true) {
        if (stop && stop(stopContext)) return EPermissions::kStopped;
        struct dirent* entry = ::readdir(dir.dir);
        if (!entry) break;
        const char* name = entry->d_name;
        if (IsDotOrDotDot(name)) continue;
        struct stat st;
        const EKind kind = EntryKind(fd, entry, masked ? EStat::kAll : EStat::kNone, &st);
        if (kind == EKind::kGone) {
            failed(name);
            continue;
        }
        if (kind == EKind::kLink) continue; // links carry no permissions here
        if (kind == EKind::kFolder) {
            DIR* below = ListingOf(::openat(fd, name, kFolderOpen));
            EPermissions result = EPermissions::kSomeFailed;
            if (below) result = SetPermissionsIn(below, std::string(), stop, stopContext, which, nullptr);
            if (result == EPermissions::kStopped) return result;
            if (result == EPermissions::kSomeFailed) allSet = false;
            if (which == 1) continue;
        } else if (which == 2) {
            continue;
        }
        // Replaced by the stored mode, or each item's own (mode | set) & keep.
        const mode_t wanted = masked ? (((st.st_mode & 07777) | mode) & keepBits & 07777) : (mode & 07777);
        if (masked && (st.st_mode & 07777) == wanted) continue; // already so
        struct stat after;
        const bool ok = ChangeMode(fd, name, wanted) &&
                        ::fstatat(fd, name, &after, AT_SYMLINK_NOFOLLOW) == 0 &&
                        (after.st_mode & 0777) == (wanted & 0777);
        if (!ok) failed(name);
    }
    return allSet ? EPermissions::kAllSet : EPermissions::kSomeFailed;
}
