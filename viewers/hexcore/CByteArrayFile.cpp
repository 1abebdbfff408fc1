// CByteArray and files: dependencies on a file's bytes, and writing. A write
// makes a new file beside the old one and renames it over the old name, so
// that arrays and undo steps still reading the old file keep its old inode;
// only a folder that refuses new files is written in place.
#include "CByteArray.h"
#include "CFileReference.h"
#include "CMemorySlice.h"
#include "CPieceTree.h"
#include "CProgressTracker.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint64_t kChunk = 1 << 20;
// File bytes go from file to file in larger steps.
constexpr uint64_t kCopyChunk = 16 << 20;

// Sorted, joined ranges.
std::vector<CByteRange> Normalised(std::vector<CByteRange> ranges)
{
    std::erase_if(ranges, [](CByteRange range) { return range.length == 0; });
    std::sort(ranges.begin(), ranges.end(),
              [](CByteRange a, CByteRange b) { return a.location < b.location; });
    std::vector<CByteRange> joined;
    for (CByteRange range : ranges) {
        if (!joined.empty() && range.location <= joined.back().End()) {
            uint64_t end = std::max(joined.back().End(), range.End());
            joined.back().length = end - joined.back().location;
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

bool IsFromFile(const CByteSlice& slice, dev_t device, ino_t inode)
{
    const std::shared_ptr<CFileReference>* file = slice.SourceFile();
    return file != nullptr && (*file)->IsSameFile(device, inode);
}

class CFd {
public:
    explicit CFd(int fd = -1) : iFd(fd) {}
    ~CFd()
    {
        if (iFd >= 0) ::close(iFd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    CFd& operator=(CFd&& other) noexcept
    {
        std::swap(iFd, other.iFd);
        return *this;
    }
    int Get() const { return iFd; }
    int Close() { return iFd >= 0 ? ::close(std::exchange(iFd, -1)) : 0; }

private:
    int iFd;
};

bool Fail(CFileError* error, int code, const std::string& path, const char* what)
{
    if (error != nullptr) error->Set(code, path + ": " + what + ": " + std::strerror(code));
    return false;
}

bool WriteAll(int fd, const uint8_t* bytes, uint64_t length, uint64_t at)
{
    while (length > 0) {
        ssize_t done = ::pwrite(fd, bytes, size_t(std::min<uint64_t>(length, kChunk)), off_t(at));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        length -= uint64_t(done);
        at += uint64_t(done);
    }
    return true;
}

// The folder part of path, "." for a bare name.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file is written in place only where a new file beside it could not keep
// its place: a folder that refuses new files, or an owner that a new file
// could not keep.
bool WritesInPlace(const std::string& path, const struct stat& info)
{
    if (::access(FolderOf(path).c_str(), W_OK | X_OK) != 0) return true;
    return ::geteuid() != 0 && info.st_uid != ::geteuid();
}

// A new file ".name.XXXXXX" in the folder of path, mode 0600.
int MakeTemporaryBeside(const std::string& path, std::string* temporary)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." + name + ".XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0) *temporary = pattern;
    return fd;
}

// The process's umask, read without changing it.
mode_t CurrentUmask()
{
    CFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char text[4096];
    ssize_t got = status.Get() >= 0 ? ::read(status.Get(), text, sizeof text - 1) : -1;
    if (got > 0) {
        text[got] = '\0';
        if (const char* line = std::strstr(text, "Umask:")) return mode_t(std::strtoul(line + 6, nullptr, 8));
    }
    return 022;
}

void SyncFolderOf(const std::string& path)
{
    CFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) ::fsync(folder.Get());
}

// Writes part of a slice at at in fd: file bytes straight from file to file
// (copy_file_range), others through buffer. With keepHoles (fd is a new
// file, 0 wherever nothing is written) a hole of the source file is passed
// over, so that it stays a hole. Answers the bytes written or passed over; 0
// with code set on failure (EIO for bytes that cannot be read).
uint64_t CopySlicePart(const CByteSlice& slice, uint64_t from, int fd, uint64_t at, bool keepHoles,
                       std::vector<uint8_t>& buffer, int* code)
{
    uint64_t length = std::min<uint64_t>(slice.Length() - from, kChunk);
    if (const std::shared_ptr<CFileReference>* file = slice.SourceFile()) {
        const uint64_t source = slice.SourceOffset() + from, left = slice.Length() - from;
        uint64_t bigger = std::min<uint64_t>(left, kCopyChunk);
        if (keepHoles) {
            uint64_t data = (*file)->DataFrom(source);
            if (data > source) return std::min(data - source, left);
            // Up to the next hole only: a copy reads a hole as written zeros.
            bigger = std::clamp<uint64_t>((*file)->HoleFrom(source) - source, 1, bigger);
        }
        loff_t in = loff_t(source), out = loff_t(at);
        ssize_t done = ::copy_file_range((*file)->Descriptor(), &in, fd, &out, size_t(bigger), 0);
        if (done > 0) return uint64_t(done);
        if (done == 0) return *code = EIO, 0; // the file shrank
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return *code = errno, 0;
        length = std::min(length, bigger);
    }
    buffer.resize(size_t(kChunk));
    std::vector<CByteRange> unreadable;
    slice.CopyBytes(buffer.data(), {from, length}, &unreadable);
    if (!unreadable.empty()) return *code = EIO, 0;
    if (!WriteAll(fd, buffer.data(), length, at)) return *code = errno, 0;
    return length;
}

} // namespace

bool CByteArray::DependsOnFile(const CFileReference& file, const std::vector<CByteRange>& fileRanges) const
{
    std::vector<CByteRange> ranges = Normalised(fileRanges);
    bool depends = false;
    ForEachSlice([&](const CByteSlice& slice, uint64_t) {
        if (!IsFromFile(slice, file.Device(), file.Inode())) return true;
        CByteRange source{slice.SourceOffset(), slice.Length()};
        for (CByteRange range : ranges)
            if (source.Intersection(range).length > 0) depends = true;
        return !depends;
    });
    return depends;
}

bool CByteArray::ClearDependenciesOnRangesOfFile(const std::vector<CByteRange>& fileRanges,
                                                 const CFileReference& file)
{
    if (!DependsOnFile(file, fileRanges)) return true;
    std::vector<CByteRange> ranges = Normalised(fileRanges);
    NodeRef rebuilt;
    bool ok = true;
    ForEachSlice([&](const CByteSlice& slice, uint64_t) {
        CSliceRef whole = slice.Subslice({0, slice.Length()});
        if (!IsFromFile(slice, file.Device(), file.Inode())) {
            rebuilt = CPieceTree::Join(rebuilt, CPieceTree::Leaf(whole));
            return true;
        }
        // Cut the slice at the ranges' edges; the parts inside go to memory.
        uint64_t source = slice.SourceOffset(), at = 0;
        for (CByteRange range : ranges) {
            CByteRange overlap = range.Intersection({source, slice.Length()});
            if (overlap.length == 0) continue;
            uint64_t start = overlap.location - source;
            rebuilt = CPieceTree::Join(rebuilt, CPieceTree::Leaf(slice.Subslice({at, start - at})));
            try {
                std::vector<uint8_t> bytes(size_t(overlap.length));
                std::vector<CByteRange> unreadable;
                slice.CopyBytes(bytes.data(), {start, overlap.length}, &unreadable);
                if (!unreadable.empty()) return ok = false;
                rebuilt = CPieceTree::Join(
                    rebuilt, CPieceTree::Leaf(std::make_shared<const CMemorySlice>(std::move(bytes))));
            } catch (const std::bad_alloc&) {
                return ok = false;
            }
            at = start + overlap.length;
        }
        rebuilt = CPieceTree::Join(rebuilt, CPieceTree::Leaf(slice.Subslice({at, slice.Length() - at})));
        return true;
    });
    if (ok) iRoot.store(rebuilt);
    return ok;
}

std::vector<CByteRange> CByteArray::RangesModifiedByWritingToFile(const std::string& path) const
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !WritesInPlace(path, info)) return {};
    // A replaced file keeps its old bytes under its old inode, which open
    // references still read; in place, every byte not already there changes.
    uint64_t oldLength = uint64_t(info.st_size), length = Length();
    std::vector<CByteRange> changed;
    ForEachSlice([&](const CByteSlice& slice, uint64_t offset) {
        bool there = IsFromFile(slice, info.st_dev, info.st_ino) && slice.SourceOffset() == offset;
        if (!there && offset < oldLength)
            changed.push_back(CByteRange{offset, slice.Length()}.Intersection({0, oldLength}));
        return true;
    });
    if (length < oldLength) changed.push_back({length, oldLength - length});
    return Normalised(changed);
}

