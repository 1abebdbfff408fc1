// The program's service on the session bus (the test bus of the test run):
// the name is owned once, a second owner finds it taken and hands its
// addresses over, gdbus reaches Open and Activate, actions are refused, and
// only callers of our own user are served. (A caller of another user cannot
// reach the test session bus; the journey tests/e2e/ftp_links.sh calls from
// the test account on a bus that lets it in.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>

#include <future>

#include "NAppBusService.h"
#include "tests/window/WindowTestSupport.h"

namespace tarvo::test {
namespace {

class AppBusService : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        iName = QStringLiteral("org.tarvo.ftp.test%1").arg(getpid());
    }
    NAppBusService::SHandlers Recording()
    {
        return {[this](const QStringList& uris) { iOpened.append(uris); }, [this] { ++iActivated; }};
    }
    // gdbus calls the method; its exit status and output.
    std::pair<int, QString> Gdbus(const QString& method, const QStringList& arguments)
    {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
                    QStringList{"call", "--session", "--dest", iName, "--object-path",
                                NAppBusService::ObjectPath(), "--method",
                                "org.freedesktop.Application." + method} +
                        arguments);
        EXPECT_TRUE(
            WindowTestSupport::PumpUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 20000));
        return {gdbus.exitCode(),
                QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError())};
    }

    QString iName;
    QStringList iOpened;
    int iActivated = 0;
};

TEST_F(AppBusService, OwnedOnceASecondStartHandsItsAddressesOver)
{
    NAppBusService first(Recording());
    ASSERT_EQ(first.Claim(QDBusConnection::sessionBus(), iName), NAppBusService::kOwned);

    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-start");
    ASSERT_TRUE(other.isConnected());
    {
        NAppBusService second({});
        EXPECT_EQ(second.Claim(other, iName), NAppBusService::kTaken);
    }
    // The second start's call blocks; the first answers on its event loop.
    const QStringList arguments = {"--verbose", "ftp://anna@127.0.0.1:2121/Käsä/"};
    auto handed =
        std::async(std::launch::async, [&] { return NAppBusService::HandOver(other, arguments, iName); });
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return handed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(handed.get());
    EXPECT_EQ(iOpened, QStringList{"ftp://anna@127.0.0.1:2121/Käsä/"});
    auto activated =
        std::async(std::launch::async, [&] { return NAppBusService::HandOver(other, {}, iName); });
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return activated.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(activated.get());
    EXPECT_EQ(iActivated, 1);
    QDBusConnection::disconnectFromBus("second-start");
    // Nobody owns it: the hand-over fails and the start stands alone.
    EXPECT_FALSE(NAppBusService::HandOver(QDBusConnection::sessionBus(), arguments, iName + "x"));
}

TEST_F(AppBusService, GdbusOpensAndActivatesActionsAreRefused)
{
    NAppBusService service(Recording());
    ASSERT_EQ(service.Claim(QDBusConnection::sessionBus(), iName), NAppBusService::kOwned);
    auto [openStatus, openText] = Gdbus("Open", {"['ftp://127.0.0.1:2121/pub/', 'ftp://second/']", "{}"});
    EXPECT_EQ(openStatus, 0) << openText.toStdString();
    EXPECT_EQ(iOpened, (QStringList{"ftp://127.0.0.1:2121/pub/", "ftp://second/"}));
    auto [activateStatus, activateText] = Gdbus("Activate", {"{}"});
    EXPECT_EQ(activateStatus, 0) << activateText.toStdString();
    EXPECT_EQ(iActivated, 1);
    auto [actionStatus, actionText] = Gdbus("ActivateAction", {"quit", "[]", "{}"});
    EXPECT_NE(actionStatus, 0);
    EXPECT_TRUE(actionText.contains("NotSupported")) << actionText.toStdString();
}

TEST(AppBusServiceRules, OnlyOurOwnUserIsServedAndArgumentsBecomeUris)
{
    EXPECT_TRUE(NAppBusService::MayServe(1000u, 1000u));
    EXPECT_FALSE(NAppBusService::MayServe(0u, 1000u));
    EXPECT_FALSE(NAppBusService::MayServe(1001u, 1000u));
    EXPECT_FALSE(NAppBusService::MayServe(1000u, 0u));
    EXPECT_FALSE(NAppBusService::MayServe(std::nullopt, 1000u));

    const QStringList uris = NAppBusService::UrisOf({"-style", "ftp://h/x", "", "notes.txt", "/tmp/a b"});
    EXPECT_EQ(uris, (QStringList{"ftp://h/x", "file://" + QDir::currentPath() + "/notes.txt",
                                 "file:///tmp/a%20b"}));
    NAppBusService alone({});
    EXPECT_EQ(alone.Claim(QDBusConnection(QStringLiteral("no-bus"))), NAppBusService::kStandAlone);
}

} // namespace
} // namespace tarvo::test
