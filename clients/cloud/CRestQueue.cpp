/*
 * Runs HTTP requests and delayed tasks on one worker thread around a curl multi handle. Start,
 * Cancel and Post may be called from other threads: they put an entry into a list under iLock and
 * wake the worker. Loop takes the entries over, drives the transfers and passes ended ones to
 * Finish, which calls the completion. Completions, data and progress callbacks and tasks run on
 * the worker without iLock, so they may call Start, Cancel or Post, but while one blocks, every
 * transfer stands still. iRunning belongs to the worker and is used without the lock.
 */
#include "CRestQueue.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>

#include "net/CTlsTrust.h"

namespace {

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

// Owns what curl points into during a transfer: the header list, the request body and itself as
// callback data. It must therefore stay at one address until Finish has removed the handle from
// iMulti.
struct CRestQueue::SRunning {
    uint64_t id = 0;
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    SRestRequest request;
    Done done;
    SRestResponse response;
    bool sinkRefused = false;

    ~SRunning()
    {
        // The handle goes first because it still refers to the header list; curl_slist_free_all
        // accepts a null list.
        if (handle) curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
    }
};

// The name has to be given in lower case, the form in which HeaderCallback stores it; an absent
// header reads as an empty string.
std::string SRestResponse::Header(const std::string& lowerName) const
{
    auto found = headers.find(lowerName);
    return found == headers.end() ? std::string() : found->second;
}

CRestQueue::CRestQueue()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    iMulti = curl_multi_init();
    // Started last, because Loop uses iMulti at once.
    iThread = std::thread([this] { Loop(); });
}

// The wakeup ends a poll that could otherwise last up to a second. Loop removes the running
// handles before it ends, so iMulti is cleaned up after the join, when no transfer is attached.
CRestQueue::~CRestQueue()
{
    {
        std::lock_guard<std::mutex> hold(iLock);
        iStopping = true;
    }
    curl_multi_wakeup(iMulti);
    iThread.join();
    curl_multi_cleanup(iMulti);
}

CRestQueue& CRestQueue::Shared()
{
    static CRestQueue queue;
    return queue;
}

uint64_t CRestQueue::Start(SRestRequest request, Done done)
{
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> hold(iLock);
        id = iNextId++;
        iPending.emplace_back(id, std::make_pair(std::move(request), std::move(done)));
    }
    curl_multi_wakeup(iMulti);
    return id;
}

// Only records the wish; the worker acts on it in StartPending. An id that has already finished is
// no longer in iRunning and is passed over there.
void CRestQueue::Cancel(uint64_t id)
{
    if (id == 0) return;
    {
        std::lock_guard<std::mutex> hold(iLock);
        iCancels.push_back(id);
    }
    curl_multi_wakeup(iMulti);
}

void CRestQueue::Post(Task task, double delaySeconds)
{
    {
        std::lock_guard<std::mutex> hold(iLock);
        // The key is the due time on the steady clock, so the first entry is the next one due; a
        // negative delay counts as none.
        iTasks.emplace(Now() + std::max(0.0, delaySeconds), std::move(task));
    }
    curl_multi_wakeup(iMulti);
}

void CRestQueue::SetTraceSink(TraceSink sink)
{
    std::lock_guard<std::mutex> hold(iLock);
    iTraceSink = std::move(sink);
}

// Copies the sink and calls it after the lock is released, so a sink that itself uses the queue
// does not deadlock on iLock.
void CRestQueue::Trace(const std::string& line)
{
    TraceSink sink;
    {
        std::lock_guard<std::mutex> hold(iLock);
        sink = iTraceSink;
    }
    if (sink) sink(MaskSecrets(line));
}

