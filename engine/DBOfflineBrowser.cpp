/*
 * Caches folder listings as text files in a private folder, with an SQLite index that maps server,
 * user, protocol, port, path and link to a file name. A lookup remembers the key under which
 * StoreKind and DropKind later work. New listings are written to a pending file, which is renamed
 * when stored and then entered in the index; files of replaced or deleted rows go only after the
 * commit. Link 1 is the second listing, with its own file name, pending flag and folder id.
 * Queries share iStatement, so a row has to be read before the next query.
 */
#include "DBOfflineBrowser.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "CFileHandle.h"
#include "CFileInfoList.h"
#include "foundation/Clock.h"
#include "EngineBridges.h"
#include "FileInfoClass.h"
#include "SharedTextPool.h"
#include "ftp/ROzoClient.h"
#include "UTCDateTime.h"

using xstring::Text;

namespace {

constexpr const char* kDatabaseName = "offline.Index";
// The leading dot makes IsListingFileName refuse such a name, so a row of the index cannot lead to
// a pending file.
constexpr const char* kPendingPrefix = ".new-";
constexpr size_t kMaxLineBytes = 16383; // the "\n" included
constexpr int64_t kShortLimit = 144000; // 40 hours
constexpr int64_t kLongLimit = 1440000; // 400 hours

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool IsBusy(int rc)
{
    // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517,
    // and 517 & 0xFF is 5, SQLITE_BUSY.
    rc &= 0xFF;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

bool Bind(sqlite3_stmt* statement, std::initializer_list<DBValue> values)
{
    // SQLite counts parameters from 1.
    int index = 1;
    for (const DBValue& value : values) {
        int rc;
        if (const int64_t* number = std::get_if<int64_t>(&value)) {
            rc = sqlite3_bind_int64(statement, index, *number);
        } else {
            const std::string& text = std::get<std::string>(value);
            // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because Step can run
            // after the caller's value list is gone.
            rc = sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) return false;
        ++index;
    }
    return true;
}

int64_t NowSeconds()
{
    return static_cast<int64_t>(tarvo::foundation::Clock::Current().Now());
}

// A listing file's name as this cache makes them: one plain component of the
// cache folder, never the database nor a hidden (pending) file.
bool IsListingFileName(const std::string& name)
{
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) return false;
    // A zero byte would end the path early in the system calls, so the file used would not be the
    // name checked here.
    if (name.find('\0') != std::string::npos) return false;
    // Comparing only the prefix also excludes the files SQLite puts beside the database, such as
    // "offline.Index-journal".
    return name.compare(0, std::strlen(kDatabaseName), kDatabaseName) != 0;
}

// The folder path of a key: trailing slashes removed, the root kept.
std::string KeyPath(const char* path)
{
    std::string p = path != nullptr ? path : "";
    // "/a/b//" becomes "/a/b", "/" stays, and a null path becomes the empty string, which the
    // callers treat as no path.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// The folder and the form with a trailing "/", which finds rows stored so.
std::string SlashedPath(const std::string& path)
{
    return path + "/";
}

void AppendEscaped(std::string& out, const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        const unsigned char c = *p;
        // The backtick separates fields and the newline ends a line, so neither may appear in a
        // text. A newline is written as \x0A. The backslash is escaped too, so that in a stored
        // field it can only begin an escape.
        if (c == '\\' || c == '`' || c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unescape(std::string_view field, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // An escape takes four characters, so the one at i + 3 has to exist.
        if (i + 3 >= field.size()) return false;
        if (field[i + 1] != 'x') return false;
        const int high = HexValue(field[i + 2]);
        const int low = HexValue(field[i + 3]);
        // \x00 is refused because the texts are handed on as C strings, which it would cut short.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        out += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return true;
}

bool ParseUnsigned(std::string_view field, uint64_t max, uint64_t& out)
{
    if (field.empty()) return false;
    uint64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so value cannot wrap. With max 4294967295 and value
        // 429496729, digit 5 gives a bound of 429496729 and passes, digit 6 gives 429496728 and
        // fails.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

} // namespace

// ---------------------------------------------------------------- lifecycle

DBOfflineBrowser::DBOfflineBrowser(bool temporary) : iTemporary(temporary) {}

DBOfflineBrowser::~DBOfflineBrowser()
{
    // Pending files were never entered in the index, so nothing else would lead to them later.
    if (iPending) RemoveCacheFile(Text(iFileName));
    if (iSecondPending) RemoveCacheFile(Text(iSecondFileName));
    Close();
    if (iTemporary && iFolder.GetLength() > 1) {
        std::string folder = Text(iFolder);
        // iFolder ends with a "/", which is taken off before the folder itself is removed. The
        // database has to be closed by then.
        folder.pop_back();
        RemovePathIfExists(folder.c_str());
    }
}

bool DBOfflineBrowser::Open()
{
    Close();
    EnsureOpen();
    return true;
}

void DBOfflineBrowser::SetEndpoint(int32_t protocol, int32_t port)
{
    iProtocol = protocol;
    iPort = port;
    // The server row depends on protocol and port as well, so the remembered id no longer applies
    // and StoreKind has to search again.
    iServerId = -1;
}

bool DBOfflineBrowser::MakeFolder()
{
    if (iFolder.GetLength() > 0) return true;
    XString offline = GetOfflineCacheFolder(false);
    if (offline.GetLength() == 0) return false;
    // The cache is private to the user, whoever made the folder.
    struct stat st;
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test.
    if (::lstat(offline.Value, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    // 077 selects the rights of group and others: 0755 leaves 055 and is changed to 0700, while
    // 0700 leaves 0 and needs no change.
    if ((st.st_mode & 077) != 0 && ::chmod(offline.Value, 0700) != 0) return false;
    if (iTemporary) {
        offline = GetOfflineCacheFolder(true);
        if (offline.GetLength() == 0) return false;
    }
    // With the "/" included, PathOf can simply append a name, and cutting iFolder.GetLength()
    // characters off a path gives the name back.
    iFolder = offline + "/";
    return true;
}

bool DBOfflineBrowser::EnsureOpen()
{
    if (iDb != nullptr) return true;
    if (!MakeFolder()) return false;
    const std::string path = PathOf(kDatabaseName);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return false;
    }
    // Set before the tables are made, because Exec and Prepare work on iDb. Close takes it back if
    // MakeTables fails.
    iDb = db;
    if (!MakeTables()) {
        Close();
        return false;
    }
    return true;
}

bool DBOfflineBrowser::MakeTables()
{
    // IMMEDIATE takes the write lock at once, so two processes cannot both find a column missing
    // and both add it.
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool ok = Exec("CREATE TABLE IF NOT EXISTS SERVERS(id INTEGER PRIMARY KEY, server, user)") &&
              Exec("CREATE TABLE IF NOT EXISTS FOLDERS(id INTEGER PRIMARY KEY, server_id, path, time, link, "
                   "file_name)");
    // The protocol and port columns extend the server rows of older indexes.
    bool hasProtocol = false, hasPort = false;
    if (ok && Prepare("SELECT name FROM pragma_table_info('SERVERS')")) {
        int row;
        while ((row = Step()) == 1) {
            const std::string name = ColumnText(0);
            hasProtocol = hasProtocol || name == "protocol";
            hasPort = hasPort || name == "port";
        }
        // 0 means that every column was seen. After an error the list may be incomplete, and a
        // column could wrongly look missing.
        ok = row == 0;
    }
    // Rows that already exist get protocol -1 and port 0, so FindServer matches them only for an
    // endpoint with just these values.
    if (ok && !hasProtocol) ok = Exec("ALTER TABLE SERVERS ADD COLUMN protocol INTEGER NOT NULL DEFAULT -1");
    if (ok && !hasPort) ok = Exec("ALTER TABLE SERVERS ADD COLUMN port INTEGER NOT NULL DEFAULT 0");
    if (ok) ok = Exec("COMMIT");
    if (!ok) Exec("ROLLBACK");
    return ok;
}

void DBOfflineBrowser::Close()
{
    // A statement still open would make sqlite3_close fail and leave the connection open.
    Finalize();
    if (iDb != nullptr) {
        sqlite3_close(iDb);
        iDb = nullptr;
    }
}

void DBOfflineBrowser::Finalize()
{
    if (iStatement != nullptr) {
        sqlite3_finalize(iStatement);
        iStatement = nullptr;
    }
}

std::string DBOfflineBrowser::PathOf(const std::string& name) const
{
    return Text(iFolder) + name;
}

void DBOfflineBrowser::RemoveCacheFile(const std::string& name)
{
    // A pending name begins with a dot and would fail IsListingFileName, so it has its own test. A
    // name that passes neither, for instance from a damaged row, is not deleted.
    const bool pending = name.compare(0, std::strlen(kPendingPrefix), kPendingPrefix) == 0 &&
                         name.find('/') == std::string::npos;
    if (iFolder.GetLength() == 0 || (!pending && !IsListingFileName(name))) return;
    ::unlink(PathOf(name).c_str());
}

// ---------------------------------------------------------------- database helpers

bool DBOfflineBrowser::Exec(const char* statement, std::initializer_list<DBValue> values)
{
    if (iDb == nullptr) return false;
    // Up to three tries, half a second apart, and only while the database is busy or locked. Other
    // errors would not go away by waiting.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) SleepMs(500);
        // A statement of its own, so that Exec leaves a query open in iStatement alone.
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(iDb, statement, -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            if (IsBusy(rc)) continue;
            return false;
        }
        if (!Bind(st, values)) {
            sqlite3_finalize(st);
            return false;
        }
        // Rows are skipped: Exec only tells whether the statement ran to its end.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
        if (rc == SQLITE_DONE) return true;
        if (!IsBusy(rc)) return false;
    }
    return false;
}

bool DBOfflineBrowser::Prepare(const char* statement, std::initializer_list<DBValue> values)
{
    // There is one shared statement, so starting a query ends the one before, and its columns can
    // no longer be read.
    Finalize();
    if (iDb == nullptr) return false;
    if (sqlite3_prepare_v2(iDb, statement, -1, &iStatement, nullptr) != SQLITE_OK ||
        !Bind(iStatement, values)) {
        Finalize();
        return false;
    }
    return true;
}

// Gives 1 for a row, 0 at the end and -1 on an error. The statement stays open only after a 1,
// because the columns are read from it; in the other cases it is already finalized.
int DBOfflineBrowser::Step()
{
    if (iStatement == nullptr) return -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) SleepMs(1000);
        const int rc = sqlite3_step(iStatement);
        if (rc == SQLITE_ROW) return 1;
        if (rc == SQLITE_DONE) {
            Finalize();
            return 0;
        }
        if (!IsBusy(rc)) break;
        // The reset makes the next try run the query from its start; the bound values are kept.
        sqlite3_reset(iStatement);
    }
    Finalize();
    return -1;
}

bool DBOfflineBrowser::QueryOne(const char* statement, std::initializer_list<DBValue> values)
{
    // On true the statement is left open for ColumnInt and ColumnText, and the caller finalizes it
    // after reading.
    return Prepare(statement, values) && Step() == 1;
}

int64_t DBOfflineBrowser::ColumnInt(int column) const
{
    return iStatement != nullptr ? sqlite3_column_int64(iStatement, column) : 0;
}

std::string DBOfflineBrowser::ColumnText(int column) const
{
    if (iStatement == nullptr) return {};
    const unsigned char* text = sqlite3_column_text(iStatement, column);
    // Asked after the text, because sqlite3_column_text may convert the value, and the length has
    // to be that of the converted form.
    const int length = sqlite3_column_bytes(iStatement, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length))
                           : std::string();
}

// ---------------------------------------------------------------- rows

int32_t DBOfflineBrowser::FindServer(const XString& server, const XString& user, bool create)
{
    const std::string s = Text(server), u = Text(user);
    const int64_t protocol = iProtocol, port = iPort;
    // Should several rows match, the lowest id wins, so repeated searches agree on one row.
    if (QueryOne("SELECT id FROM SERVERS WHERE server = ? AND user = ? AND protocol = ? AND port = ? "
                 "ORDER BY id LIMIT 1",
                 {s, u, protocol, port})) {
        // Read before Finalize, after which ColumnInt would give 0.
        const int32_t id = static_cast<int32_t>(ColumnInt(0));
        Finalize();
        return id;
    }
    Finalize();
    if (!create) return -1;
    if (!Exec("INSERT INTO SERVERS(server, user, protocol, port) VALUES(?, ?, ?, ?)", {s, u, protocol, port}))
        return -1;
    return static_cast<int32_t>(sqlite3_last_insert_rowid(iDb));
}

bool DBOfflineBrowser::FindFolderRow(int32_t serverId, int32_t link, int32_t* id, std::string* fileName)
{
    const std::string path = Text(iKeyPath);
    // The form without the slash is preferred: for "/a/b" a row "/a/b" is taken first, and "/a/b/"
    // only when there is none.
    for (const std::string& candidate : {path, SlashedPath(path)}) {
        if (QueryOne("SELECT id, file_name FROM FOLDERS WHERE server_id = ? AND path = ? AND link = ? "
                     "ORDER BY id LIMIT 1",
                     {int64_t{serverId}, candidate, int64_t{link}})) {
            *id = static_cast<int32_t>(ColumnInt(0));
            *fileName = ColumnText(1);
            Finalize();
            return true;
        }
    }
    Finalize();
    return false;
}

void DBOfflineBrowser::RememberKey(const char* server, const char* user, const char* path)
{
    iKeyServer = server != nullptr ? server : "";
    iKeyUser = user != nullptr ? user : "";
    iKeyPath = KeyPath(path).c_str();
    iServerId = -1;
}

// ---------------------------------------------------------------- lookup

XString DBOfflineBrowser::LookupListingFile(const char* server, const char* user, const char* path,
                                            int32_t link)
{
    // Remembered even when the lookup finds nothing, so that a listing fetched after the miss can
    // be stored under this key.
    RememberKey(server, user, path);
    (link == 1 ? iSecondFolderId : iFolderId) = -1;
    // An empty path is no key, so neither a lookup nor a store works with it.
    if (iKeyPath.GetLength() == 0 || !EnsureOpen()) return XString("");
    const int32_t serverId = FindServer(iKeyServer, iKeyUser, false);
    if (serverId < 0) return XString("");
    int32_t id = -1;
    std::string name;
    // The name comes from the database and becomes part of a path, so it is checked before use.
    // The ids are set only once row and name have both passed.
    if (!FindFolderRow(serverId, link, &id, &name) || !IsListingFileName(name)) return XString("");
    iServerId = serverId;
    (link == 1 ? iSecondFolderId : iFolderId) = id;
    return XString(PathOf(name).c_str());
}

FILE* DBOfflineBrowser::OpenLookup(const char* server, const char* user, const char* path, int32_t link,
                                   bool privateCopy)
{
    XString& name = link == 1 ? iSecondFileName : iFileName;
    bool& pending = link == 1 ? iSecondPending : iPending;
    // A new file that was never stored belongs to an earlier listing.
    if (pending) RemoveCacheFile(Text(name));
    // The file is gone, so flag and name are cleared before the lookup can return early; otherwise
    // a later store would take up the old name.
    pending = false;
    name = "";

    XString full = LookupListingFile(server, user, path, link);
    if (full.GetLength() == 0) return nullptr;
    // O_NOFOLLOW makes the open fail when a symbolic link stands in the file's place.
    const int fd = ::open(full.Value, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    CFileHandle cached(::fdopen(fd, "r"));
    if (!cached) {
        ::close(fd);
        return nullptr;
    }
    std::string base = Text(full).substr(iFolder.GetLength());
    if (!privateCopy) {
        // pending stays false, which marks a file that the index already holds: storing it renews
        // its row under the same name, and the destructor does not remove it.
        name = base.c_str();
        return cached.Release();
    }
    // Updates go to a private copy that replaces the file when stored.
    CFileHandle copy(CreatePending(link));
    if (!copy) return nullptr;
    char buffer[8192];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, cached.Get())) > 0)
        ok = std::fwrite(buffer, 1, n, copy.Get()) == n;
    // fread gives 0 at the end as well as on an error, so ferror has to tell them apart. The flush
    // brings out write errors still held back in the buffer.
    ok = ok && !std::ferror(cached.Get()) && std::fflush(copy.Get()) == 0;
    cached.Reset();
    if (!ok) {
        copy.Reset();
        RemoveCacheFile(Text(name));
        name = "";
        pending = false;
        return nullptr;
    }
    // The caller reads from the start. A stream opened for both also needs a reposition between
    // writing and reading.
    std::rewind(copy.Get());
    return copy.Release();
}

