// The Bonjour window's rows and the address book's browsers, fed with
// reports as the browser gives them (the daemon itself is tested in
// BonjourTest.cpp, inside its namespace).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QTreeView>

#include "EServerProtocol.h"
#include "UserDefaults.h"
#include "addressbook/NABRdv.h"
#include "addressbook/NRdvText.h"
#include "addressbook/NRendezvous.h"
#include "ui_Bonjour.h"

using tarvo::foundation::UserDefaults;

namespace {

// Builds a report in the browser's field order: name, domain, service text, address, port. Calls
// without a text of their own get the default service text, which is enough for ordinary services;
// the own-type peers pass one because their ports are read from it.
NBonjourHost Found(const std::string& name, const std::string& addr, uint16_t port,
                   const std::string& spec = NBonjour::DefaultServiceText())
{
    return {name, "local", spec, addr, port};
}

// A removal carries its marker in the service text field and has neither address nor port, so a
// receiver can match it only by name and domain.
NBonjourHost Gone(const std::string& name)
{
    return {name, "local", NBonjourHost::kRemoved, {}, 0};
}

// Keeps the row order, so comparing the result checks sorting as well as membership.
std::vector<QString> Names(const std::vector<NRdvRow>& rows)
{
    std::vector<QString> names;
    for (const NRdvRow& r : rows)
        names.push_back(r.iName);
    return names;
}

class RendezvousTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The two hooks are static and shared by all windows. Replacing them makes a double click
        // record its argument in the fixture.
        NRendezvous::sOpenQuickConnect = [this](const QString& a) { iQuickConnect.push_back(a); };
        NRendezvous::sMountAFP = [this](const QString& a) { iMounted.push_back(a); };
    }
    void TearDown() override
    {
        // A test may have closed the window already, in which case there is no shared instance
        // left to close.
        if (NRendezvous* r = NRendezvous::Shared()) {
            r->Window()->close();
            QCoreApplication::processEvents();
        }
        // The controller goes some time after its window closes, so events run a little longer
        // here. The hooks are cleared last, because they capture this fixture and must not outlive
        // it.
        QTest::qWait(150);
        NRendezvous::sOpenQuickConnect = {};
        NRendezvous::sMountAFP = {};
    }
    void DoubleClickRow(NRendezvous& r, int row)
    {
        QTreeView* outline = r.Form().iOutline;
        // DoubleClick takes no row, so the wanted one is made current first.
        outline->setCurrentIndex(outline->model()->index(row, 0));
        r.DoubleClick();
    }

    std::vector<QString> iQuickConnect, iMounted;
};

} // namespace

TEST_F(RendezvousTest, OwnTypeKeepsTheOtherComputerRowLastAndSkipsNonSharingPeers)
{
    // Passing true opens the window on the own type, whatever type was remembered. One row is
    // there before a peer has been found.
    NRendezvous* r = NRendezvous::Show(true);
    ASSERT_TRUE(r && r->Window());
    EXPECT_EQ(r->ServiceType(), NBonjour::kOwnType);
    ASSERT_EQ(r->Rows().size(), 1u);
    EXPECT_EQ(r->Rows()[0].iDomain, CTC_PEER_PREFIX);
    const QString other = r->Rows()[0].iName;
    // The domain column is left empty for that row.
    EXPECT_EQ(r->Form().iOutline->model()->index(0, 1).data().toString(), QString());

    // The text has fixed columns: four characters, two port fields of five, then a flag.
    // "----40001 3822A" gives 40001, 3822 and A; the row takes 3822 as its port, not the reported
    // 3823, and A sets iAuthorize to 1.
    r->AddFoundHost(Found("alpha", "10.1.0.2", 3823, "----40001 3822A"), {});
    r->AddFoundHost(Found("beta", "10.1.0.3", 3823, "---- 4000 2121 "), {});
    r->AddFoundHost(Found("gamma", "10.1.0.4", 3823, "----40001    0 "), {}); // shares nothing
    EXPECT_EQ(Names(r->Rows()), (std::vector<QString>{"alpha", "beta", other}));
    EXPECT_EQ(r->Rows()[0].iPort, 3822);
    EXPECT_EQ(r->Rows()[0].iAuthorize, 1);
    EXPECT_EQ(r->Rows()[1].iAuthorize, 0);
    EXPECT_TRUE(r->Rows()[0].iContainer);

    // The same peer again replaces its row; one that stops sharing goes.
    r->AddFoundHost(Found("alpha", "10.1.0.2", 3823, "----40001 3900 "), {});
    EXPECT_EQ(Names(r->Rows()), (std::vector<QString>{"alpha", "beta", other}));
    EXPECT_EQ(r->Rows()[0].iPort, 3900);
    // The second port field is now 0, which takes out a row that is already listed, just as it
    // kept gamma from being added.
    r->AddFoundHost(Found("beta", "10.1.0.3", 3823, "---- 4000    0 "), {});
    EXPECT_EQ(Names(r->Rows()), (std::vector<QString>{"alpha", other}));
    r->AddFoundHost(Gone("alpha"), {});
    EXPECT_EQ(Names(r->Rows()), (std::vector<QString>{other}));

    // A double click on a peer does nothing here.
    r->AddFoundHost(Found("delta", "10.1.0.5", 3823, "----40001 3822 "), {});
    DoubleClickRow(*r, 0);
    EXPECT_TRUE(iQuickConnect.empty());
    EXPECT_TRUE(iMounted.empty());
}

