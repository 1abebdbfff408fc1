#pragma once
// CFileReference: one read-only descriptor on a regular file, shared by every
// slice that reads the file. Opening the same file (same device and inode)
// again while a reference to it lives gives that same reference. Reads use
// pread, so any thread may read at once.
#include "CFileError.h"
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

class CFileReference {
public:
    // Opens path for reading; nullptr, with error filled, when it cannot be
    // opened or is not a regular file.
    static std::shared_ptr<CFileReference> Open(const std::string& path, CFileError* error = nullptr);
    ~CFileReference();
    CFileReference(const CFileReference&) = delete;
    CFileReference& operator=(const CFileReference&) = delete;

    const std::string& Path() const { return iPath; }
    // The read-only descriptor, for copies from file to file.
    int Descriptor() const { return iFd; }
    // The file's length now (it may change on disk while open).
    uint64_t Length() const;
    dev_t Device() const { return iDevice; }
    ino_t Inode() const { return iInode; }
    bool IsSameFile(dev_t device, ino_t inode) const { return iDevice == device && iInode == inode; }
    // True when the file was readable but writing it needs rights that the
    // user lacks (EACCES).
    bool NeedsPrivileges() const { return iNeedsPrivileges; }

    // Reads up to length bytes at offset into dst; answers how many were
    // read: fewer at the file's end (it may have shrunk) or after an error.
    uint64_t Read(uint8_t* dst, uint64_t offset, uint64_t length) const;

    // Holes of a sparse file (they read as 0 and take no space). The first
    // offset at or after offset that may hold data: the end of a hole there,
    // or offset itself when it holds data or the file system does not tell.
    uint64_t DataFrom(uint64_t offset) const;
    // The end of the data at offset: the next hole or the file's end;
    // UINT64_MAX when the file system does not tell.
    uint64_t HoleFrom(uint64_t offset) const;

private:
    CFileReference(int fd, std::string path, dev_t device, ino_t inode, bool needsPrivileges);

    int iFd;
    std::string iPath;
    dev_t iDevice;
    ino_t iInode;
    bool iNeedsPrivileges;
};
