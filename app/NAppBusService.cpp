/*
 * Lets one process own a name on the session bus and lets later starts pass their arguments to it.
 * Claim exports this object and tries for the name; when it is taken, HandOver turns the arguments
 * into URIs and calls Open or Activate on the owner. In the owner those calls arrive as slots,
 * which check the caller's user id before they run a handler.
 */
#include "NAppBusService.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

constexpr const char* kInterface = "org.freedesktop.Application";
constexpr int kHandOverTimeoutMs = 10000;

} // namespace

NAppBusService::NAppBusService(SHandlers handlers, QObject* parent)
    : QObject(parent), iHandlers(std::move(handlers))
{
}

NAppBusService::~NAppBusService()
{
    // iBus is set only by a successful Claim, so an instance that never owned the name has nothing
    // to undo.
    if (!iBus) return;
    iBus->unregisterObject(ObjectPath());
    iBus->unregisterService(iName);
}

NAppBusService::EClaim NAppBusService::Claim(const QDBusConnection& bus, const QString& name)
{
    if (!bus.isConnected() || !bus.interface()) return kStandAlone;
    QDBusConnection connection(bus);
    // The object is exported before the name is requested, so a call that arrives as soon as the
    // name is owned already finds it.
    if (!connection.registerObject(ObjectPath(), this,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAdaptors))
        return kStandAlone;
    // Without queueing, a losing process gets its answer at once instead of inheriting the name
    // later. Without replacement, the owner keeps the name until it lets go.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        iBus = connection;
        iName = name;
        return kOwned;
    }
    connection.unregisterObject(ObjectPath());
    // A valid reply other than ServiceRegistered means that the name has an owner. An invalid one
    // means that the bus call failed, so there is nobody to hand over to.
    return reply.isValid() ? kTaken : kStandAlone;
}

QStringList NAppBusService::UrisOf(const QStringList& arguments)
{
    QStringList uris;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith('-')) continue;
        if (argument.contains(QStringLiteral("://")))
            uris << argument;
        else
            uris << QString::fromLatin1(
                QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()).toEncoded());
    }
    return uris;
}

bool NAppBusService::HandOver(const QDBusConnection& bus, const QStringList& arguments, const QString& name)
{
    const QStringList uris = UrisOf(arguments);
    QDBusMessage call =
        QDBusMessage::createMethodCall(name, ObjectPath(), QString::fromLatin1(kInterface),
                                       uris.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (uris.isEmpty())
        call << QVariantMap();
    else
        call << uris << QVariantMap();
    // Blocks for up to ten seconds. An error reply and a timeout both have another message type
    // and give false.
    const QDBusMessage reply = QDBusConnection(bus).call(call, QDBus::Block, kHandOverTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool NAppBusService::MayServe(std::optional<uint> callerUid, uint ownUid)
{
    return callerUid.has_value() && *callerUid == ownUid;
}

bool NAppBusService::CallerIsOurs()
{
    if (!calledFromDBus()) return true;
    // The bus itself is asked for the user id behind the sender's connection name, so nothing the
    // caller says about itself counts. A failed lookup becomes nullopt, which MayServe refuses.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (MayServe(uid.isValid() ? std::optional<uint>(uid.value()) : std::nullopt, getuid())) return true;
    sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the program's own user may call it."));
    return false;
}

QString NAppBusService::CallerService() const
{
    return calledFromDBus() ? message().service() : QString();
}

void NAppBusService::Activate(const QVariantMap&)
{
    if (CallerIsOurs() && iHandlers.activate) iHandlers.activate();
}

void NAppBusService::Open(const QStringList& uris, const QVariantMap&)
{
    if (CallerIsOurs() && iHandlers.open) iHandlers.open(uris);
}

void NAppBusService::ActivateAction(const QString&, const QVariantList&, const QVariantMap&)
{
    if (CallerIsOurs()) sendErrorReply(QDBusError::NotSupported, QStringLiteral("No actions are offered."));
}
