// The connection window's toolbar in a real window: the items the user
// chose come back after a restart, the icon set follows "tbColor" and the
// appearance, the items follow the selected pane and the address book,
// the address book's servers are offered once each and connect from their
// buttons, and taking the filter away clears the pane's filter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QClipboard>
#include <QMimeData>
#include <QPalette>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <map>
#include <memory>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "MyDocumentController.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "addressbook/NABModels.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "platform/foundation/Localization.h"
#include "browser/NSearchBrowser.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NColorBgButton.h"
#include "window/NMainToolbar.h"
#include "window/NToolbarCustomize.h"
#include "window/WndController.h"

namespace fs = std::filesystem;

namespace tarvo::test {
namespace {

// Drives the toolbar of a real connection window through its own calls, then checks the
// identifiers, actions and buttons that result. SetUp prepares preferences and an address book in
// a temporary home. Tests then put servers into the book with AddServer, open a window with
// NewWindow, and use Uri to turn an entry's id into the identifier its toolbar item carries. The
// standard defaults, the shared document controller, the palette and the clipboard belong to the
// whole process, so a test that changes them can affect the next one. Windows have to be closed
// while the book and the preferences still exist, and TearDown keeps that order.
class MainToolbar : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);
        // Both keys sit in the process-wide store, where a value left behind would decide the
        // items or the icons of the next window. They are removed here and again in TearDown, so
        // the first window of a test starts from the default set.
        foundation::UserDefaults::Standard().Remove(NMainToolbar::kDefaultsKey);
        foundation::UserDefaults::Standard().Remove("tbColor");
        iBook = std::make_unique<NNewAddrBookWindow>(NNewAddrBook::Options{iHome.path(), nullptr});
    }
    void TearDown() override
    {
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (QWidget* window = document->Window()) window->close();
        // Gives work that the closing windows have put off time to run while iBook and iPrefs are
        // still there. Resetting them first would let that work meet a destroyed address book.
        WindowTestSupport::PumpFor(200);
        foundation::UserDefaults::Standard().Remove(NMainToolbar::kDefaultsKey);
        foundation::UserDefaults::Standard().Remove("tbColor");
        iBook.reset();
        iPrefs.reset();
    }
    // Returns null when the new document is not a connection window, so callers assert on the
    // result before using it. The selected tab of the right strip is made the active pane (side 2
    // is the right, 1 the left), which gives the toolbar a known pane to follow.
    NWindowDocument* NewWindow()
    {
        auto* window = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
        if (window != nullptr && window->WC() != nullptr) {
            window->WC()->show();
            window->WC()->SetActiveBrowser(window->WC()->iRTab()->SelectedTab(), 2);
        }
        return window;
    }
    // Inserts the entry into the "My Servers" group and returns its id, which Uri turns into a
    // toolbar identifier. An empty password is not stored at all.
    ABObjectID AddServer(const std::string& name, int protocol, const std::string& address,
                         const std::string& user, const std::string& password = "")
    {
        NServerNode node;
        node.name = name;
        node.address = address;
        node.user = user;
        node.protocol = protocol;
        const ABObjectID id =
            iBook->Store().InsertServer(node, iBook->Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);
        // The password is set in a second step because SetPass needs the id that the insert has
        // just returned.
        if (!password.empty()) iBook->Store().SetPass(id, password);
        return id;
    }
    static QString Uri(ABObjectID id) { return QString::fromStdString(NNewAddrBook::URIForObjectID(id)); }
    // Starts the server with "mark.txt" in its root, owned as the root is.
    static bool StartWithMark(FtpPeer& ftp)
    {
        // The conditions below run in order: the server starts, the file is written into its root,
        // and stat then reads the root's owner for lchown. The result of lchown is dropped on
        // purpose, so a user who may not change owners still gets true and a started server.
        struct stat st {};
        if (!ftp.Start() || !WriteTextFile(ftp.RootDir() + "/mark.txt", "x") ||
            stat(ftp.RootDir().c_str(), &st) != 0)
            return false;
        (void)lchown((ftp.RootDir() + "/mark.txt").c_str(), st.st_uid, st.st_gid);
        return true;
    }

    // Declared first and so destroyed last: the members below are gone before the temporary
    // directory they were set up with is removed.
    TempDir iHome{"tarvo-toolbar"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    WindowTestSupport iSupport;
    std::unique_ptr<NNewAddrBookWindow> iBook;
};

