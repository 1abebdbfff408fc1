// File references (identity, refusals, privileges) and the chunked search.
#include "CByteArray.h"
#include "CFileReference.h"
#include "CFileSlice.h"
#include "CMemorySlice.h"
#include "CProgressTracker.h"
#include "CRandomDataSlice.h"
#include "HexTestFiles.h"
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

TEST(FileReferenceTest, OneReferencePerFile)
{
    HexTempFolder folder;
    std::string path = folder.File("a.bin");
    WriteWholeFile(path, PatternBytes(100, 1));
    ASSERT_EQ(::link(path.c_str(), folder.File("b.bin").c_str()), 0);
    auto first = CFileReference::Open(path);
    auto second = CFileReference::Open(folder.File("b.bin")); // the same inode
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->Length(), 100u);
    EXPECT_FALSE(first->NeedsPrivileges());
    first.reset();
    second.reset();
    // Once gone, a new open makes a new reference that reads the file as it is.
    WriteWholeFile(path, PatternBytes(50, 2));
    auto again = CFileReference::Open(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Length(), 50u);
}

TEST(FileReferenceTest, WhatCannotBeOpenedIsRefused)
{
    HexTempFolder folder;
    std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int code;
    };
    for (const Case& c :
         {Case{folder.File("missing"), ENOENT}, Case{folder.Path(), EISDIR}, Case{fifo, EINVAL}}) {
        CFileError error;
        EXPECT_FALSE(CFileReference::Open(c.path, &error)) << c.path;
        EXPECT_EQ(error.code, c.code) << c.path;
        EXPECT_NE(error.message.find(c.path), std::string::npos) << error.message;
    }
}

// A file that the user may read but not write needs privileges to save.
// Checked as an unprivileged user (a child that drops root when run as root).
TEST(FileReferenceTest, ReadOnlyFileNeedsPrivileges)
{
    HexTempFolder folder;
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    std::string path = folder.File("locked.bin");
    WriteWholeFile(path, PatternBytes(10, 1));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        auto file = CFileReference::Open(path);
        ::_exit(!file ? 3 : file->NeedsPrivileges() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

CByteArray Needle(const std::vector<uint8_t>& bytes)
{
    return CByteArray(std::make_shared<CMemorySlice>(bytes));
}

// Matches in many slices, across the search's 1 MiB windows, at the edges of
// the range searched.
TEST(ByteArraySearchTest, FindsFirstAndLastMatches)
{
    const uint64_t size = 3 << 20;
    CByteArray hay(std::make_shared<CRandomDataSlice>(9, size));
    const std::vector<uint8_t> pattern = {0xF0, 0x0D, 0xCA, 0xFE, 0x42};
    // Marks across window edges in both directions, and one at each end.
    const uint64_t marks[] = {0, (1 << 20) - 2, (2 << 20) + 1, size - 5};
    for (uint64_t at : marks)
        ASSERT_TRUE(hay.InsertBytes(pattern.data(), pattern.size(), {at, 5}));
    CByteArray needle = Needle(pattern);
    struct Case {
        CByteRange range;
        bool forwards;
        uint64_t expected;
    };
    const Case cases[] = {
        {{0, size}, true, 0},
        {{1, size - 1}, true, (1 << 20) - 2},
        {{0, size}, false, size - 5},
        {{0, size - 1}, false, (2 << 20) + 1},
        {{0, (2 << 20) + 5}, false, (1 << 20) - 2}, // the later match ends past the range
        {{(1 << 20) - 1, (1 << 20) + 7}, true, (2 << 20) + 1},
        {{(1 << 20) - 1, (1 << 20) + 6}, true, CByteArray::kNotFound}, // one byte short
        {{1, (1 << 20) - 2}, true, CByteArray::kNotFound},
        {{0, 4}, true, CByteArray::kNotFound}, // shorter than the needle
    };
    for (const Case& c : cases)
        EXPECT_EQ(hay.IndexOfBytes(needle, c.range, c.forwards), c.expected)
            << c.range.location << "+" << c.range.length << (c.forwards ? " forwards" : " backwards");
    EXPECT_EQ(hay.IndexOfBytes(CByteArray(), {0, size}, true), CByteArray::kNotFound);
}

// In a sparse file the windows that lie in holes are passed over: what lies
// in the data, and across the edges of data and hole, is still found, and an
// all-zero needle still finds the zeros of a hole.
TEST(ByteArraySearchTest, FindsMatchesInASparseFile)
{
    HexTempFolder folder;
    const std::string path = folder.File("sparse.bin");
    const uint64_t mib = 1 << 20, size = 16 * mib;
    const std::vector<uint8_t> mark = {0xF0, 0x0D, 0xCA, 0xFE};
    WriteSparseFile(path, size, {{4 * mib, {0xAA, 0xBB}}, {9 * mib - 2, mark}, {size - 8, mark}});
    auto file = CFileReference::Open(path);
    ASSERT_TRUE(file);
    CByteArray hay(std::make_shared<CFileSlice>(file));
    struct Case {
        std::vector<uint8_t> needle;
        CByteRange range;
        bool forwards;
        uint64_t expected;
    };
    const Case cases[] = {
        {mark, {0, size}, true, 9 * mib - 2},
        {mark, {9 * mib, size - 9 * mib}, true, size - 8},
        {mark, {0, size}, false, size - 8},
        {mark, {0, size - 5}, false, 9 * mib - 2},
        {{0, 0, 0xAA}, {0, size}, true, 4 * mib - 2},     // hole into data
        {{0xBB, 0, 0, 0}, {0, size}, false, 4 * mib + 1}, // data into hole
        {{0, 0, 0, 0}, {1, size - 1}, true, 1},
        {{0, 0, 0, 0}, {0, size}, false, size - 4},
        {{1, 2, 3}, {0, size}, true, CByteArray::kNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hay.IndexOfBytes(Needle(c.needle), c.range, c.forwards), c.expected)
            << c.range.location << "+" << c.range.length << (c.forwards ? " forwards" : " backwards");
    EXPECT_TRUE(hay.IsInFileHoles({6 * mib, mib}));
    EXPECT_FALSE(hay.IsInFileHoles({4 * mib - 10, 20}));
}

TEST(ByteArraySearchTest, CancelStopsTheSearch)
{
    CByteArray hay(std::make_shared<CRandomDataSlice>(9, 8 << 20));
    const std::vector<uint8_t> pattern = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(hay.InsertBytes(pattern.data(), pattern.size(), {(8 << 20) - 8, 8}));
    CProgressTracker tracker;
    EXPECT_EQ(hay.IndexOfBytes(Needle(pattern), {0, 8 << 20}, true, &tracker), (8u << 20) - 8);
    EXPECT_GT(tracker.CurrentProgress(), 0u);
    tracker.RequestCancel();
    EXPECT_EQ(hay.IndexOfBytes(Needle(pattern), {0, 8 << 20}, true, &tracker), CByteArray::kNotFound);
}

} // namespace
