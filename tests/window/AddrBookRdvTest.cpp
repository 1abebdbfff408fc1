// The address book's local-network groups on the offscreen platform: SSH
// hosts found on the network in the "Bonjour" group, and a publishing copy
// (a real publisher on 127.0.0.1) in the local-network group's outline,
// read when it is expanded.
#include <gtest/gtest.h>

#include <QListView>
#include <QMimeData>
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

// Each test gets a new address book in a temporary home, shown in its own window. A server the
// book would connect to lands in iConnected instead, where the test reads what a double click led
// to.
class AddrBookRdvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The standard defaults are shared by the whole process, so a group or window mode
        // remembered by an earlier test would decide how this book opens.
        UserDefaults::Standard().Remove("ABGroupSelection");
        UserDefaults::Standard().Remove("ABinWindow");
        iBook = std::make_unique<NNewAddrBookWindow>(NNewAddrBook::Options{iHome.path(), nullptr});
        iBook->iConnect = [this](const CServerInfo& s, bool) { iConnected.push_back(s); };
        iBook->ShowInWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iBook->Window()));
    }
    // The fixed groups are known by their sort index but selected by object id, so the store
    // translates first. False means that no entry has the index or that the book did not select
    // it.
    bool SelectGroup(int sortIndex)
    {
        auto g = iBook->Store().GetEntryFromTable(sortIndex);
        return g && iBook->SelectGroup(g->id);
    }

    // Declared before iBook and so destroyed after it: the book's folder stays until the book is
    // gone.
    tarvo::test::TempDir iHome{"tarvo-abrdv"};
    std::unique_ptr<NNewAddrBookWindow> iBook;
    std::vector<CServerInfo> iConnected;
};

// The password is a marker. The tests check that "NotPublished" does not reach the reading side.
// The address may carry a port, as in "two.test:2222".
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
    // The find is handed in directly, so no announcement on a real network is needed. The port is
    // 22, the default of SSH, and the record connected with further down has the bare address
    // without ":22".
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

    // The removal has the same name and domain but no address and a port of 0, so the row must be
    // found without those two.
    iBook->Rdv().AddFoundHost({"lab-shell", "local", NBonjourHost::kRemoved, {}, 0}, "RDV");
    EXPECT_TRUE(iBook->ServerModel().Servers().empty());
    iBook->Close();
    EXPECT_FALSE(iBook->Rdv().RdvRunning());
}

TEST_F(AddrBookRdvTest, APublishingPeerIsReadWhenExpanded)
{
    NPABPublisher publisher({"127.0.0.1"});
    publisher.SetRecords({Record("peer one", "one.test"), Record("peer two", "two.test:2222")});
    // Port 0 lets the system choose a free port; the number returned is the one a reader has to
    // use.
    const int port = publisher.Start(0);
    ASSERT_GT(port, 0);

    ASSERT_TRUE(SelectGroup(AB_GROUP_LOCAL_NET));
    QTreeView* outline = iBook->PABView();
    EXPECT_TRUE(outline->isVisible());
    EXPECT_FALSE(iBook->Form().iABServers->isVisible());
    // A splitter can squeeze a visible widget to nothing, so the outline's own share of the space
    // is checked as well.
    EXPECT_GT(iBook->Form().iSplitView->sizes()[iBook->Form().iSplitView->indexOf(outline)], 0);
    ASSERT_TRUE(iBook->Rdv().PABRdvRunning());

    char text[16];
    // The publisher's port travels in this text, right-aligned in five columns: port 40123 gives
    // "----40123    0 ". That is 15 characters, which with the closing zero fill the buffer
    // exactly. The 3823 passed below is not the port the publisher listens on, so the read depends
    // on this text.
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
    // The peer is read over a socket while events are processed, so its two rows appear some time
    // after the key press.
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
    // The rows are gone with the browsing, so the index kept in peer must not be used from here
    // on.
    EXPECT_EQ(peers.rowCount(), 0);
}

TEST_F(AddrBookRdvTest, APeersEntryIsDraggedIntoAGroupAsACopyWithoutAPassword)
{
    NPABPublisher publisher({"127.0.0.1"});
    // Letters outside ASCII in the name and the folder show that the text survives publishing,
    // reading, dragging and storing.
    CServerInfo record = Record("Työ ☀ palvelin", "one.test:2222");
    record.iRemote = PStringCreateWithUTF8("/pub/äö");
    publisher.SetRecords({record});
    const int port = publisher.Start(0);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(SelectGroup(AB_GROUP_LOCAL_NET));
    char text[16];
    std::snprintf(text, sizeof text, "----%5d    0 ", port);
    iBook->Rdv().AddFoundHost({"studio", "local", text, "127.0.0.1", 3823}, "PAB");
    NABPeersModel& peers = iBook->PeersModel();
    const QModelIndex peer = peers.index(0, 0);
    // Starts the read on the model itself, without the outline being expanded.
    peers.fetchMore(peer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peers.rowCount(peer) == 1; }, 10000));
    const QModelIndex entry = peers.index(0, 0, peer);

    // The peer itself cannot be dragged; its entry can, and no password rides along.
    EXPECT_FALSE(peers.flags(peer) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(peers.mimeData({peer}), nullptr);
    EXPECT_TRUE(peers.flags(entry) & Qt::ItemIsDragEnabled);
    std::unique_ptr<QMimeData> drag(peers.mimeData({entry}));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->text(), "abc");
    EXPECT_FALSE(drag->data(NABDragInfo::MimeType()).contains("NotPublished"));
    // A peer's entry has no object id in this store, so the list of ids is empty and the drop has
    // to build the server from the drag record.
    EXPECT_TRUE(NABDragInfo::ServersOf(drag.get()).empty());

    // Into a group it is always copied; the fixed groups take none.
    NABGroupModel& groups = iBook->GroupModel();
    auto my = iBook->Store().GetEntryFromTable(AB_GROUP_MY_SERVERS);
    const int myRow = groups.RowOf(my->id);
    // The last argument stands for the option key; here it makes no difference.
    EXPECT_EQ(groups.DropActionFor(drag.get(), myRow, false), Qt::CopyAction);
    EXPECT_EQ(groups.DropActionFor(drag.get(), myRow, true), Qt::CopyAction);
    for (int fixed : {AB_GROUP_RECENT, AB_GROUP_LOCAL_FAVORITES, AB_GROUP_LOCAL_NET})
        EXPECT_EQ(groups.DropActionFor(drag.get(), groups.RowOf(iBook->Store().GetEntryFromTable(fixed)->id),
                                       false),
                  Qt::IgnoreAction)
            << fixed;
    // Row -1 with a parent index means onto that row, not between rows. The action passed is a
    // move, and still the peer keeps its entry.
    ASSERT_TRUE(groups.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, groups.index(myRow)));
    const std::vector<NServerNode> stored = iBook->Store().GetServersFromGroup(my->id);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "Työ ☀ palvelin");
    EXPECT_EQ(stored[0].address, "one.test:2222");
    EXPECT_EQ(stored[0].user, "carol");
    EXPECT_EQ(stored[0].rfolder, "/pub/äö");
    EXPECT_EQ(stored[0].protocol, PROTOCOL_SFTP);
    EXPECT_EQ(iBook->Store().Password(stored[0].id), "");
    // The peer's entry is still there: a copy never moves it.
    EXPECT_EQ(peers.rowCount(peer), 1);
}
