#pragma once
// The user-interface side of a message port: the target that receives a
// port's messages on the main thread and the owner on whose behalf the port
// works. The questions, their answer codes and button masks: EngineQuestion.h.
#include <cstdint>

#include "EngineQuestion.h"
#include "PortMessage.h"

// An owner of a port: a browser pane or a transfer-queue task. It is told
// whether it is the port's current owner, and reports it in iHandlerActive.
// An owner that goes away calls CPortComm::RemoveLiveObject for itself first.
class CPortOwner {
public:
    virtual ~CPortOwner() = default;
    virtual void SetHandlerActive(bool active) { iHandlerActive = active; }

    bool iHandlerActive = false;
};

// The object that receives a port's messages, on the main thread. It ignores
// messages whose owner is not active. A question (id WENX_MSG_QUESTION) is
// answered, now or later, by CPortComm::SetAnswer on the port named in the
// message, on the main thread.
class CPortTarget {
public:
    virtual ~CPortTarget() = default;
    virtual void CocoaResponseHandler(const CPortMessage& message) = 0;
};