// The dialog only produces a list of identifiers; handing that list to SetItemIdentifiers is what
// changes the toolbar. The true passed there asks for the choice to be stored, and the second
// window depends on it.
TEST_F(MainToolbar, TheChosenItemsComeBackInTheNextWindowAndAfterARestart)
{
    const ABObjectID server = AddServer("Loopback", PROTOCOL_FTP, "127.0.0.1:2121", "me");
    NWindowDocument* window = NewWindow();
    ASSERT_NE(window, nullptr);
    NMainToolbar* toolbar = window->WC()->Toolbar();
    EXPECT_EQ(toolbar->ItemIdentifiers(), NMainToolbar::DefaultItemIdentifiers());

    // As the dialog gives them: New Folder and the server added, Find taken away.
    QStringList chosen;
    {
        NToolbarCustomize dialog(toolbar);
        // Add puts the new item after the current row of iCurrent, which is set to 0 each time.
        // New Folder therefore lands at index 1, then the server takes index 1 and pushes New
        // Folder to 2, which gives the order checked below: first default item, server, New
        // Folder.
        for (const QString& wanted : {QString("-*MFNFol^"), Uri(server)}) {
            // The list is searched by its visible label, so each label has to be unique in it. The
            // size check stops the test if two entries read the same.
            const auto found = dialog.iAllowed->findItems(toolbar->LabelFor(wanted), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << wanted.toStdString();
            dialog.iAllowed->setCurrentItem(found.front());
            dialog.iCurrent->setCurrentRow(0);
            dialog.Add();
        }
        // An index in Chosen() serves as a row of iCurrent because both run in the same order.
        // Remove then acts on the current row.
        dialog.iCurrent->setCurrentRow(static_cast<int>(dialog.Chosen().indexOf("-*MFFind^")));
        dialog.Remove();
        chosen = dialog.Chosen();
    }
    ASSERT_EQ(chosen.mid(0, 3), (QStringList{"-*MWSMg^", Uri(server), "-*MFNFol^"}));
    EXPECT_FALSE(chosen.contains("-*MFFind^"));
    toolbar->SetItemIdentifiers(chosen, true);
    EXPECT_NE(toolbar->Item(NMainToolbar::kNewFolder), nullptr);
    EXPECT_NE(toolbar->Item(NMainToolbar::kServer), nullptr);
    EXPECT_EQ(toolbar->Item(NMainToolbar::kFind), nullptr);
    // The lock button stays at the end.
    EXPECT_FALSE(toolbar->actions().back()->property("tbIdent").isValid());

    // A new window, and the store read again from its file.
    window->WC()->close();
    WindowTestSupport::PumpFor(100);
    // Without this reread the new window could pass on values that were merely still in memory.
    foundation::UserDefaults::Standard().Load();
    NWindowDocument* again = NewWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->WC()->Toolbar()->ItemIdentifiers(), chosen);

    // The default set restores the defaults.
    NToolbarCustomize defaults(again->WC()->Toolbar());
    // Only the dialog's own list is checked here; the result is not handed to the toolbar.
    defaults.RestoreDefaults();
    EXPECT_EQ(defaults.Chosen(), NMainToolbar::DefaultItemIdentifiers());
}

