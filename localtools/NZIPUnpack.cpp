// NZIP's extraction: into a private working folder inside the destination,
// then into place.
#include <archive.h>
#include <archive_entry.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "GzipCheck.h"
#include "ItemOverlap.h"
#include "LocalTree.h"
#include "NFormat.h"
#include "NMacFS.h"
#include "NZIP.h"
#include "QuestionRules.h"
#include "ZipArchive.h"
#include "foundation/Localization.h"
#include "foundation/SafeRename.h"
#include "foundation/UserDefaults.h"

using namespace tarvo::localtools;

namespace {

// Extracts an archive into a hidden working folder inside the destination and then renames the
// results into place, so unfinished files never appear under their final names. UnpackFile records
// the job and hands UnpackRun to Start; UnpackRun lets CheckFiles settle clashes with existing
// items, and Extract does the unpacking. Extract first reads the headers for names and sizes, then
// runs ExtractPass once for each new password. iDestFolder, iTmpDest and iLastAction carry the job
// between these steps, and iCanceled ends it without a further message.
constexpr int kExtractFlags =
    ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

// The root is a special case, as it would otherwise give "//name".
std::string PathJoin(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/" becomes empty, so callers that accept the root have to put it back.
std::string StripSlash(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// The mode a new folder gets from the process's umask.
mode_t FolderMode()
{
    // The umask call can read the mask only by setting it for the whole process, so it is read
    // from /proc, with 022 if that fails.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            mask = static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
    // A mask of 027 gives 0750.
    return 0777 & ~mask;
}

// A line of a list file names a place inside the working folder only: no
// absolute start, no "..", no link among its parents.
bool InsideFolder(const std::string& folder, const std::string& line, std::string* relative)
{
    if (line.empty() || line[0] == '/') return false;
    const std::optional<std::string> safe = NZIP::SafeEntryPath(line);
    if (!safe) return false;
    *relative = StripSlash(*safe);
    if (relative->empty()) return false;
    // For "a/b/c" this checks "a" and "a/b". The last component is not checked, so it may be a
    // link or be absent.
    size_t slash = relative->find('/');
    while (slash != std::string::npos) {
        struct stat st {};
        if (::lstat(PathJoin(folder, relative->substr(0, slash)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        slash = relative->find('/', slash + 1);
    }
    return true;
}

// Puts from at to; an item already at to is replaced only once from is in
// place.
bool PutInPlace(const std::string& from, const std::string& to)
{
    struct stat existing {};
    // With nothing at the target, the rename refuses to replace, so an item that turns up after
    // the lstat is kept.
    if (::lstat(to.c_str(), &existing) != 0) return tarvo::foundation::RenameNoReplace(from, to) == 0;
    struct stat incoming {};
    ::lstat(from.c_str(), &incoming);
    // Between two non-folders a plain rename swaps the item in one step, with no moment when the
    // name is missing.
    if (!S_ISDIR(existing.st_mode) && !S_ISDIR(incoming.st_mode))
        return ::rename(from.c_str(), to.c_str()) == 0;
    // A rename cannot replace a filled folder, or a folder with a file, so the old item is first
    // moved aside under a sibling name. It is moved back if the new one fails to arrive.
    const std::string old = TemporarySibling(ParentFolder(to), LastComponent(to));
    if (::rename(to.c_str(), old.c_str()) != 0) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ::rename(old.c_str(), to.c_str());
        return false;
    }
    RemoveTree(old);
    return true;
}

std::string Localized(const char* key)
{
    return PLocalization::LookupUTF8(key);
}

// Every stop other than kOverDeclared is reported as lack of space.
std::string StopReason(EExtractStop stop)
{
    return Localized(stop == EExtractStop::kOverDeclared ? "ZipOverDeclared" : "ZipNoSpace");
}

std::string DiskError(archive* disk)
{
    const char* text = archive_error_string(disk);
    if (text == nullptr) return std::strerror(archive_errno(disk));
    // libarchive uses a negative code for errors without a system errno, so only positive codes
    // get the system's text added.
    const int code = archive_errno(disk);
    return code > 0 ? std::string(text) + " (" + std::strerror(code) + ")" : std::string(text);
}

} // namespace

// False means that no job was started: one is already running, no archive is set, the action is
// out of range or no temporary folder could be made. With no destination, a new private temporary
// folder becomes the destination.
bool NZIP::UnpackFile(const std::optional<std::string>& listFile, const std::optional<std::string>& dest,
                      int action)
{
    if (iBusy || iFilePath.empty() || action < kUnpackTo || action > kUnpackUpload) return false;
    std::string folder;
    if (dest && !dest->empty()) {
        folder = StripSlash(*dest);
        // StripSlash has emptied a destination of "/".
        if (folder.empty()) folder = "/";
    } else {
        std::string pattern = PathJoin(NMacFS::TempFolder(), "zip-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) return false;
        folder = pattern;
    }
    // These fields have to be set before Start, since the job reads them.
    iDestFolder = folder;
    iTmpDest.clear();
    iLastAction = action;
    if (iHooks.jobStarting) iHooks.jobStarting("Zunpack", "", false);
    // The list path is captured by copy, as the caller's string may be gone when the job runs.
    return Start([this, listFile] { return UnpackRun(listFile); });
}

// Returns true on every path, even after a failure or a cancel, so the value says only that the
// job ended. Problems reach the user through Ask and Tell.
bool NZIP::UnpackRun(std::optional<std::string> listFile)
{
    if (iHooks.transferStarted) PostToMain(iHooks.transferStarted);
    if (!CreateDir()) return true;
    std::vector<std::string> wanted;
    std::string replacementList;
    if (listFile) {
        // CheckFiles may swap the path in this vector for a shorter list without the skipped
        // items.
        std::vector<std::string> vector{*listFile};
        std::vector<std::string> lines;
        if (!CheckFiles(vector, 0) || !ReadListFile(vector[0], &lines)) {
            RemoveTree(iTmpDest);
            return true;
        }
        // A changed path means that CheckFiles wrote a new list and removed the original, so the
        // new one is deleted at the end.
        if (vector[0] != *listFile) replacementList = vector[0];
        listFile = vector[0];
        for (const std::string& line : lines)
            if (const std::optional<std::string> safe = SafeEntryPath(line); safe && !safe->empty())
                wanted.push_back(*safe);
        // The job has to stop here, because Extract takes an empty list to mean the whole archive.
        if (wanted.empty()) {
            RemoveTree(iTmpDest);
            return true;
        }
    }
    Status("ExtractArch");
    struct stat st {};
    iPort->iBytesDone = 0;
    // Progress is measured in bytes read from the archive, so the total is the archive's own size,
    // not the unpacked one.
    iPort->iBytesTotal = ::stat(iFilePath.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
    iPort->iStartTime = iPort->iLastCheck = iPort->Now();

    std::string error;
    const int result = Extract(wanted, &error);
    // An empty error means that the user was already told, for example that there is no room.
    if (result != 0 && !iCanceled && !error.empty()) TellNotExtracted(error);

    // Each branch deals with the working folder: it is emptied by moves and removed, renamed into
    // place, or dropped.
    if (result == 0 && listFile)
        MoveUnpackedFiles(*listFile);
    else if (result == 0)
        PlaceWholeExtraction();
    else
        RemoveTree(iTmpDest);
    if (!replacementList.empty())
        ::unlink(replacementList.c_str());
    else if (listFile && iLastAction == kUnpackTo && iType != kZip)
        ::unlink(listFile->c_str());
    return true;
}

// Reads headers only. It adds up the sizes of the wanted regular files, reduces wanted to the
// names that exist and returns false if none is left. Sizes of 10 and 20 declare 30; one more file
// without a size makes the total unknown.
bool NZIP::ReadDeclared(std::vector<std::string>& wanted, std::optional<uint64_t>* declared,
                        std::string* error)
{
    ZipReader reader;
    if (!reader.Open(iFilePath)) {
        *error = reader.Error().empty() ? std::strerror(errno) : reader.Error();
        return false;
    }
    std::vector<bool> found(wanted.size(), false);
    uint64_t total = 0;
    bool known = true;
    SZipEntry record;
    for (;;) {
        // The error stays empty on a cancel, so no message follows.
        if (iCanceled) return false;
        const int status = reader.Next(&record);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            *error = reader.Error();
            return false;
        }
        const std::optional<std::string> safe = SafeEntryPath(record.name);
        if (!safe || safe->empty()) continue;
        bool want = wanted.empty();
        // The loop does not stop at the first match, because one entry may answer to several
        // requested names and each has to be marked as found.
        for (size_t i = 0; i < wanted.size(); ++i)
            if (EntryIsWanted(*safe, {wanted[i]})) want = found[i] = true;
        if (!want || archive_entry_filetype(reader.Entry()) != AE_IFREG) continue;
        if (archive_entry_size_is_set(reader.Entry()) == 0) known = false;
        total += record.size;
    }
    *declared = known ? std::optional<uint64_t>(total) : std::nullopt;
    std::vector<std::string> present;
    std::string gone;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (found[i])
            present.push_back(wanted[i]);
        else
            gone += (gone.empty() ? "" : ", ") + StripSlash(wanted[i]);
    }
    // Missing names are reported, but the rest is still extracted.
    if (!gone.empty()) Tell(FormatWithArguments(Localized("MsgArchiveMembersGone"), ArchiveName(), gone));
    // This has to be worked out before wanted is replaced: an empty list means everything before
    // that line, but nothing found after it.
    const bool some = wanted.empty() || !present.empty();
    wanted = std::move(present);
    return some;
}

// Decides before any file is written. If the free space cannot be read, the maximum value stands
// in, so space alone stops nothing.
bool NZIP::AcceptsSizes(const std::optional<uint64_t>& declared, uint64_t* free)
{
    *free = iLimits.FreeSpaceOf(iTmpDest).value_or(UINT64_MAX);
    // Without a declared total there is nothing to compare, and only the budget in ExtractPass
    // sets a limit.
    if (!declared) return true;
    const std::string size = ConvertSize(*declared).toStdString();
    if (*declared > *free) {
        Tell(FormatWithArguments(Localized("MsgArchiveNoRoom"), ArchiveName(), size));
        return false;
    }
    struct stat st {};
    const uint64_t archiveSize = ::stat(iFilePath.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (!AsksBeforeExpanding(iLimits, *declared, archiveSize)) return true;
    iLastError = FtpServerText;
    iButtons = WENX_BUTTONS_YES_CANCEL;
    const std::string text = FormatWithArguments(Localized("MsgArchiveExpands"), ArchiveName(), size);
    if (Ask(SQuestion{FtpServerText, WENX_BUTTONS_YES_CANCEL, text}) == WENX_ANSWER_REPLACE) return true;
    // Declining counts as a cancel, so UnpackRun adds no failure message.
    iCanceled = true;
    return false;
}

void NZIP::TellNotExtracted(const std::string& reason)
{
    Tell(FormatWithArguments(Localized("MsgArchiveNotExtracted"), ArchiveName(), reason));
}

void NZIP::Tell(const std::string& text)
{
    iLastError = FtpServerText;
    iButtons = WENX_BUTTON_YES;
    Ask(SQuestion{FtpServerText, WENX_BUTTON_YES, text});
}

// Returns 0 for success and 1 for failure or cancel; a 2 from ExtractPass is handled here. With
// two passwords in one archive, the first pass stops and asks for A, the second gets further and
// asks for B, and the third runs with both.
int NZIP::Extract(std::vector<std::string>& wanted, std::string* error)
{
    std::optional<uint64_t> declared;
    uint64_t free = 0;
    if (!ReadDeclared(wanted, &declared, error) || !AcceptsSizes(declared, &free)) return 1;
    // Passwords live for this job only.
    std::vector<std::string> passwords;
    int result = 1;
    for (;;) {
        error->clear();
        // Each pass gets a new budget, so bytes written by an abandoned pass do not count.
        result = ExtractPass(wanted, passwords, ExtractBudget(declared, free), error);
        if (result != 2) break;
        std::string password;
        if (!NeedPassword(&password)) {
            result = 1;
            break;
        }
        passwords.push_back(std::move(password));
        // Start again clean with the passwords known so far.
        RemoveTree(iTmpDest);
        // RemoveTree took the folder away, so it is made again under the same private mode before
        // the next pass.
        if (::mkdir(iTmpDest.c_str(), 0700) != 0) {
            *error = std::strerror(errno);
            result = 1;
            break;
        }
    }
    // The loop is left by break, never by return, so this overwriting runs for every outcome
    // before the strings are freed.
    for (std::string& password : passwords)
        std::fill(password.begin(), password.end(), '\0');
    // The gzip check covers the whole stream: it is read once more.
    if (result == 0 && iType == kTarGzip)
        if (const std::optional<std::string> damage = GzipDamage(iFilePath, iCanceled)) {
            *error = *damage;
            result = 1;
        }
    return result;
}

// The folder sits inside the destination so that the later moves can be renames rather than
// copies. A failure is shown to the user here.
bool NZIP::CreateDir()
{
    std::string pattern = PathJoin(iDestFolder, ".zip-XXXXXX");
    if (::mkdtemp(pattern.data()) != nullptr) {
        iTmpDest = pattern;
        return true;
    }
    iLastError = FtpDirCreateErr;
    iButtons = WENX_BUTTON_YES;
    Ask(SQuestion{FtpDirCreateErr, WENX_BUTTON_YES, iDestFolder});
    return false;
}

// Returns 0 when the archive was read to its end, 1 on failure or cancel, and 2 when a password is
// needed.
int NZIP::ExtractPass(const std::vector<std::string>& wanted, const std::vector<std::string>& passwords,
                      const ExtractBudget& given, std::string* error)
{
    ZipReader reader;
    if (!reader.Open(iFilePath, passwords)) {
        *error = reader.Error();
        return 1;
    }
    char resolved[PATH_MAX];
    // The disk writer refuses paths that run through links, so a link in the destination's own
    // path would get every entry refused unless it is resolved first.
    if (::realpath(iTmpDest.c_str(), resolved) == nullptr) {
        *error = std::strerror(errno);
        return 1;
    }
    const std::string base = resolved;
    struct archive* disk = archive_write_disk_new();
    if (disk == nullptr) {
        *error = std::strerror(ENOMEM);
        return 1;
    }
    // The budget counts as it goes, so this pass works on its own copy.
    ExtractBudget budget = given;
    // ARCHIVE_EXTRACT_PERM is not among the flags, so the umask still applies to the modes of the
    // extracted items.
    archive_write_disk_set_options(disk, kExtractFlags);
    int result = 0;
    int64_t counted = 0;
    SZipEntry record;
    while (result == 0) {
        if (iCanceled) {
            result = 1;
            break;
        }
        const int status = reader.Next(&record);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN) {
            *error = reader.Error();
            result = 1;
            break;
        }
        archive_entry* entry = reader.Entry();
        const std::optional<std::string> safe = SafeEntryPath(record.name);
        if (!safe || safe->empty()) continue; // ".." never leaves the folder
        if (!wanted.empty() && !EntryIsWanted(*safe, wanted)) continue;
        const mode_t type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) continue; // no devices, no fifos
        // A hard link names its target by its path in the archive. It gets the same base as the
        // entry itself, or it would be looked up from the current directory.
        if (const char* hard = archive_entry_hardlink(entry)) {
            const std::optional<std::string> target = SafeEntryPath(hard);
            if (!target || target->empty()) continue;
            archive_entry_set_hardlink(entry, PathJoin(base, *target).c_str());
        }
        archive_entry_set_pathname(entry, PathJoin(base, *safe).c_str());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777); // no set-id bits
        if (archive_write_header(disk, entry) < ARCHIVE_WARN) continue;  // refused, e.g. through a link
        budget.StartEntry(archive_entry_size_is_set(entry) ? std::optional<uint64_t>(record.size)
                                                           : std::nullopt);
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            if (iCanceled) {
                result = 1;
                break;
            }
            const int read = archive_read_data_block(reader.Handle(), &block, &size, &offset);
            if (read == ARCHIVE_EOF) break;
            // A warning here is a failed check (a zip's CRC, a wrong size).
            if (read != ARCHIVE_OK) {
                *error = reader.Error();
                result = IsPasswordFailure(reader.Entry(), *error) ? 2 : 1;
                break;
            }
            // Blocks of a sparse file can leave gaps: 10 bytes at offset 1000 end at 1010. The
            // budget gets both the bytes and the end.
            const uint64_t end = static_cast<uint64_t>(std::max<la_int64_t>(offset, 0)) + size;
            // The budget is asked before the block is written, so the block that breaks the limit
            // never reaches the disk.
            if (const EExtractStop stop = budget.Add(size, end); stop != EExtractStop::kNone) {
                *error = StopReason(stop);
                result = 1;
                break;
            }
            // A failed write (a full disk) is a warning of the disk writer.
            if (archive_write_data_block(disk, block, size, offset) != ARCHIVE_OK) {
                *error = DiskError(disk);
                result = 1;
                break;
            }
            const int64_t now = reader.BytesRead();
            // Only the growth is reported: after 100 bytes, a reading of 150 sends 50. Blocks that
            // needed no further input send nothing.
            if (now > counted) {
                iPort->ReportProgress(static_cast<int32_t>(std::min<int64_t>(now - counted, INT32_MAX)), 0,
                                      true);
                counted = now;
            }
        }
        // The entry is finished even after a failure, but an earlier error keeps its place as the
        // reason.
        if (archive_write_finish_entry(disk) != ARCHIVE_OK && result == 0) {
            *error = DiskError(disk);
            result = 1;
        }
    }
    // Closing sets the times of folders, which has to wait until no more files are added to them.
    archive_write_close(disk);
    archive_write_free(disk);
    return result;
}

bool NZIP::PlaceWholeExtraction()
{
    std::string base = ArchiveName();
    const size_t dot = base.rfind('.');
    // "photos.tar.gz" gives "photos.tar", while ".zip" keeps its name because its only dot comes
    // first.
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    ::chmod(iTmpDest.c_str(), FolderMode());
    // Another process can take the free name before the rename, which then fails with EEXIST or
    // ENOTEMPTY; a new name is tried, up to eight times. Other errors end the attempt.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString free = NMacFS::GetNewUniqueDirNameIn(QString::fromStdString(iDestFolder),
                                                           QString::fromStdString(base), true);
        if (free.isNull()) break;
        if (tarvo::foundation::RenameNoReplace(iTmpDest, PathJoin(iDestFolder, free.toStdString())) == 0)
            return true;
        if (errno != EEXIST && errno != ENOTEMPTY) return false;
    }
    // No numbered name is free: a fresh one from the archive's name.
    std::string pattern = PathJoin(iDestFolder, base + "_XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    ::chmod(pattern.c_str(), FolderMode());
    // mkdtemp has claimed the name with an empty folder, and a rename may replace an empty folder
    // with another one.
    return ::rename(iTmpDest.c_str(), pattern.c_str()) == 0;
}

