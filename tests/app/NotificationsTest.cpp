#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QVariantMap>

#include "../platformui/UiTestApp.h"
#include "NAppHelp.h"

namespace {

// Plays the desktop's notification service on the session bus.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    int iCalls = 0;
    QString iApp, iSummary, iBody;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        ++iCalls;
        iApp = app;
        iSummary = summary;
        iBody = body;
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
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return fake.iCalls == 1; }));
    EXPECT_EQ(fake.iApp, "Tarvo FTP");
    EXPECT_EQ(fake.iSummary, "Transfers finished");
    EXPECT_EQ(fake.iBody, "All transfers have been finished.");
    bus.unregisterService("org.freedesktop.Notifications");
    bus.unregisterObject("/org/freedesktop/Notifications");
}

} // namespace

#include "NotificationsTest.moc"