FILE* DBOfflineBrowser::OpenListingFile(const char* server, const char* user, const char* path)
{
    return OpenLookup(server, user, path, 0, false);
}

FILE* DBOfflineBrowser::OpenSecondListingFile(const char* server, const char* user, const char* path,
                                              bool forUpdate)
{
    return OpenLookup(server, user, path, 1, forUpdate);
}

// ---------------------------------------------------------------- storing

FILE* DBOfflineBrowser::CreatePending(int32_t link)
{
    XString& name = link == 1 ? iSecondFileName : iFileName;
    bool& pending = link == 1 ? iSecondPending : iPending;
    // Each kind has one pending file at most, so an earlier one that was not stored is removed
    // first.
    if (pending) RemoveCacheFile(Text(name));
    pending = false;
    name = "";
    if (!MakeFolder()) return nullptr;
    std::string path = PathOf(std::string(kPendingPrefix) + "XXXXXX");
    // mkostemp replaces the X characters in path itself, and creates the file readable and
    // writable for the user alone.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    CFileHandle file(::fdopen(fd, "w+"));
    if (!file) {
        ::close(fd);
        ::unlink(path.c_str());
        return nullptr;
    }
    name = path.substr(iFolder.GetLength()).c_str();
    // Set only now that the file exists under a known name: from here on the object is responsible
    // for removing it.
    pending = true;
    return file.Release();
}

