#pragma once
// A pool of protocol clients that keeps connections alive between commands,
// so that the next command for the same server, user and protocol runs on a
// connected, logged-in client. Main thread only.
//
//   NClient* c = pool.RetainClient(record, this, true);   // lent to this
//   ... c->iFtp->DoCommand(...) ...
//   pool.ReleaseClient(c, this);     // free again, kept for the next borrower
//   pool.DeallocClient(&c);          // or dropped after a broken connection
#include <functional>
#include <memory>
#include <vector>

#include "NClient.h"

class NClientManager {
public:
    NClientManager();
    ~NClientManager();

    // The first free entry for the record becomes the owner's; without one
    // and with canCreate, a new entry is made and lent.
    NClient* RetainClient(const CServerInfo& record, void* owner, bool canCreate);
    // The free entry of the record, else a client taken from a window's pane
    // (the grabber, when installed), else a new one.
    NClient* RetainClientGrab(const CServerInfo& record, void* owner, bool grab);
    void ReleaseClient(NClient* entry, void* owner);
    // Removes the entry (the variable is cleared); its client goes with it.
    void DeallocClient(NClient** entry);
    void UpdateServers(const CServerInfo& record);
    int NumberOfActiveClients() const;
    bool IsThereAnyConnectedClient(const CServerInfo& record) const;
    int Count() const { return static_cast<int>(iClients.size()); }
    // Drops every entry (termination).
    void Clear() { iClients.clear(); }
    // Drops the free entries released more than 360 s ago.
    void CheckForUnusedClients();

    // Seconds since some fixed point; the tests move it.
    std::function<double()> iClock;
    // Takes an idle connected client of a window's pane, or none.
    std::function<ROzoClient*(const CServerInfo&)> iGrabber;
    static constexpr double kIdleSeconds = 360;
    static constexpr double kSweepSeconds = 60;

private:
    double Now() const;
    void ScheduleSweep();

    std::vector<std::unique_ptr<NClient>> iClients;
    std::shared_ptr<bool> iAlive = std::make_shared<bool>(true);
};
