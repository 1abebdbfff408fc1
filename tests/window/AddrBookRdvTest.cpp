// The address book's local-network groups on the offscreen platform: SSH
// hosts found on the network in the "Bonjour" group, and a publishing copy
// (a real publisher on 127.0.0.1) in the local-network group's outline,
// read when it is expanded.
#include <gtest/gtest.h>

#include <QListView>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include "EServerProtocol.h"
#include "PString.h"
#include "UserDefaults.h"
#include "addressbook/NABModels.h"
#include "addressbook/NABPeersModel.h"
#include "addressbook/NABRdv.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NPABPublisher.h"
#include "PeerUtil.h"
#include "ui_NewAddrBook.h"

using tarvo::foundation::UserDefaults;

namespace {

class AddrBookRdvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::Standard().Remove("ABGroupSelection");
        UserDefaults::Standard().Remove("ABinWindow");
        iBook = std::make_unique<NNewAddrBookWindow>(NNewAddrBook::Options{iHome.path(), nullptr});
        iBook->iConnect = [this](const CServerInfo& s, bool) { iConnected.push_back(s); };
        iBook->ShowInWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iBook->Window()));
    }
    bool SelectGroup(int sortIndex)
    {
        auto g = iBook->Store().GetEntryFromTable(sortIndex);
        return g && iBook->SelectGroup(g->id);
    }

    tarvo::test::TempDir iHome{"tarvo-abrdv"};
    std::unique_ptr<NNewAddrBookWindow> iBook;
    std::vector<CServerInfo> iConnected;
};

CServerInfo Record(const char* name, const char* addr)
{
    CServerInfo r;
    r.iName = PStringCreateWithUTF8(name);
    r.iAddr = addr;
    r.iUser = "carol";
    r.iPass = "NotPublished";
    r.iProtocol = PROTOCOL_SFTP;
    return r;
}

} // namespace

TEST_F(AddrBookRdvTest, FoundSshHostsFillTheBonjourGroupAndConnect)
{
    ASSERT_TRUE(iBook->Rdv().RdvRunning()); // open: SSH hosts are browsed
    ASSERT_TRUE(SelectGroup(AB_GROUP_BONJOUR));
    iBook->Rdv().AddFoundHost({"lab-shell", "local", NBonjour::DefaultServiceText(), "10.9.0.4", 22}, "RDV");
    ASSERT_EQ(iBook->ServerModel().Servers().size(), 1u);
    EXPECT_EQ(iBook->ServerModel().Servers()[0].DisplayName(), "lab-shell");

    QListView* list = iBook->Form().iABServers;
    list->setCurrentIndex(list->model()->index(0, 0));
    iBook->DoubleClick();
    ASSERT_EQ(iConnected.size(), 1u);
    EXPECT_STREQ(iConnected[0].iAddr.Value, "10.9.0.4");
    EXPECT_EQ(iConnected[0].iProtocol, PROTOCOL_SFTP);
    // Nothing of it went into the store.
    EXPECT_TRUE(
        iBook->Store().GetServersFromGroup(iBook->Store().GetEntryFromTable(AB_GROUP_BONJOUR)->id).empty());

    iBook->Rdv().AddFoundHost({"lab-shell", "local", NBonjourHost::kRemoved, {}, 0}, "RDV");
    EXPECT_TRUE(iBook->ServerModel().Servers().empty());
    iBook->Close();
    EXPECT_FALSE(iBook->Rdv().RdvRunning());
}

TEST_F(AddrBookRdvTest, APublishingPeerIsReadWhenExpanded)
{
    NPABPublisher publisher({"127.0.0.1"});
    publisher.SetRecords({Record("peer one", "one.test"), Record("peer two", "two.test:2222")});
    const int port = publisher.Start(0);
    ASSERT_GT(port, 0);

    ASSERT_TRUE(SelectGroup(AB_GROUP_LOCAL_NET));
    QTreeView* outline = iBook->PABView();
    EXPECT_TRUE(outline->isVisible());
    EXPECT_FALSE(iBook->Form().iABServers->isVisible());
    EXPECT_GT(iBook->Form().iSplitView->sizes()[iBook->Form().iSplitView->indexOf(outline)], 0);
    ASSERT_TRUE(iBook->Rdv().PABRdvRunning());

    char text[16];
    std::snprintf(text, sizeof text, "----%5d    0 ", port);
    iBook->Rdv().AddFoundHost({"studio", "local", text, "127.0.0.1", 3823}, "PAB");
    iBook->Rdv().AddFoundHost({"studio", "local", text, "127.0.0.1", 3823}, "PAB"); // again
    NABPeersModel& peers = iBook->PeersModel();
    ASSERT_EQ(peers.rowCount(), 1);
    const QModelIndex peer = peers.index(0, 0);
    EXPECT_EQ(peer.data().toString(), "studio");

    // The keyboard's Right on the peer reads it, and it opens.
    outline->setFocus();
    outline->setCurrentIndex(peer);
    QTest::keyClick(outline, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peers.rowCount(peer) == 2; }, 10000));
    EXPECT_TRUE(outline->isExpanded(peer));
    EXPECT_EQ(peers.NodeAt(peers.index(1, 0, peer))->name, "peer two");
    EXPECT_EQ(peers.NodeAt(peers.index(1, 0, peer))->address, "two.test:2222");

    // A double click on an entry connects with it; the peer row does not.
    emit outline->doubleClicked(peer);
    EXPECT_TRUE(iConnected.empty());
    emit outline->doubleClicked(peers.index(0, 0, peer));
    ASSERT_EQ(iConnected.size(), 1u);
    EXPECT_STREQ(iConnected[0].iAddr.Value, "one.test");
    EXPECT_STREQ(iConnected[0].iPass.Value, "");

    // Another group gives the server list back and stops browsing peers.
    ASSERT_TRUE(SelectGroup(AB_GROUP_MY_SERVERS));
    EXPECT_FALSE(outline->isVisible());
    EXPECT_TRUE(iBook->Form().iABServers->isVisible());
    EXPECT_FALSE(iBook->Rdv().PABRdvRunning());
    EXPECT_EQ(peers.rowCount(), 0);
}
