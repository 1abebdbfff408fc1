#pragma once
// Local targets of downloads: the checks and file-system calls that turn a
// remote name into a file or folder inside a local folder. A remote name is
// one path component only, and targets are opened relative to their folder
// without following a link planted in the place of the target.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace localtarget {

// True when name can stand as exactly one component of a local path: not
// empty, no "/" and no NUL, and neither "." nor "..".
bool IsSafeComponent(const std::string& name);

// folder + "/" + name (no doubled separator).
std::string JoinPath(const std::string& folder, const std::string& name);

// Splits a path at its last "/" into folder and name ("/x" gives "/" and
// "x"; "x" gives "." and "x").
void SplitPath(const std::string& path, std::string& folder, std::string& name);

// Opens a folder for the *at calls (O_DIRECTORY), a path of any length;
// -1 with errno on failure.
int OpenFolder(const std::string& folder);

// Mode and modification time of an item, never through a link in its
// place; false when they could not be set.
bool SetModeNoFollow(const std::string& path, mode_t mode);
bool SetModTimeNoFollow(const std::string& path, time_t seconds);

// The item name inside the folder dirFd, not following a link: 0 nothing
// there, 1 a regular file, 2 a folder, 3 anything else (a link, a device).
// st receives its status when given.
int KindAt(int dirFd, const char* name, struct stat* st);

// Opens (creating it when missing) the regular file name in dirFd for
// writing, never through a link; truncate empties it. -1 with errno.
int OpenFileAt(int dirFd, const char* name, bool truncate, bool readToo);

// The process's file-mode creation mask, read without changing it.
mode_t ProcessUmask();

// The mode of a permission text ("-rwxr-x---"): 0644 when the text is
// missing, shorter than 10 characters or defaultPerm is set; otherwise the
// nine characters after the type letter.
uint16_t ModeFromPermissionText(const char* text, bool defaultPerm);

// Line ends of a received text chunk to LF, in place: CR LF and a lone CR
// become LF; a CR at the end of the chunk is dropped and *carry set (the
// caller decides with the next chunk). *carry is cleared first. Returns the
// new length.
int32_t ConvertLineEndsInPlace(char* buffer, int32_t length, bool* carry);

// Bytes "\r" and "\n" among the first count bytes of the open file.
uint64_t CountLineEndBytes(int fd, uint64_t count);

// Ends the open download target at offset, where its bytes are written again,
// and puts the file position there; false with errno on failure. A file no
// longer than offset is not cut: ext4 takes a cut to length zero for a file
// being replaced and writes all of it to the disk when it is closed, which
// held the end of a large download into a new file for as long as the
// disk took to write it.
bool CutAtResumePoint(int fd, uint64_t offset);

// Free bytes of the volume of path (-1 unknown). Tests may replace the
// probe; null restores the real one.
int64_t FreeSpaceOf(const char* path);
void SetFreeSpaceProbe(std::function<int64_t(const char*)> probe);

} // namespace localtarget
