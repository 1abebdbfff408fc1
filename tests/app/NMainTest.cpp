/*
 * Drives NMain through start-up, quitting, relaunching and theme changes with its services
 * replaced by fakes. The fakes and the fake documents write a line to a shared log for the calls
 * that matter, and the tests compare that log with the expected order. The fixture builds
 * preferences on a test home, and Make puts an NMain on top whose exit hook counts instead of
 * ending the process. Steps that NMain leaves to the event loop are awaited with WaitFor; the
 * others are checked right after the call. Documents live in the shared MyDocumentController, so
 * they have to be cleared between runs.
 */
#include "NMain.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCloseEvent>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

#include "../platformui/UiTestApp.h"
#include "../services/AppTestHome.h"
#include "MyDocumentController.h"
#include "NAppHelp.h"
#include "NPrefs.h"
#include "PallonModule.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "compare/NFileCompare.h"
#include "tests/viewers/hexview/QuestionAnswerer.h"
#include "viewers/FileDataDocument.h"
#include "viewers/hexview/NHexController.h"
#include "platform/ui/PDelayedCalls.h"
#include "platform/ui/PSheet.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
using tarvo::foundation::UserDefaults;

namespace {

// The step from dates counted from the start of 2001, as "ClearDate2" is stored, to seconds since
// 1970, as RemoveOldBDFiles takes for its present time.
constexpr double k2001 = 978307200.0;
// 20 days of 86400 seconds each.
constexpr double kTwentyDays = 1728000.0;

// Points to the running test's log and is null otherwise, so an object that lives longer than its
// test writes nowhere.
std::vector<std::string>* gLog = nullptr;
void Log(const std::string& s)
{
    if (gLog) gLog->push_back(s);
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat looks at the entry itself, so a link whose target is gone still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

class FakeTransferManager : public ITransferManager {
public:
    // Keeps a pointer to the test's state, not a copy: a test can change iState while NMain owns
    // this manager, and the next MainState call returns the new value.
    explicit FakeTransferManager(int* state) : iState(state) {}
    void Show(QObject*) override { Window()->show(); }
    int MainState() const override { return *iState; }
    // The window is made at the first request. IsWindowVisible does not go through here, so merely
    // asking about the window creates none.
    QWidget* Window() override
    {
        if (!iWindow) iWindow = std::make_unique<QMainWindow>();
        return iWindow.get();
    }
    bool IsWindowVisible() const override { return iWindow && iWindow->isVisible(); }
    bool IsLocked() const override { return iLocked; }
    void SetLocked(bool l) override { iLocked = l; }
    std::optional<NMTMRowList> AddTasks(int, const CFileInfoList&, const CServerInfo&, const std::string&,
                                        const std::string&, NQueuePane*) override
    {
        return std::nullopt;
    }
    void StartAddedTasks(const NMTMRowList&) override {}
    void SaveOFolders() override { Log("observed folders saved"); }
    void FreeAll() override { Log("transfer manager freed"); }

    int* iState;
    bool iLocked = false;
    std::unique_ptr<QMainWindow> iWindow;
};

class FakeAddressBook : public IAddressBook {
public:
    void Save() override { Log("address book saved"); }
    // A fixed state, which the termination test finds again under "ABstate".
    int pNABOpenState() const override { return 2; }
    void ShowAddrBook() override { Log("address book shown"); }
    void ThemeHasChanged(bool dark) override
    {
        Log(std::string("address book ") + (dark ? "dark" : "light"));
    }
};

class FakeHistory : public IHistoryLog {
public:
    void Save() override { Log("history saved"); }
};

class FakeDroplets : public IDroplets {
public:
    explicit FakeDroplets(int drop) : iDrop(drop) {}
    int HasNewDrop() override { return iDrop; }
    int iDrop;
};

// A connection window that logs each step of its closing under its own name, so a test can see the
// order across several windows. With mayClose false it refuses when asked, as a window with
// unfinished work would.
class FakeConnectionDocument : public MyDocument {
public:
    explicit FakeConnectionDocument(std::string name, bool mayClose = true)
        : iName(std::move(name)), iMayClose(mayClose)
    {
    }
    bool IsConnectionDocument() const override { return true; }
    void makeWindowControllers() override
    {
        // A second call must not add another window to the same document.
        if (!Window()) addWindowController(new QMainWindow);
    }
    bool WindowShouldClose(bool) override
    {
        Log(iName + " asked");
        return iMayClose;
    }
    void SaveWindowSettings(int n) override { Log(iName + " saved as " + std::to_string(n)); }
    void SetWindowIsClosing() override { Log(iName + " closing"); }
    void Free() override { Log(iName + " freed"); }
    void ThemeHasChanged(bool dark) override { Log(iName + (dark ? " dark" : " light")); }
    std::string iName;
    bool iMayClose;
};

// Holds all that an NMain needs. The preferences are built on iDefaults and iSecrets, and NMain on
// iDefaults, so they are created in that order and taken down in reverse. The exit counter and the
// transfer state are plain members, which the tests read and set directly.
class NMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog = &iLog;
        // These globals outlive a test and would carry the state of the previous one into this
        // one.
        gRunningTransfers = 0;
        gBackgroundNoticeShown = false;
        gPendingLocationFile.clear();
        iSecrets = std::make_unique<SecretStore>(
            SecretStore::Options{SecretStore::Mode::FileOnly, iHome.Root() + "/data/Tarvo FTP", nullptr});
        iDefaults = std::make_unique<UserDefaults>(iHome.Root() + "/config/Tarvo FTP/UserDefaults.plist");
        iDefaults->Load();
        NPrefs::Initialize(*iDefaults);
        NPrefs::Options o;
        o.secrets = iSecrets.get();
        iPrefs = std::make_unique<NPrefs>(*iDefaults, o);
        int counter = 0;
        // The lambda owns its counter, so the documents made during one test are called new1, new2
        // and so on, starting again at 1 with each SetUp.
        MyDocumentController::Shared().SetUntitledDocumentMaker(
            [counter]() mutable { return new FakeConnectionDocument("new" + std::to_string(++counter)); });
    }
    void TearDown() override
    {
        // NMain goes first, while the preferences and the log its services write to still exist.
        // The documents belong to the shared controller and would otherwise turn up in the next
        // test. The log pointer is cleared last, so that lines written during this cleanup still
        // have a place to go.
        iMain.reset();
        for (MyDocument* d : MyDocumentController::Shared().documents())
            delete d;
        iPrefs.reset();
        gLog = nullptr;
    }

