/*
 * Sends status, progress and questions from a working port to its target through iCocoa. Progress
 * and status are throttled by the clock, with counters and timestamps kept in the port between
 * calls. A question blocks the asking thread: ForwardMsgAndWait clears iAnswerReady and sends,
 * SetAnswer fills in the answer and signals, and WaitForAnswer picks it up or gives up with a
 * cancel once WaitMustEnd says so. iAnswerLock guards the handover of the answer.
 */
#include "CPortComm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "CInfoObjectList.h"
#include "CThread.h"

using tarvo::foundation::Clock;

namespace {

// Minimum gaps in seconds between reports; a report goes out when strictly more time than this has
// passed.
constexpr double kProgressGate = 0.5;
constexpr double kSpeedGate = 4.0;
constexpr double kShortGate = 0.1;
// The ranges of the seconds left and of the rate in a progress report.
constexpr double kSecondsRange = 65536.0;
constexpr double kRateRange = 4294967296.0;

// The integer part of a computed value cut to a field of the given width;
// values that are not finite or below 0 give 0.
uint32_t FieldValue(double v, double fieldRange)
{
    if (!std::isfinite(v) || v < 0) return 0;
    // Too large a value wraps instead of sticking at the maximum: 65541.7 in a range of 65536
    // gives 5. The remainder is below the range, so the cast cannot overflow.
    return static_cast<uint32_t>(std::fmod(std::floor(v), fieldRange));
}

// part / whole in percent, integer part, kept within 0..100.
uint32_t Percent(double part, double whole)
{
    // Written as a negation so that NaN is turned away along with zero and negative sizes.
    if (!(whole > 0)) return 0;
    const double p = part / whole * 100.0;
    if (!std::isfinite(p) || p < 0) return 0;
    return static_cast<uint32_t>(std::min(100.0, std::floor(p)));
}

// bytes / seconds, 0 when no time has passed.
double Rate(double bytes, double seconds)
{
    if (!(seconds > 0)) return 0;
    return bytes / seconds;
}

} // namespace

CPortComm::CPortComm(int32_t kind) : iKind(kind)
{
    iAnswerReady.Set(false);
}

CPortComm::~CPortComm()
{
    iCocoa.SetTarget(nullptr, nullptr);
}

double CPortComm::Now() const
{
    return iClock != nullptr ? iClock->Now() : Clock::Current().Now();
}

void CPortComm::SetTarget(CPortTarget* target, CPortOwner* owner)
{
    iCocoa.SetTarget(target, owner);
    // The target changes first and the waiter is woken second, so WaitForAnswer checks its end
    // conditions again at once instead of sleeping out its interval.
    std::lock_guard<std::mutex> guard(iAnswerLock);
    iAnswerSignal.notify_all();
}

void CPortComm::ResetTarget(CPortTarget* target, CPortOwner* owner)
{
    iCocoa.ResetTarget(target, owner);
    std::lock_guard<std::mutex> guard(iAnswerLock);
    iAnswerSignal.notify_all();
}

void CPortComm::RemoveLiveObject(CPortOwner* owner)
{
    ::RemoveLiveObject(owner);
}

void CPortComm::Post(uint32_t id, SPortPayload payload)
{
    iCocoa.Send(id, std::move(payload), false);
}

bool CPortComm::SendFinished()
{
    Post(WENX_MSG_FINISHED, SPortFinished{this});
    return true;
}

bool CPortComm::SendTrace(int32_t style, std::string text)
{
    Post(WENX_MSG_TRACE, SPortTrace{style, std::move(text)});
    return true;
}

bool CPortComm::SendStatusText(uint32_t id, const PStringRef& text)
{
    const double now = Now();
    // One timestamp serves all ids. Inside the gap a WENX_MSG_STATUS text replaces the one held
    // for ReportProgress, while a text with another id is dropped; the result is true in all these
    // cases.
    if (now - iLastStatus > kShortGate) {
        // A text ends at its first NUL.
        Post(id, SPortText{PStringToUTF8(text).c_str()});
        iLastStatus = now;
    } else if (id == WENX_MSG_STATUS) {
        iPendingStatus = text;
    }
    return true;
}

