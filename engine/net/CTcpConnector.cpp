/*
 * Turns host names into socket addresses and opens TCP connections within a time limit that a stop
 * or abort can cut short. Connect resolves the name and hands the addresses one by one to
 * ConnectAddress, until one answers, the time runs out or a request ends the work. ConnectAddress
 * connects a non-blocking socket, waits through the caller's CIoControl and returns the socket in
 * blocking mode. A failed connect gives an invalid CSocketFd, with the reason in the caller's
 * error text.
 */
#include "net/CTcpConnector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

std::string Describe(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// The IPv4 address of a plain or IPv4-mapped address; false for others.
bool AsIpv4(const sockaddr_storage& a, in_addr& out)
{
    if (a.ss_family == AF_INET) {
        out = reinterpret_cast<const sockaddr_in&>(a).sin_addr;
        return true;
    }
    if (a.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&six)) {
            std::memcpy(&out, six.s6_addr + 12, 4);
            return true;
        }
    }
    return false;
}

} // namespace

socklen_t CTcpConnector::LengthOf(const sockaddr_storage& address)
{
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// Gives an empty string for a family other than IPv4 and IPv6.
std::string CTcpConnector::AddressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = {0};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

uint16_t CTcpConnector::PortOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

bool CTcpConnector::SameAddress(const sockaddr_storage& a, const sockaddr_storage& b)
{
    in_addr a4{}, b4{};
    const bool aIs4 = AsIpv4(a, a4), bIs4 = AsIpv4(b, b4);
    // If only one side is IPv4 the addresses differ, and the IPv6 comparison below is not reached.
    if (aIs4 || bIs4) return aIs4 && bIs4 && a4.s_addr == b4.s_addr;
    if (a.ss_family != AF_INET6 || b.ss_family != AF_INET6) return false;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr)) == 0;
}

bool CTcpConnector::Resolve(const std::string& host, uint16_t port, std::vector<sockaddr_storage>& out,
                            std::string& error)
{
    out.clear();
    if (host.empty()) {
        error = "No host name";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo could list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    addrinfo* list = nullptr;
    const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (status != 0 || !list) {
        error = "Cannot find " + host + ": " + gai_strerror(status);
        return false;
    }
    for (addrinfo* a = list; a; a = a->ai_next) {
        // The length test keeps the copy below within sockaddr_storage.
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        out.push_back(s);
    }
    // The addresses were copied into out, so the list can go.
    freeaddrinfo(list);
    if (out.empty()) error = "Cannot find " + host + ": no usable address";
    return !out.empty();
}

CSocketFd CTcpConnector::ConnectAddress(const sockaddr_storage& address, CIoControl& io, int timeoutMs,
                                        std::string& error, int receiveBuffer, ETcpFailure* failure)
{
    auto fail = [&](ETcpFailure why, const std::string& text) {
        if (failure) *failure = why;
        error = text;
        return CSocketFd();
    };
    if (failure) *failure = ETcpFailure::None;
    // The CSocketFd owns the socket, so each early return closes it. Non-blocking mode makes
    // connect return at once and leaves the waiting to WaitReady, where a request can end it.
    CSocketFd fd(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid()) return fail(ETcpFailure::Socket, Describe("Cannot make a socket", errno));
    if (receiveBuffer > 0) setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const std::string target = AddressText(address) + " port " + std::to_string(PortOf(address));

    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), LengthOf(address)) < 0) {
        // After EINTR the connect goes on in the background, so it is waited for like EINPROGRESS
        // and not called again.
        if (errno != EINPROGRESS && errno != EINTR) {
            // Saved at once, because building the message could change errno.
            const int e = errno;
            return fail(e == ECONNREFUSED ? ETcpFailure::Refused : ETcpFailure::Other,
                        Describe("Cannot connect to " + target, e));
        }
        switch (io.WaitReady(fd.Get(), POLLOUT, timeoutMs)) {
        case EIoWait::Ready:
            break;
        case EIoWait::TimedOut:
            return fail(ETcpFailure::TimedOut, "Connecting to " + target + " timed out");
        case EIoWait::Ended:
            return fail(ETcpFailure::Ended, "Connecting to " + target + " was stopped");
        case EIoWait::Failed:
            return fail(ETcpFailure::Other, Describe("Cannot connect to " + target, errno));
        }
        int pending = 0;
        socklen_t size = sizeof pending;
        // A socket also becomes writable when the connect has failed; SO_ERROR tells which it was.
        if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &pending, &size) < 0) pending = errno;
        if (pending != 0)
            return fail(pending == ECONNREFUSED
                            ? ETcpFailure::Refused
                            : (pending == ETIMEDOUT ? ETcpFailure::TimedOut : ETcpFailure::Other),
                        Describe("Cannot connect to " + target, pending));
    }
    // A connect that succeeds at once skips WaitReady, so a pending request is tested here too.
    if (io.ShouldEnd()) return fail(ETcpFailure::Ended, "Connecting to " + target + " was stopped");
    const int flags = fcntl(fd.Get(), F_GETFL, 0);
    // From here on the caller's reads and writes may block.
    fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    error.clear();
    return fd;
}

// All addresses share one time limit: with 10000 ms, if the first address uses 7000, the second
// gets 3000. A negative timeoutMs means no limit.
CSocketFd CTcpConnector::Connect(const std::string& host, uint16_t port, CIoControl& io, int timeoutMs,
                                 std::string& error)
{
    std::vector<sockaddr_storage> addresses;
    if (!Resolve(host, port, addresses, error)) return CSocketFd();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (const sockaddr_storage& address : addresses) {
        int left = -1;
        if (timeoutMs >= 0) {
            left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0) break;
        }
        ETcpFailure why = ETcpFailure::None;
        CSocketFd fd = ConnectAddress(address, io, left, error, 0, &why);
        // A stop or abort ends the search, as the request would end the next attempt as well.
        // Other failures go on to the next address, and error keeps the text of the last one
        // tried.
        if (fd.Valid() || why == ETcpFailure::Ended) return fd;
    }
    return CSocketFd();
}