    // Builds an NMain with new fakes; drop is what the droplet service reports. A test that needs
    // a second one resets iMain first, because the assignment below would otherwise construct the
    // new NMain while the old one still lives.
    NMain& Make(int drop = 0)
    {
        NMainServices s;
        s.transferManager = std::make_unique<FakeTransferManager>(&iState);
        s.addressBook = std::make_unique<FakeAddressBook>();
        s.historyLog = std::make_unique<FakeHistory>();
        s.droplets = std::make_unique<FakeDroplets>(drop);
        iMain = std::make_unique<NMain>(*iDefaults, std::move(s));
        iMain->SetExitHook([this] { ++iExits; });
        return *iMain;
    }
    // Needs a call of Make before it; the cast holds because Make is what puts the fake manager
    // there.
    FakeTransferManager& TM() { return static_cast<FakeTransferManager&>(iMain->TransferManager()); }
    int ConnectionWindows() { return iMain->NumberOfMainWindows(); }
    std::string Cache() { return iHome.Root() + "/cache/Tarvo FTP"; }

    AppTestHome iHome;
    std::vector<std::string> iLog;
    std::unique_ptr<SecretStore> iSecrets;
    std::unique_ptr<UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    std::unique_ptr<NMain> iMain;
    int iState = ITransferManager::kIdle;
    int iExits = 0;
};

