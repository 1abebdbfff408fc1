/*
 * Wraps POSIX and Linux calls that read and change file metadata, and converts and formats dates.
 * A path is tested for null and an FSRef goes through ValidRef before the system is asked. An
 * FSRef holds just a path, so each operation on one looks the item up afresh. Changes of
 * modification time meet in SetModificationTime, and item sizes in GetCatalogInfoSize. A child
 * started by Spawn has to be collected with WaitFor, and a fork opened by OpenDataFork stays the
 * caller's until CloseDataFork.
 */
#include "FileSystemHelpers.h"

#include <fcntl.h>
#include <fts.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "TextConversion.h"

extern char** environ;

namespace {

// The marker attribute; user attributes live in the "user." namespace here.
constexpr const char* kProgressAttribute = "user.com.apple.progress.fractionCompleted";

// GetCatalogInfoSize counts a size from here up as 0. The 64-bit operand is needed because 1 << 40
// does not fit an int.
constexpr uint64_t kForkSizeLimit = uint64_t(1) << 40;

// Seconds between 1970-01-01 and 2001-01-01.
constexpr double kAbsoluteTimeOffset = 978307200.0;

UTCDateTime UTCDateTimeOfTimespec(const struct timespec& ts)
{
    // Nanoseconds become units of 1/65536 second, rounded down: 500000000 gives 32768. The
    // widening comes before the shift, which would overflow 32 bits, and 999999999 gives 65535, so
    // the fraction never carries into the seconds.
    uint16_t fraction = static_cast<uint16_t>((static_cast<uint64_t>(ts.tv_nsec) << 16) / 1000000000ULL);
    return UTCDateTimeFromUnixSeconds(ts.tv_sec, fraction);
}

struct timespec TimespecOfUTCDateTime(const UTCDateTime& time)
{
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(UnixSecondsFromUTCDateTime(time));
    // The reverse scaling also rounds down: 65535 gives 999984741, still below a full second as
    // utimensat requires. A round trip can lose one unit: 1 gives 15258 ns, which reads back as 0.
    ts.tv_nsec = static_cast<long>((static_cast<uint64_t>(time.fraction) * 1000000000ULL) >> 16);
    return ts;
}

bool SetModificationTime(const char* path, const struct timespec& ts, int flags)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // access time unchanged
    times[1] = ts;
    return ::utimensat(AT_FDCWD, path, times, flags) == 0;
}

// A default-constructed FSRef has an empty path and is refused like a null one. Existence is not
// tested here; the system call that follows finds that out.
bool ValidRef(const FSRef* ref)
{
    return ref && !ref->path.empty();
}

