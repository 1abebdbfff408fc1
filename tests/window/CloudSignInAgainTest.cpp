// A connection window's Dropbox pane (the stub on loopback, the fake browser
// following the sign-in): the connection button's "Sign In Again" signs in
// anew through the browser, and the pane reads the document's client.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "DropboxStub.h"
#include "EServerProtocol.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "tests/document/CloudDocumentScope.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NTabs.h"

namespace tarvo::test {
namespace {

// Chooses the item with the text in the menu that the button opens.
QString ChooseFromButtonMenu(QToolButton* button, const QString& text)
{
    // Stays empty if no item has the text, so the caller's comparison also tells whether the item
    // was there.
    QString chosen;
    // The menu is expected to keep click() from returning while it is open, so the choice has to
    // come from a timer that fires in the menu's own event loop.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The popup may not be up or filled yet. The timer keeps running, and the next tick tries
        // again.
        if (menu == nullptr || !menu->isVisible() || menu->actions().isEmpty()) return;
        // Stopped before the item is triggered, so that events handled during the action cannot
        // start a second round.
        poll.stop();
        for (QAction* item : menu->actions())
            if (item->text() == text) {
                chosen = item->text();
                item->trigger();
            }
        // Closes the menu even when nothing matched. Otherwise click() would go on waiting and the
        // test would hang.
        menu->close();
    });
    poll.start();
    button->click();
    return chosen;
}

TEST(CloudSignInAgain, TheConnectionMenuSignsTheDropboxPaneInAgain)
{
    DropboxStub stub;
    ASSERT_TRUE(stub.Start());
    // Has to come before the window is made, since the connection signs in as soon as it opens.
    stub.UseSettings();
    stub.AddFile("/a.txt", "A");
    CloudDocumentScope cloud("tarvo-window-cloud");
    TempDir home{"tarvo-window-cloud-home"};
    std::unique_ptr<foundation::SecretStore> secrets;
    std::unique_ptr<foundation::UserDefaults> defaults;
    std::unique_ptr<NPrefs> prefs;
    MakeTestPrefs(home, secrets, defaults, prefs);
    WindowTestSupport support;
    WindowTestSupport::ForgetDrawers();

    CServerInfo server;
    server.iName = PStringCreateWithUTF8("my dropbox");
    server.iAddr = "dropbox";
    server.iProtocol = PROTOCOL_DROPBOX;
    NWindowDocument* window = NWindowDocument::MakeConnection(server, true);
    ASSERT_NE(window, nullptr);
    NBrowserView* view = window->WC()->iLTab()->SelectedTab();
    NFileBrowser* pane = view->FBrowser();
    // The stub's only file appears after the first sign-in and listing have worked, so the counts
    // taken next belong to the first sign-in.
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return pane->GetRowNamed("a.txt") != nullptr; }));
    ASSERT_NE(pane->Ftp(), nullptr) << "the pane reads the document's client";
    EXPECT_EQ(cloud.browser.Opened().size(), 1u);
    // Taken as a baseline, so the test needs only a further token request and not a fixed number
    // of them.
    const int tokens = stub.CallCount("/oauth2/token");

    auto* button = view->findChild<QToolButton*>(QStringLiteral("ABButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(ChooseFromButtonMenu(button, QStringLiteral("Sign In Again")), QStringLiteral("Sign In Again"));
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return cloud.browser.Opened().size() == 2u; }))
        << "the browser was not asked to sign in again";
    // The fake browser must finish following the sign-in before a new token request can be
    // expected.
    cloud.browser.Join();
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return stub.CallCount("/oauth2/token") > tokens; }));
    window->WC()->close();
    // Lets the work left over from closing run while the stub and the document scope still exist.
    WindowTestSupport::PumpFor(200);
}

} // namespace
} // namespace tarvo::test