TEST_F(MainToolbar, ReturnInTheOpenDialogAddsTheItemAndKeepsTheDialogOpen)
{
    NWindowDocument* window = NewWindow();
    ASSERT_NE(window, nullptr);
    NToolbarCustomize dialog(window->WC()->Toolbar());
    // QDialog finishes with 0 for rejected and 1 for accepted, so -1 can only mean that the dialog
    // has not ended.
    int finished = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int code) { finished = code; });
    // open() returns at once, unlike exec(), so the test can go on to send keys to the visible
    // dialog.
    dialog.open();
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return dialog.isVisible(); }));
    dialog.iAllowed->setFocus();
    dialog.iAllowed->setCurrentRow(2); // New Folder
    const int before = dialog.iCurrent->count();
    QTest::keyClick(dialog.iAllowed, Qt::Key_Return);
    WindowTestSupport::PumpFor(100);
    EXPECT_EQ(dialog.iCurrent->count(), before + 1);
    // No row of iCurrent was made current here, and the item is expected last. In the restart test
    // row 0 was current and the item came right after it.
    EXPECT_EQ(dialog.Chosen().back(), "-*MFNFol^");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished, -1) << "Return in the list closed the dialog";
    dialog.reject();
}

// The server button's look: an icon whose top half is red and bottom half
// blue shows upright in the middle; on a standard screen the face around it
// is grey tinted blue, on a high-resolution screen there is no face.
TEST_F(MainToolbar, ServerButtonsShowTheirIconUprightOnAGreyBlueFace)
{
    QImage half(20, 20, QImage::Format_ARGB32);
    half.fill(Qt::red);
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            half.setPixel(x, y, qRgb(0, 0, 255));
    NColorBgButton button;
    button.setAutoRaise(true); // as in a toolbar: the face shows all the same
    button.setIcon(QIcon(QPixmap::fromImage(half)));
    button.setIconSize(QSize(20, 20));
    button.resize(40, 28);
    // iRetina is set by hand, so both looks are tested whatever screen the test runs on.
    for (bool retina : {false, true}) {
        SCOPED_TRACE(retina ? "high resolution" : "standard");
        button.iRetina = retina;
        const QImage look = button.Render().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(look.size(), QSize(40, 28));
        // The icon spans rows 4 to 23, centred: red above, blue below.
        EXPECT_EQ(look.pixel(20, 6), qRgb(255, 0, 0));
        EXPECT_EQ(look.pixel(20, 21), qRgb(0, 0, 255));
        // The icon's 20 columns are centred in 40 and span 10 to 29, so column 3 at mid height
        // shows the face alone.
        const QRgb face = look.pixel(3, 14);
        if (retina) {
            EXPECT_EQ(qAlpha(face), 0) << "a face was drawn on a high-resolution screen";
            continue;
        }
        ASSERT_GT(qAlpha(face), 0) << "no face around the icon";
        // Red and green get the same factor from one grey value, so they may differ only by
        // rounding.
        EXPECT_NEAR(qRed(face), qGreen(face), 1);
        EXPECT_GT(qBlue(face), qRed(face));
    }
    // The tint: grey first, then red and green 0.8 of it, blue three times it.
    QImage grey(1, 1, QImage::Format_ARGB32);
    // 50 is grey already: 0.8 times 50 is 40, and three times 50 is 150.
    grey.setPixel(0, 0, qRgb(50, 50, 50));
    EXPECT_EQ(NColorBgButton::Recoloured(grey).pixel(0, 0), qRgb(40, 40, 150));
    // Pure red of 200 counts as a grey of about 42.5, which gives 34 for red and green and 127.5,
    // rounded to 128, for blue. The grey must not be rounded before the tint: 42 would give a blue
    // of 126 and 43 one of 129.
    grey.setPixel(0, 0, qRgb(200, 0, 0));
    EXPECT_EQ(NColorBgButton::Recoloured(grey).pixel(0, 0), qRgb(34, 34, 128));
}

