#pragma once
// The history log's store: every remote operation that a protocol client
// records, per user and server, in the SQLite file "HistoryLog" of the
// application-support folder.
//
// The engine hands each record to the installed sink on the main thread
// without making the worker wait (engine/HistoryEvents.h); the sink inserts
// it at once in its own transaction, so that a crash loses nothing recorded.
//
//     NNewHistoryLog log({folder});
//     log.Open();
//     log.setIActive(true);      // installs the sink; false removes it
//
// Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HistoryEvents.h"
#include "SqliteDb.h"

struct NLog {
    std::string name;
    int cmd = 0;
    std::string cmd_description;
    double date_b = 0;
    double date_e = 0;
    int status = 0;
};

class NNewHistoryLog {
public:
    struct Options {
        std::string folder; // empty: the application-support folder
    };
    inline static constexpr const char* kFileName = "HistoryLog";

    NNewHistoryLog() : NNewHistoryLog(Options{}) {}
    explicit NNewHistoryLog(Options options);
    ~NNewHistoryLog();

    bool Open();
    const std::string& LastError() const { return iError; }
    std::string StorePath() const;

    // The recording switch: on, the engine's records come here.
    bool iActive() const { return iIsActive; }
    void setIActive(bool active);
    // Sets the switch from the user default "historyLog".
    void PreferencesSaved(bool historyLogDefault) { setIActive(historyLogDefault); }

    // Inserts one record; false when recording is off or the store refuses it.
    bool addHistoryEvent(const std::string& server, const std::string& user, const std::string& name,
                         int command, int status, const std::string& description, double start, double end);
    bool AddHistoryEvent(const SHistoryEvent& event);

    // The "user@server" keys, sorted, and the records of one, oldest first.
    std::vector<std::string> Servers();
    std::vector<NLog> LogsOf(const std::string& serverKey);

    void clearOneServer(const std::string& serverKey);
    // Removes the records of the server that began within the last -interval seconds.
    void clearDate(const std::string& serverKey, double interval);
    void clearDay(const std::string& serverKey) { clearDate(serverKey, -86400); }
    void clearWeek(const std::string& serverKey) { clearDate(serverKey, -604800); }
    void clear4Weeks(const std::string& serverKey) { clearDate(serverKey, -2419200); }
    // The caller asks the user first.
    void clearAllServers();

    // Told after each record the engine handed over was stored.
    std::function<void()> iRecorded;

    // Every record is written when it arrives: nothing is pending here.
    void Save() {}

private:
    std::optional<int64_t> ServerId(const std::string& key);
    Options iOptions;
    SqliteDb iDb;
    std::string iError;
    bool iIsActive = false;
};
