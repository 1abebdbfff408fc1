/*
 * Keeps the computer from idling to sleep while transfers run, by holding a logind inhibitor lock.
 * Update takes the lock when transfers run and none is held, and gives it up when they stop, so it
 * can be called repeatedly with the same state.
 */
#include "NIdleSleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QtDebug>

void NIdleSleepInhibitor::Update(bool transfersRunning)
{
    if (!transfersRunning) {
        if (Holding()) qInfo("Idle sleep - allowed.");
        Release();
        return;
    }
    if (Holding()) return;
    QDBusConnection bus = iBus ? *iBus : QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        // The flag limits the log to one message, shared by both kinds of failure; the next Update
        // still tries again.
        if (!iReportedMissing)
            qInfo("Idle sleep - no system bus, idle sleep is not refused during transfers.");
        iReportedMissing = true;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(iService, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Tarvo FTP")
         << QStringLiteral("Transfer in progress") << QStringLiteral("block");
    // Blocks the caller for at most two seconds.
    QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 2000);
    if (!reply.isValid()) {
        if (!iReportedMissing)
            qInfo("Idle sleep - logind refused the inhibitor lock: %s", qPrintable(reply.error().message()));
        iReportedMissing = true;
        return;
    }
    // Keeping this descriptor open is what keeps the lock.
    iLock = reply.value();
    qInfo("Idle sleep - not allowed because of transfer in progress.");
}

void NIdleSleepInhibitor::Release()
{
    // The lock ends when its descriptor is closed.
    iLock = QDBusUnixFileDescriptor();
}
