// The question desk on the offscreen platform: the routes of a question
// (answered by the rules, or through one of the sheets), a question behind a
// sheet that is up, a worker stopped while it waits, and a window that
// closes on its questions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CPortComm.h"
#include "CThread.h"
#include "DispatcherPump.h"
#include "EFtpErrors.h"
#include "HeadlessDispatcher.h"
#include "MainDispatcher.h"
#include "UserDefaults.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PSheet.h"
#include "services/NQuestionDesk.h"
#include "services/NWindowSheets.h"

namespace {

using tarvo::foundation::UserDefaults;

// Follows a question from its asker through NQuestionDesk to the answer on its port. The first
// tests run on one thread: HeldSheets keeps each sheet until the test ends it, and TestPort shows
// what was answered. The later ones use real worker threads that block on their question, a
// WindowOwner that receives it through the dispatcher, and sheets on a real QWidget, so the test
// must pump for anything to move. Take is the shared step between owner and desk. The application
// object is created once, only if none exists, and is kept for the whole run because widgets
// depend on it.
void EnsureApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "test_services";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
}

// A port that is answered on the test's thread; nothing waits on it.
class TestPort : public CPortComm {
public:
    TestPort() : CPortComm(WENX_PORT_CLIENT) {}
    bool IsAborted() override { return false; }
    // Looks at the signal and not at the value, so an open question can be told from one that was
    // answered 0.
    bool Answered() { return iAnswerReady.Get(); }
    // Built from pointer and length, because an answer may contain a zero byte: a prompt's
    // "s3cret" comes back as 7 bytes.
    std::string Bytes() const { return std::string(reinterpret_cast<const char*>(iAnswerBuf), iAnswerLen); }
};

// Sheets that stay up until the test ends them.
class HeldSheets : public NSheetHost {
public:
    enum Kind { Alert, Prompt, Login, Exists };
    // One shape for the four kinds of sheet, so some fields are reused: a prompt keeps its secure
    // flag in buttons, and a login keeps "user/password" in text.
    struct Sheet {
        Kind kind;
        std::string text;
        uint32_t buttons = 0;
        int icon = -1;
        // Takes the code and two strings, whatever the sheet. Each Show method wraps its own
        // callback to drop the strings that kind does not have.
        std::function<void(int, const std::string&, const std::string&)> end;
    };

    bool IsSheetShown() const override { return !shown.empty(); }
    void ShowQuestion(const std::string& text, uint32_t buttons, int icon, std::function<void(int)> done,
                      const std::string&, const std::string&) override
    {
        // The callback is captured by value, since it runs long after this call has returned.
        shown.push_back(
            {Alert, text, buttons, icon, [done](int c, const std::string&, const std::string&) { done(c); }});
    }
    void ShowValuePrompt(const std::string& prompt, bool secure,
                         std::function<void(int, const std::string&)> done) override
    {
        shown.push_back({Prompt, prompt, secure ? 1u : 0u, -1,
                         [done](int c, const std::string& value, const std::string&) { done(c, value); }});
    }
    void ShowLogin(const std::string& user, const std::string& password, const std::string&,
                   std::function<void(int, const std::string&, const std::string&, bool)> done) override
    {
        // The sheet's fourth result, a bool, is fixed to false; no case here depends on it.
        shown.push_back(
            {Login, user + "/" + password, 0, -1,
             [done](int c, const std::string& u, const std::string& p) { done(c, u, p, false); }});
    }
    void ShowFileExists(const SFileExistsAsk& ask, std::function<void(int, const std::string&)> done) override
    {
        shown.push_back({Exists, ask.format, ask.buttons, -1,
                         [done](int c, const std::string& name, const std::string&) { done(c, name); }});
    }
    // Ends the oldest sheet.
    void End(int code, const std::string& a = "", const std::string& b = "")
    {
        // Copied out and removed before the callback runs. The callback may lead to another sheet
        // being added, which could move the vector's elements, and the ended sheet must no longer
        // count as shown. The list must not be empty when this is called.
        Sheet sheet = shown.front();
        shown.erase(shown.begin());
        sheet.end(code, a, b);
    }

    std::vector<Sheet> shown;
};

// What an owner does with a question it leaves to the desk.
void Take(NQuestionDesk& desk, const SDeskQuestion& question, NQuestionDesk::Reply reply = {})
{
    if (desk.AnswerIfNoOneAsks(question.port)) return;
    if (const std::optional<uint32_t> answer = NQuestionDesk::RuleAnswer(question)) {
        question.port->SetAnswer(*answer, 0, nullptr);
        return;
    }
    desk.Present(question, NQuestionDesk::SheetFor(question), std::move(reply));
}

