// URLs handed to the running program (a link clicked in a browser, a second
// start): the first "ftp" URL opens a new connection.
#include "NMain.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include "MyDocumentController.h"

#include "ProtocolTable.h"
#include "NPrefs.h"
#include "NScriptCommands.h"
#include "PString.h"
#include "ServerURL.h"
#include "window/NWindowDocument.h"

namespace {

constexpr const char* kAnonymous = "anonymous";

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
    NWindowDocument::MakeConnection(&*server, QString(), false, true, nullptr);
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
