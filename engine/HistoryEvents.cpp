/*
 * Turns a remote operation into an event and hands it to the installed sink on the main thread.
 * The entry points taking C strings convert them and call on to the one taking platform strings,
 * which fills the event for Post to complete and queue. The mutex guards the sink pointer only and
 * is not held while the sink runs.
 */
#include "HistoryEvents.h"

#include <memory>
#include <mutex>

#include "foundation/Clock.h"
#include "foundation/MainDispatcher.h"

namespace {

std::mutex gSinkMutex;
std::shared_ptr<HistorySink> gSink;

// Returns a share of the sink, which keeps it alive while it runs even if another thread replaces
// it meanwhile.
std::shared_ptr<HistorySink> CurrentSink()
{
    std::lock_guard<std::mutex> lock(gSinkMutex);
    return gSink;
}

bool Post(SHistoryEvent event, std::optional<double> start, std::optional<double> end)
{
    using tarvo::foundation::Clock;
    using tarvo::foundation::MainDispatcher;
    if (!CurrentSink()) return false;
    MainDispatcher* dispatcher = MainDispatcher::Installed();
    if (!dispatcher) return false;
    // One clock reading serves both ends, so an event given no times lasts 0 seconds.
    double now = Clock::Current().Now();
    event.iStart = start ? *start : now;
    event.iEnd = end ? *end : now;
    if (!event.iStatusText) event.iStatusText = PStringCreate(std::u16string());
    dispatcher->Post([event = std::move(event)] {
        // The sink of the moment: a log that went away meanwhile gets nothing.
        if (auto sink = CurrentSink()) (*sink)(event);
    });
    // True means queued, not delivered: the sink is looked up again when the task runs.
    return true;
}

} // namespace

void InstallHistorySink(HistorySink sink)
{
    std::lock_guard<std::mutex> lock(gSinkMutex);
    // An empty function is stored as a null pointer, which is what the users of CurrentSink test
    // for.
    gSink = sink ? std::make_shared<HistorySink>(std::move(sink)) : nullptr;
}

bool RecordHistoryEventObjects(const PStringRef& server, const char* user, const PStringRef& path,
                               int32_t command, int32_t status, const PStringRef& statusText,
                               std::optional<double> start, std::optional<double> end)
{
    if (!server || !user || !path) return false;
    SHistoryEvent e;
    e.iServer = server;
    e.iUser = user;
    e.iPath = path;
    e.iCommand = command;
    e.iStatus = status;
    e.iStatusText = statusText;
    return Post(std::move(e), start, end);
}

bool RecordHistoryEventNamed(const char* server, const char* user, const PStringRef& path, int32_t command,
                             int32_t status, const char* statusText, std::optional<double> start,
                             std::optional<double> end)
{
    if (!server || !user || !path) return false;
    PStringRef s = PStringCreateWithUTF8(server);
    if (!s) return false;
    PStringRef text = statusText ? PStringCreateWithCString(statusText, kPStringEncodingUTF8) : nullptr;
    // Status text that cannot be decoded is converted with losses so the record survives; an
    // undecodable server name drops it.
    if (statusText && !text) text = PStringCreate(PUTF8ToUTF16Lossy(statusText));
    return RecordHistoryEventObjects(s, user, path, command, status, text, start, end);
}

bool RecordHistoryEvent(const char* server, const char* user, const char* path, int32_t command,
                        int32_t status, const char* statusText, std::optional<double> start,
                        std::optional<double> end)
{
    if (!server || !user || !path) return false;
    PStringRef p = PStringCreateWithUTF8(path);
    if (!p) return false;
    return RecordHistoryEventNamed(server, user, p, command, status, statusText, start, end);
}
