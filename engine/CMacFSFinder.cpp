#include "CMacFSFinder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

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
    const std::u16string folded = Folded(*name);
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
        from = at + 1;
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
        struct stat st;
        if (::lstat(child.c_str(), &st) != 0) continue;
        const bool isFolder = S_ISDIR(st.st_mode);

        CString display(PStringCreateWithUTF8(name));
        if (!display.HasString()) display = CString(name, kPStringEncodingISOLatin1);
        if (MatchesPattern(display.Get())) {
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
// CountTree

int64_t CMacFSFinder::CountTree(const char* path, StopCallback stop, void* stopContext, int32_t flag)
{
    if (!path || !*path) return 0;
    int64_t result = Count(path, stop, stopContext, flag);
    if (result >= 0) bytes = static_cast<uint64_t>(result);
    return result;
}

int64_t CMacFSFinder::Count(const std::string& folder, StopCallback stop, void* stopContext, int32_t flag)
{
    SDirCloser dir{::opendir(folder.c_str())};
    if (!dir.dir) return 0;
    int64_t total = 0;
    while (true) {
        if (stop && stop(stopContext)) return -1;
        struct dirent* entry = ::readdir(dir.dir);
        if (!entry) break;
        if (IsDotOrDotDot(entry->d_name)) continue;
        const std::string child = ChildPath(folder, entry->d_name);
        struct stat st;
        if (::lstat(child.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            ++folders;
            int64_t below = Count(child, stop, stopContext, flag);
            if (below < 0) return -1;
            total += below;
        } else {
            ++files;
            if (S_ISREG(st.st_mode)) total += st.st_size;
        }
    }
    return total;
}

// ---------------------------------------------------------------------------
// SetPermissionsRecursive

bool CMacFSFinder::SetPermissionsRecursive(const FSRef* ref, StopCallback stop, void* stopContext, int which,
                                           ErrorCallback onError)
{
    if (!ref || ref->path.empty()) return false;
    return SetPermissionsIn(ref->path, stop, stopContext, which, onError) == EPermissions::kAllSet;
}

CMacFSFinder::EPermissions CMacFSFinder::SetPermissionsIn(const std::string& folder, StopCallback stop,
                                                          void* stopContext, int which, ErrorCallback onError)
{
    SDirCloser dir{::opendir(folder.c_str())};
    if (!dir.dir) return EPermissions::kSomeFailed;
    bool allSet = true;
    while (true) {
        if (stop && stop(stopContext)) return EPermissions::kStopped;
        struct dirent* entry = ::readdir(dir.dir);
        if (!entry) break;
        if (IsDotOrDotDot(entry->d_name)) continue;
        const std::string child = ChildPath(folder, entry->d_name);
        struct stat st;
        if (::lstat(child.c_str(), &st) != 0) {
            allSet = false;
            if (onError) onError(stopContext, child.c_str());
            continue;
        }
        if (S_ISLNK(st.st_mode)) continue;
        const bool isFolder = S_ISDIR(st.st_mode);
        if (isFolder) {
            EPermissions below = SetPermissionsIn(child, stop, stopContext, which, nullptr);
            if (below == EPermissions::kStopped) return below;
            if (below == EPermissions::kSomeFailed) allSet = false;
            if (which == 1) continue;
        } else if (which == 2) {
            continue;
        }
        FSRef item{child};
        uint16_t readBack = 0;
        bool ok = SetFSRefPermissions(&item, mode) && GetFSRefPermissions(&item, &readBack) &&
                  (readBack & 0777) == (mode & 0777);
        if (!ok) {
            allSet = false;
            if (onError) onError(stopContext, child.c_str());
        }
    }
    return allSet ? EPermissions::kAllSet : EPermissions::kSomeFailed;
}
