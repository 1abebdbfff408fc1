/*
 * Sizes, copies and removes local trees by recursion, with small helpers that split paths and pick
 * unused names. CopyTree looks at an item with lstat and hands it to the link copier, the file
 * copier or its own folder branch, so links are recreated rather than entered. The hooks travel
 * down the recursion, and the first failing path is kept while the error climbs back. Removal
 * works through open folders instead of joined paths.
 */
#include "LocalTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace tarvo::localtools {
namespace {

// The most one kernel copy call is asked for, so a large file still reaches the stop and progress
// hooks: 200 MiB takes at least four calls.
constexpr size_t kChunk = 64u << 20;

bool Stopped(const STreeHooks& hooks)
{
    return hooks.stop && hooks.stop();
}

struct SFd {
    int fd = -1;
    explicit SFd(int value) : fd(value) {}
    ~SFd()
    {
        if (fd >= 0) ::close(fd);
    }
    SFd(const SFd&) = delete;
    SFd& operator=(const SFd&) = delete;
};

struct SDirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, SDirCloser>;

// Reads the whole listing before anything acts on it, so removing children cannot disturb the
// readdir walk.
std::vector<std::string> Entries(DIR* dir)
{
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.size() > 0 && folder.back() == '/' ? folder + name : folder + "/" + name;
}

int Fail(int error, const std::string& path, std::string* failed)
{
    if (failed != nullptr && failed->empty()) *failed = path;
    return error;
}

// Copies the bytes of in to out, by the kernel where it can.
int CopyBytes(int in, int out, const STreeHooks& hooks)
{
    bool kernel = true;
    std::vector<char> buffer;
    for (;;) {
        if (Stopped(hooks)) return ECANCELED;
        ssize_t moved = -1;
        if (kernel) {
            // Null offsets make the call move the files' own positions, so a later switch to read
            // and write goes on where the kernel copy stopped.
            moved = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(1u << 20);
            moved = ::read(in, buffer.data(), buffer.size());
            // write may take less than asked, so the rest is offered again from done. A write of 0
            // becomes EIO, as retrying it could loop forever.
            for (ssize_t done = 0; moved > 0 && done < moved;) {
                const ssize_t wrote = ::write(out, buffer.data() + done, static_cast<size_t>(moved - done));
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) return wrote < 0 ? errno : EIO;
                done += wrote;
            }
        }
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) return errno;
        if (moved == 0) return 0;
        if (hooks.progress) hooks.progress(static_cast<uint64_t>(moved));
    }
}

int CopyFile(const std::string& path, const std::string& dest, const struct stat& st, const STreeHooks& hooks,
             std::string* failed)
{
    if (hooks.item) hooks.item(path);
    SFd in(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0) return Fail(errno, path, failed);
    // O_EXCL refuses a dest that already exists, and 0600 keeps the copy private until the final
    // mode is set after the data.
    SFd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) return Fail(errno, dest, failed);
    if (const int error = CopyBytes(in.fd, out.fd, hooks)) return Fail(error, path, failed);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(out.fd, st.st_mode & 07777) != 0 || ::futimens(out.fd, times) != 0)
        return Fail(errno, dest, failed);
    // close can report a late write error, so it is called by hand; fd then becomes -1 to keep the
    // destructor from closing it again.
    const int closed = ::close(out.fd);
    out.fd = -1;
    return closed == 0 ? 0 : Fail(errno, dest, failed);
}

int CopyLink(const std::string& path, const std::string& dest, const struct stat& st, std::string* failed)
{
    // One spare byte shows whether the target outgrew the lstat size: for 10 bytes the buffer
    // holds 11, and a read of 11 ends in EIO instead of a cut-off link.
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size())
        return Fail(length < 0 ? errno : EIO, path, failed);
    target[static_cast<size_t>(length)] = '\0';
    if (::symlink(target.data(), dest.c_str()) != 0) return Fail(errno, dest, failed);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, dest.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

} // namespace

uint64_t TreeSize(const std::string& path, const STreeHooks& hooks)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    DirPtr dir(::opendir(path.c_str()));
    if (!dir) return 0;
    uint64_t total = 0;
    for (const std::string& name : Entries(dir.get())) {
        if (Stopped(hooks)) break;
        total += TreeSize(Join(path, name), hooks);
    }
    return total;
}

int CopyTree(const std::string& path, const std::string& dest, const STreeHooks& hooks, std::string* failed)
{
    if (Stopped(hooks)) return ECANCELED;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Fail(errno, path, failed);
    if (S_ISLNK(st.st_mode)) return CopyLink(path, dest, st, failed);
    if (S_ISREG(st.st_mode)) return CopyFile(path, dest, st, hooks, failed);
    if (!S_ISDIR(st.st_mode)) return Fail(ENOTSUP, path, failed);
    DirPtr dir(::opendir(path.c_str()));
    if (!dir) return Fail(errno, path, failed);
    // The folder starts writable for its owner, so children can be made even when the source mode
    // forbids it. Mode and times wait until after the children, whose creation would change the
    // modification time.
    if (::mkdir(dest.c_str(), 0700) != 0) return Fail(errno, dest, failed);
    for (const std::string& name : Entries(dir.get()))
        if (const int error = CopyTree(Join(path, name), Join(dest, name), hooks, failed)) return error;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::chmod(dest.c_str(), st.st_mode & 07777) != 0 || ::utimensat(AT_FDCWD, dest.c_str(), times, 0) != 0)
        return Fail(errno, dest, failed);
    return 0;
}

int RemoveTreeAt(int dirFd, const char* name)
{
    if (::unlinkat(dirFd, name, 0) == 0) return 0;
    // Linux answers EISDIR for a folder and POSIX allows EPERM, so these two lead on to the folder
    // branch; other errors are final.
    if (errno != EISDIR && errno != EPERM) return errno;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* raw = ::fdopendir(fd);
    if (raw == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // dir now owns fd and closes it, so fd stays usable for the children as long as dir lives.
    DirPtr dir(raw);
    // A failing child does not stop its siblings; the first error is returned, and the folder
    // itself is then left in place.
    int first = 0;
    for (const std::string& child : Entries(dir.get()))
        if (const int error = RemoveTreeAt(fd, child.c_str()); error != 0 && first == 0) first = error;
    if (first != 0) return first;
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

int RemoveTree(const std::string& path)
{
    return RemoveTreeAt(AT_FDCWD, path.c_str());
}

std::string TemporarySibling(const std::string& folder, const std::string& base)
{
    static thread_local std::mt19937_64 random(std::random_device{}());
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        // Cutting base to 200 bytes keeps the name at 208 at most, within the usual limit of 255.
        std::string name = "." + base.substr(0, 200) + ".";
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        const std::string candidate = Join(folder, name);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) return candidate;
    }
}

std::string LastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string ParentFolder(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    // A bare name lies in the current folder; "/a/b/" gives "/a", and "/a" gives "/".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

} // namespace tarvo::localtools