TEST_F(NMainTest, OldTraceFilesGoAfterTwentyDays)
{
    (void)system(("mkdir -p '" + Cache() + "/SORVELDB'").c_str());
    auto touch = [&](const std::string& name) { std::ofstream(Cache() + "/" + name) << "x"; };
    const double now = 2000000000.0;
    struct Case {
        double age; // seconds since "ClearDate2"; -1: none stored
        bool removed;
        double storedAfter; // seconds since 1970 of "ClearDate2" afterwards
    };
    const Case cases[] = {
        {-1, false, now},                        // first run: date stored, nothing removed
        {kTwentyDays, false, now - kTwentyDays}, // exactly 20 days: nothing
        {kTwentyDays + 1, true, now},            // one second more: removed, date renewed
    };
    for (const Case& c : cases) {
        touch("trace.1.txt");
        touch("trace.");
        touch("other.txt");
        UserDefaults d(iHome.Root() + "/case.plist");
        // The age is turned into a stored date. For one second past the limit that is 2000000000 -
        // 1728001 - 978307200 = 1019964799 seconds since 2001.
        if (c.age >= 0) d.Set("ClearDate2", PropertyValue::Date(now - c.age - k2001));
        NMain::RemoveOldBDFiles(d, now);
        EXPECT_EQ(!Exists(Cache() + "/trace.1.txt"), c.removed) << c.age;
        // The bare prefix "trace." counts as a trace file too, while the other file and the
        // database folder stay in each case.
        EXPECT_EQ(!Exists(Cache() + "/trace."), c.removed);
        EXPECT_TRUE(Exists(Cache() + "/other.txt"));
        EXPECT_TRUE(Exists(Cache() + "/SORVELDB"));
        EXPECT_DOUBLE_EQ(d.Object("ClearDate2").AsDate() + k2001, c.storedAfter);
    }
}

TEST_F(NMainTest, WithoutACacheFolderNoDateIsStored)
{
    UserDefaults d(iHome.Root() + "/case.plist");
    d.Set("ClearDate2", PropertyValue::Date(0));
    // The cache folder was not made here. A date of 0 is far more than 20 days old and would be
    // renewed if the clearing ran, so its staying 0 shows that the function stopped earlier.
    NMain::RemoveOldBDFiles(d, 2000000000.0);
    EXPECT_DOUBLE_EQ(d.Object("ClearDate2").AsDate(), 0);
}

TEST_F(NMainTest, TransferCountNeverGoesBelowZero)
{
    Make();
    NMain::SetTransfer(false);
    EXPECT_EQ(gRunningTransfers.load(), 0);
    NMain::SetTransfer(true);
    NMain::SetTransfer(true);
    NMain::SetTransfer(false);
    EXPECT_EQ(gRunningTransfers.load(), 1);
    NMain::SetTransfer(false);
    // The count has gone 0, 0, 1, 2, 1, 0 by now. This further end must leave it at 0; at -1 the
    // next transfer would bring it to 0 and seem not to run.
    NMain::SetTransfer(false);
    EXPECT_EQ(gRunningTransfers.load(), 0);
}

// The last session's windows come back unless the start-up choice is one
// new window.
TEST_F(NMainTest, FirstWindowsFollowTheLastRun)
{
    struct Case {
        int64_t opened; // -100: none stored
        int windows;
        int onStartup = 1; // 1 the last session's windows, 2 one new window
    };
    // None stored and 0 both give one window, 3 gives three. Start-up choice 2 turns the 3 into
    // one window, but a stored -1 opens none under either choice.
    for (const Case c : {Case{-100, 1}, Case{0, 1}, Case{3, 3}, Case{-1, 0}, Case{3, 1, 2}, Case{-100, 1, 2},
                         Case{-1, 0, 2}}) {
        iPrefs->SetOnStartup(c.onStartup);
        if (c.opened == -100)
            iDefaults->Remove("OpenedWindows");
        else
            iDefaults->SetInteger("OpenedWindows", c.opened);
        NMain& main = Make();
        main.ApplicationDidStarted();
        // Called directly, so the windows can be counted at once without a turn of the event loop.
        main.StartFirstNewDocument("");
        EXPECT_EQ(ConnectionWindows(), c.windows) << c.opened << " start-up " << c.onStartup;
        EXPECT_TRUE(main.iStarted);
        for (MyDocument* d : MyDocumentController::Shared().documents())
            delete d;
        iMain.reset();
    }
}

