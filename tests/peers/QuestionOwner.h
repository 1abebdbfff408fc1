#pragma once
// QuestionOwner: the owner of a client's port in a test. It hands each trace
// line to OnTrace, counts the finished commands and answers each question
// with what Answer gives; a fixture's owner keeps what its tests look at.
#include <cstdint>
#include <string>

#include "CPortComm.h"
#include "EngineQuestion.h"
#include "PortOwner.h"

namespace tarvo::test {

struct PortAnswer {
    uint32_t code = WENX_ANSWER_CANCEL;
    std::string data;   // the answer's text or bytes; empty: none
    bool later = false; // the test answers on the port itself, later
};

class QuestionOwner : public CPortTarget, public CPortOwner {
public:
    void CocoaResponseHandler(const CPortMessage& message) override;

    int finished = 0;

protected:
    // One trace line: its style and its text.
    virtual void OnTrace(int style, const char* text) = 0;
    // The answer to a question; asked is valid during the call (null when
    // the message carries none), port is the asking client's.
    virtual PortAnswer Answer(const SQuestion* asked, CPortComm* port) = 0;
};

// An owner that keeps nothing and answers every question "cancel".
class CancellingOwner : public QuestionOwner {
protected:
    void OnTrace(int, const char*) override {}
    PortAnswer Answer(const SQuestion*, CPortComm*) override { return {}; }
};

} // namespace tarvo::test
