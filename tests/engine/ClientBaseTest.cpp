// The client base class: the command cell, the executor and the helpers
// that every protocol client shares, driven headless through the message
// port.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CFileInfoList.h"
#include "CPortComm.h"
#include "CUserAnswers.h"
#include "EServerProtocol.h"
#include "FileInfoClass.h"
#include "HeadlessDispatcher.h"
#include "HistoryEvents.h"
#include "MainDispatcher.h"
#include "PortOwner.h"
#include "ftp/ROzoClient.h"

using tarvo::foundation::HeadlessDispatcher;
using tarvo::foundation::MainDispatcher;

namespace {

// A gate that opens once and stays open: there is no reset, so a Wait that comes after Open
// returns at once. The flag is read and written under iLock, and the wait checks it again after
// each wake, so neither an early Open nor a spurious wake-up can mislead a waiter.
class Latch {
public:
    void Open()
    {
        std::lock_guard<std::mutex> guard(iLock);
        iOpen = true;
        iSignal.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> guard(iLock);
        iSignal.wait(guard, [this] { return iOpen; });
    }

private:
    std::mutex iLock;
    std::condition_variable iSignal;
    bool iOpen = false;
};

// A client whose operations do what the test says. Each operation records
// the command it ran for, then runs the test's hook (default: success).
class TestClient : public ROzoClient {
public:
    // A hook may still be blocked on the latch, so it is opened before the wait, or the wait could
    // hang. The wait belongs here and not in a base destructor: by then the hook, the latch and
    // the overrides that the worker uses would already be gone.
    ~TestClient() override
    {
        latch.Open();
        WaitForFinish();
    }

    using Hook = std::function<bool(TestClient&)>;

    // Runs on the client's worker. The code is recorded before entered is set, so a test that has
    // seen entered also finds the code in Ran(). The lock is released before the hook runs, so
    // Ran() can be called while a hook blocks.
    bool Perform(ECommands code)
    {
        {
            std::lock_guard<std::mutex> guard(runLock);
            ran.push_back(code);
        }
        entered = true;
        return hook ? hook(*this) : true;
    }
    // Returns a copy taken under the lock, so the caller can compare it while the worker adds
    // further codes.
    std::vector<ECommands> Ran()
    {
        std::lock_guard<std::mutex> guard(runLock);
        return ran;
    }

    int32_t GetProtocolKind() override { return kind; }
    bool Login() override { return Perform(WENX_CMD_LOGIN); }
    bool ChangeDir(const char*) override { return Perform(WENX_CMD_CWD); }
    bool ChangeDirUp() override { return Perform(WENX_CMD_CDUP); }
    bool MakeDir(const char*) override { return Perform(WENX_CMD_MKDIR); }
    bool Rename(const char*, const char*) override { return Perform(WENX_CMD_RENAME); }
    bool KeepAlive() override { return Perform(WENX_CMD_NOOP); }
    bool DownloadList() override { return Perform(WENX_CMD_GET); }

    Hook hook;
    Latch latch;
    // Set by the first operation and never cleared, so it tells nothing about a second command on
    // the same client.
    std::atomic<bool> entered{false};
    // Returned by GetProtocolKind, which lets one object stand in for one client kind after
    // another.
    int32_t kind = CLIENT_KIND_FTP;

private:
    std::mutex runLock;
    std::vector<ECommands> ran;
};

class RecordingTarget : public CPortTarget {
public:
    // The message is stored before onQuestion runs, so a question is already counted when its
    // handler answers it. No lock guards the vector: this handler and Count must run on the same
    // thread, which is the one that pumps the dispatcher.
    void CocoaResponseHandler(const CPortMessage& message) override
    {
        messages.push_back(message);
        if (message.id == WENX_MSG_QUESTION && onQuestion) onQuestion(message);
    }
    int Count(uint32_t id) const
    {
        int n = 0;
        for (const CPortMessage& m : messages)
            n += m.id == id ? 1 : 0;
        return n;
    }

