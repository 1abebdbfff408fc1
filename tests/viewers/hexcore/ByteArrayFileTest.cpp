// Byte arrays over real files: large sparse files, edits, files that shrink
// on disk, writing back, and letting go of a file before it is overwritten.
#include "CByteArray.h"
#include "CFileReference.h"
#include "CFileSlice.h"
#include "CMemorySlice.h"
#include "CProgressTracker.h"
#include "HexTestFiles.h"
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

std::shared_ptr<CFileReference> OpenOrFail(const std::string& path)
{
    CFileError error;
    auto file = CFileReference::Open(path, &error);
    EXPECT_TRUE(file) << error.message;
    return file;
}

CByteArray ArrayOfFile(const std::string& path)
{
    auto file = OpenOrFail(path);
    return file ? CByteArray(std::make_shared<CFileSlice>(file)) : CByteArray();
}

// Runs body where the folder refuses new files: as root, in a child process
// of the user nobody (the folder stays root's, the files are left writable);
// else with the folder made read-only.
void InFolderThatRefusesNewFiles(const HexTempFolder& folder, const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
        body();
        ::chmod(folder.Path().c_str(), 0755);
        return;
    }
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ASSERT_EQ(::chmod(entry.path().c_str(), 0666), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

bool SameBytesAsFile(const std::vector<uint8_t>& expected, const std::string& path)
{
    std::string written = std::filesystem::temp_directory_path().string() + "/tarvo-expected-XXXXXX";
    int fd = ::mkstemp(written.data());
    if (fd < 0) return false;
    ::close(fd);
    WriteWholeFile(written, expected);
    const std::string command = "cmp -s '" + written + "' '" + path + "'";
    bool same = std::system(command.c_str()) == 0;
    ::unlink(written.c_str());
    return same;
}

// The bytes of model after the same replacement.
void Replace(std::vector<uint8_t>& model, CByteRange range, const std::vector<uint8_t>& bytes)
{
    model.erase(model.begin() + long(range.location), model.begin() + long(range.End()));
    model.insert(model.begin() + long(range.location), bytes.begin(), bytes.end());
}

TEST(ByteArrayFileTest, SparseFileOfFiveGigabytesReadsAtItsEnd)
{
    HexTempFolder folder;
    std::string path = folder.File("sparse.bin");
    const uint64_t size = 5ull << 30;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    const char tail[] = "the last line";
    ASSERT_EQ(::pwrite(fd, tail, sizeof tail, off_t(size - sizeof tail)), ssize_t(sizeof tail));
    ::close(fd);

    CByteArray array = ArrayOfFile(path);
    ASSERT_EQ(array.Length(), size);
    std::vector<uint8_t> last = array.BytesInRange({size - 4096, 4096});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.data()) + 4096 - sizeof tail), tail);
    EXPECT_EQ(last[0], 0);

    // Offsets past 4 GiB stay exact through edits and searches.
    const uint8_t mark[] = {0xAB, 0xCD};
    ASSERT_TRUE(array.InsertBytes(mark, 2, {(4ull << 30) + 3, 0}));
    EXPECT_EQ(array.Length(), size + 2);
    EXPECT_EQ(array.BytesInRange({(4ull << 30) + 2, 4}), (std::vector<uint8_t>{0, 0xAB, 0xCD, 0}));
    CByteArray needle(std::make_shared<CMemorySlice>(std::vector<uint8_t>(tail, tail + 8)));
    EXPECT_EQ(array.IndexOfBytes(needle, {4ull << 30, array.Length() - (4ull << 30)}, false),
              size + 2 - sizeof tail);
}