FILE* DBOfflineBrowser::CreateListingFile()
{
    return CreatePending(0);
}

FILE* DBOfflineBrowser::CreateSecondListingFile()
{
    iSecondFolderId = -1;
    return CreatePending(1);
}

bool DBOfflineBrowser::StoreKind(FILE* file, int32_t link)
{
    XString& name = link == 1 ? iSecondFileName : iFileName;
    bool& pending = link == 1 ? iSecondPending : iPending;
    int32_t& folderId = link == 1 ? iSecondFolderId : iFolderId;

    CFileHandle owned(file); // closed here whatever the outcome
    bool written = true;
    off_t length = 0;
    if (owned) {
        // The bytes are synced before the file gets its final name, so the index does not come to
        // name a listing whose content is still only in memory.
        written = std::fflush(file) == 0 && !std::ferror(file) && ::fsync(::fileno(file)) == 0;
        struct stat st;
        if (written && ::fstat(::fileno(file), &st) == 0) length = st.st_size;
        // Close comes first in the expression so that it runs even after a failed write; it can
        // also report a write error of its own.
        written = owned.Close() == 0 && written;
    }
    const std::string current = Text(name);
    // Without a name no file was created or opened for this kind, so there is nothing to enter.
    if (current.empty()) return false;
    // Only a pending file is deleted. One opened from the cache still belongs to its row and
    // stays.
    auto forget = [&] {
        if (pending) RemoveCacheFile(current);
        pending = false;
        name = "";
    };
    if (!written || iKeyPath.GetLength() == 0 || !EnsureOpen()) {
        forget();
        return false;
    }

    // An empty second listing is no listing.
    const bool drop = link == 1 && length == 0;
    std::string stored = current;
    if (drop) {
        forget();
        stored.clear();
    } else if (pending) {
        // mkostemp claims a free name by creating an empty file, and rename then replaces that
        // file in one step, so no other process can take the name in between.
        std::string target = PathOf("XXXXXX");
        const int fd = ::mkostemp(target.data(), O_CLOEXEC);
        if (fd < 0) {
            forget();
            return false;
        }
        ::close(fd);
        if (::rename(PathOf(current).c_str(), target.c_str()) != 0) {
            ::unlink(target.c_str());
            forget();
            return false;
        }
        stored = target.substr(iFolder.GetLength());
        // The file no longer has its pending name. From here until the commit, fail has to remove
        // it instead of forget.
        pending = false;
        name = stored.c_str();
    }
    auto fail = [&] {
        Exec("ROLLBACK");
        // stored differs from current only when the file was renamed above. When they are equal,
        // the file is the one the old row names, and that row survives the rollback.
        if (!stored.empty() && stored != current) RemoveCacheFile(stored);
        name = "";
        return false;
    };

    if (!Exec("BEGIN IMMEDIATE")) return fail();
    // The id from the lookup saves a search. A server row created here belongs to the transaction,
    // so a rollback removes it too.
    const int32_t serverId = iServerId >= 0 ? iServerId : FindServer(iKeyServer, iKeyUser, true);
    if (serverId < 0) return fail();
    int32_t id = -1;
    std::string old;
    const bool found = FindFolderRow(serverId, link, &id, &old);
    const int64_t now = NowSeconds();
    bool ok;
    if (drop)
        ok = !found || Exec("DELETE FROM FOLDERS WHERE id = ?", {int64_t{id}});
    else if (found)
        ok = Exec("UPDATE FOLDERS SET time = ?, link = ?, file_name = ? WHERE id = ?",
                  {now, int64_t{link}, stored, int64_t{id}});
    else {
        ok = Exec("INSERT INTO FOLDERS(server_id, path, time, link, file_name) VALUES(?, ?, ?, ?, ?)",
                  {int64_t{serverId}, Text(iKeyPath), now, int64_t{link}, stored});
        id = static_cast<int32_t>(sqlite3_last_insert_rowid(iDb));
    }
    if (!ok || !Exec("COMMIT")) return fail();

    // Deleted only after the commit, since a rollback would otherwise leave a row naming a missing
    // file. A listing stored again under its own name has old equal to stored and is kept.
    if (found && old != stored) RemoveCacheFile(old);
    iServerId = serverId;
    folderId = drop ? -1 : id;
    return true;
}