    std::vector<CPortMessage> messages;
    std::function<void(const CPortMessage&)> onQuestion;
};

class ClientBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MainDispatcher::Install(&dispatcher);
        client.SetTarget(&target, &owner);
    }
    // The order matters. The latch is opened first so that a blocked hook can return, then the
    // dispatcher is pumped until the worker has ended. Only after that are the owner, the history
    // sink and the dispatcher taken away, since a running command may still need them.
    void TearDown() override
    {
        client.latch.Open();
        dispatcher.PumpUntil([this] { return !client.IsRunning(); }, 20.0);
        CPortComm::RemoveLiveObject(&owner);
        InstallHistorySink(nullptr);
        MainDispatcher::Install(nullptr);
    }

    // The count is the total since the fixture was built, not the number of new messages, so a
    // second command needs 2. The finished message alone is not enough, because the worker may
    // still be winding down when it arrives. Returns false if 20 seconds pass first.
    bool PumpUntilFinished(int count)
    {
        return dispatcher.PumpUntil(
            [&] { return target.Count(WENX_MSG_FINISHED) >= count && !client.IsRunning(); }, 20.0);
    }
    // Starts a command and waits until it has finished.
    void RunCommand(ECommands code, const void* argument)
    {
        // Taken before the command starts, so finished messages of earlier commands are not
        // mistaken for this one. With two already received, the wait is for the third.
        const int before = target.Count(WENX_MSG_FINISHED);
        ASSERT_TRUE(client.DoCommand(code, argument, nullptr));
        ASSERT_TRUE(PumpUntilFinished(before + 1));
    }
    void WaitUntilEntered()
    {
        // Polls with a limit, so a command that never reaches its operation fails the test instead
        // of hanging it. The assertion below leaves only this helper; the calling test goes on
        // after it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!client.entered && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(client.entered.load());
    }

    HeadlessDispatcher dispatcher;
    RecordingTarget target;
    CPortOwner owner;
    // Declared last and therefore destroyed first, while the owner, the target and the dispatcher
    // it was given still exist.
    TestClient client;
};

// The entries carry a name and nothing else. Their order matters to the callers: the rename test
// relies on the first being the old name and the second the new one.
CFileInfoList MakeList(const std::vector<const char*>& names)
{
    CFileInfoList list;
    for (const char* name : names)
        list.Add(new FileInfoClass(name, 0, 0, UTCDateTime{}, nullptr, nullptr, nullptr));
    return list;
}

// ---------------------------------------------------------------- the cell

TEST_F(ClientBaseTest, CommandIsRefusedWhileAnotherOneIsPending)
{
    // Holds the worker inside the first command until the test opens the latch, which keeps the
    // cell occupied for the checks in between.
    client.hook = [](TestClient& c) {
        c.latch.Wait();
        return true;
    };
    ASSERT_TRUE(client.DoCommand(WENX_CMD_CWD, "docs", nullptr));
    // Without this the checks below could run before the worker has reached its operation, and
    // would not prove anything about a command in progress.
    WaitUntilEntered();

    EXPECT_FALSE(client.DoCommand(WENX_CMD_MKDIR, "new", nullptr));
    // Handing a command to the busy cell directly leaves the running
    // command's parameters alone; only the code to run later is noted.
    EXPECT_FALSE(client.SetCommand(WENX_CMD_MKDIR, "new", nullptr));
    EXPECT_STREQ(client.iParam1.Value, "docs");
    EXPECT_EQ(client.iCommand.Get(), WENX_CMD_CWD);
    EXPECT_EQ(client.GetStoredCommand(), WENX_CMD_MKDIR);
    EXPECT_FALSE(client.IsIdle());

    client.latch.Open();
    ASSERT_TRUE(PumpUntilFinished(1));
    // The noted MKDIR does not start by itself when CWD ends: one operation ran and one finished
    // message came.
    EXPECT_EQ(client.Ran(), std::vector<ECommands>{WENX_CMD_CWD});
    EXPECT_EQ(target.Count(WENX_MSG_FINISHED), 1);
    EXPECT_TRUE(client.IsIdle());
}

TEST_F(ClientBaseTest, RunningKeepAliveIsWaitedFor)
{
    // Only the keep-alive blocks. MKDIR passes straight through, whatever the state of the latch.
    client.hook = [](TestClient& c) {
        if (c.iCommand.Get() == WENX_CMD_NOOP) c.latch.Wait();
        return true;
    };
    ASSERT_TRUE(client.DoCommand(WENX_CMD_NOOP, nullptr, nullptr));
    WaitUntilEntered();
    // The keep-alive ends well after the 0.9 s in which another command
    // would be refused.
    std::thread opener([this] {
        // DoCommand below blocks the test thread while it waits for the keep-alive, so the latch
        // has to be opened from another thread. At 1200 ms the keep-alive outlasts the 900 ms
        // limit by 300 ms, so a client that treated it like an ordinary command would have
        // refused.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        client.latch.Open();
    });
    // The result is kept and asserted after the join. A failed ASSERT returns at once, and
    // destroying a thread that is still joinable would end the whole program.
    const bool started = client.DoCommand(WENX_CMD_MKDIR, "new", nullptr);
    opener.join();
    ASSERT_TRUE(started);
    // Two finished messages are due: the keep-alive sends its own and MKDIR the second.
    ASSERT_TRUE(PumpUntilFinished(2));
    EXPECT_EQ(client.Ran(), (std::vector<ECommands>{WENX_CMD_NOOP, WENX_CMD_MKDIR}));
    EXPECT_STREQ(client.iParam1.Value, "new");
}

