// The control connection against the scripted fake server: connecting,
// commands, the reply reader (multi-line replies, bytes after a reply,
// leftovers of an earlier transfer, 421, stalls) and the trace.
#include "ConnectionTestSupport.h"
#include "FakeFtpServer.h"
#include "PeerUtil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {
namespace {

using After = FakeFtpServer::After;

class ConnectionReplyTest : public testing::Test {
protected:
    // Uses up the greeting, so the next reply read belongs to the test's own command. Tests script
    // their steps before calling this, as the server starts here.
    void Connect()
    {
        ASSERT_TRUE(fake.Start());
        ASSERT_TRUE(
            c().ConnectSocket("127.0.0.1", nullptr, static_cast<uint16_t>(fake.Port()), -1, nullptr, false));
        ASSERT_TRUE(c().GetReply());
        ASSERT_EQ(c().iReply.iCode, 220);
    }
    TestConnection& c() { return h.connection; }

    // Declared before the harness and therefore destroyed after it: the connection quits while the
    // fake server still exists.
    FakeFtpServer fake;
    ConnectionHarness h;
};

TEST_F(ConnectionReplyTest, ConnectTracesTheAddressAndReadsTheGreeting)
{
    fake.SetGreeting("220 fake ready");
    Connect();
    EXPECT_TRUE(c().iConnected.Get());
    EXPECT_STREQ(c().iHostAddressText, "127.0.0.1");
    // StyleOf gives -1 when no line contains the text, so one comparison proves both that the line
    // was traced and in which style.
    EXPECT_EQ(h.StyleOf("Connecting 127.0.0.1 (127.0.0.1:" + std::to_string(fake.Port()) + ")\r"),
              WENX_TRACE_CONNECT);
    EXPECT_EQ(h.StyleOf("220 fake ready\r"), WENX_TRACE_SUCCESS);
}

TEST_F(ConnectionReplyTest, HostGivenAsUrlSetsUserPortAndPath)
{
    ASSERT_TRUE(fake.Start());
    const std::string url = "ftp://alice@127.0.0.1:" + std::to_string(fake.Port()) + "/pub/docs";
    // The port argument is 0, so the real port can come only from the URL. The path is stored
    // without its leading slash: "/pub/docs" becomes "pub/docs".
    ASSERT_TRUE(c().ConnectSocket(url.c_str(), nullptr, 0, -1, nullptr, false));
    EXPECT_STREQ(c().iHostName.Value, "127.0.0.1");
    EXPECT_STREQ(c().iUserName.Value, "alice");
    EXPECT_STREQ(c().iInitialPath.Value, "pub/docs");
    EXPECT_STREQ(c().iPortText.Value, std::to_string(fake.Port()).c_str());
    EXPECT_TRUE(c().GetReply());
}

TEST_F(ConnectionReplyTest, MultiLineReplyEndsAtItsOwnCode)
{
    // Only a line that begins with the opening code and a space ends the reply. " 230" is indented
    // and "231" is a different code, so both stay part of the text. The code is cut from the first
    // and last lines and kept in the lines between.
    fake.Expect("FEAT", "230-Welcome\n 230 not the end\n231 another code\n230 Done");
    Connect();
    ASSERT_GT(c().SendCommand("FEAT"), 0);
    ASSERT_GT(c().ReadReply(0), 0);
    EXPECT_EQ(c().iReply.iCode, 230);
    EXPECT_STREQ(c().iReply.Text(), "Welcome\n 230 not the end\n231 another code\nDone");
}

TEST_F(ConnectionReplyTest, BytesAfterAReplyStartTheNextOne)
{
    // Both replies arrive in one write, with NUL bytes after the first line;
    // the preliminary one is skipped.
    fake.Expect("RETR", std::string("150 Opening\n") + std::string(2, '\0') + "226 Transfer complete");
    Connect();
    ASSERT_GT(c().SendCommand("RETR", "a.txt"), 0);
    ASSERT_GT(c().ReadReply(0), 0);
    EXPECT_EQ(c().iReply.iCode, 226);
    // Skipped as a result, the preliminary reply is still shown to the user in the trace.
    EXPECT_TRUE(h.Traced("150 Opening\r"));
}

TEST_F(ConnectionReplyTest, LeftoverOfAnEarlierTransferIsSkipped)
{
    fake.Expect("CWD", "226 Old transfer done\n250 CWD ok");
    Connect();
    ASSERT_GT(c().SendCommand("CWD", "/pub"), 0);
    // Taking the 226 as the answer to CWD would leave the 250 to be read for the next command, and
    // each later reply would be one step behind.
    EXPECT_TRUE(c().GetReply());
    EXPECT_EQ(c().iReply.iCode, 250);
}

TEST_F(ConnectionReplyTest, NegativeReplyIsAReplyError)
{
    fake.Expect("CWD", "550 No such folder");
    Connect();
    ASSERT_GT(c().SendCommand("CWD", "/missing"), 0);
    // GetReply judges the code as well as reading it: the 550 arrived intact, yet the call fails
    // and the error names the reply, not the connection.
    EXPECT_FALSE(c().GetReply());
    EXPECT_EQ(c().iLastError, FtpReplyErr);
    EXPECT_EQ(h.StyleOf("550 No such folder\r"), WENX_TRACE_FAILURE);
}

TEST_F(ConnectionReplyTest, Reply421ClosesTheSession)
{
    fake.Expect("NOOP", "421 Timeout, closing", After::Close);
    Connect();
    ASSERT_GT(c().SendCommand("NOOP"), 0);
    // The 421 is a complete reply, but it announces the end of the session, so the caller gets the
    // same result as for a connection that closes without a word.
    EXPECT_EQ(c().ReadReply(0), ROzoConnection::kIoClosed);
    EXPECT_EQ(c().iLastError, FtpClosedErr);
}

TEST_F(ConnectionReplyTest, ServerClosingIsAClosedConnection)
{
    fake.Expect("NOOP", "", After::Close);
    Connect();
    ASSERT_GT(c().SendCommand("NOOP"), 0);
    EXPECT_EQ(c().ReadReply(0), ROzoConnection::kIoClosed);
    EXPECT_EQ(c().iLastError, FtpClosedErr);
}

TEST_F(ConnectionReplyTest, StalledServerTimesOutWithTheTraceLine)
{
    fake.Expect("NOOP", "", After::Stall);
    Connect();
    // Lowered after Connect, so the greeting still had the harness's 5 seconds.
    c().iLimits.replySeconds = 1;
    ASSERT_GT(c().SendCommand("NOOP"), 0);
    // Silence for the whole limit counts as a lost connection, hence FtpClosedErr. A server that
    // keeps trickling bytes past the limit gives FtpTimeoutErr instead, as the endless reply test
    // shows. The number in the trace line is replySeconds.
    EXPECT_EQ(c().ReadReply(0), ROzoConnection::kIoClosed);
    EXPECT_EQ(c().iLastError, FtpClosedErr);
    EXPECT_EQ(h.StyleOf("No data received in last 1 seconds. Tarvo FTP is disconnecting.\r"),
              WENX_TRACE_INFO);
}

TEST_F(ConnectionReplyTest, AbortEndsAReplyWait)
{
    fake.Expect("NOOP", "", After::Stall);
    Connect();
    // Far above the 10 seconds allowed below, so an early return cannot be the time limit at work.
    c().iLimits.replySeconds = 30;
    ASSERT_GT(c().SendCommand("NOOP"), 0);
    // Raises the flag from a second thread, after a delay that lets ReadReply get into its wait.
    std::thread raiser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        c().iAbort.Set(true);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c().ReadReply(0), ROzoConnection::kIoAborted);
    // The checks before this point are EXPECT, not ASSERT: leaving the test with an unjoined
    // std::thread would terminate the whole program.
    raiser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(c().iLastError, FtpDiscErr);
}

