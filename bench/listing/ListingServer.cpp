/*
 * Speaks just enough of the server side of FTP to hand a client a prepared listing. Start opens
 * the wake pipe and the control listener and launches Run, which accepts a client and keeps it in
 * Serve until the session ends. Serve cuts the input into lines and answers them in order; PASV or
 * EPSV opens the data listener that the next LIST or NLST uses up in SendListing. Waits for input
 * go through Readable, which also watches the wake pipe, so Stop can end them from another thread
 * before it joins and closes the descriptors.
 */
#include "ListingServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "PeerUtil.h"

namespace tarvo::bench {

namespace {

constexpr int kIdleLimitMs = 60000; // a silent client is dropped after this
constexpr int kDataWaitMs = 10000;  // longest wait for the data connection

// Ignores case and wants a space or the end of the line after the word: "list -la" matches LIST,
// "LISTX" does not.
bool StartsWith(const std::string& line, const char* word)
{
    const size_t n = std::char_traits<char>::length(word);
    return line.size() >= n && strncasecmp(line.c_str(), word, n) == 0 &&
           (line.size() == n || line[n] == ' ');
}

// Leaves -1 behind, so closing the same variable twice cannot hit an unrelated descriptor that has
// since got the number.
void CloseFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// True when fd is readable within timeoutMs and no stop was asked.
bool Readable(int fd, int wake, int timeoutMs, const std::atomic<bool>& stop)
{
    // The wake byte is never read out, so once Stop has written it, later polls return at once
    // too.
    pollfd fds[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        if (stop) return false;
        const int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        // A hang-up on fd also makes n positive; the accept or recv that follows then reports it.
        // A timeout gives n = 0 and so false.
        return n > 0 && !stop && !(fds[0].revents & POLLIN);
    }
}

} // namespace

ListingServer::ListingServer(std::string listing) : listing_(std::move(listing)) {}

ListingServer::~ListingServer()
{
    Stop();
}

bool ListingServer::Start()
{
    if (thread_.joinable()) return true;
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    listenFd_ = tarvo::test::ListenLoopback(&port_);
    if (listenFd_ < 0) {
        Stop();
        return false;
    }
    // Stop leaves the flag set, so a new start must clear it before the thread runs, or Run would
    // return at once.
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void ListingServer::Stop()
{
    stop_ = true;
    if (wake_[1] >= 0) {
        const char c = 1;
        (void)!write(wake_[1], &c, 1);
    }
    // The join comes before the closing, because Run and Serve use these descriptors until they
    // return.
    if (thread_.joinable()) thread_.join();
    for (int* fd : {&listenFd_, &dataListenFd_, &wake_[0], &wake_[1]})
        CloseFd(*fd);
}

void ListingServer::Run()
{
    while (Readable(listenFd_, wake_[0], -1, stop_)) {
        int control = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (control < 0) continue;
        int one = 1;
        // Without this, Nagle's algorithm could hold back a short reply until the one before it is
        // acknowledged, and the delay would show in the client's time.
        setsockopt(control, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Serve(control);
        CloseFd(control);
        // A client may leave after PASV without a LIST; its data listener must not pass to the
        // next client.
        CloseFd(dataListenFd_);
    }
}

bool ListingServer::Reply(int control, const std::string& text)
{
    const std::string wire = text + "\r\n";
    return tarvo::test::WriteAll(control, wire);
}

// The result tells whether the control connection still works, not whether the listing got
// through: a transfer answered with 425 or 426 still gives true, and the session goes on.
bool ListingServer::SendListing(int control)
{
    if (dataListenFd_ < 0) return Reply(control, "425 Use PASV or EPSV first.");
    if (!Reply(control, "150 Here comes the directory listing.")) return false;
    int data = -1;
    if (Readable(dataListenFd_, wake_[0], kDataWaitMs, stop_))
        data = accept4(dataListenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    CloseFd(dataListenFd_);
    if (data < 0) return Reply(control, "425 Failed to establish connection.");
    const bool sent = tarvo::test::WriteAll(data, listing_);
    // The close is what marks the end of the listing for the client, so it comes before the 226.
    CloseFd(data);
    if (!sent) return Reply(control, "426 Failure writing network stream.");
    // Counted before the 226 goes out, so a client that has read the reply finds its listing in
    // ListingsSent.
    ++sent_;
    return Reply(control, "226 Directory send OK.");
}

void ListingServer::Serve(int control)
{
    if (!Reply(control, "220 Listing server ready.")) return;
    std::string buffer;
    for (;;) {
        // One recv may bring part of a line or several lines. The rest stays in buffer and is used
        // up before the next recv.
        const size_t end = buffer.find('\n');
        if (end == std::string::npos) {
            if (!Readable(control, wake_[0], kIdleLimitMs, stop_)) return;
            char chunk[4096];
            const ssize_t n = recv(control, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();

        bool ok = true;
        if (StartsWith(line, "USER")) {
            ok = Reply(control, "331 Please specify the password.");
        } else if (StartsWith(line, "PASS")) {
            ok = Reply(control, "230 Login successful.");
        } else if (StartsWith(line, "SYST")) {
            ok = Reply(control, "215 UNIX Type: L8");
        } else if (StartsWith(line, "FEAT")) {
            ok = Reply(control,
                       "211-Features:\r\n EPSV\r\n MDTM\r\n PASV\r\n REST STREAM\r\n SIZE\r\n UTF8\r\n"
                       "211 End");
        } else if (StartsWith(line, "PWD") || StartsWith(line, "XPWD")) {
            ok = Reply(control, "257 \"/\" is the current directory");
        } else if (StartsWith(line, "CWD") || StartsWith(line, "CDUP")) {
            ok = Reply(control, "250 Directory successfully changed.");
        } else if (StartsWith(line, "TYPE") || StartsWith(line, "MODE") || StartsWith(line, "STRU") ||
                   StartsWith(line, "NOOP") || StartsWith(line, "OPTS")) {
            ok = Reply(control, "200 Command okay.");
        } else if (StartsWith(line, "PASV") || StartsWith(line, "EPSV")) {
            CloseFd(dataListenFd_);
            // PASV sends the port as two numbers: 50000 becomes 195,80, since 195 * 256 + 80 =
            // 50000. EPSV sends it whole.
            int port = 0;
            dataListenFd_ = tarvo::test::ListenLoopback(&port);
            if (dataListenFd_ < 0)
                ok = Reply(control, "425 Cannot open a data port.");
            else if (StartsWith(line, "EPSV"))
                ok = Reply(control, "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
            else
                ok = Reply(control, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) +
                                        "," + std::to_string(port % 256) + ").");
        } else if (StartsWith(line, "LIST") || StartsWith(line, "NLST")) {
            ok = SendListing(control);
        } else if (StartsWith(line, "QUIT")) {
            Reply(control, "221 Goodbye.");
            return;
        } else {
            ok = Reply(control, "502 Command not implemented.");
        }
        if (!ok) return;
    }
}

// The index alone decides a line, so equal counts give equal listings. Entry 3 has size 23757 and
// "Apr 04 03:03"; entry 4 has size 31676 and "May 05  2004".
std::string MakeUnixListing(int entries)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string listing;
    listing.reserve(static_cast<size_t>(entries) * 72);
    char line[160];
    for (int i = 0; i < entries; ++i) {
        const long size = (i * 7919L) % 5000000;
        const char* month = kMonths[i % 12];
        // Days end at 28, so they exist in February too.
        const int day = 1 + i % 28;
        // Some dates with a time (this year), the others with a year.
        int n = 0;
        if (i % 3 == 0)
            n = std::snprintf(line, sizeof line,
                              "-rw-r--r--    1 1000     1000     %8ld %s %02d %02d:%02d report-%06d.dat\r\n",
                              size, month, day, i % 24, i % 60, i);
        else
            n = std::snprintf(line, sizeof line,
                              "-rw-r--r--    1 1000     1000     %8ld %s %02d  %d report-%06d.dat\r\n", size,
                              month, day, 2000 + i % 25, i);
        listing.append(line, static_cast<size_t>(n));
    }
    return listing;
}

} // namespace tarvo::bench
