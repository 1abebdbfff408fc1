#pragma once
// CRestQueue: HTTP requests of the cloud services over libcurl's multi
// interface, run by a thread of the queue's own. Requests are started from
// any thread and return at once; each one's completion runs later on the
// queue's thread, exactly once: with the answer, with a transport error, or
// as cancelled. Work that must follow a completion (the next page, the next
// chunk, a status check after a pause) is posted to the same thread, so the
// steps of one chain run one after the other.
//
//     CRestQueue queue;
//     SRestRequest request;
//     request.url = "https://api.example.com/2/users/get_current_account";
//     request.method = "POST";
//     request.headers = {"Authorization: Bearer " + token};
//     uint64_t id = queue.Start(std::move(request), [](SRestResponse& r) { ... });
//     queue.Cancel(id);   // the completion then runs with cancelled set
//
// Certificates go through the engine's TLS trust (the user's approvals);
// the trace sink, when set, sees the request and answer heads with every
// secret masked (MaskSecrets), never a body.
#include <curl/curl.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SRestResponse {
    long status = 0;                            // HTTP status; 0 when no answer came
    std::string body;                           // the answer's body (not kept when it went to a sink)
    std::map<std::string, std::string> headers; // names in lower case
    CURLcode curlCode = CURLE_OK;
    std::string transportError; // curl's text when curlCode is not OK
    bool cancelled = false;

    bool Ok() const { return !cancelled && curlCode == CURLE_OK && status >= 200 && status < 300; }
    std::string Header(const std::string& lowerName) const;
};

struct SRestRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;
    std::string body;
    // When set, the body of a successful (2xx) answer goes here piece by
    // piece instead of into SRestResponse::body; false ends the request.
    std::function<bool(const char* data, size_t size)> onData;
    // Bytes moved so far and expected (0 when unknown), down and up.
    std::function<void(uint64_t downNow, uint64_t downTotal, uint64_t upNow, uint64_t upTotal)> onProgress;
    // Seconds without a single byte after which the request fails.
    long stallSeconds = 60;
    long connectSeconds = 30;
};

class CRestQueue {
public:
    using Done = std::function<void(SRestResponse&)>;
    using Task = std::function<void()>;
    using TraceSink = std::function<void(const std::string& line)>;

    CRestQueue();
    // Cancels what still runs (their completions run, as cancelled) and ends
    // the thread.
    ~CRestQueue();
    CRestQueue(const CRestQueue&) = delete;
    CRestQueue& operator=(const CRestQueue&) = delete;

    // Starts a request; its id for Cancel (never 0).
    uint64_t Start(SRestRequest request, Done done);
    // Ends the request at once when it still runs; its completion runs with
    // cancelled set. An unknown or finished id does nothing.
    void Cancel(uint64_t id);
    // Runs task on the queue's thread, after delaySeconds.
    void Post(Task task, double delaySeconds = 0);
    bool OnQueueThread() const { return std::this_thread::get_id() == iThread.get_id(); }
    void SetTraceSink(TraceSink sink);

    // The queue the cloud services share in this process.
    static CRestQueue& Shared();

    // A head line with secrets replaced by "***": the value of an
    // Authorization header, and access, refresh and id tokens, codes, code
    // verifiers and client secrets in queries and form bodies.
    static std::string MaskSecrets(const std::string& line);
    // Percent-escapes every byte but the unreserved ones.
    static std::string Escape(const std::string& text);
    // "a=1&b=2" with each value escaped.
    static std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);

private:
    struct SRunning;
    void Loop();
    void StartPending();
    void RunDueTasks();
    void Finish(CURL* handle, CURLcode code, bool cancelled);
    void Trace(const std::string& line);
    static int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* running);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* running);
    static int ProgressCallback(void* running, curl_off_t dt, curl_off_t dn, curl_off_t ut, curl_off_t un);

    CURLM* iMulti = nullptr;
    std::thread iThread;
    mutable std::mutex iLock;
    bool iStopping = false;
    uint64_t iNextId = 1;
    std::vector<std::pair<uint64_t, std::pair<SRestRequest, Done>>> iPending;
    std::vector<uint64_t> iCancels;
    std::multimap<double, Task> iTasks;                     // by due time (monotonic seconds)
    std::map<uint64_t, std::unique_ptr<SRunning>> iRunning; // queue thread only
    TraceSink iTraceSink;
};
