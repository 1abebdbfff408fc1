#pragma once
// NMacFS: the small file-system helpers that panes, the document, the local
// copier, the archive handler, Get Info and find files share. Class methods
// only, no state; every method runs on the caller's thread.
//
// Paths are POSIX paths. A null QString is "none". Temporary items go to the
// cache folder's "tmp" (private, 0700). Volumes come from GIO, capacity and
// the read-only flag from statvfs, renaming from UDisks2; every wait for an
// outcome ends after 30 s. There are no HFS type and creator codes here.
#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "FileInfoClass.h"
#include "UTCDateTime.h"

class CFileInfoList;

class QDate;

class NMacFS {
public:
    // --- Attributes, sizes, dates of local items ---
    // With the show-hidden preference and NZIP's archive extensions.
    static uint32_t GetAttributes(const QString& path);
    // WENX_ATTR_FOLDER for a folder, WENX_ATTR_LINK for a symbolic link (not
    // followed), WENX_ATTR_HIDDEN for a dot name only when showHidden is set,
    // WENX_ATTR_ZIPTYPE when the extension is one of zipTypes (exact case).
    // No packages here. 0 when the item cannot be read.
    static uint32_t GetAttributes(const QString& path, bool showHidden, const QStringList& zipTypes);
    // The size of a file, or of a link itself; there is one fork here, so
    // total changes nothing. 0 for a folder and when nothing can be read.
    static uint64_t GetSize(const QString& path, bool total);
    // The content-modification date; false when it cannot be read.
    static bool GetModTime(UTCDateTime* time, const QString& path);
    // No creator codes here: always false.
    static bool SetCreator(uint32_t creator, uint32_t type, const QString& path);
    // True for an empty path and on a read-only mount; false when statvfs fails.
    static bool FolderIsReadOnly(const QString& path);
    // "Volume:a:b" for /mount/point/a/b; unchanged when empty or unreadable.
    static QString UnixPathToColonFormat(const QString& path);

    // The last extension of the last component, without the dot; empty for
    // "a", ".profile" and "a.".
    static QString PathExtension(const QString& path);

    // --- Free names and temporary files ---
    // The first free "untitled folder", "untitled folder 1" ... (up to 96) in
    // the folder, as a name; null when none is free or no folder is there.
    static QString GetNewUntitledDirName(const QString& folder);
    // The first free numbered variant of baseName in the folder (the last
    // extension kept at the end): with addSpace "name", "name 1" ...;
    // without, "name1", "name2" ... Numbers up to 96; null otherwise.
    static QString GetNewUniqueDirNameIn(const QString& folder, const QString& baseName, bool addSpace);
    // A fresh private folder "MOKT.XXXXXX", the subfolder components inside
    // it (folder may be empty), and an empty file of the name there; its path,
    // null on failure. name is one component and folder is "/"-separated
    // components: "/" (in name), NUL, "." and ".." are refused.
    static QString TempFileForBBEdit(const QString& name, const QString& folder);
    static QString TempFileForBBEdit(const QString& name);
    // An empty file "<prefix>.XXXXXX" (prefix "tmp" when empty) made by
    // mkstemp in the temporary folder; its path, null on failure. A prefix
    // holding "/" or NUL is refused.
    static QString TempFileName(const QString& prefix);
    // A free path "<prefix>-XXXXXX" inside a fresh private folder that only
    // this user can write to; empty on failure or a prefix over 56 bytes,
    // holding "/", or being "." or "..".
    static std::string TempFileName2(const char* prefix);
    // The temporary folder (the cache folder's "tmp", made 0700 when missing;
    // the system's temporary folder when it cannot be made).
    static std::string TempFolder();

    // --- Colours ---
    // Byte 0: 1 when a colour is present; bytes 1 to 3 red, green, blue.
    static uint32_t NSColorToInt(const QColor& color);
    // Invalid (none) when byte 0 is 0; else the colour at full saturation.
    static QColor IntToNSColor(uint32_t value);

    // --- Date texts (null when the date cannot be converted) ---
    // format: 0 short, 1 long, 2 medium; anything else short and relative
    // ("Today", "Yesterday"). formatter, when given, is a strftime format used
    // as it stands.
    static QString UTCDateToString(const UTCDateTime& time, const char* formatter, int format);
    static QString UTCTimeToString(const UTCDateTime& time, const char* formatter, bool seconds);
    static QString UTCDateTimeToString(const UTCDateTime& time, const char* formatter, int format,
                                       bool seconds);
    // "Today", "Yesterday" or "Tomorrow" for a date next to today; null
    // otherwise.
    static QString RelativeDay(const QDate& date);

    // --- Volumes ---
    // GIO's volume monitor serves the main thread only: off it, names come
    // from device labels and the mount table, and nothing is ejectable.
    // True for a desktop volume that can be ejected, sits on a removable
    // drive, or is a mount with no drive (a network volume).
    static bool IsEjectable(const QString& path);
    // The mount point holding the path; null when empty or unreadable.
    static QString VolumeMountPath(const QString& path);
    // A block device's file system that holds a label, mounted read-write.
    static bool VolumeCanBeRenamed(const QString& path);
    // The desktop's name of the volume, else its label, else the mount
    // point's last component ("/" as GIO names it); null when unreadable.
    static QString VolumeNameForPath(const QString& path);
    // Sets the label to newPath's last component (UDisks2); true on success.
    static bool RenameVolume(const QString& volumePath, const QString& newPath);
    // Ejects (or, when it cannot be ejected, unmounts) the desktop volume and
    // waits for the outcome; the flag is not consulted. Main thread.
    static bool EjectVolume(const QString& volumePath, bool wait);
    // The root, the desktop's mounts with a local folder, and mounts below
    // /media, /run/media and /mnt; hidden mount points left out. Always true.
    static bool GetAllMountedVolumes(CFileInfoList& list);
    // Mounts "afp://<address>" through GIO and waits; false for an empty one.
    static bool MountAFP(const QString& address);

    // Longest wait for a volume outcome, in milliseconds.
    static constexpr int kVolumeWaitMs = 30000;
};