void CRestQueue::Loop()
{
    for (;;) {
        StartPending();
        RunDueTasks();
        int running = 0;
        curl_multi_perform(iMulti, &running);
        CURLMsg* message = nullptr;
        int left = 0;
        // Both arguments are read out of message before Finish removes the handle; after the
        // removal curl no longer keeps message valid.
        while ((message = curl_multi_info_read(iMulti, &left)) != nullptr)
            if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result, false);
        int waitMs = 1000;
        {
            std::lock_guard<std::mutex> hold(iLock);
            if (iStopping) break;
            // A task due in 0.25 s gives about 251 ms: the added 1 makes up for the cut fraction,
            // so the poll does not end just short of the due time. One due in 5 s is clamped to
            // 1000, an overdue one to 0.
            if (!iPending.empty() || !iCancels.empty())
                waitMs = 0;
            else if (!iTasks.empty())
                waitMs = std::clamp(static_cast<int>((iTasks.begin()->first - Now()) * 1000) + 1, 0, 1000);
        }
        // A wakeup sent after the lock was released but before this call is not lost, since curl
        // lets the next poll return at once.
        curl_multi_poll(iMulti, nullptr, 0, waitMs, nullptr);
    }
    // Whatever still runs ends as cancelled, so every completion runs once.
    while (!iRunning.empty())
        Finish(iRunning.begin()->second->handle, CURLE_ABORTED_BY_CALLBACK, true);
    decltype(iPending) pending;
    {
        std::lock_guard<std::mutex> hold(iLock);
        pending.swap(iPending);
        // Tasks not yet due are dropped without being run, unlike requests, whose completions are
        // told of the cancel below.
        iTasks.clear();
    }
    for (auto& item : pending) {
        SRestResponse response;
        response.cancelled = true;
        if (item.second.second) item.second.second(response);
    }
}

// Swaps both lists out under the lock and works on them without it, since completions may add new
// entries. A request is listed before its id can be cancelled, so a cancel taken here finds its
// request in this batch, in iRunning or already finished.
void CRestQueue::StartPending()
{
    decltype(iPending) pending;
    std::vector<uint64_t> cancels;
    {
        std::lock_guard<std::mutex> hold(iLock);
        pending.swap(iPending);
        cancels.swap(iCancels);
    }
    for (auto& item : pending) {
        auto running = std::make_unique<SRunning>();
        running->id = item.first;
        running->request = std::move(item.second.first);
        running->done = std::move(item.second.second);
        // Cancelled before it began: the completion runs without a curl handle being made, and the
        // second loop finds no entry for this id.
        if (std::find(cancels.begin(), cancels.end(), running->id) != cancels.end()) {
            running->response.cancelled = true;
            if (running->done) running->done(running->response);
            continue;
        }
        CURL* curl = curl_easy_init();
        running->handle = curl;
        const SRestRequest& r = running->request;
        curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps curl from using signals for its timeouts, which would be unsuitable in a program
        // with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &CTlsTrust::CurlSslCtxCallback);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &CTlsTrust::Shared());
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, r.connectSeconds);
        // Gives up when less than 1 byte per second flows for stallSeconds. No total limit is set,
        // so a long transfer may go on as long as data moves.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, r.stallSeconds);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tarvo FTP");
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        // CURLOPT_CUSTOMREQUEST changes just the method word; these options make curl send a body.
        // A PUT with a body thus goes out as PUT, and a POST without one sends length 0.
        if (r.method == "POST" || !r.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // curl keeps this pointer and does not copy the bytes, so request.body must not change
            // while the transfer runs.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        }
        for (const auto& header : r.headers)
            running->headers = curl_slist_append(running->headers, header.c_str());
        // An empty value removes the Expect header, so curl does not hold a larger body back
        // waiting for a 100 answer.
        running->headers = curl_slist_append(running->headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, running->headers);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, running.get());
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HeaderCallback);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, running.get());
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, running.get());
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &DebugCallback);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
        // DebugCallback is called only in verbose mode.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_PRIVATE, running.get());
        curl_multi_add_handle(iMulti, curl);
        // Moving the unique_ptr leaves the object where it is, so the raw pointers given to curl
        // above stay valid.
        iRunning[running->id] = std::move(running);
    }
    for (uint64_t id : cancels) {
        auto found = iRunning.find(id);
        if (found != iRunning.end()) Finish(found->second->handle, CURLE_ABORTED_BY_CALLBACK, true);
    }
}

// Takes one task at a time and runs it unlocked, so a task may post another; one posted without
// delay is run in this same pass.
void CRestQueue::RunDueTasks()
{
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> hold(iLock);
            if (iTasks.empty() || iTasks.begin()->first > Now()) return;
            task = std::move(iTasks.begin()->second);
            iTasks.erase(iTasks.begin());
        }
        if (task) task();
    }
}

