#pragma once
// A TCP relay on 127.0.0.1 in front of a server that cuts every connection
// (both sides closed) once the server has sent a given number of bytes, or
// with stall keeps it open and passes nothing more: a network that drops
// or hangs in the middle of every transfer, however often the client
// connects again.
//
//   CuttingRelay relay(peer.Port(), 1 << 20);   // cut after 1 MiB from the server
//   client connects to 127.0.0.1:relay.Port(); relay.Cuts() counts the cuts
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PeerUtil.h"

namespace tarvo::test {

class CuttingRelay {
public:
    CuttingRelay(int serverPort, uint64_t cutAfter, bool stall = false)
        : iServerPort(serverPort), iCutAfter(cutAfter), iStall(stall)
    {
        iListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (iListen < 0 || ::bind(iListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(iListen, 8) != 0 ||
            ::getsockname(iListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        iPort = ntohs(address.sin_port);
        iAcceptor = std::thread([this] { Accept(); });
    }
    ~CuttingRelay()
    {
        iEnd = true;
        if (iAcceptor.joinable()) iAcceptor.join();
        for (auto& t : iPipes)
            if (t.joinable()) t.join();
        if (iListen >= 0) ::close(iListen);
    }
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    int Port() const { return iPort; }
    int Connections() const { return iConnections; }
    int Cuts() const { return iCuts; }

private:
    void Accept()
    {
        pollfd waiter{iListen, POLLIN, 0};
        while (!iEnd) {
            if (::poll(&waiter, 1, 50) <= 0) continue;
            const int client = ::accept4(iListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++iConnections;
            iPipes.emplace_back([this, client] { Pass(client); });
        }
    }
    void Pass(int client)
    {
        const int server = ConnectLoopback(iServerPort, 5000);
        uint64_t fromServer = 0;
        char buffer[16384];
        while (!iEnd && server >= 0) {
            pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(both, 2, 50) <= 0) continue;
            if (both[0].revents) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0 || !WriteAll(server, std::string(buffer, static_cast<size_t>(n)))) break;
            }
            if (both[1].revents) {
                const ssize_t n = ::read(server, buffer, sizeof buffer);
                if (n <= 0) break;
                fromServer += static_cast<uint64_t>(n);
                if (!WriteAll(client, std::string(buffer, static_cast<size_t>(n)))) break;
                if (fromServer >= iCutAfter) {
                    ++iCuts;
                    while (iStall && !iEnd)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    break;
                }
            }
        }
        ::close(client);
        if (server >= 0) ::close(server);
    }

    int iServerPort;
    uint64_t iCutAfter;
    bool iStall;
    int iListen = -1;
    int iPort = 0;
    std::atomic<bool> iEnd{false};
    std::atomic<int> iConnections{0};
    std::atomic<int> iCuts{0};
    std::thread iAcceptor;
    std::vector<std::thread> iPipes;
};

} // namespace tarvo::test
