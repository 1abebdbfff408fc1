// NZIP's jobs that write archives: creating, adding and deleting. Every one
// writes a new archive beside the old and renames it over, so that a failed
// or cancelled job leaves the archive as it was.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "LocalTree.h"
#include "NMacFS.h"
#include "NZIP.h"
#include "ZipArchive.h"

using namespace tarvo::localtools;

namespace {

// Size of the buffer CopyEntries and AddFromDisk read through, so a cancel is noticed at the
// latest after one such block.
constexpr size_t kBlock = 64 * 1024;

std::string PathJoin(const std::string& folder, const std::string& name)
{
    // With no folder the name stays relative; with "/" the special case gives "/a" instead of
    // "//a".
    if (folder.empty()) return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Brings a folder's stored name "docs/" and its item name "docs" to one form for comparing; a path
// of slashes alone becomes empty.
std::string StripSlash(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// The mode an ordinary file creation would give, 0644 under a umask of 022. It is needed because
// mkstemp makes its file 0600.
mode_t FileMode()
{
    return 0666 & ~ProcessUmask();
}

// The names are gathered and the folder closed before the caller descends, so recursion holds no
// open descriptor per level. A folder that cannot be opened looks empty. Sorting makes the order
// independent of the file system.
std::vector<std::string> SortedNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Progress is passed on as int32_t, so larger counts go out in pieces: 3000000000 is reported as
// 2147483647 and then 852516353.
void ReportBytes(NZIP& zip, uint64_t bytes)
{
    while (bytes > 0) {
        const auto chunk = static_cast<int32_t>(std::min<uint64_t>(bytes, INT32_MAX));
        zip.iComm()->ReportProgress(chunk, 0, true);
        bytes -= static_cast<uint64_t>(chunk);
    }
}

// Copies the entries of reader that are kept into writer. 0 done, 1 failed
// or cancelled, 2 a password is needed.
int CopyEntries(NZIP& zip, ZipReader& reader, ZipWriter& writer, const std::vector<std::string>& dropped,
                const std::set<std::string>& replaced, std::string* error)
{
    std::vector<char> buffer(kBlock);
    SZipEntry record;
    // Input bytes already reported. BytesRead counts from the start of the archive, so only the
    // growth since the last report is passed on.
    int64_t counted = 0;
    for (;;) {
        if (zip.iCanceled) return 1;
        const int status = reader.Next(&record);
        if (status == ARCHIVE_EOF) return 0;
        // libarchive's error codes are negative and the worse the lower, so anything below
        // ARCHIVE_WARN ends the copy.
        if (status < ARCHIVE_WARN) {
            *error = reader.Error();
            return 1;
        }
        // The safe name serves only for the comparison. A kept entry is written with the header as
        // it was read, and one without a safe name is kept too.
        const std::optional<std::string> safe = NZIP::SafeEntryPath(record.name);
        // A dropped folder takes everything below it along, while replaced matches exact names
        // only: adding "docs" with "docs/a" in it removes the old "docs/a" but keeps an old
        // "docs/b".
        if (safe && (EntryIsWanted(*safe, dropped) || replaced.count(StripSlash(*safe)) != 0)) continue;
        if (archive_write_header(writer.Handle(), reader.Entry()) < ARCHIVE_WARN) {
            *error = writer.Error();
            return 1;
        }
        for (;;) {
            if (zip.iCanceled) return 1;
            const la_ssize_t got = archive_read_data(reader.Handle(), buffer.data(), buffer.size());
            if (got == 0) break;
            if (got < 0) {
                *error = reader.Error();
                // Result 2 makes WriteArchive ask for a password and begin again with a new
                // temporary file, so it doesn't matter that this entry is half written.
                return IsPasswordFailure(reader.Entry(), *error) ? 2 : 1;
            }
            if (archive_write_data(writer.Handle(), buffer.data(), static_cast<size_t>(got)) < 0) {
                *error = writer.Error();
                return 1;
            }
            // This is the position in the compressed input, which may stand still between blocks:
            // readings of 65536, 65536 and 131072 report 65536, nothing, 65536. Bytes passed over
            // with skipped entries are included in the next kept block's report.
            const int64_t now = reader.BytesRead();
            if (now > counted) ReportBytes(zip, static_cast<uint64_t>(now - counted));
            counted = std::max(counted, now);
        }
        if (archive_write_finish_entry(writer.Handle()) < ARCHIVE_WARN) {
            *error = writer.Error();
            return 1;
        }
    }
}

// The disk reader that fills entries from local items (owner names looked
// up; no extended attributes, ACLs or flags).
class DiskReader {
public:
    DiskReader() : iDisk(archive_read_disk_new())
    {
        // The handle may stay null here; WriteArchive checks Handle() before it uses it.
        if (iDisk == nullptr) return;
        archive_read_disk_set_standard_lookup(iDisk);
        archive_read_disk_set_behavior(iDisk, ARCHIVE_READDISK_NO_XATTR | ARCHIVE_READDISK_NO_ACL |
                                                  ARCHIVE_READDISK_NO_FFLAGS | ARCHIVE_READDISK_NO_SPARSE);
    }
    ~DiskReader()
    {
        if (iDisk != nullptr) archive_read_free(iDisk);
    }
    // The object owns its handle, and a copy would free it a second time.
    DiskReader(const DiskReader&) = delete;
    DiskReader& operator=(const DiskReader&) = delete;
    archive* Handle() const { return iDisk; }

private:
    archive* iDisk;
};

// Adds base/relative (and, for a folder, everything below it) under the name
// relative. False on a write failure or a cancel; unreadable items are left
// out.
bool AddFromDisk(NZIP& zip, archive* disk, ZipWriter& writer, const std::string& base,
                 const std::string& relative)
{
    if (zip.iCanceled) return false;
    const std::string path = PathJoin(base, relative);
    struct stat st {};
    // An item that has vanished since it was listed counts as left out, not as a failure. lstat
    // keeps a symbolic link a link, so linked folders are not descended into.
    if (::lstat(path.c_str(), &st) != 0) return true;
    // Sockets, devices and pipes are skipped before the open below, which could block on a pipe.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return true;
    int fd = -1;
    if (S_ISREG(st.st_mode)) {
        // Opened before the header is written, so that an unreadable file leaves no entry behind.
        // O_NOFOLLOW makes the open fail if a link has taken the file's place since the lstat.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return true;
    }
    archive_entry* entry = archive_entry_new();
    // Tells libarchive where the item lies on disk, for instance to read a link's target, since
    // the entry's pathname is the name inside the archive.
    archive_entry_copy_sourcepath(entry, path.c_str());
    bool ok = archive_read_disk_entry_from_file(disk, entry, fd, &st) >= ARCHIVE_WARN;
    if (ok) {
        // A folder's name ends in a slash, "docs/", as archives mark folders; CopyEntries strips
        // it again when comparing.
        archive_entry_set_pathname(entry, (S_ISDIR(st.st_mode) ? relative + "/" : relative).c_str());
        // Only the nine permission bits are kept, so 04755 is stored as 0755. The file type in the
        // entry is not touched.
        archive_entry_set_perm(entry, st.st_mode & 0777);
        ok = archive_write_header(writer.Handle(), entry) >= ARCHIVE_WARN;
    }
    // Only regular files have a descriptor; folders and links consist of the header alone.
    if (ok && fd >= 0) {
        std::vector<char> buffer(kBlock);
        for (;;) {
            if (zip.iCanceled) {
                ok = false;
                break;
            }
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got <= 0) {
                // Zero is the end of the file. A read error fails the whole job, unlike a file
                // that cannot be opened, because the header is already written.
                ok = got == 0;
                break;
            }
            if (archive_write_data(writer.Handle(), buffer.data(), static_cast<size_t>(got)) < 0) {
                ok = false;
                break;
            }
            ReportBytes(zip, static_cast<uint64_t>(got));
        }
    }
    if (ok) ok = archive_write_finish_entry(writer.Handle()) >= ARCHIVE_WARN;
    // The loop above leaves by break and not by return, so that the entry and the descriptor are
    // released on failures and cancels too.
    archive_entry_free(entry);
    if (fd >= 0) ::close(fd);
    // Descends only after the folder's own entry is finished, so a folder precedes its contents
    // and its entry isn't held during the recursion.
    if (ok && S_ISDIR(st.st_mode))
        for (const std::string& name : SortedNames(path))
            if (!AddFromDisk(zip, disk, writer, base, relative + "/" + name)) return false;
    return ok;
}

// The names AddFromDisk writes for an item.
void CollectNames(const std::string& base, const std::string& relative, std::set<std::string>* out)
{
    struct stat st {};
    // An item that is not on disk adds no name, so an old entry of that name stays in the archive.
    if (::lstat(PathJoin(base, relative).c_str(), &st) != 0) return;
    // Stored without a trailing slash, the form in which CopyEntries looks old names up.
    out->insert(relative);
    if (S_ISDIR(st.st_mode))
        for (const std::string& name : SortedNames(PathJoin(base, relative)))
            CollectNames(base, relative + "/" + name, out);
}

// The relative item paths of a list file: no absolute start, no "..".
std::vector<std::string> ItemsOf(const std::vector<std::string>& lines)
{
    std::vector<std::string> items;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '/') continue;
        const std::optional<std::string> safe = NZIP::SafeEntryPath(line);
        // A line that comes down to nothing is left out, since an empty item would stand for the
        // base folder itself.
        if (safe && !StripSlash(*safe).empty()) items.push_back(StripSlash(*safe));
    }
    return items;
}

} // namespace

