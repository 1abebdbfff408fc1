/*
 * Carries messages from worker threads to a target on the main thread, and drops those whose
 * receiver has changed or gone. SetTarget publishes a fresh binding under the lock; Send takes the
 * current one and captures it in a closure, which checks it again on arrival.
 */
#include "CCocoaHandler.h"

#include "CInfoObjectList.h"
#include "foundation/MainDispatcher.h"

#include <utility>

using tarvo::foundation::MainDispatcher;

CCocoaHandler::CCocoaHandler() : iBinding(std::make_shared<SPortBinding>()) {}

CCocoaHandler::~CCocoaHandler()
{
    SetTarget(nullptr, nullptr);
}

void CCocoaHandler::SetTarget(CPortTarget* target, CPortOwner* owner)
{
    CInfoObjectList& live = CInfoObjectList::LiveObjects();
    // The old owner may already be destroyed, so the live list is asked before the pointer is
    // used.
    if (iOwner != nullptr && live.Contains(iOwner)) iOwner->SetHandlerActive(false);

    auto binding = std::make_shared<SPortBinding>();
    binding->target = target;
    binding->owner = owner;
    {
        std::lock_guard<std::mutex> guard(iLock);
        // Only a new target detaches the old pair. If just the owner changes, queued messages
        // still arrive as long as their own owner is live.
        if (iBinding->target != target) iBinding->detached.store(true);
        iBinding = binding;
        iTarget = target;
        iOwner = owner;
    }

    if (owner != nullptr) {
        owner->SetHandlerActive(true);
        if (!live.Contains(owner)) live.Add(owner);
    }
}

void CCocoaHandler::ResetTarget(CPortTarget* target, CPortOwner* owner)
{
    {
        std::lock_guard<std::mutex> guard(iLock);
        // With the old owner cleared, SetTarget has nobody to notify.
        iOwner = nullptr;
    }
    SetTarget(target, owner);
}

std::shared_ptr<SPortBinding> CCocoaHandler::CurrentBinding() const
{
    std::lock_guard<std::mutex> guard(iLock);
    return iBinding;
}

bool CCocoaHandler::Send(uint32_t id, SPortPayload payload, bool wait, const std::function<bool()>& giveUp)
{
    std::shared_ptr<SPortBinding> binding = CurrentBinding();
    MainDispatcher* dispatcher = MainDispatcher::Installed();
    if (binding->target == nullptr || dispatcher == nullptr) return false;

    auto message = std::make_shared<CPortMessage>();
    message->owner = binding->owner;
    message->id = id;
    message->payload = std::move(payload);

    // Shared with the closure, which can run after Send has returned.
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    auto deliver = [binding, message, delivered] {
        if (binding->detached.load()) return;
        if (binding->owner != nullptr && !CInfoObjectList::LiveObjects().Contains(binding->owner)) return;
        delivered->store(true);
        binding->target->CocoaResponseHandler(*message);
    };

    if (!wait) {
        dispatcher->Post(std::move(deliver));
        return true;
    }
    if (!dispatcher->RunAndWait(std::move(deliver), giveUp)) return false;
    // The closure may have run and still dropped the message, so the flag decides the result.
    return delivered->load();
}
