/*
 * Finds new and changed entries of one folder and logs them once they are complete. A check walks
 * the folder, compares inode, name and time with the snapshot, and fills two lists: files, which
 * ScanForWaitingFiles works off on its caller's thread, and new subfolders, which are pictured one
 * at a time on the scanner's own thread. Both threads post their results to the scanner's thread,
 * where the log and the snapshot are changed without a lock; the mutex guards just the list of
 * waiting files. Whoever runs ScanForWaitingFiles must end it before the scanner is destroyed.
 */
#include "NFolderScanner.h"

#include <QMetaObject>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "SafeRename.h"

namespace {

NDynamicTable::Time TimeOf(const struct stat& info)
{
    return {static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

// Appends the raw eight bytes, so a pictured file takes 16 (inode and size) and three files take
// 48. Pictures are compared within one process, so byte order doesn't matter.
void AppendNumber(std::string& picture, uint64_t value)
{
    picture.append(reinterpret_cast<const char*>(&value), sizeof value);
}

int Milliseconds(double seconds)
{
    return static_cast<int>(seconds * 1000);
}

// Waits until no process holds the file open for writing (a read lease
// can be taken), or, where leases are refused, until size and time stay the
// same over one look interval. False when stopped or the file went.
bool WaitUntilComplete(const std::string& path, NStopFlag& stop)
{
    const NObserverDelays& delays = NObserverDelays::Current();
    while (!stop.Raised()) {
        const ECompleteness state = TryReadLease(path);
        if (state == ECompleteness::Complete) return true;
        if (state == ECompleteness::Gone) return false;
        if (state == ECompleteness::Writing) {
            // The result can be ignored, as the loop condition tests the flag next.
            stop.Sleep(delays.leaseRetry);
            continue;
        }
        struct stat before, after;
        if (::lstat(path.c_str(), &before) != 0) return false;
        if (!stop.Sleep(delays.look)) return false;
        if (::lstat(path.c_str(), &after) != 0) return false;
        if (before.st_size == after.st_size && TimeOf(before) == TimeOf(after)) return true;
    }
    return false;
}

// Appends inode and size of each regular file below the folder, depth first. Links are not
// followed, and entries on another device are left out, so a mounted volume is not searched. Names
// and times are not recorded; a folder without regular files adds nothing.
void Picture(const std::string& folder, dev_t device, std::string& picture, NStopFlag& stop, int depth)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr || depth > 64) {
        if (dir) ::closedir(dir);
        return;
    }
    // The names are collected and the directory closed before descending, so that nested folders
    // don't each keep a descriptor open.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir promises no order; without the sort an unchanged folder could give two different
    // pictures.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (stop.Raised()) return;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || info.st_dev != device) continue;
        if (S_ISDIR(info.st_mode)) {
            Picture(path, device, picture, stop, depth + 1);
        } else if (S_ISREG(info.st_mode) && ::strcasecmp(name.c_str(), ".DS_Store") != 0) {
            AppendNumber(picture, info.st_ino);
            AppendNumber(picture, static_cast<uint64_t>(info.st_size));
            // The size was recorded before this wait, so a file that grows meanwhile differs in
            // the next picture and leads to another round. A file that vanishes is simply missing
            // there.
            WaitUntilComplete(path, stop);
        }
    }
}

} // namespace

NObserverDelays& NObserverDelays::Current()
{
    static NObserverDelays delays;
    return delays;
}

const NDynamicTable::Time* NDynamicTable::GetDateOfFile(uint64_t fileId) const
{
    auto it = iTable.find(fileId);
    return it == iTable.end() ? nullptr : &it->second.time;
}

const std::string* NDynamicTable::GetNameOfFile(uint64_t fileId) const
{
    auto it = iTable.find(fileId);
    return it == iTable.end() ? nullptr : &it->second.name;
}

