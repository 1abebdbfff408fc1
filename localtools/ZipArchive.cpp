/*
 * Wraps libarchive handles for reading tar and zip archives and for writing one, and adds helpers
 * for list files, password errors and path matching. A reader is opened, then Next steps through
 * the entries; an entry's data is read through Handle before Next moves on. A writer works on a
 * descriptor that the caller keeps open, takes entries through its handle, and has a complete
 * archive only once Close has succeeded. The destructors free the handles, also after a failed
 * Open.
 */
#include "ZipArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "NZIP.h"

namespace tarvo::localtools {

ZipReader::~ZipReader()
{
    if (iArchive != nullptr) archive_read_free(iArchive);
}

// Call it once per reader. After a failure the handle remains, so that Error can still give the
// reason.
bool ZipReader::Open(const std::string& path, const std::vector<std::string>& passphrases)
{
    iArchive = archive_read_new();
    if (iArchive == nullptr) return false;
    archive_read_support_filter_gzip(iArchive);
    archive_read_support_filter_bzip2(iArchive);
    archive_read_support_format_tar(iArchive);
    archive_read_support_format_gnutar(iArchive);
    archive_read_support_format_zip(iArchive);
    for (const std::string& passphrase : passphrases)
        if (!passphrase.empty()) archive_read_add_passphrase(iArchive, passphrase.c_str());
    return archive_read_open_filename(iArchive, path.c_str(), 64 * 1024) == ARCHIVE_OK;
}

bool ZipReader::IsZip() const
{
    // The mask removes the variant from the format code. libarchive sets the code as it reads a
    // header, so the answer holds only after a first Next.
    return iArchive != nullptr && (archive_format(iArchive) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

int ZipReader::Next(SZipEntry* entry)
{
    const int status = archive_read_next_header(iArchive, &iEntry);
    // ARCHIVE_RETRY is -10 and ARCHIVE_WARN -20, so the test below would let it through as a
    // usable entry.
    if (status == ARCHIVE_RETRY) return ARCHIVE_FATAL;
    // ARCHIVE_EOF is 1, above ARCHIVE_OK, and needs its own test. On these returns *entry is not
    // filled.
    if (status < ARCHIVE_WARN || status == ARCHIVE_EOF) return status;
    const char* name = archive_entry_pathname(iEntry);
    entry->name = name != nullptr ? name : "";
    // An archive can leave the size open, as a streamed zip does; it is then given as 0, which
    // doesn't prove the entry empty.
    entry->size = archive_entry_size_is_set(iEntry) ? static_cast<uint64_t>(archive_entry_size(iEntry)) : 0;
    entry->mode = archive_entry_mode(iEntry);
    entry->isZip = IsZip();
    if (!entry->isZip) {
        const char* user = archive_entry_uname(iEntry);
        const char* group = archive_entry_gname(iEntry);
        // Without a stored name the number stands in, such as "501".
        entry->owner = user != nullptr && *user != '\0' ? user : std::to_string(archive_entry_uid(iEntry));
        entry->group = group != nullptr && *group != '\0' ? group : std::to_string(archive_entry_gid(iEntry));
    } else {
        // The caller reuses one record for many entries, so the fields must be emptied or they
        // would keep an earlier owner.
        entry->owner.clear();
        entry->group.clear();
    }
    entry->mtime = archive_entry_mtime(iEntry);
    const char* target = archive_entry_symlink(iEntry);
    entry->linkTarget = target != nullptr ? target : "";
    // A warning ends up here as well, so callers see it as success.
    return ARCHIVE_OK;
}

std::string ZipReader::Error() const
{
    const char* text = iArchive != nullptr ? archive_error_string(iArchive) : nullptr;
    return text != nullptr ? text : "";
}

int64_t ZipReader::BytesRead() const
{
    // Filter -1 is the one nearest the file, so this counts compressed bytes and can be set
    // against the archive's size on disk.
    return iArchive != nullptr ? archive_filter_bytes(iArchive, -1) : 0;
}

ZipWriter::~ZipWriter()
{
    if (iArchive == nullptr) return;
    // Ending an unclosed archive can still write, so the descriptor must outlive the writer.
    if (!iClosed) archive_write_close(iArchive);
    archive_write_free(iArchive);
}

// Settings are chained through status and the first failure skips the rest. Formats, filters and
// options must be set before the archive is opened on fd.
bool ZipWriter::Open(int fd, int type, const std::string& level, const std::string& password)
{
    iArchive = archive_write_new();
    if (iArchive == nullptr) return false;
    int status = ARCHIVE_OK;
    if (type == NZIP::kZip) {
        status = archive_write_set_format_zip(iArchive);
        if (status == ARCHIVE_OK && !level.empty())
            status = archive_write_set_options(iArchive, ("zip:compression-level=" + level).c_str());
        if (status == ARCHIVE_OK && !password.empty()) {
            status = archive_write_set_options(iArchive, "zip:encryption=zipcrypt");
            if (status == ARCHIVE_OK) status = archive_write_set_passphrase(iArchive, password.c_str());
        }
    } else {
        status = archive_write_set_format_gnutar(iArchive);
        if (status == ARCHIVE_OK && type == NZIP::kTarGzip) status = archive_write_add_filter_gzip(iArchive);
        if (status == ARCHIVE_OK && type == NZIP::kTarBzip2)
            status = archive_write_add_filter_bzip2(iArchive);
        // Plain tar has no compression and ignores the level. The result isn't checked, so a
        // refused level doesn't fail Open, whereas for a zip it does.
        if (status == ARCHIVE_OK && !level.empty() && (type == NZIP::kTarGzip || type == NZIP::kTarBzip2))
            archive_write_set_options(iArchive, ("compression-level=" + level).c_str());
    }
    // A last block size of 1 leaves the end of the output without padding to a full block.
    if (status == ARCHIVE_OK) archive_write_set_bytes_in_last_block(iArchive, 1);
    return status == ARCHIVE_OK && archive_write_open_fd(iArchive, fd) == ARCHIVE_OK;
}

bool ZipWriter::Close()
{
    // Set before the attempt, so that the destructor doesn't close a second time after a failure.
    // Open must have made the handle.
    iClosed = true;
    return archive_write_close(iArchive) == ARCHIVE_OK;
}

std::string ZipWriter::Error() const
{
    const char* text = iArchive != nullptr ? archive_error_string(iArchive) : nullptr;
    return text != nullptr ? text : "";
}

} // namespace tarvo::localtools

namespace tarvo::localtools {

bool ReadRawListFile(const std::string& path, std::vector<std::string>* lines)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    std::string line;
    int c = 0;
    // c is an int so that a byte 0xFF is not mistaken for EOF. Empty lines are dropped and a last
    // line without a newline counts: "a\n\nb" gives "a" and "b".
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            if (!line.empty()) lines->push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines->push_back(line);
    std::fclose(file);
    return true;
}

bool ReadListFile(const std::string& path, std::vector<std::string>* lines)
{
    std::vector<std::string> raw;
    if (!ReadRawListFile(path, &raw)) return false;
    // Decoded only after the split into lines, so a line break in a decoded name cannot cut it in
    // two.
    for (const std::string& line : raw)
        lines->push_back(NZIP::DecodeName(line));
    return true;
}

bool IsPassphraseError(const std::string& text)
{
    // Leaving out the first letter matches both "Passphrase" and "passphrase".
    return text.find("assphrase") != std::string::npos || text.find("password") != std::string::npos;
}

bool IsPasswordFailure(archive_entry* entry, const std::string& text)
{
    return IsPassphraseError(text) || (entry != nullptr && archive_entry_is_data_encrypted(entry) != 0);
}

unsigned ProcessUmask()
{
    // 022 stands when the file cannot be opened or has no Umask line.
    unsigned mask = 022;
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "Umask:", 6) == 0)
            mask = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 8));
    std::fclose(status);
    return mask;
}

// Slashes at the end are ignored on both sides, and a wanted path that consists of nothing else
// matches no entry.
bool EntryIsWanted(const std::string& path, const std::vector<std::string>& wanted)
{
    std::string bare = path;
    while (!bare.empty() && bare.back() == '/')
        bare.pop_back();
    for (const std::string& want : wanted) {
        std::string w = want;
        while (!w.empty() && w.back() == '/')
            w.pop_back();
        if (w.empty()) continue;
        if (bare == w) return true;
        // The slash check keeps whole components apart: "docs" covers "docs/a" but not "docs2/a".
        if (bare.size() > w.size() && bare.compare(0, w.size(), w) == 0 && bare[w.size()] == '/') return true;
    }
    return false;
}

} // namespace tarvo::localtools
