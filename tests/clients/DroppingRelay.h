#pragma once
// A TCP relay on 127.0.0.1 that passes one connection on to a server and cuts
// it (both sides closed) once the server has sent a given number of bytes:
// a connection that drops in the middle of a transfer. With stall, it keeps
// both sides open instead and passes nothing more: a server gone silent.
//
//   DroppingRelay relay(peer.Port(), 1 << 20);   // cut after 1 MiB from the server
//   client connects to 127.0.0.1:relay.Port()
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "PeerUtil.h"

namespace tarvo::test {

class DroppingRelay {
public:
    DroppingRelay(int serverPort, uint64_t cutAfter, bool stall = false)
        : iServerPort(serverPort), iCutAfter(cutAfter), iStall(stall)
    {
        iListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (iListen < 0 || ::bind(iListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(iListen, 1) != 0 ||
            ::getsockname(iListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        iPort = ntohs(address.sin_port);
        iThread = std::thread([this] { Serve(); });
    }
    ~DroppingRelay()
    {
        iEnd = true;
        if (iThread.joinable())
            iThread.join();
        if (iListen >= 0)
            ::close(iListen);
    }
    DroppingRelay(const DroppingRelay&) = delete;
    DroppingRelay& operator=(const DroppingRelay&) = delete;

    int Port() const { return iPort; }
    bool Cut() const { return iCut; }

private:
    void Serve()
    {
        pollfd waiter{iListen, POLLIN, 0};
        while (!iEnd && ::poll(&waiter, 1, 100) == 0) {
        }
        if (iEnd)
            return;
        const int client = ::accept4(iListen, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = ConnectLoopback(iServerPort, 5000);
        uint64_t fromServer = 0;
        char buffer[16384];
        while (!iEnd && client >= 0 && server >= 0) {
            pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(both, 2, 100) <= 0)
                continue;
            if (both[0].revents) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0 || !WriteAll(server, std::string(buffer, static_cast<size_t>(n))))
                    break;
            }
            if (both[1].revents) {
                const ssize_t n = ::read(server, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                fromServer += static_cast<uint64_t>(n);
                if (!WriteAll(client, std::string(buffer, static_cast<size_t>(n))))
                    break;
                if (fromServer >= iCutAfter) {
                    iCut = true;
                    while (iStall && !iEnd)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    break;
                }
            }
        }
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }

    int iServerPort;
    uint64_t iCutAfter;
    bool iStall;
    int iListen = -1;
    int iPort = 0;
    std::atomic<bool> iEnd{false};
    std::atomic<bool> iCut{false};
    std::thread iThread;
};

}  // namespace tarvo::test
