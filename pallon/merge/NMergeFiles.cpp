/*
 * Copies, moves and removes files, folders and links with POSIX calls, treating a link as an entry
 * of its own and not following it. CopyOver builds the new entry under a hidden name beside the
 * target and renames it into place, so a copy that breaks off leaves the old target as it was.
 * CopyEntry picks the routine by kind and recurses through CopyFolder, while Move falls back on
 * copying and removing between volumes. Failures pass through Fail, which records the reason and
 * returns false up the chain.
 */
#include "NMergeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PLStrings.h"

namespace {

constexpr size_t kBlock = 1 << 20;

std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// "/x/a" gives "/x", "/a" gives "/" and a bare "a" gives ".", so the result can always be joined
// with a name.
std::string ParentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A descriptor closed when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    ~Fd()
    {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool SetTimes(const std::string& path, const struct stat& st)
{
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// rename(2) that refuses to replace; EINVAL where the volume lacks the flag.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

} // namespace

// lstat looks at the entry itself, so a link whose target is missing still exists. An empty path
// does not.
bool NMergeFiles::Exists(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(Native(path).c_str(), &st) == 0;
}

// Returns false so that callers can write return Fail(...). The path may also be just a word, as
// with "read" and "write" in CopyBytes; CopyOver compares iErrorPath to learn which entry failed.
bool NMergeFiles::Fail(const std::string& path, int error)
{
    iErrno = error;
    iErrorPath = path;
    iError = QStringLiteral("%1: %2").arg(QFile::decodeName(path.c_str()),
                                          QString::fromLocal8Bit(strerror(error)));
    return false;
}

bool NMergeFiles::Copy(const QString& from, const QString& to)
{
    const std::string source = Native(from), target = Native(to);
    struct stat st;
    // Only what this copy made is removed on failure.
    if (::lstat(target.c_str(), &st) == 0) return Fail(target, EEXIST);
    if (CopyEntry(source, target)) return true;
    // Removing the partial copy can fail as well and would overwrite the reason, so the first one
    // is saved and put back.
    const int error = iErrno;
    const QString text = iError;
    if (::lstat(target.c_str(), &st) == 0) RemoveEntry(target);
    iErrno = error;
    iError = text;
    return false;
}

// Sockets, pipes and devices are refused with ENOTSUP, which makes the copy of a folder containing
// one fail.
bool NMergeFiles::CopyEntry(const std::string& from, const std::string& to)
{
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return Fail(from, errno);
    if (S_ISDIR(st.st_mode)) return CopyFolder(from, to, st);
    if (S_ISLNK(st.st_mode)) return CopyLink(from, to, st);
    if (S_ISREG(st.st_mode)) return CopyFile(from, to, st);
    return Fail(from, ENOTSUP);
}

bool NMergeFiles::CopyFile(const std::string& from, const std::string& to, const struct stat& st)
{
    Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0) return Fail(from, errno);
    // O_EXCL turns a name already in use into EEXIST, on which CopyOver's retry depends. The file
    // stays at 0600 until its contents are complete; mode and times follow, as writing would
    // change the modification time again.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) return Fail(to, errno);
    if (!CopyBytes(in.fd, out.fd, st.st_size)) return false;
    if (::fchmod(out.fd, st.st_mode & 07777) != 0) return Fail(to, errno);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.fd, times) != 0) return Fail(to, errno);
    const int fd = out.fd;
    // close can report a late write error, so it is called by hand and checked. The -1 keeps the
    // destructor from closing the descriptor a second time.
    out.fd = -1;
    if (::close(fd) != 0) return Fail(to, errno);
    return true;
}

