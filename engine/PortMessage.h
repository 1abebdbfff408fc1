#pragma once
// One message of a port as its target receives it: the owner, the message id
// and a typed payload, all held by value. The payload a message carries
// follows from its id (CPortComm.h lists the ids).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

class CPortComm;
class CPortOwner;
struct SQuestion;

// A question (WENX_MSG_QUESTION): the port that waits for the answer and the
// question, which belongs to the worker and stays valid until the answer.
struct SPortQuestion {
    CPortComm* port = nullptr;
    const SQuestion* question = nullptr;
};

// The end of a command (WENX_MSG_FINISHED): the port that ran it.
struct SPortFinished {
    CPortComm* port = nullptr;
};

// A progress report (WENX_MSG_PROGRESS to WENX_MSG_PROGRESS_ITEMS_SPEED,
// WENX_MSG_PROGRESS_NO_SIZE). The percentages are 0..100; secondsLeft keeps
// its 16-bit range (65535 reads as unknown).
struct SPortProgress {
    std::optional<uint32_t> itemPercent;    // none without a size
    std::optional<uint32_t> overallPercent; // reports of several items only
    uint32_t secondsLeft = 0;
    std::optional<uint32_t> bytesPerSecond; // speed reports and reports without a size
};

// A status text (WENX_MSG_STATUS), UTF-8.
struct SPortText {
    std::string text;
};

// A trace line (WENX_MSG_TRACE): its style (TraceStyles.h) and text.
struct SPortTrace {
    int32_t style = 0;
    std::string text;
};

using SPortPayload =
    std::variant<std::monostate, SPortQuestion, SPortFinished, SPortProgress, SPortText, SPortTrace>;

struct CPortMessage {
    CPortOwner* owner = nullptr;
    uint32_t id = 0;
    SPortPayload payload;

    // The payload as T; null when the message carries another kind.
    template <class T> const T* Get() const { return std::get_if<T>(&payload); }
};