void CRestQueue::Finish(CURL* handle, CURLcode code, bool cancelled)
{
    SRunning* raw = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&raw));
    auto found = iRunning.find(raw->id);
    // Taken out of the map before the completion runs, so a Cancel for this id finds nothing. The
    // object lives until the end of this method, and the response handed to the completion is
    // valid only during that call.
    std::unique_ptr<SRunning> running = std::move(found->second);
    iRunning.erase(found);
    curl_multi_remove_handle(iMulti, handle);
    SRestResponse& response = running->response;
    response.cancelled = cancelled;
    response.curlCode = code;
    // Stays 0 when no answer arrived, which FromTokenAnswer reads as an unreachable service.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    if (code != CURLE_OK && !cancelled) response.transportError = curl_easy_strerror(code);
    if (running->done) running->done(response);
}

size_t CRestQueue::WriteCallback(char* data, size_t size, size_t count, void* self)
{
    auto* running = static_cast<SRunning*>(self);
    const size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(running->handle, CURLINFO_RESPONSE_CODE, &status);
    // A 2xx body goes to onData alone and leaves response.body empty. Returning 0 when onData
    // refuses makes curl end the transfer with a write error.
    if (running->request.onData && status >= 200 && status < 300)
        return running->request.onData(data, length) ? length : 0;
    // An error body is kept for its text; a cap keeps a hostile one small.
    if (running->response.body.size() < 16 * 1024 * 1024) running->response.body.append(data, length);
    return length;
}

size_t CRestQueue::HeaderCallback(char* data, size_t size, size_t count, void* self)
{
    auto* running = static_cast<SRunning*>(self);
    const std::string line(data, size * count);
    const size_t colon = line.find(':');
    if (line.rfind("HTTP/", 0) == 0)
        running->response.headers.clear(); // a new answer (after 100 or a redirect)
    else if (colon != std::string::npos)
        running->response.headers[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    return size * count;
}

int CRestQueue::ProgressCallback(void* self, curl_off_t dt, curl_off_t dn, curl_off_t ut, curl_off_t un)
{
    auto* running = static_cast<SRunning*>(self);
    // curl passes each total before its current count, while onProgress gets the current count
    // first. A total is 0 as long as curl does not know it.
    if (running->request.onProgress)
        running->request.onProgress(static_cast<uint64_t>(dn), static_cast<uint64_t>(dt),
                                    static_cast<uint64_t>(un), static_cast<uint64_t>(ut));
    return 0;
}

int CRestQueue::DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN && type != CURLINFO_TEXT)
        return 0; // bodies are never traced
    auto* queue = static_cast<CRestQueue*>(self);
    const std::string text(data, size);
    size_t at = 0;
    // curl can deliver a whole header block at once. It is split because MaskSecrets finds an
    // authorization header only at the start of its text.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) queue->Trace(line);
        at = end + 1;
    }
    return 0;
}

// "Authorization: Bearer abc" becomes "Authorization: ***", and "code=abc&state=x" becomes
// "code=***&state=x". The JSON pattern keeps the name and the opening quote in $1 and replaces the
// value up to the next quote. The patterns are static so that they are compiled once, not for each
// line.
std::string CRestQueue::MaskSecrets(const std::string& line)
{
    static const std::regex authorization("^((proxy-)?authorization:).*$", std::regex::icase);
    static const std::regex apiArg(
        R"re(((access|refresh|id)_token|code_verifier|client_secret|code|token)=[^&\s"]*)re",
        std::regex::icase);
    static const std::regex jsonSecret(
        R"re(("((access|refresh|id)_token|client_secret|code)"\s*:\s*")[^"]*)re", std::regex::icase);
    std::string out = std::regex_replace(line, authorization, "$1 ***");
    out = std::regex_replace(out, apiArg, "$1=***");
    return std::regex_replace(out, jsonSecret, "$1***");
}

std::string CRestQueue::Escape(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes above 127 stay positive for isalnum and for the index into hex. A slash,
    // 47, gives 47 >> 4 = 2 and 47 & 15 = 15, so "%2F"; a space becomes "%20", not '+'.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The pairs a, 1 and b, "x y" give "a=1&b=x%20y". Order and repeated names are kept, and
// AuthorizeUrl uses the same form for its query.
std::string CRestQueue::FormBody(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string body;
    for (const auto& field : fields) {
        if (!body.empty()) body += '&';
        body += Escape(field.first) + "=" + Escape(field.second);
    }
    return body;
}