bool NMergeFiles::CopyBytes(int in, int out, off_t size)
{
    // In the kernel where it can, up to the size the source had (or to its
    // end when it shrank); otherwise through one buffer of a fixed size.
    bool kernel = true;
    off_t copied = 0;
    for (;;) {
        if (kernel) {
            // At most 64 MiB a call, so 100 MiB takes at least two. The null offsets make both
            // file positions advance, which lets the read and write loop go on from the same place
            // if the kernel declines later.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kBlock * 64, 0);
            if (n > 0) {
                copied += n;
                if (copied >= size) return true;
                continue;
            }
            if (n == 0) return true;
            if (errno == EINTR) continue;
            // These codes mean that the kernel cannot copy between these two files, so the buffer
            // takes over. Others, such as a full disk, are real failures.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
                return Fail("copy", errno);
            kernel = false;
        }
        if (iBuffer.empty()) iBuffer.resize(kBlock);
        const ssize_t n = ::read(in, iBuffer.data(), iBuffer.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail("read", errno);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, iBuffer.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return Fail("write", errno);
            }
            done += w;
        }
    }
}

bool NMergeFiles::CopyFolder(const std::string& from, const std::string& to, const struct stat& st)
{
    // Made writable for the owner whatever the source has: with a mode of 0555 set at once, no
    // entries could be added.
    if (::mkdir(to.c_str(), 0700) != 0) return Fail(to, errno);
    DIR* dir = ::opendir(from.c_str());
    if (!dir) return Fail(from, errno);
    bool ok = true;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared again after each entry, because CopyEntry may leave a value in it.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (!CopyEntry(from + "/" + e->d_name, to + "/" + e->d_name)) {
            ok = false;
            break;
        }
        errno = 0;
    }
    if (ok && errno != 0) ok = Fail(from, errno);
    ::closedir(dir);
    if (!ok) return false;
    // The times last: adding entries changed them.
    if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return Fail(to, errno);
    if (!SetTimes(to, st)) return Fail(to, errno);
    return true;
}