TEST_F(RendezvousTest, SwitchingTypeEmptiesTheRowsAndDoubleClickFollowsTheType)
{
    // Show(false) starts with the type stored under this key, so it has to be set before the
    // window is made.
    UserDefaults::Standard().SetInteger("RdvLast", NRendezvous::kTagSsh);
    NRendezvous* r = NRendezvous::Show(false);
    EXPECT_EQ(r->ServiceType(), "_ssh._tcp.");
    // The second FTP name and the own type are not in the menu.
    EXPECT_LT(r->Form().iMenu->findData(NRendezvous::kTagOwn), 0);
    EXPECT_LT(r->Form().iMenu->findData(NRendezvous::kTagFtpCroco), 0);
    r->AddFoundHost(Found("shell", "10.1.0.9", 22), {});
    EXPECT_EQ(r->Rows().size(), 1u);
    DoubleClickRow(*r, 0);
    EXPECT_TRUE(iQuickConnect.empty()); // SSH rows open nothing

    // Changing the menu's selection is enough to switch the service type; the SSH row found before
    // must not stay in the FTP list.
    r->Form().iMenu->setCurrentIndex(r->Form().iMenu->findData(NRendezvous::kTagFtp));
    EXPECT_EQ(r->ServiceType(), "_ftp._tcp.");
    EXPECT_TRUE(r->Rows().empty());
    r->AddFoundHost(Found("files", "10.1.0.7", 21), {});
    r->AddFoundHost(Found("files", "10.1.0.8", 21), {}); // same name, other address: its own row
    ASSERT_EQ(r->Rows().size(), 2u);
    EXPECT_EQ(r->Rows()[1].iPort, 21);
    DoubleClickRow(*r, 1);
    EXPECT_EQ(iQuickConnect, std::vector<QString>{"10.1.0.8:21"});

    r->Form().iMenu->setCurrentIndex(r->Form().iMenu->findData(NRendezvous::kTagAfp));
    r->AddFoundHost(Found("disk", "10.1.0.6", 548), {});
    DoubleClickRow(*r, 0);
    // Mounting is given the bare address, without port 548, while quick connect gets address and
    // port.
    EXPECT_EQ(iMounted, std::vector<QString>{"10.1.0.6"});

    // The type shown last is remembered when the window closes.
    r->Window()->close();
    // Storing the type and releasing the controller are both checked after this wait, since the
    // release does not happen within close().
    QTest::qWait(150);
    EXPECT_EQ(UserDefaults::Standard().Integer("RdvLast"), NRendezvous::kTagAfp);
    EXPECT_EQ(NRendezvous::Shared(), nullptr);
}

