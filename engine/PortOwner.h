#pragma once
// The user-interface side of a message port: the target that receives a
// port's messages on the main thread and the owner on whose behalf the port
// works. The questions, their answer codes and button masks: EngineQuestion.h.
#include <cstdint>
#include <vector>

#include "EngineQuestion.h"

// An owner of a port: a browser pane or a transfer-queue task. It is told
// whether it is the port's current owner, and reports it in iHandlerActive.
// An owner that goes away calls CPortComm::RemoveLiveObject for itself first.
class CPortOwner {
public:
    virtual ~CPortOwner() = default;
    virtual void SetHandlerActive(bool active) { iHandlerActive = active; }

    bool iHandlerActive = false;
};

// One message as its target receives it: element 0 the owner, element 1 the
// message id and, when hasData, element 2 the data. The data is a copy that
// lives for the handler's call; the target copies what it keeps.
struct CPortMessage {
    CPortOwner* owner = nullptr;
    uint32_t id = 0;
    bool hasData = false;
    std::vector<uint8_t> data;

    // Number of array elements: 2, or 3 with data.
    int Count() const { return hasData ? 3 : 2; }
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
