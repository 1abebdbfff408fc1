/*
 * Turns the argument dictionaries of scripts and droplets into server records and connected
 * windows. A handler classifies its dictionary with AnalizeRecivedCommand, a loader or URL parser
 * then builds a CServerInfo, and Connect passes it to the callback from the options. Where a pane
 * comes back for a named or raw-argument transfer, the files are left in its iBBEditInfo. The
 * global gScriptRequest is set before Connect and is lowered again when no pane could be had. An
 * upload by name is tried again through iOptions.later, up to kMaxUploadTries times.
 */
#include "NScriptCommands.h"

#include <QDir>
#include <QFile>

#include <fstream>

#include "ProtocolTable.h"
#include "NAppHelp.h"
#include "PString.h"
#include "ServerURL.h"
#include "addressbook/NNewAddrBook.h"
#include "document/NDocumentPane.h"
#include "viewers/BBEditInfo.h"
#include "window/NWindowDocument.h"

namespace {

// RealDirectory's code of the home folder ("cusr").
constexpr uint32_t kHomeFolderCode = 0x63757372;

constexpr const char* kAnonymous = "anonymous";
// LocationFileURL cuts a longer address to this many bytes.
constexpr size_t kLocationLimit = 999;

QStringList StringsOf(const QVariant& value)
{
    QStringList out;
    for (const QVariant& v : value.toList())
        out << v.toString();
    // A value that gives no list is read once more as a string list, which turns a lone string
    // into a list of one entry.
    if (out.isEmpty() && value.canConvert<QStringList>()) out = value.toStringList();
    return out;
}

std::vector<std::string> StdStrings(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// The record fields every script connection shares.
void SetScriptDefaults(CServerInfo& server)
{
    // ServerOfRawArgs sets iPassive again after this call, so the order of the two matters there.
    server.iPassive = true;
    server.iFire = 0;
    server.iRemember = false;
    server.iPercent = true;
    server.iKeepAlive = false;
    server.iKeepSec = 0;
    server.iListLa = false;
}

// The pieces of a URL as plain strings; a part the URL lacks is empty. The port stays text because
// it is only joined to the host again.
struct SUrlParts {
    std::string host, user, password, path, port;
    uint8_t protocol = 0;
};

std::optional<SUrlParts> SplitUrl(const std::string& text)
{
    XString host, user, password, path, port;
    SUrlParts parts;
    // An address without a host is refused here, so callers that get parts can rely on a host.
    if (!DecomposeServerUrl(text.c_str(), &host, &parts.protocol, &user, &password, &path, &port) ||
        host.GetLength() == 0)
        return std::nullopt;
    parts.host = xstring::Text(host);
    parts.user = xstring::Text(user);
    parts.password = xstring::Text(password);
    parts.path = xstring::Text(path);
    parts.port = xstring::Text(port);
    return parts;
}

std::string Value(const QStringList& e, int i)
{
    // A missing entry and the placeholder kNoValue both read as empty, so the caller has one test
    // for "not given".
    if (i >= e.size()) return std::string();
    const std::string v = e[i].toStdString();
    return v == NScriptCommands::kNoValue ? std::string() : v;
}

// The record a script's URL names: the anonymous user and anonPass when the
// URL names no user, the URL's password otherwise.
std::optional<CServerInfo> ServerOfUrlText(const std::string& url, const std::string& anonPass,
                                           std::string* path)
{
    const std::optional<SUrlParts> parts = SplitUrl(url);
    if (!parts) return std::nullopt;
    CServerInfo server;
    SetScriptDefaults(server);
    // The port travels inside the address: host "files" with port "2222" gives "files:2222", and
    // without a port the host stands alone.
    const std::string address = parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
    server.iAddr = address.c_str();
    server.iName = CString(address.c_str(), kPStringEncodingUTF8);
    // Protocol code 1 selects SFTP; other codes fall back to FTP.
    server.iProtocol = int16_t(ProtocolOfScheme(parts->protocol == 1 ? "sftp" : "ftp"));
    const bool named = !parts->user.empty();
    server.iUser = named ? parts->user.c_str() : kAnonymous;
    // A password in the URL wins even without a user name. The anonymous password is used only
    // when no user was named, so it is not sent for a real account.
    if (!parts->password.empty())
        server.iPass = parts->password.c_str();
    else if (!named)
        server.iPass = anonPass.c_str();
    if (path != nullptr) *path = parts->path;
    return server;
}

} // namespace

NScriptCommands::NScriptCommands(Options options) : iOptions(std::move(options)) {}

void NScriptCommands::Log(const std::string& text) const
{
    // Without a log callback the text goes to standard output.
    if (iOptions.log)
        iOptions.log(text);
    else
        fprintf(stdout, "%s\n", text.c_str());
}

void NScriptCommands::NoServer() const
{
    if (iOptions.reply) iOptions.reply(1);
}

std::string NScriptCommands::AnonPass() const
{
    return iOptions.anonPass ? iOptions.anonPass() : std::string();
}

NDocumentPane* NScriptCommands::Connect(const CServerInfo& server, const QString& favor, bool folder,
                                        bool createNew)
{
    // A missing callback looks the same to the callers as a window that could not be prepared.
    return iOptions.connect ? iOptions.connect(server, favor, folder, createNew) : nullptr;
}

int NScriptCommands::AnalizeRecivedCommand(const QVariantMap* arguments)
{
    // "index" counts only together with "host" or "Bookmarks", and then it wins over both. For
    // example, index with host gives 0 and host alone gives 1, while index alone, or host with
    // Bookmarks but no index, gives 3, the raw arguments.
    if (arguments == nullptr) return -1;
    const bool index = arguments->contains("index");
    const bool host = arguments->contains("host");
    const bool bookmarks = arguments->contains("Bookmarks");
    if (index) return host || bookmarks ? 0 : 3;
    if (host) return bookmarks ? 3 : 1;
    return bookmarks ? 2 : 3;
}

QString NScriptCommands::DropletVersionHandler()
{
    // The format gives one decimal, so the answer is "4.0".
    return QString::asprintf("%1.1f", 4.0);
}

void NScriptCommands::DropletHandler(const QVariantMap& a)
{
    // Without "Elements" the call is dropped before any server is looked up, and no reply is sent.
    if (!a.contains("Elements")) return;
    const QStringList elements = StringsOf(a.value("Elements"));
    const QString folder = a.value("Folder").toString();
    switch (AnalizeRecivedCommand(&a)) {
    case 0:
        // Only the part before the first "#" names the droplet: "Work#12" becomes "Work".
        // LoadIndex puts a single "#" back.
        if (!ReadSrvInfoAndUpload(a.value("index").toString().section('#', 0, 0), folder, &elements, true,
                                  true))
            Log("Server not found in Address Book");
        break;
    case 1:
        DecomposeURLAndUpload(a.value("host").toString(), folder, true);
        break;
    case 2:
        if (!ReadSrvInfoAndUpload(a.value("Bookmarks").toString(), folder, &elements, false, true))
            Log("There is no such an addressbook session");
        break;
    case 3:
        // The raw-argument route does not report a missing server itself, unlike
        // ReadSrvInfoAndUpload, so the waiting caller is answered here.
        if (!DecomposeArgsAndUpload(elements)) {
            Log("There is no such an addressbook session");
            NoServer();
        }
        break;
    default:
        break;
    }
}

void NScriptCommands::DropletBrowseHandler(const QVariantMap& a)
{
    // The key is the lower-case "folder" here, while upload and download read "Folder"; the map's
    // keys are case-sensitive.
    const QString folder = a.value("folder").toString();
    switch (AnalizeRecivedCommand(&a)) {
    case 0:
        if (!ReadSrvInfoAndUpload(a.value("index").toString().section('#', 0, 0), folder, nullptr, true,
                                  false))
            Log("Server not found in the Bookmarks");
        break;
    case 1:
        DecomposeURLAndUpload(a.value("host").toString(), folder, false);
        break;
    case 2:
        if (!ReadSrvInfoAndUpload(a.value("Bookmarks").toString(), folder, nullptr, false, false))
            Log("There is no such a session");
        break;
    // Browsing has no raw-argument form, so code 3 does nothing.
    default:
        break;
    }
}

void NScriptCommands::DownloadHandler(const QVariantMap& a)
{
    if (!a.contains("Elements")) return;
    const QStringList elements = StringsOf(a.value("Elements"));
    const QString folder = a.value("Folder").toString();
    // A download is served by URL or bookmark only; an index or raw arguments fall through to the
    // default.
    switch (AnalizeRecivedCommand(&a)) {
    case 1:
        DecomposeURLAndDownload(a.value("host").toString(), folder, elements);
        break;
    case 2:
        if (!ReadSrvInfoAndDownload(a.value("Bookmarks").toString(), folder, elements))
            Log("There is no such an addressbook session");
        break;
    default:
        break;
    }
}

std::optional<CServerInfo> NScriptCommands::LoadBookmark(const QString& name)
{
    // The book is asked for at each use, because the callback may be absent or may return null.
    NNewAddrBook* book = iOptions.book ? iOptions.book() : nullptr;
    CServerInfo server;
    if (book == nullptr || !book->LoadServer(&server, name.toStdString())) return std::nullopt;
    return server;
}

std::optional<CServerInfo> NScriptCommands::LoadIndex(const QString& name)
{
    NNewAddrBook* book = iOptions.book ? iOptions.book() : nullptr;
    if (book == nullptr) return std::nullopt;
    CServerInfo server;
    // Gives LoadDroplet the address book's current record for an object URI. A URI without an
    // object id, or an entry that has left the book, gives none.
    const auto lookup = [book](const std::string& uri) -> std::optional<CServerInfo> {
        const ABObjectID id = NNewAddrBook::ObjectIDForURI(uri);
        if (id == 0 || !book->GetEntryForObjectID(id)) return std::nullopt;
        return book->CServerInfoOfOryginal(id);
    };
    if (!NAppHelp::LoadDroplet(name.toStdString() + "#", &server, lookup, iOptions.indexFolder))
        return std::nullopt;
    return server;
}

bool NScriptCommands::ReadSrvInfoAndUpload(const QString& name, const QString& folder,
                                           const QStringList* files, bool byIndex, bool upload)
{
    // The first attempt counts as number 1, which fixes when UploadTry gives up.
    return UploadTry(name, folder, files, byIndex, upload, 1);
}

bool NScriptCommands::UploadTry(const QString& name, const QString& folder, const QStringList* files,
                                bool byIndex, bool upload, int tries)
{
    // An empty name is never looked up and ends like an unknown server. With upload set, false can
    // also mean that a retry was scheduled, so the result alone does not tell that the upload has
    // failed.
    std::optional<CServerInfo> server;
    if (!name.isEmpty()) server = byIndex ? LoadIndex(name) : LoadBookmark(name);
    if (!server) {
        if (upload) NoServer(); // a browse has no waiting caller
        return false;
    }
    // A folder from the script replaces the remote folder stored in the record; an empty one
    // leaves the stored folder in force.
    if (!folder.isEmpty()) server->iRemote = CString(folder.toUtf8().constData(), kPStringEncodingUTF8);
    // Read back after the override, so it holds whichever folder won and can serve as pane path or
    // upload target.
    const QString remote = QString::fromStdString(PStringToUTF8(server->iRemote.Get()));
    QString favor;
    if (upload) {
        gScriptRequest = true;
    } else {
        // A browse leaves no pending work: it clears the request flag, passes the folder as the
        // favourite to open and shows the address in place of the stored name.
        gScriptRequest = false;
        favor = remote;
        server->iName = CString(server->iAddr.Value, kPStringEncodingUTF8);
    }
    NDocumentPane* pane = Connect(*server, favor, !upload, upload);
    // A browse is tried once only; the retry below is for uploads.
    if (!upload) return pane != nullptr;
    if (pane != nullptr) {
        // A pane that already has a request object keeps it and gets new contents.
        if (!pane->iBBEditInfo) pane->iBBEditInfo = std::make_unique<BBEditInfo>();
        const std::vector<std::string> items = files ? StdStrings(*files) : std::vector<std::string>();
        pane->iBBEditInfo->SetItems(&items, false);
        pane->iBBEditInfo->SetServerInfo(&*server);
        pane->iBBEditInfo->SetRemotePath(remote.toUtf8().constData());
        return true;
    }
    // No pane took the request, so the flag must not stay set for the next connection the user
    // makes.
    gScriptRequest = false;
    // With kMaxUploadTries at 12, attempts 1 to 11 each schedule another and attempt 12 gives up
    // with reply 2. At 5 seconds between attempts that is about 55 seconds of waiting.
    if (tries >= kMaxUploadTries) {
        Log("The upload was given up: no window could be prepared");
        if (iOptions.reply) iOptions.reply(2);
        return false;
    }
    // The arguments are packed by value because the caller's file list, held only by pointer here,
    // may be gone when the retry runs. The keys must match those UploadSelector reads.
    QVariantMap selector{{"1", name},    {"2", folder}, {"3", files ? *files : QStringList()},
                         {"4", byIndex}, {"5", upload}, {"tries", tries + 1}};
    if (iOptions.later) iOptions.later([this, selector] { UploadSelector(selector); });
    return false;
}

void NScriptCommands::UploadSelector(const QVariantMap& s)
{
    // Unpacks what UploadTry packed. A selector without "tries" starts at 1, like a first attempt.
    const QStringList files = s.value("3").toStringList();
    UploadTry(s.value("1").toString(), s.value("2").toString(), &files, s.value("4").toBool(),
              s.value("5").toBool(), s.value("tries", 1).toInt());
}

bool NScriptCommands::ConnectAndDownload(CServerInfo& server, const QString& folder, const QStringList& files)
{
    // The flag is set before Connect and stays set on success, when the pane holds a pending
    // request; only a missing pane lowers it.
    gScriptRequest = true;
    // The local folder is stored in the file system's encoding, unlike the remote folder, which is
    // kept as UTF-8.
    server.iLocal = QFile::encodeName(folder).constData();
    NDocumentPane* pane = Connect(server, QString(), false, true);
    if (pane == nullptr) {
        gScriptRequest = false;
        return false;
    }
    if (!pane->iBBEditInfo) pane->iBBEditInfo = std::make_unique<BBEditInfo>();
    const std::vector<std::string> items = StdStrings(files);
    // The second argument is true for a download and false in the upload routes.
    pane->iBBEditInfo->SetItems(&items, true);
    pane->iBBEditInfo->SetServerInfo(&server);
    return true;
}

bool NScriptCommands::ReadSrvInfoAndDownload(const QString& name, const QString& folder,
                                             const QStringList& files)
{
    std::optional<CServerInfo> server;
    // An empty or unknown bookmark tells the waiting caller at once, before any window is opened.
    if (!name.isEmpty()) server = LoadBookmark(name);
    if (!server) {
        NoServer();
        return false;
    }
    return ConnectAndDownload(*server, folder, files);
}

std::optional<CServerInfo> NScriptCommands::ServerOfScriptURL(const QString& url, const std::string& anonPass,
                                                              std::string* path)
{
    return ServerOfUrlText(url.toStdString(), anonPass, path);
}

std::optional<CServerInfo> NScriptCommands::ServerOfRawArgs(const QStringList& e, const std::string& anonPass,
                                                            std::string* folder)
{
    // Entries 0 to 4 are protocol word, URL, user, password and folder; DecomposeArgsAndUpload
    // takes the files from entry 5 on.
    if (e.size() < 5) return std::nullopt;
    std::string word = e[0].toStdString();
    // The passive mark is removed before the word is compared: "SFTPp" gives passive mode and
    // "SFTP", while plain "FTP" gives active mode.
    const bool passive = !word.empty() && word.back() == 'p';
    if (passive) word.pop_back();
    int16_t protocol = 0;
    if (word == "FTP")
        protocol = int16_t(ProtocolOfScheme("ftp"));
    else if (word == "SFTP")
        protocol = int16_t(ProtocolOfScheme("sftp"));
    else if (word == "SSL")
        protocol = int16_t(ProtocolOfScheme("ftps"));
    else
        return std::nullopt; // never another protocol's password over plain FTP
    const std::optional<SUrlParts> parts = SplitUrl(Value(e, 1));
    if (!parts) return std::nullopt;
    CServerInfo server;
    SetScriptDefaults(server);
    server.iPassive = passive;
    const std::string address = parts->port.empty() ? parts->host : parts->host + ":" + parts->port;
    server.iAddr = address.c_str();
    server.iName = CString(address.c_str(), kPStringEncodingUTF8);
    // The protocol word decides; the scheme found in the URL is not used.
    server.iProtocol = protocol;
    // What the URL itself carries wins over the separate entries, and this holds for the user, the
    // password and the folder below.
    std::string user = !parts->user.empty() ? parts->user : Value(e, 2);
    std::string password = !parts->password.empty() ? parts->password : Value(e, 3);
    if (user.empty()) user = kAnonymous;
    // The anonymous password is filled in only for the anonymous user, whether that name was given
    // or defaulted. A named user without a password keeps an empty one.
    if (password.empty() && user == kAnonymous) password = anonPass;
    server.iUser = user.c_str();
    server.iPass = password.c_str();
    if (folder != nullptr) *folder = !parts->path.empty() ? parts->path : Value(e, 4);
    return server;
}

bool NScriptCommands::DecomposeURLAndUpload(const QString& url, const QString& folder, bool upload)
{
    if (url.isEmpty()) return false;
    std::string path;
    std::optional<CServerInfo> server = ServerOfScriptURL(url, AnonPass(), &path);
    if (!server) return false;
    // The path in the URL wins; the separate folder only fills in when the URL has none.
    if (path.empty() && !folder.isEmpty()) path = folder.toStdString();
    server->iRemote = CString(path.c_str(), kPStringEncodingUTF8);
    gScriptRequest = upload;
    Connect(*server, QString(), false, false);
    gScriptRequest = false;
    return true;
}

bool NScriptCommands::DecomposeURLAndDownload(const QString& url, const QString& folder,
                                              const QStringList& files)
{
    if (url.isEmpty()) return false;
    std::optional<CServerInfo> server = ServerOfScriptURL(url, AnonPass());
    if (!server) return false;
    return ConnectAndDownload(*server, folder, files);
}

bool NScriptCommands::DecomposeArgsAndUpload(const QStringList& e)
{
    std::string folder;
    std::optional<CServerInfo> server = ServerOfRawArgs(e, AnonPass(), &folder);
    // False means only that the arguments name no server. A window that could not be prepared
    // returns true, so the handler does not report it as an unknown server.
    if (!server) return false;
    if (!folder.empty()) server->iRemote = CString(folder.c_str(), kPStringEncodingUTF8);
    gScriptRequest = true;
    NDocumentPane* pane = Connect(*server, QString::fromStdString(folder), false, true);
    if (pane == nullptr) {
        gScriptRequest = false;
        return true;
    }
    if (!pane->iBBEditInfo) pane->iBBEditInfo = std::make_unique<BBEditInfo>();
    // The files start after the five fixed entries: a list of seven carries two files, and a list
    // of five gives an empty list.
    const std::vector<std::string> items = StdStrings(e.mid(5));
    pane->iBBEditInfo->SetItems(&items, false);
    pane->iBBEditInfo->SetServerInfo(&*server);
    pane->iBBEditInfo->SetRemotePath(folder.c_str());
    return true;
}

std::optional<std::string> NScriptCommands::LocationFileURL(const std::string& path)
{
    // Reads at most 200 lines and keeps track of the current group, since the same key counts only
    // in the two known groups. In a desktop entry, "Type=Link" and "URL=" may come in either
    // order, as the link is judged after the loop. An InternetShortcut needs no type line.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    std::string group;
    bool link = false;
    std::string url;
    for (int lines = 0; lines < 200 && std::getline(in, line); ++lines) {
        // Windows line ends leave a carriage return behind after getline, which would spoil the
        // group comparison and end up in the address.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            group = line;
            continue;
        }
        const bool entry = group == "[Desktop Entry]";
        if (entry && line == "Type=Link") link = true;
        // The first non-empty URL wins; later ones are ignored.
        if ((entry || group == "[InternetShortcut]") && line.compare(0, 4, "URL=") == 0 && url.empty()) {
            url = line.substr(4);
            if (group == "[InternetShortcut]") link = true;
        }
    }
    if (!link || url.empty()) return std::nullopt;
    // The cut to 999 bytes comes first, then the cut at a zero byte. If that leaves nothing, the
    // result is none instead of an empty address.
    if (url.size() > kLocationLimit) url.resize(kLocationLimit);
    const size_t zero = url.find('\0');
    if (zero != std::string::npos) url.resize(zero);
    return url.empty() ? std::nullopt : std::optional(url);
}

bool NScriptCommands::ReadURLFromResAndConnect(const std::string& file)
{
    const std::optional<std::string> url = LocationFileURL(file);
    if (!url) return false;
    // The path was percent-decoded once while the URL was taken apart.
    std::string path;
    std::optional<CServerInfo> found = ServerOfUrlText(*url, AnonPass(), &path);
    if (!found) return false;
    CServerInfo& server = *found;
    // One of two leading slashes is dropped, so "//pub/" becomes "/pub/".
    if (path.compare(0, 2, "//") == 0) path.erase(0, 1);
    server.iLocal = NAppHelp::RealDirectory(kHomeFolderCode).c_str();
    // An empty path or a closing slash means a folder: "/pub/" is opened, while "/pub/a.zip" skips
    // the connection and returns true.
    if (path.empty() || path.back() == '/') {
        Connect(server, QString::fromStdString(path), true, false);
        return false;
    }
    // A file: nothing is opened.
    return true;
}

bool NScriptCommands::ReadSrvInfoAndDownload(const std::string& /*path*/)
{
    // No record is read from a saved connection file: its remote folder is
    // empty, so nothing connects.
    return false;
}