TEST_F(NMainTest, OpenFilesSoftLimitIsRaisedAndNoLimitLowered)
{
    rlimit original;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    const rlim_t hard = original.rlim_max;
    // The soft limit cannot go above the hard one: a hard limit of 4096 gives 1024, one of 512
    // gives 512.
    const rlim_t wanted = hard == RLIM_INFINITY || hard >= 1024 ? 1024 : hard;
    struct Case {
        rlim_t soft;
        rlim_t expected;
    };
    const Case cases[] = {{64, wanted}, {hard, hard}}; // a soft limit above 1024 stays
    for (const Case& c : cases) {
        // The hard limit is passed on unchanged, because an ordinary process that lowers it cannot
        // raise it again.
        rlimit set{c.soft, hard};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &set), 0);
        Make().ApplicationDidStarted();
        rlimit now;
        getrlimit(RLIMIT_NOFILE, &now);
        EXPECT_EQ(now.rlim_cur, c.expected);
        EXPECT_EQ(now.rlim_max, hard);
        iMain.reset();
    }
    // The limit belongs to the whole process, so the later tests need the original back.
    setrlimit(RLIMIT_NOFILE, &original);
}

TEST_F(NMainTest, PendingLocationFileOrDropletOpensNoWindows)
{
    // A saved state that would normally bring back two windows, the transfer manager and the
    // address book. The first block expects none of them, the second the last two.
    iDefaults->SetInteger("OpenedWindows", 2);
    iDefaults->SetBool("TQOpen", true);
    iDefaults->SetInteger("ABstate", 2);
    {
        NMain& main = Make();
        std::string connected;
        main.SetLocationFileHandler([&](const std::string& path) { connected = path; });
        // Set before the start, as for a program launched by opening such a file. It must be
        // handed to the handler and then emptied, so that it is not opened twice.
        gPendingLocationFile = "/tmp/site.webloc";
        main.ApplicationDidStarted();
        main.StartFirstNewDocument("");
        EXPECT_EQ(connected, "/tmp/site.webloc");
        EXPECT_TRUE(gPendingLocationFile.empty());
        EXPECT_EQ(ConnectionWindows(), 0);
        EXPECT_FALSE(TM().IsWindowVisible());
        EXPECT_TRUE(iLog.empty());
        iMain.reset();
    }
    {
        // A waiting droplet keeps the connection windows away and sets the observer mode, yet the
        // other two windows return as saved.
        NMain& main = Make(/*drop*/ 1);
        main.ApplicationDidStarted();
        main.Initialize();
        EXPECT_TRUE(main.iObserverMode);
        EXPECT_EQ(ConnectionWindows(), 0);
        EXPECT_TRUE(TM().IsWindowVisible()); // the transfer manager as it was saved
        EXPECT_EQ(iLog, (std::vector<std::string>{"address book shown"}));
    }
}

TEST_F(NMainTest, InitializeMakesTheCacheFoldersAndStartsHousekeeping)
{
    NMain& main = Make();
    main.ApplicationDidStarted();
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return main.iStarted; })); // Initialize on the next pass
    EXPECT_TRUE(Exists(Cache() + "/SORVELDB"));
    EXPECT_EQ(ConnectionWindows(), 1);
    main.FreeAll(); // waits for the housekeeping thread
    // The housekeeping thread stores this date, so it is read only after FreeAll has waited for
    // that thread.
    EXPECT_TRUE(iDefaults->Object("ClearDate2").IsDate());
}