TEST_F(ClientBaseTest, CodesWithoutOperationSucceedAndFinish)
{
    int finished = 0;
    for (int32_t code : {0, 31, 32, 45, 1000}) {
        SCOPED_TRACE(code);
        // A stale error is planted before each run, so FtpNoErr afterwards shows that the run
        // itself reset it. The finished count grows by one per code because the target keeps the
        // messages of the earlier rounds.
        client.iLastError = FtpReplyErr;
        ASSERT_TRUE(client.DoCommand(static_cast<ECommands>(code), nullptr, nullptr));
        ASSERT_TRUE(PumpUntilFinished(++finished));
        EXPECT_EQ(client.iLastError, FtpNoErr);
        EXPECT_TRUE(client.IsIdle());
    }
    EXPECT_TRUE(client.Ran().empty());
}

TEST_F(ClientBaseTest, TransferCommandWithoutListIsRefused)
{
    CFileInfoList* out = nullptr;
    // The missing list is noticed before a worker starts. The refusal also has to leave the cell
    // empty, or the valid GET further down would be turned away as a second command.
    EXPECT_FALSE(client.DoCommand(WENX_CMD_GET, nullptr, &out));
    EXPECT_FALSE(client.IsRunning());
    EXPECT_TRUE(client.IsIdle());

    CFileInfoList list = MakeList({"header", "a.txt"});
    RunCommand(WENX_CMD_GET, &list);
    EXPECT_EQ(client.Ran(), std::vector<ECommands>{WENX_CMD_GET});
    EXPECT_EQ(list.GetCount(), 2); // copied, not adopted
}

TEST_F(ClientBaseTest, ResumeWithoutStoredCommandRunsNothing)
{
    ASSERT_EQ(client.GetStoredCommand(), WENX_CMD_NONE);
    // With nothing stored, a resume is still a complete command: it finishes, reports no error and
    // calls no operation.
    RunCommand(WENX_CMD_RESUME, nullptr);
    EXPECT_TRUE(client.Ran().empty());
    EXPECT_EQ(client.iLastError, FtpNoErr);
}

TEST_F(ClientBaseTest, ResumeRunsTheStoredCommandWithItsParameters)
{
    // As the connection document does with a client taken back from the
    // pool: hand it the command, empty the cell, keep the command aside.
    CFileInfoList list = MakeList({"x"});
    // SetCommand fills the cell without starting a worker. MKDIR takes a plain string, so the list
    // is put in by hand afterwards to show that a list is stored along with the string parameters.
    ASSERT_TRUE(client.SetCommand(WENX_CMD_MKDIR, "made", nullptr));
    client.iParamList = std::make_unique<CFileInfoList>(list);
    client.iCommand.Set(WENX_CMD_NONE);
    // The parameters must be stored before they are cleared. In the other order there would be
    // nothing left to keep, and the resumed command would see an empty name.
    client.StoreCommand();
    client.ClearCommandParameters();
    ASSERT_EQ(client.GetStoredCommand(), WENX_CMD_MKDIR);

    // A keep-alive in between leaves the stored command alone.
    RunCommand(WENX_CMD_NOOP, nullptr);
    EXPECT_EQ(client.GetStoredCommand(), WENX_CMD_MKDIR);

    std::string seen;
    // Starts at -1 because 0 is what the hook reports for a missing list, so a hook that never ran
    // can be told from one that found no list.
    int seenCount = -1;
    client.hook = [&](TestClient& c) {
        seen = c.iParam1.Value ? c.iParam1.Value : "";
        seenCount = c.iParamList ? c.iParamList->GetCount() : 0;
        return true;
    };
    RunCommand(WENX_CMD_RESUME, nullptr);
    // The resume is recorded as MKDIR, the stored command, and not under its own code.
    EXPECT_EQ(client.Ran(), (std::vector<ECommands>{WENX_CMD_NOOP, WENX_CMD_MKDIR}));
    EXPECT_EQ(seen, "made");
    EXPECT_EQ(seenCount, 1);
    EXPECT_EQ(client.GetStoredCommand(), WENX_CMD_NONE); // ran successfully
    EXPECT_FALSE(client.iKeepStored);
    EXPECT_EQ(client.iStoredParamList, nullptr);
    EXPECT_EQ(client.iStoredParam1.GetLength(), 0);
}

