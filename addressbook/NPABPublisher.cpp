/*
 * Turns server records into length-prefixed property lists and sends them to TCP clients from one
 * background thread. SetRecords filters and serializes the records into iFrames under iLock; Serve
 * copies that vector under the same lock and sends its copy, so a replacement never disturbs a
 * send in progress. Start makes the socket, the stop pipe and the thread, whose loop in Run
 * accepts clients one at a time and passes each to Serve. The byte that Stop writes into the pipe
 * is never read, so it ends a waiting Serve and then Run as well.
 */
#include "NPABPublisher.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "ServerURL.h"

namespace PL = tarvo::foundation;
using PL::PropertyValue;

namespace {

// The keys a published record may carry as they stand.
constexpr const char* kAllowed[] = {"name",    "remote",  "localN",   "user",    "OSType",
                                    "alive",   "keepsec", "passive",  "percent", "setperm",
                                    "permval", "protc",   "protocol", "unicode"};

// The length counts the property list alone, not its own four bytes: a 300-byte list gives 00 00
// 01 2C and a frame of 304 bytes. An empty result means serialization failed; a real frame has at
// least its length, so the two can't be confused.
std::string Frame(const PropertyValue& dict)
{
    std::string plist;
    if (!PL::PropertyList::Serialize(dict, PL::PropertyList::Format::Binary, plist)) return {};
    const uint32_t n = htonl(static_cast<uint32_t>(plist.size()));
    std::string frame(reinterpret_cast<const char*>(&n), 4);
    return frame + plist;
}

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0, because poll takes a negative timeout as "wait forever".
int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

NPABPublisher::NPABPublisher(Options options) : iOptions(std::move(options)) {}

NPABPublisher::~NPABPublisher()
{
    Stop();
}

// Starts from an empty dictionary and copies keys in, so a key newly added to CreateDictionary
// stays unpublished until it is listed in kAllowed.
PropertyValue NPABPublisher::PublishedDictionary(const CServerInfo& info)
{
    const PropertyValue full = info.CreateDictionary();
    PropertyValue out = PropertyValue::MakeDictionary();
    for (const char* key : kAllowed)
        if (const PropertyValue* v = full.Find(key)) out.Set(key, *v);
    // Addresses go out rebuilt without their user information: a WebDAV
    // address is a whole URL that may carry a password.
    const auto address = [&out](const char* key, const XString& text) {
        // Both address keys are set for every record; a null Value is passed on as the empty text.
        const std::string published = AddressWithoutUserInfo(text.Value != nullptr ? text.Value : "");
        out.Set(key, PropertyValue::Data(PropertyValue::Bytes(published.begin(), published.end())));
    };
    address("addr", info.iAddr);
    address("HttpUrl", info.iHttpUrl);
    return out;
}

void NPABPublisher::SetRecords(const std::vector<CServerInfo>& records)
{
    // The frames are built before the lock is taken, so a connection waits only for the move
    // below. A record that can't be serialized is left out and the others still go.
    std::vector<std::string> frames;
    for (const CServerInfo& r : records) {
        std::string f = Frame(PublishedDictionary(r));
        if (!f.empty()) frames.push_back(std::move(f));
    }
    std::lock_guard<std::mutex> hold(iLock);
    iFrames = std::move(frames);
}

// On failure the socket is closed and *port keeps the requested number; it is written only once
// the system has reported the bound one.
int NPABPublisher::CreateSocket(int* port, const std::string& bindAddress)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    const int one = 1;
    // Lets a restarted publisher bind its port again while old connections still linger in
    // TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(*port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    // An address that is not a dotted IPv4 number fails here instead of falling back to every
    // interface.
    if (!bindAddress.empty() && inet_pton(AF_INET, bindAddress.c_str(), &a.sin_addr) != 1) {
        close(s);
        return -1;
    }
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return s;
}

int NPABPublisher::Start(int port)
{
    if (Started()) return iPort;
    int bound = port;
    int s = CreateSocket(&bound, iOptions.bindAddress);
    if (s < 0 && port >= 1) {
        bound = 0;
        s = CreateSocket(&bound, iOptions.bindAddress);
    }
    // The pipe is made last, so no failure leaves one open and only the socket needs closing.
    if (s < 0 || listen(s, 1) != 0 || pipe2(iStopPipe, O_CLOEXEC) != 0) {
        if (s >= 0) close(s);
        iPort = -1;
        return -1;
    }
    iPort = bound;
    // The thread owns the listener from here on: Run closes it on its way out.
    iThread = std::thread([this, s] { Run(s); });
    return bound;
}

void NPABPublisher::Stop()
{
    if (!iThread.joinable()) return;
    const char stop = 's';
    (void)!write(iStopPipe[1], &stop, 1);
    // The join must come before the closes, as the thread polls the pipe's read end until it
    // returns. Afterwards iThread is no longer joinable, so a second Stop, such as the
    // destructor's, returns at once.
    iThread.join();
    close(iStopPipe[0]);
    close(iStopPipe[1]);
    iStopPipe[0] = iStopPipe[1] = -1;
    iPort = -1;
}

void NPABPublisher::Run(int listener)
{
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {iStopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The stop pipe is checked before the listener, so a waiting client can't delay Stop.
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        Serve(c);
        close(c);
    }
    close(listener);
}

void NPABPublisher::Serve(int connection)
{
    std::vector<std::string> frames;
    {
        std::lock_guard<std::mutex> hold(iLock);
        frames = iFrames;
    }
    // A blocking send could hang on a slow reader; this way it returns EAGAIN and the poll below
    // can watch the stop pipe too.
    fcntl(connection, F_SETFL, fcntl(connection, F_GETFL) | O_NONBLOCK);
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int>(iOptions.sendSeconds * 1000));
    const int stallMs = static_cast<int>(iOptions.stallSeconds * 1000);
    for (const std::string& f : frames) {
        size_t sent = 0;
        while (sent < f.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // could end the whole process.
            const ssize_t n = send(connection, f.data() + sent, f.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
            // Wait for room, the stop pipe, the stall limit or the deadline.
            const int wait = std::min(stallMs, MsLeft(deadline));
            // With a stall limit of 3000 ms and 1200 ms left before the deadline, the wait is 1200
            // ms; with nothing left the client is dropped.
            if (wait <= 0) return;
            pollfd fds[2] = {{connection, POLLOUT, 0}, {iStopPipe[0], POLLIN, 0}};
            const int r = poll(fds, 2, wait);
            if (r <= 0 || fds[1].revents || (fds[0].revents & (POLLERR | POLLHUP))) return;
        }
    }
}
