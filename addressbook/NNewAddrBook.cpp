/*
 * Keeps groups, servers and their path shortcuts as rows of one SQLite table, and passwords in a
 * secret store that the rows refer to. Open must succeed first: it settles the store's id, which
 * is part of each secret's account name, and then moves passwords still held in rows. Most lookups
 * of servers go through Servers and ServerFromRow, and new server rows through WriteNewServer,
 * which relies on its callers to deal with secrets. StoreSecret and ReadSecret are the two ends of
 * the path for passwords and proxy values.
 */
#include "NNewAddrBook.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <random>
#include <memory>

#include "Clock.h"
#include "Localization.h"
#include "NPasswordTransformer.h"
#include "SecretStore.h"
#include "XdgFolders.h"

using tarvo::foundation::SecretStore;

namespace {

// The kind column tells the rows apart: 0 is a group, 1 a server, 2 a path. A server's parent is
// its group and a path's parent its server; the cascade ties their removal to that of the parent
// row, provided foreign keys are enforced on the connection. IF NOT EXISTS leaves an existing
// table as it is, so a column added here does not reach older stores.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS TreeNode("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL, name TEXT, date REAL,"
    " parent INTEGER REFERENCES TreeNode(id) ON DELETE CASCADE,"
    " isExpanded INTEGER DEFAULT 0, isSpecialGroup INTEGER DEFAULT 0, isEditable INTEGER DEFAULT 1,"
    " sortIndex INTEGER, path TEXT, type TEXT,"
    " address TEXT, user TEXT, password BLOB, rfolder TEXT, lfolder TEXT, protocol INTEGER,"
    " passive INTEGER, proxy INTEGER, proxySet INTEGER, proxyVal BLOB, protC INTEGER, keepAlive INTEGER,"
    " keepAliveVal INTEGER, convertNN INTEGER, chmod INTEGER, chmodVal INTEGER, osType INTEGER, http TEXT,"
    " encoding INTEGER, getFilePath TEXT)";

// The order is a contract: ServerFromRow reads these columns by position, 0 to 23, and
// ServerValues supplies the same ones without id. A new column has to be added in all these places
// and in the INSERT of WriteNewServer.
constexpr const char* kServerColumns =
    "id, name, date, parent, address, user, password, rfolder, lfolder, protocol, passive, proxy, proxySet,"
    " proxyVal, protC, keepAlive, keepAliveVal, convertNN, chmod, chmodVal, osType, http, encoding, "
    "getFilePath";

constexpr const char* kURIPrefix = "x-tarvo-ab://Bookmark/TreeNode/p";

// When localised is set, name is a key for PLocalization; otherwise it is stored as it stands.
struct FixedGroup {
    int sortIndex;
    const char* name;
    bool localised;
    bool special;
};
// PrepareDB makes sure that each of these groups exists. They are recognised by sortIndex, so the
// names may differ from store to store.
constexpr FixedGroup kFixedGroups[] = {
    {AB_GROUP_LOCAL_NET, "LocalNet", true, true},          {AB_GROUP_BONJOUR, "Bonjour", false, true},
    {AB_GROUP_RECENT, "RecentConn", true, false},          {AB_GROUP_QUICK_CONNECT, "MBtnQCon", true, false},
    {AB_GROUP_LOCAL_FAVORITES, "LocalFavors", true, true}, {AB_GROUP_SEPARATOR, "-wenx-sep-", false, true},
    {AB_GROUP_MY_SERVERS, "MyServers", true, false},
};

// Goes through the current Clock, so that stored dates follow a replaced clock too.
double Now()
{
    return tarvo::foundation::Clock::Current().Now();
}

NServerNode ServerFromRow(const SqlRow& r)
{
    NServerNode s;
    s.id = r[0].AsInt();
    s.name = r[1].AsText();
    s.date = r[2].AsReal();
    s.parent = r[3].AsInt();
    s.address = r[4].AsText();
    s.user = r[5].AsText();
    s.password = r[6].AsText();
    s.rfolder = r[7].AsText();
    s.lfolder = r[8].AsText();
    s.protocol = static_cast<int>(r[9].AsInt());
    s.passive = r[10].AsInt() != 0;
    s.proxy = static_cast<int>(r[11].AsInt());
    s.proxySet = r[12].AsInt() != 0;
    s.proxyVal = r[13].AsText();
    s.protC = r[14].AsInt() != 0;
    s.keepAlive = r[15].AsInt() != 0;
    s.keepAliveVal = static_cast<int>(r[16].AsInt());
    s.convertNN = r[17].AsInt() != 0;
    s.chmod = r[18].AsInt() != 0;
    s.chmodVal = static_cast<int>(r[19].AsInt());
    s.osType = static_cast<int>(r[20].AsInt());
    s.http = r[21].AsText();
    // An entry stored without an encoding has the default one (UTF-8).
    if (r[22].kind != SqlValue::kNull) s.encoding = r[22].AsInt();
    s.getFilePath = r[23].AsText();
    return s;
}

// The values of every column but id, in the order of kServerColumns.
std::vector<SqlValue> ServerValues(const NServerNode& s, ABObjectID parent)
{
    return {SqlValue::Text(s.name),        SqlValue::Real(s.date),       SqlValue::Int(parent),
            SqlValue::Text(s.address),     SqlValue::Text(s.user),       SqlValue::Blob(s.password),
            SqlValue::Text(s.rfolder),     SqlValue::Text(s.lfolder),    SqlValue::Int(s.protocol),
            SqlValue::Int(s.passive),      SqlValue::Int(s.proxy),       SqlValue::Int(s.proxySet),
            SqlValue::Blob(s.proxyVal),    SqlValue::Int(s.protC),       SqlValue::Int(s.keepAlive),
            SqlValue::Int(s.keepAliveVal), SqlValue::Int(s.convertNN),   SqlValue::Int(s.chmod),
            SqlValue::Int(s.chmodVal),     SqlValue::Int(s.osType),      SqlValue::Text(s.http),
            SqlValue::Int(s.encoding),     SqlValue::Text(s.getFilePath)};
}

// Positions follow kGroupColumns below; the two must change together.
NGroupNode GroupFromRow(const SqlRow& r)
{
    NGroupNode g;
    g.id = r[0].AsInt();
    g.name = r[1].AsText();
    g.date = r[2].AsReal();
    g.isExpanded = r[3].AsInt() != 0;
    g.isSpecialGroup = r[4].AsInt() != 0;
    g.isEditable = r[5].AsInt() != 0;
    g.sortIndex = static_cast<int>(r[6].AsInt());
    return g;
}
constexpr const char* kGroupColumns = "id, name, date, isExpanded, isSpecialGroup, isEditable, sortIndex";

// ASCII text, or empty when it holds anything else.
const char* Ascii(const std::string& text)
{
    // A single byte of 0x80 or above empties the whole result, so "müller" in UTF-8 gives "" and
    // not "mller". The loop variable is unsigned because a plain char may be negative there. The
    // returned pointer points into text and is valid only as long as that string.
    for (unsigned char c : text)
        if (c >= 0x80) return "";
    return text.c_str();
}

// True for texts that may stay in a row: nothing, a reference to the secret store, or an SSH key
// entry. Anything else is a secret in itself, which InsertServer clears and MigrateSecrets moves
// out.
bool IsKeptAsIs(const std::string& text)
{
    return text.empty() || SecretStore::IsReference(text) || NSshKeyPassword::PasswordIsSshKey(text);
}

} // namespace

