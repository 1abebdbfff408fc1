// The partner hand-shake of the cloud client base, headless: a test client
// whose partner answers from the REST queue's thread after a set delay, and
// the path model, which sends no request at all.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "CloudFixture.h"
#include "cloud/CRestQueue.h"

using namespace tarvo::test;

namespace {

// How a request of the test partner ends: after delay, with error or
// success; a request that ignores CancelQuery ends late.
class NEchoPartner : public NBaseClient {
public:
    using NBaseClient::NBaseClient;
    void Echo(double delay, std::optional<std::string> error, std::string text,
              std::shared_ptr<std::string> result, bool honourCancel)
    {
        // Taken when the request starts and handed back on completion, so that a late completion
        // can be told from one of the current request.
        const uint64_t generation = Generation();
        // The queued work holds this pointer, which keeps the partner alive even if the client
        // drops it before the delay is over.
        auto self = std::static_pointer_cast<NEchoPartner>(shared_from_this());
        cancelled = false;
        CRestQueue::Shared().Post(
            [self, generation, error, text, result, honourCancel] {
                // A cancelled request leaves without writing its result, so the command's text
                // stays "unfilled".
                if (honourCancel && self->cancelled) return;
                *result = text; // the request's own object, never the next one's
                self->Complete(generation, error);
            },
            delay);
        // Only a request that honours the cancel is noted here; for a late one CancelQuery does
        // not learn the generation.
        if (honourCancel) pendingGeneration = generation;
    }
    void CancelQuery() override
    {
        ++cancels;
        cancelled = true;
        Complete(pendingGeneration, std::nullopt);
    }
    // Read on the queue's thread while a cancel sets it from another, hence atomic.
    std::atomic<bool> cancelled{false};
    std::atomic<int> cancels{0};
    uint64_t pendingGeneration = 0;
};

class CEchoClient : public CBaseClient {
public:
    CEchoClient() { SetCurrentPathUtf8("/"); }
    // Disconnects here, while this class's overrides are still in place; in the base destructor
    // virtual calls would no longer reach them.
    ~CEchoClient() override { Disconnect(true); }
    const char* GetServiceName() override { return "Echo"; }
    bool Connect(int socket) override
    {
        // The host comes from the first command argument and has to be set before the base
        // connects, which names it in the trace.
        iHostName = iParam1;
        return CBaseClient::Connect(socket);
    }
    bool CreateServicePartner() override
    {
        if (refusePartner) return false;
        // Needs a shared_ptr, since Echo calls shared_from_this.
        ReplacePartner(std::make_shared<NEchoPartner>(this));
        ++partnersMade;
        return true;
    }
    std::string MakeServicePath(const char* path) override
    {
        return path == nullptr || *path == '\0' ? std::string("/") : std::string(path);
    }
    bool IsServiceRootPath(const std::string& path) override { return path.empty() || path == "/"; }
    // MKDIR "<delay ms>:<ok|error text>[:late]" runs one echo request.
    bool MakeDir(const char* name) override
    {
        const std::string spec = name != nullptr ? name : iParam1.Value;
        const size_t colon = spec.find(':');
        // Milliseconds in the text, seconds for the queue: "30:ok" waits 0.03 s.
        const double delay = std::stod(spec.substr(0, colon)) / 1000;
        std::string rest = spec.substr(colon + 1);
        // The size test comes first so that size() - 5 cannot wrap below zero. "2000:ok:late"
        // leaves "ok:late", which sets late and is cut to "ok".
        const bool late = rest.size() > 5 && rest.compare(rest.size() - 5, 5, ":late") == 0;
        if (late) rest.resize(rest.size() - 5);
        // Shared by this command and the queued work, so a completion that arrives after the
        // command returned still has a valid string to write to.
        auto result = std::make_shared<std::string>("unfilled");
        // Comes before Echo, which reads the generation and whose work may complete on the queue's
        // thread before the wait below begins.
        BeginPartnerRequest();
        static_cast<NEchoPartner&>(*iPartner).Echo(delay, rest == "ok" ? std::nullopt : std::optional(rest),
                                                   spec, result, !late);
        const bool ok = WaitForPartner();
        // Copied on failure too: "unfilled" then shows that no completion had written the result.
        iResultText = result->c_str();
        TraceCommandResult(ok);
        return ok;
    }
    bool refusePartner = false;
    int partnersMade = 0;
};

class CloudHandshake : public testing::Test {
protected:
    CloudHandshake() : f(std::make_unique<CEchoClient>()) {}
    CEchoClient& Echo() { return static_cast<CEchoClient&>(f.Client()); }
    // Run only tells that the command finished, which a failed connect does as well, so the
    // connected flag is checked too.
    bool Connect()
    {
        const char* arguments[2] = {"echo.example", ""};
        return f.Run(WENX_CMD_CONNECT, arguments) && f.Client().iConnected.Get();
    }
    static double Since(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    CloudFixture f;
};

// F_GETFD fails on a closed descriptor. Zero counts as closed because a disconnect leaves 0 in the
// pipe's slots.
bool IsOpen(int fd)
{
    return fd > 0 && fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST_F(CloudHandshake, ACompletionWakesTheWaitAndAnErrorBecomesTheReply)
{
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "30:ok"));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr);
    EXPECT_STREQ(f.Client().iResultText.Value, "30:ok");
    EXPECT_TRUE(f.TraceHas("DONE"));

    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "10:409 conflict"));
    EXPECT_EQ(f.Client().iLastError, FtpReplyErr);
    // The number that leads the error text becomes the reply code.
    EXPECT_EQ(f.Client().iReply.iCode, 409);
    EXPECT_TRUE(f.TraceHas("ERROR 409 conflict")) << f.TraceText();
}

