#pragma once
// DBOfflineBrowser: the offline listing cache of one client.
//
// The index lives in the SQLite database "offline.Index" inside the cache
// folder, with two tables:
//   SERVERS(id, server, user, protocol, port): one row per server, user
//     name, protocol number and port (port 0: the protocol's default);
//   FOLDERS(id, server_id, path, time, link, file_name): one row per cached
//     listing: the folder path (no trailing "/" but for the root), the time it
//     was stored (seconds since 1970), the kind (0 the folder's listing, 1 its
//     second listing) and the name of the listing file in the cache folder.
// No secret is ever stored: a server is known by its address and user name.
//
// Listing files get generated names (a remote name never becomes part of a
// local path) and are stored all or nothing: a new listing is written into a
// private temporary file, which StoreListing renames into place and records
// in one transaction; RemoveFolder throws it away instead. A listing is
// stored only when the caller knows it is complete.
//
// The cache folder is "<caches>/Tarvo FTP/Offline" (mode 0700), or with the
// temporary flag a new private folder "moktXXXXXX" inside it, removed with
// its content by the destructor. Every statement binds its values; no text is
// ever pasted into SQL. Errors are never reported to the user: a cache that
// cannot be used just leaves listings uncached.
//
// One instance is used by one thread at a time; several instances (each with
// its own connection) may share the database file.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <variant>

#include "XString.h"

struct sqlite3;
struct sqlite3_stmt;
class FileInfoClass;
class SharedTextPool;

// A value bound to a statement parameter: an integer or a text (any bytes).
using DBValue = std::variant<int64_t, std::string>;

class DBOfflineBrowser {
public:
    // Strings empty, ids -1, no database yet.
    explicit DBOfflineBrowser(bool temporary);
    // Closes the database; a temporary cache folder goes with its content.
    ~DBOfflineBrowser();
    DBOfflineBrowser(const DBOfflineBrowser&) = delete;
    DBOfflineBrowser& operator=(const DBOfflineBrowser&) = delete;

    // (Re)opens the database (making the cache folder when needed) and makes
    // the tables. Always true: a database that cannot be opened leaves iDb
    // absent, and every later operation opens again or does nothing.
    bool Open();

    // The protocol number (EServerProtocol) and port that, with the server
    // and user names, tell the cached servers apart. Port 0 means the
    // protocol's default. Until set: protocol -1, port 0.
    void SetEndpoint(int32_t protocol, int32_t port);

    // The cached listing of that folder opened for reading, or null (no
    // listing, or its file is missing). The caller closes it, or hands it to
    // RemoveFolder.
    FILE* OpenListingFile(const char* server, const char* user, const char* path);
    // Remembers the key (server, user, path without trailing "/") for the
    // next store, and returns the full path of the cached file of that kind
    // (0 listing, 1 second listing), or "".
    XString LookupListingFile(const char* server, const char* user, const char* path, int32_t link);
    // A new empty listing file (private, temporary) opened for reading and
    // writing, or null; StoreListing makes it the listing of the folder of
    // the last lookup.
    FILE* CreateListingFile();
    // Closes the file and records it as the listing of the folder of the last
    // lookup, replacing the one before. All or nothing: on any failure
    // (write error, no key, database) nothing changes and false results.
    bool StoreListing(FILE* file);
    // Closes the file (null allowed) and drops the folder's listing and
    // second listing, their rows and files (a pending new file too).
    void RemoveFolder(FILE* file);
    // Drops the cached folders of a server and user (of every protocol and
    // port, since they may show the same files), or only those of one folder
    // when path is not empty. False when server or user is empty.
    bool RemoveFolders(const char* server, const char* user, const char* path);
    // Drops every listing stored more than 40 hours (shortLimit) or 400 hours
    // ago, rows and files. False when the database cannot be used.
    bool RemoveExpired(bool shortLimit);

    // The second listing (link 1) of a folder, opened for reading; with
    // forUpdate a private copy opened "r+" that StoreSecondListing puts in
    // place of the old file.
    FILE* OpenSecondListingFile(const char* server, const char* user, const char* path, bool forUpdate);
    FILE* CreateSecondListingFile();
    // As StoreListing, for link 1; an empty file drops the second listing.
    bool StoreSecondListing(FILE* file);