NNewAddrBook::NNewAddrBook(Options options) : iOptions(std::move(options)) {}

NNewAddrBook::~NNewAddrBook() = default;

SecretStore& NNewAddrBook::Secrets()
{
    return iOptions.secrets ? *iOptions.secrets : SecretStore::Shared();
}

// An explicit storePath wins over a folder, and a folder wins over the product's data folder;
// kFileName is added only in the last two cases.
std::string NNewAddrBook::StorePath() const
{
    if (!iOptions.storePath.empty()) return iOptions.storePath;
    std::string folder =
        iOptions.folder.empty() ? tarvo::foundation::XdgFolders::ProductDataFolder() : iOptions.folder;
    return folder + "/" + kFileName;
}

// Unlike Open, this creates no file or table, leaves the file mode alone and moves no secrets.
bool NNewAddrBook::OpenReadOnly()
{
    if (!iDb.OpenReadOnly(StorePath())) {
        iError = "The address book cannot be opened: " + iDb.LastError();
        return false;
    }
    // Its tables must be the ones this program reads.
    bool ok = false;
    // LIMIT 0 reads no row but still makes SQLite resolve each column name, so a foreign database
    // or one lacking a column is refused here.
    iDb.Query(
        (std::string("SELECT ") + kServerColumns + ", path, type, sortIndex FROM TreeNode LIMIT 0").c_str(),
        {}, &ok);
    if (!ok) {
        iError = "The file is not an address book: " + iDb.LastError();
        iDb.Close();
        return false;
    }
    // A store without an id still opens; only iStoreId is then left as it was.
    auto rows = iDb.Query("SELECT value FROM Meta WHERE key = 'storeId'");
    if (!rows.empty()) iStoreId = rows[0][0].AsText();
    iDBExists = true;
    return true;
}