// The share menu reads its lines as the links they are ("%20" stays
// "%20"); links a cloud service makes later open it when the window waits
// for them, and go out by mail when asked.
TEST_F(MainToolbar, TheShareMenuTakesLinksAsTheyStandAndWhenTheyArriveLater)
{
    NWindowDocument* window = NewWindow();
    ASSERT_NE(window, nullptr);
    NMainToolbar* toolbar = window->WC()->Toolbar();
    toolbar->SetItemIdentifiers(toolbar->ItemIdentifiers() << "-*MFShar^", false);
    // Looks the menu up afresh on each call, because a closed menu is destroyed a little later and
    // a kept pointer would dangle. Null means that no share menu exists.
    const auto shareMenu = [&] { return toolbar->findChild<QMenu*>("ShareMenu"); };
    // The first action copies the links. trigger() called from code does not close the menu, so it
    // is closed by hand. The assertion leaves only this lambda, not the test that calls it.
    const auto copyFrom = [&](QMenu* menu) {
        ASSERT_NE(menu, nullptr) << "no share menu";
        menu->actions().front()->trigger();
        menu->close();
        WindowTestSupport::PumpFor(50);
    };

    // Two of these lines are links. The plain text and the empty line are dropped, and the copy
    // joins the links with a newline between them and none at the end.
    toolbar->ShowShareMenu("https://h.invalid/a%20b.txt\nno link at all\n\nhttps://h.invalid/%C3%A4.txt\n");
    copyFrom(shareMenu());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "https://h.invalid/a%20b.txt\nhttps://h.invalid/%C3%A4.txt");
    // Waits until the closed menu is really gone; otherwise the later search for a menu could find
    // this one and pass without a new one having opened.
    WindowTestSupport::PumpUntil([&] { return shareMenu() == nullptr; }, 2000);

    // Waiting: the links fill the clipboard and the share menu opens; the wait ends.
    toolbar->iWaitingForShare = true;
    EXPECT_FALSE(toolbar->validateToolbarItem(NMainToolbar::kShare));
    // The second argument chooses the way out: false for the clipboard and the menu, true for
    // mail. Unlike the menu's copy, the clipboard here takes the text unchanged, with its final
    // newline.
    window->CloudLinksReady("https://links.invalid/s/one%20two\n", false);
    EXPECT_FALSE(toolbar->iWaitingForShare);
    EXPECT_TRUE(toolbar->validateToolbarItem(NMainToolbar::kShare));
    EXPECT_EQ(QApplication::clipboard()->text(), "https://links.invalid/s/one%20two\n");
    ASSERT_EQ(QApplication::clipboard()->mimeData()->urls().size(), 1);
    // Compared in encoded form, so both a decoded blank and a doubly encoded "%2520" would fail.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->urls().front().toEncoded(),
              "https://links.invalid/s/one%20two");
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return shareMenu() != nullptr; }, 2000))
        << "the share menu did not open for the links";
    shareMenu()->close();
    WindowTestSupport::PumpUntil([&] { return shareMenu() == nullptr; }, 2000);

    // Not waiting: no menu. By mail: a message with the links as its body.
    std::vector<QUrl> opened;
    // The hook is static and captures a local vector, so it has to be cleared before the test
    // ends. It is cleared ahead of the next ASSERT, and the checks between are EXPECTs, which do
    // not leave the test.
    NWindowDocument::sOpenUrl = [&](const QUrl& url) { opened.push_back(url); };
    window->CloudLinksReady("https://links.invalid/s/three\n", false);
    WindowTestSupport::PumpFor(100);
    EXPECT_EQ(shareMenu(), nullptr);
    window->CloudLinksReady("https://links.invalid/s/four\n", true);
    NWindowDocument::sOpenUrl = nullptr;
    // Two calls were made with the hook in place but only one address was opened, so the call
    // without mail opened nothing.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), NWindowDocument::MailUrlWithBody("https://links.invalid/s/four\n"));
    EXPECT_EQ(shareMenu(), nullptr);
}

TEST_F(MainToolbar, ColouredIconsOnlyWithTheButtonColourInLightMode)
{
    NWindowDocument* window = NewWindow();
    ASSERT_NE(window, nullptr);
    NMainToolbar* toolbar = window->WC()->Toolbar();
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    // The appearance is simulated through the palette alone: a dark window colour with white text
    // stands for dark mode.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    const struct {
        bool tbColor;
        bool dark;
        bool coloured;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tbColor) + std::to_string(c.dark));
        QApplication::setPalette(c.dark ? dark : light);
        foundation::UserDefaults::Standard().SetBool("tbColor", c.tbColor);
        // Applies the palette and the setting just changed to the toolbar before its icon set is
        // read.
        toolbar->SetButtonColor();
        EXPECT_EQ(toolbar->ColoredIcons(), c.coloured);
    }
    // The palette belongs to the application, so a dark one left here would reach later tests. The
    // loop holds only EXPECTs, so a failed case still gets to this line.
    QApplication::setPalette(light);
}