void NStopFlag::Raise()
{
    {
        // Setting the flag under the mutex keeps it from falling between a sleeper's test and its
        // wait, where the wake-up would be lost. The flag has no way back: a new run needs a new
        // one.
        std::lock_guard<std::mutex> hold(iMutex);
        iRaised = true;
    }
    iWake.notify_all();
}

bool NStopFlag::Sleep(double seconds)
{
    std::unique_lock<std::mutex> hold(iMutex);
    return !iWake.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return iRaised.load(); });
}

ECompleteness TryReadLease(const std::string& path)
{
    // Gone stands for every failed open, a refused one or a symbolic link (O_NOFOLLOW) included.
    // O_NONBLOCK keeps the open from hanging on a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ECompleteness::Gone;
    ECompleteness state = ECompleteness::Complete;
    // The kernel refuses a read lease with EAGAIN while the file is open for writing; other errors
    // mean that leases can't be used here. The lease is given back at once, since taking it was
    // the whole test.
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else
        state = errno == EAGAIN ? ECompleteness::Writing : ECompleteness::NoLease;
    ::close(fd);
    return state;
}

NFolderScanner::NFolderScanner(const std::string& folder, Delegate* delegate)
    : iDelegate(delegate), _iFolder(folder)
{
    // What is in the folder now counts as known and is not logged.
    ScanFolder();
}

NFolderScanner::~NFolderScanner()
{
    // Raised before the join, so that a picture waiting for a file ends early.
    iFolderStop.Raise();
    if (iFolderThread && iFolderThread->joinable()) iFolderThread->join();
}

// Lists the direct entries: regular files and folders on the folder's own device, without dot
// names and links. A folder that can't be opened looks empty.
std::vector<NFolderScanner::Entry> NFolderScanner::Walk() const
{
    std::vector<Entry> entries;
    struct stat root;
    DIR* dir = ::lstat(_iFolder.c_str(), &root) == 0 ? ::opendir(_iFolder.c_str()) : nullptr;
    if (dir == nullptr) return entries;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat info;
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_dev != root.st_dev)
            continue;
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) continue;
        entries.push_back(
            {entry->d_name, static_cast<uint64_t>(info.st_ino), TimeOf(info), S_ISDIR(info.st_mode)});
    }
    ::closedir(dir);
    return entries;
}

void NFolderScanner::ScanFolder()
{
    for (const Entry& entry : Walk())
        iScanTable.AddFile(entry.id, entry.time, entry.name);
}

void NFolderScanner::CheckForDifferences()
{
    ++iDBCurrentId;
    {
        // Emptying the list loses no new file: it is missing from the snapshot until logged, so
        // the walk finds it again.
        std::lock_guard<std::mutex> hold(iWFLock);
        iWaitingFiles.clear();
    }
    ScanForDifferences();
}

bool NFolderScanner::FileIsWaiting()
{
    std::lock_guard<std::mutex> hold(iWFLock);
    return !iWaitingFiles.empty();
}

void NFolderScanner::AddWaiting(NWaitingFile file)
{
    std::lock_guard<std::mutex> hold(iWFLock);
    // A new file beyond the limit stays out of the snapshot, and a later check finds it again.
    if (iWaitingFiles.size() >= kMaxWaiting) return;
    if (std::find(iWaitingFiles.begin(), iWaitingFiles.end(), file) != iWaitingFiles.end()) return;
    iWaitingFiles.push_back(std::move(file));
}

