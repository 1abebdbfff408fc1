// The one-time tips of a connection window: at the favourites button after
// the first listing of a remote pane (loopback vsftpd), at the first drawer
// grip, and at the address book's add button while its list is empty. Each
// is offered once, and never once the preferences have it settled.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "MyDocumentController.h"
#include "NDemo.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "addressbook/NABModels.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "browser/NFavorButton.h"
#include "browser/NPaneDelegate.h"
#include "document/NDocument.h"
#include "tests/services/ShownTips.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "ui_NewAddrBook.h"
#include "window/NResizeImageView.h"
#include "window/WndController.h"

namespace tarvo::test {
namespace {

// The tip stands above its anchor, its left edge at the anchor's as far as
// the window allows.
void ExpectAbove(const QFrame* tip, const QWidget* anchor)
{
    const QWidget* window = anchor->window();
    // A child's geometry is relative to its parent, so the anchor's corner is mapped into the
    // window before the two are compared. This needs the tip to be a direct child of the window.
    const QRect at(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    // QRect::bottom() is the last row inside the rectangle, so a tip may touch its anchor: one
    // with y 10 and height 20 ends at 29 and passes for an anchor at 30.
    EXPECT_LT(tip->geometry().bottom(), at.top());
    // An anchor at 900 in a window 1100 wide leaves no room for a tip 300 wide, so the tip is
    // expected at 800.
    EXPECT_EQ(tip->x(), std::min(at.left(), window->width() - tip->width()));
}

void Close(QFrame* tip)
{
    // The button is found by its object name and has to exist, as the result is used unchecked.
    // Closing a tip this way is also what settles it in the preferences.
    tip->findChild<QToolButton*>(QStringLiteral("DemoClose"))->click();
}

class FirstTimeTips : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The preferences are made anew in a temporary folder, so no tip counts as settled when a
        // test begins.
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        // Every test is a run of its own; the drawers start closed.
        NDocument::sFavoritesTipOffered = false;
        WindowTestSupport::ForgetDrawers();
        // This value lives in the standard defaults, outside the test's own preferences, and would
        // otherwise carry over from an earlier test.
        foundation::UserDefaults::Standard().Remove("ABinWindow");
    }
    void TearDown() override
    {
        // Each open document's window is closed, whichever helper opened it.
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (QWidget* window = document->Window()) window->close();
        // Lets the events of the closing windows run before the address book is destroyed and the
        // preferences follow with the other members.
        WindowTestSupport::PumpFor(200);
        iBook.reset();
        // Repeated after the test so that the drawers it opened are not remembered for the next
        // one.
        WindowTestSupport::ForgetDrawers();
    }
    // A connection window on the loopback server, its remote pane listed.
    NWindowDocument* Connect(FtpPeer& peer)
    {
        // Call StartPeer first: it starts the server and writes the file whose listing is waited
        // for here.
        NWindowDocument* document = NWindowDocument::MakeConnection(WindowTestSupport::FtpServer(peer), true);
        EXPECT_NE(document, nullptr);
        EXPECT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("etä.txt"); }));
        return document;
    }
    NWindowDocument* LocalWindow()
    {
        // The cast gives null when the new document is of another kind. That null is returned, and
        // the callers assert on it.
        auto* window = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
        if (window != nullptr && window->WC() != nullptr) {
            window->WC()->show();
            // The local pane is reached through the right-hand tabs with side 2. The remote pane
            // of a connection sits in the left-hand tabs.
            window->WC()->SetActiveBrowser(window->WC()->iRTab()->SelectedTab(), 2);
        }
        return window;
    }
    bool StartPeer(FtpPeer& peer)
    {
        std::string why;
        // The answer is returned because GTEST_SKIP works only in a function without a result; the
        // test has to do the skipping itself.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) return false;
        EXPECT_TRUE(peer.Start()) << peer.Error();
        EXPECT_TRUE(peer.WriteFile("etä.txt", "x"));
        return true;
    }

    TempDir iHome{"tarvo-tips"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    WindowTestSupport iSupport;
    // Declared last and so destroyed first, before the preferences and stores above, even if
    // TearDown did not get to it.
    std::unique_ptr<NNewAddrBookWindow> iBook;
};

TEST_F(FirstTimeTips, FavoritesTipAtTheRemotePanesButtonOncePerRun)
{
    FtpPeer peer(FtpPeerKind::Vsftpd);
    if (!StartPeer(peer)) GTEST_SKIP() << "no vsftpd";
    NWindowDocument* first = Connect(peer);
    ASSERT_NE(first, nullptr);
    NBrowserView* remote = first->WC()->iLTab()->SelectedTab();
    QWidget* window = remote->window();
    // The tip comes some time after the listing, so it is waited for and not expected at once.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return ShownTips(window).size() == 1; }, 4000));
    QFrame* tip = ShownTips(window).front();
    EXPECT_EQ(tip->findChild<QLabel*>()->text(), NDemo::TipText(NDemo::kTipFavorites));
    ExpectAbove(tip, remote->FavorButton());
    // Being shown does not settle this tip. The preference changes only when it is closed, as the
    // last line checks.
    EXPECT_TRUE(iPrefs->ShowDemo(NDemo::kTipFavorites));

    // The tip still open, the next listing brings no other.
    ASSERT_TRUE(peer.WriteFile("later.txt", "l"));
    first->WC()->Document()->RefreshOne(0);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("later.txt"); }));
    // That something does not appear can only be shown by waiting; this leaves a second tip time
    // to come up.
    WindowTestSupport::PumpFor(1600);
    EXPECT_EQ(ShownTips(window).size(), 1);

    Close(tip);
    EXPECT_FALSE(iPrefs->ShowDemo(NDemo::kTipFavorites));
}