// A save writes the data of a sparse file and leaves its holes unwritten:
// the same bytes, about the same room on disk, the holes where they were.
TEST(ByteArrayFileTest, SavedSparseFileKeepsItsHolesAndBytes)
{
    HexTempFolder folder;
    const std::string path = folder.File("sparse.bin");
    const uint64_t size = 24ull << 20, mib = 1 << 20;
    const HexIslands islands = {{0, PatternBytes(64 << 10, 1)},
                                {5 * mib, PatternBytes(mib, 2)},
                                {(12 * mib) - 4096, PatternBytes(8192, 3)}};
    WriteSparseFile(path, size, islands);
    const uint64_t before = AllocatedBytes(path);
    if (before >= size / 2) GTEST_SKIP() << "this file system does not keep holes";
    std::vector<uint8_t> model(size_t(size), 0);
    for (const auto& [at, bytes] : islands)
        std::copy(bytes.begin(), bytes.end(), model.begin() + long(at));

    CByteArray array = ArrayOfFile(path);
    const uint8_t changed = 0x5A;
    ASSERT_TRUE(array.InsertBytes(&changed, 1, {5 * mib + 7, 1})); // within the data
    model[5 * mib + 7] = changed;
    CFileError error;
    ASSERT_TRUE(array.WriteToFile(path, nullptr, &error)) << error.message;

    EXPECT_TRUE(SameBytesAsFile(model, path));
    EXPECT_LE(AllocatedBytes(path), before + 64 * 1024) << "before " << before;
    auto saved = OpenOrFail(path);
    ASSERT_TRUE(saved);
    EXPECT_GE(::lseek(saved->Descriptor(), 64 << 10, SEEK_DATA), off_t(5 * mib))
        << "the first hole was written";
    EXPECT_EQ(::lseek(saved->Descriptor(), 13 * mib, SEEK_DATA), -1) << "the closing hole was written";
}

TEST(ByteArrayFileTest, EditsOnAMegabyteFileGiveTheExpectedBytes)
{
    HexTempFolder folder;
    std::string path = folder.File("one.bin");
    std::vector<uint8_t> model = PatternBytes(1 << 20, 1);
    WriteWholeFile(path, model);
    CByteArray array = ArrayOfFile(path);

    struct Edit {
        CByteRange range;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Edit> edits = {
        {{0, 0}, {1, 2, 3}},                  // insert at the start
        {{1 << 19, 4}, {9, 9, 9, 9}},         // overwrite in the middle
        {{1000, 70000}, {}},                  // delete across many pages
        {{model.size() - 70000 + 3, 0}, {7}}, // append at the end
        {{500, 1}, PatternBytes(300000, 2)},  // a byte replaced by many
        {{123456, 300000}, {0x55}},           // many replaced by a byte
        {{0, 2}, {}},                         // delete at the start
    };
    for (const Edit& edit : edits) {
        ASSERT_TRUE(array.InsertBytes(edit.bytes.data(), edit.bytes.size(), edit.range));
        Replace(model, edit.range, edit.bytes);
        ASSERT_EQ(array.BytesInRange({0, array.Length()}), model);
    }

    // Written elsewhere, and over its own file (bytes moved: the file is
    // replaced, while the open reference still reads the old bytes).
    std::string copy = folder.File("copy.bin");
    CFileError error;
    ASSERT_TRUE(array.WriteToFile(copy, nullptr, &error)) << error.message;
    EXPECT_EQ(ReadWholeFile(copy), model);
    std::vector<uint8_t> old = ReadWholeFile(path);
    CByteArray before = ArrayOfFile(path);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_TRUE(array.RangesModifiedByWritingToFile(path).empty());
    ASSERT_TRUE(array.WriteToFile(path, nullptr, &error)) << error.message;
    EXPECT_EQ(ReadWholeFile(path), model);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(before.BytesInRange({0, before.Length()}), old);
    EXPECT_EQ(array.BytesInRange({0, array.Length()}), model);
}

// Where the folder refuses a new file, overwrites that leave every file byte
// at its offset write only what changed, into the same file (same inode),
// and cut a shortened tail.
TEST(ByteArrayFileTest, OverwritesAreWrittenInPlaceWhereNoNewFileCanBeMade)
{
    HexTempFolder folder;
    std::string path = folder.File("in-place.bin");
    std::vector<uint8_t> model = PatternBytes(1 << 20, 3);
    WriteWholeFile(path, model);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    InFolderThatRefusesNewFiles(folder, [&] {
        CByteArray array = ArrayOfFile(path);
        const std::vector<uint8_t> bytes = {1, 2, 3, 4};
        ASSERT_TRUE(array.InsertBytes(bytes.data(), 4, {100, 4}));
        ASSERT_TRUE(array.InsertBytes(bytes.data(), 4, {700000, 4}));
        ASSERT_TRUE(array.DeleteBytes({1000000, array.Length() - 1000000}));
        Replace(model, {100, 4}, bytes);
        Replace(model, {700000, 4}, bytes);
        model.resize(1000000);

        EXPECT_EQ(array.RangesModifiedByWritingToFile(path),
                  (std::vector<CByteRange>{{100, 4}, {700000, 4}, {1000000, (1 << 20) - 1000000}}));
        CProgressTracker tracker;
        CFileError error;
        ASSERT_TRUE(array.WriteToFile(path, &tracker, &error)) << error.message;
        EXPECT_EQ(tracker.MaxProgress(), 8u);
        EXPECT_EQ(ReadWholeFile(path), model);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);

        // Bytes moved within the file: written in place only once the
        // arrays reading the changed ranges let go of them.
        CByteArray moved = ArrayOfFile(path);
        ASSERT_TRUE(moved.DeleteBytes({0, 10}));
        std::vector<uint8_t> shifted(model.begin() + 10, model.end());
        EXPECT_FALSE(moved.WriteToFile(path, nullptr, &error));
        EXPECT_EQ(error.code, EBUSY);
        EXPECT_EQ(ReadWholeFile(path), model);
        std::vector<CByteRange> ranges = moved.RangesModifiedByWritingToFile(path);
        ASSERT_TRUE(moved.ClearDependenciesOnRangesOfFile(ranges, *OpenOrFail(path)));
        ASSERT_TRUE(moved.WriteToFile(path, nullptr, &error)) << error.message;
        EXPECT_TRUE(SameBytesAsFile(shifted, path));
    });
}