void NFolderScanner::ScanForDifferences()
{
    NDynamicTable table;
    const std::vector<Entry> entries = Walk();
    for (const Entry& entry : entries) {
        // An item renamed is new under its new name (its old one is left
        // on the servers, as deleted items are).
        const std::string* name = iScanTable.GetNameOfFile(entry.id);
        const NDynamicTable::Time* known =
            name != nullptr && *name == entry.name ? iScanTable.GetDateOfFile(entry.id) : nullptr;
        if (entry.folder) {
            if (known == nullptr) {
                // Waits for its contents to settle; examined last found first.
                iWaitingFolders.push_back({entry.name, std::string(), entry.id, iDBCurrentId});
            }
            // Unlike a new file, a new folder is recorded at once, so the next check doesn't queue
            // it again. A known folder just takes its new time.
            table.AddFile(entry.id, entry.time, entry.name);
        } else if (known != nullptr && *known == entry.time) {
            table.AddFile(entry.id, entry.time, entry.name);
        } else {
            AddWaiting({entry.name, _iFolder + "/" + entry.name, entry.id, known ? 'U' : 'N'});
            // A new file enters the snapshot once it is logged.
            if (known != nullptr) table.AddFile(entry.id, {}, entry.name);
        }
    }
    // Changed files were entered with a zero time; here they get the time this walk saw.
    if (table.Count() > 0)
        for (const Entry& entry : entries)
            if (const NDynamicTable::Time* recorded = table.GetDateOfFile(entry.id))
                if (!(*recorded == entry.time)) table.UpdateFile(entry.id, entry.time, entry.name);
    // Entries no longer in the folder drop out here, without a log entry.
    iScanTable = std::move(table);
}

void NFolderScanner::ScanForWaitingFiles(NStopFlag& stop)
{
    std::vector<NWaitingFile> pending;
    {
        std::lock_guard<std::mutex> hold(iWFLock);
        pending = iWaitingFiles;
    }
    // Read once, so that the whole run is logged under the check that found the files.
    const uint64_t trigger = iDBCurrentId;
    const NObserverDelays& delays = NObserverDelays::Current();
    // One pass tries every file once. A file that no process held open for
    // writing at its first try is handed over at once; the settling pause
    // guards only the files seen still written (or judged by their looks),
    // once per pass, not once per file.
    std::unordered_map<uint64_t, std::pair<struct stat, std::chrono::steady_clock::time_point>> looks;
    bool firstPass = true;
    while (!pending.empty() && !stop.Raised()) {
        std::vector<NWaitingFile> closed, settled, again;
        for (NWaitingFile& file : pending) {
            const ECompleteness state = TryReadLease(file.iPath);
            bool done = state == ECompleteness::Complete;
            if (state == ECompleteness::Gone) continue;
            if (state == ECompleteness::NoLease) {
                struct stat info;
                if (::lstat(file.iPath.c_str(), &info) != 0) continue;
                const auto now = std::chrono::steady_clock::now();
                // The time of a look is kept while size and time stay the same, and set anew when
                // they differ. With passes 0.5 s apart, a file first seen at 0 is too young at 0.5
                // s and done at 1 s.
                auto seen = looks.find(file.iId);
                if (seen != looks.end() && seen->second.first.st_size == info.st_size &&
                    TimeOf(seen->second.first) == TimeOf(info) &&
                    now - seen->second.second >= std::chrono::duration<double>(delays.look))
                    done = true;
                else if (seen == looks.end() || seen->second.first.st_size != info.st_size ||
                         !(TimeOf(seen->second.first) == TimeOf(info)))
                    looks[file.iId] = {info, now};
            }
            if (!done)
                again.push_back(std::move(file));
            else
                (firstPass && state == ECompleteness::Complete ? closed : settled).push_back(std::move(file));
        }
        firstPass = false;
        HandOver(closed, trigger);
        // The settling pause also serves as the wait before the next pass, so the retry sleep is
        // needed just when nothing settled. A stop during the pause leaves these files unlogged.
        if (!settled.empty()) {
            if (!stop.Sleep(delays.settle)) return;
            HandOver(settled, trigger);
        } else if (!again.empty() && !stop.Sleep(std::min(delays.leaseRetry, delays.look))) {
            return;
        }
        pending = std::move(again);
    }
}