TEST_F(MainToolbar, WithTheAddressBookInATabOnlyItsOwnItemsStayEnabled)
{
    NWindowDocument* window = NewWindow();
    ASSERT_NE(window, nullptr);
    NMainToolbar* toolbar = window->WC()->Toolbar();
    QStringList every;
    // Spaces and separators are left out because the test is about items that can be enabled or
    // disabled.
    for (const QString& id : toolbar->AllowedItemIdentifiers())
        if (!id.contains("space") && id != NMainToolbar::kSeparator) every.append(id);
    toolbar->SetItemIdentifiers(every, false);
    ASSERT_TRUE(iBook->ShowForTabs(window->SelectedPaneView()));
    ASSERT_EQ(iBook->pNABOpenState(), NNewAddrBookWindow::AB_IN_TAB);
    toolbar->RefreshToolbar();
    for (QAction* action : toolbar->actions()) {
        // Passes over actions that are not chosen items, such as the lock button, which has no
        // "tbIdent", and those with a negative tag.
        if (!action->property("tbIdent").isValid() || action->data().toInt() < 0) continue;
        const int tag = action->data().toInt();
        const bool own = tag == 0 || tag == 17 || tag == 24 || tag == 25;
        // Comparing for equality checks both directions: the book's own items must be on and the
        // rest must be off.
        EXPECT_EQ(action->isEnabled(), own) << tag;
    }
    iBook->Close();
    toolbar->RefreshToolbar();
    EXPECT_TRUE(toolbar->Item(NMainToolbar::kRefresh)->isEnabled());
}

TEST_F(MainToolbar, ServersAreOfferedOnceAndTheirButtonsFollowTheAddressBook)
{
    // The same FTP server twice; two Drive accounts that differ only in their tokens.
    const ABObjectID ftp = AddServer("one", PROTOCOL_FTP, "127.0.0.1:21", "me");
    // Differs from the first entry in name alone, which does not make it another server. The entry
    // added first is the one offered.
    const ABObjectID same = AddServer("two", PROTOCOL_FTP, "127.0.0.1:21", "me");
    const ABObjectID other = AddServer("three", PROTOCOL_FTP, "127.0.0.1:21", "you");
    const ABObjectID drive1 = AddServer("d1", PROTOCOL_GDRIVE, "drive", "", "token-1");
    const ABObjectID drive2 = AddServer("d2", PROTOCOL_GDRIVE, "drive", "", "token-2");
    NWindowDocument* window = NewWindow();
    ASSERT_NE(window, nullptr);
    NMainToolbar* toolbar = window->WC()->Toolbar();
    const QStringList allowed = toolbar->AllowedItemIdentifiers();
    for (ABObjectID id : {ftp, other, drive1, drive2})
        EXPECT_EQ(allowed.count(Uri(id)), 1) << id;
    EXPECT_FALSE(allowed.contains(Uri(same)));

    // Buttons: 40 points wide, 22 on a high-resolution screen.
    QStringList ids = toolbar->ItemIdentifiers();
    ids << Uri(ftp) << Uri(other);
    toolbar->SetItemIdentifiers(ids, true);
    QWidget* button = toolbar->widgetForAction(toolbar->ItemWithIdentifier(Uri(ftp)));
    ASSERT_NE(button, nullptr);
    // The switch reaches buttons that already exist: the same widget changes its minimum width,
    // and its iRetina flag follows.
    toolbar->SetRetina(false);
    EXPECT_EQ(button->minimumWidth(), 40);
    toolbar->SetRetina(true);
    EXPECT_EQ(button->minimumWidth(), 22);
    auto* server = dynamic_cast<NColorBgButton*>(button);
    ASSERT_NE(server, nullptr) << "a server's button is drawn as a plain button";
    EXPECT_TRUE(server->iRetina);
    EXPECT_EQ(server->itemIdentifier, Uri(ftp));

    // A removed server's button goes; a moved one takes its new identifier in place.
    const int at = static_cast<int>(toolbar->ItemIdentifiers().indexOf(Uri(other)));
    // The new identifiers come first and the old ones second. The entry drive1 was not on the
    // toolbar yet, so finding it at the old index shows that it replaced the other item and was
    // not appended.
    toolbar->ABServerMoved({Uri(drive1)}, {Uri(other)});
    EXPECT_EQ(toolbar->ItemIdentifiers().indexOf(Uri(drive1)), at);
    EXPECT_EQ(toolbar->ItemWithIdentifier(Uri(other)), nullptr);
    // The entry is still in the store at this point, so the item has to go because of the call
    // itself and not because a lookup fails.
    toolbar->ABServerRemoving(Uri(ftp));
    EXPECT_EQ(toolbar->ItemWithIdentifier(Uri(ftp)), nullptr);
    EXPECT_FALSE(toolbar->ItemIdentifiers().contains(Uri(ftp)));
    // An entry gone from the address book makes no item.
    ASSERT_TRUE(iBook->Store().RemoveEntry(drive1));
    // Setting the very same list again rebuilds the items, and the identifier whose entry was just
    // removed drops out.
    toolbar->SetItemIdentifiers(toolbar->ItemIdentifiers(), false);
    EXPECT_FALSE(toolbar->ItemIdentifiers().contains(Uri(drive1)));
}

