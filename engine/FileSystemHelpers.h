#pragma once
// Local file-system helpers of the engine: existence, dates, sizes,
// permissions, free space, the partial-download marker, file references,
// date texts and the machine's architecture name.
//
// Paths are file-system representations (UTF-8 C strings). Results report
// failure as false, -1 or an unchanged output; nothing is shown to the user.
//
// Type and creator codes, resource forks and aliases do not exist on this
// system: the operations that set them report failure, those that read them
// see none, and resource forks have size 0.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "CString.h"
#include "UTCDateTime.h"
#include "XString.h"

// A reference to an existing file-system item. Here it is the item's path;
// a reference to a symbolic link names the link itself.
struct FSRef {
    std::string path;
};

// An open data fork (a file descriptor; -1 when not open).
using FSIORefNum = int;

// Platform status codes returned by the fork operations.
constexpr int16_t kFSNoErr = 0;
constexpr int16_t kFSIOErr = -36;
constexpr int16_t kFSNotOpenErr = -38;
constexpr int16_t kFSFileNotFoundErr = -43;
constexpr int16_t kFSPermErr = -54;
constexpr int16_t kFSParamErr = -50;

// Fork permissions.
constexpr int8_t kFSCurPerm = 0;
constexpr int8_t kFSRdPerm = 1;
constexpr int8_t kFSWrPerm = 2;
constexpr int8_t kFSRdWrPerm = 3;

// Fork sizes of an item (GetCatalogInfoSize).
struct FSCatalogInfo {
    uint64_t dataLogicalSize = 0;
    uint64_t dataPhysicalSize = 0;
    uint64_t rsrcLogicalSize = 0;
    uint64_t rsrcPhysicalSize = 0;
};

// A platform date: seconds since 2001-01-01 00:00:00 UTC.
using PAbsoluteTime = double;

// --- Queries on paths ---
bool PathExists(const char* path);
bool IsPathFolder(const char* path);
// Aliases do not exist here: always false.
bool IsPathAlias(const char* path);
// stat (lstat when followLinks is false); *time in whole seconds since 1970,
// *size in bytes; each may be null.
bool GetPathModDateAndSize(const char* path, time_t* time, uint64_t* size, bool followLinks);
// Free bytes of the volume of the path, else of its parent folder; -1.
int64_t GetFreeSpaceForPath(const char* path);
// Sum of the sizes of the regular files and symbolic links (their own size)
// below the path, not following links nor crossing devices. A file counts
// its own size.
uint64_t GetFolderSizeFts(const char* path, bool allowChdir);

// --- Changes on paths (true on success) ---
// The modification date (seconds since 1970) of the item a link names.
bool SetPathModDate(const char* path, time_t time);
// The content-modification date, a final symbolic link not followed.
bool SetPathContentModDate(const char* path, time_t time);
bool SetPathPermissions(const char* path, uint16_t mode);
// No type and creator codes here: false.
bool SetFileTypeAndCreator(const char* path, uint32_t creator, uint32_t type);
// No item carries the type 'mokt' here: nothing to clear, true for an
// existing item.
bool ClearProductFileType(const char* path);
// Asks the desktop to open the file with its default application.
bool OpenPathInWorkspace(const char* path);
// Marks a file as being downloaded: the extended attribute
// "com.apple.progress.fractionCompleted" holds the fraction ("%1.1f").
// A null or empty path does nothing.
bool SetDownloadProgressMarker(const char* path, double fraction);
// Removes that attribute and sets the modification date to now; an item
// without extended attributes is left alone.
bool ClearDownloadProgressMarker(const char* path);

// --- File references ---
// The item must exist; a final symbolic link is not followed.
bool GetFSRefOfPath(const char* path, FSRef* ref);
// The same for a platform string, every percent escape decoded first; the
// file-system representation is limited to 4096 bytes.
bool GetFSRefOfCFPath(const PStringRef& path, FSRef* ref);
bool GetPathOfFSRef(const FSRef* ref, CString& out);
bool IsFSRefFolder(const FSRef* ref);
bool GetFSRefModDate(const FSRef* ref, UTCDateTime* time);
// The POSIX mode with its type bits.
bool GetFSRefPermissions(const FSRef* ref, uint16_t* mode);
// The permission bits; a symbolic link cannot carry them here (false).
bool SetFSRefPermissions(const FSRef* ref, uint16_t mode);
// No type and creator codes here: false.
bool SetFSRefTypeCreator(const FSRef* ref, uint32_t creator, uint32_t type);
// The content-modification date (and with it the attribute-change date).
bool SetFSRefDates(const FSRef* ref, const UTCDateTime& time);
// *size by kind (GetCatalogInfoSize), 0 for a folder; *time the
// modification date. True when the item could be read.
bool GetItemModDateAndSize(const FSRef* ref, UTCDateTime* time, uint64_t* size, int kind,
                           bool resolveAliases);
// 1 data logical; 2 data + resource logical; 3 their physical sizes;
// 4 the smaller resource size; other kinds 0. A size of 2^40 or more counts 0.
uint64_t GetCatalogInfoSize(int kind, const FSCatalogInfo& info);
// Opens the data fork; kFSNotOpenErr when forkRef is null.
int16_t OpenDataFork(const FSRef* ref, int8_t permission, FSIORefNum* forkRef);
// Reads up to count bytes at the fork's position; true when the read worked
// and, when actual is given, exactly count bytes came.
bool ReadForkBytes(FSIORefNum forkRef, uint32_t count, void* buffer, uint32_t* actual);
// Closes a fork opened by OpenDataFork.
void CloseDataFork(FSIORefNum forkRef);

// --- Dates ---
PAbsoluteTime CreateCFDateFromUTCDateTime(const UTCDateTime& time);
// False for a null argument.
bool GetUTCDateTimeFromCFDate(const PAbsoluteTime* date, UTCDateTime* time);
// The date text in the machine's time zone. format (a strftime format) is
// used when given; otherwise style 2 is the medium form ("Dec 16, 2026"),
// 1 the long form ("December 16, 2026"), any other the short form
// ("12/16/26").
void FormatUTCDate(const UTCDateTime& time, CString& out, const char* format = nullptr, int style = 0);
// The time text: style 0 short ("14:05"), 1 medium ("14:05:09"), 2 long and
// 3 full ("14:05:09 CET"), or format when given.
void FormatUTCTime(const UTCDateTime& time, CString& out, const char* format = nullptr, int style = 0);

// --- Machine ---
// First line of the output of the command "arch" (at most 127 bytes); "?"
// when it cannot be run or prints nothing.
XString GetMachineArch();