bool NNewAddrBook::BackupTo(const std::string& path)
{
    // VACUUM INTO writes a compact copy of the database and fails when the target is an existing
    // file with content.
    return iDb.IsOpen() && iDb.Exec("VACUUM INTO ?", {SqlValue::Text(path)});
}

bool NNewAddrBook::Open()
{
    if (iOptions.readOnly) return OpenReadOnly();
    std::string path = StorePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Asked before iDb.Open, which may create the file; afterwards a new store could not be told
    // from an old one.
    iDBExists = std::filesystem::exists(path, ec);
    if (!iDb.Open(path) || !iDb.Exec(kSchema)) {
        iError = "The address book cannot be opened: " + iDb.LastError();
        iDb.Close();
        return false;
    }
    ::chmod(path.c_str(), 0600);
    // The store's own id keeps the secrets of two stores apart.
    iDb.Exec("CREATE TABLE IF NOT EXISTS Meta(key TEXT PRIMARY KEY, value TEXT)");
    // The id is written once and then reused for the life of the store. With a different id, the
    // account names would no longer match the secrets already stored.
    auto rows = iDb.Query("SELECT value FROM Meta WHERE key = 'storeId'");
    if (!rows.empty()) {
        iStoreId = rows[0][0].AsText();
    } else {
        std::random_device random;
        // Four numbers of 8 hex digits make 32 characters, and the closing NUL makes 33.
        char text[33];
        std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
        iStoreId = text;
        iDb.Exec("INSERT INTO Meta(key, value) VALUES('storeId', ?)", {SqlValue::Text(iStoreId)});
    }
    // Comes last, because StoreSecret builds its account names from iStoreId.
    return MigrateSecrets();
}

// Adds only the fixed groups that are missing, so it can be called on each start; true means that
// at least one was added. They are stored with isEditable 0, which makes RenameGroup refuse them.
bool NNewAddrBook::PrepareDB()
{
    bool created = false;
    for (const FixedGroup& f : kFixedGroups) {
        if (GetEntryFromTable(f.sortIndex)) continue;
        std::string name = f.localised ? PLocalization::LookupUTF8(f.name) : f.name;
        created |= iDb.Exec("INSERT INTO TreeNode(kind, name, date, isSpecialGroup, isEditable, sortIndex)"
                            " VALUES(0, ?, ?, ?, 0, ?)",
                            {SqlValue::Text(name), SqlValue::Real(Now()), SqlValue::Int(f.special),
                             SqlValue::Int(f.sortIndex)});
    }
    return created;
}

std::string NNewAddrBook::URIForObjectID(ABObjectID id)
{
    return kURIPrefix + std::to_string(id);
}

ABObjectID NNewAddrBook::ObjectIDForURI(const std::string& uri)
{
    std::string prefix = kURIPrefix;
    // A foreign prefix or a missing number gives 0, which stands for no object throughout this
    // class.
    if (uri.compare(0, prefix.size(), prefix) != 0 || uri.size() == prefix.size()) return 0;
    char* end = nullptr;
    long long id = std::strtoll(uri.c_str() + prefix.size(), &end, 10);
    // The number must run to the end of the text and be positive: "p12" gives 12, while "p12x",
    // "p0" and "p-3" give 0.
    return end && *end == '\0' && id > 0 ? id : 0;
}

// The condition is pasted into the statement, so it must be fixed text from this code, with all
// outside values passed through the placeholders. The brackets keep an OR inside it from escaping
// the kind test. Ordering by id means that callers taking the first hit get the entry with the
// lowest id.
std::vector<NServerNode> NNewAddrBook::Servers(const char* where, const std::vector<SqlValue>& values)
{
    std::string sql = std::string("SELECT ") + kServerColumns + " FROM TreeNode WHERE kind = 1 AND (" +
                      where + ") ORDER BY id";
    std::vector<NServerNode> out;
    for (const SqlRow& r : iDb.Query(sql.c_str(), values))
        out.push_back(ServerFromRow(r));
    return out;
}

