#pragma once
// One entry of a client pool: a protocol client, who borrowed it, and when
// it became free. The pool matches entries to server records by UsesServer.
#include <atomic>
#include <memory>

#include "CServerInfo.h"

class ROzoClient;

class NClient {
public:
    // A new client for the record's protocol (none when the build has no
    // client for it); the client gets its own copy of the record.
    explicit NClient(const CServerInfo& record);
    // Wraps a client taken from a window's pane: it stays the pane's.
    NClient(ROzoClient* paneClient, const CServerInfo& record);
    // Unbinds the client's port; a client the pool made is handed to
    // DeleteFtpClient, which deletes it once its worker has ended.
    ~NClient();
    NClient(const NClient&) = delete;
    NClient& operator=(const NClient&) = delete;

    bool UsesServer(const CServerInfo& record) const;
    bool ContainsSameFTP(const NClient& other) const;
    // The record changed: the entry is never matched again.
    void UpdateValue(double now);

    ROzoClient* iFtp = nullptr;
    void* iOwner = nullptr;
    std::atomic<bool> iAborting{false};
    bool iFtpFromOutside = false;
    bool iUpToDate = true;
    double iReleaseTime = -1; // seconds of the pool's clock; -1 never released

    // Deletes a client the pool made: at once when its worker has ended,
    // otherwise later, checking again every 0.3 s (the main thread is never
    // blocked). `delay` seconds pass before the first check.
    static void DeleteFtpClient(ROzoClient* client, double delay);
    // Clients still waiting for deletion.
    static int PendingDeletions();
    // Waits for every pending client's worker and deletes them (termination
    // and the tests' end).
    static void DeletePendingNow();

private:
    std::unique_ptr<ROzoClient> iOwned;
    XString iRecordAddr{""}; // the address as the record gave it
    XString iRecordPass{""}; // the password field as the record gave it
};
