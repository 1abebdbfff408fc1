// Fuzz target: bytes from a server's control connection, read by the reply
// reader of the connection layer through a socket pair, and single reply
// lines parsed from a buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "CReply.h"
#include "ftp/ROzoConnection.h"

namespace {

class FuzzConnection : public ROzoConnection {
public:
    int Run() override { return 0; }
    bool IsAborted() override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Larger inputs would not fit the socket pair's buffer before reading.
    if (size > 60000) return 0;

    // Each line on its own.
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    CReply joined(true);
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        CReply reply(line.c_str());
        joined.AppendLine(reply.Text(), (reply.iCode & 1) != 0);
        CReply copy(reply);
        copy = joined;
        start = end + 1;
    }
    std::string address;
    uint16_t port = 0;
    ROzoConnection::ParsePassiveReply(text.c_str(), address, port);

    // The whole input as a server's replies.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = send(pair[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    shutdown(pair[1], SHUT_WR);
    {
        FuzzConnection connection;
        connection.iLimits.replySeconds = 1;
        connection.iLimits.ioWaitMs = 10;
        connection.iControlSocket = pair[0];
        // GetReply reads a leftover reply and its successor; the rest are
        // single replies until the server side has nothing more.
        bool more = connection.GetReply() || connection.iLastError != FtpClosedErr;
        for (int i = 0; more && i < 10000; ++i)
            more = connection.ReadReply(1) > 0;
        connection.iControlSocket = -1;
    }
    close(pair[0]);
    close(pair[1]);
    return 0;
}