TEST_F(MainToolbar, AServerButtonOnARemotePaneConnectsInANewTab)
{
    FtpPeer ftp{FtpPeerKind::Vsftpd};
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(StartWithMark(ftp)) << ftp.Error();
    const ABObjectID server = AddServer(
        "Loopback", PROTOCOL_FTP, ftp.Host() + ":" + std::to_string(ftp.Port()), ftp.User(), ftp.Password());
    NWindowDocument* window = NWindowDocument::MakeConnection(WindowTestSupport::FtpServer(ftp), true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("mark.txt"); }));
    NTabs* strip = window->WC()->iLTab();
    ASSERT_EQ(strip->Count(), 1);
    NMainToolbar* toolbar = window->WC()->Toolbar();
    toolbar->SetItemIdentifiers(toolbar->ItemIdentifiers() << Uri(server), false);
    // The new tab exists as soon as the trigger returns, so the count is checked at once; its
    // listing arrives later and has to be waited for.
    toolbar->ItemWithIdentifier(Uri(server))->trigger();
    ASSERT_EQ(strip->Count(), 2) << "the remote pane keeps its session";
    NFileBrowser* added = strip->SelectedTab()->FBrowser();
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return added->GetRowNamed("mark.txt") != nullptr; }));
    EXPECT_EQ(added->Type(), BT_REMOTE);
}