TEST_F(ClientBaseTest, FailedCommandStaysStored)
{
    // A failing run leaves its command stored, so a later resume can repeat it. The same command
    // then succeeds without a hook, and that success empties the store.
    client.hook = [](TestClient& c) {
        c.iLastError = FtpReplyErr;
        return false;
    };
    RunCommand(WENX_CMD_MKDIR, "x");
    EXPECT_EQ(client.GetStoredCommand(), WENX_CMD_MKDIR);
    client.hook = nullptr;
    RunCommand(WENX_CMD_MKDIR, "x");
    EXPECT_EQ(client.GetStoredCommand(), WENX_CMD_NONE);
}

// Each row calls SetCommand on an empty cell and compares what was stored. Commands with several
// parameters take an array of strings, MKDIR-like ones a single string, and some none at all.
// CHMOD shows the special case: its third and fourth strings, "Y" and "F", are joined to "YF" in
// iParam3.
TEST_F(ClientBaseTest, SetCommandStoresTheParametersByTheCommandTable)
{
    // Only two strings, so a connect command must not read a third element; iParam3 is expected to
    // be empty.
    const char* const connect[] = {"ftp.test:2121", "SSL"};
    const char* const chmod[] = {"file", "644", "Y", "F"};
    const char* const find[] = {"*.txt", "/srv", "ynn"};
    struct Case {
        ECommands code;
        const void* argument;
        const char* p1;
        const char* p2;
        const char* p3;
        // CONNECT and RECONNECT start the count again at 0, while CONNECT_TLS leaves the 5 as it
        // is.
        int32_t attempts; // iConnectAttempts afterwards (set to 5 before)
    };
    const Case cases[] = {
        {WENX_CMD_CONNECT, connect, "ftp.test:2121", "SSL", "", 0},
        {WENX_CMD_RECONNECT, connect, "ftp.test:2121", "SSL", "", 0},
        {WENX_CMD_CONNECT_TLS, connect, "ftp.test:2121", "SSL", "", 5},
        {WENX_CMD_CHMOD, chmod, "file", "644", "YF", 5},
        {WENX_CMD_FIND, find, "*.txt", "/srv", "ynn", 5},
        {WENX_CMD_LIST, nullptr, "", "", "", 5},
        {WENX_CMD_CWD, "docs", "docs", "", "", 5},
        {WENX_CMD_GET_DEFAULT_PERMS, "ignored", "", "", "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clears what the previous row left, so a parameter that SetCommand fails to write cannot
        // pass by luck. The attempts and the result text are planted for the same reason.
        client.ClearCommandParameters();
        client.iConnectAttempts = 5;
        client.iResultText = "old result";
        ASSERT_TRUE(client.SetCommand(c.code, c.argument, nullptr));
        EXPECT_EQ(client.iCommand.Get(), c.code);
        EXPECT_STREQ(client.iParam1.Value, c.p1);
        EXPECT_STREQ(client.iParam2.Value, c.p2);
        EXPECT_STREQ(client.iParam3.Value, c.p3);
        EXPECT_EQ(client.iConnectAttempts, c.attempts);
        EXPECT_EQ(client.iResultText.GetLength(), 0);
        EXPECT_EQ(client.iQuestionButtons, 31u);
        // Nothing ran, so the code would stay in the cell and the next row would be refused as if
        // a command were pending.
        client.iCommand.Set(WENX_CMD_NONE);
    }

    CFileInfoList list = MakeList({"header", "a"});
    CFileInfoList* out = nullptr;
    ASSERT_TRUE(client.SetCommand(WENX_CMD_PUT, &list, &out));
    // The out pointer leads to the client's own copy of the list, not to the caller's. It
    // therefore stays valid only as long as iParamList holds that copy.
    EXPECT_EQ(out, client.iParamList.get());
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, &list);
    EXPECT_EQ(out->GetCount(), 2);
}

