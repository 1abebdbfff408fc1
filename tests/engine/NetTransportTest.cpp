// The shared transport on loopback: the owned descriptor, the I/O control's
// waits and wake-ups, the TCP connector (connected, refused, timed out,
// stopped) handing its descriptor to a plain consumer, as the SSH client does.
#include "ConnectFailures.h"
#include "PeerUtil.h"
#include "net/CIoControl.h"
#include "net/CSocketFd.h"
#include "net/CTcpConnector.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {
namespace {

using Clock = std::chrono::steady_clock;

// Asks the kernel about the descriptor number without changing it. A closed number that has been
// reused by another open would also count as open.
bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// Uses the steady clock, so a change of the system time cannot distort the limits tested here.
long MsSince(Clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A listener on 127.0.0.1 with a chosen backlog; accepts nothing by itself.
struct Listener {
    // The descriptor is bound to port 0 and the kernel's choice is read back. If a step fails,
    // port stays 0, which the tests check before they connect.
    explicit Listener(int backlog = 8) : fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            listen(fd.Get(), backlog) == 0 &&
            getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    CSocketFd fd;
    uint16_t port = 0;
};

TEST(SocketFdTest, ClosesOnceAndMovesOwnership)
{
    int raw[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, raw), 0);
    {
        CSocketFd a(raw[0]);
        CSocketFd b(std::move(a));
        EXPECT_FALSE(a.Valid());
        EXPECT_EQ(b.Get(), raw[0]);
        CSocketFd c;
        c = std::move(b);
        // After two moves the descriptor is still open, so neither the move constructor nor the
        // move assignment closed it. The end of the block destroys all three objects, of which
        // only c still owns it.
        EXPECT_TRUE(IsOpen(raw[0]));
    }
    EXPECT_FALSE(IsOpen(raw[0]));

    CSocketFd d(raw[1]);
    // Release gives up ownership without closing, so the caller has to close the descriptor. Here
    // Reset takes it back, and the Reset without an argument closes it.
    EXPECT_EQ(d.Release(), raw[1]);
    EXPECT_FALSE(d.Valid());
    EXPECT_TRUE(IsOpen(raw[1]));
    d.Reset(raw[1]);
    d.Reset();
    EXPECT_FALSE(IsOpen(raw[1]));
}

TEST(IoControlTest, WaitsReportReadinessAndTime)
{
    int raw[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, raw), 0);
    CSocketFd a(raw[0]), b(raw[1]);
    CIoControl io;
    // Nothing has been written to the other end yet, so reading cannot become ready, while the
    // empty send buffer makes writing ready at once.
    EXPECT_EQ(io.WaitReady(a.Get(), POLLIN, 20), EIoWait::TimedOut);
    EXPECT_EQ(io.WaitReady(a.Get(), POLLOUT, 1000), EIoWait::Ready);
    ASSERT_EQ(write(b.Get(), "x", 1), 1);
    EXPECT_EQ(io.WaitReady(a.Get(), POLLIN, -1), EIoWait::Ready);
    const auto start = Clock::now();
    EXPECT_EQ(io.WaitReady(-1, POLLIN, 30), EIoWait::TimedOut); // a plain bounded sleep
    // Five milliseconds less than the requested 30, to allow for rounding in the timer.
    EXPECT_GE(MsSince(start), 25);
    // A number that is not an open descriptor must be reported as a failure, not waited on until
    // the time is up.
    EXPECT_EQ(io.WaitReady(999999, POLLIN, 10), EIoWait::Failed);
}

// Stop and abort from another thread end a wait without limit at once, and
// every later wait until the request is withdrawn.
TEST(IoControlTest, StopAndAbortWakeAWaitFromAnotherThread)
{
    int raw[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, raw), 0);
    CSocketFd a(raw[0]), b(raw[1]);
    for (const bool abort : {false, true}) {
        CIoControl io;
        const auto start = Clock::now();
        // The pause gives the main thread time to enter its wait, so that the request has to wake
        // a poll in progress and is not merely found at entry.
        std::thread owner([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            abort ? io.Abort() : io.Stop();
        });
        EXPECT_EQ(io.WaitReady(a.Get(), POLLIN, -1), EIoWait::Ended);
        owner.join();
        EXPECT_LT(MsSince(start), 5000);
        EXPECT_TRUE(io.ShouldEnd());
        // Stop and abort are kept apart: either one ends a wait, but each sets its own state and
        // needs its own clear call.
        EXPECT_EQ(abort, io.Aborted());
        EXPECT_EQ(!abort, io.Stopped());
        EXPECT_EQ(io.WaitReady(a.Get(), POLLIN, -1), EIoWait::Ended);
        abort ? io.ClearAbort() : io.ClearStop();
        EXPECT_FALSE(io.ShouldEnd());
        // Timing out here shows that clearing also removed the wake-up itself; a leftover one
        // would end this wait early.
        EXPECT_EQ(io.WaitReady(a.Get(), POLLIN, 20), EIoWait::TimedOut);
    }
    // A descriptor stays the worker's: waking never shuts it down.
    EXPECT_TRUE(IsOpen(a.Get()));
    // The byte sent and read back proves that the connection still works, which an open descriptor
    // number alone would not.
    ASSERT_EQ(write(b.Get(), "y", 1), 1);
    char c = 0;
    EXPECT_EQ(read(a.Get(), &c, 1), 1);
}