bool DBOfflineBrowser::StoreListing(FILE* file)
{
    return StoreKind(file, 0);
}

bool DBOfflineBrowser::StoreSecondListing(FILE* file)
{
    return StoreKind(file, 1);
}

// ---------------------------------------------------------------- removing

void DBOfflineBrowser::DropKind(int32_t link)
{
    const int32_t serverId = FindServer(iKeyServer, iKeyUser, false);
    if (serverId < 0) return;
    const std::string path = Text(iKeyPath);
    std::vector<std::string> files;
    if (!Exec("BEGIN IMMEDIATE")) return;
    // The names are collected before the DELETE, which takes away the rows that hold them. Both
    // forms of the path are covered, as in FindFolderRow.
    bool ok =
        Prepare("SELECT file_name FROM FOLDERS WHERE server_id = ? AND (path = ? OR path = ?) AND link = ?",
                {int64_t{serverId}, path, SlashedPath(path), int64_t{link}});
    int row = -1;
    while (ok && (row = Step()) == 1)
        files.push_back(ColumnText(0));
    // row is 0 only when the query ran to its end. Deleting after an incomplete read would leave
    // files that no row names.
    ok = ok && row == 0 &&
         Exec("DELETE FROM FOLDERS WHERE server_id = ? AND (path = ? OR path = ?) AND link = ?",
              {int64_t{serverId}, path, SlashedPath(path), int64_t{link}}) &&
         Exec("COMMIT");
    if (!ok) {
        Exec("ROLLBACK");
        return;
    }
    for (const std::string& f : files)
        RemoveCacheFile(f);
}

