// The merge thread's file operations on local paths. Copies keep the
// source's modification time and mode and copy links as links; a move
// across volumes copies completely before it removes the source. Each
// call answers whether it worked and leaves the failure in iError.
#pragma once

#include <QString>

#include <sys/types.h>

#include <random>
#include <string>
#include <vector>

#include "PallonExport.h"

class PALLON_EXPORT NMergeFiles {
public:
    // Whether anything, a dangling link too, is at the path.
    static bool Exists(const QString& path);
    // Copies the entry (a folder with its contents) to `to`, which must not
    // exist; a partial copy is removed.
    bool Copy(const QString& from, const QString& to);
    // Puts a copy of `from` in place of `to`: the copy is made under a
    // temporary name beside `to` and renamed into place when complete. An
    // existing `to` is moved to `keepAt` first, or dropped when `keepAt` is
    // empty. On failure `to` is as it was.
    // Refuses, with nothing done, when `to` is the entry `from` or lies in
    // the folder `from` (OntoItself).
    bool CopyOver(const QString& from, const QString& to, const QString& keepAt);
    // Whether `to` names the entry at `from` (device and inode) or lies in
    // the folder at `from`, whichever path spelling either has.
    static bool OntoItself(const QString& from, const QString& to);
    // Renames, never over an existing entry; across volumes copies, then
    // removes the source.
    bool Move(const QString& from, const QString& to);
    bool Remove(const QString& path);
    // Makes the folder and any missing parents (mode 0700).
    bool MakePath(const QString& folder);

    QString iError;
    int iErrno = 0;

private:
    bool CopyEntry(const std::string& from, const std::string& to);
    bool CopyFile(const std::string& from, const std::string& to, const struct stat& st);
    bool CopyFolder(const std::string& from, const std::string& to, const struct stat& st);
    bool CopyLink(const std::string& from, const std::string& to, const struct stat& st);
    bool CopyBytes(int in, int out, off_t size);
    bool RemoveEntry(const std::string& path);
    bool Fail(const std::string& path, int error);
    void RemoveIfThere(const std::string& path);

    std::vector<char> iBuffer;
    std::string iErrorPath;
    std::minstd_rand iRandom{std::random_device{}()};
};
