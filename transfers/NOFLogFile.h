#pragma once
// One entry of an observed folder's log: a new or changed item found
// complete, and how its uploads went.
#include <cstdint>
#include <map>
#include <string>

enum EOFLogStatus {
    OF_LOG_WAITING = 0,
    OF_LOG_UPLOADING = 1,
    OF_LOG_FINISHED = 2,
    OF_LOG_ABORTED = 3,
    OF_LOG_ERROR = 4,
};

class NOFLogFile {
public:
    static NOFLogFile LogFilename(const std::string& name, uint64_t fileId, char why, uint64_t triggerId);

    // Queued to servers uploads.
    void SetUploading(uint16_t servers);
    // A queue row's state. Every row counts once, with its last final state;
    // once every server reported, the entry is finished only when all of
    // them finished, aborted when one aborted or skipped, and an error
    // sticks. True when the entry became finished with this report.
    bool SetStatusFromState(int32_t state, const void* row);
    // The image name of the status ("tmwait", ...), or none.
    const char* mStatus() const;
    bool operator==(const NOFLogFile& o) const { return iFileId == o.iFileId && iTriggerId == o.iTriggerId; }

    char iWhy = 'N';
    uint16_t iNumberOfServers = 0; // servers still to report
    int32_t iStatus = OF_LOG_WAITING;
    std::string iName;
    uint64_t iFileId = 0;
    uint64_t iTriggerId = 0;
    uint64_t iTIDate = 0;
    bool iOffered = false; // a notice took it for the queue
    std::string iProblem;  // why a server did not get it, for the person

private:
    uint16_t iExpected = 0;
    std::map<const void*, int32_t> iReports; // row -> its final state
};