TEST_F(NMainTest, QuitWhileTransfersRunAsksFirst)
{
    // The first pass answers No, the second Yes, each with an NMain of its own.
    for (int answerYes : {0, 1}) {
        iLog.clear();
        iState = ITransferManager::kTransferring;
        // Removed so that its absence after a Yes shows that the quit did not store a count.
        iDefaults->Remove("OpenedWindows");
        NMain& main = Make();
        main.StartFirstNewDocument("");
        QAction sender;
        main.terminate(&sender);
        EXPECT_EQ(iExits, 0);
        ASSERT_NE(main.QuitQuestion(), nullptr);
        EXPECT_TRUE(TM().IsWindowVisible());
        EXPECT_EQ(PSheetQueue::Current(TM().Window()), main.QuitQuestion());
        main.terminate(&sender); // a second request while it is up asks nothing more
        // The question is a sheet on the transfer manager's window. A second one would wait behind
        // it in that window's queue, so an empty queue shows that none was made.
        EXPECT_EQ(PSheetQueue::Waiting(TM().Window()), 0);

        main.QuitQuestion()->PressButton(answerYes ? kAnswerOK : kAnswerNo);
        if (answerYes) {
            EXPECT_FALSE(main.iStarted);
            // After a Yes the quit comes from the event loop, not from inside the button press.
            // For a No there is nothing to wait for, so that branch looks at the pending calls
            // instead.
            ASSERT_TRUE(UiTestApp::WaitFor([&] { return iExits == 1; }));
            // Quits without asking the windows or storing their count.
            for (const std::string& line : iLog)
                EXPECT_EQ(line.find("asked"), std::string::npos) << line;
            EXPECT_FALSE(iDefaults->HasStored("OpenedWindows"));
        } else {
            EXPECT_EQ(PDelayedCalls::PendingCount(&main, "terminate"), 0); // no quit on the way
            EXPECT_EQ(iExits, 0);
            EXPECT_TRUE(main.iStarted);
        }
        // Without this the second pass would start with the windows of the first.
        for (MyDocument* d : MyDocumentController::Shared().documents())
            delete d;
        iMain.reset();
        iExits = 0;
    }
}

TEST_F(NMainTest, QuitWhileIdleWithErrorsAsksNothing)
{
    // Errors left in an idle queue are no running transfer, so the exit follows within the call
    // and no question is made.
    iState = ITransferManager::kIdleWithErrors;
    NMain& main = Make();
    main.StartFirstNewDocument("");
    QAction sender;
    main.terminate(&sender);
    EXPECT_EQ(main.QuitQuestion(), nullptr);
    EXPECT_EQ(iExits, 1);
}

TEST_F(NMainTest, TerminationOrderSavesWindowsStatesPreferencesAndEmptiesTheCache)
{
    NMain& main = Make();
    main.iStarted = true;
    auto& controller = MyDocumentController::Shared();
    for (const char* name : {"back", "middle", "front"}) // the last added is in front
        controller.addDocument(new FakeConnectionDocument(name));
    // Shown and locked, so that "TQOpen" and "TQLock" have something to store.
    TM().Show(nullptr);
    TM().SetLocked(true);
    (void)system(("mkdir -p '" + Cache() + "/SORVELDB'").c_str());
    // A loose file in the cache must go, the one inside the database folder next to it must stay.
    std::ofstream(Cache() + "/transfer.tmp") << "x";
    std::ofstream(Cache() + "/SORVELDB/db") << "x";
    iPrefs->SetQuitOnLast(false); // a changed preference must reach the file

    main.terminate(nullptr);
    EXPECT_EQ(iExits, 1);
    // All windows are asked before one is saved or closed, so a refusal finds them all intact. The
    // numbers run down from the count, which gives the front window the highest: 3, 2, 1. Each
    // window is then closed and freed before the next one, and the transfer manager goes after the
    // other services have saved.
    const std::vector<std::string> expected = {"front asked",
                                               "middle asked",
                                               "back asked",
                                               "front saved as 3",
                                               "middle saved as 2",
                                               "back saved as 1",
                                               "front closing",
                                               "front freed",
                                               "middle closing",
                                               "middle freed",
                                               "back closing",
                                               "back freed",
                                               "observed folders saved",
                                               "address book saved",
                                               "history saved",
                                               "transfer manager freed"};
    EXPECT_EQ(iLog, expected);

    // A second object loaded from the same path shows what reached the file, not what iDefaults
    // holds in memory.
    UserDefaults written(iDefaults->Path());
    ASSERT_TRUE(written.Load());
    EXPECT_EQ(written.Integer("OpenedWindows"), 3);
    EXPECT_TRUE(written.Bool("TQOpen"));
    EXPECT_TRUE(written.Bool("TQLock"));
    EXPECT_EQ(written.Integer("ABstate"), 2);
    ASSERT_TRUE(written.Object("Prefs").IsDictionary());
    EXPECT_FALSE(written.Dictionary("Prefs").at("QuitOnLast").AsBool());
    EXPECT_FALSE(Exists(Cache() + "/transfer.tmp"));
    EXPECT_TRUE(Exists(Cache() + "/SORVELDB/db"));
    EXPECT_EQ(NMain::Shared(), nullptr);
}