TEST_F(FirstTimeTips, NoFavoritesTipOnceSettled)
{
    FtpPeer peer(FtpPeerKind::Vsftpd);
    if (!StartPeer(peer)) GTEST_SKIP() << "no vsftpd";
    // Set before the connection is made, because the first listing is what would bring the tip.
    iPrefs->SetDontShowDemo(NDemo::kTipFavorites);
    NWindowDocument* document = Connect(peer);
    ASSERT_NE(document, nullptr);
    WindowTestSupport::PumpFor(1600);
    EXPECT_TRUE(ShownTips(document->WC()).isEmpty());
    // The flag for this run stays unset too: a tip that the preferences have settled does not
    // count as offered.
    EXPECT_FALSE(NDocument::sFavoritesTipOffered);
}

TEST_F(FirstTimeTips, GripTipAtTheFirstGripOnly)
{
    NWindowDocument* document = LocalWindow();
    ASSERT_NE(document, nullptr);
    WndController* window = document->WC();
    window->resize(1100, 600);
    // SetUp left the drawers closed, so this first toggle opens the address book.
    window->ToggleDrawer(WndController::WndDrawerAddressBook);
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return window->ResizeMarker(WndController::WndDrawerAddressBook) != nullptr; }, 3000));
    // Settled as soon as it is offered.
    EXPECT_FALSE(iPrefs->ShowDemo(NDemo::kTipResizeMarker));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return ShownTips(window).size() == 1; }, 3000));
    QFrame* tip = ShownTips(window).front();
    EXPECT_EQ(tip->findChild<QLabel*>()->text(), NDemo::TipText(NDemo::kTipResizeMarker));
    ExpectAbove(tip, window->ResizeMarker(WndController::WndDrawerAddressBook));
    Close(tip);
    // The tip may take a moment to go after the click. It has to be gone here, or the check for no
    // tip at the next grip would find this one.
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return ShownTips(window).isEmpty(); }, 1000));

    // The next grip, in this window or another, has none.
    window->ToggleDrawer(WndController::WndDrawerPreview);
    ASSERT_TRUE(WindowTestSupport::PumpUntil(
        [&] { return window->ResizeMarker(WndController::WndDrawerPreview) != nullptr; }, 3000));
    WindowTestSupport::PumpFor(1600);
    EXPECT_TRUE(ShownTips(window).isEmpty());
    // Both drawers are toggled shut again, so the window is closed without them.
    window->ToggleDrawer(WndController::WndDrawerPreview);
    window->ToggleDrawer(WndController::WndDrawerAddressBook);
}

TEST_F(FirstTimeTips, AddressBookTipAtTheAddButtonWhileTheListIsEmpty)
{
    NWindowDocument* document = LocalWindow();
    ASSERT_NE(document, nullptr);
    iBook = std::make_unique<NNewAddrBookWindow>(NNewAddrBook::Options{iHome.path(), nullptr});
    NNewAddrBookWindow& book = *iBook;
    // The group has no servers in a fresh store, which is the condition for this tip.
    ASSERT_TRUE(book.SelectGroup(book.Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id));
    // The book is shown within the connection window, which is why the tip is looked for there and
    // not in a window of its own.
    ASSERT_TRUE(book.ShowForTabs(document->SelectedPaneView()));
    QWidget* window = document->WC();
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return ShownTips(window).size() == 1; }, 3000));
    QFrame* tip = ShownTips(window).front();
    EXPECT_EQ(tip->findChild<QLabel*>()->text(), NDemo::TipText(NDemo::kTipAddressBook));
    ExpectAbove(tip, book.Form().iAddServerBtn);
    Close(tip);
    EXPECT_FALSE(iPrefs->ShowDemo(NDemo::kTipAddressBook));
    book.Close();
}

TEST_F(FirstTimeTips, NoAddressBookTipOverServersOrASecondTime)
{
    NWindowDocument* document = LocalWindow();
    ASSERT_NE(document, nullptr);
    QWidget* window = document->WC();
    iBook = std::make_unique<NNewAddrBookWindow>(NNewAddrBook::Options{iHome.path(), nullptr});
    NNewAddrBookWindow& book = *iBook;
    const ABObjectID mine = book.Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
    NServerNode node;
    node.name = "Loopback";
    node.address = "127.0.0.1:2121";
    node.protocol = PROTOCOL_FTP;
    // The server goes straight into the store and not through the book's window.
    book.Store().InsertServer(node, mine);
    const ABObjectID empty = book.NewGroup();
    // Selecting another group and then this one again makes the list show the group as it is after
    // the insert; the row count confirms it.
    ASSERT_TRUE(book.SelectGroup(empty));
    ASSERT_TRUE(book.SelectGroup(mine));
    ASSERT_EQ(book.ServerModel().rowCount(), 1);
    ASSERT_TRUE(book.ShowForTabs(document->SelectedPaneView()));
    // Showing the book over a filled list uses up the offer for this run, though no tip appears.
    WindowTestSupport::PumpFor(1500);
    EXPECT_TRUE(ShownTips(window).isEmpty());
    book.Close();

    // An empty group later in the same run: the tip was offered already.
    ASSERT_TRUE(book.SelectGroup(empty));
    ASSERT_EQ(book.ServerModel().rowCount(), 0);
    ASSERT_TRUE(book.ShowForTabs(document->SelectedPaneView()));
    WindowTestSupport::PumpFor(1500);
    EXPECT_TRUE(ShownTips(window).isEmpty());
    // The preference still allows the tip, so what held it back is the memory of this run and not
    // a stored setting.
    EXPECT_TRUE(iPrefs->ShowDemo(NDemo::kTipAddressBook));
    book.Close();
}

} // namespace
} // namespace tarvo::test
