#pragma once
// A small FTP server on 127.0.0.1 that answers every LIST (and NLST) with one
// prepared listing, written to the data connection at once. It takes any
// login, knows passive mode only (PASV and EPSV) and answers the usual
// commands of a session (SYST, FEAT, PWD, CWD, TYPE, ...) with fixed replies.
// One client at a time, on a thread of its own; every wait is bounded.
//
// It stands for a fast server: the listing costs it nothing to make, so the
// time of a listing is the client's own.
#include <atomic>
#include <string>
#include <thread>

namespace tarvo::bench {

class ListingServer {
public:
    explicit ListingServer(std::string listing);
    ~ListingServer(); // Stop()
    ListingServer(const ListingServer&) = delete;
    ListingServer& operator=(const ListingServer&) = delete;

    // Binds a free port on 127.0.0.1 and starts serving; false when it cannot bind.
    bool Start();
    void Stop();
    int Port() const { return port_; }
    // Listings sent in full so far.
    int ListingsSent() const { return sent_; }

private:
    void Run();
    void Serve(int control);
    bool Reply(int control, const std::string& text);
    bool SendListing(int control);

    const std::string listing_;
    int listenFd_ = -1;
    int dataListenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

// A listing of `entries` files in the form vsftpd prints ("-rw-r--r--    1 1000
// 1000  4711 Dec 17 12:34 report-000123.dat"), sizes and dates varied, CRLF ends.
std::string MakeUnixListing(int entries);

} // namespace tarvo::bench
