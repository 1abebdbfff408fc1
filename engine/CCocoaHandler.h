#pragma once
// The part of a message port that knows its target and its owner, and hands
// messages to the target on the main thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "PortOwner.h"

// One target and owner pair as a worker saw it when it sent a message. A
// pair whose target has been replaced is detached: messages still queued for
// it are dropped, since that target may be gone by the time they arrive.
struct SPortBinding {
    CPortTarget* target = nullptr;
    CPortOwner* owner = nullptr;
    std::atomic<bool> detached{false};
};

class CCocoaHandler {
public:
    CCocoaHandler();
    virtual ~CCocoaHandler();
    CCocoaHandler(const CCocoaHandler&) = delete;
    CCocoaHandler& operator=(const CCocoaHandler&) = delete;

    // Main thread. The old owner, while alive, is told it is no longer
    // active; the new one is told it is and joins the live owners.
    void SetTarget(CPortTarget* target, CPortOwner* owner);
    // Main thread. Forgets the old owner without telling it, then SetTarget.
    void ResetTarget(CPortTarget* target, CPortOwner* owner);

    // Any thread. Hands message id with its payload to the target on the
    // main thread. Without wait the call only queues the message: true when
    // queued. With wait the caller blocks until the target's handler has
    // returned, or until giveUp answers true: true when the handler ran. Nothing is sent without a target; a message whose
    // pair was detached, or whose owner has left the live owners, is dropped
    // when it arrives.
    bool Send(uint32_t id, SPortPayload payload, bool wait, const std::function<bool()>& giveUp = {});

    // The current pair (never null).
    std::shared_ptr<SPortBinding> CurrentBinding() const;

    // Read on the main thread; workers see the pair through CurrentBinding.
    CPortTarget* iTarget = nullptr;
    CPortOwner* iOwner = nullptr;

private:
    mutable std::mutex iLock;
    std::shared_ptr<SPortBinding> iBinding;
};
