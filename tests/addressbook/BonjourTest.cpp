// Browsing and announcing on the local network. The tests that need a daemon
// run inside the namespace of tests/netns/avahi_ns.sh (ctest
// addressbook_bonjour): its own interface, system bus and avahi-daemon, and
// avahi-publish for the other hosts. Outside it they skip.
#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <memory>
#include <vector>

#include "HeadlessDispatcher.h"
#include "addressbook/NBonjour.h"
#include "addressbook/NRdvService.h"
#include "tests/peers/DispatcherPump.h"

using tarvo::foundation::HeadlessDispatcher;
using tarvo::foundation::MainDispatcher;
using tarvo::test::PumpUntil;

namespace {

// Runs the browser NBonjour and the announcer NRdvService against a live daemon, with
// avahi-publish child processes in the part of the other hosts. What the browser learns reaches
// the Collector while a test pumps the dispatcher on its own thread, so nothing can be expected
// without a wait. The collector only appends; a test notes the number of reports before a step and
// searches from there to see what that step brought. The fixture installs the dispatcher before a
// search starts and ends the browser before taking the dispatcher away. The last test builds the
// same parts by hand, with a bus that cannot be reached.
struct Report {
    NBonjourHost host;
    std::string userData;
};

class Collector : public NBonjourDelegate {
public:
    void AddFoundHost(const NBonjourHost& host, const std::string& userData) override
    {
        reports.push_back({host, userData});
    }
    // Appearance and removal of one name are separate reports, told apart by the removed flag. The
    // result points into the vector, so it holds only until the next report is appended; use it
    // before pumping again. Null means no match at or after from.
    const Report* Find(const std::string& name, bool removed, size_t from = 0) const
    {
        for (size_t i = from; i < reports.size(); ++i)
            if (reports[i].host.name == name && reports[i].host.Removed() == removed) return &reports[i];
        return nullptr;
    }
    std::vector<Report> reports;
};

// avahi-publish -s name type port [txt...], withdrawn when dropped.
class Published {
public:
    // Waits for the process to start, which does not yet mean that the name is announced. Tests
    // therefore wait for the browser's report and not for this constructor.
    Published(const QString& name, const QString& type, int port, const QStringList& txt = {})
    {
        iProcess.setProcessChannelMode(QProcess::MergedChannels);
        iProcess.start("avahi-publish", QStringList{"-s", name, type, QString::number(port)} + txt);
        iProcess.waitForStarted(5000);
    }
    ~Published() { Withdraw(); }
    // A test may call this and the destructor calls it again; the state check makes the second
    // call do nothing. It waits for the process to end, up to five seconds.
    void Withdraw()
    {
        if (iProcess.state() == QProcess::NotRunning) return;
        iProcess.terminate();
        iProcess.waitForFinished(5000);
    }

private:
    QProcess iProcess;
};

class BonjourNs : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp leaves out the test body but not TearDown, which then ends a browser
        // that never searched.
        if (!std::getenv("TARVO_AVAHI_ADDR")) {
            const char* why = std::getenv("TARVO_AVAHI_SKIP");
            GTEST_SKIP()
                << (why ? why : "needs the namespace of tests/netns/avahi_ns.sh (ctest addressbook_bonjour)");
        }
        iAddr = std::getenv("TARVO_AVAHI_ADDR");
        iDispatcher.BindToCurrentThread();
        MainDispatcher::Install(&iDispatcher);
        iBonjour.SetDelegate(&iFound);
    }
    void TearDown() override
    {
        // The browser ends while the dispatcher is still installed; the other order would leave it
        // running with nowhere to deliver.
        iBonjour.Terminate();
        MainDispatcher::Install(nullptr);
    }
    // The result tells whether done became true before the limit, so callers assert it before they
    // dereference what Find returns.
    bool Wait(const std::function<bool()>& done) { return PumpUntil(iDispatcher, done, 20000); }

    // Members are destroyed in reverse order: the browser goes first, and the collector it reports
    // to and the dispatcher outlive it.
    HeadlessDispatcher iDispatcher;
    Collector iFound;
    NBonjour iBonjour;
    std::string iAddr;
};

} // namespace

TEST_F(BonjourNs, AnnouncedServiceAppearsAndVanishes)
{
    // The search begins before the host is published, so the report comes from a live change. The
    // browser takes the type with a final dot, avahi-publish without one.
    iBonjour.SearchForServicesOfType("_ssh._tcp.", "RDV");
    EXPECT_EQ(iBonjour.ServiceType(), "_ssh._tcp.");
    auto host = std::make_unique<Published>("shell host", "_ssh._tcp", 2222);
    ASSERT_TRUE(Wait([&] { return iFound.Find("shell host", false) != nullptr; }));
    const Report& found = *iFound.Find("shell host", false);
    EXPECT_TRUE(iBonjour.Searching());
    EXPECT_EQ(found.userData, "RDV");
    EXPECT_EQ(found.host.addr, iAddr);
    EXPECT_EQ(found.host.port, 2222);
    EXPECT_EQ(found.host.doma, "local");
    // The host was published without any text, and the browser fills in the default.
    EXPECT_EQ(found.host.spec, NBonjour::DefaultServiceText());

    host->Withdraw();
    ASSERT_TRUE(Wait([&] { return iFound.Find("shell host", true) != nullptr; }));
    const Report& gone = *iFound.Find("shell host", true);
    // A removal still carries the name and the user data of the search, but no address.
    EXPECT_TRUE(gone.host.addr.empty());
    EXPECT_EQ(gone.userData, "RDV");
}