// Each pass of the loop builds the whole archive in a new temporary file: first the kept old
// entries, then the items from disk. A pass repeats only when a password is needed; the password
// obtained then replaces the one in job. True means that the rename has taken place.
bool NZIP::WriteArchive(SWriteJob& job)
{
    // Beside the real file, so that a link to the archive stays a link.
    std::string target = job.target;
    // realpath fails when the archive doesn't exist yet, as with a new one; the path is then used
    // as given.
    char resolved[PATH_MAX];
    if (::realpath(job.target.c_str(), resolved) != nullptr) target = resolved;
    mode_t mode = FileMode();
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) mode = old.st_mode & 0777;
    std::set<std::string> replaced;
    for (const std::string& item : job.items)
        CollectNames(job.base, item, &replaced);

    for (;;) {
        // In the target's own folder, because rename cannot cross file systems. mkstemp overwrites
        // the six X in place, so the string is built anew for each pass.
        std::string temp = PathJoin(ParentFolder(target), ".tarvo-zip-XXXXXX");
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) return false;
        ::fchmod(fd, mode);
        // Progress starts over with each pass; otherwise the bytes of a pass given up for want of
        // a password would count twice.
        iPort->iBytesDone = 0;
        iPort->iStartTime = iPort->iLastCheck = iPort->Now();
        int result = 0;
        std::string error;
        {
            // The writer must be gone before the descriptor is closed below: the destructor of a
            // writer not yet closed still ends the archive, which can write to fd.
            ZipWriter writer;
            if (!writer.Open(fd, job.type, job.level, job.password)) result = 1;
            if (result == 0 && !job.oldArchive.empty()) {
                ZipReader reader;
                std::vector<std::string> passwords;
                if (!job.password.empty()) passwords.push_back(job.password);
                // A reader that cannot open the old archive ends the job with 1; the question for
                // a password arises only from reading an entry's data.
                result = reader.Open(job.oldArchive, passwords)
                             ? CopyEntries(*this, reader, writer, job.dropped, replaced, &error)
                             : 1;
            }
            if (result == 0) {
                DiskReader disk;
                for (const std::string& item : job.items)
                    if (disk.Handle() == nullptr ||
                        !AddFromDisk(*this, disk.Handle(), writer, job.base, item)) {
                        result = 1;
                        break;
                    }
            }
            // Closing writes the end of the archive, such as a zip's central directory, so it must
            // succeed and come before the fsync.
            if (result == 0 && !writer.Close()) result = 1;
        }
        // The data must be on disk before the rename, or a crash could leave the target's name on
        // an incomplete file.
        if (result == 0 && ::fsync(fd) != 0) result = 1;
        // The descriptor is closed whatever the result, but a close error, which can report a late
        // write failure, matters only if nothing failed before.
        if (::close(fd) != 0 && result == 0) result = 1;
        // The last point at which a cancel counts. rename replaces the old archive in one step, so
        // readers find either the old or the new one.
        if (result == 0 && !iCanceled && ::rename(temp.c_str(), target.c_str()) == 0) return true;
        ::unlink(temp.c_str());
        if (result != 2 || iCanceled) return false;
        // The old entries are encrypted: with their password they are
        // copied, and the new ones are encrypted alike.
        std::string password;
        if (!NeedPassword(&password)) return false;
        // Overwritten before the new password takes its place; the next pass uses that one both to
        // read the old entries and to encrypt.
        std::fill(job.password.begin(), job.password.end(), '\0');
        job.password = std::move(password);
    }
}