// A window whose closing deletes another top-level window (a pane's trace
// window goes with its connection window).
class TakesAnotherAlong : public QWidget {
public:
    explicit TakesAnotherAlong(QWidget* other) : iOther(other) {}
    void closeEvent(QCloseEvent* event) override
    {
        // The pointer may be null, as for the window made with nullptr below; deleting null does
        // nothing.
        delete iOther.data();
        QWidget::closeEvent(event);
    }
    // Turns null by itself when the other window is deleted, so the test can check for that
    // without touching freed memory.
    QPointer<QWidget> iOther;
};

TEST_F(NMainTest, TerminationClosesWindowsThatOthersDeleteOnTheirWay)
{
    NMain& main = Make();
    main.iStarted = true;
    auto* trace = new QWidget;
    trace->show();
    auto* window = new TakesAnotherAlong(trace);
    window->show();
    // This third window shows that the closing goes on after one window has vanished on the way.
    auto* later = new TakesAnotherAlong(nullptr);
    later->show();
    main.terminate(nullptr);
    EXPECT_EQ(iExits, 1);
    EXPECT_TRUE(window->iOther.isNull());
    EXPECT_FALSE(later->isVisible());
    // The trace window is not deleted here: closing its partner has already done so.
    delete window;
    delete later;
}

TEST_F(NMainTest, AWindowThatRefusesCancelsTheQuit)
{
    NMain& main = Make();
    main.iStarted = true;
    auto& controller = MyDocumentController::Shared();
    controller.addDocument(new FakeConnectionDocument("back"));
    // Added last, so it is in front and is asked first. Its refusal ends the round: "back" is not
    // asked, nothing is saved or closed and no window count is stored.
    controller.addDocument(new FakeConnectionDocument("busy", false));
    main.terminate(nullptr);
    EXPECT_EQ(iExits, 0);
    EXPECT_EQ(iLog, (std::vector<std::string>{"busy asked"}));
    EXPECT_FALSE(iDefaults->HasStored("OpenedWindows"));
}