// Builds a record of six texts in a fixed order, of which only the name varies: the name, two
// sizes, two times and a closing letter.
COverwriteRecord Record(const char16_t* name)
{
    COverwriteRecord record;
    for (const char16_t* text : {name, u"10 B", u"12 B", u"1.1.26 10:00", u"1.1.26 10:00", u"D"})
        record.push_back(CString(PStringCreate(text)));
    return record;
}

// None leaves hasDetail false. Text and Record both set it, but Text fills the question's text
// while Record fills its record pointer and leaves the text empty.
enum class Detail { None, Text, Record };

struct RouteCase {
    // Lets gtest name a failing case by its title instead of dumping the bytes of the struct.
    friend void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.what; }
    const char* what;
    uint32_t code;
    uint32_t buttons;
    Detail detail;
    bool warnExisting;
    std::optional<HeldSheets::Kind> sheet; // none: answered by the rules
    int pressed;                           // how the sheet ends
    std::string first, second; // the sheet's text fields as ended (value, new name, user and password)
    // Can differ from pressed: ending a sheet with 79 is answered 2, and ending the exists sheet
    // with 0 and a new name is answered as a rename.
    uint32_t answer;
    std::string bytes; // the answer's bytes
};

class QuestionDeskRouteTest : public testing::TestWithParam<RouteCase> {
protected:
    // The setting is shared by the whole process, so TearDown sets it to true again, or a case
    // with false would change the routes of later tests.
    void SetUp() override { UserDefaults::Standard().SetBool("warnExisting", GetParam().warnExisting); }
    void TearDown() override { UserDefaults::Standard().SetBool("warnExisting", true); }
};

TEST_P(QuestionDeskRouteTest, QuestionGetsItsOneAnswer)
{
    const RouteCase& c = GetParam();
    HeldSheets sheets;
    NQuestionDesk desk([&] { return &sheets; }, NQuestionDesk::EBusy::Queue);
    TestPort port;
    // The question holds only a pointer to this record, so the record has to live until the
    // question is answered.
    const COverwriteRecord record = Record(u"a.txt");
    SDeskQuestion question;
    question.port = &port;
    question.code = c.code;
    question.buttons = c.buttons;
    question.hasDetail = c.detail != Detail::None;
    if (c.detail == Detail::Text) question.text = "a.txt";
    if (c.detail == Detail::Record) question.record = &record;
    question.askerKind = WENX_PORT_CLIENT;
    std::optional<SDeskReply> replied;
    Take(desk, question, [&](const SDeskReply& r) { replied = r; });

    // A question settled by the rules must leave no trace: no sheet, and nothing waiting in the
    // desk.
    if (!c.sheet) {
        EXPECT_TRUE(sheets.shown.empty()) << c.what;
        EXPECT_EQ(desk.WaitingQuestions(), 0u);
    } else {
        ASSERT_EQ(sheets.shown.size(), 1u) << c.what;
        EXPECT_EQ(sheets.shown[0].kind, *c.sheet) << c.what;
        EXPECT_FALSE(port.Answered()) << c.what << ": answered before the sheet ended";
        EXPECT_EQ(desk.WaitingQuestions(), 1u);
        // Ending the held sheet runs its callback on the spot, so the reply and the port can be
        // checked without pumping.
        sheets.End(c.pressed, c.first, c.second);
        ASSERT_TRUE(replied.has_value()) << c.what;
        EXPECT_EQ(replied->pressed, c.pressed);
        EXPECT_EQ(replied->answer, c.answer);
    }
    ASSERT_TRUE(port.Answered()) << c.what;
    EXPECT_EQ(port.iAnswer, c.answer) << c.what;
    EXPECT_EQ(port.Bytes(), c.bytes) << c.what;
    EXPECT_EQ(desk.WaitingQuestions(), 0u);
}