void NFolderScanner::HandOver(std::vector<NWaitingFile>& files, uint64_t triggerId)
{
    for (NWaitingFile& file : files) {
        if (file.iName.empty()) file.iName = file.iPath.substr(file.iPath.find_last_of('/') + 1);
        // The call holds its own copy of the file, because the vector is gone by the time it runs.
        QMetaObject::invokeMethod(
            this, [this, file, triggerId] { FileCompleted(file, triggerId); }, Qt::QueuedConnection);
    }
}

void NFolderScanner::FileCompleted(const NWaitingFile& file, uint64_t triggerId)
{
    SaveTheFilename(file.iName, file.iId, file.iWhy, triggerId);
    struct stat info;
    // The path may hold another file by now. Its inode is then left out of the snapshot, and the
    // next check reports it as new.
    if (::lstat(file.iPath.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_ino) == file.iId)
        iScanTable.UpdateFile(file.iId, TimeOf(info), file.iName);
}

bool NFolderScanner::SaveTheFilename(const std::string& name, uint64_t fileId, char why, uint64_t triggerId)
{
    if (!tarvo::foundation::IsSafeItemName(name)) return false;
    NOFLogFile entry = NOFLogFile::LogFilename(name, fileId, why, triggerId);
    if (std::find(_iLogTable.begin(), _iLogTable.end(), entry) != _iLogTable.end()) return false;
    _iLogTable.push_front(std::move(entry));
    // Trims in blocks: the 1001st entry cuts the log to 951, dropping the 50 oldest at the back.
    if (_iLogTable.size() > kMaxLog) _iLogTable.resize(_iLogTable.size() - 50);
    if (iDelegate) iDelegate->LogUpdated();
    return true;
}

void NFolderScanner::CheckIfFolderIsReady(std::optional<WaitingFolder> entry)
{
    if (!entry) {
        if (iWaitingFolders.empty()) return;
        entry = std::move(iWaitingFolders.back());
        iWaitingFolders.pop_back();
    }
    // The previous thread posts its picture as its last act, so this join is short.
    DropFolderThread();
    const std::string path = _iFolder + "/" + entry->name;
    iFolderThread.emplace([this, path, entry = *entry] {
        std::string picture;
        struct stat root;
        if (::lstat(path.c_str(), &root) == 0) Picture(path, root.st_dev, picture, iFolderStop, 0);
        // A picture cut short by the stop must not be compared.
        if (iFolderStop.Raised()) return;
        QMetaObject::invokeMethod(
            this, [this, entry, picture] { ImageOfFolderFinished(entry, picture); }, Qt::QueuedConnection);
    });
}

void NFolderScanner::ImageOfFolderFinished(WaitingFolder entry, std::string picture)
{
    // A new entry starts with an empty picture, so a folder with files in it needs at least two
    // rounds: the first stores its picture, the second has to match it.
    if (picture == entry.picture) {
        SaveTheFilename(entry.name, entry.fileId, 'N', entry.triggerId);
        if (iDelegate) iDelegate->FolderFinished(entry.triggerId);
        FolderFinished();
        return;
    }
    entry.picture = std::move(picture);
    QTimer::singleShot(Milliseconds(NObserverDelays::Current().pictureAgain), this,
                       [this, entry] { CheckIfFolderIsReady(entry); });
}

void NFolderScanner::FolderFinished()
{
    if (!iWaitingFolders.empty()) {
        // The finished thread's handle is kept during the pause, so FolderThreadIsExecuting still
        // says busy and no check comes between two subfolders. The same holds while a picture
        // waits to be repeated.
        QTimer::singleShot(Milliseconds(NObserverDelays::Current().nextFolder), this,
                           [this] { CheckIfFolderIsReady(std::nullopt); });
        return;
    }
    DropFolderThread();
}

void NFolderScanner::DropFolderThread()
{
    if (iFolderThread && iFolderThread->joinable()) iFolderThread->join();
    iFolderThread.reset();
}