// A double click on an FTP host hands quick connect the host's address
// with its port.
TEST_F(RendezvousTest, ADoubleClickOnAnFtpHostGivesItsAddressAndPort)
{
    UserDefaults::Standard().SetInteger("RdvLast", NRendezvous::kTagFtp);
    NRendezvous* r = NRendezvous::Show(false);
    ASSERT_EQ(r->ServiceType(), "_ftp._tcp.");
    // The clicks below are aimed at screen positions of a row, which needs a window that has been
    // shown and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(r->Window()));
    const struct {
        const char* addr;
        uint16_t port;
        QString wanted;
    } cases[] = {
        {"10.1.0.8", 2121, "10.1.0.8:2121"}, {"fe80::1", 21, "[fe80::1]:21"}, {"10.1.0.9", 0, "10.1.0.9"}};
    QTreeView* outline = r->Form().iOutline;
    for (const auto& c : cases) {
        // Choosing the type again empties the list, so the host added next is row 0 in each pass.
        r->ChooseSrv(NRendezvous::kTagFtp);
        r->AddFoundHost(Found("lab files", c.addr, c.port), {});
        const QPoint at = outline->visualRect(outline->model()->index(0, 0)).center();
        // Two single clicks come before the double click. They must open nothing, which the final
        // count proves: three cases, three recorded addresses.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, at);
        ASSERT_FALSE(iQuickConnect.empty()) << c.addr;
        EXPECT_EQ(iQuickConnect.back(), c.wanted);
    }
    EXPECT_EQ(iQuickConnect.size(), std::size(cases));
}

// The address book's browsers need no window. Reports are handed in directly, and the second
// argument says which list they belong to: "RDV" for SSH hosts, "PAB" for peers.
TEST(ABRdv, SshHostsAndPublishingPeers)
{
    NABRdv rdv;
    int bonjourChanges = 0, peerChanges = 0;
    rdv.iBonjourChanged = [&] { ++bonjourChanges; };
    rdv.iPABChanged = [&] { ++peerChanges; };
    rdv.StartRdv();
    rdv.StartPABRdv();
    EXPECT_TRUE(rdv.RdvRunning());

    rdv.AddFoundHost(Found("shell", "10.1.0.9", 22), "RDV");
    rdv.AddFoundHost(Found("shell", "10.1.0.9", 22), "RDV"); // once only
    ASSERT_EQ(rdv.BonjourNodes().size(), 1u);
    EXPECT_EQ(rdv.BonjourNodes()[0].address, "10.1.0.9");
    EXPECT_EQ(rdv.BonjourNodes()[0].protocol, PROTOCOL_SFTP);
    EXPECT_EQ(rdv.BonjourNodes()[0].id, 0); // never stored
    // The repeated report adds no node but still calls the change callback, hence two calls for
    // one node.
    EXPECT_EQ(bonjourChanges, 2);
    rdv.AddFoundHost(Gone("shell"), "RDV");
    EXPECT_TRUE(rdv.BonjourNodes().empty());

    // A peer that publishes (even without sharing) is listed with its port.
    rdv.AddFoundHost(Found("peer", "10.1.0.2", 3823, "----40001    0 "), "PAB");
    // Here the first port field decides: 0 means the peer does not publish. The text of "short"
    // ends after that field, and such a peer is left out although its 40001 is readable.
    rdv.AddFoundHost(Found("quiet", "10.1.0.3", 3823, "----    0    0 "), "PAB");
    rdv.AddFoundHost(Found("short", "10.1.0.4", 3823, "----40001"), "PAB");
    ASSERT_EQ(rdv.PABNodes().size(), 1u);
    EXPECT_EQ(rdv.PABNodes()[0].name, "peer");
    // The port comes from the first field of the service text, not from the 3823 in the report.
    EXPECT_EQ(rdv.PABNodes()[0].proxy, 40001);
    EXPECT_EQ(rdv.PABNodes()[0].protocol, PROTOCOL_AB_SERVER);
    rdv.AddFoundHost(Found("peer", "10.1.0.2", 3823, "----    0    0 "), "PAB");
    EXPECT_TRUE(rdv.PABNodes().empty());
    // The counter was set up before StartPABRdv, and only four reports went to this list, so the
    // calls are not simply one for each report.
    EXPECT_EQ(peerChanges, 5);

    // Puts a node back first, so that the empty list after StopRdv shows that stopping clears it.
    rdv.AddFoundHost(Found("shell", "10.1.0.9", 22), "RDV");
    rdv.StopRdv();
    EXPECT_TRUE(rdv.BonjourNodes().empty());
    EXPECT_FALSE(rdv.RdvRunning());
}
