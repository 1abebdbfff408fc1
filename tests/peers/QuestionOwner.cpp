/*
 * Turns messages from a client's port into trace calls, a count of finished commands or answers,
 * which go out before the handler returns.
 */
#include "QuestionOwner.h"

namespace tarvo::test {

void QuestionOwner::CocoaResponseHandler(const CPortMessage& message)
{
    switch (message.id) {
    case WENX_MSG_TRACE:
        if (const SPortTrace* line = message.Get<SPortTrace>()) OnTrace(line->style, line->text.c_str());
        break;
    case WENX_MSG_FINISHED:
        ++finished;
        break;
    case WENX_MSG_QUESTION: {
        CPortComm* port = CPortComm::QuestionPort(message);
        if (port == nullptr) break;
        const PortAnswer answer = Answer(CPortComm::QuestionOf(message), port);
        // A deferred answer sends nothing here; empty data goes out as size 0 with a null pointer.
        if (!answer.later)
            port->SetAnswer(answer.code, static_cast<uint32_t>(answer.data.size()),
                            answer.data.empty() ? nullptr : answer.data.data());
        break;
    }
    default:
        break;
    }
}

} // namespace tarvo::test
