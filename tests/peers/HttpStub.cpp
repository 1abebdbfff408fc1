/*
 * Runs a loopback HTTP listener: Start opens the socket and the accepting thread, Serve gives each
 * connection a worker, and Handle parses one request, records it, calls the handler and writes its
 * pieces. The accepting thread, the workers and Stop share the wake pipe and iStopping, while
 * iLock guards the recorded requests. The request helpers work on the raw head and path that
 * Handle stores, so header lookup and unescaping happen at each call.
 */
#include "HttpStub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace tarvo::test {

// The search starts at the first line break, which skips the request line. The last header has no
// line break after it, because Handle cuts the head before the blank line.
std::string StubRequest::Header(const std::string& name) const
{
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const size_t end = head.find("\r\n", at + 2);
        const std::string line =
            head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        const size_t colon = line.find(':');
        // The colon test makes this a match of the whole name: "Content" does not find
        // "Content-Length", whose colon stands at 14, not 7.
        if (colon != std::string::npos && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
            colon == name.size()) {
            size_t begin = colon + 1;
            while (begin < line.size() && line[begin] == ' ')
                ++begin;
            return line.substr(begin);
        }
        at = end;
    }
    return std::string();
}

std::string StubRequest::Target() const
{
    return path.substr(0, path.find('?'));
}

std::string UnescapeForm(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            // "%2F" becomes '/': the two hex digits are read here, and the loop's own step then
            // moves past the last of them.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string FormValue(const std::string& body, const std::string& name)
{
    size_t at = 0;
    // A last pair without '&' ends at the body's size, so the next start is size + 1 and the loop
    // stops.
    while (at <= body.size()) {
        size_t end = body.find('&', at);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(at, end - at);
        const size_t equals = pair.find('=');
        // Names are compared as sent, still escaped; only the value is unescaped. A pair without
        // '=' counts as a name with an empty value.
        if (pair.substr(0, equals) == name)
            return equals == std::string::npos ? std::string() : UnescapeForm(pair.substr(equals + 1));
        at = end + 1;
    }
    return std::string();
}

std::string StubRequest::Query(const std::string& name) const
{
    const size_t mark = path.find('?');
    return mark == std::string::npos ? std::string() : FormValue(path.substr(mark + 1), name);
}

StubAnswer HttpAnswer(const std::string& status, const std::string& body,
                      const std::vector<std::string>& headers)
{
    std::string text = "HTTP/1.1 " + status + "\r\n";
    for (const auto& h : headers)
        text += h + "\r\n";
    // The length is counted from the body, so callers should not pass a Content-Length of their
    // own. The whole answer is a single piece.
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return {text};
}

bool HttpStub::Start()
{
    iListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (iListen < 0 || pipe2(iWake, O_CLOEXEC) != 0) return false;
    int one = 1;
    setsockopt(iListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero, so the system picks a free one; getsockname then fills in the number
    // that Url needs.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(iListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(iListen, 16) != 0 || getsockname(iListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    iPort = ntohs(address.sin_port);
    // The thread starts last, once the socket listens and iPort is set. After a failure above,
    // Stop still closes whatever was opened.
    iThread = std::thread([this] { Serve(); });
    return true;
}

void HttpStub::Stop()
{
    if (iThread.joinable()) {
        // The flag is set before the byte is written, so a thread woken by the pipe already sees
        // it. Nobody reads the byte, so the pipe stays readable and wakes every waiting thread.
        iStopping = true;
        const char byte = 1;
        (void)!write(iWake[1], &byte, 1);
        // The accepting thread is joined before the workers because it alone adds to iWorkers.
        iThread.join();
    }
    for (auto& worker : iWorkers)
        worker.join();
    iWorkers.clear();
    for (int* fd : {&iListen, &iWake[0], &iWake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

std::vector<StubRequest> HttpStub::Requests() const
{
    std::lock_guard<std::mutex> guard(iLock);
    return iRequests;
}

size_t HttpStub::RequestCount() const
{
    std::lock_guard<std::mutex> guard(iLock);
    return iRequests.size();
}

void HttpStub::Serve()
{
    while (!iStopping) {
        pollfd fds[2] = {{iListen, POLLIN, 0}, {iWake[0], POLLIN, 0}};
        // A timeout or a wake-up goes back to the loop condition, which checks iStopping.
        if (poll(fds, 2, 1000) <= 0 || (fds[1].revents & POLLIN) != 0) continue;
        const int fd = accept4(iListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ++iActive;
        iWorkers.emplace_back([this, fd] {
            // The worker owns the descriptor: Handle may return at any point and the close still
            // follows. The count drops only after that close.
            Handle(fd);
            close(fd);
            --iActive;
        });
    }
}

void HttpStub::Handle(int fd)
{
    // Reads the head and a body of Content-Length bytes, every wait bounded.
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // True means "look again", not that bytes arrived: a 200 ms wait without data also gives true
    // until the deadline. End of stream, a read error or a stop gives false.
    auto readMore = [&]() {
        pollfd fds[2] = {{fd, POLLIN, 0}, {iWake[0], POLLIN, 0}};
        if (poll(fds, 2, 200) <= 0 || (fds[1].revents & POLLIN) != 0)
            return !iStopping && std::chrono::steady_clock::now() < deadline;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        data.append(buffer, static_cast<size_t>(got));
        return true;
    };
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore()) return;
        if (!data.empty() && data[0] == '\x16') return; // a TLS handshake: this stub speaks plain HTTP only
    }
    StubRequest request;
    request.head = data.substr(0, headEnd);
    const size_t space = request.head.find(' ');
    request.method = request.head.substr(0, space);
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the path is the 8 - 3 - 1 = 4
    // characters "/a?b".
    request.path = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
    const std::string lengthText = request.Header("Content-Length");
    const size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
    // A client that sends this header may hold its body back until it gets the interim reply.
    if (request.Header("Expect") == "100-continue") (void)!write(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25);
    // The 4 is the blank line's "\r\n\r\n". If reading ends early, the request goes on with the
    // part of the body that came.
    while (data.size() < headEnd + 4 + length)
        if (!readMore()) break;
    request.body = data.substr(headEnd + 4, length);
    {
        // Recording comes before the answer, so a client that has its reply can already find the
        // request in Requests(). The lock is released before the handler runs, so handlers can run
        // at the same time on several workers and must guard their own state.
        std::lock_guard<std::mutex> guard(iLock);
        iRequests.push_back(request);
    }
    const StubAnswer answer = iHandler(request);
    for (size_t i = 0; i < answer.size(); ++i) {
        if (answer[i] == "\x01stall") {
            // Until the client hangs up (readable at its end) or the stub stops.
            pollfd fds[2] = {{iWake[0], POLLIN, 0}, {fd, POLLIN, 0}};
            poll(fds, 2, 30000);
            return;
        }
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30)); // apart on the wire
        size_t sent = 0;
        while (sent < answer[i].size()) {
            // One write may take only part of a piece, so the rest is sent from where it stopped.
            const ssize_t n = write(fd, answer[i].data() + sent, answer[i].size() - sent);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
}

} // namespace tarvo::test