bool NMergeFiles::CopyLink(const std::string& from, const std::string& to, const struct stat& st)
{
    // One byte more than the link's length: 10 characters get 11 bytes, and a readlink that fills
    // all 11 shows that the link has grown and may be cut off. A reported size of 0 gets 4096
    // bytes.
    std::string target(size_t(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return Fail(from, errno);
    if (size_t(n) >= target.size()) return Fail(from, ENAMETOOLONG);
    target.resize(size_t(n));
    if (::symlink(target.c_str(), to.c_str()) != 0) return Fail(to, errno);
    if (!SetTimes(to, st)) return Fail(to, errno);
    return true;
}

// Compares device and inode, so different spellings of one path and hard links to one file match
// as well. For a folder the parents of the target are climbed too: copying /a to /a/b/a starts at
// /a/b, reaches /a and returns true.
bool NMergeFiles::OntoItself(const QString& from, const QString& to)
{
    struct stat source, target;
    if (::lstat(Native(from).c_str(), &source) != 0) return false;
    const auto same = [&source](const struct stat& st) {
        return st.st_dev == source.st_dev && st.st_ino == source.st_ino;
    };
    if (::lstat(Native(to).c_str(), &target) == 0 && same(target)) return true;
    if (!S_ISDIR(source.st_mode)) return false;
    // The folder `to` lands in, as the disk resolves it, and each one above.
    QDir up(QFileInfo(QFileInfo(to).absolutePath()).canonicalFilePath());
    if (up.path().isEmpty() || !up.exists()) return false;
    for (;;) {
        struct stat st;
        if (::stat(Native(up.path()).c_str(), &st) == 0 && same(st)) return true;
        if (up.isRoot() || !up.cdUp()) return false;
    }
}

bool NMergeFiles::CopyOver(const QString& from, const QString& to, const QString& keepAt)
{
    if (OntoItself(from, to)) {
        // Nothing is copied: the copy would replace its own source, or grow without end.
        iErrno = EINVAL;
        iErrorPath = Native(to);
        iError = PLFormat(QStringLiteral("ontoItself"), {QFileInfo(from).fileName()});
        return false;
    }
    const std::string target = Native(to);
    // A hidden name beside the target that nothing else holds: the copy makes
    // its entry exclusively, so a name in use is only skipped.
    std::string copy;
    // Tries up to 17 names, attempts 0 to 16. Only EEXIST on the hidden name itself leads to
    // another; the same error deeper inside a folder ends the copy.
    for (int attempt = 0;; ++attempt) {
        char suffix[32];
        snprintf(suffix, sizeof suffix, ".merge-%08x", unsigned(iRandom()));
        copy = ParentOf(target) + "/" + suffix;
        if (CopyEntry(Native(from), copy)) break;
        if (iErrno == EEXIST && iErrorPath == copy && attempt < 16) continue;
        const int error = iErrno;
        const QString text = iError;
        // With EEXIST on the hidden name the entry there belongs to something else and must stay.
        // In the other cases it is this copy's own partial work, if it got that far.
        if (iErrorPath != copy || error != EEXIST) RemoveIfThere(copy);
        iErrno = error;
        iError = text;
        return false;
    }
    const auto drop = [&] {
        const int error = iErrno;
        const QString text = iError;
        RemoveEntry(copy);
        iErrno = error;
        iError = text;
        return false;
    };
    struct stat st;
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    // The old target is moved aside only after the copy is complete. If the final rename then
    // fails, the old entry is moved back and the error of the rename is the one reported.
    if (exists && !keepAt.isEmpty()) {
        const QString keptFolder = keepAt.left(keepAt.lastIndexOf(QLatin1Char('/')));
        if (!MakePath(keptFolder) || !Move(to, keepAt)) return drop();
        if (::rename(copy.c_str(), target.c_str()) != 0) {
            Fail(target, errno);
            const int error = iErrno;
            const QString text = iError;
            Move(keepAt, to);
            iErrno = error;
            iError = text;
            return drop();
        }
        return true;
    }
    if (::rename(copy.c_str(), target.c_str()) == 0) return true;
    // A folder or another kind in the way: swap the two, then drop the old one.
    if (!exists || ::renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        Fail(target, errno);
        return drop();
    }
    return RemoveEntry(copy);
}

void NMergeFiles::RemoveIfThere(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) RemoveEntry(path);
}

bool NMergeFiles::Move(const QString& from, const QString& to)
{
    const std::string source = Native(from), target = Native(to);
    if (RenameNoReplace(source, target) == 0) return true;
    int error = errno;
    if (error == EINVAL) {
        // No such flag on this volume: check, then rename.
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) return Fail(target, EEXIST);
        if (::rename(source.c_str(), target.c_str()) == 0) return true;
        error = errno;
    }
    // EXDEV means two volumes, where rename cannot work. The source is removed only after the
    // whole copy has succeeded; a failed Copy clears its own remains.
    if (error != EXDEV) return Fail(source, error);
    if (!Copy(from, to)) return false;
    return RemoveEntry(source);
}

bool NMergeFiles::Remove(const QString& path)
{
    return RemoveEntry(Native(path));
}

bool NMergeFiles::RemoveEntry(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Fail(path, errno);
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = ::opendir(path.c_str());
        if (!dir) return Fail(path, errno);
        bool ok = true;
        while (dirent* e = ::readdir(dir)) {
            if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
            // Goes on after a failure to remove as much as it can; the last failure is the one
            // left in iError.
            if (!RemoveEntry(path + "/" + e->d_name)) ok = false;
        }
        ::closedir(dir);
        if (!ok) return false;
        if (::rmdir(path.c_str()) != 0) return Fail(path, errno);
        return true;
    }
    if (::unlink(path.c_str()) != 0) return Fail(path, errno);
    return true;
}

bool NMergeFiles::MakePath(const QString& folder)
{
    const std::string path = Native(folder);
    // Starts at 1 to pass over a leading slash: "/c/m/sub" makes "/c", "/c/m" and "/c/m/sub" in
    // turn. EEXIST is accepted even for a file, so the stat below checks that the result is a
    // folder.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Fail(part, errno);
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return Fail(path, errno);
    if (!S_ISDIR(st.st_mode)) return Fail(path, ENOTDIR);
    return true;
}