void CPortComm::ReportProgress(int32_t chunk, uint64_t itemSize, bool severalItems)
{
    const double now = Now();
    if (chunk == -1) return;

    if (itemSize == 0) {
        // Without a size nothing is counted here; the report is throttled
        // like the others.
        if (now - iLastCheck > kProgressGate) {
            const double done = iUseAltDone ? iAltBytesDone : iBytesDone;
            iSpeed = Rate(done, now - iStartTime);
            const double estimateRate = Rate(done, now - iEstimateStart);
            const double left = estimateRate > 0 ? (iBytesTotal - done) / estimateRate : 0;
            SPortProgress progress;
            progress.secondsLeft = FieldValue(left, kSecondsRange);
            progress.bytesPerSecond = FieldValue(iSpeed, kRateRange);
            Post(WENX_MSG_PROGRESS_NO_SIZE, progress);
            iLastCheck = now;
        }
        return;
    }

    // Counting comes before the time gate, so chunks that trigger no report still show up in the
    // next one.
    iBytesDone += chunk;
    iItemBytesDone += chunk;
    if (!(now - iLastCheck > kProgressGate)) return;

    const double size = static_cast<double>(itemSize);
    const uint32_t itemPercent = std::max<uint32_t>(1, Percent(iItemBytesDone, size));

    if (!severalItems) {
        double rate = Rate(iBytesDone, now - iStartTime);
        if (rate == 0) rate = 0.1;
        // With 250 of 1000 bytes done in 5 seconds, the rate is 50 and 15 seconds are left. An
        // item that outgrows its stated size gives a negative value, which FieldValue turns into
        // 0.
        const double left = (size - iItemBytesDone) / rate;
        SPortProgress progress;
        progress.itemPercent = itemPercent;
        progress.secondsLeft = FieldValue(left, kSecondsRange);
        if (now - iLastSpeedReport > kSpeedGate) {
            iSpeed = rate;
            progress.bytesPerSecond = FieldValue(rate, kRateRange);
            Post(WENX_MSG_PROGRESS_SPEED, progress);
            iLastSpeedReport = now;
        } else {
            Post(WENX_MSG_PROGRESS, progress);
        }
        iLastCheck = now;
        return;
    }

    const uint32_t overallPercent = Percent(iBytesDone, iBytesTotal);
    // The time left is reckoned from iEstimateStart, whereas the speed shown below is reckoned
    // from iStartTime.
    double rate = Rate(iBytesDone, now - iEstimateStart);
    if (rate == 0) rate = 0.1;
    const double left = (iBytesTotal - iBytesDone) / rate;
    SPortProgress progress;
    progress.itemPercent = itemPercent;
    progress.overallPercent = overallPercent;
    progress.secondsLeft = FieldValue(left, kSecondsRange);
    if (now - iLastSpeedReport > kSpeedGate) {
        double speed = Rate(iBytesDone, now - iStartTime);
        if (speed == 0) speed = 0.1;
        iSpeed = speed;
        progress.bytesPerSecond = FieldValue(speed, kRateRange);
        Post(WENX_MSG_PROGRESS_ITEMS_SPEED, progress);
        iLastSpeedReport = now;
        iLastCheck = now;
    } else if (now - iLastItemsReport > kShortGate) {
        Post(WENX_MSG_PROGRESS_ITEMS, progress);
        iLastItemsReport = now;
        iLastCheck = now;
    }

    if (iPendingStatus != nullptr && now - iLastStatus > kShortGate) {
        PStringRef pending = std::move(iPendingStatus);
        // Cleared before the call, because SendStatusText reads the clock itself and may store the
        // text here again.
        iPendingStatus = nullptr;
        SendStatusText(WENX_MSG_STATUS, pending);
    }
}

bool CPortComm::WaitMustEnd(const SPortBinding& binding)
{
    if (binding.detached.load() || binding.target == nullptr) return true;
    // The owner is looked up by address alone, so it may already be gone. A null owner is not
    // looked up and does not end the wait.
    if (binding.owner != nullptr && !CInfoObjectList::LiveObjects().Contains(binding.owner)) return true;
    if (IsAborted()) return true;
    // A port that is also a CThread ends its wait when that thread is asked to stop.
    if (auto* thread = dynamic_cast<CThread*>(this)) return thread->IsStopRequested();
    return false;
}

