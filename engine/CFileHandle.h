#pragma once
// CFileHandle: one owned stdio stream. Move-only; closes itself.
//
//   CFileHandle file(std::fopen(path, "r"));
//   if (!file) return false;
//   std::fread(buffer, 1, size, file.Get());
//   if (file.Close() != 0) ...          // a checked close where it matters
//   cache->StoreListing(file.Release()); // an API that takes the stream over
#include <cstdio>
#include <utility>

class CFileHandle {
public:
    explicit CFileHandle(FILE* file = nullptr) : iFile(file) {}
    ~CFileHandle() { Reset(); }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    CFileHandle(CFileHandle&& other) noexcept : iFile(other.Release()) {}
    CFileHandle& operator=(CFileHandle&& other) noexcept
    {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    FILE* Get() const { return iFile; }
    explicit operator bool() const { return iFile != nullptr; }
    // Gives the stream up without closing it.
    FILE* Release() { return std::exchange(iFile, nullptr); }
    // Closes the stream held (if any) and holds file instead.
    void Reset(FILE* file = nullptr)
    {
        if (iFile != nullptr && iFile != file) std::fclose(iFile);
        iFile = file;
    }
    // Closes the stream now and returns fclose's result (0 with none held).
    int Close()
    {
        FILE* file = Release();
        return file != nullptr ? std::fclose(file) : 0;
    }

private:
    FILE* iFile;
};