// The connect item under the pointer keeps what it showed when the pane
// connects, and a click then does what it showed; it follows the pane once
// the pointer has left it.
TEST_F(MainToolbar, TheConnectItemDoesNotTurnIntoDisconnectUnderThePointer)
{
    FtpPeer ftp{FtpPeerKind::Vsftpd};
    std::string why;
    if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(StartWithMark(ftp)) << ftp.Error();
    NWindowDocument* window = NewWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->WC()));
    NMainToolbar* toolbar = window->WC()->Toolbar();
    QAction* item = toolbar->Item(NMainToolbar::kConnDisc);
    ASSERT_NE(item, nullptr);
    QWidget* button = toolbar->widgetForAction(item);
    ASSERT_NE(button, nullptr);
    // The expected texts come from the localisation table, so the comparison holds in whichever
    // language the test runs.
    const QString quick = QString::fromStdString(PLocalization::LookupUTF8("AQConn"));
    const QString disconnect = QString::fromStdString(PLocalization::LookupUTF8("ADisc"));
    ASSERT_EQ(item->text(), quick);

    // The pointer rests on the button (as the platform marks it when the
    // pointer enters; a move on the offscreen screen may be taken for a drag
    // that an earlier window left).
    button->setAttribute(Qt::WA_UnderMouse, true);
    ASSERT_TRUE(button->underMouse());
    const CServerInfo server = WindowTestSupport::FtpServer(ftp);
    NFileBrowser* pane = NWindowDocument::MakeConnection(&server, QString(), false, false, nullptr);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(NWindowDocument::WindowOf(pane), window);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("mark.txt"); }));
    // Makes the connected pane the selected one, since the toolbar follows the selected pane.
    // Without this the text could stay the same merely because a local pane was selected.
    window->WC()->SetActiveBrowser(pane->iBrowserTab, pane->iLeftSide ? 1 : 2);
    ASSERT_EQ(window->WC()->SelectedBrowser(), pane);
    ASSERT_EQ(pane->Type(), BT_REMOTE);
    toolbar->RefreshToolbar();
    EXPECT_EQ(item->text(), quick) << "the item turned under the pointer";
    // A click now does not drop the session.
    toolbar->tact(NMainToolbar::kConnDisc);
    // The click does what the item showed and may open a dialog. Any visible dialog is rejected
    // below so that it does not stand in the way of the remaining steps.
    WindowTestSupport::PumpFor(100);
    for (QWidget* opened : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(opened); dialog && dialog->isVisible()) dialog->reject();
    EXPECT_EQ(pane->Type(), BT_REMOTE);

    // The pointer leaves the button.
    button->setAttribute(Qt::WA_UnderMouse, false);
    // Clearing the attribute alone sends no event, so the leave is delivered by hand. The
    // attribute is cleared first, so that underMouse() is already false when the event is handled.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return item->text() == disconnect; }, 3000));
    // The same call that kept the session above now ends it, because the item shows Disconnect.
    toolbar->tact(NMainToolbar::kConnDisc);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->Type() != BT_REMOTE; }));
}