// The return value tells only whether the job was started; the archive is written later, in the
// function handed to Start.
bool NZIP::Create(const std::string& listFile, const std::string& baseFolder, int type,
                  const std::string& name, const std::vector<std::string>& params, uint64_t size)
{
    if (iBusy || (type != kTar && type != kTarGzip && type != kZip && type != kTarBzip2)) return false;
    // Without a current archive AppendFile and DeleteFile refuse to start.
    iFilePath.clear();
    iLastAction = kCreate;
    if (iHooks.jobStarting) iHooks.jobStarting("Zpack", "", false);
    SWriteJob job;
    job.type = type;
    job.target = name;
    job.base = baseFolder;
    // The first parameter is the compression level, the second a password, which is taken for a
    // zip only.
    if (!params.empty()) job.level = params[0];
    if (type == kZip && params.size() > 1) job.password = params[1];
    return Start([this, listFile, size, job = std::move(job)]() mutable {
        if (iHooks.transferStarted) PostToMain(iHooks.transferStarted);
        std::vector<std::string> lines;
        if (ReadListFile(listFile, &lines)) {
            job.items = ItemsOf(lines);
            Status("AddArch");
            iPort->iBytesTotal = static_cast<double>(size);
            WriteArchive(job);
        }
        std::fill(job.password.begin(), job.password.end(), '\0');
        return true;
    });
}

