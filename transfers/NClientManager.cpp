/*
 * Protocol clients are lent to owners and reused for later requests to the same server. A null
 * iOwner marks an entry as free: the Retain methods set it, ReleaseClient clears it and notes the
 * time, and a repeating sweep removes entries that stayed free too long.
 */
#include "NClientManager.h"

#include <algorithm>
#include <chrono>

#include "MainDispatcher.h"
#include "ftp/ROzoClient.h"

NClientManager::NClientManager()
{
    ScheduleSweep();
}

NClientManager::~NClientManager()
{
    *iAlive = false;
}

double NClientManager::Now() const
{
    if (iClock) return iClock();
    using namespace std::chrono;
    // A steady clock, so that changing the system time does not disturb the idle times.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void NClientManager::ScheduleSweep()
{
    auto* dispatcher = tarvo::foundation::MainDispatcher::Installed();
    if (dispatcher == nullptr) return;
    // The posted call can outlive the manager; the weak pointer then no longer locks and the sweep
    // is skipped.
    std::weak_ptr<bool> alive = iAlive;
    dispatcher->PostDelayed(kSweepSeconds, [this, alive] {
        if (alive.lock()) CheckForUnusedClients();
    });
}

// The entry stays the pool's and its address holds while the list grows, until the entry is
// removed. A new entry may have a null iFtp.
NClient* NClientManager::RetainClient(const CServerInfo& record, void* owner, bool canCreate)
{
    for (auto& entry : iClients)
        if (entry->iOwner == nullptr && entry->UsesServer(record)) {
            entry->iOwner = owner;
            // UsesServer matches only entries with a client, so iFtp is not null here.
            entry->iFtp->iLogClientId = true;
            return entry.get();
        }
    if (!canCreate) return nullptr;
    iClients.push_back(std::make_unique<NClient>(record));
    iClients.back()->iOwner = owner;
    return iClients.back().get();
}

// Tries a free entry first, then a client from the grabber, and creates one last.
NClient* NClientManager::RetainClientGrab(const CServerInfo& record, void* owner, bool grab)
{
    if (!grab) return RetainClient(record, owner, true);
    for (auto& entry : iClients)
        if (entry->iOwner == nullptr && entry->UsesServer(record)) {
            entry->iOwner = owner;
            return entry.get();
        }
    if (iGrabber)
        if (ROzoClient* taken = iGrabber(record)) {
            iClients.push_back(std::make_unique<NClient>(taken, record));
            iClients.back()->iOwner = owner;
            return iClients.back().get();
        }
    return RetainClient(record, owner, true);
}

void NClientManager::ReleaseClient(NClient* entry, void* owner)
{
    if (entry == nullptr) return;
    for (auto& mine : iClients)
        if (mine->ContainsSameFTP(*entry)) {
            // A release by anyone but the current owner changes nothing.
            if (mine->iOwner != owner) return;
            mine->iOwner = nullptr;
            // An outdated entry counts as released 300 s ago, so the sweep reaches it sooner.
            mine->iReleaseTime = mine->iUpToDate ? Now() : Now() - 300;
            return;
        }
}

void NClientManager::DeallocClient(NClient** entry)
{
    if (entry == nullptr || *entry == nullptr) return;
    for (auto it = iClients.begin(); it != iClients.end(); ++it)
        if (it->get() == *entry) {
            *entry = nullptr;
            // Destroys the entry, which passes a client made by the pool on to the delayed
            // deletion.
            iClients.erase(it);
            return;
        }
}

// Borrowed entries are outdated too: their owners keep them, but they are not lent again.
void NClientManager::UpdateServers(const CServerInfo& record)
{
    const double now = Now();
    for (auto& entry : iClients)
        if (entry->UsesServer(record)) entry->UpdateValue(now);
}

int NClientManager::NumberOfActiveClients() const
{
    return static_cast<int>(
        std::count_if(iClients.begin(), iClients.end(), [](const auto& e) { return e->iOwner != nullptr; }));
}

bool NClientManager::IsThereAnyConnectedClient(const CServerInfo& record) const
{
    // Borrowed and free entries both count; whether the client is connected at the moment is not
    // asked.
    return std::any_of(iClients.begin(), iClients.end(),
                       [&](const auto& e) { return e->UsesServer(record); });
}

void NClientManager::CheckForUnusedClients()
{
    const double now = Now();
    iClients.erase(std::remove_if(iClients.begin(), iClients.end(),
                                  [now](const auto& e) {
                                      // Borrowed entries and those never released (-1) stay.
                                      return e->iOwner == nullptr && e->iReleaseTime >= 0 &&
                                             now - e->iReleaseTime > kIdleSeconds;
                                  }),
                   iClients.end());
    // Each posted call runs once, so the sweep has to post the next one itself.
    ScheduleSweep();
}
