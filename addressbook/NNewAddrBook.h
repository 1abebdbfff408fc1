#pragma once
// The address book's store: groups, servers and their favourite folders in
// the SQLite file "Bookmark" of the application-support folder. Every change
// is written at once, in its own transaction. Passwords and proxy texts of
// servers live in the secret store; the store keeps "mokt.secret|<id>"
// references in their place (SSH key references "mokt.ssh_key|<n>" stay as
// they are). A store whose servers still hold scrambled secrets is migrated
// when it is opened.
//
//     NNewAddrBook book({folder, &secrets});
//     book.Open();
//     book.PrepareDB();                       // the fixed groups
//     auto my = book.GetEntryFromTable(AB_GROUP_MY_SERVERS);
//     NServerNode s; s.address = "ftp.example.test";
//     ABObjectID id = book.InsertServer(s, my->id);
//     book.SetPass(id, "secret");
//     CServerInfo info = book.CServerInfoOfOryginal(id);
//
// Main thread only, like the windows that use it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AddrBookModel.h"
#include "CServerInfo.h"
#include "SqliteDb.h"

namespace tarvo::foundation {
class SecretStore;
}

class NNewAddrBook {
public:
    struct Options {
        std::string folder;                                // empty: the application-support folder
        tarvo::foundation::SecretStore* secrets = nullptr; // empty: the program's store
        // Another store, only read: storePath names its file; nothing is
        // created, migrated or written.
        bool readOnly = false;
        std::string storePath = {};
    };
    inline static constexpr const char* kFileName = "Bookmark";
    inline static constexpr const char* kSecretService = "Tarvo FTP address book";

    NNewAddrBook() : NNewAddrBook(Options{}) {}
    explicit NNewAddrBook(Options options);
    ~NNewAddrBook();

    // Opens or creates the store and migrates secrets still kept in it.
    bool Open();
    bool ReadOnly() const { return iOptions.readOnly; }
    const Options& GetOptions() const { return iOptions; }
    // The copy of the store taken consistently into path (a new file).
    bool BackupTo(const std::string& path);
    bool IsOpen() const { return iDb.IsOpen(); }
    const std::string& LastError() const { return iError; }
    std::string StorePath() const;
    bool iDBExists = false; // the store file existed when it was opened

    // Creates the missing fixed groups; true when it created any.
    bool PrepareDB();
    // Changes are written as they happen: nothing is pending here.
    void Save() {}
    void ReleaseDB() { iDb.Close(); }
    // Called on every change of a group, server or path (inside the write:
    // the hook only notes it and must not use the store).
    void SetChangeHook(std::function<void()> hook) { iDb.OnRowChange(std::move(hook)); }

    // Object ids and their URI texts.
    static std::string URIForObjectID(ABObjectID id);
    static ABObjectID ObjectIDForURI(const std::string& uri);

    // Lookups.
    std::optional<NServerNode> GetEntryForObjectID(ABObjectID id);
    std::optional<NServerNode> GetEntryForObjectURL(const std::string& uri);
    std::optional<NGroupNode> GetGroupForObjectID(ABObjectID id);
    std::optional<NGroupNode> GetEntryFromTable(int sortIndex);
    std::vector<NGroupNode> Groups();
    std::optional<NServerNode> GetOryginalOf(const NServerNode& entry);
    CServerInfo CServerInfoOfOryginal(ABObjectID id);
    std::optional<NServerNode> GetServer(const NServerNode& server, ABObjectID group);
    std::vector<NServerNode> GetServersFromGroup(ABObjectID group);
    std::vector<NPathNode> GetPathsOf(ABObjectID server);
    bool LoadServer(CServerInfo* info, const std::string& name);
    std::vector<std::string> AllServerNames();
    std::vector<ABObjectID> AllServerIds();

    // The engine record of an entry (its passwords stay references).
    CServerInfo ServerInfoOf(const NServerNode& entry);

    // Changes.
    ABObjectID NewGroupWithName(const std::string& name) { return InsertGroup(name, AB_GROUP_USER); }
    ABObjectID NewBatchWithName(const std::string& name) { return InsertGroup(name, AB_GROUP_BATCH); }
    bool RenameGroup(ABObjectID group, const std::string& name);
    // Into a user group only (sortIndex 40 and above); 0 otherwise. The
    // entry's password and proxy text are set with SetPass and SetProxyVal.
    ABObjectID InsertServer(NServerNode server, ABObjectID group);
    // A new entry of the quick-connect group (its password and proxy text
    // are set with SetPass and SetProxyVal); 0 on failure.
    ABObjectID InsertQuickConnectEntry(NServerNode server);
    // Writes every value but the password and the proxy text.
    bool UpdateServer(const NServerNode& server);
    // A Path child of a server; type "D" folder, "L" link, "F" file.
    ABObjectID AddPath(ABObjectID server, const std::string& path, const std::string& name,
                       const std::string& type = "D");
    // A server with its paths and secrets, or a deletable group with its members.
    bool RemoveEntry(ABObjectID id);
    // The secret goes to the secret store; the entry keeps its reference.
    bool SetPass(ABObjectID server, const std::string& text);
    std::string Password(ABObjectID server); // the text itself, or an SSH key reference
    bool SetProxyVal(ABObjectID server, const std::string& text);
    std::string ProxyVal(ABObjectID server);

    ABObjectID InsertCopyWithParent(ABObjectID entry, ABObjectID parent);
    void StoreRecentConnection(ABObjectID server);
    // "name.N" with the first N that no server of the group is named; empty without a group.
    std::string NextUniqueNameFrom(const std::string& name, ABObjectID group);
    ABObjectID DuplicateServer(ABObjectID server, ABObjectID group);

private:
    ABObjectID InsertGroup(const std::string& name, int sortIndex);
    ABObjectID WriteNewServer(const NServerNode& server, ABObjectID parent);
    std::vector<NServerNode> Servers(const char* where, const std::vector<SqlValue>& values);
    bool StoreSecret(ABObjectID server, const char* column, const char* what, const std::string& text);
    std::string ReadSecret(ABObjectID server, const char* column);
    void ForgetSecrets(ABObjectID server);
    std::string SecretAccount(ABObjectID server, const char* what) const;
    bool MigrateSecrets();
    bool OpenReadOnly();
    tarvo::foundation::SecretStore& Secrets();

    Options iOptions;
    SqliteDb iDb;
    std::string iError;
    std::string iStoreId;
};