// Edited hex documents are asked about in turn, the front-most first; Cancel
// on one stops the quit, and those answered already stay as they are.
TEST_F(NMainTest, QuitAsksEachEditedHexDocumentAndCancelStopsIt)
{
    NMain& main = Make();
    main.iStarted = true;
    auto& controller = MyDocumentController::Shared();
    controller.addDocument(new FakeConnectionDocument("window"));
    QStringList paths;
    QList<QPointer<FileDataDocument>> docs;
    for (const char* name : {"back-ü.bin", "front-ü.bin"}) {
        paths << QString::fromStdString(iHome.Root() + "/" + name);
        // The temporary stream is closed at the end of the statement, so the document below reads
        // the complete four bytes.
        std::ofstream(paths.back().toStdString(), std::ios::binary) << "abcd";
        auto* doc = new FileDataDocument;
        ASSERT_TRUE(doc->readFromURL(paths.back(), nullptr));
        controller.addDocument(doc);
        doc->makeWindowControllers();
        // An empty selection at offset 0 puts the Z before the old bytes, which makes "Zabcd" of
        // "abcd".
        doc->controller()->setSelectedRanges({HFRange{0, 0}});
        ASSERT_TRUE(doc->controller()->insertData("Z"));
        docs << doc;
    }
    auto question = [](const QString& name) {
        return QStringLiteral("Do you want to save the changes made to the document “%1”?").arg(name);
    };
    {
        // The answers are used up in order: the front document gets Don’t Save, the one behind it
        // Cancel.
        QuestionAnswerer answers({"Don’t Save", "Cancel"});
        main.terminate(nullptr);
        EXPECT_EQ(answers.Seen(), (QStringList{question("front-ü.bin"), question("back-ü.bin")}));
    }
    EXPECT_EQ(iExits, 0);
    EXPECT_EQ(iLog, std::vector<std::string>{}); // the window behind them was not asked
    for (const QPointer<FileDataDocument>& doc : docs) {
        ASSERT_FALSE(doc.isNull());
        // The first document was answered with Don’t Save, but the quit did not happen, so its
        // change must not have been thrown away.
        EXPECT_TRUE(doc->isDocumentEdited());
        EXPECT_TRUE(controller.documents().contains(doc.data()));
    }

    // Asked again, each once, in the order of their windows now (a question
    // brings its window forward): the quit goes on, nothing asks at its end.
    QStringList order;
    // The order is read from the controller now, because the questions above may have changed it.
    // order[0] is therefore the document that gets Save and order[1] the one that gets Don’t Save,
    // whichever names they have.
    for (MyDocument* doc : controller.documents())
        if (doc->IsDataDocument()) order << doc->FilePath();
    ASSERT_EQ(order.size(), 2);
    QuestionAnswerer answers({"Save", "Don’t Save"});
    main.terminate(nullptr);
    EXPECT_EQ(answers.Seen(), (QStringList{question(QFileInfo(order[0]).fileName()),
                                           question(QFileInfo(order[1]).fileName())}));
    EXPECT_EQ(iExits, 1);
    // Both files are read after the quit: the saved one has the Z, the discarded one still has its
    // first four bytes.
    std::ifstream saved(order[0].toStdString()), discarded(order[1].toStdString());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "Zabcd");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(discarded), {}), "abcd");
    // The documents are deleted by way of the event loop, so their pointers need not be null right
    // after terminate.
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return docs[0].isNull() && docs[1].isNull(); }));
}

// While transfers run, a Yes to the quit question still asks the edited hex
// document; its Cancel keeps the program running.
TEST_F(NMainTest, QuitWhileTransfersRunStillAsksTheEditedHexDocument)
{
    iState = ITransferManager::kTransferring;
    NMain& main = Make();
    main.iStarted = true;
    const QString path = QString::fromStdString(iHome.Root() + "/ü.bin");
    std::ofstream(path.toStdString(), std::ios::binary) << "abcd";
    auto* doc = new FileDataDocument;
    ASSERT_TRUE(doc->readFromURL(path, nullptr));
    MyDocumentController::Shared().addDocument(doc);
    doc->makeWindowControllers();
    // Makes the document edited; without a change there would be nothing to ask about it.
    ASSERT_TRUE(doc->controller()->insertData("Z"));
    QAction sender;
    main.terminate(&sender);
    ASSERT_NE(main.QuitQuestion(), nullptr);
    QuestionAnswerer answers({"Cancel"});
    // Pressed from the event loop, as a person's click comes: the document's
    // question then runs inside the click, and the quit question is deleted
    // only once its click has returned.
    QPointer<PAlert> quit = main.QuitQuestion();
    // The alert is also the timer's context, so the call is dropped if the alert goes first.
    QTimer::singleShot(0, quit, [quit] { quit->PressButton(kAnswerOK); });
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return quit.isNull(); }));
    EXPECT_EQ(answers.Seen().size(), 1);
    EXPECT_TRUE(main.iStarted);
    // Cancel must leave no delayed quit behind, or the program would still end a moment later.
    EXPECT_EQ(PDelayedCalls::PendingCount(&main, "terminate"), 0);
    EXPECT_TRUE(MyDocumentController::Shared().documents().contains(doc));
}

