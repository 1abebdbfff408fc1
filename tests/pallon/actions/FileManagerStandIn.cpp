/*
 * Plays the file manager inside the test process: the constructor opens a second, named bus
 * connection, claims the service name and exports the slots, each of which appends its call to
 * iCalls. The calls arrive only while the event loop runs. UrlRecorder likewise takes over
 * QDesktopServices for two schemes, from its constructor to its destructor.
 */
#include "FileManagerStandIn.h"

#include <QDesktopServices>

namespace {
const char kConnection[] = "pallon-test-file-manager";
}

FileManagerStandIn::FileManagerStandIn()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    // The chain stops at the first failure, so the object is exported only once the name is owned.
    iRegistered = bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.FileManager1")) &&
                  bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                     QDBusConnection::ExportAllSlots);
}

FileManagerStandIn::~FileManagerStandIn()
{
    QDBusConnection::disconnectFromBus(kConnection);
}

void FileManagerStandIn::ShowItems(const QStringList& uris, const QString& startupId)
{
    iCalls.push_back({QStringLiteral("ShowItems"), uris, startupId});
}

void FileManagerStandIn::ShowItemProperties(const QStringList& uris, const QString& startupId)
{
    iCalls.push_back({QStringLiteral("ShowItemProperties"), uris, startupId});
}

void FileManagerStandIn::ShowFolders(const QStringList& uris, const QString& startupId)
{
    iCalls.push_back({QStringLiteral("ShowFolders"), uris, startupId});
}

UrlRecorder::UrlRecorder()
{
    // The method is looked up by its name at run time, so Open has to stay a slot.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("trash"), this, "Open");
}

UrlRecorder::~UrlRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("trash"));
}

QString FileUri(const QString& path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}