void DBOfflineBrowser::RemoveFolder(FILE* file)
{
    // Closes the caller's file first; after this call the caller must not use it again.
    CFileHandle(file).Reset();
    if (iPending) RemoveCacheFile(Text(iFileName));
    iPending = false;
    iFileName = "";
    iFolderId = -1;
    if (iKeyPath.GetLength() == 0 || !EnsureOpen()) return;
    DropKind(0);
    DropKind(1);
    // A second listing still being written keeps its name and flag, so that it can be stored
    // afterwards.
    if (!iSecondPending) {
        iSecondFileName = "";
        iSecondFolderId = -1;
    }
}

bool DBOfflineBrowser::RemoveFolders(const char* server, const char* user, const char* path)
{
    if (server == nullptr || *server == 0 || user == nullptr || *user == 0) return false;
    if (!EnsureOpen()) return false;
    const std::string folder = KeyPath(path);
    const std::string s = server, u = user;
    // A null or empty path means every folder of the account; "/" means the root alone.
    const bool onePath = !folder.empty();
    std::vector<std::string> files;
    if (!Exec("BEGIN IMMEDIATE")) return false;
    // Protocol and port are not compared, so the rows of all endpoints with this server and user
    // are included.
    bool ok =
        onePath ? Prepare("SELECT file_name FROM FOLDERS WHERE server_id IN "
                          "(SELECT id FROM SERVERS WHERE server = ? AND user = ?) AND (path = ? OR path = ?)",
                          {s, u, folder, SlashedPath(folder)})
                : Prepare("SELECT file_name FROM FOLDERS WHERE server_id IN "
                          "(SELECT id FROM SERVERS WHERE server = ? AND user = ?)",
                          {s, u});
    int row = -1;
    while (ok && (row = Step()) == 1)
        files.push_back(ColumnText(0));
    ok = ok && row == 0 &&
         (onePath ? Exec("DELETE FROM FOLDERS WHERE server_id IN "
                         "(SELECT id FROM SERVERS WHERE server = ? AND user = ?) AND (path = ? OR path = ?)",
                         {s, u, folder, SlashedPath(folder)})
                  : Exec("DELETE FROM FOLDERS WHERE server_id IN "
                         "(SELECT id FROM SERVERS WHERE server = ? AND user = ?)",
                         {s, u})) &&
         Exec("COMMIT");
    if (!ok) {
        Exec("ROLLBACK");
        return false;
    }
    for (const std::string& f : files)
        RemoveCacheFile(f);
    // The remembered ids may belong to rows just deleted. They are dropped for any path of the
    // same account, without checking which row was hit.
    if (Text(iKeyServer) == server && Text(iKeyUser) == user) {
        iFolderId = -1;
        iSecondFolderId = -1;
    }
    return true;
}

