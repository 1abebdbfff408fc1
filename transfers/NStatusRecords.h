#pragma once
// The running rows condensed into small records: one per pane that asked
// for transfers, one per parent row of a batch, one per server, and one for
// the whole run. The manager makes them anew in every status pass.
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class NMTMRow;

// Ten counters (slot numbers below) and the rows waiting for an answer.
struct NStatusForObject {
    enum Slot {
        kActiveItems = 0,
        kAllItems = 1,
        kBytesDone = 2, // for the progress bar
        kTotalBytes = 3,
        kErrorRows = 4,
        kTransferred = 5, // bytes really moved
        kSecondsLeft = 6,
        kBytesPerSecond = 7,
        kEstimated = 8, // seconds of rows without a time of their own
        kWaitingRows = 9,
    };
    std::array<uint64_t, 10> iValues{};
    bool iPending = false;
    QString iName;

    // Counts one row by the slot rules; serverRate is the measured rate of
    // the row's server (bytes per second, 0 unknown).
    void Add(NMTMRow* row, uint64_t serverRate);
};

struct NStatusForServer {
    int32_t iRate = 0;
    uint64_t iSize = 0;
    uint64_t iCurrSize = 0;
    std::vector<int32_t> iStates;
    // The server's state for a batch pane (a row state), and the passes a
    // server that was busy still shows busy before waiting or connecting.
    int32_t iState = 0;
    int32_t iStateWaitDelay = 0;

    // iState from the states of this pass's rows; no rows change nothing.
    void UpdateState();
};

struct NStatusRecords {
    NStatusForObject iAll;
    std::map<const void*, NStatusForObject> iBrowsers;
    std::map<const NMTMRow*, NStatusForObject> iParents;
    std::map<std::string, NStatusForServer> iServers;

    // One pass over the rows of the run.
    void Update(const std::vector<NMTMRow*>& rows);
    // The key of a row's server: "user@address/remote folder".
    static std::string ServerKey(NMTMRow* row);
    // The time left of the run in seconds: the longest running row plus the
    // estimates of those still waiting.
    uint64_t SecondsLeft() const { return iAll.iValues[6] + iAll.iValues[8]; }
};