TEST_F(BonjourNs, SwitchingTheTypeForgetsTheOldOne)
{
    Published ssh("switch ssh", "_ssh._tcp", 22);
    Published ftp("switch ftp", "_ftp._tcp", 21);
    iBonjour.SearchForServicesOfType("_ssh._tcp.", "RDV");
    ASSERT_TRUE(Wait([&] { return iFound.Find("switch ssh", false) != nullptr; }));
    // Reports of the first search stay in the collector; from this index on, only the second
    // search may have added any.
    const size_t before = iFound.reports.size();
    iBonjour.SearchForServicesOfType("_ftp._tcp.", "FTP");
    ASSERT_TRUE(Wait([&] { return iFound.Find("switch ftp", false, before) != nullptr; }));
    for (size_t i = before; i < iFound.reports.size(); ++i) {
        EXPECT_NE(iFound.reports[i].host.name, "switch ssh");
        EXPECT_EQ(iFound.reports[i].userData, "FTP");
    }
    EXPECT_EQ(iFound.Find("switch ftp", false, before)->host.port, 21);

    // After Stop nothing more is reported.
    iBonjour.Stop();
    const size_t stopped = iFound.reports.size();
    Published late("late ftp", "_ftp._tcp", 2121);
    // The condition is never true, so this pumps for the whole interval and gives the late service
    // time to show up if the search were still running.
    PumpUntil(
        iDispatcher, [] { return false; }, 1500);
    EXPECT_EQ(iFound.reports.size(), stopped);
}

TEST_F(BonjourNs, OwnTypeCarriesItsServiceTextWithinBounds)
{
    // One string of a TXT record holds at most 255 bytes, so the padding is split: 204 bytes
    // twice, plus 24 for the txtTarvo string, makes 432 before the length bytes.
    const QString pad = QString("pad=") + QString(200, 'x');
    Published good("peer good", "_tarvoftp._tcp", 3823, {"txtTarvo=----40001    0A"});
    Published none("peer none", "_tarvoftp._tcp", 3823, {"other=1"});
    Published big("peer big", "_tarvoftp._tcp", 3823, {"txtTarvo=----40002    0 ", pad, pad});
    iBonjour.SearchForServicesOfType(NBonjour::kOwnType, "PAB");
    ASSERT_TRUE(Wait([&] {
        return iFound.Find("peer good", false) && iFound.Find("peer none", false) &&
               iFound.Find("peer big", false);
    }));
    EXPECT_EQ(iFound.Find("peer good", false)->host.spec, "----40001    0A");
    EXPECT_EQ(iFound.Find("peer none", false)->host.spec, NBonjour::DefaultServiceText());
    // The key is present and well formed here, yet the default is reported because the whole
    // record is too large.
    EXPECT_EQ(iFound.Find("peer big", false)->host.spec, NBonjour::DefaultServiceText());
}

TEST_F(BonjourNs, AnnouncementTakesAnAlternativeNameAndFollowsItsText)
{
    Published other("tarvo peer", "_tarvoftp._tcp", 1234, {"txtTarvo=----    0    0 "});
    iBonjour.SearchForServicesOfType(NBonjour::kOwnType, "PAB");
    // Seeing the other host first makes sure that the name is taken when the service asks for it.
    ASSERT_TRUE(Wait([&] { return iFound.Find("tarvo peer", false) != nullptr; }));

    NRdvService service;
    service.Publish("tarvo peer", 3823, "----40005    0 ");
    ASSERT_TRUE(Wait([&] { return service.Started(); }));
    // The name is read only after Started, since the one asked for may have been replaced by then.
    const std::string mine = service.Name();
    EXPECT_NE(mine, "tarvo peer");
    ASSERT_TRUE(Wait([&] { return iFound.Find(mine, false) != nullptr; }));
    EXPECT_EQ(iFound.Find(mine, false)->host.spec, "----40005    0 ");
    EXPECT_EQ(iFound.Find(mine, false)->host.port, 3823);

    // Without this mark Find would keep returning the first report of the name, which has the old
    // text.
    const size_t before = iFound.reports.size();
    service.Publish(mine, 4000, "----    0    0A");
    ASSERT_TRUE(Wait([&] {
        const Report* r = iFound.Find(mine, false, before);
        return r && r->host.spec == "----    0    0A";
    }));
    EXPECT_EQ(iFound.Find(mine, false, before)->host.port, 3823); // fixed at the first publication

    service.Stop();
    ASSERT_TRUE(Wait([&] { return iFound.Find(mine, true, before) != nullptr; }));
}

// No daemon: nothing is found and the program goes on. (The bus address is
// read once per process, so this runs in a process of its own.)
TEST(Bonjour, WithoutADaemonNothingIsFound)
{
    if (std::getenv("TARVO_AVAHI_ADDR")) GTEST_SKIP() << "a daemon runs in this namespace";
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarvo-bus", 1);
    HeadlessDispatcher dispatcher;
    dispatcher.BindToCurrentThread();
    MainDispatcher::Install(&dispatcher);
    Collector found;
    {
        // The inner block destroys the browser and the service before the dispatcher is
        // uninstalled; the collector, declared outside, outlives both.
        NBonjour b;
        b.SetDelegate(&found);
        b.SearchForServicesOfType("_ssh._tcp.", "RDV");
        EXPECT_FALSE(b.Searching());
        // A change of type after a failed search must be as harmless as the first attempt.
        b.SearchForServicesOfType("_ftp._tcp.", "FTP");
        NRdvService service;
        service.Publish("nobody", 3823, NBonjour::DefaultServiceText());
        PumpUntil(
            dispatcher, [] { return false; }, 300);
        EXPECT_FALSE(service.Started());
        b.Terminate();
    }
    EXPECT_TRUE(found.reports.empty());
    MainDispatcher::Install(nullptr);
    // An address that was unset before is removed again and not set to an empty string, which
    // would be a different state.
    if (old)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
