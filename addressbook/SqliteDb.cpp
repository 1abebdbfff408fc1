/*
 * Wraps one SQLite connection. Open or OpenReadOnly sets iDb; Exec and Query both go through Run,
 * which prepares, binds, steps and finalizes one statement. Results are copied into SqlValue rows,
 * so they outlive the statement. A failure returns false or no rows and leaves its text in iError.
 * The row-change hook may be set before or after Open, as iRowChange keeps it.
 */
#include "SqliteDb.h"

#include <sqlite3.h>

SqliteDb::~SqliteDb()
{
    Close();
}

bool SqliteDb::Open(const std::string& path)
{
    Close();
    if (sqlite3_open_v2(path.c_str(), &iDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed. The text is read before Close resets iDb.
        iError = iDb ? sqlite3_errmsg(iDb) : "cannot open the store";
        Close();
        return false;
    }
    // A locked database is retried for up to 5000 ms before a call fails as busy.
    sqlite3_busy_timeout(iDb, 5000);
    // SQLite keeps this setting per connection, so each Open has to make it.
    Exec("PRAGMA foreign_keys = ON");
    InstallHook();
    return true;
}

void SqliteDb::OnRowChange(std::function<void()> hook)
{
    iRowChange = std::move(hook);
    InstallHook();
}

void SqliteDb::InstallHook()
{
    if (!iDb) return;
    if (!iRowChange) {
        sqlite3_update_hook(iDb, nullptr, nullptr);
        return;
    }
    // The object's address is registered with SQLite, so it must stay in place while the
    // connection is open. SQLite forbids the hook to modify the connection that called it.
    sqlite3_update_hook(
        iDb,
        [](void* self, int, const char*, const char*, sqlite3_int64) {
            static_cast<SqliteDb*>(self)->iRowChange();
        },
        this);
}

bool SqliteDb::OpenReadOnly(const std::string& path)
{
    Close();
    if (sqlite3_open_v2(path.c_str(), &iDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        iError = iDb ? sqlite3_errmsg(iDb) : "cannot open the store";
        Close();
        return false;
    }
    // These settings keep SQL stored in the file from acting: its triggers and views are disabled
    // and its schema may not call functions that are not marked harmless.
    sqlite3_db_config(iDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(iDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(iDb, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(iDb, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    return true;
}

// Resetting iDb makes repeated calls harmless, and Run then reports that the store is not open.
void SqliteDb::Close()
{
    if (iDb) sqlite3_close_v2(iDb);
    iDb = nullptr;
}

bool SqliteDb::Exec(const char* sql, const std::vector<SqlValue>& values)
{
    return Run(sql, values, nullptr);
}

std::vector<SqlRow> SqliteDb::Query(const char* sql, const std::vector<SqlValue>& values, bool* ok)
{
    std::vector<SqlRow> rows;
    bool done = Run(sql, values, &rows);
    // Rows read before an error are dropped; ok tells a failed query from an empty result.
    if (!done) rows.clear();
    if (ok) *ok = done;
    return rows;
}

int64_t SqliteDb::LastInsertId() const
{
    return iDb ? sqlite3_last_insert_rowid(iDb) : 0;
}

bool SqliteDb::Run(const char* sql, const std::vector<SqlValue>& values, std::vector<SqlRow>* rows)
{
    if (!iDb) {
        iError = "the store is not open";
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(iDb, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        iError = sqlite3_errmsg(iDb);
        return false;
    }
    // Parameters count from 1, while the result columns below count from 0.
    int index = 1;
    for (const SqlValue& v : values) {
        switch (v.kind) {
        case SqlValue::kNull:
            sqlite3_bind_null(stmt, index);
            break;
        case SqlValue::kInt:
            sqlite3_bind_int64(stmt, index, v.i);
            break;
        case SqlValue::kReal:
            sqlite3_bind_double(stmt, index, v.r);
            break;
        case SqlValue::kText:
            // SQLITE_TRANSIENT makes SQLite take its own copy, and the explicit size keeps zero
            // bytes inside the text.
            sqlite3_bind_text(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        case SqlValue::kBlob:
            sqlite3_bind_blob(stmt, index, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
            break;
        }
        ++index;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Without a row list the statement still runs to its end and the rows are skipped.
        if (!rows) continue;
        SqlRow row;
        int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                row.push_back(SqlValue::Int(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                row.push_back(SqlValue::Real(sqlite3_column_double(stmt, c)));
                break;
            case SQLITE_TEXT:
                row.push_back(
                    SqlValue::Text(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                               static_cast<size_t>(sqlite3_column_bytes(stmt, c)))));
                break;
            case SQLITE_BLOB: {
                const char* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                // SQLite gives a null pointer for a blob of length zero, which becomes an empty
                // string.
                row.push_back(SqlValue::Blob(
                    p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt, c))) : ""));
                break;
            }
            default:
                row.push_back(SqlValue::Null());
            }
        }
        rows->push_back(std::move(row));
    }
    // Anything but SQLITE_DONE after the loop is an error. Its message is taken before the
    // statement is finalized.
    bool ok = rc == SQLITE_DONE;
    if (!ok) iError = sqlite3_errmsg(iDb);
    sqlite3_finalize(stmt);
    return ok;
}