// A save writes a new file and renames it over the old one: arrays that
// still read the old file keep their bytes with nothing to clear, the mode
// stays, a link stays a link to the saved file, and a failed write leaves the
// file as it was.
TEST(ByteArrayFileTest, SavesReplaceTheFileAndReadersKeepTheOldBytes)
{
    HexTempFolder folder;
    std::string path = folder.File("replaced.bin"), link = folder.File("link.bin");
    std::vector<uint8_t> original = PatternBytes(3 << 20, 8);
    WriteWholeFile(path, original);
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_EQ(::symlink("replaced.bin", link.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    CByteArray saving = ArrayOfFile(link), other = ArrayOfFile(path);
    const uint8_t byte = 0xA5;
    ASSERT_TRUE(saving.InsertBytes(&byte, 1, {(2 << 20) + 7, 1}));
    std::vector<uint8_t> expected = original;
    expected[(2 << 20) + 7] = byte;

    EXPECT_TRUE(saving.RangesModifiedByWritingToFile(link).empty());
    CProgressTracker tracker;
    CFileError error;
    saving.IncrementChangeLock();
    ASSERT_TRUE(saving.WriteToFile(link, &tracker, &error)) << error.message;
    saving.DecrementChangeLock();
    EXPECT_EQ(tracker.CurrentProgress(), 3u << 20);
    EXPECT_TRUE(SameBytesAsFile(expected, path));
    EXPECT_EQ(other.BytesInRange({0, other.Length()}), original);
    EXPECT_EQ(saving.BytesInRange({0, saving.Length()}), expected);
    struct stat after {
    }, linkInfo{};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(::lstat(link.c_str(), &linkInfo), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_TRUE(S_ISLNK(linkInfo.st_mode));

    // A new file takes the umask's mode.
    std::string fresh = folder.File("fresh.bin");
    mode_t mask = ::umask(027);
    ASSERT_TRUE(other.WriteToFile(fresh, nullptr, &error)) << error.message;
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_TRUE(SameBytesAsFile(original, fresh));

    // The new file shrinks under a reader: its write fails, the file stays.
    CByteArray shrinking = ArrayOfFile(fresh);
    ASSERT_EQ(::truncate(fresh.c_str(), 1 << 20), 0);
    std::vector<uint8_t> shortened(original.begin(), original.begin() + (1 << 20));
    EXPECT_FALSE(shrinking.WriteToFile(path, nullptr, &error));
    EXPECT_EQ(error.code, EIO);
    EXPECT_TRUE(SameBytesAsFile(expected, path));
    size_t names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names += entry.path().filename().string().front() == '.' ? 100 : 1;
    EXPECT_EQ(names, 3u); // no temporary file is left
}

// Written in place, another array that reads the file lets go of the ranges
// to be written and keeps its bytes; without that it would read the new ones.
TEST(ByteArrayFileTest, DependenciesAreClearedBeforeAnOverwriteInPlace)
{
    HexTempFolder folder;
    std::string path = folder.File("shared.bin");
    std::vector<uint8_t> original = PatternBytes(200000, 4);
    WriteWholeFile(path, original);
    InFolderThatRefusesNewFiles(folder, [&] {
        auto file = OpenOrFail(path);
        CByteArray saving(std::make_shared<CFileSlice>(file));
        CByteArray other(std::make_shared<CFileSlice>(file));
        CByteArray untouched(std::make_shared<CFileSlice>(file));
        const uint8_t bytes[] = {0xEE, 0xEE};
        ASSERT_TRUE(saving.InsertBytes(bytes, 2, {150000, 2}));

        std::vector<CByteRange> ranges = saving.RangesModifiedByWritingToFile(path);
        ASSERT_EQ(ranges, (std::vector<CByteRange>{{150000, 2}}));
        EXPECT_TRUE(other.DependsOnFile(*file, ranges));
        ASSERT_TRUE(other.ClearDependenciesOnRangesOfFile(ranges, *file));
        EXPECT_FALSE(other.DependsOnFile(*file, ranges));
        EXPECT_TRUE(other.DependsOnFile(*file, {{0, 150000}})); // the rest still reads the file
        EXPECT_EQ(other.SliceCount(), 3u);

        saving.IncrementChangeLock();
        ASSERT_TRUE(saving.WriteToFile(path));
        saving.DecrementChangeLock();
        EXPECT_EQ(other.BytesInRange({0, other.Length()}), original);
        EXPECT_EQ(untouched.BytesInRange({150000, 2}), (std::vector<uint8_t>{0xEE, 0xEE}));
    });
}

// A file that shrinks on disk: the missing bytes read as unreadable zeros,
// never as old memory, and saving them fails instead of writing zeros.
TEST(ByteArrayFileTest, FileThatShrankReadsAsUnreadable)
{
    HexTempFolder folder;
    std::string path = folder.File("shrinks.bin");
    std::vector<uint8_t> model = PatternBytes(1 << 20, 5);
    WriteWholeFile(path, model);
    CByteArray array = ArrayOfFile(path);
    std::vector<uint8_t> seen = array.BytesInRange({290000, 20000}); // read once before
    ASSERT_EQ(::truncate(path.c_str(), 300000), 0);
    const uint8_t mark = 0x77;
    ASSERT_TRUE(array.InsertBytes(&mark, 1, {400000, 0}));

    struct Case {
        CByteRange read;
        std::vector<CByteRange> unreadable;
    };
    const std::vector<Case> cases = {
        {{0, 1000}, {}},
        {{299000, 2000}, {{300000, 1000}}},
        {{350000, 100}, {{350000, 100}}},
        {{399990, 20}, {{399990, 10}, {400001, 9}}}, // the inserted byte reads
        {{(1 << 20) - 100, 101}, {{(1 << 20) - 100, 101}}},
    };
    for (const Case& c : cases) {
        std::vector<CByteRange> unreadable;
        std::vector<uint8_t> bytes = array.BytesInRange(c.read, &unreadable);
        EXPECT_EQ(unreadable, c.unreadable) << c.read.location;
        for (uint64_t i = 0; i < c.read.length; ++i) {
            uint64_t at = c.read.location + i;
            uint8_t expected = at == 400000 ? mark : at < 300000 ? model[at] : 0;
            ASSERT_EQ(bytes[i], expected) << at;
        }
    }
    EXPECT_EQ(seen, std::vector<uint8_t>(model.begin() + 290000, model.begin() + 310000));

    CFileError error;
    EXPECT_FALSE(array.WriteToFile(folder.File("saved.bin"), nullptr, &error));
    EXPECT_EQ(error.code, EIO);
}

// A slice that asks for a cancel when it is first read, as a user would
// while a long write runs.
class CancellingSlice : public CByteSlice {
public:
    CancellingSlice(CProgressTracker& tracker, uint64_t length) : iTracker(tracker), iLength(length) {}
    uint64_t Length() const override { return iLength; }
    void CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>*) const override
    {
        iTracker.RequestCancel();
        std::fill(dst, dst + range.length, 0x5A);
    }
    CSliceRef Subslice(CByteRange range) const override
    {
        return std::make_shared<CancellingSlice>(iTracker, range.length);
    }

private:
    CProgressTracker& iTracker;
    uint64_t iLength;
};

// A cancel stops a long write part-way, and a file that was to be replaced
// is left as it was.
TEST(ByteArrayFileTest, CancelStopsALongWrite)
{
    HexTempFolder folder;
    std::string path = folder.File("large.bin");
    std::vector<uint8_t> original = PatternBytes(3 << 20, 6);
    WriteWholeFile(path, original);
    CByteArray array = ArrayOfFile(path);
    CProgressTracker tracker;
    const uint8_t byte = 1;
    ASSERT_TRUE(array.InsertBytes(&byte, 1, {0, 0})); // moves every byte: a replacing write
    ASSERT_TRUE(array.InsertByteSlice(std::make_shared<CancellingSlice>(tracker, 64 << 20), {2 << 20, 0}));

    CFileError error;
    EXPECT_FALSE(array.WriteToFile(path, &tracker, &error));
    EXPECT_EQ(error.code, ECANCELED);
    EXPECT_EQ(tracker.MaxProgress(), (67u << 20) + 1);
    EXPECT_LE(tracker.CurrentProgress(), (3u << 20) + 1);
    EXPECT_EQ(ReadWholeFile(path), original);
    // Only the file itself remains: the temporary file is removed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"large.bin"});
}

} // namespace

// A cancelled save of a 1 GiB file leaves the file as it was: same inode,
// length, time and bytes, and no temporary file.
TEST(ByteArrayFileTest, CancelledSaveOfAGigabyteLeavesTheFile)
{
    HexTempFolder folder;
    std::string path = folder.File("gigabyte.bin");
    const uint64_t size = 1ull << 30;
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "tail", 4, off_t(size - 4)), 4);
        ::close(fd);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    CByteArray array = ArrayOfFile(path);
    CProgressTracker tracker;
    const uint8_t byte = 1;
    ASSERT_TRUE(array.InsertBytes(&byte, 1, {3, 1}));
    ASSERT_TRUE(array.InsertByteSlice(std::make_shared<CancellingSlice>(tracker, 1 << 20), {size / 2, 0}));

    CFileError error;
    EXPECT_FALSE(array.WriteToFile(path, &tracker, &error));
    EXPECT_EQ(error.code, ECANCELED);
    EXPECT_LT(tracker.CurrentProgress(), size);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(uint64_t(after.st_size), size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    CByteArray reread = ArrayOfFile(path);
    EXPECT_EQ(reread.BytesInRange({0, 4}), (std::vector<uint8_t>{'h', 'e', 'a', 'd'}));
    EXPECT_EQ(reread.BytesInRange({size - 4, 4}), (std::vector<uint8_t>{'t', 'a', 'i', 'l'}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"gigabyte.bin"});
}
