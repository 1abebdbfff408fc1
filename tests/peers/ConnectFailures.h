#pragma once
// Targets where a connect fails on this machine, before any server speaks:
// a loopback port that refuses, and a host name that resolves to nothing.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PString.h"
#include "ftp/ROzoConnection.h"

namespace tarvo::test {

// A loopback port that refuses connections for as long as it lives: bound,
// never listening.
class ClosedPort {
public:
    ClosedPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(fd); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
};

// An empty label never makes a query: the resolver refuses the name on the
// machine itself, and no packet leaves it.
inline const std::string kUnresolvableHost = "no-such-host..invalid";

// The text a client shows for its last error, in UTF-8.
inline std::string ErrorText(ROzoConnection& client)
{
    CString text;
    client.GetErrorText(text);
    return PStringToUTF8(text.Get());
}

// A connect that fails and what its error text must name.
struct ConnectFailure {
    std::string address;
    EFtpErrors code;
    std::vector<std::string> told;
};

// The unresolvable host (with portSuffix, e.g. ":22") and the closed port.
inline std::vector<ConnectFailure> ConnectFailures(const ClosedPort& closed,
                                                   const std::string& portSuffix = "")
{
    const std::string port = std::to_string(closed.port);
    return {{kUnresolvableHost + portSuffix,
             FtpSrvErr,
             {kUnresolvableHost, "could not be found", "Name or service not known"}},
            {"127.0.0.1:" + port, FtpConnErr, {"127.0.0.1", "port " + port, "Connection refused"}}};
}

// The client's state after the failed connect c: not connected, the code
// set and its text naming what c names, never a failure that did not happen.
inline void ExpectToldFailure(ROzoConnection& client, const ConnectFailure& c)
{
    EXPECT_FALSE(client.iConnected.Get());
    EXPECT_EQ(client.iLastError, c.code);
    const std::string text = ErrorText(client);
    for (const std::string& part : c.told)
        EXPECT_NE(text.find(part), std::string::npos) << text;
    EXPECT_EQ(text.find("passive"), std::string::npos) << text;
}

} // namespace tarvo::test