// Runs argv (no shell); the child's standard output goes to fdOut when >= 0,
// and to /dev/null otherwise. Returns the child's id or -1.
pid_t Spawn(const char* const argv[], int fdOut)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The duplicate made by dup2 does not inherit close-on-exec, so a pipe opened with O_CLOEXEC
    // still reaches the child as its standard output while the original descriptors close.
    if (fdOut >= 0)
        posix_spawn_file_actions_adddup2(&actions, fdOut, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // A program name without a slash is searched for in PATH. The error comes back as the return
    // value, not in errno.
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void WaitFor(pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait, which is then repeated; any other error, such as no such
    // child, ends it. The exit status is dropped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Queries on paths

bool PathExists(const char* path)
{
    // access follows links, so a link whose target is gone counts as missing, although
    // GetFSRefOfPath accepts it.
    return path && ::access(path, F_OK) == 0;
}

// A link to a folder counts as a folder here, unlike in IsFSRefFolder, which looks at the link
// itself.
bool IsPathFolder(const char* path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPathAlias(const char* /*path*/)
{
    return false;
}

bool GetPathModDateAndSize(const char* path, time_t* time, uint64_t* size, bool followLinks)
{
    if (!path) return false;
    struct stat st;
    if ((followLinks ? ::stat(path, &st) : ::lstat(path, &st)) != 0) return false;
    if (time) *time = st.st_mtim.tv_sec;
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return true;
}

int64_t GetFreeSpaceForPath(const char* path)
{
    if (!path || !*path) return -1;
    struct statvfs vfs;
    // f_bavail is the space open to ordinary users, without the blocks reserved for root, and it
    // counts in units of f_frsize.
    if (::statvfs(path, &vfs) == 0)
        return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
    // The item may not exist yet, so its parent is tried, one level up and no further.
    // "/data/new/" loses its trailing slash and becomes "/data", "/new" becomes "/", and "new"
    // becomes ".".
    std::string parent(path);
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    size_t slash = parent.rfind('/');
    if (slash == std::string::npos)
        parent = ".";
    else
        parent.resize(slash == 0 ? 1 : slash);
    if (::statvfs(parent.c_str(), &vfs) == 0)
        return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
    return -1;
}

uint64_t GetFolderSizeFts(const char* path, bool allowChdir)
{
    if (!path || !*path) return 0;
    char* roots[2] = {const_cast<char*>(path), nullptr};
    // Without FTS_NOCHDIR the walk changes the working directory of the whole process, which
    // disturbs relative paths used by other threads meanwhile. Pass allowChdir as true only where
    // that cannot matter.
    int options = FTS_PHYSICAL | FTS_XDEV | (allowChdir ? 0 : FTS_NOCHDIR);
    FTS* fts = ::fts_open(roots, options, nullptr);
    if (!fts) return 0;
    uint64_t total = 0;
    while (FTSENT* e = ::fts_read(fts)) {
        switch (e->fts_info) {
        case FTS_F:
        case FTS_SL:
        case FTS_SLNONE:
            if (e->fts_statp) total += static_cast<uint64_t>(e->fts_statp->st_size);
            break;
        // Folders, which fts reports on entry and again on exit, add nothing. Neither do entries
        // that could not be read, so an unreadable subfolder lowers the total without an error.
        default:
            break;
        }
    }
    ::fts_close(fts);
    return total;
}

// ---------------------------------------------------------------------------
// Changes on paths

bool SetPathModDate(const char* path, time_t time)
{
    if (!path) return false;
    struct timespec ts {
        time, 0
    };
    return SetModificationTime(path, ts, 0);
}

bool SetPathContentModDate(const char* path, time_t time)
{
    if (!path) return false;
    struct timespec ts {
        time, 0
    };
    return SetModificationTime(path, ts, AT_SYMLINK_NOFOLLOW);
}

bool SetPathPermissions(const char* path, uint16_t mode)
{
    // The mask drops the file type bits, so a mode from GetFSRefPermissions can be passed back:
    // 0100644 becomes 0644.
    return path && ::chmod(path, mode & 07777) == 0;
}

bool SetFileTypeAndCreator(const char* /*path*/, uint32_t /*creator*/, uint32_t /*type*/)
{
    return false;
}

bool ClearProductFileType(const char* path)
{
    return PathExists(path);
}

bool OpenPathInWorkspace(const char* path)
{
    if (!path || !*path) return false;
    // An absolute or "./" path never reads as an option.
    std::string operand = path[0] == '/' ? std::string(path) : std::string("./") + path;
    const char* argv[] = {"xdg-open", operand.c_str(), nullptr};
    pid_t pid = Spawn(argv, -1);
    if (pid < 0) return false;
    // The detached thread collects the child when it ends, so the caller does not wait and no
    // zombie stays behind. True therefore means that the opener was started, not that it opened
    // the file.
    std::thread([pid] { WaitFor(pid); }).detach();
    return true;
}

bool SetDownloadProgressMarker(const char* path, double fraction)
{
    if (!path || !*path) return false;
    char text[32];
    int n = std::snprintf(text, sizeof text, "%1.1f", fraction);
    // snprintf returns the length the full text would have, so a value of 32 or more means it was
    // cut, as for a fraction of 1e40. The attribute then stays as it was.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof text) return false;
    return ::lsetxattr(path, kProgressAttribute, text, static_cast<size_t>(n), 0) == 0;
}

bool ClearDownloadProgressMarker(const char* path)
{
    if (!path || !*path) return false;
    // With a null buffer of size 0 the call just returns the length of the attribute name list.
    ssize_t listed = ::llistxattr(path, nullptr, 0);
    if (listed < 0) return false;
    if (listed == 0) return true; // no extended attributes: nothing to do
    // ENODATA means the item has other attributes but not the marker. That counts as removed, and
    // the modification date is still set.
    if (::lremovexattr(path, kProgressAttribute) != 0 && errno != ENODATA) return false;
    struct timespec now;
    now.tv_sec = 0;
    now.tv_nsec = UTIME_NOW;
    return SetModificationTime(path, now, AT_SYMLINK_NOFOLLOW);
}

// ---------------------------------------------------------------------------
// File references

bool GetFSRefOfPath(const char* path, FSRef* ref)
{
    if (!path || !*path || !ref) return false;
    struct stat st;
    if (::lstat(path, &st) != 0) return false;
    // The path's text is kept, not the item's identity: after a rename the reference names
    // whatever then has that path, and a relative path depends on the working directory.
    ref->path = path;
    return true;
}

bool GetFSRefOfCFPath(const PStringRef& path, FSRef* ref)
{
    if (!path || !ref) return false;
    PStringRef decoded;
    if (!UnescapeURLCFString(path, decoded)) return false;
    std::string fsPath;
    if (!PStringGetUTF8(decoded, fsPath)) return false;
    // The limit includes the terminator, so 4095 bytes is the longest path. A null byte, which the
    // escape %00 can produce, would end the C string early and name a different item.
    if (fsPath.size() + 1 > 4096 || fsPath.find('\0') != std::string::npos) return false;
    return GetFSRefOfPath(fsPath.c_str(), ref);
}

bool GetPathOfFSRef(const FSRef* ref, CString& out)
{
    if (!ValidRef(ref)) return false;
    CString path(PStringCreateWithUTF8(std::string_view(ref->path)));
    if (path.IsEmpty()) return false;
    out = path;
    return true;
}

bool IsFSRefFolder(const FSRef* ref)
{
    struct stat st;
    return ValidRef(ref) && ::lstat(ref->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GetFSRefModDate(const FSRef* ref, UTCDateTime* time)
{
    struct stat st;
    if (!ValidRef(ref) || !time || ::lstat(ref->path.c_str(), &st) != 0) return false;
    *time = UTCDateTimeOfTimespec(st.st_mtim);
    return true;
}

bool GetFSRefPermissions(const FSRef* ref, uint16_t* mode)
{
    struct stat st;
    if (!ValidRef(ref) || !mode || ::lstat(ref->path.c_str(), &st) != 0) return false;
    *mode = static_cast<uint16_t>(st.st_mode);
    return true;
}

bool SetFSRefPermissions(const FSRef* ref, uint16_t mode)
{
    if (!ValidRef(ref)) return false;
    // Owner and group stay; a link is never followed to its target.
    return ::fchmodat(AT_FDCWD, ref->path.c_str(), mode & 07777, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SetFSRefTypeCreator(const FSRef* /*ref*/, uint32_t /*creator*/, uint32_t /*type*/)
{
    return false;
}

bool SetFSRefDates(const FSRef* ref, const UTCDateTime& time)
{
    if (!ValidRef(ref)) return false;
    return SetModificationTime(ref->path.c_str(), TimespecOfUTCDateTime(time), AT_SYMLINK_NOFOLLOW);
}

uint64_t GetCatalogInfoSize(int kind, const FSCatalogInfo& info)
{
    // Each size is limited before it is combined. With 2^40 data bytes and 500 resource bytes,
    // kind 2 gives 500, and in kind 4 an oversized value turns into 0 and so becomes the smaller
    // one.
    auto limited = [](uint64_t v) { return v >= kForkSizeLimit ? 0 : v; };
    switch (kind) {
    case 1:
        return limited(info.dataLogicalSize);
    case 2:
        return limited(info.dataLogicalSize) + limited(info.rsrcLogicalSize);
    case 3:
        return limited(info.dataPhysicalSize) + limited(info.rsrcPhysicalSize);
    case 4: {
        uint64_t logical = limited(info.rsrcLogicalSize);
        uint64_t physical = limited(info.rsrcPhysicalSize);
        return logical < physical ? logical : physical;
    }
    default:
        return 0;
    }
}

bool GetItemModDateAndSize(const FSRef* ref, UTCDateTime* time, uint64_t* size, int kind,
                           bool /*resolveAliases*/)
{
    struct stat st;
    if (!ValidRef(ref) || ::lstat(ref->path.c_str(), &st) != 0) return false;
    if (size) {
        if (S_ISDIR(st.st_mode)) {
            *size = 0;
        } else {
            FSCatalogInfo info;
            // The resource sizes keep their default of 0. st_blocks counts 512-byte units whatever
            // the file system's block size: a 5000-byte file in 16 blocks gives 5000 for kind 1
            // and 8192 for kind 3.
            info.dataLogicalSize = static_cast<uint64_t>(st.st_size);
            info.dataPhysicalSize = static_cast<uint64_t>(st.st_blocks) * 512;
            *size = GetCatalogInfoSize(kind, info);
        }
    }
    if (time) *time = UTCDateTimeOfTimespec(st.st_mtim);
    return true;
}

int16_t OpenDataFork(const FSRef* ref, int8_t permission, FSIORefNum* forkRef)
{
    if (!forkRef) return kFSNotOpenErr;
    *forkRef = -1;
    // The output already holds -1 from here on, so CloseDataFork after a failed open does nothing.
    if (!ValidRef(ref)) return kFSParamErr;
    int flags;
    switch (permission) {
    case kFSWrPerm:
        flags = O_WRONLY;
        break;
    case kFSRdWrPerm:
        flags = O_RDWR;
        break;
    default:
        flags = O_RDONLY;
        break;
    }
    // There is no O_CREAT, so the file must exist. O_NOFOLLOW makes a final symbolic link fail
    // with ELOOP, reported as kFSIOErr, and O_CLOEXEC keeps the descriptor out of programs started
    // by Spawn.
    int fd = ::open(ref->path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
            return kFSFileNotFoundErr;
        case EACCES:
        case EPERM:
            return kFSPermErr;
        default:
            return kFSIOErr;
        }
    }
    *forkRef = fd;
    return kFSNoErr;
}

bool ReadForkBytes(FSIORefNum forkRef, uint32_t count, void* buffer, uint32_t* actual)
{
    if (forkRef < 0 || (!buffer && count > 0)) return false;
    size_t done = 0;
    char* out = static_cast<char*>(buffer);
    while (done < count) {
        // One read may deliver less than asked, so the loop goes on until count bytes or the end
        // of the file.
        ssize_t n = ::read(forkRef, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    // A short read counts as failure only when the caller asks for the number. With 60 bytes left
    // and 100 wanted, actual gets 60 and the result is false; with a null actual it is true.
    if (actual) {
        *actual = static_cast<uint32_t>(done);
        return done == count;
    }
    return true;
}

void CloseDataFork(FSIORefNum forkRef)
{
    if (forkRef >= 0) ::close(forkRef);
}

// ---------------------------------------------------------------------------
// Dates

PAbsoluteTime CreateCFDateFromUTCDateTime(const UTCDateTime& time)
{
    return static_cast<double>(UnixSecondsFromUTCDateTime(time)) - kAbsoluteTimeOffset +
           static_cast<double>(time.fraction) / 65536.0;
}

bool GetUTCDateTimeFromCFDate(const PAbsoluteTime* date, UTCDateTime* time)
{
    // NaN and infinity are refused first, since converting them to an integer is undefined.
    if (!date || !time || !std::isfinite(*date)) return false;
    double unixTime = *date + kAbsoluteTimeOffset;
    // floor keeps the fraction positive before 1970: -0.25 splits into second -1 and fraction
    // 49152, where truncation would give second 0 and a negative fraction.
    double whole = std::floor(unixTime);
    UTCDateTime t = UTCDateTimeFromUnixSeconds(static_cast<int64_t>(whole),
                                               static_cast<uint16_t>((unixTime - whole) * 65536.0));
    // A zero result is accepted just for the instant that zero itself stands for. For any other
    // input it is taken as a failed conversion, and *time is left alone.
    if (t.IsZero() && unixTime != -static_cast<double>(kUTCDateTimeUnixOffset)) return false;
    *time = t;
    return true;
}

namespace {

void FormatLocal(const UTCDateTime& time, CString& out, const char* format)
{
    time_t seconds = static_cast<time_t>(UnixSecondsFromUTCDateTime(time));
    struct tm local;
    if (!::localtime_r(&seconds, &local)) return;
    char text[256];
    size_t n = std::strftime(text, sizeof text, format, &local);
    // strftime returns 0 both when the text does not fit and when it is empty. Only an empty
    // format may give an empty text; otherwise out keeps its old value.
    if (n == 0 && *format) return;
    out = CString(PStringCreateWithUTF8(std::string_view(text, n)));
}

} // namespace

void FormatUTCDate(const UTCDateTime& time, CString& out, const char* format, int style)
{
    // %-d writes the day without padding, as in "Dec 6, 2026".
    if (!format) format = style == 2 ? "%b %-d, %Y" : style == 1 ? "%B %-d, %Y" : "%m/%d/%y";
    FormatLocal(time, out, format);
}

void FormatUTCTime(const UTCDateTime& time, CString& out, const char* format, int style)
{
    if (!format) format = style <= 0 ? "%H:%M" : style == 1 ? "%H:%M:%S" : "%H:%M:%S %Z";
    FormatLocal(time, out, format);
}

// ---------------------------------------------------------------------------
// Machine

XString GetMachineArch()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return XString("?");
    const char* argv[] = {"arch", nullptr};
    // The parent's write end is closed straight after the start. While it stayed open, the read
    // loop below would never see the end of the output.
    pid_t pid = Spawn(argv, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return XString("?");
    }
    std::string output;
    char buffer[256];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Output past the cap is still read but dropped, so that the child cannot block on a full
        // pipe. The test comes before the append, so the text can reach 4095 + 256 = 4351 bytes.
        if (output.size() < 4096) output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // Waiting comes after the pipe is drained; a child stuck writing to a full pipe would never
    // exit.
    WaitFor(pid);
    size_t end = output.find_first_of("\r\n");
    if (end != std::string::npos) output.resize(end);
    if (output.size() > 127) output.resize(127);
    if (output.empty()) return XString("?");
    return XString(output.c_str());
}