// In each row the sheet decides the path: nullopt expects the rules to answer, and the pressed
// code and strings are then unused. The byte column shows the different formats: a prompt's
// "s3cret" gives 7 bytes with its terminator, which is why the expected string is built with a
// length, while a login gives "anna", a line break and "pw" with no terminator. Refused or
// cancelled sheets send no bytes even when text was typed.
INSTANTIATE_TEST_SUITE_P(
    Table, QuestionDeskRouteTest,
    testing::Values(
        // Answered by the rules, no sheet.
        RouteCase{"an acknowledgement", FtpNoAnswer, 0, Detail::None, true, std::nullopt, 0, "", "", 1, ""},
        RouteCase{"an error no one is asked", FtpMemErr, 3, Detail::Text, true, std::nullopt, 0, "", "", 2,
                  ""},
        RouteCase{"a data question", FtpSetSize, 0, Detail::None, true, std::nullopt, 0, "", "", 1, ""},
        RouteCase{"exists, not to be warned", FtpFileExistErr, 0x1F, Detail::Record, false, std::nullopt, 0,
                  "", "", WENX_ANSWER_REPLACE_ALL, ""},
        RouteCase{"exists with nothing to show", FtpFileExistErr, 0x1F, Detail::None, true, std::nullopt, 0,
                  "", "", WENX_ANSWER_REPLACE_ALL, ""},
        RouteCase{"a certificate without its text", FtpAuthErr, 3, Detail::None, true, std::nullopt, 0, "",
                  "", 2, ""},
        RouteCase{"an abort without text", FtpAborArr, 3, Detail::None, true, std::nullopt, 0, "", "", 2, ""},
        // The alert.
        RouteCase{"an alert's button", FtpFileCreateErr, 0x1F, Detail::Text, true, HeldSheets::Alert, 8, "",
                  "", 8, ""},
        RouteCase{"an alert's cancel all", FtpFileCreateErr, 0x1F, Detail::Text, true, HeldSheets::Alert, 79,
                  "", "", 2, ""},
        RouteCase{"exists by name only", FtpFileExistErr, 0x1F, Detail::Text, true, HeldSheets::Alert, 16, "",
                  "", 16, ""},
        RouteCase{"a certificate accepted", FtpAuthErr, 3, Detail::Text, true, HeldSheets::Alert, 1, "", "",
                  1, ""},
        RouteCase{"a certificate refused", FtpAuthErr, 3, Detail::Text, true, HeldSheets::Alert, 2, "", "", 2,
                  ""},
        // The file-exists sheet.
        RouteCase{"exists, replace all", FtpFileExistErr, 0x1F, Detail::Record, true, HeldSheets::Exists, 4,
                  "", "", 4, ""},
        RouteCase{"exists, another name", FtpDirExistErr, 0x1F, Detail::Record, true, HeldSheets::Exists, 0,
                  "b.txt", "", WENX_ANSWER_RENAME, "b.txt"},
        RouteCase{"exists, cancel all", FtpFileExistErr, 0x1F, Detail::Record, true, HeldSheets::Exists, 79,
                  "", "", 2, ""},
        // Prompts and the login sheet.
        RouteCase{"a password given", FtpUserPassErr, 0, Detail::None, true, HeldSheets::Prompt, 1, "s3cret",
                  "", 1, std::string("s3cret\0", 7)}, // a prompt's answer counts its terminator
        RouteCase{"a password refused", FtpUserPassErr, 0, Detail::None, true, HeldSheets::Prompt, 2,
                  "s3cret", "", 2, ""},
        RouteCase{"a login given", FtpUserNameErr, 0, Detail::Text, true, HeldSheets::Login, 1, "anna", "pw",
                  1, "anna\npw"},
        RouteCase{"a login cancelled", FtpUserNameErr, 0, Detail::Text, true, HeldSheets::Login, 2, "anna",
                  "pw", 2, ""}));

TEST(QuestionDeskTest, NoSheetsOrABusyWindowThatAsksAgain)
{
    // Declared before both desks, so it outlives them; the question that the second desk shows is
    // still open when the test ends.
    TestPort port;
    SDeskQuestion question;
    question.port = &port;
    question.code = FtpFileCreateErr;
    question.text = "a.txt";
    question.hasDetail = true;

    // A desk whose host function returns null has nowhere to ask, so the question is cancelled at
    // once instead of being left waiting.
    NQuestionDesk nobody([] { return nullptr; }, NQuestionDesk::EBusy::Queue);
    Take(nobody, question);
    EXPECT_EQ(port.iAnswer, WENX_ANSWER_CANCEL);

    HeldSheets sheets;
    NQuestionDesk again([&] { return &sheets; }, NQuestionDesk::EBusy::AskAgain);
    Take(again, question);
    ASSERT_EQ(sheets.shown.size(), 1u);
    TestPort second;
    // Everything but the port stays the same, so the different outcome comes from the busy window
    // alone.
    question.port = &second;
    Take(again, question);
    EXPECT_EQ(second.iAnswer, WENX_ANSWER_ASK_AGAIN);
    EXPECT_EQ(sheets.shown.size(), 1u) << "the busy window shows nothing more";
    // Only the first question is counted. The one told to ask again is not kept by the desk; its
    // asker has to come back.
    EXPECT_EQ(again.WaitingQuestions(), 1u);
}

