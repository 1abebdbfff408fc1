// Links of a pane's chosen items as text: file URLs of local items, protocol
// URLs of remote ones, web addresses built from the server's web-address
// detail, and signed S3 links. Every link is a valid URL: the path is
// percent-encoded by component, and a link never carries a password.
#include "NDocument.h"

#include <QUrl>

#include "EClientKind.h"
#include "ECommands.h"
#include "ProtocolTable.h"
#include "EngineBridges.h"
#include "GDriveExtension.h"
#include "NExpire.h"
#include "PString.h"
#include "s3/CAmazonS3.h"

namespace {

QString Text(const XString& text)
{
    return QString::fromUtf8(text.Value != nullptr ? text.Value : "");
}

// The scheme and the rest of an address that begins with "http://" or
// "https://"; none for any other address.
bool SplitWebScheme(const QString& address, QString* scheme, QString* rest)
{
    for (const char* known : {"http://", "https://"})
        if (address.startsWith(QLatin1String(known), Qt::CaseInsensitive)) {
            *scheme = QLatin1String(known);
            *rest = address.mid(static_cast<int>(strlen(known)));
            return true;
        }
    return false;
}

// The host part of an address ("host:port"), without a scheme of its own
// and without a path after it.
QString HostPart(const QString& address)
{
    QString scheme, rest = address;
    SplitWebScheme(address, &scheme, &rest);
    const int slash = rest.indexOf('/');
    return slash < 0 ? rest : rest.left(slash);
}

// "scheme://" and the host part; a user name (never a password) before it.
QString ProtocolBase(const char* scheme, const CServerInfo& server, bool user)
{
    QString base = QLatin1String(scheme);
    if (user && server.iUser.Value != nullptr && *server.iUser.Value != '\0')
        base += QString::fromLatin1(QUrl::toPercentEncoding(Text(server.iUser))) + '@';
    return base + HostPart(Text(server.iAddr)) + '/';
}

// The base of an S3 object's link: the record's own endpoint when it names
// one ("http://127.0.0.1:9000"), as the client speaks to it, else the S3
// host name.
QString S3Base(const CServerInfo& server)
{
    QString scheme, rest;
    if (SplitWebScheme(Text(server.iAddr), &scheme, &rest)) return scheme + HostPart(rest);
    return QStringLiteral("https://") + QString::fromUtf8(GetDefaultS3HostName().Value);
}

// The base of web links from the server's web-address detail: its scheme
// ("http://" when it names none) and host; a folder after the host is the
// prefix that paths below it lose. Empty without a detail.
QString WebBase(const QString& web, QString* prefix)
{
    if (web.isEmpty()) return QString();
    QString scheme = QStringLiteral("http://"), rest = web;
    SplitWebScheme(web, &scheme, &rest);
    const int slash = rest.indexOf('/');
    if (slash >= 0) *prefix = rest.mid(slash);
    return scheme + (slash < 0 ? rest : rest.left(slash));
}

// The row's path on the server: the folder joined with the row's relative
// path by the client's path style; a folder ends with "/".
QString RemotePathOf(const QString& folder, const SPaneItem& row, int pathType)
{
    QString path = QString::fromStdU16String(*GDriveExtension::StringByAppendingRemotePathComponent(
        PStringCreate(folder.toStdU16String()), PStringCreate(row.relativePath.toStdU16String()), pathType));
    if ((row.entry->iAttrib & WENX_ATTR_FOLDER) != 0 && !path.endsWith('/')) path += '/';
    return path;
}

// A path percent-encoded component by component (RFC 3986): "/" stays the
// separator, every other byte but the unreserved ones is escaped.
QString EncodedPath(const QString& path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

} // namespace

const char* NDocument::NoURLSet()
{
    return "HTTP URL is not set in server details.";
}

std::optional<QString> NDocument::GetLinksOfSelectedItemsAsHTTP(bool http, QUrl* url, bool userpass,
                                                                NDocumentPane* brws, const SPaneItems& rows)
{
    if (brws == nullptr) brws = SelectedBrowser();
    if (brws == nullptr || rows.empty()) return std::nullopt;
    if (url != nullptr) *url = QUrl();
    const bool remote = brws->Type() == BT_REMOTE;
    CServerInfo& server = brws->iConnectInfo;
    const SCapabilities& can = CapabilitiesOf(server.iProtocol);

    QString base = QStringLiteral("file://");
    int64_t lifetime = 0;
    if (remote) {
        if (can.webLink == EWebLink::FromInfo) {
            GetInfoForSelectedItemsInBrowser(brws, rows);
            return std::nullopt;
        }
        if (can.webLink == EWebLink::Shared) {
            GetLinksForSelectedItemsInBrowser(brws, rows);
            return std::nullopt;
        }
        if (can.webLink == EWebLink::Signed) {
            if (http) {
                lifetime = NExpire::GetExpirationTime(url != nullptr);
                // The pane may have gone while the window was open.
                if (lifetime == 0 || !HasPane(brws)) return std::nullopt;
            }
            server.iHttpUrl = "";
            base = S3Base(server);
        } else {
            base = ProtocolBase(can.linkScheme, server, userpass);
        }
    }

    QString folder;
    if (remote) {
        // The folder as the server names it, read back as UTF-8.
        const std::string bytes = ServerFromDisplay(brws, brws->iRemotePath);
        folder = QString::fromUtf8(bytes.c_str());
        if (folder.toUtf8() != QByteArray::fromStdString(bytes)) folder = brws->iRemotePath;
    }

    QString prefix;
    if (http && remote && lifetime == 0) base = WebBase(Text(server.iHttpUrl).trimmed(), &prefix);

    auto* s3 = remote && brws->iFtp && brws->iFtp->GetProtocolKind() == CLIENT_KIND_S3
                   ? static_cast<CAmazonS3*>(brws->iFtp.get())
                   : nullptr;
    const int pathType = brws->iFtp ? brws->iFtp->iPathType : WENX_PATH_GUESS;
    const bool several = rows.size() > 1;
    QString text;
    for (const SPaneItem& row : rows) {
        if (!row.entry || row.IsUpDir()) continue;
        const FileInfoClass& entry = *row.entry;
        if (remote && can.webLink == EWebLink::Video) {
            const QString name = QString::fromStdU16String(entry.DisplayName().Text());
            const QString perm = QString::fromUtf8(entry.iPerm.Get() != nullptr ? entry.iPerm.Get() : "");
            text += several ? QStringLiteral("%1\n%2\n\n").arg(name, perm)
                            : QStringLiteral("%1\n%2").arg(name, perm);
            continue;
        }
        QString path;
        if (remote) {
            path = RemotePathOf(folder, row, pathType);
            if (lifetime != 0 && s3 != nullptr) {
                const std::string signedUrl = s3->MakeSignedUrl(path.toUtf8().constData(), lifetime);
                if (!signedUrl.empty()) {
                    text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                            QString::fromStdString(signedUrl);
                    continue;
                }
                lifetime = 0;
            }
        } else {
            if (entry.iPath.Value == nullptr || *entry.iPath.Value == '\0') continue;
            path = QString::fromUtf8(entry.iPath.Value);
        }
        if (base.isEmpty()) {
            text = QString::fromLatin1(NoURLSet());
            continue;
        }
        if (!prefix.isEmpty() && path.startsWith(prefix)) path = path.mid(prefix.size());
        const QString link = base +
                             (base.endsWith('/') || path.startsWith('/') ? QString() : QStringLiteral("/")) +
                             EncodedPath(path);
        if (several) {
            text += '\n' + link + '\n';
        } else {
            text += link;
            if (url != nullptr) *url = QUrl(link, QUrl::StrictMode);
        }
    }
    if (http && url != nullptr && text.size() > 5 && !base.isEmpty()) ShowPopupMsg("itemLinksCopied");
    return text.trimmed();
}

void NDocument::ShowPopupMsg(const char* key)
{
    if (iPopupMessage) iPopupMessage(key);
}

namespace {

// The rows' entries named by their whole remote paths, for the cloud
// clients' information and link commands.
CFileInfoList CloudItems(const SPaneItems& rows, const std::function<std::string(const SPaneItem&)>& pathOf)
{
    CFileInfoList list;
    for (const SPaneItem& row : rows) {
        if (!row.entry) continue;
        auto copy = std::make_unique<FileInfoClass>(*row.entry);
        copy->KeepDisplayName();
        copy->iName = pathOf(row).c_str();
        copy->SetPath(nullptr);
        list.Add(std::move(copy));
    }
    return list;
}

} // namespace

void NDocument::GetInfoForSelectedItemsInBrowser(NDocumentPane* brws, const SPaneItems& rows)
{
    CFileInfoList list = CloudItems(rows, [&](const SPaneItem& row) { return ServerPathOf(brws, row); });
    if (list.GetCount() > 0) BeginAsyncCommand(WENX_CMD_GET_INFO, &list, brws);
}

void NDocument::GetLinksForSelectedItemsInBrowser(NDocumentPane* brws, const SPaneItems& rows)
{
    CFileInfoList list = CloudItems(rows, [&](const SPaneItem& row) { return ServerPathOf(brws, row); });
    if (list.GetCount() > 0) BeginAsyncCommand(WENX_CMD_GET_LINKS, &list, brws);
}
