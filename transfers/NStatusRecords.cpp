/*
 * Condenses the queue's rows into totals for the whole run, for a browser, for a parent row and
 * for a server. Update sums the rates per server first, then feeds each row through Add with its
 * server's rate, and lastly lets the servers derive their state. The run, browser and parent
 * records are rebuilt in each pass. Server records persist, because their rate and their wait
 * countdown carry over from one pass to the next.
 */
#include "NStatusRecords.h"

#include <algorithm>
#include <set>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "Localization.h"
#include "NFtpTask.h"
#include "NMTMRow.h"

namespace {

uint64_t Weight(NMTMRow* row)
{
    // An empty group still weighs 1, so it shows up in the item counts.
    return row->iItemKind == MTM_ITEM_GROUP ? static_cast<uint64_t>(std::max(1, row->ChildrenCount())) : 1;
}

} // namespace

void NStatusForObject::Add(NMTMRow* row, uint64_t serverRate)
{
    const int32_t state = row->State();
    const bool active = state >= MTM_ROW_WAIT && state <= MTM_ROW_COUNT;
    const uint64_t weight = Weight(row);
    if (active) {
        iValues[kActiveItems] += weight;
        // Runs after the weight is added, so a lone group with three children shows the counted
        // text, not its own name.
        iName = iValues[kActiveItems] == 1
                    ? row->pName
                    : QString::fromStdString(PLocalization::LookupUTF8("Items"))
                          .replace(QStringLiteral("%d"), QString::number(iValues[kActiveItems]));
    }
    iValues[kAllItems] += weight;
    iValues[kTotalBytes] += row->iSizeVal;
    if (state == MTM_ROW_TRANSFER || state == MTM_ROW_COUNT) {
        iValues[kBytesDone] += row->iCurrentSize;
        iValues[kTransferred] += row->iCurrentSize;
    } else if (state >= MTM_ROW_FINISHED) {
        // The bar takes the full size of any row past COUNT, so it can reach its end although rows
        // failed. A 100-byte row aborted at 40 adds 100 to kBytesDone but 40 to kTransferred.
        iValues[kBytesDone] += row->iSizeVal;
        iValues[kTransferred] += state == MTM_ROW_FINISHED ? row->iSizeVal : row->iCurrentSize;
    }
    if (state == MTM_ROW_ERROR || row->iHaveErrors) ++iValues[kErrorRows];
    if (active) {
        // The longest time wins instead of the sum, since active rows run side by side.
        if (row->iTime > 0)
            iValues[kSecondsLeft] =
                std::max<uint64_t>(iValues[kSecondsLeft], static_cast<uint64_t>(row->iTime));
        if (row->iRate > 0) iValues[kBytesPerSecond] += static_cast<uint64_t>(row->iRate);
        // Only a transferring or counting row with a time of 0 or more goes without an estimate.
        // With 1000 bytes at 100 bytes per second a waiting row adds 1 + 10 = 11 seconds; at a
        // rate below 2 it adds just 1.
        if (!((state == MTM_ROW_TRANSFER || state == MTM_ROW_COUNT) && row->iTime >= 0))
            iValues[kEstimated] += 1 + (serverRate >= 2 ? row->iSizeVal / serverRate : 0);
    }
    if (state == MTM_ROW_WAIT) ++iValues[kWaitingRows];
    if (state == MTM_ROW_QUESTION || state == MTM_ROW_QUESTION2) iPending = true;
}

void NStatusForServer::UpdateState()
{
    if (iStates.empty()) return;
    int32_t result = -1;
    bool busy = false;
    int32_t connect = -1;
    for (const int32_t state : iStates) {
        switch (state) {
        case MTM_ROW_QUESTION:
        case MTM_ROW_QUESTION2:
        case MTM_ROW_TRANSFER:
        case MTM_ROW_COUNT:
        case MTM_ROW_SKIPPED:
            busy = true;
            break;
        case MTM_ROW_CONNECT:
            connect = MTM_ROW_CONNECT;
            break;
        case MTM_ROW_WAIT:
            if (connect != MTM_ROW_CONNECT) connect = MTM_ROW_WAIT;
            break;
        case MTM_ROW_FINISHED:
            // Among ended rows ERROR outranks ABORTED, which outranks FINISHED, whatever the order
            // of the rows.
            if (result != MTM_ROW_ABORTED && result != MTM_ROW_ERROR) result = MTM_ROW_FINISHED;
            break;
        case MTM_ROW_CANCELLING:
        case MTM_ROW_ABORTED:
            result = result == MTM_ROW_ERROR ? MTM_ROW_ERROR : MTM_ROW_ABORTED;
            break;
        case MTM_ROW_ERROR:
            result = MTM_ROW_ERROR;
            break;
        default:
            break;
        }
    }
    if (busy) {
        iState = MTM_ROW_TRANSFER;
        iStateWaitDelay = 5;
    } else if (connect >= 0) {
        // After a busy pass the next five passes only count down and keep TRANSFER; the sixth
        // shows waiting or connecting. This bridges the short gaps between files.
        if (iStateWaitDelay > 0)
            --iStateWaitDelay;
        else
            iState = connect;
    } else if (result >= 0) {
        iState = result;
    }
}

std::string NStatusRecords::ServerKey(NMTMRow* row)
{
    const CServerInfo* server = row->Task() != nullptr ? row->Task()->ServerInfo() : nullptr;
    // Rows without a task or server share the empty key, and so one server record.
    if (server == nullptr) return {};
    auto text = [](const XString& s) { return std::string(s.Value != nullptr ? s.Value : ""); };
    return text(server->iUser) + "@" + text(server->iAddr) + "/" + PStringToUTF8(server->iRemote.Get());
}

void NStatusRecords::Update(const std::vector<NMTMRow*>& rows)
{
    iAll = NStatusForObject{};
    iBrowsers.clear();
    iParents.clear();
    // The servers' rates of this pass.
    std::map<std::string, int32_t> rates;
    // Needs its own loop: Add estimates with the server's summed rate, which must be complete
    // before the first row is counted.
    for (NMTMRow* row : rows)
        if (row->iRate > 0 && IsRunningRowState(row->State())) rates[ServerKey(row)] += row->iRate;
    // A server with no measured rate in this pass keeps its earlier one, so its waiting rows can
    // still be estimated.
    for (auto& [key, rate] : rates)
        iServers[key].iRate = rate;
    // A server's sums start anew with its first row of the pass; a server
    // without rows in this pass keeps what its last rows showed.
    std::set<std::string> counted;
    for (NMTMRow* row : rows) {
        const std::string key = ServerKey(row);
        NStatusForServer& server = iServers[key];
        if (counted.insert(key).second) {
            server.iSize = server.iCurrSize = 0;
            server.iStates.clear();
        }
        server.iCurrSize += row->iCurrentSize;
        server.iSize += row->iSizeVal;
        // A row with errors enters as ERROR even while it is still transferring.
        server.iStates.push_back(row->iHaveErrors ? MTM_ROW_ERROR : row->State());
        const uint64_t rate = server.iRate > 0 ? static_cast<uint64_t>(server.iRate) : 0;
        iAll.Add(row, rate);
        if (row->iBrowser != nullptr) iBrowsers[row->iBrowser].Add(row, rate);
        if (row->iParent != nullptr) iParents[row->iParent].Add(row, rate);
    }
    for (auto& [key, server] : iServers)
        server.UpdateState();
}
