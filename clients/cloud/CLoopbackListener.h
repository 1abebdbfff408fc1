#pragma once
// CLoopbackListener: the end of a browser sign-in. It listens on 127.0.0.1
// (a port the system chooses), takes exactly one request, answers it with a
// short page and stops listening. Every wait is bounded and ends on the
// caller's cancel test.
#include <functional>
#include <map>
#include <string>

struct SLoopbackRequest {
    std::string path;                         // without the query
    std::map<std::string, std::string> query; // unescaped
};

class CLoopbackListener {
public:
    CLoopbackListener() = default;
    ~CLoopbackListener();
    CLoopbackListener(const CLoopbackListener&) = delete;
    CLoopbackListener& operator=(const CLoopbackListener&) = delete;

    bool Start();
    int Port() const { return iPort; }
    // Waits for the one request; false when none came within timeoutSeconds,
    // cancelled() answered true (asked at least every 200 ms) or the request
    // was unreadable. pageText is what the browser shows.
    bool WaitForRequest(double timeoutSeconds, const std::function<bool()>& cancelled, SLoopbackRequest& out,
                        const std::string& pageText);
    void Stop();

    // "a=1&b=%20" into its unescaped parameters.
    static std::map<std::string, std::string> ParseQuery(const std::string& query);

private:
    int iListen = -1;
    int iPort = 0;
};
