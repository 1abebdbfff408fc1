// URLs handed to the running program (a link clicked in a browser, a second
// start): the first "ftp" URL opens a new connection.
#include "NMain.h"

#include <algorithm>
#include <cctype>

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include "MyDocumentController.h"

#include "ProtocolTable.h"
#include "NPrefs.h"
#include "NScriptCommands.h"
#include "PString.h"
#include "ServerURL.h"
#include "addressbook/NNewAddrBook.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "window/NWindowDocument.h"

namespace {

constexpr const char* kAnonymous = "anonymous";

// An address's host (lower case) and port; without a port, the FTP port.
std::pair<std::string, std::string> HostAndPort(std::string address)
{
    std::string port = "21";
    const size_t colon = address.rfind(':');
    if (colon != std::string::npos && address.find(':') == colon && colon + 1 < address.size() &&
        address.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        port = address.substr(colon + 1);
        address.resize(colon);
    }
    std::transform(address.begin(), address.end(), address.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return {address, port};
}

// The password the address book keeps for the record's protocol, user,
// host and port; empty when it keeps none.
std::string SavedPassword(const CServerInfo& server)
{
    NNewAddrBookWindow* window = NNewAddrBookWindow::Shared();
    if (window == nullptr || !window->Store().IsOpen()) return std::string();
    NNewAddrBook& book = window->Store();
    const auto wanted = HostAndPort(server.iAddr.Value);
    for (const NGroupNode& group : book.Groups())
        for (const NServerNode& entry : book.GetServersFromGroup(group.id)) {
            if (entry.protocol != server.iProtocol || entry.user != server.iUser.Value ||
                HostAndPort(entry.address) != wanted)
                continue;
            std::string password = book.Password(entry.id);
            if (!password.empty()) return password;
        }
    return std::string();
}

} // namespace

std::optional<CServerInfo> NMain::ServerOfURL(const QString& url, const std::string& anonPass)
{
    // The scheme compares exactly: "FTP://", "ftps://" and "sftp://" are not ours.
    if (!url.startsWith(QStringLiteral("ftp://"))) return std::nullopt;
    const QByteArray text = url.toUtf8();
    XString host, user, password, path, port;
    uint8_t protocol = 0;
    if (!DecomposeServerUrl(text.constData(), &host, &protocol, &user, &password, &path, &port) ||
        host.GetLength() == 0)
        return std::nullopt;
    CServerInfo server;
    std::string address = host.Value;
    if (port.GetLength() > 0) address += std::string(":") + port.Value;
    server.iAddr = address.c_str();
    server.iName = CString(host.Value, kPStringEncodingUTF8);
    server.iProtocol = int16_t(ProtocolOfScheme("ftp"));
    server.iPassive = true;
    const bool named = user.GetLength() > 0;
    server.iUser = named ? user.Value : kAnonymous;
    if (password.GetLength() > 0)
        server.iPass = password.Value;
    else if (!named || std::string(user.Value) == kAnonymous)
        server.iPass = anonPass.c_str();
    if (path.GetLength() > 0) server.iRemote = CString(path.Value, kPStringEncodingUTF8);
    return server;
}

void NMain::OpenURLs(const QStringList& urls)
{
    if (urls.isEmpty()) return;
    if (!iStarted) {
        iPendingURLs.push_back(urls);
        return;
    }
    // Local files (absolute paths or file URLs) open as documents.
    for (const QString& url : urls) {
        const QString path = url.startsWith(QStringLiteral("file://")) ? QUrl(url).toLocalFile() : url;
        if (!path.startsWith(QLatin1Char('/')) || !QFileInfo(path).isFile()) continue;
        // A location file connects to the address it holds.
        if (iLocationFileHandler && NScriptCommands::LocationFileURL(path.toStdString()))
            iLocationFileHandler(path.toStdString());
        else
            MyDocumentController::Shared().openDocumentWithContentsOfURL(path, true, {});
    }
    NPrefs* prefs = NPrefs::Shared();
    const std::optional<CServerInfo> server = ServerOfURL(urls.front(), prefs ? prefs->AnonPass() : "");
    if (!server) return;
    CServerInfo record = *server;
    // A named user without a password in the URL logs in with the one saved for it.
    if (record.iPass.GetLength() == 0) {
        const std::string saved = SavedPassword(record);
        if (!saved.empty()) record.iPass = saved.c_str();
    }
    NWindowDocument::MakeConnection(&record, QString(), false, true, nullptr);
}

void NMain::OpenPendingURLs()
{
    std::vector<QStringList> pending;
    pending.swap(iPendingURLs);
    for (const QStringList& urls : pending)
        OpenURLs(urls);
}

void NMain::SetURLParameters(std::unique_ptr<CServerInfo> server, const QString& path, bool folder)
{
    iServerInfo = std::move(server);
    iFavor = path;
    iIsFolder = folder;
}

void ConnectFromStoredURL()
{
    NMain* main = NMain::Shared();
    if (main == nullptr || main->GetServerInfo() == nullptr) return;
    if (main->DownloadURLAsFolder())
        NWindowDocument::MakeConnection(main->GetServerInfo(), main->GetPath(), true, false, nullptr);
    main->DeleteServerInfo();
}