TEST_F(ConnectionReplyTest, SecretsAreMaskedInTheTrace)
{
    fake.Expect("PASS", "331 Account please");
    fake.Expect("ACCT", "230 In");
    Connect();
    // An empty argument is not the same as none: this sends "PASS " with its space, while a call
    // without an argument sends the bare word, such as "NOOP".
    ASSERT_GT(c().SendCommand("PASS", ""), 0);
    ASSERT_GT(c().ReadReply(0), 0);
    EXPECT_EQ(c().iReply.iCode, 331);
    ASSERT_GT(c().SendCommand("ACCT", "secret-account"), 0);
    ASSERT_TRUE(c().GetReply());
    // The list fills up on the server's side, so both entries have to be there before they are
    // indexed.
    ASSERT_TRUE(fake.WaitForCommands(2, 5000));
    // An empty password still goes with its space.
    EXPECT_EQ(fake.Commands()[0], "PASS ");
    EXPECT_EQ(fake.Commands()[1], "ACCT secret-account");
    // The mask is eight asterisks both for the empty password and for the 14 characters of the
    // account, so the trace does not give away the length either.
    EXPECT_EQ(h.StyleOf("PASS ********\r"), WENX_TRACE_COMMAND);
    EXPECT_TRUE(h.Traced("ACCT ********\r"));
    EXPECT_FALSE(h.Traced("secret-account"));
}

