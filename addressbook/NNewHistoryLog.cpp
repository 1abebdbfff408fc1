/*
 * Keeps two linked SQLite tables: Server_ID holds one row per "user@server" key, and Log holds one
 * row per operation, pointing at its key row. Open has to succeed before anything is stored;
 * setIActive(true) then routes engine events through AddHistoryEvent into addHistoryEvent, which
 * writes both tables. Reading and clearing one server start from the same key text. Inserts depend
 * on two pieces of shared state, the open database and the recording switch.
 */
#include "NNewHistoryLog.h"

#include <sys/stat.h>

#include <filesystem>

#include "Clock.h"
#include "XdgFolders.h"

namespace {

// IF NOT EXISTS lets Open run these on an existing store without touching its rows. UNIQUE on
// serwer is what the INSERT OR IGNORE in addHistoryEvent relies on.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS Server_ID(id INTEGER PRIMARY KEY AUTOINCREMENT, serwer TEXT NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS Log(id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " relationship INTEGER NOT NULL REFERENCES Server_ID(id) ON DELETE CASCADE,"
    " name TEXT, cmd INTEGER, cmd_description TEXT, date_b REAL, date_e REAL, status INTEGER)",
    "CREATE INDEX IF NOT EXISTS LogOfServer ON Log(relationship)",
};

} // namespace

NNewHistoryLog::NNewHistoryLog(Options options) : iOptions(std::move(options)) {}

NNewHistoryLog::~NNewHistoryLog()
{
    // The sink captures this, so it must not outlive the object. A log that is not recording
    // leaves the installed sink alone.
    if (iIsActive) InstallHistorySink(nullptr);
}

std::string NNewHistoryLog::StorePath() const
{
    std::string folder =
        iOptions.folder.empty() ? tarvo::foundation::XdgFolders::ProductDataFolder() : iOptions.folder;
    return folder + "/" + kFileName;
}

bool NNewHistoryLog::Open()
{
    std::string path = StorePath();
    std::error_code ec;
    // A failure here is not reported through ec; it shows when the database cannot be opened in
    // the missing folder.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    bool ok = iDb.Open(path);
    for (const char* sql : kSchema)
        ok = ok && iDb.Exec(sql);
    if (!ok) {
        // The message is taken before Close, while it still describes the failed step.
        iError = "The history log cannot be opened: " + iDb.LastError();
        iDb.Close();
        return false;
    }
    ::chmod(path.c_str(), 0600);
    return true;
}

void NNewHistoryLog::setIActive(bool active)
{
    iIsActive = active;
    if (active)
        InstallHistorySink([this](const SHistoryEvent& e) {
            // iRecorded is optional and runs only after a successful insert.
            if (AddHistoryEvent(e) && iRecorded) iRecorded();
        });
    else
        InstallHistorySink(nullptr);
}

bool NNewHistoryLog::AddHistoryEvent(const SHistoryEvent& e)
{
    return addHistoryEvent(PStringToUTF8(e.iServer), e.iUser, PStringToUTF8(e.iPath), e.iCommand, e.iStatus,
                           PStringToUTF8(e.iStatusText), e.iStart, e.iEnd);
}

bool NNewHistoryLog::addHistoryEvent(const std::string& server, const std::string& user,
                                     const std::string& name, int command, int status,
                                     const std::string& description, double start, double end)
{
    if (!iIsActive || !iDb.IsOpen()) return false;
    double now = tarvo::foundation::Clock::Current().Now();
    // Zero means "not given". Start is filled first because end falls back to it: with now = 500,
    // (0, 0) becomes (500, 500) and (100, 0) becomes (100, 100).
    if (start == 0) start = now;
    if (end == 0) end = start;
    const std::string key = user + "@" + server;
    return iDb.Transaction([&] {
        // A known key is ignored and keeps its id, so the SELECT below finds the row whether it is
        // new or old.
        if (!iDb.Exec("INSERT OR IGNORE INTO Server_ID(serwer) VALUES(?)", {SqlValue::Text(key)}))
            return false;
        return iDb.Exec("INSERT INTO Log(relationship, name, cmd, cmd_description, date_b, date_e, status)"
                        " SELECT id, ?, ?, ?, ?, ?, ? FROM Server_ID WHERE serwer = ?",
                        {SqlValue::Text(name), SqlValue::Int(command),
                         SqlValue::Text(description.empty() ? "OK" : description), SqlValue::Real(start),
                         SqlValue::Real(end), SqlValue::Int(status), SqlValue::Text(key)});
    });
}

std::vector<std::string> NNewHistoryLog::Servers()
{
    std::vector<std::string> out;
    for (const SqlRow& r : iDb.Query("SELECT serwer FROM Server_ID ORDER BY serwer"))
        out.push_back(r[0].AsText());
    return out;
}

std::optional<int64_t> NNewHistoryLog::ServerId(const std::string& key)
{
    auto rows = iDb.Query("SELECT id FROM Server_ID WHERE serwer = ?", {SqlValue::Text(key)});
    if (rows.empty()) return std::nullopt;
    return rows[0][0].AsInt();
}

std::vector<NLog> NNewHistoryLog::LogsOf(const std::string& serverKey)
{
    std::vector<NLog> out;
    // The id breaks ties, so records with equal start times stay in insertion order. The column
    // order must match the indexes read below.
    for (const SqlRow& r : iDb.Query("SELECT Log.name, cmd, cmd_description, date_b, date_e, status FROM Log"
                                     " JOIN Server_ID ON Server_ID.id = Log.relationship WHERE serwer = ?"
                                     " ORDER BY date_b, Log.id",
                                     {SqlValue::Text(serverKey)})) {
        NLog log;
        log.name = r[0].AsText();
        log.cmd = static_cast<int>(r[1].AsInt());
        log.cmd_description = r[2].AsText();
        log.date_b = r[3].AsReal();
        log.date_e = r[4].AsReal();
        log.status = static_cast<int>(r[5].AsInt());
        out.push_back(log);
    }
    return out;
}

void NNewHistoryLog::clearOneServer(const std::string& serverKey)
{
    auto id = ServerId(serverKey);
    if (!id) return;
    // The server's Log rows go through ON DELETE CASCADE, which SQLite applies only while foreign
    // keys are enforced on the connection.
    iDb.Transaction([&] { return iDb.Exec("DELETE FROM Server_ID WHERE id = ?", {SqlValue::Int(*id)}); });
}

void NNewHistoryLog::clearDate(const std::string& serverKey, double interval)
{
    auto id = ServerId(serverKey);
    if (!id) return;
    // The interval is negative: with now = 1000000 and -86400 the limit is 913600, and a record
    // that began exactly then stays.
    double since = tarvo::foundation::Clock::Current().Now() + interval;
    iDb.Transaction([&] {
        return iDb.Exec("DELETE FROM Log WHERE relationship = ? AND date_b > ?",
                        {SqlValue::Int(*id), SqlValue::Real(since)}) &&
               iDb.Exec("DELETE FROM Server_ID WHERE id = ? AND NOT EXISTS"
                        " (SELECT 1 FROM Log WHERE relationship = ?)",
                        {SqlValue::Int(*id), SqlValue::Int(*id)});
    });
}

void NNewHistoryLog::clearAllServers()
{
    // Log is emptied first, so this does not depend on the cascade.
    iDb.Transaction([&] { return iDb.Exec("DELETE FROM Log") && iDb.Exec("DELETE FROM Server_ID"); });
}