// Items land directly in the destination under their last component, so "doc/a.txt" becomes
// "a.txt" there. One failure makes the result false but does not stop the rest.
bool NZIP::MoveUnpackedFiles(const std::string& listFile)
{
    std::vector<std::string> lines;
    bool all = ReadListFile(listFile, &lines);
    for (const std::string& line : lines) {
        std::string relative;
        if (!InsideFolder(iTmpDest, line, &relative)) {
            all = false;
            continue;
        }
        const std::string from = PathJoin(iTmpDest, relative);
        struct stat st {};
        if (::lstat(from.c_str(), &st) != 0) continue; // not in the archive, or moved with its folder
        if (!PutInPlace(from, PathJoin(iDestFolder, LastComponent(relative)))) all = false;
    }
    RemoveTree(iTmpDest);
    return all;
}

// Asks about each listed item that already exists in the destination and drops the lines the user
// skips. It returns false on a cancel, on a list that cannot be read or written, and when no line
// is left.
bool NZIP::CheckFiles(std::vector<std::string>& vector, size_t paramNum)
{
    if (paramNum >= vector.size()) return false;
    // For other actions the list passes unchecked and unchanged.
    if (iLastAction != kUnpackTo) return true;
    const bool warn = tarvo::foundation::UserDefaults::Standard().Bool("warnExisting", true);
    std::vector<std::string> raw;
    if (!ReadRawListFile(vector[paramNum], &raw)) return false;
    std::vector<std::string> kept;
    uint32_t remembered = 0;
    for (const std::string& line : raw) {
        const std::string path = StripSlash(SafeEntryPath(DecodeName(line)).value_or(std::string()));
        const std::string name = LastComponent(path);
        struct stat existing {};
        // The test uses the last component, because MoveUnpackedFiles will put the item there.
        if (name.empty() || ::lstat(PathJoin(iDestFolder, name).c_str(), &existing) != 0) {
            // The line is kept as read, with its escapes, so a new list has the same form as the
            // old one.
            kept.push_back(line);
            continue;
        }
        // This comes before the warn setting, so turning warnings off does not let an item replace
        // the archive.
        if (ReplacesArchive(PathJoin(iDestFolder, name))) {
            if (!RefusedOverArchive(name)) {
                iCanceled = true;
                return false;
            }
            continue;
        }
        if (!warn) {
            kept.push_back(line);
            continue;
        }
        // Zero means that no answer for all items was given yet; afterwards replace-all or
        // skip-all settles the remaining clashes without asking.
        uint32_t answer = remembered;
        if (answer == 0) {
            // The entry's size and date as the listing shows them.
            uint64_t size = 0;
            int64_t time = 0;
            const size_t slash = path.rfind('/');
            const SZipNodes* level =
                GetChildren(slash == std::string::npos ? std::string() : path.substr(0, slash));
            if (const SZipNode* node = level != nullptr ? level->GetObjectForFolder(name) : nullptr) {
                // A folder's size is the sum of the files below it, taken from the folder totals.
                size = node->children != nullptr || node->line.IsFolder() ? iFC.Total(path) : node->line.size;
                time = node->line.mtime;
            }
            const uint64_t existingSize = S_ISDIR(existing.st_mode)
                                              ? TreeSize(PathJoin(iDestFolder, name), {})
                                              : static_cast<uint64_t>(existing.st_size);
            const auto record = MakeOverwriteRecord(CString(PStringCreateWithUTF8(name.c_str())), size,
                                                    existingSize, UTCDateTimeFromUnixSeconds(time),
                                                    UTCDateTimeFromUnixSeconds(existing.st_mtim.tv_sec), 5);
            SQuestion question{S_ISDIR(existing.st_mode) ? FtpDirExistErr : FtpFileExistErr,
                               WENX_BUTTONS_ALL_CHOICES, std::string()};
            if (record) question.detail = *record;
            iLastError = question.code;
            iButtons = question.buttons;
            answer = Ask(question);
            if (answer == WENX_ANSWER_REPLACE_ALL || answer == WENX_ANSWER_SKIP_ALL) remembered = answer;
        }
        if (answer == WENX_ANSWER_REPLACE || answer == WENX_ANSWER_REPLACE_ALL) {
            kept.push_back(line);
        } else if (answer != WENX_ANSWER_SKIP && answer != WENX_ANSWER_SKIP_ALL) {
            // Any answer that neither replaces nor skips cancels the whole job.
            iCanceled = true;
            return false;
        }
    }
    // A line is kept at most once, so different counts mean that something was dropped.
    if (kept.size() != raw.size()) {
        const QString made = NMacFS::TempFileName(QStringLiteral("zip-"));
        if (made.isNull()) return false;
        const std::string fresh = made.toStdString();
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        for (const std::string& line : kept)
            out << line << "\n";
        // The new list has to be written out before the old one is removed; a full disk shows up
        // here, with the original still in place.
        if (!out.flush()) return false;
        ::unlink(vector[paramNum].c_str());
        vector[paramNum] = fresh;
    }
    return !kept.empty();
}

