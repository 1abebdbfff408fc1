/*
 * Counts files, folders and bytes on a worker thread, either below one path or over a copied list.
 * The start methods wait for the previous body, clear the results and set iDone to false before
 * the thread begins; whether iItems is set tells Run which mode to use. The counting methods store
 * their totals before Finish sets iDone, which is the owner's signal to read them.
 */
#include "CLocalCounter.h"

#include <sys/stat.h>

CLocalCounter::CLocalCounter()
{
    iDone.Set(true);
}

CLocalCounter::~CLocalCounter()
{
    // The body reads this object's fields: it must end before they go.
    StopAndWait();
}

bool CLocalCounter::StopPoll(void* counter)
{
    return static_cast<CLocalCounter*>(counter)->IsStopRequested();
}

bool CLocalCounter::StartForPath(const char* fileSystemPath, int32_t tag)
{
    WaitForFinish(); // the fields below belong to the body until it ends
    iBytes = 0;
    iPhysicalBytes = 0;
    iItems.reset();
    iDone.Set(false);
    iPath = fileSystemPath ? fileSystemPath : "";
    iTag = tag;
    if (Start(false)) return true;
    iDone.Set(true);
    return false;
}

bool CLocalCounter::StartForList(const CFileInfoList& items, int32_t tag)
{
    WaitForFinish();
    iBytes = 0;
    iPhysicalBytes = 0;
    iDone.Set(false);
    // A copy, so the caller's list may change or go while the body runs.
    iItems = std::make_unique<CFileInfoList>(items);
    iPath.clear();
    iTag = tag;
    if (Start(false)) return true;
    iItems.reset();
    iDone.Set(true);
    return false;
}

int CLocalCounter::Run()
{
    if (iItems)
        CountList();
    else
        CountPath();
    Finish();
    return 0;
}

void CLocalCounter::Finish()
{
    iDone.Set(true);
}

void CLocalCounter::CountPath()
{
    // Done before the empty-path return, so counts of an earlier run don't remain.
    iWalker.ResetCounters(0, 0);
    if (iPath.empty()) return;
    const int64_t sum = iWalker.CountTree(iPath.c_str(), &StopPoll, this, iTag);
    // A negative sum means the walk was stopped, and is stored as 0.
    iBytes = sum > 0 ? static_cast<uint64_t>(sum) : 0;
    iPhysicalBytes = iBytes;
}

void CLocalCounter::CountList()
{
    // The walker's counters are reset for each listed folder, so the totals are gathered here. A
    // folder with 3 files and 2 subfolders adds 3 files and 3 folders, itself included.
    uint32_t files = 0;
    uint32_t folders = 0;
    uint64_t bytes = 0;
    uint64_t physical = 0;
    bool stopped = false;
    FileInfoClass* item = nullptr;
    for (int32_t index = 0; iItems->GetNext(&item, &index);) {
        if (!item || !item->iPath.Value) continue;
        struct stat info {};
        // An item that can't be examined, such as one deleted meanwhile, is left out of all
        // counts.
        if (::lstat(item->iPath.Value, &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            ++folders;
            iWalker.ResetCounters(0, 0);
            const int64_t sum = iWalker.CountTree(item->iPath.Value, &StopPoll, this, iTag);
            files += iWalker.files;
            folders += iWalker.folders;
            if (sum < 0) {
                stopped = true;
                break;
            }
            bytes += static_cast<uint64_t>(sum);
            physical += static_cast<uint64_t>(sum);
        } else {
            // One data fork; every size counts, however large.
            ++files;
            bytes += static_cast<uint64_t>(info.st_size);
            // st_blocks counts units of 512 bytes: a 1-byte file with 8 blocks adds 1 to bytes and
            // 4096 here.
            physical += static_cast<uint64_t>(info.st_blocks) * 512u;
        }
    }
    // Files() and Folders() read the walker, so the totals are put back into it. After a stop they
    // are partial, while the byte sums are 0.
    iWalker.ResetCounters(files, folders);
    iBytes = stopped ? 0 : bytes;
    iPhysicalBytes = stopped ? 0 : physical;
    iItems.reset();
}
