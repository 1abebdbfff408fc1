#include "QuestionOwner.h"

namespace tarvo::test {

void QuestionOwner::CocoaResponseHandler(const CPortMessage& message)
{
    switch (message.id) {
    case WENX_MSG_TRACE:
        if (message.hasData && !message.data.empty()) {
            const char* text = reinterpret_cast<const char*>(message.data.data());
            OnTrace(static_cast<unsigned char>(text[0]), text + 1);
        }
        break;
    case WENX_MSG_FINISHED:
        ++finished;
        break;
    case WENX_MSG_QUESTION: {
        CPortComm* port = CPortComm::QuestionPort(message);
        if (port == nullptr)
            break;
        const PortAnswer answer = Answer(CPortComm::QuestionOf(message), port);
        if (!answer.later)
            port->SetAnswer(answer.code, static_cast<uint32_t>(answer.data.size()),
                        answer.data.empty() ? nullptr : answer.data.data());
        break;
    }
    default:
        break;
    }
}

}  // namespace tarvo::test
