#pragma once
// The change scanner of one observed folder. On the main thread it compares
// the folder's direct entries with its snapshot; new and changed files are
// then waited for on a thread until no process holds them open for writing,
// new subfolders on another thread until two pictures of their contents
// taken 3 s apart are equal. What is found complete is logged under the
// number of the check that found it (the trigger number). Only the main
// thread changes the snapshot and the log: the threads hand their findings
// over, and they are stopped and joined before the scanner goes.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "NOFLogFile.h"

// The waits of observed folders (seconds); tests shorten them.
struct NObserverDelays {
    double latency = 2.0;      // event batching while a file is still written
    double closed = 0.1;       // event batching when every file written was closed
    double busyRetry = 3.0;    // a check requested while the folder is busy
    double settle = 0.5;       // after files seen still written closed, before logging them
    double leaseRetry = 0.5;   // a file still open for writing is tried again
    double look = 1.0;         // without a lease: size and time unchanged over this
    double pictureAgain = 3.0; // a changing subfolder is pictured again
    double nextFolder = 0.5;   // the next waiting subfolder
    double logRefresh = 1.0;   // log refreshes coalesced
    double poll = 2.0;         // folders inotify cannot watch
    static NObserverDelays& Current();
};

// File number to modification time (seconds, nanoseconds) and the name the
// entry had then: a file renamed keeps its number and time.
class NDynamicTable {
public:
    struct Time {
        int64_t sec = 0, nsec = 0;
        bool operator==(const Time& o) const { return sec == o.sec && nsec == o.nsec; }
    };
    void AddFile(uint64_t fileId, Time date, const std::string& name) { iTable[fileId] = {date, name}; }
    void UpdateFile(uint64_t fileId, Time date, const std::string& name) { AddFile(fileId, date, name); }
    const Time* GetDateOfFile(uint64_t fileId) const;
    // The recorded name, or none.
    const std::string* GetNameOfFile(uint64_t fileId) const;
    size_t Count() const { return iTable.size(); }

private:
    struct Record {
        Time time;
        std::string name;
    };
    std::unordered_map<uint64_t, Record> iTable;
};

struct NWaitingFile {
    std::string iName, iPath;
    uint64_t iId = 0;
    char iWhy = 'N';
    bool operator==(const NWaitingFile& o) const { return iId == o.iId && iWhy == o.iWhy; }
};

// A stop flag whose waits end as soon as it is raised.
class NStopFlag {
public:
    void Raise();
    bool Raised() const { return iRaised; }
    // False when the flag was raised before the time was over.
    bool Sleep(double seconds);

private:
    std::atomic<bool> iRaised{false};
    std::mutex iMutex;
    std::condition_variable iWake;
};

// How far a file is from complete.
enum class ECompleteness { Complete, Writing, NoLease, Gone };
// Complete when a read lease can be taken: no process holds the file open
// for writing.
ECompleteness TryReadLease(const std::string& path);

class NFolderScanner : public QObject {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void LogUpdated() = 0;
        virtual void FolderFinished(uint64_t triggerId) = 0;
    };
    static constexpr size_t kMaxWaiting = 60000;
    static constexpr size_t kMaxLog = 1000;

    // Takes the first snapshot at once.
    NFolderScanner(const std::string& folder, Delegate* delegate);
    ~NFolderScanner() override;

    // A full check: the trigger number grows, the waiting list is made anew.
    void CheckForDifferences();
    bool FileIsWaiting();
    bool FolderThreadIsExecuting() const { return iFolderThread.has_value(); }
    // The waiting thread's body: hands each complete file to the main thread.
    void ScanForWaitingFiles(NStopFlag& stop);
    // Examines the given waiting subfolder, or the last one waiting.
    struct WaitingFolder {
        std::string name;
        std::string picture;
        uint64_t fileId = 0;
        uint64_t triggerId = 0;
    };
    void CheckIfFolderIsReady(std::optional<WaitingFolder> entry);
    uint64_t DBCurrentId() const { return iDBCurrentId; }
    const std::string& iFolder() const { return _iFolder; }
    // Newest first.
    const std::deque<NOFLogFile>& iLogTable() const { return _iLogTable; }
    std::deque<NOFLogFile>& iLogTable() { return _iLogTable; }
    // Adds a log entry (main thread); false for a name that is not one path
    // component or an entry already logged.
    bool SaveTheFilename(const std::string& name, uint64_t fileId, char why, uint64_t triggerId);
    size_t SnapshotCount() const { return iScanTable.Count(); }

private:
    struct Entry {
        std::string name;
        uint64_t id = 0;
        NDynamicTable::Time time;
        bool folder = false;
    };
    std::vector<Entry> Walk() const;
    void ScanFolder();
    void ScanForDifferences();
    void AddWaiting(NWaitingFile file);
    // Hands complete files to the main thread (waiting thread).
    void HandOver(std::vector<NWaitingFile>& files, uint64_t triggerId);
    // A file the waiting thread found complete (main thread).
    void FileCompleted(const NWaitingFile& file, uint64_t triggerId);
    void ImageOfFolderFinished(WaitingFolder entry, std::string picture);
    void FolderFinished();
    void DropFolderThread();

    Delegate* iDelegate;
    std::string _iFolder;
    NDynamicTable iScanTable;
    uint64_t iDBCurrentId = 0;
    std::mutex iWFLock;
    std::vector<NWaitingFile> iWaitingFiles;
    std::vector<WaitingFolder> iWaitingFolders;
    std::optional<std::thread> iFolderThread;
    NStopFlag iFolderStop;
    std::deque<NOFLogFile> _iLogTable;
};