bool CByteArray::WriteToFile(const std::string& path, CProgressTracker* tracker, CFileError* error) const
{
    // Through a link the target is written, and stays the link's target.
    std::string target = path;
    struct stat info {};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr) return Fail(error, errno, path, "resolve");
        target = real;
        std::free(real);
    }

    CFd fd;
    std::string temporary;
    bool inPlace = exists && WritesInPlace(target, info);
    if (!inPlace) {
        int made = MakeTemporaryBeside(target, &temporary);
        if (made < 0 && exists && (errno == EACCES || errno == EPERM)) {
            inPlace = true;
        } else if (made < 0) {
            return Fail(error, errno, path, "create a temporary file");
        } else {
            fd = CFd(made);
            if (::fchmod(made, exists ? info.st_mode & 07777 : 0666 & ~CurrentUmask()) != 0 ||
                (exists && ::fchown(made, info.st_uid, info.st_gid) != 0 &&
                 ::fchown(made, info.st_uid, gid_t(-1)) != 0)) {
                ::unlink(temporary.c_str());
                return Fail(error, errno, path, "keep the mode and owner");
            }
        }
    }
    if (inPlace) {
        fd = CFd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.Get() < 0) return Fail(error, errno, path, "open");
    }
    auto abandon = [&](int code, const char* what) {
        fd.Close();
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return Fail(error, code, path, what);
    };

    // The slices to write: all, or in place only those not already there;
    // in place no slice may still read a range that the write changes.
    std::vector<CByteRange> changed =
        inPlace ? RangesModifiedByWritingToFile(target) : std::vector<CByteRange>{};
    std::vector<std::pair<CSliceRef, uint64_t>> parts;
    uint64_t total = 0;
    bool overlaps = false;
    ForEachSlice([&](const CByteSlice& slice, uint64_t offset) {
        bool own = inPlace && IsFromFile(slice, info.st_dev, info.st_ino);
        if (own && slice.SourceOffset() == offset) return true;
        if (own)
            for (CByteRange range : changed)
                overlaps = overlaps || range.Intersection({slice.SourceOffset(), slice.Length()}).length > 0;
        parts.emplace_back(slice.Subslice({0, slice.Length()}), offset);
        total += slice.Length();
        return true;
    });
    if (overlaps) return abandon(EBUSY, "write over bytes that are still to be read");
    if (tracker != nullptr) tracker->SetMaxProgress(total);
    std::vector<uint8_t> buffer;
    for (const auto& [slice, offset] : parts) {
        for (uint64_t done = 0; done < slice->Length();) {
            if (tracker != nullptr && tracker->CancelRequested()) return abandon(ECANCELED, "write");
            int code = 0;
            uint64_t length = CopySlicePart(*slice, done, fd.Get(), offset + done, !inPlace, buffer, &code);
            if (length == 0) return abandon(code, code == EIO ? "read the bytes to write" : "write");
            done += length;
            if (tracker != nullptr) tracker->AddProgress(length);
        }
    }
    if (::ftruncate(fd.Get(), off_t(Length())) != 0) return abandon(errno, "set the length");
    if (::fsync(fd.Get()) != 0) return abandon(errno, "write");
    if (fd.Close() != 0) return abandon(errno, "close");
    if (!temporary.empty()) {
        if (::rename(temporary.c_str(), target.c_str()) != 0) return abandon(errno, "replace");
        SyncFolderOf(target);
    }
    return true;
}
