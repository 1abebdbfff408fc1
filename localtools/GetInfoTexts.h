#pragma once
// The texts and small readings the Get Info window shares between its
// local and remote parts.
#include <QString>

#include <sys/stat.h>

#include <cstdint>

namespace getinfo {

// The localised pattern of key with its "%@" and "%d" arguments in order.
QString Format(const char* key, const QString& a, const QString& b = QString());
// The localised text of a kind key, with a capital first letter.
QString KindText(const char* key);
// The full byte count ("1,234 B").
QString FullCount(uint64_t bytes);
// "%@ (%@)": the full byte count and the short size.
QString FullAndShort(uint64_t bytes);
// "%u %@, %u %@": files ("File" or "FileMany") and folders ("Folder" or
// "FoldMany").
QString FilesAndFolders(uint32_t files, uint32_t folders);
// lstat of the path; zeroed when it fails.
struct stat StatOf(const QString& path);
// The servers whose items have POSIX permissions (FTP, SFTP, FTPS) and S3.
bool ShowsPermissions(int32_t protocol);

} // namespace getinfo
