// CByteArray and files: dependencies on a file's bytes, and writing.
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

// How the bytes reach a file: whole into a new or unrelated file, only the
// changed ranges of a file that keeps its bytes at their offsets, or whole
// through a temporary file that then takes the file's name.
enum class EWriteKind { Whole, InPlace, Replace };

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
    if (::stat(path.c_str(), &info) != 0) return {};
    uint64_t oldLength = uint64_t(info.st_size), length = Length();
    bool depends = false, inPlace = true;
    std::vector<CByteRange> changed;
    ForEachSlice([&](const CByteSlice& slice, uint64_t offset) {
        bool own = IsFromFile(slice, info.st_dev, info.st_ino);
        depends = depends || own;
        if (own && (slice.SourceOffset() != offset || offset + slice.Length() > oldLength)) inPlace = false;
        if (!own && offset < oldLength)
            changed.push_back(CByteRange{offset, slice.Length()}.Intersection({0, oldLength}));
        return true;
    });
    if (!depends) return Normalised({{0, oldLength}});
    // A replaced file keeps its old bytes under its old inode, which open
    // references still read.
    if (!inPlace) return {};
    if (length < oldLength) changed.push_back({length, oldLength - length});
    return Normalised(changed);
}

bool CByteArray::WriteToFile(const std::string& path, CProgressTracker* tracker, CFileError* error) const
{
    EWriteKind kind = EWriteKind::Whole;
    std::string target = path;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        bool depends = false, inPlace = true;
        ForEachSlice([&](const CByteSlice& slice, uint64_t offset) {
            if (!IsFromFile(slice, info.st_dev, info.st_ino)) return true;
            depends = true;
            inPlace = inPlace && slice.SourceOffset() == offset &&
                      offset + slice.Length() <= uint64_t(info.st_size);
            return true;
        });
        if (depends) kind = inPlace ? EWriteKind::InPlace : EWriteKind::Replace;
        if (kind == EWriteKind::Replace) {
            // Through a link the file itself is replaced, not the link.
            char* real = ::realpath(path.c_str(), nullptr);
            if (real == nullptr) return Fail(error, errno, path, "resolve");
            target = real;
            std::free(real);
        }
    }

    std::string temporary;
    CFd fd;
    if (kind == EWriteKind::Replace) {
        size_t slash = target.rfind('/');
        std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        temporary = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." + name + ".XXXXXX";
        std::vector<char> pattern(temporary.begin(), temporary.end());
        pattern.push_back('\0');
        int made = ::mkstemp(pattern.data());
        if (made < 0) return Fail(error, errno, path, "create a temporary file");
        temporary = pattern.data();
        fd = CFd(made);
        ::fchmod(made, info.st_mode & 07777);
        if (::fchown(made, info.st_uid, info.st_gid) != 0) {
            // Keeping the owner needs rights the user may not have.
        }
    } else {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (kind == EWriteKind::Whole ? O_TRUNC : 0);
        fd = CFd(::open(path.c_str(), flags, 0666));
        if (fd.Get() < 0) return Fail(error, errno, path, "open");
    }
    auto abandon = [&](int code, const char* what) {
        fd.Close();
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return Fail(error, code, path, what);
    };

    // The slices to write: all, or in place only those not already there.
    std::vector<std::pair<CSliceRef, uint64_t>> parts;
    uint64_t total = 0;
    ForEachSlice([&](const CByteSlice& slice, uint64_t offset) {
        if (kind == EWriteKind::InPlace && IsFromFile(slice, info.st_dev, info.st_ino)) return true;
        parts.emplace_back(slice.Subslice({0, slice.Length()}), offset);
        total += slice.Length();
        return true;
    });
    if (tracker != nullptr) tracker->SetMaxProgress(total);
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(std::max<uint64_t>(total, 1), kChunk)));
    for (const auto& [slice, offset] : parts) {
        for (uint64_t done = 0; done < slice->Length();) {
            if (tracker != nullptr && tracker->CancelRequested()) return abandon(ECANCELED, "write");
            uint64_t length = std::min<uint64_t>(slice->Length() - done, kChunk);
            std::vector<CByteRange> unreadable;
            slice->CopyBytes(buffer.data(), {done, length}, &unreadable);
            if (!unreadable.empty()) return abandon(EIO, "read the bytes to write");
            if (!WriteAll(fd.Get(), buffer.data(), length, offset + done)) return abandon(errno, "write");
            done += length;
            if (tracker != nullptr) tracker->AddProgress(length);
        }
    }
    if (::ftruncate(fd.Get(), off_t(Length())) != 0) return abandon(errno, "set the length");
    if (::fsync(fd.Get()) != 0) return abandon(errno, "write");
    if (fd.Close() != 0) return abandon(errno, "close");
    if (!temporary.empty() && ::rename(temporary.c_str(), target.c_str()) != 0)
        return abandon(errno, "replace");
    return true;
}