TEST_F(ConnectionReplyTest, LineBreaksInCommandsAreRefused)
{
    fake.Expect("NOOP", "200 ok");
    Connect();
    // Sent as it stands, this argument would reach the server as two commands, CWD and DELE. The
    // check covers the command string too, as the next call shows, and a refusal returns 0.
    EXPECT_EQ(c().SendCommand("CWD", "a\r\nDELE b"), 0);
    EXPECT_EQ(c().iLastError, FtpSendErr);
    EXPECT_EQ(c().SendCommand("DELE x\nRMD", "y"), 0);
    // An overlong line has its own error code, which sets it apart from the line break refusals.
    const std::string longArgument(1025, 'a');
    EXPECT_EQ(c().SendCommand("CWD", longArgument.c_str()), 0);
    EXPECT_EQ(c().iLastError, FtpCmdTooLong);
    // Nothing of the refused lines reached the server.
    ASSERT_GT(c().SendCommand("NOOP"), 0);
    EXPECT_TRUE(c().GetReply());
    ASSERT_TRUE(fake.WaitForCommands(1, 5000));
    // A count of one matters as much as the text: a refused line that had been sent would be
    // recorded ahead of NOOP.
    EXPECT_EQ(fake.Commands().size(), 1u);
    EXPECT_EQ(fake.Commands()[0], "NOOP");
}

TEST_F(ConnectionReplyTest, QuitSendsQuitAndDisconnects)
{
    fake.Expect("QUIT", "221 Bye");
    Connect();
    // The harness calls Quit(false) once more when it is destroyed, so Quit has to cope with a
    // connection that is already closed.
    EXPECT_TRUE(c().Quit(true));
    EXPECT_EQ(c().iControlSocket, -1);
    EXPECT_FALSE(c().iConnected.Get());
    EXPECT_STREQ(c().iHostAddressText, "");
    EXPECT_EQ(h.StyleOf("QUIT\r"), WENX_TRACE_COMMAND);
    EXPECT_EQ(h.StyleOf("Disconnected\r"), WENX_TRACE_INFO);
    EXPECT_TRUE(fake.WaitForScriptDone(5000));
}

TEST(ConnectionTraceTest, LongLinesGoInPieces)
{
    ConnectionHarness h;
    // Pieces hold at most 1022 characters: 3000 splits into 1022, 1022 and 956, each in the style
    // of the whole.
    const std::string text(3000, 'x');
    h.connection.Trace(text.c_str(), WENX_TRACE_REPLY);
    h.Pump();
    ASSERT_EQ(h.trace.lines.size(), 3u);
    EXPECT_EQ(h.trace.lines[0].text.size(), 1022u);
    EXPECT_EQ(h.trace.lines[2].text.size(), 3000u - 2 * 1022u);
    EXPECT_EQ(h.trace.lines[1].style, WENX_TRACE_REPLY);

    // Level 0 silences the trace, so the count stays at the three lines from before.
    h.connection.iTraceLevel = 0;
    h.connection.Trace("quiet", WENX_TRACE_REPLY);
    h.Pump();
    EXPECT_EQ(h.trace.lines.size(), 3u);
}