    // ---- database helpers (values bound to the "?" parameters in order) ----
    // Runs a statement to its end; busy or locked: waits 500 ms and tries
    // again, at most 3 attempts. True when it succeeded.
    bool Exec(const char* statement, std::initializer_list<DBValue> values = {});
    // Finalises the current statement and prepares the new one with its
    // values bound; false on failure (no current statement then).
    bool Prepare(const char* statement, std::initializer_list<DBValue> values = {});
    // Steps the current statement: 1 a row, 0 the end (finalised), -1 a
    // failure (finalised). Busy or locked: waits 1 s, at most 3 attempts.
    int Step();
    // Prepare and one step; true when a row came (its columns stay readable).
    bool QueryOne(const char* statement, std::initializer_list<DBValue> values = {});
    // Columns of the current row.
    int64_t ColumnInt(int column) const;
    std::string ColumnText(int column) const;

    // ---- listing-file lines ----
    // One line per entry: "`name`owner`time`size`attributes`\n". Name and
    // owner carry any bytes: '\\', '`', and bytes below 0x20 or 0x7F are
    // written as "\xHH"; a missing owner is " ". Time is the 8-byte entry
    // time as one little-endian number. A line holds at most 16383 bytes.
    // False (line undefined) when the entry has no name or the line would
    // be longer.
    static bool FormatListingLine(const FileInfoClass& entry, std::string& line);
    // The entry of one line (with or without its "\n"): name, owner (as
    // user; group " "), time, size and attribute bits; the owner text from
    // texts when given. False when the line is not in the form above.
    static bool ParseListingLine(const std::string& line, FileInfoClass& entry,
                                 SharedTextPool* texts = nullptr);
    // Reads the next line of a listing file into line (without the "\n").
    // 1 a line, 0 the end of the file, -1 a broken file (read error, line too
    // long, or a last line without its "\n").
    static int ReadListingLine(FILE* file, std::string& line);

    const XString& GetFolder() const { return iFolder; }

private:
    // Opens the database when needed; true when it is open.
    bool EnsureOpen();
    bool MakeFolder();
    bool MakeTables();
    void Close();
    void Finalize();
    // The server row of the key, found or (with create) made; -1 when none.
    int32_t FindServer(const XString& server, const XString& user, bool create);
    // The id and file of the folder row of the current key and kind.
    bool FindFolderRow(int32_t serverId, int32_t link, int32_t* id, std::string* fileName);
    void RememberKey(const char* server, const char* user, const char* path);
    // The lookup of that kind with its file opened for reading, or a private
    // copy of it (privateCopy) pending like a new file.
    FILE* OpenLookup(const char* server, const char* user, const char* path, int32_t link, bool privateCopy);
    FILE* CreatePending(int32_t link);
    bool StoreKind(FILE* file, int32_t link);
    // Deletes the row of the current key and kind and its file.
    void DropKind(int32_t link);
    // Removes a listing file of the cache folder (a generated name only).
    void RemoveCacheFile(const std::string& name);
    std::string PathOf(const std::string& name) const;

public:
    sqlite3* iDb = nullptr;             // opened on first need
    sqlite3_stmt* iStatement = nullptr; // the statement being stepped
    XString iFolder{""};                // cache folder path ending with "/"
    XString iFileName{""};              // current listing file (link 0)
    XString iSecondFileName{""};        // current second listing file (link 1)
    int32_t iServerId = -1;
    int32_t iFolderId = -1;
    int32_t iSecondFolderId = -1;
    XString iKeyServer{""}; // server name of the last lookup
    XString iKeyUser{""};   // user name of the last lookup
    XString iKeyPath{""};   // folder path of the last lookup, trailing "/" removed
    bool iTemporary = false;

private:
    // The current files of each kind are new, not yet stored files.
    bool iPending = false;
    bool iSecondPending = false;
    int32_t iProtocol = -1;
    int32_t iPort = 0;
};
