#pragma once
// CTcpConnector: a TCP connection to a host name or address, IPv4 or IPv6.
// Each address of the name is tried in turn with a non-blocking connect, the
// whole attempt bounded by timeoutMs and ended at once by a stop or abort on
// the I/O control. The descriptor comes back connected and in blocking mode,
// ready for any consumer (the FTP connection, an SSH session, ...).
//
//   CIoControl io;
//   std::string error;
//   CSocketFd fd = CTcpConnector::Connect("example.net", 22, io, 30000, error);
//   if (!fd.Valid()) show(error);
#include "net/CIoControl.h"
#include "net/CSocketFd.h"

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

enum class ETcpFailure { None, Resolve, Refused, TimedOut, Ended, Socket, Other };

class CTcpConnector {
public:
    // Connects to host:port; an invalid descriptor with error set when no
    // address could be reached (the last address's failure is told).
    static CSocketFd Connect(const std::string& host, uint16_t port, CIoControl& io, int timeoutMs,
                             std::string& error);

    // The addresses of host (a name or a numeric address), in the resolver's
    // order. False with error set when there is none.
    static bool Resolve(const std::string& host, uint16_t port, std::vector<sockaddr_storage>& out,
                        std::string& error);
    // One connect to address, with the same bounds. receiveBuffer > 0 sets
    // SO_RCVBUF before connecting (the window scale is fixed then). failure
    // (may be null) tells why it failed.
    static CSocketFd ConnectAddress(const sockaddr_storage& address, CIoControl& io, int timeoutMs,
                                    std::string& error, int receiveBuffer = 0,
                                    ETcpFailure* failure = nullptr);

    // "203.0.113.5" or "2001:db8::1" (no port); empty when not an IP address.
    static std::string AddressText(const sockaddr_storage& address);
    static uint16_t PortOf(const sockaddr_storage& address);
    // The same IP address (ports not compared; IPv4-mapped IPv6 matches IPv4).
    static bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b);
    static socklen_t LengthOf(const sockaddr_storage& address);
};