// The hook leaves the error "set" and returns "result"; "expected" is what iLastError must hold
// once the command has finished.
struct SettleCase {
    ECommands code;
    bool result;
    EFtpErrors set;
    EFtpErrors expected;
};

// Which error survives depends on the command as well as the result. FtpDiscErr stays after a
// failed RENAME but is cleared after a failed MKDIR. A successful MKDIR drops FtpReplyErr, while
// RENAME keeps FtpFileExistErr and GET keeps FtpAbortErr even when they report success.
TEST_F(ClientBaseTest, ErrorCodeIsSettledAfterTheRun)
{
    const SettleCase cases[] = {
        {WENX_CMD_RENAME, false, FtpFileExistErr, FtpFileExistErr},
        {WENX_CMD_RENAME, true, FtpFileExistErr, FtpFileExistErr},
        {WENX_CMD_RENAME, false, FtpDiscErr, FtpDiscErr},
        {WENX_CMD_MKDIR, false, FtpDiscErr, FtpNoErr},
        {WENX_CMD_MKDIR, false, FtpReplyErr, FtpReplyErr},
        {WENX_CMD_MKDIR, true, FtpReplyErr, FtpNoErr},
        {WENX_CMD_GET, true, FtpAbortErr, FtpAbortErr},
        {WENX_CMD_GET, false, FtpAbortErr, FtpAbortErr},
    };
    CFileInfoList list = MakeList({"header", "a", "b"});
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.result << " " << c.set);
        client.hook = [&c](TestClient& self) {
            self.iLastError = c.set;
            return c.result;
        };
        // MKDIR takes a string, the other two commands take a list. The cast gives both branches
        // the common type const void*.
        RunCommand(c.code, c.code == WENX_CMD_MKDIR ? static_cast<const void*>("d") : &list);
        EXPECT_EQ(client.iLastError, c.expected);
    }
}

TEST_F(ClientBaseTest, HistoryRecordsNameLoginAndTheFolderReached)
{
    std::vector<SHistoryEvent> events;
    InstallHistorySink([&](const SHistoryEvent& e) { events.push_back(e); });
    client.iHistory = true;
    client.iHostName = "ftp.example.test";
    client.iUserName = "anna";
    client.iCurrentDir = "/home";

    // A successful change: the folder reached, not "/home/docs/docs".
    client.hook = [](TestClient& c) {
        // The operation moves the current folder itself. A path built by adding "docs" to the
        // folder after the run would name it twice.
        c.iCurrentDir = "/home/docs";
        return true;
    };
    RunCommand(WENX_CMD_CWD, "docs");
    // A failed change: the folder asked for.
    client.hook = [](TestClient& c) {
        c.iLastError = FtpReplyErr;
        return false;
    };
    // The current folder is still /home/docs from the first change, so the recorded path is
    // /home/docs/missing and not /home/missing.
    RunCommand(WENX_CMD_CWD, "missing");
    const char* const login[] = {"anna", "pw", ""};
    client.hook = nullptr;
    RunCommand(WENX_CMD_LOGIN, login);
    RunCommand(WENX_CMD_MKDIR, "not recorded here");
    // Events reach the sink through the dispatcher. After the third has arrived, the pending work
    // is run once more, so that an unwanted fourth event for MKDIR would show up in the size
    // check.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return events.size() >= 3; }, 20.0));
    dispatcher.RunPending();

    ASSERT_EQ(events.size(), 3u);
    // An event without a path reads as an empty string here, so a missing path fails the
    // comparison instead of crashing the test.
    auto path = [](const SHistoryEvent& e) { return std::u16string(e.iPath ? *e.iPath : u""); };
    EXPECT_EQ(events[0].iCommand, WENX_CMD_CWD);
    EXPECT_EQ(path(events[0]), u"/home/docs");
    EXPECT_EQ(path(events[1]), u"/home/docs/missing");
    EXPECT_EQ(events[2].iCommand, WENX_CMD_LOGIN);
    EXPECT_EQ(path(events[2]), u"-");
    EXPECT_EQ(events[2].iUser, "anna");
}

