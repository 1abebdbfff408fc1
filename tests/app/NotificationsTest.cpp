#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QVariantMap>

#include "../platformui/UiTestApp.h"
#include "NAppHelp.h"

namespace {

// Plays the desktop's notification service on the session bus. The bus is
// shared with the other tests that run meanwhile, whose notices may reach it
// too: each notice is kept.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<QStringList> iNotices; // app, summary, body

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        iNotices.append(QStringList{app, summary, body});
        return 1;
    }
};

TEST(Notifications, NoticeReachesTheDesktopsNotificationService)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    FakeNotifications fake;
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
    if (!bus.registerService("org.freedesktop.Notifications")) {
        bus.unregisterObject("/org/freedesktop/Notifications");
        GTEST_SKIP() << "the session bus has its own notification service";
    }
    NAppHelp::NotifyWithTitle("Transfers finished", "All transfers have been finished.");
    const QStringList expected{"Tarvo FTP", "Transfers finished", "All transfers have been finished."};
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return fake.iNotices.contains(expected); }))
        << "notices seen: " << fake.iNotices.size();
    bus.unregisterService("org.freedesktop.Notifications");
    bus.unregisterObject("/org/freedesktop/Notifications");
}

} // namespace

#include "NotificationsTest.moc"
