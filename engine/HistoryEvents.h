#pragma once
// The engine's entry point to the history log: every protocol client records
// each remote operation here, from any thread.
//
// The history log installs a sink; a record is handed to it on the main
// thread through the installed main-thread dispatcher. The caller never waits
// for the main thread: the record is posted and the call returns at once (so
// a worker cannot deadlock against a main thread that waits for it).
//
// Dates are wall-clock seconds since 1970 (tarvo::foundation::Clock); a
// missing date means now.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/PString.h"

struct SHistoryEvent {
    PStringRef iServer; // server (for WebDAV: its base address)
    std::string iUser;  // UTF-8
    PStringRef iPath;
    int32_t iCommand = 0; // ECommands number: 3 login, 7 cwd, 10 get, 11 put, 12 mkdir, 13 remove, 14 rename
    int32_t iStatus = 0;  // stored unchanged: reply code, HTTP status, or 1/0
    PStringRef iStatusText; // never null (empty when none was given)
    double iStart = 0;
    double iEnd = 0;
};

// Runs on the main thread, once per record.
using HistorySink = std::function<void(const SHistoryEvent&)>;

// Installs the history log's sink (an empty function removes it: the log is
// then not active). Records already posted go to the sink installed when they
// arrive on the main thread.
void InstallHistorySink(HistorySink sink);

// False, recording nothing, when no sink is installed, no main-thread
// dispatcher is installed, or the server, user or path is missing (null) or
// not valid UTF-8. Otherwise posts the record and returns true.
bool RecordHistoryEvent(const char* server, const char* user, const char* path, int32_t command,
                        int32_t status, const char* statusText, std::optional<double> start = std::nullopt,
                        std::optional<double> end = std::nullopt);
// The same with server, path and status text as platform strings.
bool RecordHistoryEventObjects(const PStringRef& server, const char* user, const PStringRef& path,
                               int32_t command, int32_t status, const PStringRef& statusText,
                               std::optional<double> start = std::nullopt,
                               std::optional<double> end = std::nullopt);
// The same as RecordHistoryEvent with the path already a platform string.
bool RecordHistoryEventNamed(const char* server, const char* user, const PStringRef& path, int32_t command,
                             int32_t status, const char* statusText,
                             std::optional<double> start = std::nullopt,
                             std::optional<double> end = std::nullopt);