TEST_F(ClientBaseTest, DisconnectClosesTheSocketOnlyAfterTheWorkerEnded)
{
    // pair[0] becomes the client's control socket, and the client closes it. pair[1] is the far
    // end; it stays silent throughout, and the test closes it.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    client.iControlSocket = pair[0];
    client.iConnected.Set(true);
    std::atomic<bool> openWhenWoken{false};
    client.hook = [&](TestClient& c) {
        char byte;
        // Waits as the worker's socket code does, until woken.
        c.iIo.WaitReady(c.iControlSocket, POLLIN, -1);
        // Nothing was ever sent, so a result of 0 or less shows that the wait ended without data.
        // fcntl returns -1 for a closed descriptor, which is how the hook notices a close that
        // comes too early.
        const ssize_t n = recv(c.iControlSocket, &byte, 1, MSG_DONTWAIT);
        openWhenWoken = n <= 0 && fcntl(pair[0], F_GETFD) != -1;
        // Still running for a while after waking: the descriptor must stay ours.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The second look, 100 ms later, catches a Disconnect that wakes the worker and then
        // closes the socket without waiting for it to end.
        openWhenWoken = openWhenWoken && fcntl(pair[0], F_GETFD) != -1;
        return false;
    };
    ASSERT_TRUE(client.DoCommand(WENX_CMD_CDUP, nullptr, nullptr));
    WaitUntilEntered();

    // Returns only after the worker has ended, so the results below can be read without pumping
    // the dispatcher.
    EXPECT_TRUE(client.Disconnect(false));
    EXPECT_FALSE(client.IsRunning());
    EXPECT_TRUE(openWhenWoken.load());
    EXPECT_EQ(client.iControlSocket, -1);
    EXPECT_FALSE(client.iLoggedIn.Get());
    EXPECT_EQ(client.iCurrentDir.GetLength(), 0);
    close(pair[1]);
}

// ---------------------------------------------------------------- protocols

TEST(ClientBaseProtocol, EachProtocolMatchesItsOwnKindOnly)
{
    struct Row {
        int32_t protocol;
        int32_t kind; // -1: no client kind matches
    };
    const Row rows[] = {
        {PROTOCOL_FTP, CLIENT_KIND_FTP},
        {PROTOCOL_SFTP, CLIENT_KIND_SFTP},
        {PROTOCOL_FTPS, CLIENT_KIND_FTP},
        {3, -1},
        {PROTOCOL_WEBDAV, CLIENT_KIND_WEBDAV},
        {5, -1},
        {9, -1},
        {PROTOCOL_IDISK, CLIENT_KIND_WEBDAV},
        {PROTOCOL_S3, CLIENT_KIND_S3},
        {PROTOCOL_YOUTUBE, CLIENT_KIND_YOUTUBE},
        {PROTOCOL_GDRIVE, CLIENT_KIND_GDRIVE},
        {PROTOCOL_DROPBOX, CLIENT_KIND_DROPBOX},
        {15, -1},
        {PROTOCOL_AB_SERVER, -1},
        {-1, -1},
    };
    TestClient client;
    for (const Row& row : rows) {
        // Every row is tried against every kind in the range, so a protocol that matches its own
        // kind and a second one as well also fails. A row with -1 must match none of them.
        for (int32_t kind = CLIENT_KIND_FTP; kind <= CLIENT_KIND_DROPBOX; ++kind) {
            client.kind = kind;
            EXPECT_EQ(client.MatchesProtocol(row.protocol), kind == row.kind)
                << "protocol " << row.protocol << " kind " << kind;
        }
    }
    // A client without the override shows the default kind of the base class.
    ROzoClient plain;
    EXPECT_EQ(plain.GetProtocolKind(), CLIENT_KIND_FTP);
}

// ---------------------------------------------------------------- questions

struct AskCase {
    const char* name;
    EFtpErrors question;
    const char* given; // the value before the call
    uint32_t answer;
    const char* answerText;
    bool expectAsked;
    const char* expectDetail;
    bool expectResult;
    const char* expectValue;
    const char* expectPassword; // iParam2 afterwards
    EFtpErrors expectError;
};

