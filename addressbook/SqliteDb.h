#pragma once
// A small owner of one SQLite connection for the address book and the
// history log. Every value reaches SQL as a bound parameter, never as text
// spliced into a statement.
//
//     SqliteDb db;
//     if (db.Open(path)) {
//         db.Exec("INSERT INTO t(name) VALUES(?)", {SqlValue::Text("a")});
//         for (const SqlRow& row : db.Query("SELECT id, name FROM t WHERE id = ?", {SqlValue::Int(1)})) ...
//     }
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct sqlite3;

struct SqlValue {
    enum Kind { kNull, kInt, kReal, kText, kBlob };
    Kind kind = kNull;
    int64_t i = 0;
    double r = 0;
    std::string s; // text, or the bytes of a blob

    static SqlValue Null() { return {}; }
    static SqlValue Int(int64_t v)
    {
        SqlValue x;
        x.kind = kInt;
        x.i = v;
        return x;
    }
    static SqlValue Real(double v)
    {
        SqlValue x;
        x.kind = kReal;
        x.r = v;
        return x;
    }
    static SqlValue Text(std::string v)
    {
        SqlValue x;
        x.kind = kText;
        x.s = std::move(v);
        return x;
    }
    static SqlValue Blob(std::string v)
    {
        SqlValue x;
        x.kind = kBlob;
        x.s = std::move(v);
        return x;
    }

    int64_t AsInt() const { return kind == kInt ? i : kind == kReal ? static_cast<int64_t>(r) : 0; }
    double AsReal() const { return kind == kReal ? r : kind == kInt ? static_cast<double>(i) : 0; }
    const std::string& AsText() const { return s; }
};

using SqlRow = std::vector<SqlValue>;

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (creating) the file; false with LastError() set on failure.
    bool Open(const std::string& path);
    // Opens an existing file read-only, defensively (no trusted schema, no
    // writes to the schema): for stores that came from elsewhere.
    bool OpenReadOnly(const std::string& path);
    void Close();
    bool IsOpen() const { return iDb != nullptr; }

    bool Exec(const char* sql, const std::vector<SqlValue>& values = {});
    // The rows of a query; empty (with LastError() set) when it fails.
    std::vector<SqlRow> Query(const char* sql, const std::vector<SqlValue>& values = {}, bool* ok = nullptr);
    int64_t LastInsertId() const;
    const std::string& LastError() const { return iError; }
    // Called after every row the connection inserts, updates or deletes,
    // inside the statement: the hook must not use the database.
    void OnRowChange(std::function<void()> hook);

    // Runs body inside BEGIN IMMEDIATE .. COMMIT; rolls back when it returns false.
    template <class F> bool Transaction(F&& body)
    {
        if (!Exec("BEGIN IMMEDIATE")) return false;
        if (!body()) {
            Exec("ROLLBACK");
            return false;
        }
        if (!Exec("COMMIT")) {
            Exec("ROLLBACK");
            return false;
        }
        return true;
    }

private:
    bool Run(const char* sql, const std::vector<SqlValue>& values, std::vector<SqlRow>* rows);
    void InstallHook();
    sqlite3* iDb = nullptr;
    std::string iError;
    std::function<void()> iRowChange;
};
