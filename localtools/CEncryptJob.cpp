/*
 * Chooses where the result of an encryption or decryption goes, then produces it there. OutputFor
 * works on names and looks at the disk only to see whether a folder exists; it changes nothing.
 * Process takes the chosen path, has CEncFile::Run fill a temporary file beside it, and then
 * carries out a chain of steps guarded by ok: mode, flush, close, clearing the old item, rename.
 * The first step that fails turns the later ones off and leads to the removal of the temporary
 * file.
 */
#include "CEncryptJob.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CEncFile.h"
#include "SafeRename.h"
#include "Trash.h"

namespace {

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The text must be longer than the tail, so a file named just ".enc" is not stripped to an
    // empty name.
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string Parent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a" has its slash at 0, where the plain substr would give an empty string instead of the
    // root.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    // lstat sees the link itself, so even a link that points nowhere counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

struct SFd {
    int fd = -1;
    ~SFd()
    {
        if (fd >= 0) close(fd);
    }
};

} // namespace

std::string CEncryptJob::StripExtension(const std::string& name)
{
    if (EndsWith(name, ".enc") || EndsWith(name, ".dec")) return name.substr(0, name.size() - 4);
    return name;
}

std::string CEncryptJob::OutputName(bool encrypt, const std::string& name)
{
    if (encrypt) return StripExtension(name) + ".enc";
    return EndsWith(name, ".enc") ? name.substr(0, name.size() - 4) : name + ".dec";
}

SEncOutput CEncryptJob::OutputFor(bool encrypt, const std::string& source, const std::string& text,
                                  bool overwrite, bool oneFile, const std::string& folder)
{
    SEncOutput out;
    // With folder "/d", the text "out" becomes "/d/out"; "/x/out" and an empty text stay as they
    // are.
    const std::string place =
        !text.empty() && text.find('/') == std::string::npos ? Join(folder, text) : text;
    const std::string sourceFolder = Parent(source);
    if (overwrite) {
        out.overwrite = true;
        // The output stays in the source's folder. With an empty field "/d/a.enc" becomes "/d/a";
        // otherwise the source's own name is kept.
        const std::string name = place.empty() ? StripExtension(NameOf(source)) : NameOf(source);
        out.path = Join(sourceFolder, name);
        return out;
    }
    if (place.empty()) {
        out.path = OutputName(encrypt, source);
    } else if (IsFolder(place)) {
        out.path = Join(place, NameOf(source));
    } else if (oneFile && IsFolder(Parent(place))) {
        // Accepted for a single source only, as several would all land on this one path.
        out.path = place;
    } else {
        out.skipLog = (oneFile ? "Invalid file path: " : "Folder doesn't exist: ") + place;
    }
    return out;
}

CEncryptJob::Result CEncryptJob::Process(bool encrypt, const std::string& source, const std::string& output,
                                         const std::string& password, const std::atomic<bool>* cancel,
                                         std::string* error)
{
    SFd in;
    in.fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in.fd < 0 || fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = source + ": " + (in.fd < 0 ? std::strerror(errno) : "not a file");
        return kFailed;
    }
    // The same folder means the same file system, which a rename needs. "/d/a.enc" gives
    // "/d/.a.enc.XXXXXX".
    std::string pattern = Join(Parent(output), "." + NameOf(output) + ".XXXXXX");
    // mkostemp writes the chosen name over the X's, so it needs a writable buffer with a closing
    // null; tempPath is copied only afterwards.
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    SFd out;
    out.fd = mkostemp(temp.data(), O_CLOEXEC);
    if (out.fd < 0) {
        if (error) *error = Parent(output) + ": " + std::strerror(errno);
        return kFailed;
    }
    const std::string tempPath(temp.data());
    const CEncFile::Result r = CEncFile::Run(encrypt, in.fd, out.fd, password, cancel, error);
    bool ok = r == CEncFile::kOk;
    // The temporary file starts as 0600 and takes on the source's mode once its data is complete,
    // without set-user-ID and set-group-ID: 04755 becomes 0755. The flush comes before the rename,
    // so the final name is not given to data still waiting to be written.
    if (ok && (fchmod(out.fd, st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) != 0 ||
               fsync(out.fd) != 0)) {
        if (error) *error = tempPath + ": " + std::strerror(errno);
        ok = false;
    }
    // Closed by hand because a late write error may show up only here; the -1 keeps SFd from
    // closing the number a second time.
    const int closed = close(out.fd);
    out.fd = -1;
    if (ok && closed != 0) {
        if (error) *error = tempPath + ": " + std::strerror(errno);
        ok = false;
    }
    if (ok && Exists(output) && !tarvo::foundation::MoveToTrash(output, error)) ok = false;
    if (ok) {
        // The error code is the return value here, not errno.
        const int failed = tarvo::foundation::RenameNoReplace(tempPath, output);
        if (failed != 0) {
            if (error) *error = output + ": " + std::strerror(failed);
            ok = false;
        }
    }
    if (!ok) unlink(tempPath.c_str());
    if (ok) return kOk;
    // r is kept apart from ok: a conversion that succeeded but failed in a later step ends as
    // kFailed.
    if (r == CEncFile::kBadPassword) return kBadPassword;
    return r == CEncFile::kCanceled ? kCanceled : kFailed;
}