TEST(QuestionDeskTest, AnAnswerAfterTheOwnerAnsweredIsDropped)
{
    HeldSheets sheets;
    NQuestionDesk desk([&] { return &sheets; }, NQuestionDesk::EBusy::Queue);
    int hooked = 0;
    int owner = 0;
    // Counts only calls that carry this owner, so a call with another pointer would show up as a
    // missing count.
    desk.SetAnsweredHook([&](void* o, CPortComm*) { hooked += o == &owner ? 1 : 0; });
    TestPort port;
    SDeskQuestion question;
    question.port = &port;
    // Only the address matters: AnswerAllFor finds the questions to answer by comparing this
    // pointer.
    question.owner = &owner;
    question.code = FtpFileCreateErr;
    question.text = "a.txt";
    question.hasDetail = true;
    bool replied = false;
    Take(desk, question, [&](const SDeskReply&) { replied = true; });
    // The row is stopped: its question is answered no, once.
    desk.AnswerAllFor(&owner);
    EXPECT_EQ(port.iAnswer, WENX_ANSWER_CANCEL);
    EXPECT_EQ(hooked, 1);
    // Clears the first answer, so that any write by the late sheet would be seen.
    port.iAnswer = 0;
    // The held sheet still runs its callback, but the desk has already let go of the question, so
    // port, reply and hook must all stay untouched.
    sheets.End(1);
    EXPECT_EQ(port.iAnswer, 0u) << "the late sheet answers nothing";
    EXPECT_FALSE(replied);
    EXPECT_EQ(hooked, 1);
}

// ---------------------------------------------------------------- on a window

// A worker as the clients are: a thread and a port in one object.
class AskingWorker : public CThread, public CPortComm {
public:
    explicit AskingWorker(SQuestion question) : CPortComm(WENX_PORT_CLIENT), iQuestion(std::move(question)) {}
    // The thread must be joined here, in the most derived class. Run and IsAborted use members of
    // this class, which would already be gone if only a base destructor waited.
    ~AskingWorker() override { StopAndWait(); }
    // Set by the test's thread while the worker is waiting, hence the atomic flag.
    bool IsAborted() override { return iAbort.load(); }
    // Blocks on the worker's thread until the question is answered or the wait is ended. The code
    // is stored before iDone is set, so a test that sees iDone may read iAnswerCode.
    int Run() override
    {
        iAnswerCode = ForwardMsgAndWait(iQuestion, nullptr, nullptr);
        iDone = true;
        return 0;
    }
    SQuestion iQuestion;
    std::atomic<bool> iAbort{false};
    std::atomic<bool> iDone{false};
    std::atomic<uint32_t> iAnswerCode{0};
};

// The owner of the workers' ports: every question goes to the desk, which
// shows it on the window.
class WindowOwner : public CPortTarget, public CPortOwner {
public:
    explicit WindowOwner(QWidget* window, NQuestionDesk::EBusy busy)
        : sheets(window), desk([this] { return &sheets; }, busy)
    {
    }
    // The body runs before the members are destroyed, so the owner is taken off the list while its
    // desk and sheets still exist.
    ~WindowOwner() override { CPortComm::RemoveLiveObject(this); }
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        const SQuestion* asked = CPortComm::QuestionOf(message);
        CPortComm* port = CPortComm::QuestionPort(message);
        // Messages that carry no question or no port are passed over and not counted.
        if (asked == nullptr || port == nullptr) return;
        SDeskQuestion question;
        question.port = port;
        question.code = static_cast<uint32_t>(asked->code);
        question.buttons = asked->buttons;
        question.text = asked->Text();
        // No record is ever filled in here, so a question from a worker has either its text as
        // detail or no detail.
        question.hasDetail = !question.text.empty();
        question.askerKind = port->iKind;
        // Counts every arrival, also of a question that is asked again. The test of the AskAgain
        // mode relies on this to see the repeats.
        ++questions;
        Take(desk, question);
    }
    // Must stay declared before the desk: the desk's host function returns its address, and
    // members are destroyed in reverse order, so the sheets outlive the desk.
    NWindowSheets sheets;
    NQuestionDesk desk;
    int questions = 0;
};

class QuestionDeskWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        dispatcher.BindToCurrentThread();
        // Remembered before the test's own dispatcher goes in, so that TearDown can put it back.
        previous = tarvo::foundation::MainDispatcher::Installed();
        tarvo::foundation::MainDispatcher::Install(&dispatcher);
        window = std::make_unique<QWidget>();
        window->show();
    }
    void TearDown() override
    {
        // The order counts. Workers go first, since their destructors join threads that still
        // point to the owner; then the owner, whose sheets use the window; then the window. Work
        // left in the dispatcher runs last, while it is still installed.
        workers.clear();
        owner.reset();
        window.reset();
        dispatcher.RunPending();
        tarvo::foundation::MainDispatcher::Install(previous);
    }
    // Must be called before Ask, which hands the owner's pointer to the worker. A second call
    // destroys the previous owner, so its workers have to be gone by then.
    WindowOwner& Owner(NQuestionDesk::EBusy busy = NQuestionDesk::EBusy::Queue)
    {
        owner = std::make_unique<WindowOwner>(window.get(), busy);
        return *owner;
    }
    AskingWorker& Ask(const std::string& name)
    {
        // Held by unique_ptr, so the references returned by earlier calls stay valid when the
        // vector grows.
        workers.push_back(
            std::make_unique<AskingWorker>(SQuestion{FtpFileCreateErr, WENX_BUTTONS_YES_NO_CANCEL, name}));
        AskingWorker& worker = *workers.back();
        worker.SetTarget(owner.get(), owner.get());
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so can't
        // be used in a function that returns one.
        EXPECT_TRUE(worker.Start(false));
        return worker;
    }
    // Runs the dispatcher on the test's thread, which is how a worker's question gets to the
    // owner. Waiting without it would leave both sides blocked.
    bool Pump(const std::function<bool()>& until) { return tarvo::test::PumpUntil(dispatcher, until, 10000); }
    PAlert* Shown() { return dynamic_cast<PAlert*>(PSheetQueue::Current(window.get())); }

    tarvo::foundation::HeadlessDispatcher dispatcher;
    tarvo::foundation::MainDispatcher* previous = nullptr;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<WindowOwner> owner;
    std::vector<std::unique_ptr<AskingWorker>> workers;
};

TEST_F(QuestionDeskWindowTest, ASecondQuestionWaitsBehindTheSheetThenIsShown)
{
    WindowOwner& o = Owner();
    AskingWorker& first = Ask("a.txt");
    ASSERT_TRUE(Pump([&] { return o.questions == 1 && Shown() != nullptr; }));
    AskingWorker& second = Ask("b.txt");
    ASSERT_TRUE(Pump([&] { return o.questions == 2; }));
    // The two counts differ on purpose: one sheet is queued behind the visible one, while the desk
    // has two questions without an answer.
    EXPECT_EQ(PSheetQueue::Waiting(window.get()), 1);
    EXPECT_EQ(o.desk.WaitingQuestions(), 2u);

    ASSERT_TRUE(Shown()->PressButton(WENX_ANSWER_SKIP));
    ASSERT_TRUE(Pump([&] { return first.iDone.load(); }));
    EXPECT_EQ(first.iAnswerCode.load(), WENX_ANSWER_SKIP);
    EXPECT_FALSE(second.iDone.load()) << "the second worker still waits for its sheet";
    ASSERT_TRUE(Pump([&] { return Shown() != nullptr; }));
    // The message may be split between the alert's two text parts, so both are joined before the
    // search.
    EXPECT_TRUE((Shown()->text() + Shown()->informativeText()).contains("b.txt"));
    ASSERT_TRUE(Shown()->PressButton(WENX_ANSWER_REPLACE));
    ASSERT_TRUE(Pump([&] { return second.iDone.load(); }));
    EXPECT_EQ(second.iAnswerCode.load(), WENX_ANSWER_REPLACE);
    EXPECT_EQ(o.questions, 2) << "each asked once";
}