uint32_t CPortComm::ForwardMsgAndWait(const SQuestion& question, std::string* answerText)
{
    uint32_t length = 0;
    char* bytes = nullptr;
    // The bytes returned point into the port's own buffer, so they are copied into the string by
    // length, which keeps embedded NULs.
    const uint32_t answer = ForwardMsgAndWait(question, &length, &bytes);
    if (answerText != nullptr)
        answerText->assign(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    return answer;
}

uint32_t CPortComm::ForwardMsgAndWait(const SQuestion& question, uint32_t* answerLen, char** answerBytes)
{
    for (;;) {
        const double start = Now();
        if (answerBytes != nullptr) *answerBytes = nullptr;

        // The flag must be down before the question goes out, since the answer can arrive before
        // Send returns.
        iAnswerReady.Set(false);
        iQuestionBinding = iCocoa.CurrentBinding();
        // The shared pointer keeps this binding alive for the wait, even if SetTarget installs
        // another one meanwhile.
        std::shared_ptr<SPortBinding> binding = iQuestionBinding;

        const bool delivered = iCocoa.Send(WENX_MSG_QUESTION, SPortQuestion{this, &question}, true,
                                           [this, binding] { return WaitMustEnd(*binding); });

        // The time this round took so far is not transfer time.
        const double spent = Now() - start;
        // Moving both start times forward keeps the pause out of the rates: if sending took 30
        // seconds, a start of 100 becomes 130.
        iStartTime += spent;
        iEstimateStart += spent;

        uint32_t code;
        // An answer already set counts even when Send reports no delivery.
        if (!delivered && !iAnswerReady.Get()) {
            // No one took the question.
            if (answerLen != nullptr) *answerLen = 0;
            code = WENX_ANSWER_CANCEL;
        } else {
            code = WaitForAnswer(answerLen, answerBytes);
        }
        if (code != WENX_ANSWER_ASK_AGAIN) {
            iQuestionBinding.reset();
            return code;
        }
        // Pauses a tenth of a second, then asks anew with whatever binding is current by then.
        CThread::SleepMicroseconds(100000);
    }
}

uint32_t CPortComm::WaitForAnswer(uint32_t* answerLen, char** answerBytes)
{
    std::shared_ptr<SPortBinding> binding = iQuestionBinding ? iQuestionBinding : iCocoa.CurrentBinding();
    for (;;) {
        {
            // Taking the lock makes sure SetAnswer has finished writing; it is released before
            // WaitMustEnd, which takes the live list's lock.
            std::unique_lock<std::mutex> guard(iAnswerLock);
            if (iAnswerReady.Get()) break;
        }
        if (WaitMustEnd(*binding)) {
            // An answer that came in since the first check wins over the cancel.
            if (iAnswerReady.Get()) break;
            if (answerLen != nullptr) *answerLen = 0;
            if (answerBytes != nullptr) *answerBytes = nullptr;
            return WENX_ANSWER_CANCEL;
        }
        std::unique_lock<std::mutex> guard(iAnswerLock);
        // Checking again under the lock prevents a missed signal. The 200 ms limit is needed
        // because some end conditions, such as RemoveLiveObject, do not signal here.
        if (!iAnswerReady.Get()) iAnswerSignal.wait_for(guard, std::chrono::milliseconds(200));
    }
    if (answerLen != nullptr) {
        *answerLen = iAnswerLen;
        // This is the port's buffer, not a copy: the caller must not free it, and a later
        // SetAnswer overwrites it. It is handed out only when the length is asked for too.
        if (answerBytes != nullptr) *answerBytes = reinterpret_cast<char*>(iAnswerBuf);
    }
    return iAnswer;
}

void CPortComm::SetAnswer(uint32_t code, uint32_t length, const void* bytes)
{
    std::lock_guard<std::mutex> guard(iAnswerLock);
    iAnswer = code;
    if (length > 0 && bytes != nullptr) {
        // One byte is reserved for the closing NUL, so an answer of exactly kAnswerCapacity bytes
        // loses its last one.
        const uint32_t kept = std::min<uint32_t>(length, kAnswerCapacity - 1);
        std::memcpy(iAnswerBuf, bytes, kept);
        iAnswerBuf[kept] = 0;
        iAnswerLen = kept;
    } else {
        // Never claim more bytes than the buffer holds.
        iAnswerLen = std::min<uint32_t>(length, kAnswerCapacity - 1);
    }
    // Raised last, once the code, length and bytes are in place.
    iAnswerReady.Set(true);
    iAnswerSignal.notify_all();
}

CPortComm* CPortComm::QuestionPort(const CPortMessage& message)
{
    const SPortQuestion* asked = message.id == WENX_MSG_QUESTION ? message.Get<SPortQuestion>() : nullptr;
    return asked != nullptr ? asked->port : nullptr;
}

const SQuestion* CPortComm::QuestionOf(const CPortMessage& message)
{
    const SPortQuestion* asked = message.id == WENX_MSG_QUESTION ? message.Get<SPortQuestion>() : nullptr;
    // Borrowed from the caller of ForwardMsgAndWait, so it must not be kept beyond that call.
    return asked != nullptr ? asked->question : nullptr;
}
