// Local targets of downloads.
#include "LocalTarget.h"

#include "CFileHandle.h"
#include "FileSystemHelpers.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace localtarget {

bool IsSafeComponent(const std::string& name)
{
    // The two dot names are refused because they resolve to the folder itself or its parent, so a
    // target with such a name would not lie inside the folder.
    if (name.empty() || name == "." || name == "..") return false;
    // A std::string can hold a NUL, but the system calls stop reading at it, so the name opened
    // would be shorter than the name checked.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    // A path that ends in a slash gives an empty name: "a/" splits into "a" and "".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        name = path;
    } else {
        // With the slash at index 0, substr would return an empty folder, which OpenFolder takes
        // as the current one, so the root is written out.
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

int OpenFolder(const std::string& folder)
{
    // PATH_MAX counts the terminating NUL, so longer paths cannot go to open() whole and take the
    // loop below.
    if (folder.size() < PATH_MAX - 1)
        return open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A path longer than the system takes in one call: one component at a
    // time.
    int fd = open(folder[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = 0;
    while (fd >= 0 && start < folder.size()) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) end = folder.size();
        // Empty parts from a leading or doubled slash are skipped: "/a//b" opens "/", then "a",
        // then "b".
        if (end > start) {
            const std::string part = folder.substr(start, end - start);
            const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // The parent is closed as soon as its child is open, so at most two descriptors are
            // held. close() may change errno, so the value left by openat is put back for the
            // caller.
            const int saved = errno;
            close(fd);
            errno = saved;
            fd = next;
        }
        start = end + 1;
    }
    return fd;
}

bool SetModeNoFollow(const std::string& path, mode_t mode)
{
    std::string folder, name;
    SplitPath(path, folder, name);
    const int dirFd = OpenFolder(folder);
    if (dirFd < 0) return false;
    struct stat st {};
    bool ok = false;
    // The status is taken of the item itself, and a link ends with false before any mode is
    // changed.
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
        ok = fchmodat(dirFd, name.c_str(), mode, 0) == 0;
    close(dirFd);
    return ok;
}

bool SetModTimeNoFollow(const std::string& path, time_t seconds)
{
    std::string folder, name;
    SplitPath(path, folder, name);
    const int dirFd = OpenFolder(folder);
    if (dirFd < 0) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is, and tv_sec of that entry is then ignored.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = 0;
    const bool ok = utimensat(dirFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    close(dirFd);
    return ok;
}

int KindAt(int dirFd, const char* name, struct stat* st)
{
    struct stat local {};
    struct stat* s = st != nullptr ? st : &local;
    // Every failure of the status call gives 0, not only a missing name; errno still holds the
    // reason.
    if (fstatat(dirFd, name, s, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (S_ISREG(s->st_mode)) return 1;
    if (S_ISDIR(s->st_mode)) return 2;
    return 3;
}

int OpenFileAt(int dirFd, const char* name, bool truncate, bool readToo)
{
    // O_NOFOLLOW makes openat fail when the last component is a link. The 0666 of a newly created
    // file is reduced by the process umask.
    int flags = (readToo ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (truncate) flags |= O_TRUNC;
    const int fd = openat(dirFd, name, flags, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    // The check runs on the open descriptor, so it describes the very object that would be
    // written. Whatever the reason for refusal, errno is set after close() and reads EISDIR.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

mode_t ProcessUmask()
{
    // /proc gives the mask without the race of setting and restoring it.
    if (CFileHandle f{std::fopen("/proc/self/status", "r")}) {
        char line[256];
        while (std::fgets(line, sizeof line, f.Get()) != nullptr) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) return static_cast<mode_t>(mask & 0777);
        }
    }
    // Without the /proc line the mask can only be learned by replacing it. The lock keeps two
    // threads in here from reading each other's temporary 022 as the real mask.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

uint16_t ModeFromPermissionText(const char* text, bool defaultPerm)
{
    if (text == nullptr || std::strlen(text) < 10 || defaultPerm) return 0644;
    static const uint16_t bits[9] = {0400, 0200, 0100, 040, 020, 010, 04, 02, 01};
    static const char letters[3] = {'r', 'w', 'x'};
    uint16_t mode = 0;
    for (int i = 0; i < 9; ++i) {
        // Upper-case letters count too. The cast to unsigned char is needed because tolower is
        // undefined for negative values.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1 + i])));
        // Position i selects both the bit and the expected letter, so "-rwxr-x---" gives 0750. Any
        // other character leaves its bit clear: "rws" counts as 6, not 7.
        if (c == letters[i % 3]) mode |= bits[i];
    }
    return mode;
}

int32_t ConvertLineEndsInPlace(char* buffer, int32_t length, bool* carry)
{
    *carry = false;
    // out never runs ahead of i, so no unread byte is overwritten. "a\r\nb\rc\r" becomes "a\nb\nc"
    // with length 5 and the carry set.
    int32_t out = 0;
    for (int32_t i = 0; i < length; ++i) {
        const char c = buffer[i];
        if (c != '\r') {
            buffer[out++] = c;
            continue;
        }
        // Whether this CR stands alone or begins a CR LF shows only in the next chunk.
        if (i + 1 == length) {
            *carry = true;
            break;
        }
        buffer[out++] = '\n';
        if (buffer[i + 1] == '\n') ++i;
    }
    return out;
}

uint64_t CountLineEndBytes(int fd, uint64_t count)
{
    char chunk[8192];
    uint64_t found = 0;
    uint64_t position = 0;
    while (position < count) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof chunk, count - position));
        // pread leaves the file position alone, so the count can be taken in the middle of a
        // transfer. A count of 10000 is read as 8192 and then 1808 bytes.
        const ssize_t got = pread(fd, chunk, want, static_cast<off_t>(position));
        // The end of the file or a read error ends the count early, and what was found so far is
        // returned.
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i)
            if (chunk[i] == '\r' || chunk[i] == '\n') ++found;
        position += static_cast<uint64_t>(got);
    }
    return found;
}

bool CutAtResumePoint(int fd, uint64_t offset)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const off_t at = static_cast<off_t>(offset);
    if (st.st_size > at && ftruncate(fd, at) != 0) return false;
    // Seeking past the end is allowed: a file shorter than offset keeps its length here, and a
    // later write at offset leaves a gap that reads as zeros.
    return lseek(fd, at, SEEK_SET) == at;
}

namespace {
// Guards gProbe, which may be replaced while another thread asks for free space.
std::mutex gProbeLock;
std::function<int64_t(const char*)> gProbe;
} // namespace

int64_t FreeSpaceOf(const char* path)
{
    {
        std::lock_guard<std::mutex> guard(gProbeLock);
        // The probe runs with the lock held, so it must not call FreeSpaceOf or SetFreeSpaceProbe
        // itself. The real query below runs after the lock is released.
        if (gProbe) return gProbe(path);
    }
    return GetFreeSpaceForPath(path);
}

void SetFreeSpaceProbe(std::function<int64_t(const char*)> probe)
{
    std::lock_guard<std::mutex> guard(gProbeLock);
    gProbe = std::move(probe);
}

} // namespace localtarget
