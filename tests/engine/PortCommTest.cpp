/*
 * Exercises the port through which a worker reports to the main thread: reports are queued without
 * waiting, while a question holds the worker until an answer is set. A HeadlessDispatcher serves
 * as the main queue, so messages reach a RecordingTarget when the test drains or pumps it.
 * Throttling and estimates read a FakeClock moved in explicit steps, which makes percentages,
 * rates and remaining times exact. TestPort runs on the test's own thread; FakeWorker runs a
 * script on a real one, for cases where the worker must wait or carry on alone. SetTarget comes
 * before sending, as it binds the target and lists the owner as live.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CInfoObjectList.h"
#include "CPortComm.h"
#include "CThread.h"
#include "Clock.h"
#include "HeadlessDispatcher.h"
#include "TraceStyles.h"

using tarvo::foundation::FakeClock;
using tarvo::foundation::HeadlessDispatcher;
using tarvo::foundation::MainDispatcher;

namespace {

// Keeps what the port delivers, in order of arrival. The dispatcher calls it on the thread that
// pumps, which is the test's own, so the list needs no lock.
class RecordingTarget : public CPortTarget {
public:
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        iMessages.push_back(message);
        // The message is already recorded here, so a callback that answers a question finds it in
        // the list too.
        if (iOnMessage) iOnMessage(message);
    }

    bool Saw(uint32_t id) const
    {
        for (const CPortMessage& m : iMessages)
            if (m.id == id) return true;
        return false;
    }

    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (const CPortMessage& m : iMessages)
            ids.push_back(m.id);
        return ids;
    }

    std::vector<CPortMessage> iMessages;
    std::function<void(const CPortMessage&)> iOnMessage;
};

// Adds nothing to the base: its address identifies the owner and iHandlerActive shows whether a
// port still reports for it.
class TestOwner : public CPortOwner {};

// A port on its own, driven from the test's (main) thread.
class TestPort : public CPortComm {
public:
    TestPort() : CPortComm(WENX_PORT_CLIENT) {}
    bool IsAborted() override { return iAbortFlag.load(); }
    std::atomic<bool> iAbortFlag{false};
};

// A worker as the clients are: a thread and a port in one object.
class FakeWorker : public CThread, public CPortComm {
public:
    explicit FakeWorker(std::function<void(FakeWorker&)> script)
        : CPortComm(WENX_PORT_CLIENT), iScript(std::move(script))
    {
    }
    // Joins in the most derived destructor, while iScript and the flags still exist; the running
    // thread uses them. Variables that a script captures by reference must be declared before the
    // worker so that they outlive this join.
    ~FakeWorker() override { StopAndWait(); }
    bool IsAborted() override { return iAbortFlag.load(); }
    int Run() override
    {
        iScript(*this);
        // Set after the script has returned, so plain variables written by the script can be read
        // once this is seen as true. The thread itself may still be on its way out.
        iDone = true;
        return 0;
    }

    std::function<void(FakeWorker&)> iScript;
    // Atomic because the test's thread sets it while the worker may be reading it through
    // IsAborted.
    std::atomic<bool> iAbortFlag{false};
    std::atomic<bool> iDone{false};
};

// The progress of a progress report (an empty one for any other message).
SPortProgress Progress(const CPortMessage& m)
{
    // Get yields null when the message carries another kind of content. EXPECT is used because
    // ASSERT works only in functions returning void; the fallback value keeps the test running
    // without touching a null pointer.
    const SPortProgress* progress = m.Get<SPortProgress>();
    EXPECT_NE(progress, nullptr) << "message " << m.id << " carries no progress";
    return progress != nullptr ? *progress : SPortProgress{};
}

std::string Text(const CPortMessage& m)
{
    const SPortText* text = m.Get<SPortText>();
    EXPECT_NE(text, nullptr) << "message " << m.id << " carries no text";
    return text != nullptr ? text->text : std::string();
}

class PortCommTest : public ::testing::Test {
protected:
    void SetUp() override { MainDispatcher::Install(&dispatcher); }
    void TearDown() override
    {
        // Runs for every test, including one that has already removed the owner itself, so
        // removing twice must stay harmless.
        CPortComm::RemoveLiveObject(&owner);
        MainDispatcher::Install(nullptr);
    }

    // Delivers what is queued and hands it over.
    std::vector<CPortMessage> Drain()
    {
        dispatcher.RunPending();
        std::vector<CPortMessage> out = std::move(target.iMessages);
        // A moved-from vector has an unspecified content; clearing it makes the next drain start
        // from nothing.
        target.iMessages.clear();
        return out;
    }

    // Runs queued work on the calling thread until the condition holds. The result has to be
    // checked, because the limit can end the wait first.
    bool Pump(const std::function<bool()>& until) { return dispatcher.PumpUntil(until, 20.0); }

    // Starts at 1000 so that a time field set to 0 lies far in the past. Declared before the
    // dispatcher, which takes its address.
    FakeClock clock{1000.0};
    HeadlessDispatcher dispatcher{&clock};
    RecordingTarget target;
    TestOwner owner;
};

TEST_F(PortCommTest, WorkerReportsAndAsksThroughTheMainThread)
{
    // Lives outside the script so that the test can compare addresses: the message refers to this
    // very object and holds no copy.
    const SQuestion detail{FtpFileExistErr, WENX_BUTTONS_ALL_CHOICES, std::string("a.txt")};
    std::atomic<uint32_t> code{0};
    std::string answer;
    FakeWorker worker([&](FakeWorker& w) {
        w.SendTrace(WENX_TRACE_COMMAND, "USER anonymous\r");
        w.SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8("Downloading \xC3\xBC"));
        w.iBytesTotal = 1000;
        // Puts the start 2 s before the clock's 1000. That gives the rate 250 / 2 = 125 bytes/s,
        // and stays below the 4 s after which a speed would be reported as well.
        w.iStartTime = w.iEstimateStart = w.iLastSpeedReport = 998.0;
        w.iItemBytesDone = 0;
        // A last check at 0 is 1000 s ago, so the report gets past the 0.5 s gate.
        w.iLastCheck = 0;
        w.ReportProgress(250, 1000, false);
        uint32_t length = 0;
        char* bytes = nullptr;
        // Blocks this thread until SetAnswer is called on the port. Length and bytes then describe
        // the answer's text, which is copied out before the worker goes on.
        const uint32_t c = w.ForwardMsgAndWait(detail, &length, &bytes);
        answer.assign(bytes != nullptr ? bytes : "", length);
        code = c;
        w.SendFinished();
    });
    worker.SetClock(&clock);
    worker.SetTarget(&target, &owner);
    EXPECT_TRUE(owner.iHandlerActive);

    ASSERT_TRUE(worker.Start(false));
    // The question is the last thing the worker sends before it blocks, so once it has arrived the
    // three reports before it have arrived too.
    ASSERT_TRUE(Pump([&] { return target.Saw(WENX_MSG_QUESTION); }));
    ASSERT_EQ(target.Ids(),
              (std::vector<uint32_t>{WENX_MSG_TRACE, WENX_MSG_STATUS, WENX_MSG_PROGRESS, WENX_MSG_QUESTION}));
    // Refers to the live list, so the indexes remain usable as later messages are appended.
    const std::vector<CPortMessage>& m = target.iMessages;
    for (const CPortMessage& each : m)
        EXPECT_EQ(each.owner, &owner);
    ASSERT_NE(m[0].Get<SPortTrace>(), nullptr);
    EXPECT_EQ(m[0].Get<SPortTrace>()->style, WENX_TRACE_COMMAND);
    EXPECT_EQ(m[0].Get<SPortTrace>()->text, "USER anonymous\r");
    EXPECT_EQ(Text(m[1]), "Downloading \xC3\xBC");
    // 25 % of the item; 250 bytes in 2 s leave 750 bytes for 6 s.
    EXPECT_EQ(Progress(m[2]).itemPercent, 25u);
    EXPECT_EQ(Progress(m[2]).secondsLeft, 6u);
    EXPECT_FALSE(Progress(m[2]).overallPercent);
    EXPECT_FALSE(Progress(m[2]).bytesPerSecond);
    ASSERT_NE(m[3].Get<SPortQuestion>(), nullptr);
    EXPECT_EQ(CPortComm::QuestionPort(m[3]), static_cast<CPortComm*>(&worker));
    ASSERT_EQ(CPortComm::QuestionOf(m[3]), &detail);
    EXPECT_EQ(CPortComm::QuestionOf(m[3])->code, FtpFileExistErr);
    EXPECT_EQ(CPortComm::QuestionOf(m[3])->buttons, WENX_BUTTONS_ALL_CHOICES);
    EXPECT_EQ(CPortComm::QuestionOf(m[3])->Text(), "a.txt");
    EXPECT_EQ(CPortComm::QuestionOf(m[0]), nullptr) << "a trace line is no question";

    // The worker waits until the main thread answers.
    EXPECT_FALSE(worker.iDone.load());
    // The port to answer is taken from the message itself, as a handler would do it that knows
    // nothing of the worker.
    CPortComm::QuestionPort(m[3])->SetAnswer(WENX_ANSWER_RENAME, 7, "new.txt");
    // Both conditions are needed: the finished message is queued before iDone is set, yet it
    // arrives only when this thread pumps.
    ASSERT_TRUE(Pump([&] { return worker.iDone.load() && target.Saw(WENX_MSG_FINISHED); }));
    EXPECT_EQ(code.load(), WENX_ANSWER_RENAME);
    EXPECT_EQ(answer, "new.txt");
    const CPortMessage& finished = target.iMessages.back();
    ASSERT_NE(finished.Get<SPortFinished>(), nullptr);
    // The finished message names its port, which lets a receiver with several workers tell which
    // one ended.
    EXPECT_EQ(finished.Get<SPortFinished>()->port, static_cast<CPortComm*>(&worker));
}

TEST_F(PortCommTest, ReportsNeverWaitForTheMainThread)
{
    FakeWorker worker([](FakeWorker& w) {
        for (int i = 0; i < 50; ++i)
            w.SendTrace(WENX_TRACE_INFO, "line");
        w.iLastCheck = 0;
        w.iBytesTotal = 10;
        w.ReportProgress(5, 10, true);
        w.SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8("status"));
        w.SendFinished();
    });
    worker.SetClock(&clock);
    worker.SetTarget(&target, &owner);
    ASSERT_TRUE(worker.Start(false));
    // The main thread is busy elsewhere (it does not pump) until the worker ends.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Measures real time, since the fake clock stands still here and would never reach a limit.
    while (!worker.iDone && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool doneWithoutPump = worker.iDone.load();
    if (!doneWithoutPump) Pump([&] { return worker.iDone.load(); }); // release it before failing
    ASSERT_TRUE(doneWithoutPump);
    // iDone is set inside Run; this waits for the thread itself to end before the messages are
    // counted.
    worker.WaitForFinish();
    // 50 trace lines, one progress report, one status text and the finished message make 53:
    // nothing was lost or merged while the queue was left alone.
    EXPECT_EQ(Drain().size(), 53u);
}

// Follows one item of 1000 bytes through the gates: at most one report per 0.5 s, and a speed
// added once more than 4 s have passed since the last one. Each call passes the bytes added, not
// the running total.
TEST_F(PortCommTest, ProgressOfOneItemIsThrottled)
{
    TestPort port;
    port.SetClock(&clock);
    port.SetTarget(&target, &owner);
    port.iBytesTotal = 1000;
    port.iStartTime = port.iEstimateStart = port.iLastSpeedReport = clock.Now();

    // A negative count neither sends a report nor changes the bytes done.
    port.ReportProgress(-1, 1000, false);
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(port.iBytesDone, 0);

    clock.Advance(1.0);
    port.ReportProgress(100, 1000, false); // the item's first report passes
    std::vector<CPortMessage> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WENX_MSG_PROGRESS);
    EXPECT_EQ(Progress(m[0]).itemPercent, 10u);
    // 100 bytes in 1 s leave 900 bytes for 9 s.
    EXPECT_EQ(Progress(m[0]).secondsLeft, 9u);

    clock.Advance(0.2);
    port.ReportProgress(100, 1000, false); // inside 0.5 s: counted, not sent
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(port.iBytesDone, 200);

    // Now 0.6 s after the last report that was sent; the one held back did not restart the
    // interval.
    clock.Advance(0.4);
    port.ReportProgress(100, 1000, false);
    m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WENX_MSG_PROGRESS);
    // The 100 bytes held back are included: 300 of 1000.
    EXPECT_EQ(Progress(m[0]).itemPercent, 30u);
    EXPECT_FALSE(Progress(m[0]).overallPercent);

    clock.Set(1004.5); // more than 4 s since the last speed report
    port.ReportProgress(100, 1000, false);
    m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WENX_MSG_PROGRESS_SPEED);
    ASSERT_TRUE(Progress(m[0]).bytesPerSecond);
    // 400 / 4.5 is 88.9; the message carries it cut to a whole number, while iSpeed keeps the
    // fraction.
    EXPECT_EQ(Progress(m[0]).bytesPerSecond, 88u); // 400 bytes in 4.5 s
    EXPECT_DOUBLE_EQ(port.iSpeed, 400 / 4.5);
    // The speed report restarts its own 4 s interval.
    EXPECT_EQ(port.iLastSpeedReport, 1004.5);
}

TEST_F(PortCommTest, ProgressOfSeveralItemsHasItsOwnGates)
{
    TestPort port;
    port.SetClock(&clock);
    port.SetTarget(&target, &owner);
    port.iBytesTotal = 4000;
    // A start 1 s ago makes the first 1000 bytes a rate of 1000 bytes/s.
    port.iStartTime = port.iEstimateStart = port.iLastSpeedReport = clock.Now() - 1.0;

    port.ReportProgress(1000, 2000, true);
    std::vector<CPortMessage> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WENX_MSG_PROGRESS_ITEMS);
    // item 50 %, job 25 %, 3000 bytes left at 1000 bytes/s.
    EXPECT_EQ(Progress(m[0]).itemPercent, 50u);
    EXPECT_EQ(Progress(m[0]).overallPercent, 25u);
    EXPECT_EQ(Progress(m[0]).secondsLeft, 3u);
    EXPECT_FALSE(Progress(m[0]).bytesPerSecond);

    // The last speed report still stands at 999, so 5 s have passed at 1004 and the message
    // changes to the kind with a speed.
    clock.Advance(4.0);
    port.ReportProgress(1000, 2000, true);
    m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WENX_MSG_PROGRESS_ITEMS_SPEED);
    EXPECT_EQ(Progress(m[0]).bytesPerSecond, 400u); // 2000 bytes in 5 s
}

// Covers the divisions that could go by zero: no elapsed time, no job total, no item size and no
// bytes done. A fresh port is used each time so that no counts or gates carry over.
TEST_F(PortCommTest, ProgressFieldsStayFiniteWithoutElapsedTimeOrTotals)
{
    TestPort port;
    port.SetClock(&clock);
    port.SetTarget(&target, &owner);
    // No time has passed since the start: the rate falls back to 0.1 bytes/s.
    port.iStartTime = port.iEstimateStart = port.iLastSpeedReport = clock.Now();
    port.ReportProgress(100, 1000, false);
    std::vector<CPortMessage> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Progress(m[0]).itemPercent, 10u);
    // 900 bytes left at 0.1 bytes/s. The item's own size is used, as no job total is set on this
    // port.
    EXPECT_EQ(Progress(m[0]).secondsLeft, 9000u);

    // No job total, and more done than the item's size.
    TestPort several;
    several.SetClock(&clock);
    several.SetTarget(&target, &owner);
    several.iStartTime = several.iEstimateStart = several.iLastSpeedReport = clock.Now();
    several.ReportProgress(5000, 1000, true);
    m = Drain();
    ASSERT_EQ(m.size(), 1u);
    // The item capped at 100 %, the job at 0 %, no time left.
    EXPECT_EQ(Progress(m[0]).itemPercent, 100u);
    EXPECT_EQ(Progress(m[0]).overallPercent, 0u);
    EXPECT_EQ(Progress(m[0]).secondsLeft, 0u);

    // Nothing done yet and no size.
    TestPort noSize;
    noSize.SetClock(&clock);
    noSize.SetTarget(&target, &owner);
    noSize.iBytesTotal = 1000;
    noSize.iStartTime = noSize.iEstimateStart = clock.Now();
    // Without a size the 10 bytes are not counted, so nothing is done: rate and time left are
    // reported as 0.
    noSize.ReportProgress(10, 0, false);
    m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WENX_MSG_PROGRESS_NO_SIZE);
    EXPECT_FALSE(Progress(m[0]).itemPercent);
    EXPECT_FALSE(Progress(m[0]).overallPercent);
    EXPECT_EQ(Progress(m[0]).secondsLeft, 0u);
    EXPECT_EQ(Progress(m[0]).bytesPerSecond, 0u);
}

TEST_F(PortCommTest, ProgressWithoutASizeIsThrottledAndCountsNothing)
{
    TestPort port;
    port.SetClock(&clock);
    port.SetTarget(&target, &owner);
    port.iBytesTotal = 1000;
    // Takes the bytes done from iAltBytesDone, here 500 in 2 s, in place of the port's own count.
    port.iUseAltDone = true;
    port.iAltBytesDone = 500;
    port.iStartTime = port.iEstimateStart = clock.Now() - 2.0;

    port.ReportProgress(100, 0, false);
    std::vector<CPortMessage> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WENX_MSG_PROGRESS_NO_SIZE);
    EXPECT_FALSE(Progress(m[0]).itemPercent);
    EXPECT_EQ(Progress(m[0]).secondsLeft, 2u); // 500 left at 250 bytes/s
    EXPECT_EQ(Progress(m[0]).bytesPerSecond, 250u);

    clock.Advance(0.2);
    port.ReportProgress(100, 0, false);
    EXPECT_TRUE(Drain().empty());
    clock.Advance(0.4);
    port.ReportProgress(100, 0, false);
    EXPECT_EQ(Drain().size(), 1u);
    // Three calls passed 100 bytes each, but without an item size neither count moves.
    EXPECT_EQ(port.iBytesDone, 0);
    EXPECT_EQ(port.iItemBytesDone, 0);
}

// A status text that follows another too closely is kept in iPendingStatus and sent after the next
// report for several items.
TEST_F(PortCommTest, AHeldBackStatusTextWaitsForASeveralItemsReport)
{
    TestPort port;
    port.SetClock(&clock);
    port.SetTarget(&target, &owner);
    port.iBytesTotal = 4000;
    port.iStartTime = port.iEstimateStart = port.iLastSpeedReport = clock.Now();

    port.SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8("one"));
    clock.Advance(0.05);
    port.SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8("two"));
    // Only a status text is held back. One with another id is discarded here and leaves "two" in
    // place.
    port.SendStatusText(WENX_MSG_TRACE, PStringCreateWithUTF8("dropped"));
    std::vector<CPortMessage> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Text(m[0]), "one");

    clock.Advance(0.1);
    port.ReportProgress(100, 1000, false); // one item: the text stays held
    m = Drain();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WENX_MSG_PROGRESS);

    // The clock has not moved since the last report; this opens the gate again.
    port.iLastCheck = 0;
    port.ReportProgress(100, 1000, true);
    m = Drain();
    ASSERT_EQ(m.size(), 2u);
    // Progress goes first and the held text follows it, after which the port holds nothing.
    EXPECT_EQ(m[0].id, WENX_MSG_PROGRESS_ITEMS);
    EXPECT_EQ(m[1].id, WENX_MSG_STATUS);
    EXPECT_EQ(Text(m[1]), "two");
    EXPECT_EQ(port.iPendingStatus, nullptr);
}

// Whether the owner is alive is checked at delivery, not only when sending: both messages were
// queued while it was still listed.
TEST_F(PortCommTest, LiveOwnerListDropsAClosedOwnersMessages)
{
    TestPort port;
    port.SetTarget(&target, &owner);
    EXPECT_TRUE(CInfoObjectList::LiveObjects().Contains(&owner));
    port.SendTrace(WENX_TRACE_INFO, "late");
    port.SendFinished();
    CPortComm::RemoveLiveObject(&owner); // the pane closes before the main thread gets to them
    EXPECT_TRUE(Drain().empty());
}

TEST_F(PortCommTest, RetargetingTellsOwnersAndDropsMessagesForTheOldTarget)
{
    RecordingTarget other;
    TestOwner second;
    TestPort port;
    port.SetTarget(&target, &owner);
    port.SendTrace(WENX_TRACE_INFO, "for the first target");
    port.SetTarget(&other, &second);
    EXPECT_FALSE(owner.iHandlerActive);
    EXPECT_TRUE(second.iHandlerActive);
    EXPECT_TRUE(CInfoObjectList::LiveObjects().Contains(&owner)); // deactivated, still alive
    port.SendTrace(WENX_TRACE_INFO, "for the second target");
    // This one drain runs the whole queue. The first message is dropped although its owner is
    // still listed, because the port's target has changed; the second goes to `other`.
    EXPECT_TRUE(Drain().empty());
    ASSERT_EQ(other.iMessages.size(), 1u);
    EXPECT_EQ(other.iMessages[0].owner, &second);

    // Same target, new owner, without telling the old one.
    port.SetTarget(&target, &owner);
    port.SendTrace(WENX_TRACE_INFO, "queued");
    // Unlike SetTarget, this leaves the old owner's iHandlerActive as it is.
    port.ResetTarget(&target, &second);
    EXPECT_TRUE(owner.iHandlerActive);
    std::vector<CPortMessage> m = Drain();
    ASSERT_EQ(m.size(), 1u);
    // A queued message keeps the owner it was sent for, even when the port has a new one by the
    // time of delivery.
    EXPECT_EQ(m[0].owner, &owner);
    // `second` is local to this test, and TearDown takes out only the fixture's owner.
    CPortComm::RemoveLiveObject(&second);
}

TEST_F(PortCommTest, AQuestionWithNoOneToAskIsAnswered2)
{
    TestPort port;
    // Starting values that no real result would have, proving that both outputs are written. The
    // call runs on the test's own thread, so waiting for an answer here would hang.
    uint32_t length = 99;
    char* bytes = reinterpret_cast<char*>(1);
    EXPECT_EQ(port.ForwardMsgAndWait(SQuestion{}, &length, &bytes), WENX_ANSWER_CANCEL);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(bytes, nullptr);
}

TEST_F(PortCommTest, AskAgainRepeatsTheQuestionAndEachRoundAddsItsOwnTime)
{
    // The answers in the order given; at() throws if the question comes a third time.
    std::vector<uint32_t> answers = {WENX_ANSWER_ASK_AGAIN, WENX_ANSWER_SKIP};
    size_t asked = 0;
    target.iOnMessage = [&](const CPortMessage& m) {
        if (m.id != WENX_MSG_QUESTION) return;
        // Advancing the clock inside the handler makes the worker's wait last exactly 5 s.
        clock.Advance(5.0); // the handler takes 5 s of the clock
        CPortComm::QuestionPort(m)->SetAnswer(answers.at(asked++), 0, nullptr);
    };
    std::atomic<uint32_t> code{0};
    FakeWorker worker([&](FakeWorker& w) {
        w.iStartTime = 100;
        w.iEstimateStart = 200;
        code = w.ForwardMsgAndWait(SQuestion{}, nullptr, nullptr);
    });
    worker.SetClock(&clock);
    worker.SetTarget(&target, &owner);
    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(Pump([&] { return worker.iDone.load(); }));
    EXPECT_EQ(asked, 2u);
    EXPECT_EQ(code.load(), WENX_ANSWER_SKIP);
    // Two rounds of 5 s move both start times on by 10, so time spent waiting for an answer does
    // not lower the measured rate.
    EXPECT_DOUBLE_EQ(worker.iStartTime, 110);
    EXPECT_DOUBLE_EQ(worker.iEstimateStart, 210);
}

TEST_F(PortCommTest, AnswerZeroEndsTheQuestionAtOnce)
{
    int asked = 0;
    target.iOnMessage = [&](const CPortMessage& m) {
        ++asked;
        CPortComm::QuestionPort(m)->SetAnswer(0, 0, nullptr);
    };
    // Starts at 99 so that a returned 0 can be told from a code that was never written.
    std::atomic<uint32_t> code{99};
    FakeWorker worker([&](FakeWorker& w) { code = w.ForwardMsgAndWait(SQuestion{}, nullptr, nullptr); });
    worker.SetTarget(&target, &owner);
    ASSERT_TRUE(worker.Start(false));
    ASSERT_TRUE(Pump([&] { return worker.iDone.load(); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(code.load(), 0u);
}

TEST_F(PortCommTest, AWaitingWorkerLeavesOnStopAbortOrClosedOwner)
{
    struct Case {
        const char* name;
        // Runs on the test's thread while the worker is blocked in its question.
        std::function<void(FakeWorker&, TestOwner&)> end;
    };
    const Case cases[] = {
        {"stop", [](FakeWorker& w, TestOwner&) { w.RequestStop(); }},
        {"abort", [](FakeWorker& w, TestOwner&) { w.iAbortFlag = true; }},
        {"owner closed", [](FakeWorker&, TestOwner& o) { CPortComm::RemoveLiveObject(&o); }},
        {"target cleared", [](FakeWorker& w, TestOwner&) { w.SetTarget(nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        // The worker may be waiting with its question already shown or still in the queue; both
        // have to end the same way.
        for (bool deliveredFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (deliveredFirst ? ", after the handler ran" : ", before delivery"));
            RecordingTarget quiet; // shows the question, never answers
            TestOwner pane;
            std::atomic<uint32_t> code{0};
            FakeWorker worker(
                [&](FakeWorker& w) { code = w.ForwardMsgAndWait(SQuestion{}, nullptr, nullptr); });
            worker.SetTarget(&quiet, &pane);
            ASSERT_TRUE(worker.Start(false));
            // The second branch must not pump, as that would deliver the question. It waits only
            // until the worker has queued it.
            if (deliveredFirst)
                ASSERT_TRUE(Pump([&] { return quiet.Saw(WENX_MSG_QUESTION); }));
            else
                while (dispatcher.PendingCount() == 0)
                    std::this_thread::yield();
            c.end(worker, pane);
            // The main thread is not pumping: the worker leaves on its own.
            worker.WaitForFinish();
            EXPECT_EQ(code.load(), WENX_ANSWER_CANCEL);
            // Also empties the queue, so that a message left over cannot end the next round's wait
            // for PendingCount too early.
            dispatcher.RunPending();
            // A question still queued must not reach the handler once its worker has left: it
            // refers to an SQuestion that existed only during the call.
            EXPECT_EQ(quiet.iMessages.size(), deliveredFirst ? 1u : 0u);
            CPortComm::RemoveLiveObject(&pane);
        }
    }
}

TEST_F(PortCommTest, SetAnswerKeepsOrCutsTheAnswerBytes)
{
    TestPort port;
    port.SetAnswer(WENX_ANSWER_REPLACE, 3, "abc");
    EXPECT_EQ(port.iAnswerLen, 3u);
    EXPECT_STREQ(reinterpret_cast<char*>(port.iAnswerBuf), "abc");

    // An answer without text replaces the code and the length but leaves the old bytes, so a
    // reader must go by iAnswerLen.
    port.SetAnswer(WENX_ANSWER_SKIP, 0, nullptr);
    EXPECT_EQ(port.iAnswer, WENX_ANSWER_SKIP);
    EXPECT_EQ(port.iAnswerLen, 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(port.iAnswerBuf), "abc");

    const std::string longName(5000, 'n');
    port.SetAnswer(WENX_ANSWER_RENAME, static_cast<uint32_t>(longName.size()), longName.data());
    // 5000 bytes are cut to 4095, which leaves index 4095 for the closing zero.
    EXPECT_EQ(port.iAnswerLen, 4095u);
    EXPECT_EQ(port.iAnswerBuf[4095], 0);
    EXPECT_TRUE(port.iAnswerReady.Get());
}

} // namespace