TEST_F(NMainTest, RelaunchFindsThePreferencesWritten)
{
    NMain& main = Make();
    main.iStarted = true;
    iPrefs->SetQuitOnLast(false);
    bool prefsOnDisk = false;
    std::string started;
    // The file is read inside the hook, because what counts is its content at the moment the new
    // program would start. A check after the exit would also pass if the preferences were written
    // too late.
    main.SetRelaunchHook([&](const std::string& path, int pid) {
        UserDefaults disk(iDefaults->Path());
        disk.Load();
        prefsOnDisk =
            disk.Object("Prefs").IsDictionary() && !disk.Dictionary("Prefs").at("QuitOnLast").AsBool();
        started = path + " " + std::to_string(pid);
    });
    main.Restart("/opt/tarvo/tarvo-ftp");
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iExits == 1; }));
    // The hook receives the given path and the number of the process that is ending.
    EXPECT_EQ(started, "/opt/tarvo/tarvo-ftp " + std::to_string(getpid()));
    EXPECT_TRUE(prefsOnDisk);
}

TEST_F(NMainTest, LastWindowRuleWithTransfersRunning)
{
    NMain& main = Make();
    iPrefs->SetQuitOnLast(true);
    iState = ITransferManager::kTransferring;
    // Quitting on the last window is switched on, yet running transfers forbid it. The flag
    // records that the user was told of the work going on in the background.
    EXPECT_FALSE(main.applicationShouldTerminateAfterLastWindowClosed());
    EXPECT_TRUE(gBackgroundNoticeShown);
    // The queue fell idle; the last window closes again: quit 0.5 s later.
    iState = ITransferManager::kIdle;
    main.iStarted = true;
    // The answer is still false, since with the flag set the quit is made by a delayed call of its
    // own.
    EXPECT_FALSE(main.applicationShouldTerminateAfterLastWindowClosed());
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return iExits == 1; }));
    // Without the notice having been given, an idle queue quits at once.
    gBackgroundNoticeShown = false;
    // Preference and queue are as before and just the flag differs, so the answer turns to true.
    // With the preference off it is false again.
    EXPECT_TRUE(main.applicationShouldTerminateAfterLastWindowClosed());
    iPrefs->SetQuitOnLast(false);
    EXPECT_FALSE(main.applicationShouldTerminateAfterLastWindowClosed());
}

// Logs a line if it is told of a theme; the test below expects that line to be absent, as this is
// no connection window.
class FakeHexDocument : public MyDocument {
public:
    void ThemeHasChanged(bool) override { Log("hex document told"); }
};

TEST_F(NMainTest, ThemeChangeReachesTheAddressBookAndEveryConnectionWindow)
{
    Make();
    auto& controller = MyDocumentController::Shared();
    controller.addDocument(new FakeConnectionDocument("one"));
    controller.addDocument(new FakeHexDocument);
    controller.addDocument(new FakeConnectionDocument("two"));
    NAppHelp::ThemeChanged();
    // The expected word is taken from the look in force, so the test holds on a light and on a
    // dark desktop.
    const std::string look = NAppHelp::DarkModeQuick() ? "dark" : "light";
    // The address book comes first, then the connection windows from the front one back: "two" was
    // added last and so precedes "one".
    EXPECT_EQ(iLog, (std::vector<std::string>{"address book " + look, "two " + look, "one " + look}));
}

TEST_F(NMainTest, TheCurrentComparisonWindowHearsOfThemesAndBorrowsTheQuickLook)
{
    Make();
    QPointer<NFileCompare> first = NFileCompare::Create();
    // Created last, this is the current comparison window, the one that is expected to hear of the
    // theme.
    QPointer<NFileCompare> second = NFileCompare::Create();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->Module()->iQLPreview, nullptr);
    // Both windows borrow the same preview object; neither has one to itself.
    EXPECT_EQ(first->Module()->iQLPreview, second->Module()->iQLPreview);
    // Red is neither of the two theme colours, so a window that still has it was not told.
    first->Module()->iTextColor = second->Module()->iTextColor = Qt::red;
    NAppHelp::ThemeChanged();
    EXPECT_EQ(second->Module()->iTextColor,
              NAppHelp::DarkModeQuick() ? QColor(Qt::white) : QColor(Qt::black));
    EXPECT_EQ(first->Module()->iTextColor, QColor(Qt::red));
    for (const QPointer<NFileCompare>& window : {first, second}) {
        window->iWindow->close();
        // A closed window is deleted later, from the event loop. Waiting for it keeps the window
        // from living on into another test.
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return window.isNull(); }));
    }
}

} // namespace
