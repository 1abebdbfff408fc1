// The bookmarks archive: the address-book files packed into a zip and
// unpacked into a private folder.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "LocalTree.h"
#include "NMacFS.h"
#include "NZIP.h"
#include "ZipArchive.h"

using namespace tarvo::localtools;

namespace {

// The largest store file taken from an archive.
constexpr size_t kMaxBookmarkBytes = 64u << 20;

// A single write may take fewer bytes than asked, so the loop moves on by what was taken until
// nothing is left. A size of zero succeeds without a write.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done <= 0) return false;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

} // namespace

// Returns true only for a finished archive. A folder with no matching file still gives one, with
// no entries.
bool NZIP::ZZArchiveBookmarks(const std::string& folder, const std::string& archivePath)
{
    ::unlink(archivePath.c_str());
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // "Bookmark.db" is packed while "Bookmarks.db" is passed over, since the second test drops
        // the longer prefix.
        if (name.rfind("Bookmark", 0) == 0 && name.rfind("Bookmarks", 0) != 0) names.push_back(name);
    }
    ::closedir(dir);
    // O_EXCL needs the unlink above: the archive is created fresh, readable by its owner only, and
    // a name taken again in between makes the open fail.
    const int fd = ::open(archivePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    {
        // The inner block ends the writer's life before fd is closed.
        ZipWriter writer;
        ok = writer.Open(fd, kZip, std::string(), std::string());
        for (const std::string& name : names) {
            if (!ok) break;
            const std::string path = folder + "/" + name;
            const int in = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            // The type and size come from the open descriptor, so they belong to the very file
            // that is read. A link or an unreadable file is skipped without failing the archive.
            if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
                if (in >= 0) ::close(in);
                continue;
            }
            archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, name.c_str());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0600);
            archive_entry_set_size(entry, st.st_size);
            archive_entry_set_mtime(entry, st.st_mtim.tv_sec, 0);
            ok = archive_write_header(writer.Handle(), entry) >= ARCHIVE_WARN;
            std::vector<char> buffer(64 * 1024);
            ssize_t got = 0;
            while (ok && (got = ::read(in, buffer.data(), buffer.size())) > 0)
                ok = archive_write_data(writer.Handle(), buffer.data(), static_cast<size_t>(got)) >= 0;
            // A read error also ends the loop, with ok still true, so it has to be caught here.
            if (got < 0) ok = false;
            archive_entry_free(entry);
            ::close(in);
        }
        // Closing writes the zip's directory, so its result decides too.
        if (ok) ok = writer.Close();
    }
    ::close(fd);
    if (!ok) ::unlink(archivePath.c_str());
    return ok;
}

// Gives nullopt when no folder could be made, an empty string when the archive does not open, and
// otherwise the folder, which stays on disk for the caller.
std::optional<std::string> NZIP::ZZUnarchiveBookmarks(const std::string& archivePath)
{
    std::string folder = NMacFS::TempFolder() + "/TarvoBookmarks-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return std::nullopt;
    ZipReader reader;
    if (!reader.Open(archivePath)) {
        RemoveTree(folder);
        return std::string();
    }
    SZipEntry record;
    std::vector<char> buffer(64 * 1024);
    while (reader.Next(&record) == ARCHIVE_OK) {
        if ((record.mode & S_IFMT) != S_IFREG) continue;
        // The last component only: nothing lands outside the folder; and
        // only the store's files, of a bounded size.
        const std::string name = LastComponent(record.name);
        if (name.rfind("Bookmark", 0) != 0) continue;
        const std::string path = folder + "/" + name;
        // Two entries with the same last component share one path, and the later one truncates the
        // earlier.
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) continue;
        la_ssize_t got = 0;
        bool ok = true;
        size_t total = 0;
        while (ok && (got = archive_read_data(reader.Handle(), buffer.data(), buffer.size())) > 0) {
            total += static_cast<size_t>(got);
            // The limit holds for each entry: exactly 64 MiB passes, one byte more fails before it
            // is written.
            ok = total <= kMaxBookmarkBytes && WriteAll(out, buffer.data(), static_cast<size_t>(got));
        }
        ::close(out);
        // A file cut short is removed, and the next entry is still tried.
        if (!ok || got < 0) ::unlink(path.c_str());
    }
    return folder;
}