TEST(ConnectionSocketTest, ResolvesNumericAddressesAndCyclesThroughAddresses)
{
    sockaddr_in address;
    // The index goes in as the address wanted and comes back as the one used. 3 is past the end of
    // a single address, so it wraps to 0.
    int index = 3;
    ASSERT_TRUE(ResolveHostAddress(&address, "127.0.0.1", 21, &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(ntohs(address.sin_port), 21);
    // 300 does not fit into one byte of an IPv4 address. The index pointer may be null when the
    // caller does not cycle through addresses.
    EXPECT_FALSE(ResolveHostAddress(&address, "300.1.1.1", 21, nullptr));
    // localhost has one IPv4 address: the index wraps to 0.
    index = 0;
    ASSERT_TRUE(ResolveHostAddress(&address, "localhost", 2121, &index));
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(index, 0);
}

TEST(ConnectionSocketTest, RefusedConnectFails)
{
    ConnectionHarness h;
    // Nothing listens on a port that was just free, so the connect is refused. Afterwards no
    // socket may be left behind, hence the -1 below.
    const int port = FreePort();
    EXPECT_FALSE(
        h.connection.ConnectSocket("127.0.0.1", nullptr, static_cast<uint16_t>(port), -1, nullptr, false));
    EXPECT_EQ(h.connection.iLastError, FtpConnErr);
    EXPECT_EQ(h.connection.iControlSocket, -1);
}

TEST(ConnectionSocketTest, SleepEndsOnAbort)
{
    ConnectionHarness h;
    h.connection.iLimits.sleepStepMs = 1;
    // Returns 0 after sleeping to the end. With the flag already raised, the next call reports the
    // abort and sets the error that goes with it.
    EXPECT_EQ(h.connection.SleepUnlessAborted(2), 0);
    h.connection.iAbort.Set(true);
    EXPECT_EQ(h.connection.SleepUnlessAborted(20), ROzoConnection::kIoAborted);
    EXPECT_EQ(h.connection.iLastError, FtpDiscErr);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST(ConnectionErrorTextTest, ReplyErrorsShowTheServersText)
{
    ConnectionHarness h;
    // Fills the reply directly, without a server. GetErrorText then chooses by iLastError: for
    // FtpReplyErr it shows the reply's text without the code and the line end.
    h.connection.iReply.Parse("550 Permission denied\r\n");
    h.connection.iLastError = FtpReplyErr;
    CString text;
    h.connection.GetErrorText(text);
    EXPECT_STREQ(text.GetXString().Value, "Permission denied");

    // The reply still holds the 550, but another error code gets a message of its own.
    h.connection.iLastError = FtpClosedErr;
    h.connection.GetErrorText(text);
    EXPECT_FALSE(text.IsEmpty());
    CString unknown;
    unknown.LoadLocalized("FtpUnknownErr");
    // Stands for a code without its own message, which falls back to the localized text for
    // unknown errors.
    h.connection.iLastError = FtpFileRemoved;
    h.connection.GetErrorText(text);
    EXPECT_TRUE(text == unknown);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// A reply that arrives in two parts, with a pause longer than one bounded
// wait between them: the first part is kept for the next read.
TEST(ConnectionSplitReplyTest, LineCutByABoundedWaitIsKept)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays 0, so the system picks a free one, and getsockname reads it back for the
    // client.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::atomic<bool> firstReadDone{false};
    std::thread server([&] {
        const int peer = accept(listener, nullptr, nullptr);
        if (peer < 0) return;
        // A complete reply followed by the first two digits of the next one, so the cut falls
        // inside a reply code.
        const std::string greeting = "220 ready\r\n22";
        send(peer, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        // Holds back the rest until the client has made its short read. The 500 rounds of 10 ms
        // cap this at about 5 seconds, so the thread ends even if that signal does not come.
        for (int i = 0; i < 500 && !firstReadDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string rest = "6 done\r\n";
        send(peer, rest.data(), rest.size(), MSG_NOSIGNAL);
        // Keeps the connection open for a moment, so the client reads the last reply from a live
        // connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(peer);
    });
    ConnectionHarness h;
    ASSERT_TRUE(
        h.connection.ConnectSocket("127.0.0.1", nullptr, ntohs(address.sin_port), -1, nullptr, false));
    ASSERT_GT(h.connection.ReceiveReply(0), 0);
    EXPECT_EQ(h.connection.iReply.iCode, 220);
    EXPECT_LT(h.connection.ReceiveReply(1), 1); // one bounded wait: only "22" so far
    firstReadDone = true;
    // The kept "22" and the new "6 done" join to form 226. Had the first part been dropped, the
    // line would start with "6 done" and carry no valid code.
    ASSERT_GT(h.connection.ReceiveReply(0), 0);
    EXPECT_EQ(h.connection.iReply.iCode, 226);
    server.join();
    close(listener);
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// A server that greets, takes one command and then sends the same piece
// again and again, every pauseMs, until the client goes.
class EndlessReplyServer {
public:
    // The socket listens before the thread starts, so a client can connect as soon as the
    // constructor returns, even ahead of accept. If a setup step fails, port stays 0, which the
    // test checks.
    EndlessReplyServer(std::string piece, int pauseMs) : piece(std::move(piece)), pauseMs(pauseMs)
    {
        listener.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(listener.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            listen(listener.Get(), 1) == 0 &&
            getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
        thread = std::thread([this] { Serve(); });
    }
    // Stop ends the waits in Serve, so the join can return; the thread uses the members and has to
    // be finished before they are destroyed.
    ~EndlessReplyServer()
    {
        io.Stop();
        thread.join();
    }
    uint16_t port = 0;

private:
    void Serve()
    {
        if (io.WaitReady(listener.Get(), POLLIN, -1) != EIoWait::Ready) return;
        CSocketFd peer(accept(listener.Get(), nullptr, nullptr));
        const std::string greeting = "220 ready\r\n";
        send(peer.Get(), greeting.data(), greeting.size(), MSG_NOSIGNAL);
        if (io.WaitReady(peer.Get(), POLLIN, -1) != EIoWait::Ready) return;
        char command[256];
        if (recv(peer.Get(), command, sizeof command, 0) <= 0) return;
        // Ends when send fails because the client has gone; MSG_NOSIGNAL turns that into a return
        // value instead of SIGPIPE. The wait has no descriptor, so it is a plain pause that Stop
        // can cut short.
        while (send(peer.Get(), piece.data(), piece.size(), MSG_NOSIGNAL) > 0)
            if (io.WaitReady(-1, 0, pauseMs) == EIoWait::Ended) return;
    }

    std::string piece;
    int pauseMs;
    CSocketFd listener;
    CIoControl io;
    std::thread thread;
};

// A reply that never ends, as one line or as lines of a multi-line reply,
// ends the command: at the size cap (fast), at the reply time limit (a
// trickle), or at once on the user's stop or abort while bytes keep coming.
TEST(ConnectionEndlessReplyTest, EndlessRepliesAreCutOff)
{
    enum class End { SizeCap, Deadline, Stop, Abort };
    struct Case {
        const char* name;
        std::string piece;
        int pauseMs;
        End end;
    };
    const std::string block(4096, 'x');
    // Fast pieces run into the size cap. A trickle of 4 bytes every 20 ms is at most some 200
    // bytes a second, so time runs out first, and since bytes keep coming a limit on silence alone
    // would not fire.
    const std::vector<Case> cases = {
        {"line, fast", block, 0, End::SizeCap},
        {"multi-line, fast", "230-" + block + "\r\n", 0, End::SizeCap},
        {"line, trickle", "xxxx", 20, End::Deadline},
        {"multi-line, trickle", "230-more\r\n", 20, End::Deadline},
        {"multi-line, stopped", "230-more\r\n", 20, End::Stop},
        {"line, aborted", "xxxx", 20, End::Abort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the harness, so the connection closes first. That also frees a server
        // thread blocked in send because nobody reads any more.
        EndlessReplyServer server(c.piece, c.pauseMs);
        ASSERT_NE(server.port, 0);
        ConnectionHarness h;
        // Only the deadline case may reach its time limit. The others get 30 seconds, well above
        // the 10 allowed below, so they have to end for their own reason.
        h.connection.iLimits.replySeconds = c.end == End::Deadline ? 1 : 30;
        ASSERT_TRUE(h.connection.ConnectSocket("127.0.0.1", nullptr, server.port, -1, nullptr, false));
        ASSERT_TRUE(h.connection.GetReply());
        ASSERT_GT(h.connection.SendCommand("STAT"), 0);
        std::thread owner;
        if (c.end == End::Stop || c.end == End::Abort)
            owner = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // Stop and abort are separate signals with separate results: a stop gives
                // kIoStopped and FtpUserErr, an abort kIoAborted and FtpDiscErr.
                c.end == End::Stop ? h.connection.RequestStop() : h.connection.iAbort.Set(true);
            });
        const auto start = std::chrono::steady_clock::now();
        const int result = h.connection.ReadReply(0);
        // Joined before the checks, as the thread refers to the harness and the case by reference.
        if (owner.joinable()) owner.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_LT(result, 1);
        switch (c.end) {
        case End::SizeCap:
            EXPECT_EQ(h.connection.iLastError, FtpReplyErr);
            EXPECT_TRUE(h.Traced("reply is too long"));
            EXPECT_EQ(h.connection.iControlSocket, -1); // out of step: dropped
            break;
        case End::Deadline:
            EXPECT_EQ(h.connection.iLastError, FtpTimeoutErr);
            EXPECT_TRUE(h.connection.iReplyTimedOut);
            EXPECT_EQ(h.connection.iControlSocket, -1);
            break;
        case End::Stop:
            EXPECT_EQ(result, ROzoConnection::kIoStopped);
            EXPECT_EQ(h.connection.iLastError, FtpUserErr);
            break;
        case End::Abort:
            EXPECT_EQ(result, ROzoConnection::kIoAborted);
            EXPECT_EQ(h.connection.iLastError, FtpDiscErr);
            break;
        }
    }
}

} // namespace
} // namespace tarvo::test