// Finds servers only; the id of a group or a path gives nothing, which other methods use as their
// check of the kind.
std::optional<NServerNode> NNewAddrBook::GetEntryForObjectID(ABObjectID id)
{
    auto found = Servers("id = ?", {SqlValue::Int(id)});
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<NServerNode> NNewAddrBook::GetEntryForObjectURL(const std::string& uri)
{
    ABObjectID id = ObjectIDForURI(uri);
    return id ? GetEntryForObjectID(id) : std::nullopt;
}

std::optional<NGroupNode> NNewAddrBook::GetGroupForObjectID(ABObjectID id)
{
    std::string sql = std::string("SELECT ") + kGroupColumns + " FROM TreeNode WHERE kind = 0 AND id = ?";
    auto rows = iDb.Query(sql.c_str(), {SqlValue::Int(id)});
    if (rows.empty()) return std::nullopt;
    return GroupFromRow(rows.front());
}

// If several groups share a sortIndex, the one with the lowest id is taken.
std::optional<NGroupNode> NNewAddrBook::GetEntryFromTable(int sortIndex)
{
    std::string sql = std::string("SELECT ") + kGroupColumns +
                      " FROM TreeNode WHERE kind = 0 AND sortIndex = ? ORDER BY id LIMIT 1";
    auto rows = iDb.Query(sql.c_str(), {SqlValue::Int(sortIndex)});
    if (rows.empty()) return std::nullopt;
    return GroupFromRow(rows.front());
}

std::vector<NGroupNode> NNewAddrBook::Groups()
{
    std::string sql = std::string("SELECT ") + kGroupColumns +
                      " FROM TreeNode WHERE kind = 0 ORDER BY sortIndex, name COLLATE NOCASE, id";
    std::vector<NGroupNode> out;
    for (const SqlRow& r : iDb.Query(sql.c_str()))
        out.push_back(GroupFromRow(r));
    return out;
}

// Finds the entry that a listed one stands for. For a recent connection it looks in the other
// groups, first by name, address and user, then by address and user alone, so that a renamed
// original is still found. Elsewhere it searches the entry's own group and may return the entry
// itself.
std::optional<NServerNode> NNewAddrBook::GetOryginalOf(const NServerNode& entry)
{
    auto parent = GetGroupForObjectID(entry.parent);
    if (!parent) return std::nullopt;
    const SqlValue addr = SqlValue::Text(entry.address), user = SqlValue::Text(entry.user);
    const SqlValue name = SqlValue::Text(entry.DisplayName()), p = SqlValue::Int(entry.parent);
    // A stored name may be empty: it then stands for the address.
    const char* sameName = "(CASE WHEN IFNULL(name, '') = '' THEN address ELSE name END) = ?";
    std::vector<NServerNode> found;
    if (parent->sortIndex == AB_GROUP_QUICK_CONNECT) {
        found = Servers("address = ? AND user = ? AND parent = ?", {addr, user, p});
    } else if (parent->sortIndex == AB_GROUP_RECENT) {
        found = Servers((std::string(sameName) + " AND address = ? AND user = ? AND parent <> ?").c_str(),
                        {name, addr, user, p});
        if (found.empty()) found = Servers("address = ? AND user = ? AND parent <> ?", {addr, user, p});
    } else {
        found = Servers((std::string(sameName) + " AND address = ? AND user = ? AND parent = ?").c_str(),
                        {name, addr, user, p});
    }
    if (found.empty()) return std::nullopt;
    return found.front();
}

// Falls back to the entry itself when no original is found, and gives a default CServerInfo for an
// unknown id.
CServerInfo NNewAddrBook::CServerInfoOfOryginal(ABObjectID id)
{
    auto entry = GetEntryForObjectID(id);
    if (!entry) return CServerInfo();
    auto source = GetOryginalOf(*entry);
    return ServerInfoOf(source ? *source : *entry);
}

// Both sides compare the display name, so an entry with an empty name matches one whose name is
// written out as the address.
std::optional<NServerNode> NNewAddrBook::GetServer(const NServerNode& server, ABObjectID group)
{
    auto found = Servers("(CASE WHEN IFNULL(name, '') = '' THEN address ELSE name END) = ? AND address = ?"
                         " AND user = ? AND parent = ?",
                         {SqlValue::Text(server.DisplayName()), SqlValue::Text(server.address),
                          SqlValue::Text(server.user), SqlValue::Int(group)});
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<NServerNode> NNewAddrBook::GetServersFromGroup(ABObjectID group)
{
    return Servers("parent = ?", {SqlValue::Int(group)});
}

// Sorted by date, then name, so shortcuts normally appear in the order they were added.
std::vector<NPathNode> NNewAddrBook::GetPathsOf(ABObjectID server)
{
    std::vector<NPathNode> out;
    for (const SqlRow& r :
         iDb.Query("SELECT id, name, date, path, type FROM TreeNode WHERE kind = 2 AND parent = ?"
                   " ORDER BY date, name",
                   {SqlValue::Int(server)})) {
        NPathNode p;
        p.id = r[0].AsInt();
        p.name = r[1].AsText();
        p.date = r[2].AsReal();
        p.parent = server;
        p.path = r[3].AsText();
        p.type = r[4].AsText();
        out.push_back(p);
    }
    return out;
}

// Searches the display names of all groups, takes the hit with the lowest id and then goes on to
// its original. On failure info is left untouched.
bool NNewAddrBook::LoadServer(CServerInfo* info, const std::string& name)
{
    if (!info) return false;
    auto found =
        Servers("(CASE WHEN IFNULL(name, '') = '' THEN address ELSE name END) = ?", {SqlValue::Text(name)});
    if (found.empty()) return false;
    *info = CServerInfoOfOryginal(found.front().id);
    return true;
}

std::vector<ABObjectID> NNewAddrBook::AllServerIds()
{
    std::vector<ABObjectID> out;
    for (const NGroupNode& g : Groups()) {
        if (!g.IsUserGroup()) continue;
        auto servers = GetServersFromGroup(g.id);
        // Names are compared byte by byte, so "Zeta" comes before "alpha". Equal names go by date,
        // and the stable sort keeps equal dates in id order.
        std::stable_sort(servers.begin(), servers.end(), [](const NServerNode& a, const NServerNode& b) {
            return a.DisplayName() != b.DisplayName() ? a.DisplayName() < b.DisplayName() : a.date < b.date;
        });
        for (const NServerNode& s : servers)
            out.push_back(s.id);
    }
    return out;
}

std::vector<std::string> NNewAddrBook::AllServerNames()
{
    std::vector<std::string> out;
    for (ABObjectID id : AllServerIds())
        if (auto s = GetEntryForObjectID(id)) out.push_back(s->DisplayName());
    return out;
}

// Fills a CServerInfo from an entry. Address, user, password, proxy value and URL pass through
// Ascii, so one of them with any other character arrives empty, whereas names and remote paths are
// converted from UTF-8.
CServerInfo NNewAddrBook::ServerInfoOf(const NServerNode& e)
{
    CServerInfo info;
    std::string name = e.DisplayName();
    info.iName = PStringCreateWithUTF8(name);
    info.iShortName = PStringCreateWithUTF8(name);
    info.iAddr = Ascii(e.address);
    info.iUser = Ascii(e.user);
    std::string pass = NPasswordTransformer::DecodedPassword(e.password);
    info.iPass = Ascii(pass); // a reference, resolved when logging in
    info.iRemote = PStringCreateWithUTF8(e.rfolder);
    info.iLocal = e.lfolder.c_str();
    info.iLocalSet = !e.lfolder.empty();
    info.iPassive = e.passive;
    info.iUnicode = static_cast<uint32_t>(e.encoding);
    info.iPercent = e.convertNN;
    info.iKeepAlive = e.keepAlive;
    info.iKeepSec = static_cast<int16_t>(e.keepAliveVal);
    // The stored proxy number counts only while proxySet is on; otherwise 0 is passed, though the
    // row keeps the number.
    info.iFire = e.proxySet ? static_cast<uint16_t>(e.proxy) : 0;
    // Unlike the password, the proxy value of a stored entry is resolved right here. An entry with
    // id 0 has no row to read, so its own field is decoded instead.
    info.iProxy = Ascii(e.id ? ProxyVal(e.id) : NPasswordTransformer::DecodedPassword(e.proxyVal));
    info.iGetFile = PStringCreateWithUTF8(e.getFilePath);
    info.iProtocol = static_cast<int16_t>(e.protocol);
    info.iSetPerm = e.chmod;
    info.iPermVal = static_cast<uint16_t>(e.chmodVal);
    info.iProtC = e.protC;
    info.iHttpUrl = Ascii(e.http);
    info.iOSType = static_cast<int16_t>(e.osType);
    // Only a stored entry gets an object id attached, since 0 names no row.
    if (e.id) info.SetABObject(std::make_shared<ABObjectID>(e.id));
    return info;
}

// Names are not checked for duplicates, so a second group of the same name gets a row of its own.
// Returns 0 when the insert fails.
ABObjectID NNewAddrBook::InsertGroup(const std::string& name, int sortIndex)
{
    if (!iDb.Exec("INSERT INTO TreeNode(kind, name, date, isSpecialGroup, isEditable, sortIndex) VALUES(0, "
                  "?, ?, 0, 1, ?)",
                  {SqlValue::Text(name), SqlValue::Real(Now()), SqlValue::Int(sortIndex)}))
        return 0;
    return iDb.LastInsertId();
}

bool NNewAddrBook::RenameGroup(ABObjectID group, const std::string& name)
{
    auto g = GetGroupForObjectID(group);
    if (!g || !g->isEditable) return false;
    return iDb.Exec("UPDATE TreeNode SET name = ? WHERE id = ?",
                    {SqlValue::Text(name), SqlValue::Int(group)});
}

// Writes the row as given, without checking the parent or the secrets; both are the caller's duty.
// The columns, the placeholders and ServerValues must agree in number and order, with kind fixed
// at 1.
ABObjectID NNewAddrBook::WriteNewServer(const NServerNode& server, ABObjectID parent)
{
    std::string sql =
        std::string("INSERT INTO TreeNode(kind, ") +
        "name, date, parent, address, user, password, rfolder, lfolder, protocol, passive, proxy, "
        "proxySet, proxyVal, protC, keepAlive, keepAliveVal, convertNN, chmod, chmodVal, osType, http, "
        "encoding, getFilePath) VALUES(1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?)";
    if (!iDb.Exec(sql.c_str(), ServerValues(server, parent))) return 0;
    return iDb.LastInsertId();
}

// Adds a server to a user group and returns 0 for any other parent. A date of 0 becomes the
// current time. A plain password in the entry is dropped, while a reference or an SSH key stays.
ABObjectID NNewAddrBook::InsertServer(NServerNode server, ABObjectID group)
{
    auto g = GetGroupForObjectID(group);
    if (!g || !g->IsUserGroup()) return 0;
    if (server.date == 0) server.date = Now();
    // Secrets come only through SetPass and SetProxyVal.
    if (!IsKeptAsIs(NPasswordTransformer::DecodedPassword(server.password))) server.password.clear();
    if (!IsKeptAsIs(NPasswordTransformer::DecodedPassword(server.proxyVal))) server.proxyVal.clear();
    return WriteNewServer(server, group);
}

// Secrets are dropped altogether here, references included, so the caller has to set a password on
// the returned id. Each call adds a row, even for a server already listed.
ABObjectID NNewAddrBook::InsertQuickConnectEntry(NServerNode server)
{
    auto group = GetEntryFromTable(AB_GROUP_QUICK_CONNECT);
    if (!group) return 0;
    server.date = Now();
    server.password.clear();
    server.proxyVal.clear();
    return WriteNewServer(server, group->id);
}

// Password, proxy value, date and parent are left out of the update on purpose: a caller changing
// other fields cannot overwrite a secret, which has its own setters.
bool NNewAddrBook::UpdateServer(const NServerNode& s)
{
    // An UPDATE that matches no row still succeeds in SQL, so an unknown id has to be caught here
    // to give false.
    if (!GetEntryForObjectID(s.id)) return false;
    return iDb.Exec(
        "UPDATE TreeNode SET name = ?, address = ?, user = ?, rfolder = ?, lfolder = ?, protocol = ?,"
        " passive = ?, proxy = ?, proxySet = ?, protC = ?, keepAlive = ?, keepAliveVal = ?,"
        " convertNN = ?, chmod = ?, chmodVal = ?, osType = ?, http = ?, encoding = ?, getFilePath = ?"
        " WHERE id = ? AND kind = 1",
        {SqlValue::Text(s.name),        SqlValue::Text(s.address),  SqlValue::Text(s.user),
         SqlValue::Text(s.rfolder),     SqlValue::Text(s.lfolder),  SqlValue::Int(s.protocol),
         SqlValue::Int(s.passive),      SqlValue::Int(s.proxy),     SqlValue::Int(s.proxySet),
         SqlValue::Int(s.protC),        SqlValue::Int(s.keepAlive), SqlValue::Int(s.keepAliveVal),
         SqlValue::Int(s.convertNN),    SqlValue::Int(s.chmod),     SqlValue::Int(s.chmodVal),
         SqlValue::Int(s.osType),       SqlValue::Text(s.http),     SqlValue::Int(s.encoding),
         SqlValue::Text(s.getFilePath), SqlValue::Int(s.id)});
}

ABObjectID NNewAddrBook::AddPath(ABObjectID server, const std::string& path, const std::string& name,
                                 const std::string& type)
{
    // Other types are refused before anything is written; an empty name is allowed and becomes
    // "shortcut".
    if (type != "D" && type != "L" && type != "F") return 0;
    if (!GetEntryForObjectID(server)) return 0;
    if (!iDb.Exec("INSERT INTO TreeNode(kind, name, date, parent, path, type) VALUES(2, ?, ?, ?, ?, ?)",
                  {SqlValue::Text(name.empty() ? "shortcut" : name), SqlValue::Real(Now()),
                   SqlValue::Int(server), SqlValue::Text(path), SqlValue::Text(type)}))
        return 0;
    return iDb.LastInsertId();
}

bool NNewAddrBook::RemoveEntry(ABObjectID id)
{
    // The ids are gathered before the delete, because afterwards the rows no longer tell which
    // secrets belonged to the group.
    std::vector<ABObjectID> servers;
    if (auto g = GetGroupForObjectID(id)) {
        if (!g->canDelete()) return false;
        for (const NServerNode& s : GetServersFromGroup(id))
            servers.push_back(s.id);
    } else if (GetEntryForObjectID(id)) {
        servers.push_back(id);
    } else if (iDb.Query("SELECT id FROM TreeNode WHERE kind = 2 AND id = ?", {SqlValue::Int(id)}).empty()) {
        return false;
    }
    bool removed =
        iDb.Transaction([&] { return iDb.Exec("DELETE FROM TreeNode WHERE id = ?", {SqlValue::Int(id)}); });
    // Secrets go only once the row is gone; after a failed delete the entry keeps its password.
    if (removed)
        for (ABObjectID s : servers)
            ForgetSecrets(s);
    return removed;
}

// Puts text where it belongs and leaves in the row only what leads back to it: nothing for an
// empty text, the key entry for an SSH key, a reference for a password. The column name becomes
// part of the statement, so it must be one of the fixed names used in this class.
bool NNewAddrBook::StoreSecret(ABObjectID server, const char* column, const char* what,
                               const std::string& text)
{
    if (!GetEntryForObjectID(server)) return false;
    // Encoding and decoding once gives the text exactly as a later read would return it, so the
    // tests below judge that form.
    std::string trimmed = NPasswordTransformer::DecodedPassword(NPasswordTransformer::EncodedPassword(text));
    std::string account = SecretAccount(server, what);
    std::string kept;
    if (trimmed.empty()) {
        Secrets().Remove(kSecretService, account);
    } else if (NSshKeyPassword::PasswordIsSshKey(trimmed)) {
        // A password stored earlier for this server would otherwise stay behind in the secret
        // store with no row pointing to it.
        Secrets().Remove(kSecretService, account);
        kept = trimmed;
    } else {
        std::string refId;
        if (Secrets().Store(kSecretService, account, trimmed, &refId)) {
            kept = SecretStore::MakeReference(refId);
        } else if (Secrets().FileDeclined()) {
            // The person chose to keep no passwords without a keyring.
            Secrets().Remove(kSecretService, account);
        } else {
            iError = "The secret store did not take the secret.";
            // Returns before the UPDATE, so the row keeps its previous content.
            return false;
        }
    }
    std::string data = kept.empty() ? std::string() : NPasswordTransformer::EncodedPassword(kept);
    std::string sql = std::string("UPDATE TreeNode SET ") + column + " = ? WHERE id = ?";
    return iDb.Exec(sql.c_str(), {SqlValue::Blob(data), SqlValue::Int(server)});
}

// Follows a reference to the secret store and returns any other text as it is, which covers SSH
// keys and passwords not yet moved. An unknown server, an empty field and a failed lookup all give
// "".
std::string NNewAddrBook::ReadSecret(ABObjectID server, const char* column)
{
    std::string sql = std::string("SELECT ") + column + " FROM TreeNode WHERE id = ? AND kind = 1";
    auto rows = iDb.Query(sql.c_str(), {SqlValue::Int(server)});
    if (rows.empty()) return "";
    std::string text = NPasswordTransformer::DecodedPassword(rows[0][0].AsText());
    std::string id, secret;
    if (SecretStore::IdFromReference(text, id)) return Secrets().LookupById(id, secret) ? secret : "";
    return text;
}

bool NNewAddrBook::SetPass(ABObjectID server, const std::string& text)
{
    return StoreSecret(server, "password", "password", text);
}
std::string NNewAddrBook::Password(ABObjectID server)
{
    return ReadSecret(server, "password");
}
bool NNewAddrBook::SetProxyVal(ABObjectID server, const std::string& text)
{
    // The column is proxyVal but the account part is "proxy". ForgetSecrets uses the same word, so
    // a change in one place would leave secrets behind.
    return StoreSecret(server, "proxyVal", "proxy", text);
}
std::string NNewAddrBook::ProxyVal(ABObjectID server)
{
    return ReadSecret(server, "proxyVal");
}

// For store id "ab12", server 7 and "proxy" the account is "ab12/7/proxy". The form must stay
// stable, because existing secrets are removed under it.
std::string NNewAddrBook::SecretAccount(ABObjectID server, const char* what) const
{
    return iStoreId + "/" + std::to_string(server) + "/" + what;
}

// Removes by account name and not by the reference in the row, so it still works after the row has
// been deleted.
void NNewAddrBook::ForgetSecrets(ABObjectID server)
{
    Secrets().Remove(kSecretService, SecretAccount(server, "password"));
    Secrets().Remove(kSecretService, SecretAccount(server, "proxy"));
}

bool NNewAddrBook::MigrateSecrets()
{
    // An older store kept the secrets themselves, only scrambled.
    bool ok = true;
    // The condition "1" is true for each row, so servers in all groups are visited, the recent and
    // quick ones too.
    for (const NServerNode& s : Servers("1", {})) {
        struct Item {
            const char* column;
            const char* what;
            const std::string& data;
        };
        for (const Item& item :
             {Item{"password", "password", s.password}, Item{"proxyVal", "proxy", s.proxyVal}}) {
            std::string text = NPasswordTransformer::DecodedPassword(item.data);
            // Makes a repeated run cheap: once moved, an entry holds a reference and is skipped on
            // the next Open.
            if (IsKeptAsIs(text)) continue;
            // On failure the entry keeps its scrambled form: nothing is lost.
            ok &= StoreSecret(s.id, item.column, item.what, text);
        }
    }
    // A failure is only noted in iError; the method still returns true, so the book opens and the
    // remaining entries are tried again next time.
    if (!ok) iError = "Some passwords of the address book could not be moved to the secret store.";
    return true;
}

// Copies a server with its secrets and paths under another parent, which the caller must have
// checked. Returns the new id, or 0 when the entry is unknown or the row could not be written.
ABObjectID NNewAddrBook::InsertCopyWithParent(ABObjectID entry, ABObjectID parent)
{
    auto source = GetEntryForObjectID(entry);
    if (!source) return 0;
    NServerNode copy = *source;
    copy.name = source->DisplayName();
    // Cleared before the row is written, or the copy would share the source's reference until its
    // own is set.
    copy.password.clear();
    copy.proxyVal.clear();
    ABObjectID id = WriteNewServer(copy, parent);
    if (!id) return 0;
    // The copy gets secrets of its own, so that removing either leaves the other whole.
    SetPass(id, Password(entry));
    SetProxyVal(id, ProxyVal(entry));
    // The rows are inserted directly, because AddPath would stamp them with the current time and
    // lose the order that GetPathsOf takes from the dates.
    for (const NPathNode& p : GetPathsOf(entry))
        iDb.Exec("INSERT INTO TreeNode(kind, name, date, parent, path, type) VALUES(2, ?, ?, ?, ?, ?)",
                 {SqlValue::Text(p.name), SqlValue::Real(p.date), SqlValue::Int(id), SqlValue::Text(p.path),
                  SqlValue::Text(p.type)});
    return id;
}

// Keeps one recent entry per name, address and user: an existing one is reused, a server from
// another group is copied in, and an entry already among the recent ones stands for itself. In
// each case its date is then set to now.
void NNewAddrBook::StoreRecentConnection(ABObjectID server)
{
    auto entry = GetEntryForObjectID(server);
    auto recent = GetEntryFromTable(AB_GROUP_RECENT);
    if (!entry || !recent) return;
    ABObjectID copy = 0;
    if (auto existing = GetServer(*entry, recent->id))
        copy = existing->id;
    else if (entry->parent != recent->id)
        copy = InsertCopyWithParent(server, recent->id);
    else
        copy = server;
    if (copy)
        iDb.Exec("UPDATE TreeNode SET date = ? WHERE id = ?", {SqlValue::Real(Now()), SqlValue::Int(copy)});
}

// With "web.1" taken, "web" gives "web.2"; a number already in the name is not counted on, so
// "web.1" gives "web.1.1". The loop ends because the group holds finitely many names. An unknown
// group gives "".
std::string NNewAddrBook::NextUniqueNameFrom(const std::string& name, ABObjectID group)
{
    if (!GetGroupForObjectID(group)) return "";
    std::vector<std::string> taken;
    for (const NServerNode& s : GetServersFromGroup(group))
        taken.push_back(s.DisplayName());
    for (int n = 1;; ++n) {
        std::string candidate = name + "." + std::to_string(n);
        if (std::find(taken.begin(), taken.end(), candidate) == taken.end()) return candidate;
    }
}

// The copy is first written under the source's display name and then renamed. Only user groups are
// accepted; a refusal or a failed copy returns 0.
ABObjectID NNewAddrBook::DuplicateServer(ABObjectID server, ABObjectID group)
{
    auto entry = GetEntryForObjectID(server);
    auto g = GetGroupForObjectID(group);
    if (!entry || !g || !g->IsUserGroup()) return 0;
    std::string name = NextUniqueNameFrom(entry->DisplayName(), group);
    if (name.empty()) return 0;
    ABObjectID copy = InsertCopyWithParent(server, group);
    if (copy)
        iDb.Exec("UPDATE TreeNode SET name = ? WHERE id = ?", {SqlValue::Text(name), SqlValue::Int(copy)});
    return copy;
}
