/*
 * Folds the final states of the queue rows that upload one item into a single status, counting
 * them against the number of servers that SetUploading() has to set first.
 */
#include "NOFLogFile.h"

#include <ctime>

#include "RowStates.h"

NOFLogFile NOFLogFile::LogFilename(const std::string& name, uint64_t fileId, char why, uint64_t triggerId)
{
    NOFLogFile entry;
    entry.iName = name;
    entry.iFileId = fileId;
    entry.iWhy = why;
    entry.iTriggerId = triggerId;
    entry.iTIDate = static_cast<uint64_t>(std::time(nullptr));
    return entry;
}

void NOFLogFile::SetUploading(uint16_t servers)
{
    iStatus = OF_LOG_UPLOADING;
    iExpected = servers;
    iNumberOfServers = servers;
    iReports.clear();
}

// With two servers, the first finished row leaves one to report and answers false, the second
// answers true. After an error the answer stays false, even if that row runs again and finishes.
bool NOFLogFile::SetStatusFromState(int32_t state, const void* row)
{
    if (state > 11) return false;
    const bool final = state == MTM_ROW_FINISHED || state == MTM_ROW_ABORTED || state == MTM_ROW_ERROR ||
                       state == MTM_ROW_SKIPPED;
    if (!final) {
        // The row runs again: it reports anew.
        iReports.erase(row);
        if (iStatus != OF_LOG_ERROR) iStatus = OF_LOG_UPLOADING;
    } else {
        iReports[row] = state;
        if (state == MTM_ROW_ERROR) iStatus = OF_LOG_ERROR;
        if ((state == MTM_ROW_ABORTED || state == MTM_ROW_SKIPPED) && iStatus != OF_LOG_ERROR)
            iStatus = OF_LOG_ABORTED;
    }
    iNumberOfServers = iReports.size() >= iExpected ? 0 : static_cast<uint16_t>(iExpected - iReports.size());
    if (iNumberOfServers > 0 || iStatus == OF_LOG_ERROR || iStatus == OF_LOG_ABORTED) return false;
    // A row that runs again turns an aborted status back to uploading although another row's
    // aborted report still stands; this loop then keeps the entry from counting as finished.
    for (const auto& [reporter, reported] : iReports)
        if (reported != MTM_ROW_FINISHED) return false;
    if (iReports.empty()) return false;
    iStatus = OF_LOG_FINISHED;
    return true;
}

const char* NOFLogFile::mStatus() const
{
    switch (iStatus) {
    case OF_LOG_WAITING:
        return "tmwait";
    case OF_LOG_UPLOADING:
        return "tmarrow_up";
    case OF_LOG_FINISHED:
        return "tmfinished";
    case OF_LOG_ABORTED:
        return "tmpause";
    case OF_LOG_ERROR:
        return "tmerror";
    }
    return nullptr;
}