TEST_F(MainToolbar, TakingTheFilterAwayClearsThePanesFilter)
{
    NWindowDocument* window = NewWindow();
    ASSERT_NE(window, nullptr);
    NMainToolbar* toolbar = window->WC()->Toolbar();
    NFileBrowser* pane = window->WC()->SelectedBrowser();
    ASSERT_NE(pane, nullptr);
    QTest::keyClicks(toolbar->iFilter, "abc");
    // Makes sure there is a filter to clear; otherwise the check for an empty one would prove
    // nothing.
    ASSERT_EQ(pane->iFilterString(), QString("abc"));
    QStringList ids = toolbar->ItemIdentifiers();
    ids.removeAll("-*MFFilt^");
    toolbar->SetItemIdentifiers(ids, false);
    EXPECT_TRUE(pane->iFilterString().isEmpty());
    EXPECT_EQ(toolbar->Item(NMainToolbar::kFilter), nullptr);
    // Back again, the same field filters the pane.
    toolbar->SetItemIdentifiers(ids << "-*MFFilt^", false);
    ASSERT_NE(toolbar->Item(NMainToolbar::kFilter), nullptr);
    // The result is "d" and not "abcd", so the field's old text was dropped along with the item.
    QTest::keyClicks(toolbar->iFilter, "d");
    EXPECT_EQ(pane->iFilterString(), QString("d"));
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

TEST_F(MainToolbar, EveryWindowsServerButtonsFollowServersMovedOrRemovedInTheAddressBook)
{
    // Answers yes to the book's questions, so that removing the server below does not wait for a
    // user.
    iBook->iConfirm = [](const QString&, const QString&) { return true; };
    const ABObjectID my = iBook->Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id;
    const ABObjectID ftp = AddServer("one", PROTOCOL_FTP, "127.0.0.1:21", "me");
    const ABObjectID other = AddServer("three", PROTOCOL_FTP, "127.0.0.1:21", "you");
    const ABObjectID group = iBook->Store().NewGroupWithName("Elsewhere");
    std::vector<NMainToolbar*> toolbars;
    for (int i = 0; i < 2; ++i) {
        NWindowDocument* window = NewWindow();
        ASSERT_NE(window, nullptr);
        NMainToolbar* toolbar = window->WC()->Toolbar();
        toolbar->SetItemIdentifiers(toolbar->ItemIdentifiers() << Uri(ftp) << Uri(other), false);
        toolbars.push_back(toolbar);
    }
    // Both toolbars were built by the same steps, so one index serves for both.
    const int at = static_cast<int>(toolbars.front()->ItemIdentifiers().indexOf(Uri(other)));

    // Dragged to another group, the server is a new entry there.
    iBook->GroupModel().Reload();
    // The group was added straight to the store, so the model had to be reloaded before it could
    // give a row for it.
    const int row = iBook->GroupModel().RowOf(group);
    ASSERT_GE(row, 0);
    std::unique_ptr<QMimeData> drag(NABDragInfo::MakeDragData({other}));
    // Row -1 with the group as parent drops onto the group itself, not between two rows.
    ASSERT_TRUE(iBook->GroupModel().dropMimeData(drag.get(), Qt::MoveAction, -1, 0,
                                                 iBook->GroupModel().index(row, 0)));
    // The move gives the server a new id, so it is read back from the target group and not taken
    // from the old one.
    const std::vector<NServerNode> moved = iBook->Store().GetServersFromGroup(group);
    ASSERT_EQ(moved.size(), 1u);
    for (NMainToolbar* toolbar : toolbars) {
        EXPECT_EQ(toolbar->ItemIdentifiers().indexOf(Uri(moved.front().id)), at);
        EXPECT_FALSE(toolbar->ItemIdentifiers().contains(Uri(other)));
    }

    // The steps build on each other: the group is shown, its server list reloaded after the move,
    // the server selected, and RemoveServer then acts on that selection.
    ASSERT_TRUE(iBook->SelectGroup(my));
    iBook->ServerModel().Reload();
    ASSERT_TRUE(iBook->SelectServer(ftp));
    iBook->RemoveServer();
    ASSERT_FALSE(iBook->Store().GetEntryForObjectID(ftp));
    for (NMainToolbar* toolbar : toolbars) {
        EXPECT_FALSE(toolbar->ItemIdentifiers().contains(Uri(ftp)));
        EXPECT_EQ(toolbar->ItemWithIdentifier(Uri(ftp)), nullptr);
        EXPECT_TRUE(toolbar->ItemIdentifiers().contains(Uri(moved.front().id))) << "the other stays";
    }
}

TEST_F(MainToolbar, TheDrawerSwitchShowsTheDrawersHoweverTheyOpen)
{
    NWindowDocument* window = NewWindow();
    ASSERT_NE(window, nullptr);
    NMainToolbar* toolbar = window->WC()->Toolbar();
    toolbar->SetItemIdentifiers(toolbar->ItemIdentifiers() << "-*MFPanel^", false);
    std::map<int, QToolButton*> segments;
    // Finds the switch's buttons by their "segment" property and files them by its value; other
    // tool buttons lack the property and are passed over.
    for (QToolButton* button : toolbar->findChildren<QToolButton*>())
        if (button->property("segment").isValid()) segments[button->property("segment").toInt()] = button;
    ASSERT_EQ(segments.size(), 3u);
    const struct {
        int drawer;
        int segment;
    } cases[] = {
        {WndController::WndDrawerAddressBook, 0},
        {WndController::WndDrawerTransfers, 1},
        {WndController::WndDrawerPreview, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        // The window is asked directly, not through the switch, so the button can only become
        // checked by following the drawer. The second call closes the drawer again, and each case
        // starts with it shut.
        window->WC()->ToggleDrawer(c.drawer, false);
        EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return segments[c.segment]->isChecked(); }, 3000));
        window->WC()->ToggleDrawer(c.drawer, false);
        EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return !segments[c.segment]->isChecked(); }, 3000));
    }
}

} // namespace
} // namespace tarvo::test
