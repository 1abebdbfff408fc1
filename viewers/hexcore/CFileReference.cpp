/*
 * Hands out shared file references through a process-wide registry keyed by device and inode, so
 * two paths to one file meet in one object. A file has to be opened before its key is known,
 * because fstat on the descriptor supplies it; a duplicate descriptor is then closed again. When
 * the last holder lets go, the deleter clears the registry entry and the destructor closes the
 * descriptor.
 */
#include "CFileReference.h"
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The live references by (device, inode), so that a file has one descriptor.
struct Registry {
    std::mutex mutex;
    // Weak pointers, so that the registry alone keeps no file open.
    std::map<std::pair<dev_t, ino_t>, std::weak_ptr<CFileReference>> references;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

void Fail(CFileError* error, int code, const std::string& path)
{
    if (error != nullptr) error->Set(code, path + ": " + std::strerror(code));
}

} // namespace

CFileReference::CFileReference(int fd, std::string path, dev_t device, ino_t inode, bool needsPrivileges)
    : iFd(fd), iPath(std::move(path)), iDevice(device), iInode(inode), iNeedsPrivileges(needsPrivileges)
{
}

CFileReference::~CFileReference()
{
    ::close(iFd);
}

std::shared_ptr<CFileReference> CFileReference::Open(const std::string& path, CFileError* error)
{
    // O_NONBLOCK: a FIFO must not hang the open; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        Fail(error, errno, path);
        return nullptr;
    }
    struct stat info {};
    // The error is saved in code because the close below may overwrite errno.
    int code = 0;
    if (::fstat(fd, &info) != 0)
        code = errno;
    else if (!S_ISREG(info.st_mode))
        code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (code != 0) {
        ::close(fd);
        Fail(error, code, path);
        return nullptr;
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto key = std::make_pair(info.st_dev, info.st_ino);
    // The lookup adds an empty entry for a new key; its lock() gives null and the entry is filled
    // further down. An existing reference keeps the path it was first opened with.
    if (auto existing = registry.references[key].lock()) {
        ::close(fd);
        return existing;
    }
    // Only a refusal for lack of rights counts; a read-only file system fails with EROFS and
    // leaves this false.
    bool needsPrivileges = ::access(path.c_str(), W_OK) != 0 && errno == EACCES;
    std::shared_ptr<CFileReference> reference(
        new CFileReference(fd, path, info.st_dev, info.st_ino, needsPrivileges), [](CFileReference* gone) {
            Registry& registry = TheRegistry();
            {
                std::lock_guard<std::mutex> lock(registry.mutex);
                auto found = registry.references.find({gone->iDevice, gone->iInode});
                // Between the last release and this lock another thread may have opened the file
                // and stored a live reference under the same key; only an expired entry may go.
                // The descriptor is still open at this point, so the inode number cannot pass to a
                // new file before the entry is cleared.
                if (found != registry.references.end() && found->second.expired())
                    registry.references.erase(found);
            }
            delete gone;
        });
    registry.references[key] = reference;
    return reference;
}

uint64_t CFileReference::Length() const
{
    struct stat info {};
    // A failed fstat counts as length 0.
    return ::fstat(iFd, &info) == 0 ? uint64_t(info.st_size) : 0;
}

uint64_t CFileReference::Read(uint8_t* dst, uint64_t offset, uint64_t length) const
{
    uint64_t done = 0;
    while (done < length) {
        uint64_t want = length - done;
        // One pread may transfer less than asked, so large reads go in steps of at most 1 GiB and
        // the loop continues from what arrived.
        if (want > (1u << 30)) want = 1u << 30;
        ssize_t got = ::pread(iFd, dst + done, size_t(want), off_t(offset + done));
        // A signal before any byte arrived is no failure: the same piece is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += uint64_t(got);
    }
    return done;
}

// SEEK_DATA and SEEK_HOLE move the descriptor's own position, which nothing
// here reads (every read is a pread), so threads may ask at once.
uint64_t CFileReference::DataFrom(uint64_t offset) const
{
    off_t data = ::lseek(iFd, off_t(offset), SEEK_DATA);
    if (data >= 0) return uint64_t(data);
    // ENXIO: no data from offset on; within the file that is a closing hole.
    uint64_t length = Length();
    // ENXIO also comes for an offset at or past the end, which the comparison with length tells
    // apart. In a 100-byte file that ends in a hole from 60 on, offset 70 gives 100, while offset
    // 120 gives 120.
    return errno == ENXIO && offset < length ? length : offset;
}

uint64_t CFileReference::HoleFrom(uint64_t offset) const
{
    off_t hole = ::lseek(iFd, off_t(offset), SEEK_HOLE);
    return hole >= 0 ? uint64_t(hole) : UINT64_MAX;
}