bool NZIP::ReplacesArchive(const std::string& dest) const
{
    // Replacing the archive, or a folder that holds it, would remove the
    // archive once its entries are in place.
    const EOverlap overlap = ItemOverlap(iFilePath, dest);
    // For an archive at "/a/b/c.zip", the target "/a/b" holds it.
    return overlap == EOverlap::kSame || overlap == EOverlap::kHolds;
}

// True means that the user agreed to go on without this item; CheckFiles takes anything else as a
// cancel.
bool NZIP::RefusedOverArchive(const std::string& name)
{
    iLastError = FtpServerText;
    iButtons = WENX_BUTTONS_YES_CANCEL;
    const std::string text = FormatWithArguments(PLocalization::LookupUTF8("MsgUnpackOverArchive"), name);
    return Ask(SQuestion{FtpServerText, WENX_BUTTONS_YES_CANCEL, text}) == WENX_ANSWER_REPLACE;
}

// Fills password only when it returns true. An empty reply fails without setting iCanceled, so the
// failure is still reported, while declining cancels the job.
bool NZIP::NeedPassword(std::string* password)
{
    iLastError = FtpZipPass;
    iButtons = WENX_BUTTONS_YES_CANCEL;
    std::string text;
    const uint32_t answer =
        Ask(SQuestion{FtpZipPass, WENX_BUTTONS_YES_CANCEL, PLocalization::LookupUTF8("PassReqArch")}, &text);
    // Zero bytes at the end would otherwise count as part of the password.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    if (answer != WENX_ANSWER_REPLACE || text.empty()) {
        // The typed text is overwritten before it is dropped.
        std::fill(text.begin(), text.end(), '\0');
        if (answer != WENX_ANSWER_REPLACE) iCanceled = true;
        return false;
    }
    *password = std::move(text);
    return true;
}

// The answer is the return value; the reply's text comes back only through answerText, which
// NeedPassword uses.
uint32_t NZIP::Ask(const SQuestion& question, std::string* answerText)
{
    return iPort->ForwardMsgAndWait(question, answerText);
}

// Takes a localization key, not the text to show.
void NZIP::Status(const char* key)
{
    iPort->SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8(PLocalization::LookupUTF8(key).c_str()));
}
