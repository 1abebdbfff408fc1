/*
 * Sends three kinds of request to the file manager through one shared helper, Call. Local paths
 * pass through FileUris first, while ShowFolders hands over its URIs as they are. The fallbacks
 * capture their lists by value, since an error reply can arrive after the public method has
 * returned.
 */
#include "PLFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

#include <functional>

namespace {

QStringList FileUris(const QStringList& paths)
{
    QStringList uris;
    // Empty paths are dropped, so a list of nothing else comes out empty and Call answers false.
    for (const QString& path : paths)
        if (!path.isEmpty()) uris << QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
    return uris;
}

// Calls the method with the URIs; runs `fallback` instead when the call
// cannot be made or comes back with an error. True when it went out.
bool Call(const char* method, const QStringList& uris, std::function<void()> fallback)
{
    // Returns before any fallback, which lets the one of ShowFolders use uris.first().
    if (uris.isEmpty()) return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallback();
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QString::fromLatin1(method));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback = std::move(fallback)](QDBusPendingCallWatcher* done) {
                         if (done->isError()) fallback();
                         // The watcher has no parent and deletes itself, deferred because its own
                         // signal is being handled.
                         done->deleteLater();
                     });
    // Only says that the call was sent; an error reply can still run the fallback later.
    return true;
}

} // namespace

bool PLFileManager::ShowItems(const QStringList& paths)
{
    return Call("ShowItems", FileUris(paths), [paths] {
        QStringList opened;
        for (const QString& path : paths) {
            if (path.isEmpty()) continue;
            const QString parent = QFileInfo(path).absolutePath();
            // Each folder opens once: /a/x, /a/y and /b/z open /a and /b.
            if (opened.contains(parent)) continue;
            opened << parent;
            QDesktopServices::openUrl(QUrl::fromLocalFile(parent));
        }
    });
}

bool PLFileManager::ShowItemProperties(const QStringList& paths)
{
    return Call("ShowItemProperties", FileUris(paths), [] {});
}

bool PLFileManager::ShowFolders(const QStringList& uris)
{
    return Call("ShowFolders", uris, [uris] { QDesktopServices::openUrl(QUrl(uris.first())); });
}
