#pragma once
// The message port of a worker: everything a worker has to tell the user
// interface (progress, status texts, trace lines, the end of a command,
// questions) goes through it to the port's target on the main thread.
// Progress and status texts are throttled; reports never wait for the main
// thread; only a question parks the worker until it is answered.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CCocoaHandler.h"
#include "CProtected.h"
#include "foundation/Clock.h"
#include "EngineQuestion.h"
#include "foundation/PString.h"
#include "PortOwner.h"

// Message ids.
constexpr uint32_t WENX_MSG_QUESTION = 1;
constexpr uint32_t WENX_MSG_FINISHED = 4;
constexpr uint32_t WENX_MSG_PROGRESS = 5;
constexpr uint32_t WENX_MSG_PROGRESS_ITEMS = 6;
constexpr uint32_t WENX_MSG_PROGRESS_SPEED = 7;
constexpr uint32_t WENX_MSG_PROGRESS_ITEMS_SPEED = 8;
constexpr uint32_t WENX_MSG_STATUS = 9;
constexpr uint32_t WENX_MSG_TRACE = 10;
constexpr uint32_t WENX_MSG_PROGRESS_NO_SIZE = 12;

// Port kinds.
constexpr int32_t WENX_PORT_LOCAL = 1;  // a local worker
constexpr int32_t WENX_PORT_CLIENT = 2; // a protocol client
constexpr int32_t WENX_PORT_ZIP = 3;    // the archive handler

class CPortComm {
public:
    static constexpr uint32_t kAnswerCapacity = 4096;

    explicit CPortComm(int32_t kind);
    // Main thread. Detaches from target and owner; a question still open is
    // answered 2.
    virtual ~CPortComm();
    CPortComm(const CPortComm&) = delete;
    CPortComm& operator=(const CPortComm&) = delete;

    // True when the owner of the work wants it stopped.
    virtual bool IsAborted() = 0;

    // Main thread.
    void SetTarget(CPortTarget* target, CPortOwner* owner);
    void ResetTarget(CPortTarget* target, CPortOwner* owner);
    // The owner is going away: it leaves the live owners, so that messages
    // still on their way to it are dropped and a question put to it ends
    // with the answer 2.
    static void RemoveLiveObject(CPortOwner* owner);

    // Worker. These only queue the message; they never wait for the main
    // thread. All return true.
    bool SendFinished();
    bool SendTrace(int32_t style, std::string text);
    // At most one text per 0.1 s; a status text inside that time is kept
    // and sent by the next several-items progress report.
    bool SendStatusText(uint32_t id, const PStringRef& text);
    // chunk: bytes just moved (-1: nothing to count); itemSize: size of the
    // current item (0 when unknown).
    void ReportProgress(int32_t chunk, uint64_t itemSize, bool severalItems);

    // Worker. Puts a question to the owner and waits for the answer code;
    // answerBytes (when given) then points at the answer bytes. The answer
    // is 2 when there is no one to ask, when the owner goes away, and when
    // the work is stopped or aborted while waiting. The question must live
    // until the call returns.
    uint32_t ForwardMsgAndWait(const SQuestion& question, uint32_t* answerLen, char** answerBytes);
    // The same, with the answer bytes copied into answerText (when given).
    uint32_t ForwardMsgAndWait(const SQuestion& question, std::string* answerText);
    uint32_t WaitForAnswer(uint32_t* answerLen, char** answerBytes);
    // Main thread: the answer to the open question.
    void SetAnswer(uint32_t code, uint32_t length, const void* bytes);

    // The port and the question of a question message (null when the
    // message is not one). Both stay valid until the port is answered.
    static CPortComm* QuestionPort(const CPortMessage& message);
    static const SQuestion* QuestionOf(const CPortMessage& message);

    // The clock of the throttles and timings (the process clock when null).
    void SetClock(tarvo::foundation::Clock* clock) { iClock = clock; }
    double Now() const;

    double iBytesDone = 0;
    double iItemBytesDone = 0;
    double iAltBytesDone = 0;
    double iStartTime = 0;
    double iBytesTotal = 0;
    double iLastCheck = 0;
    double iLastSpeedReport = 0;
    double iLastItemsReport = 0;
    double iLastStatus = 0;
    double iEstimateStart = 0;
    double iSpeed = 0;
    bool iUseAltDone = false;
    int32_t iKind;
    bool iInitFlag = true;
    PStringRef iPendingStatus;
    CCocoaHandler iCocoa;
    CProtected<bool> iAnswerReady;
    uint32_t iAnswer = 0;
    uint32_t iAnswerLen = 0;
    uint8_t iAnswerBuf[kAnswerCapacity] = {};

private:
    // Queues message id without waiting.
    void Post(uint32_t id, SPortPayload payload);
    // True when a worker waiting on binding should stop waiting.
    bool WaitMustEnd(const SPortBinding& binding);

    tarvo::foundation::Clock* iClock = nullptr;
    // The pair the open question was put to (worker only).
    std::shared_ptr<SPortBinding> iQuestionBinding;
    std::mutex iAnswerLock;
    std::condition_variable iAnswerSignal;
};