// Each request would take 20 s, so an end within 2.5 s can only come from the interruption. The
// first round uses StopCommand and expects one cancel at the partner; the second only sets the
// abort flag, which the wait has to notice by itself.
TEST_F(CloudHandshake, AStopOrADisconnectDuringTheWaitEndsItWithinBoundedTime)
{
    ASSERT_TRUE(Connect());
    int before = f.Owner().finished;
    ASSERT_TRUE(f.Start(WENX_CMD_MKDIR, "20000:ok"));
    // The condition is never true, so this pumps for the full 0.2 s and gives the command time to
    // reach its wait.
    f.Dispatcher().PumpUntil([] { return false; }, 0.2);
    auto start = std::chrono::steady_clock::now();
    f.Client().StopCommand();
    ASSERT_TRUE(f.WaitFinished(before, 5));
    EXPECT_LT(Since(start), 2.5);
    EXPECT_EQ(f.Client().iLastError, FtpUserErr);
    EXPECT_STREQ(f.Client().iResultText.Value, "unfilled");
    EXPECT_TRUE(f.TraceHas("ABORT"));
    EXPECT_EQ(static_cast<NEchoPartner&>(*Echo().iPartner).cancels, 1);

    before = f.Owner().finished;
    ASSERT_TRUE(f.Start(WENX_CMD_MKDIR, "20000:ok"));
    f.Dispatcher().PumpUntil([] { return false; }, 0.2);
    start = std::chrono::steady_clock::now();
    f.Client().iAbort.Set(true);
    ASSERT_TRUE(f.WaitFinished(before, 5));
    EXPECT_LT(Since(start), 2.5);
    EXPECT_STREQ(f.Client().iResultText.Value, "unfilled");
    EXPECT_TRUE(f.TraceHas("ABORT"));
}

TEST_F(CloudHandshake, ALateCompletionNeverWakesOrFillsTheNextCommand)
{
    ASSERT_TRUE(Connect());
    // The first request ignores the cancel and completes 2 s after it began,
    // long after its command gave up; the next one needs 1.5 s of its own.
    int before = f.Owner().finished;
    ASSERT_TRUE(f.Start(WENX_CMD_MKDIR, "2000:ok:late"));
    f.Dispatcher().PumpUntil([] { return false; }, 0.2);
    f.Client().StopCommand();
    ASSERT_TRUE(f.WaitFinished(before, 5));
    EXPECT_EQ(f.Client().iLastError, FtpUserErr);
    EXPECT_STREQ(f.Client().iResultText.Value, "unfilled");

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "1500:ok"));
    // The request itself takes 1.5 s; the bound sits slightly lower to allow for timer slack.
    EXPECT_GE(Since(start), 1.4) << "woken by the late completion";
    EXPECT_EQ(f.Client().iLastError, FtpNoErr);
    EXPECT_STREQ(f.Client().iResultText.Value, "1500:ok");

    // A late failure of a dead request leaves the next command's error alone.
    before = f.Owner().finished;
    // Fails 1.6 s after it began, while the next command may be waiting out its own 1 s.
    ASSERT_TRUE(f.Start(WENX_CMD_MKDIR, "1600:500 late failure:late"));
    f.Dispatcher().PumpUntil([] { return false; }, 0.2);
    f.Client().StopCommand();
    ASSERT_TRUE(f.WaitFinished(before, 5));
    ASSERT_TRUE(f.Run(WENX_CMD_MKDIR, "1000:ok"));
    EXPECT_EQ(f.Client().iLastError, FtpNoErr) << f.TraceText();
}

