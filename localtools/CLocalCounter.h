#pragma once
// CLocalCounter: sums the bytes, allocated bytes, files and folders of one
// local folder (path mode) or of a list of items (list mode) on a worker
// thread of its own. The owner starts a run, polls iDone and, once it is
// true and IsStopRequested() is false, reads iBytes, iPhysicalBytes,
// Files() and Folders(). RequestStop() ends a run before its next entry.
//
//   CLocalCounter counter;
//   counter.StartForPath("/home/me/Music", 5);
//   ... later, on a timer:
//   if (counter.iDone.Get() && !counter.IsStopRequested()) Show(counter.iBytes, counter.Files());
//
// Links are never followed below the counted items; memory stays flat in
// the number of files (one open folder per level of depth).
#include <cstdint>
#include <memory>
#include <string>

#include "CFileInfoList.h"
#include "CMacFSFinder.h"
#include "CProtected.h"
#include "CThread.h"

class CLocalCounter : public CThread {
public:
    CLocalCounter();
    ~CLocalCounter() override;

    int Run() override;

    // Counts what lies below the folder at path (the folder itself is not
    // counted; a path that is no readable folder counts nothing). Waits for
    // an earlier run to end first. True when the thread was created.
    bool StartForPath(const char* fileSystemPath, int32_t tag);
    // Counts the items themselves: a folder counts once and adds what lies
    // below it; any other item is one file with its size (iBytes) and its
    // allocated size (iPhysicalBytes). Items are their iPath; links are
    // items of their own. The list is copied.
    bool StartForList(const CFileInfoList& items, int32_t tag);

    // The counts of the last run (read once iDone is true).
    uint32_t Files() const { return iWalker.files; }
    uint32_t Folders() const { return iWalker.folders; }

    CMacFSFinder iWalker;
    std::string iPath; // path mode; empty in list mode
    std::unique_ptr<CFileInfoList> iItems;
    // True while no run is in progress.
    CProtected<bool> iDone;
    uint64_t iBytes = 0;
    // List mode: allocated size of the listed files plus the bytes below the
    // listed folders; path mode: equal to iBytes.
    uint64_t iPhysicalBytes = 0;
    int32_t iTag = 0;

protected:
    // The walker's stop poll: the CThread stop flag.
    static bool StopPoll(void* counter);
    void Finish();

private:
    void CountPath();
    void CountList();
};