// The text of a user name answer is split at line breaks: leading breaks are skipped, the first
// token is the name and a second one replaces the password in iParam2. "alice\nsecret" gives both,
// while "carl\n" has no second token and leaves "pw0". A password is not split at spaces, so "p w"
// stays whole.
TEST_F(ClientBaseTest, AskForMissingValueTakesTheScriptedAnswer)
{
    const AskCase cases[] = {
        {"user and password", FtpUserNameErr, "", 1, "alice\nsecret", true, "pw0", true, "alice", "secret",
         FtpNoErr},
        {"user after line breaks", FtpUserNameErr, "", 1, "\n\nbob", true, "pw0", true, "bob", "pw0",
         FtpNoErr},
        {"user with a trailing break", FtpUserNameErr, "", 1, "carl\n", true, "pw0", true, "carl", "pw0",
         FtpNoErr},
        {"no token", FtpUserNameErr, "", 1, "\n", true, "pw0", true, "", "pw0", FtpNoErr},
        {"cancelled", FtpUserNameErr, "", 2, "alice", true, "pw0", false, "", "pw0", FtpUserNameErr},
        {"password", FtpUserPassErr, "", 1, "p w", true, "", true, "p w", "pw0", FtpNoErr},
        {"empty password confirmed", FtpUserPassErr, "", 1, "\n", true, "", true, "", "pw0", FtpNoErr},
        {"pass phrase", FtpUserPassSshErr, "", 1, "phrase", true, "key.pem", true, "phrase", "pw0", FtpNoErr},
        {"host", FtpHostNameErr, "", 1, "h.test", true, "", true, "h.test", "pw0", FtpNoErr},
        {"value given", FtpUserPassErr, "known", 1, "x", false, "", true, "known", "pw0", FtpReplyErr},
        {"empty value given", FtpUserPassErr, "\n", 1, "x", false, "", true, "", "pw0", FtpReplyErr},
    };
    for (const AskCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string detail;
        int asked = 0;
        EFtpErrors askedCode = FtpNoErr;
        uint32_t buttons = 0;
        // Set anew for each case, because it refers to variables that live for one round of the
        // loop. It answers while the worker is waiting inside AskForMissingValue.
        target.onQuestion = [&](const CPortMessage& m) {
            ++asked;
            const SQuestion* question = CPortComm::QuestionOf(m);
            askedCode = question->code;
            buttons = question->buttons;
            detail = question->Text();
            CPortComm::QuestionPort(m)->SetAnswer(c.answer, static_cast<uint32_t>(strlen(c.answerText)),
                                                  c.answerText);
        };
        bool result = false;
        std::string value;
        client.hook = [&](TestClient& self) {
            // A planted error makes three outcomes visible: a confirmed answer resets it to
            // FtpNoErr, a cancelled question replaces it with the question's code, and a value
            // already given leaves FtpReplyErr alone.
            self.iLastError = FtpReplyErr;
            XString v(c.given);
            result = self.AskForMissingValue(v, c.question);
            value = v.Value ? v.Value : "";
            // Checked inside the hook, because the error code is settled again after the operation
            // returns.
            EXPECT_EQ(self.iLastError, c.expectError);
            return true;
        };
        const char* const login[] = {"user", "pw0", "key.pem"};
        RunCommand(WENX_CMD_LOGIN, login);
        EXPECT_EQ(asked, c.expectAsked ? 1 : 0);
        if (c.expectAsked) {
            EXPECT_EQ(askedCode, c.question);
            EXPECT_EQ(buttons, 3u);
            EXPECT_EQ(detail, c.expectDetail);
        }
        EXPECT_EQ(result, c.expectResult);
        EXPECT_EQ(value, c.expectValue);
        EXPECT_STREQ(client.iParam2.Value, c.expectPassword);
    }
}