bool DBOfflineBrowser::RemoveExpired(bool shortLimit)
{
    if (!EnsureOpen()) return false;
    // With the short limit and a current time of 1000000 the cutoff is 856000: a row from 855999
    // is removed, one from 856000 stays.
    const int64_t cutoff = NowSeconds() - (shortLimit ? kShortLimit : kLongLimit);
    std::vector<std::string> files;
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool ok = Prepare("SELECT file_name FROM FOLDERS WHERE time < ?", {cutoff});
    int row = -1;
    while (ok && (row = Step()) == 1)
        files.push_back(ColumnText(0));
    // Both statements use the same cutoff value, so the rows deleted are the ones whose files were
    // collected.
    ok = ok && row == 0 && Exec("DELETE FROM FOLDERS WHERE time < ?", {cutoff}) && Exec("COMMIT");
    if (!ok) {
        Exec("ROLLBACK");
        return false;
    }
    for (const std::string& f : files)
        RemoveCacheFile(f);
    // Either remembered row may have been among the expired ones.
    iFolderId = -1;
    iSecondFolderId = -1;
    return true;
}

// ---------------------------------------------------------------- listing-file lines

bool DBOfflineBrowser::FormatListingLine(const FileInfoClass& entry, std::string& line)
{
    if (entry.iName.GetLength() == 0) return false;
    // A line holds name, owner, time, size and attributes, with a backtick before each field and
    // one after the last.
    line.assign(1, '`');
    AppendEscaped(line, entry.iName.Value);
    line += '`';
    // A blank stands for a missing owner: ParseListingLine skips empty fields and would otherwise
    // count four instead of five.
    AppendEscaped(line, entry.iUser.GetLength() > 0 ? entry.iUser.Get() : " ");
    line += '`';
    line += std::to_string(UTCDateTimeAsUInt64(entry.iTime));
    line += '`';
    line += std::to_string(entry.iSize);
    line += '`';
    line += std::to_string(entry.iAttrib);
    line += "`\n";
    // A longer line is refused because ReadListingLine would reject it. The caller must not write
    // the line after a false.
    return line.size() <= kMaxLineBytes;
}

