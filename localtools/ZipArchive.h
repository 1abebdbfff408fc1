#pragma once
// Owned libarchive handles for the archive handler: a reader over any of the
// handler's archive types and a writer of one type.
#include <cstdint>
#include <string>
#include <vector>

struct archive;
struct archive_entry;
struct SZipEntry;

namespace tarvo::localtools {

class ZipReader {
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive at path; the passphrases are offered for encrypted
    // zip entries (kept by libarchive in this reader only).
    bool Open(const std::string& path, const std::vector<std::string>& passphrases = {});
    // ARCHIVE_OK with *entry filled, ARCHIVE_EOF, or an error status (a
    // damaged header that libarchive would skip, ARCHIVE_RETRY, is
    // ARCHIVE_FATAL here).
    int Next(SZipEntry* entry);
    // The entry of the last Next, and the handle.
    archive_entry* Entry() const { return iEntry; }
    archive* Handle() const { return iArchive; }
    bool IsZip() const;
    std::string Error() const;
    // Bytes of the compressed input read so far.
    int64_t BytesRead() const;

private:
    archive* iArchive = nullptr;
    archive_entry* iEntry = nullptr;
};

class ZipWriter {
public:
    ZipWriter() = default;
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // A new archive of the handler's type (1, 2, 4, 5) on the open file
    // descriptor fd (not closed here). level: "0".."9" or empty; a password
    // makes a zip with traditional zip encryption.
    bool Open(int fd, int type, const std::string& level, const std::string& password);
    archive* Handle() const { return iArchive; }
    // Ends the archive; false when its last blocks could not be written.
    bool Close();
    std::string Error() const;

private:
    archive* iArchive = nullptr;
    bool iClosed = false;
};

} // namespace tarvo::localtools

namespace tarvo::localtools {

// The lines of an entry list file, decoded; false when it cannot be read.
bool ReadListFile(const std::string& path, std::vector<std::string>* lines);
// The raw (escaped) lines.
bool ReadRawListFile(const std::string& path, std::vector<std::string>* lines);
// True when a libarchive error text asks for a passphrase or refuses one.
bool IsPassphraseError(const std::string& text);
// A read of an entry that failed for want of the right password. A zip's
// traditional encryption checks a password by one byte, so a wrong one
// passes one time in 256 and then fails as damaged data: for an encrypted
// entry every read failure counts as a password failure.
bool IsPasswordFailure(archive_entry* entry, const std::string& text);
// The process's umask, read without changing it.
unsigned ProcessUmask();
// True when entry path (made safe) is named by one of the wanted paths: the
// same path, or below a wanted folder ("x/").
bool EntryIsWanted(const std::string& path, const std::vector<std::string>& wanted);

} // namespace tarvo::localtools