// The first two entries are the old and the new name; the new name is looked up among the entries
// after them. In "old, new, a, new" the fourth entry matches and the question is asked, in "old,
// new, a, b" none does. A single entry has no new name and fails without a question.
TEST_F(ClientBaseTest, RenameNamesAskBeforeReplacingAnExistingEntry)
{
    struct Case {
        const char* name;
        std::vector<const char*> list;
        uint32_t answer;
        bool expectAsked;
        bool expectResult;
        EFtpErrors expectError; // after the run
    };
    const Case cases[] = {
        {"free name", {"old", "new", "a", "b"}, 1, false, true, FtpNoErr},
        {"existing, replace", {"old", "new", "a", "new"}, 1, true, true, FtpFileExistErr},
        {"existing, declined", {"old", "new", "new"}, 2, true, false, FtpFileExistErr},
        {"one entry", {"old"}, 1, false, false, FtpNoErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        std::u16string shown;
        target.onQuestion = [&](const CPortMessage& m) {
            ++asked;
            const SQuestion* question = CPortComm::QuestionOf(m);
            EXPECT_EQ(question->code, FtpFileExistErr);
            EXPECT_EQ(question->buttons, 3u);
            shown = question->Detail<CString>()->Text();
            CPortComm::QuestionPort(m)->SetAnswer(c.answer, 0, nullptr);
        };
        bool result = false;
        std::string oldName, newName;
        bool listGone = false;
        client.hook = [&](TestClient& self) {
            result = self.GetRenameNames(false);
            oldName = self.iParam1.Value ? self.iParam1.Value : "";
            newName = self.iParam2.Value ? self.iParam2.Value : "";
            listGone = self.iParamList == nullptr;
            // A declined replacement counts as success for the run, yet FtpFileExistErr is still
            // there afterwards, since RENAME keeps that error in both cases.
            return result || self.iLastError == FtpFileExistErr;
        };
        CFileInfoList list = MakeList(c.list);
        RunCommand(WENX_CMD_RENAME, &list);
        EXPECT_EQ(asked, c.expectAsked ? 1 : 0);
        EXPECT_EQ(result, c.expectResult);
        EXPECT_EQ(client.iLastError, c.expectError);
        if (c.list.size() >= 2) {
            EXPECT_EQ(oldName, "old");
            EXPECT_EQ(newName, "new");
        }
        // The list is given up only when the names were accepted; after a refusal it is still in
        // iParamList.
        EXPECT_EQ(listGone, c.expectResult);
        if (c.expectAsked) {
            EXPECT_EQ(shown, u"new");
        }
    }

    // Skipped, or without a list: nothing to take.
    client.iParamList = nullptr;
    EXPECT_TRUE(client.GetRenameNames(false));
    client.iParamList = std::make_unique<CFileInfoList>(MakeList({"a"}));
    EXPECT_TRUE(client.GetRenameNames(true));
    EXPECT_NE(client.iParamList, nullptr);
}

TEST(ClientBaseAnswers, FindStoredAnswerGivesTheFirstStoppedQuestion)
{
    ROzoClient client;
    // The answers live in a shared object that outlasts this test. A user and host used nowhere
    // else in this test program's file keep other answers out of the search.
    client.iUserName = "stored-answer-user";
    client.iHostName = "stored-answer.test";
    CUserAnswers& answers = CUserAnswers::Shared();
    EXPECT_EQ(client.FindStoredAnswer(), 0);
    answers.SetAnswer(38, 79, &client);
    answers.SetAnswer(40, 2, &client);
    answers.SetAnswer(12, 16, &client); // not a stop answer
    // Two stop answers are stored, for 38 and 40, and the lower question is returned. Question 12
    // is lower still but is passed over because its answer does not stop.
    EXPECT_EQ(client.FindStoredAnswer(), 38);
    // Setting 0 takes an answer out of the search, which also leaves the shared object as it was
    // found.
    answers.SetAnswer(38, 0, &client);
    answers.SetAnswer(40, 0, &client);
    answers.SetAnswer(12, 0, &client);
    EXPECT_EQ(client.FindStoredAnswer(), 0);
}

TEST(ClientBaseSettings, CopySettingsFromContinuesWhereTheOtherStood)
{
    ROzoClient from;
    from.iConnected.Set(true);
    from.iHostName = "h";
    from.iUserName = "u";
    from.iPassword = "p";
    from.iCurrentDir = "/srv/data";
    from.iPathType = WENX_PATH_UNIX;
    from.iSystemType = "UNIX Type: L8";
    ROzoClient to;
    to.CopySettingsFrom(from);
    // Both halves of the value must be copied, the current one and the new one, so that the copy
    // does not look as if a change were pending.
    EXPECT_TRUE(to.iConnected.iVar);
    EXPECT_TRUE(to.iConnected.iNewValue);
    EXPECT_STREQ(to.iHostName.Value, "h");
    EXPECT_STREQ(to.iPassword.Value, "p");
    EXPECT_STREQ(to.iCurrentDir.Value, "/srv/data");
    EXPECT_EQ(to.iPathType, WENX_PATH_UNIX);
    EXPECT_STREQ(to.iSystemType.Value, "UNIX Type: L8");
    to.iConnected.Set(false); // nothing to close at the end

    CServerInfo record;
    to.SetServerInfo(&record);
    ASSERT_NE(to.iServerInfo, nullptr);
    EXPECT_NE(to.iServerInfo.get(), &record);
    // The argument is the record the client already owns, so it has to be copied before the old
    // one is released.
    to.SetServerInfo(to.iServerInfo.get()); // a copy of its own record
    EXPECT_NE(to.iServerInfo, nullptr);
    from.iConnected.Set(false);
}

} // namespace