TEST_F(CloudHandshake, ConnectMakesOnePartnerAndOnePipeAndDisconnectClosesThemOnce)
{
    ASSERT_TRUE(Connect());
    const int firstRead = Echo().iWakePipe[0], firstWrite = Echo().iWakePipe[1];
    std::weak_ptr<NBaseClient> first = Echo().iPartner;
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Echo().partnersMade, 2);
    // Something else may still hold the old partner for a while; it then must no longer point to
    // the client.
    EXPECT_TRUE(first.expired() || first.lock()->iClient() == nullptr);
    EXPECT_TRUE(IsOpen(Echo().iWakePipe[0]) && IsOpen(Echo().iWakePipe[1]));
    const int secondRead = Echo().iWakePipe[0];
    // The system hands out the lowest free descriptor, so the second pipe may get the first one's
    // number again. Only a number not in use again can show that the old end was closed.
    if (firstRead != Echo().iWakePipe[0] && firstRead != Echo().iWakePipe[1]) {
        EXPECT_FALSE(IsOpen(firstRead));
    }
    (void)firstWrite;
    EXPECT_TRUE(f.TraceHas("Connecting Echo (echo.example)"));
    EXPECT_TRUE(f.TraceHas(" - OK"));

    EXPECT_TRUE(Echo().Disconnect(true));
    // The second call finds nothing left to close and still succeeds.
    EXPECT_TRUE(Echo().Disconnect(true));
    EXPECT_EQ(Echo().iWakePipe[0], 0);
    EXPECT_FALSE(IsOpen(secondRead));
    EXPECT_FALSE(Echo().iPartner);
    EXPECT_FALSE(Echo().WaitForPartner()) << "no partner: no wait";
}

TEST_F(CloudHandshake, APartnerThatCannotBeMadeFailsTheConnect)
{
    Echo().refusePartner = true;
    const char* arguments[2] = {"echo.example", ""};
    // True although the connect fails: the command did finish, and its failure shows in
    // iLastError.
    ASSERT_TRUE(f.Run(WENX_CMD_CONNECT, arguments));
    EXPECT_EQ(f.Client().iLastError, FtpConnErr);
    EXPECT_FALSE(f.Client().iConnected.Get());
}

// Calls the client directly on the test's thread, without a connect, so there is no partner that
// could send a request.
TEST_F(CloudHandshake, FolderChangesArePathArithmeticOnly)
{
    CEchoClient& c = Echo();
    c.SetCurrentPathUtf8("/Work");
    // A null argument makes ChangeDir take the name from here; being relative, it is joined to
    // "/Work".
    f.Client().iParam1 = "Photos";
    EXPECT_TRUE(c.ChangeDir(nullptr));
    EXPECT_EQ(c.iServicePath, "/Work/Photos");
    EXPECT_STREQ(c.iCurrentDir.Value, "/Work/Photos");
    // Delivers the lines of the change above first, or they would be counted as written by the
    // calls below.
    f.Pump();
    const size_t lines = f.Owner().trace.size();
    EXPECT_TRUE(c.ChangeDir("/Work/Photos"));
    EXPECT_TRUE(c.ChangeDir("/Work/Photos/"));
    f.Pump();
    EXPECT_EQ(f.Owner().trace.size(), lines) << "the current folder again writes no trace";

    EXPECT_TRUE(c.ChangeDir(".."));
    EXPECT_STREQ(c.iCurrentDir.Value, "/Work");
    EXPECT_TRUE(c.ChangeDirUp());
    EXPECT_STREQ(c.iCurrentDir.Value, "/");
    // Going up from the root stays at the root and still succeeds, by either call.
    EXPECT_TRUE(c.ChangeDirUp());
    EXPECT_STREQ(c.iCurrentDir.Value, "/");
    EXPECT_TRUE(c.ChangeDir(".."));
    EXPECT_STREQ(c.iCurrentDir.Value, "/");
    // An absolute path replaces the current one and loses its closing slash.
    EXPECT_TRUE(c.ChangeDir("/A/B/"));
    EXPECT_STREQ(c.iCurrentDir.Value, "/A/B");
    XString out("");
    EXPECT_TRUE(c.GetCurrentDir(&out));
    EXPECT_STREQ(out.Value, "/A/B");
}