TEST_F(QuestionDeskWindowTest, ABusyWindowThatAsksAgainShowsTheQuestionWhenTheSheetEnds)
{
    WindowOwner& o = Owner(NQuestionDesk::EBusy::AskAgain);
    AskingWorker& first = Ask("a.txt");
    ASSERT_TRUE(Pump([&] { return Shown() != nullptr; }));
    AskingWorker& second = Ask("b.txt");
    // The first worker's question makes one and the second worker's makes two, so a count of three
    // proves that the second was asked again.
    ASSERT_TRUE(Pump([&] { return o.questions >= 3; })) << "asked again every 100 ms";
    EXPECT_EQ(PSheetQueue::Waiting(window.get()), 0);
    EXPECT_EQ(o.desk.WaitingQuestions(), 1u);
    ASSERT_TRUE(Shown()->PressButton(WENX_ANSWER_REPLACE));
    // Nothing was queued, so the next sheet can come only from a later repeat of the second
    // worker's question.
    ASSERT_TRUE(Pump([&] { return first.iDone.load() && Shown() != nullptr; }));
    ASSERT_TRUE(Shown()->PressButton(WENX_ANSWER_SKIP));
    ASSERT_TRUE(Pump([&] { return second.iDone.load(); }));
    EXPECT_EQ(second.iAnswerCode.load(), WENX_ANSWER_SKIP);
}

TEST_F(QuestionDeskWindowTest, AWorkerStoppedOrAbortedWhileItsQuestionWaitsEndsItsWait)
{
    // Covers both ways a wait can be broken off: the abort flag the port reports, and the stop
    // request of the thread. Each is tried with one question on screen and one queued.
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "abort" : "stop");
        WindowOwner& o = Owner();
        AskingWorker& shown = Ask("a.txt");
        ASSERT_TRUE(Pump([&] { return Shown() != nullptr; }));
        AskingWorker& queued = Ask("b.txt");
        ASSERT_TRUE(Pump([&] { return o.questions == 2; }));
        for (AskingWorker* w : {&shown, &queued}) {
            if (abort)
                w->iAbort = true;
            else
                w->RequestStop();
        }
        ASSERT_TRUE(Pump([&] { return shown.iDone.load() && queued.iDone.load(); }));
        EXPECT_EQ(shown.iAnswerCode.load(), WENX_ANSWER_CANCEL);
        EXPECT_EQ(queued.iAnswerCode.load(), WENX_ANSWER_CANCEL);
        // The sheets still end, each once, and answer no one harmfully.
        ASSERT_TRUE(Shown()->PressButton(WENX_ANSWER_REPLACE));
        // The queued sheet still comes up, although its worker has already taken a cancel as its
        // answer.
        ASSERT_TRUE(Pump([&] { return Shown() != nullptr; }));
        ASSERT_TRUE(Shown()->PressButton(WENX_ANSWER_REPLACE));
        ASSERT_TRUE(Pump([&] { return Shown() == nullptr && o.desk.WaitingQuestions() == 0; }));
        // Joins this round's threads before the next call of Owner destroys the owner they point
        // to.
        workers.clear();
    }
}

TEST_F(QuestionDeskWindowTest, AClosingWindowAnswersItsShownAndQueuedQuestionsNo)
{
    WindowOwner& o = Owner();
    AskingWorker& shown = Ask("a.txt");
    ASSERT_TRUE(Pump([&] { return Shown() != nullptr; }));
    AskingWorker& queued = Ask("b.txt");
    ASSERT_TRUE(Pump([&] { return o.questions == 2; }));
    // Destroys the window under a visible sheet and a queued one. The owner outlives it here, the
    // reverse of the order in TearDown, and must still give both workers their answer.
    window.reset();
    ASSERT_TRUE(Pump([&] { return shown.iDone.load() && queued.iDone.load(); }));
    EXPECT_EQ(shown.iAnswerCode.load(), WENX_ANSWER_CANCEL);
    EXPECT_EQ(queued.iAnswerCode.load(), WENX_ANSWER_CANCEL);
    EXPECT_EQ(o.desk.WaitingQuestions(), 0u);
}

TEST_F(QuestionDeskWindowTest, AnOwnerThatGoesAnswersItsQuestionsNo)
{
    Owner();
    AskingWorker& shown = Ask("a.txt");
    ASSERT_TRUE(Pump([&] { return Shown() != nullptr; }));
    // The worker is still blocked at this point, so without an answer from the departing owner its
    // wait would not end. The window itself stays open.
    owner.reset();
    ASSERT_TRUE(Pump([&] { return shown.iDone.load(); }));
    EXPECT_EQ(shown.iAnswerCode.load(), WENX_ANSWER_CANCEL);
}

} // namespace
