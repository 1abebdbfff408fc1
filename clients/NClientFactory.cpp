/*
 * Makes clients from two sources: registered makers are looked up first, then the table row's own
 * maker if it is on from the start. A number without a row gets the fallback row's ROzoClient.
 */
#include "NClientFactory.h"

#include <map>
#include <mutex>

#include "ProtocolTable.h"
#include "ftp/ROzoClient.h"

namespace {

std::mutex& MakersLock()
{
    static std::mutex lock;
    return lock;
}

// The makers switched on over a row's own (RegisterClientMaker).
std::map<int32_t, ClientMaker>& Makers()
{
    static std::map<int32_t, ClientMaker> makers;
    return makers;
}

} // namespace

const char* ProtocolName(int32_t protocol)
{
    return ProtocolRow(protocol).name;
}

void RegisterClientMaker(int32_t protocol, ClientMaker maker)
{
    std::lock_guard<std::mutex> hold(MakersLock());
    if (maker)
        Makers()[protocol] = std::move(maker);
    else
        Makers().erase(protocol);
}

std::unique_ptr<ROzoClient> CreateClientForProtocol(int32_t protocol, std::string& error)
{
    {
        // Held while the maker runs, so a maker must not call this function or
        // RegisterClientMaker: the mutex is not recursive.
        std::lock_guard<std::mutex> hold(MakersLock());
        auto found = Makers().find(protocol);
        if (found != Makers().end()) return found->second();
    }
    const SProtocol& row = ProtocolRow(protocol);
    if (row.madeFromStart) return row.maker();
    error = std::string(row.name) + " connections are not available in this version.";
    return nullptr;
}
