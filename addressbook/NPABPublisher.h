#pragma once
// Publishes the address book to other computers: a thread listens on a TCP
// port and sends every connection the records of the user's groups, each as
// a 4-byte big-endian length and a binary property list, then closes it.
// Only an allow-list of keys goes out: never a password, account, proxy or
// firewall value, and the server and web addresses without their user
// information. The thread never waits on the main thread: it sends a
// snapshot that the main thread replaces (SetRecords) whenever the address
// book changes, so Stop cannot deadlock; a stalled reader is cut off by a
// per-connection deadline or by Stop.
//
//     NPABPublisher pub({"127.0.0.1"});
//     pub.SetRecords(records);
//     int port = pub.Start(3823);   // -1 on failure
//     ...
//     pub.Stop();
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CServerInfo.h"
#include "foundation/PropertyList.h"

class NPABPublisher {
public:
    struct Options {
        std::string bindAddress; // empty: every interface
        double sendSeconds = 10; // one connection's whole send
        double stallSeconds = 3; // one write that makes no progress
    };

    NPABPublisher() : NPABPublisher(Options{}) {}
    explicit NPABPublisher(Options options);
    ~NPABPublisher(); // Stop()

    // The records' published form; the next connection gets them.
    void SetRecords(const std::vector<CServerInfo>& records);
    // Binds the port (0: any; when it is taken and port >= 1, any) and starts
    // the thread; the bound port, or -1. A running publisher keeps its port.
    int Start(int port);
    void Stop();
    bool Started() const { return iThread.joinable(); }
    int CurrentPort() const { return iPort; }

    // The dictionary that goes out for a record.
    static tarvo::foundation::PropertyValue PublishedDictionary(const CServerInfo& info);

    // An IPv4 stream socket bound to the port on the address (empty: every
    // interface); the bound port is written back. -1 on failure.
    static int CreateSocket(int* port, const std::string& bindAddress);

private:
    void Run(int listener);
    void Serve(int connection);

    Options iOptions;
    std::mutex iLock;
    std::vector<std::string> iFrames;
    std::thread iThread;
    int iStopPipe[2] = {-1, -1};
    std::atomic<int> iPort{-1};
};
