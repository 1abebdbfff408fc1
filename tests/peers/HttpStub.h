#pragma once
// A small HTTP server on 127.0.0.1 for tests that need replies no real
// server gives (WebDAV oddities) or a service that cannot run here (the
// cloud services and their sign-in). Each connection carries one request,
// is served on a thread of its own and closed after the answer. The handler
// returns the answer as pieces of raw bytes, sent one after the other with a
// short pause between them so that the client reads them apart.
//
//   HttpStub stub([](const StubRequest& r) {
//       return HttpAnswer("200 OK", "{}", {"Content-Type: application/json"});
//   });
//   ASSERT_TRUE(stub.Start());
//   ... point the client at stub.Url() ...
//   EXPECT_EQ(stub.Requests()[0].method, "POST");
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

struct StubRequest {
    std::string method;
    std::string path; // as sent, escapes and query left in
    std::string head; // the whole request head
    std::string body;
    // The first header of that name (case-insensitive), or "".
    std::string Header(const std::string& name) const;
    // The path without its query.
    std::string Target() const;
    // A query parameter, unescaped ("" when absent).
    std::string Query(const std::string& name) const;
};

// Pieces of the answer; an empty list closes the connection without one; a
// piece "\x01stall" waits until the client hangs up or the stub stops.
using StubAnswer = std::vector<std::string>;
using StubHandler = std::function<StubAnswer(const StubRequest&)>;

// A whole answer with that status line, headers and body.
StubAnswer HttpAnswer(const std::string& status, const std::string& body = "",
                      const std::vector<std::string>& headers = {});

// Percent-decoding of a query or form value ('+' is a space).
std::string UnescapeForm(const std::string& text);
// A parameter of an application/x-www-form-urlencoded body ("" when absent).
std::string FormValue(const std::string& body, const std::string& name);

class HttpStub {
public:
    explicit HttpStub(StubHandler handler) : iHandler(std::move(handler)) {}
    ~HttpStub() { Stop(); }
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    bool Start();
    void Stop();
    int Port() const { return iPort; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(iPort); }
    std::vector<StubRequest> Requests() const;
    size_t RequestCount() const;
    // Connections being served now.
    int Active() const { return iActive; }

private:
    void Serve();
    void Handle(int fd);

    StubHandler iHandler;
    int iListen = -1;
    int iWake[2] = {-1, -1};
    int iPort = 0;
    std::atomic<bool> iStopping{false};
    std::atomic<int> iActive{0};
    std::thread iThread;
    mutable std::mutex iLock;
    std::vector<StubRequest> iRequests;
    std::vector<std::thread> iWorkers;
};

} // namespace tarvo::test
