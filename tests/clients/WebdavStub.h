#pragma once
// A small HTTP server on 127.0.0.1 for the replies no real WebDAV server
// gives (redirects to another server, refused roots, challenges, cookies,
// 507, answers cut into pieces, stalls). One thread; each connection carries
// one request and is closed after the answer. The handler returns the
// answer as pieces of raw bytes, sent one after the other with a short pause
// between them so that the client reads them apart.
//
//   WebdavStub stub([](const StubRequest& r) {
//       return StubAnswer{"HTTP/1.1 207 Multi-Status\r\nContent-Length: 0\r\n\r\n"};
//   });
//   ASSERT_TRUE(stub.Start());
//   ... connect the client to stub.Url() ...
//   EXPECT_EQ(stub.Requests()[0].method, "OPTIONS");
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

struct StubRequest {
    std::string method;
    std::string path;   // as sent, escapes left in
    std::string head;   // the whole request head
    std::string body;
    // The first header of that name (case-insensitive), or "".
    std::string Header(const std::string& name) const;
};

// Pieces of the answer; an empty list closes the connection without one; a
// piece "\x01stall" waits until the stub stops.
using StubAnswer = std::vector<std::string>;
using StubHandler = std::function<StubAnswer(const StubRequest&)>;

// A whole answer with that status line, headers and body.
StubAnswer HttpAnswer(const std::string& status, const std::string& body = "",
                      const std::vector<std::string>& headers = {});

class WebdavStub {
public:
    explicit WebdavStub(StubHandler handler) : iHandler(std::move(handler)) {}
    ~WebdavStub() { Stop(); }
    WebdavStub(const WebdavStub&) = delete;
    WebdavStub& operator=(const WebdavStub&) = delete;

    bool Start();
    void Stop();
    int Port() const { return iPort; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(iPort); }
    std::vector<StubRequest> Requests() const;
    size_t RequestCount() const;

private:
    void Serve();
    void Handle(int fd);

    StubHandler iHandler;
    int iListen = -1;
    int iWake[2] = {-1, -1};
    int iPort = 0;
    std::atomic<bool> iStopping{false};
    std::thread iThread;
    mutable std::mutex iLock;
    std::vector<StubRequest> iRequests;
};

}  // namespace tarvo::test
