/*
 * Checks that the sleep lock is taken while transfers run and given back when they end, against a
 * fake logind on the session bus. The fake keeps one end of a socket pair and hands the other to
 * the inhibitor; when the inhibitor lets go of its end, the kept one reads end of file. The
 * fixture registers the fake on the bus before each test. Two tests call Update directly, the last
 * one goes through NMain and worker threads.
 */
#include "NIdleSleepInhibitor.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <thread>

#include "../platformui/UiTestApp.h"
#include "../services/AppTestHome.h"
#include "NMain.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "platform/ui/PQtDispatcher.h"

namespace {

// Plays logind's Inhibit on the session bus: hands out one end of a socket
// pair and keeps the other, which sees the end of the lock.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLogind() override
    {
        if (iPeer >= 0) close(iPeer);
    }
    int iCalls = 0;
    int iPeer = -1;
    QString iWhat, iMode;

    // The poll has a timeout of 0, so this never waits. A readable socket whose read gives 0 bytes
    // is at end of file, which means that no copy of the other end is open any more.
    bool LockEnded() const
    {
        pollfd p{iPeer, POLLIN, 0};
        char c;
        return poll(&p, 1, 0) == 1 && read(iPeer, &c, 1) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode)
    {
        ++iCalls;
        iWhat = what;
        iMode = mode;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return {};
        // Just the latest lock can be watched: a further call closes the end kept from the one
        // before.
        if (iPeer >= 0) close(iPeer);
        iPeer = pair[0];
        QDBusUnixFileDescriptor given(pair[1]); // a copy
        // The wrapper holds its own duplicate. If this descriptor stayed open here, the socket
        // would never reach end of file and LockEnded could not turn true.
        close(pair[1]);
        return given;
    }
};

class NIdleSleepInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        iBus = std::make_unique<QDBusConnection>(QDBusConnection::sessionBus());
        if (!iBus->isConnected()) GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(iBus->registerObject("/org/freedesktop/login1", &iFake, QDBusConnection::ExportAllSlots));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, hence the test for a live connection.
        if (iBus && iBus->isConnected()) iBus->unregisterObject("/org/freedesktop/login1");
    }
    std::unique_ptr<QDBusConnection> iBus;
    FakeLogind iFake;
};

TEST_F(NIdleSleepInhibitorTest, LockIsHeldWhileTransfersRun)
{
    NIdleSleepInhibitor inhibitor;
    // The base service is the connection's own unique name, so the call comes back to the fake
    // registered in this process.
    inhibitor.SetBus(*iBus, iBus->baseService());
    inhibitor.Update(true);
    ASSERT_TRUE(inhibitor.Holding());
    EXPECT_EQ(iFake.iWhat, "idle:sleep");
    EXPECT_EQ(iFake.iMode, "block");
    inhibitor.Update(true); // still running: the same lock
    EXPECT_EQ(iFake.iCalls, 1);
    EXPECT_FALSE(iFake.LockEnded());
    inhibitor.Update(false);
    EXPECT_FALSE(inhibitor.Holding());
    EXPECT_TRUE(iFake.LockEnded());
}

TEST_F(NIdleSleepInhibitorTest, WithoutTheServiceNothingIsHeld)
{
    NIdleSleepInhibitor inhibitor;
    inhibitor.SetBus(*iBus, "org.tarvo.NoSuchLogind");
    inhibitor.Update(true);
    EXPECT_FALSE(inhibitor.Holding());
    inhibitor.Update(false);
    EXPECT_FALSE(inhibitor.Holding());
}

TEST_F(NIdleSleepInhibitorTest, TransfersFromWorkersTakeAndGiveBackTheLock)
{
    AppTestHome home;
    tarvo::foundation::SecretStore secrets(tarvo::foundation::SecretStore::Options{
        tarvo::foundation::SecretStore::Mode::FileOnly, home.Root() + "/data/Tarvo FTP", nullptr});
    tarvo::foundation::UserDefaults defaults(home.Root() + "/config/Tarvo FTP/UserDefaults.plist");
    NPrefs::Initialize(defaults);
    NPrefs::Options o;
    o.secrets = &secrets;
    NPrefs prefs(defaults, o);
    PQtDispatcher dispatcher;
    tarvo::foundation::MainDispatcher::Install(&dispatcher);
    gRunningTransfers = 0;
    {
        NMain main(defaults);
        main.SleepInhibitor().SetBus(*iBus, iBus->baseService());
        main.RegisterForSystemPower(true);
        std::thread([] { NMain::SetTransfer(true); }).join();
        // The count is changed on a worker thread and the lock follows through the event loop, so
        // the test waits for it instead of checking at once.
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return main.SleepInhibitor().Holding(); }));
        std::thread([] {
            NMain::SetTransfer(false);
            NMain::SetTransfer(false); // one end too many
        }).join();
        ASSERT_TRUE(UiTestApp::WaitFor([&] { return !main.SleepInhibitor().Holding(); }));
        EXPECT_EQ(gRunningTransfers.load(), 0);
        NMain::SetTransfer(true); // counts from 0 again: the lock is taken at once
        EXPECT_TRUE(main.SleepInhibitor().Holding());
        NMain::SetTransfer(false);
        main.FreeAll();
    }
    // The dispatcher is a local object; it is taken out after NMain is gone and before it is
    // destroyed itself.
    tarvo::foundation::MainDispatcher::Install(nullptr);
}

} // namespace

#include "NIdleSleepInhibitorTest.moc"