bool DBOfflineBrowser::ParseListingLine(const std::string& line, FileInfoClass& entry, SharedTextPool* texts)
{
    std::string_view rest(line);
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    // Fields between the separators; empty ones are skipped.
    std::vector<std::string_view> fields;
    while (!rest.empty()) {
        const size_t at = rest.find('`');
        // Without a further separator, at is npos and substr takes all that is left.
        const std::string_view field = rest.substr(0, at);
        if (!field.empty()) fields.push_back(field);
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    if (fields.size() != 5) return false;
    std::string name, owner;
    uint64_t time = 0, size = 0, attrib = 0;
    // Every field is parsed before entry.Set, so a refused line leaves entry unchanged.
    if (!Unescape(fields[0], name) || !Unescape(fields[1], owner) || name.empty() || owner.empty() ||
        !ParseUnsigned(fields[2], UINT64_MAX, time) || !ParseUnsigned(fields[3], UINT64_MAX, size) ||
        !ParseUnsigned(fields[4], UINT32_MAX, attrib))
        return false;
    const UTCDateTime when = UTCDateTimeFromUInt64(time);
    entry.Set(nullptr, name.c_str(), size, static_cast<uint32_t>(attrib), &when,
              texts ? texts->Get(owner) : SharedText(owner), " ", nullptr);
    return true;
}

// Gives 1 for a full line, without its newline, 0 at a clean end of the file and -1 for a read
// error, a line that is too long or one without its newline.
int DBOfflineBrowser::ReadListingLine(FILE* file, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n') return 1;
        line += static_cast<char>(c);
        // The newline counts towards the limit, so at most 16382 characters may come before it.
        if (line.size() >= kMaxLineBytes) return -1;
    }
    if (std::ferror(file)) return -1;
    // Text left over without a newline means that the file was cut off, so it is an error and not
    // a last line.
    return line.empty() ? 0 : -1;
}
