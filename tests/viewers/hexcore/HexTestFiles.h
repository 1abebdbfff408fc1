/*
 * Gives a test its own folder on disk and puts files with known contents in it. A test takes paths
 * from the folder object, passes them to the writers, and must keep that object alive while it
 * uses the files. The writers check with ASSERT, which is why they return void; a failure marks
 * the test failed but returns only from the writer, not from its caller.
 */
#pragma once
// Files for the byte core's tests: a private folder removed at the end, and
// whole-file reads and writes.
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>
#include <vector>

class HexTempFolder {
public:
    HexTempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/tarvo-hex-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable, terminated buffer.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        iPath = name.data();
    }
    // Depth-first order empties each folder before removing it, and FTW_PHYS removes symbolic
    // links without following them.
    ~HexTempFolder()
    {
        ::nftw(
            iPath.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    // A copy would delete the same folder a second time, perhaps while the other is still in use.
    HexTempFolder(const HexTempFolder&) = delete;
    HexTempFolder& operator=(const HexTempFolder&) = delete;

    const std::string& Path() const { return iPath; }
    std::string File(const std::string& name) const { return iPath + "/" + name; }

private:
    std::string iPath;
};

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as empty.
inline std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same seed gives the same bytes, and a shorter result is a prefix of a longer one. The top
// byte is used because the low bits of such a generator repeat quickly.
inline std::vector<uint8_t> PatternBytes(size_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(length);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

// A sparse file of size bytes: holes but for the islands of bytes given.
using HexIslands = std::vector<std::pair<uint64_t, std::vector<uint8_t>>>;

inline void WriteSparseFile(const std::string& path, uint64_t size, const HexIslands& islands)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    // Sets the length without writing data, so whatever the islands leave untouched reads as
    // zeros.
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    for (const auto& [at, bytes] : islands)
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size()));
    ::close(fd);
}

// The bytes the file takes on disk.
inline uint64_t AllocatedBytes(const std::string& path)
{
    struct stat info {};
    // st_blocks counts 512-byte units on Linux, whatever the file system's block size.
    return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_blocks) * 512 : 0;
}
