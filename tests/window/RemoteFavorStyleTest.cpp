// A remote pane's favourites button on servers whose paths are not Unix
// paths (the scripted server reports the system and the login folder): the
// naming sheet of "add this folder" proposes the folder's own name as the
// server's path form gives it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

#include "EServerProtocol.h"
#include "FakeFtpServer.h"
#include "PeerUtil.h"
#include "addressbook/NFavorites.h"
#include "addressbook/NNewAddrBook.h"
#include "browser/NBrowserView.h"
#include "browser/NFavorButton.h"
#include "browser/NFavorEntry.h"
#include "browser/NFileBrowser.h"
#include "document/NFileBrowserPane.h"
#include "platform/ui/PAlert.h"
#include "platform/ui/PSheet.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NTabs.h"
#include "window/NWindowFavors.h"

namespace tarvo::test {
namespace {

// Each pass builds its own address book, fake server and window, then adds the same folder twice
// through the button's menu. The first add must store one path, and the second must open no naming
// sheet and leave the count at one.
TEST(RemoteFavorStyle, TheNamingSheetNamesTheFolderByTheServersPathForm)
{
    // The expected name is the last component in each syntax: C:\data\Kansio divides at
    // backslashes and gives Kansio, DISK$USER:[ANON.KANSIO] divides at the dot inside the brackets
    // and gives KANSIO. Dividing at slashes would find no separator in either.
    const struct {
        const char* system;
        const char* loginFolder;
        const char* name;
    } cases[] = {
        {"215 Windows_NT", "257 \"C:\\data\\Kansio\" is current directory.", "Kansio"},
        {"215 VMS OpenVMS V8.4", "257 \"DISK$USER:[ANON.KANSIO]\" is current directory.", "KANSIO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        WindowTestSupport support;
        TempDir home{"tarvo-favor-style"};
        NNewAddrBook book(NNewAddrBook::Options{home.path(), nullptr});
        ASSERT_TRUE(book.Open());
        book.PrepareDB();
        // NFavorites receives the address of a book that lives for one pass only, so the pass ends
        // by setting both stores back to null.
        NFavorites::SetStores(nullptr, &book);
        NWindowFavors::Install();
        FakeFtpServer fake;
        fake.Expect("USER ", "331 password please");
        fake.Expect("PASS ", "230 in");
        fake.Expect("SYST", c.system);
        fake.Expect("PWD", c.loginFolder);
        fake.Expect("FEAT", "211 no features");
        fake.ExpectPasv();
        fake.ExpectTransfer("LIST", "");
        fake.SetFallback("550 not scripted");
        ASSERT_TRUE(fake.Start());

        NServerNode entry;
        entry.name = "scripted";
        entry.address = "127.0.0.1:" + std::to_string(fake.Port());
        entry.user = "u";
        const ABObjectID id = book.InsertServer(entry, book.GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);
        // The record carries the id of its book entry, and the stored paths are looked up under
        // that same id further down.
        CServerInfo record = book.CServerInfoOfOryginal(id);
        record.SetABObject(std::make_shared<ABObjectID>(id));
        record.iPass = "p";
        record.iPassive = true;
        NWindowDocument* window = NWindowDocument::MakeConnection(record, true);
        ASSERT_NE(window, nullptr);
        NBrowserView* view = nullptr;
        // The remote pane may be on either side, so both tabs are tried on each turn. Seven is the
        // length of the script: USER, PASS, SYST, PWD, FEAT, the passive request and LIST. The
        // pane must also have no command pending before the button is used.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
            NFileBrowserPane* side = window->SelectedRemotePane();
            for (NTabs* tabs : {window->WC()->iLTab(), window->WC()->iRTab()})
                if (tabs->SelectedTab()->FBrowser()->Type() == BT_REMOTE) view = tabs->SelectedTab();
            return view != nullptr && fake.Commands().size() >= 7 && side && side->iFtp &&
                   side->iAsyncCommand == 0;
        })) << fake.Commands().size();

        auto* button = view->findChild<NFavorButton*>();
        ASSERT_NE(button, nullptr);
        const auto addThisFolder = [&] {
            QTest::mouseClick(button, Qt::RightButton);
            QMenu* commands = nullptr;
            // The condition assigns as well as tests: commands holds the popup when the wait ends,
            // or null after five seconds without one.
            WindowTestSupport::PumpUntil(
                [&] { return (commands = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000);
            if (commands == nullptr) return;
            for (QAction* item : commands->actions())
                if (item->data().toInt() == NFavorButton::kAddFavorFolder) item->trigger();
            commands->close();
        };
        addThisFolder();
        NFavorEntry* sheet = button->NamingSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->iFavorName->text(), c.name) << view->FBrowser()->iRemotePath;
        // The proposed name can be read as soon as the sheet exists, but the key press waits until
        // it is on screen.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return sheet->isVisible(); }, 5000));
        QTest::keyClick(sheet, Qt::Key_Return);
        // Only the label is shortened to the last folder; the stored path is the pane's full
        // remote path.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return book.GetPathsOf(id).size() == 1; }));
        EXPECT_EQ(book.GetPathsOf(id)[0].path, view->FBrowser()->iRemotePath);

        addThisFolder();
        EXPECT_EQ(button->NamingSheet(), nullptr) << "the same folder again";
        if (auto* alert = dynamic_cast<PAlert*>(PSheetQueue::Current(button->window()))) alert->done(1);
        EXPECT_EQ(book.GetPathsOf(id).size(), 1u);
        // The window closes and its events run for 200 ms while the book and the fake server still
        // exist, because both are destroyed at the end of the pass.
        window->WC()->close();
        WindowTestSupport::PumpFor(200);
        NWindowFavors::Uninstall();
        NFavorites::SetStores(nullptr, nullptr);
    }
}

} // namespace
} // namespace tarvo::test