// Adds the listed items below from to the current archive. from is deleted at the end of the job,
// written or not, so it must be a staging folder and not the user's own files.
bool NZIP::AppendFile(const std::string& listFile, const std::string& from, uint64_t size)
{
    if (iBusy || iFilePath.empty()) return false;
    iLastAction = kListFolder;
    if (iHooks.jobStarting) iHooks.jobStarting("Zpack", "", false);
    return Start([this, listFile, from, size] {
        if (iHooks.transferStarted) PostToMain(iHooks.transferStarted);
        std::vector<std::string> lines;
        bool done = false;
        if (ReadListFile(listFile, &lines)) {
            SWriteJob job;
            job.type = iType;
            job.target = iFilePath;
            // Source and target may be the same file, because the old archive is only read while
            // the temporary file grows.
            job.oldArchive = iFilePath;
            job.base = from;
            job.items = ItemsOf(lines);
            Status("AddArch");
            struct stat st {};
            const uint64_t current =
                ::stat(iFilePath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
            // Matches what is reported: compressed bytes for the old archive, plain file bytes for
            // the new items. A 10 MB archive taking 5 MB of files makes 15 MB.
            iPort->iBytesTotal = static_cast<double>(size + current);
            done = WriteArchive(job);
            std::fill(job.password.begin(), job.password.end(), '\0');
        }
        RemoveTree(from);
        if (!done) return true;
        Relist();
        // False goes with the posted Relist, which itself starts a listing or sends the finish;
        // the failure path has no such follow-up and returns true.
        return false;
    });
}

// Deleting is a copy without the dropped entries: the job has no items, so WriteArchive adds
// nothing from disk.
bool NZIP::DeleteFile(const std::string& listFile)
{
    if (iBusy || iFilePath.empty()) return false;
    if (iHooks.jobStarting) iHooks.jobStarting("", "", true);
    return Start([this, listFile] {
        std::vector<std::string> lines;
        if (!ReadListFile(listFile, &lines)) return true;
        SWriteJob job;
        job.type = iType;
        job.target = iFilePath;
        job.oldArchive = iFilePath;
        for (const std::string& line : lines)
            if (const std::optional<std::string> safe = SafeEntryPath(line); safe && !safe->empty())
                job.dropped.push_back(*safe);
        // With no usable name the archive isn't rewritten at all.
        if (job.dropped.empty()) return true;
        Status("DelArch");
        struct stat st {};
        iPort->iBytesTotal = ::stat(iFilePath.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
        const bool done = WriteArchive(job);
        std::fill(job.password.begin(), job.password.end(), '\0');
        if (!done) return true;
        if (iType != kZip) ::unlink(listFile.c_str());
        SetFile(std::nullopt);
        Relist();
        return false;
    });
}

void NZIP::Relist()
{
    // Posted to the main thread because Join waits for the job's thread, which calls Relist itself
    // and cannot wait for its own end.
    PostToMain([this] {
        Join();
        iListingFor.reset();
        if (!GetListing()) iPort->SendFinished();
    });
}

// Gathers the items in a staging folder in one job, then has AppendFile0 start a second one that
// adds them. The list names are relative to stagingRoot, so stagingFolder must be the place of
// zipFolder below it.
bool NZIP::PrepareCopyIntoZip(SCopyIntoZip args)
{
    if (iBusy || iFilePath.empty()) return false;
    std::optional<std::string> listFile;
    if (iHooks.openZipTempFile) {
        listFile = iHooks.openZipTempFile();
    } else {
        const QString made = NMacFS::TempFileName(QStringLiteral("zip-"));
        if (!made.isNull()) listFile = made.toStdString();
    }
    if (!listFile) {
        if (iHooks.transferFromBrwsFinished) iHooks.transferFromBrwsFinished();
        return false;
    }
    iLastAction = kListFolder;
    return Start([this, args = std::move(args), listFile = *listFile] {
        uint64_t sum = 0;
        std::vector<std::string> names;
        for (const std::string& item : args.items) {
            // The rest is skipped, but AppendFile0 is still posted; it sees the cancel and removes
            // the staging tree.
            if (iCanceled) break;
            if (!LinkObject(item, args.stagingFolder)) continue;
            names.push_back(LastComponent(item));
            sum += TreeSize(item, {});
        }
        std::string folder = args.zipFolder;
        // Makes folder ready to be put before a name: "docs" and "a.txt" give "docs/a.txt", and an
        // empty folder means the top of the archive.
        if (!folder.empty() && folder.back() != '/') folder += '/';
        if (!iHooks.addToZipFile) {
            // The stream closes at the end of this block, so the list is written out before
            // AppendFile's job reads it. Names are escaped because ReadListFile decodes each line.
            std::ofstream out(listFile, std::ios::binary | std::ios::trunc);
            for (const std::string& name : names)
                out << EscapeName(folder + name) << "\n";
        }
        PostToMain([this, names, folder, listFile, root = args.stagingRoot, sum] {
            if (iHooks.addToZipFile)
                for (const std::string& name : names)
                    iHooks.addToZipFile(folder, name);
            AppendFile0(listFile, root, sum);
        });
        return false;
    });
}

void NZIP::AppendFile0(const std::string& listFile, const std::string& stagingRoot, uint64_t size)
{
    // The staging job must have ended before AppendFile starts the next one.
    Join();
    if (iCanceled) {
        if (iHooks.transferFromBrwsFinished) iHooks.transferFromBrwsFinished();
        // Normally AppendFile's job removes the staging tree; after a cancel that job is not
        // started, so it is done here.
        RemoveTree(stagingRoot);
        iPort->SendFinished();
        return;
    }
    if (iHooks.transferFinished) iHooks.transferFinished();
    if (!AppendFile(listFile, stagingRoot, size)) iPort->SendFinished();
}

// Files are hard linked where possible, which costs no copying. A linked file shares its data with
// the original, so nothing may write to the staging tree; deleting it removes only the links.
bool NZIP::LinkObject(const std::string& source, const std::string& into)
{
    if (iCanceled) return false;
    const std::string dest = PathJoin(into, LastComponent(source));
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        // Made with 0700 so that members can be put in even when the source is read-only, such as
        // 0555; the source's own mode is set afterwards. A folder already there is filled further.
        if (::mkdir(dest.c_str(), 0700) != 0 && errno != EEXIST) return false;
        // A failed member doesn't stop its siblings, but the folder then returns false and
        // PrepareCopyIntoZip doesn't list it.
        bool all = true;
        for (const std::string& name : SortedNames(source))
            if (!LinkObject(PathJoin(source, name), dest)) all = false;
        ::chmod(dest.c_str(), st.st_mode & 0777);
        return all;
    }
    if (S_ISREG(st.st_mode) && ::link(source.c_str(), dest.c_str()) == 0) return true;
    // Across volumes, and for links: a copy.
    return CopyTree(source, dest, {}) == 0;
}
