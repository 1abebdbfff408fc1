/*
 * Serves one HTTP request on the loopback interface and turns its request line into a path and
 * unescaped query fields. Start opens the socket and learns the port, so it has to come before
 * Port is used or WaitForRequest is called. WaitForRequest accepts a connection, closes the
 * listening socket, reads the head, sends the page and then parses what it read. Once a connection
 * was accepted, a further wait needs a new Start, because iListen is back at -1.
 */
#include "CLoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace {

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' that two hex digits do not follow, as in "5%", is kept as it stands, so malformed text
// still gives a result.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the slash; the skip of 2 then passes over both digits.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string HtmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

CLoopbackListener::~CLoopbackListener()
{
    Stop();
}

bool CLoopbackListener::Start()
{
    Stop();
    // Close-on-exec keeps the socket out of programs this process starts, such as the browser
    // opener.
    iListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (iListen < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still 0, so bind takes a free port and getsockname writes the chosen one back
    // into address.
    if (bind(iListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(iListen, 4) != 0 ||
        getsockname(iListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Stop();
        return false;
    }
    iPort = ntohs(address.sin_port);
    return true;
}

void CLoopbackListener::Stop()
{
    if (iListen >= 0) close(iListen);
    iListen = -1;
}

// Splits at '&' and '=' before unescaping, so an escaped "%26" stays inside its value. Of two
// equal names the first wins, since emplace does not replace, and a name without '=' gets an empty
// value.
std::map<std::string, std::string> CLoopbackListener::ParseQuery(const std::string& query)
{
    std::map<std::string, std::string> out;
    size_t at = 0;
    while (at < query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (!pair.empty())
            out.emplace(Unescape(pair.substr(0, equals)),
                        equals == std::string::npos ? std::string() : Unescape(pair.substr(equals + 1)));
        at = end + 1;
    }
    return out;
}

bool CLoopbackListener::WaitForRequest(double timeoutSeconds, const std::function<bool()>& cancelled,
                                       SLoopbackRequest& out, const std::string& pageText)
{
    if (iListen < 0) return false;
    const double deadline = Now() + timeoutSeconds;
    int connection = -1;
    while (connection < 0) {
        if (Now() >= deadline || (cancelled && cancelled())) return false;
        pollfd fd{iListen, POLLIN, 0};
        // The 200 ms limit brings the loop back to the deadline and the cancel test. A failed
        // accept leaves connection negative, and the wait goes on.
        if (poll(&fd, 1, 200) > 0) connection = accept4(iListen, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // One request only: nobody else gets to knock.
    Stop();
    std::string head;
    // A connected peer gets at most 10 seconds to send its head, less when the overall deadline is
    // nearer.
    const double readDeadline = std::min(deadline, Now() + 10);
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        if (Now() >= readDeadline || (cancelled && cancelled())) {
            close(connection);
            return false;
        }
        pollfd fd{connection, POLLIN, 0};
        if (poll(&fd, 1, 200) <= 0) continue;
        char buffer[2048];
        const ssize_t got = read(connection, buffer, sizeof buffer);
        // The peer closed or the read failed; what arrived so far is still answered and then
        // parsed.
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
    }
    const std::string page = "<html><body><p>" + HtmlEscape(pageText) + "</p></body></html>";
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
        std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    (void)!write(connection, answer.data(), answer.size());
    close(connection);
    if (head.rfind("GET ", 0) != 0) return false;
    // With "GET /oauth?code=x HTTP/1.1" the second space is at 17, so target is the 13 characters
    // "/oauth?code=x" and path becomes "/oauth".
    const size_t end = head.find(' ', 4);
    if (end == std::string::npos) return false;
    const std::string target = head.substr(4, end - 4);
    const size_t mark = target.find('?');
    out.path = target.substr(0, mark);
    out.query = mark == std::string::npos ? std::map<std::string, std::string>()
                                          : ParseQuery(target.substr(mark + 1));
    return true;
}