TEST(TcpConnectorTest, ConnectedDescriptorServesAPlainConsumer)
{
    Listener listener;
    ASSERT_NE(listener.port, 0);
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        CIoControl io;
        std::string error;
        // The accept runs on its own thread because the connect and the blocking reads below use
        // this one. It serves a single connection, so each host gets a new thread.
        std::thread server([&] {
            // Only the IPv4 listener exists: "localhost" may try ::1 first.
            CSocketFd peer(accept(listener.fd.Get(), nullptr, nullptr));
            char line[16] = {0};
            const ssize_t n = recv(peer.Get(), line, sizeof line, 0);
            if (n > 0) send(peer.Get(), line, static_cast<size_t>(n), MSG_NOSIGNAL);
        });
        CSocketFd fd = CTcpConnector::Connect(host, listener.port, io, 5000, error);
        ASSERT_TRUE(fd.Valid()) << error;
        // Blocking mode, as a consumer such as an SSH session expects.
        EXPECT_EQ(fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(write(fd.Get(), "SSH-2.0-x\r\n", 11), 11);
        char echo[16] = {0};
        // The line is 11 bytes long, nine characters plus CR and LF. The zeroed 16-byte buffer
        // therefore stays terminated for the string comparison.
        EXPECT_EQ(read(fd.Get(), echo, sizeof echo), 11);
        EXPECT_STREQ(echo, "SSH-2.0-x\r\n");
        server.join();
    }
}

TEST(TcpConnectorTest, RefusedTimedOutAndStoppedAreToldApart)
{
    CIoControl io;
    std::string error;
    std::vector<sockaddr_storage> addresses;
    // Resolving an address succeeds whether or not something listens there; the refusal only shows
    // when connecting.
    ASSERT_TRUE(CTcpConnector::Resolve("127.0.0.1", static_cast<uint16_t>(FreePort()), addresses, error));
    ETcpFailure why = ETcpFailure::None;
    EXPECT_FALSE(CTcpConnector::ConnectAddress(addresses[0], io, 2000, error, 0, &why).Valid());
    EXPECT_EQ(why, ETcpFailure::Refused);
    EXPECT_NE(error.find("refused"), std::string::npos) << error;

    EXPECT_FALSE(CTcpConnector::Resolve(kUnresolvableHost, 21, addresses, error));
    EXPECT_FALSE(CTcpConnector::Connect("", 21, io, 1000, error).Valid());

    // A listener whose queue is full drops further connection requests: the
    // connect neither succeeds nor fails until its time is up.
    Listener full(0);
    ASSERT_NE(full.port, 0);
    // Keeps the accepted connections open, so that their places in the queue stay taken for the
    // rest of the test.
    std::vector<CSocketFd> fillers;
    ASSERT_TRUE(CTcpConnector::Resolve("127.0.0.1", full.port, addresses, error));
    for (int i = 0; i < 4; ++i) {
        CIoControl quick;
        // Copied to why only when a filler fails. If all four got through, why would still hold
        // Refused from above and the assertion after the loop would fail.
        ETcpFailure f;
        CSocketFd filler = CTcpConnector::ConnectAddress(addresses[0], quick, 200, error, 0, &f);
        if (!filler.Valid()) {
            why = f;
            break;
        }
        fillers.push_back(std::move(filler));
    }
    ASSERT_EQ(why, ETcpFailure::TimedOut) << error;
    EXPECT_NE(error.find("timed out"), std::string::npos) << error;

    const auto start = Clock::now();
    // With the queue full, the next connect can neither succeed nor be refused, so the stop after
    // 100 ms is what ends it, long before its 60 seconds.
    std::thread owner([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        io.Stop();
    });
    EXPECT_FALSE(CTcpConnector::ConnectAddress(addresses[0], io, 60000, error, 0, &why).Valid());
    owner.join();
    EXPECT_EQ(why, ETcpFailure::Ended);
    EXPECT_LT(MsSince(start), 5000);
}

TEST(TcpConnectorTest, AddressHelpers)
{
    std::vector<sockaddr_storage> four, six;
    std::string error;
    ASSERT_TRUE(CTcpConnector::Resolve("127.0.0.1", 2121, four, error));
    ASSERT_TRUE(CTcpConnector::Resolve("::ffff:127.0.0.1", 21, six, error));
    EXPECT_EQ(CTcpConnector::AddressText(four[0]), "127.0.0.1");
    EXPECT_EQ(CTcpConnector::PortOf(four[0]), 2121);
    EXPECT_TRUE(CTcpConnector::SameAddress(four[0], six[0]));
    ASSERT_TRUE(CTcpConnector::Resolve("::1", 21, six, error));
    EXPECT_FALSE(CTcpConnector::SameAddress(four[0], six[0]));
    EXPECT_EQ(CTcpConnector::AddressText(six[0]), "::1");
}

} // namespace
} // namespace tarvo::test
