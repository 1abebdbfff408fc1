// The choice of window and pane for a new connection, with real windows and
// a loopback vsftpd: an idle local pane takes it, a busy window gets a new
// tab, no window or a waiting script gets a new window; a favoured path
// selects its item in its parent (or, as a folder, is entered); a new tab is
// titled with the short name or the name; a local path shows its folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "PeerUtil.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "SecretStore.h"
#include "platform/ui/PSheet.h"
#include "services/NSheet.h"
#include "UserDefaults.h"
#include "addressbook/NNewAddrBook.h"
#include "browser/NBrowserView.h"
#include "browser/NConnectFailure.h"
#include "tests/window/WindowTestSupport.h"

namespace tarvo::test {
namespace {

class MakeConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        ASSERT_TRUE(iPeer.MakeDir("a") && iPeer.MakeDir("a/b") && iPeer.MakeDir("a/b/c"));
        ASSERT_TRUE(iPeer.WriteFile("top.txt", "t") && iPeer.WriteFile("a/b/beside.txt", "b") &&
                    iPeer.WriteFile("a/b/c/inside.txt", "i"));
        gScriptRequest = false;
    }
    void TearDown() override { gScriptRequest = false; }

    CServerInfo Server(const char* name, const char* shortName = "") const
    {
        CServerInfo server;
        const std::string address = iPeer.Host() + ":" + std::to_string(iPeer.Port());
        server.iAddr = address.c_str();
        server.iName = CString(name, kPStringEncodingUTF8);
        server.iShortName = CString(shortName, kPStringEncodingUTF8);
        server.iUser = iPeer.User().c_str();
        server.iPass = iPeer.Password().c_str();
        server.iProtocol = PROTOCOL_FTP;
        server.iPassive = true;
        return server;
    }
    static int Windows()
    {
        int n = 0;
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (auto* window = dynamic_cast<NWindowDocument*>(document); window && window->WC()) ++n;
        return n;
    }
    static bool Shows(NFileBrowser* pane, const std::string& name)
    {
        const auto names = WindowTestSupport::Names(pane);
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    static bool Listed(NFileBrowser* pane, const std::string& folder, const std::string& name)
    {
        return WindowTestSupport::PumpUntil(
            [&] { return pane->Type() == BT_REMOTE && pane->iRemotePath == folder && Shows(pane, name); });
    }
    static QStringList Selected(NFileBrowser* pane)
    {
        QStringList names;
        for (int64_t index : pane->SelectedRowIndexes())
            names.append(pane->RowAtIndex(index)->iName);
        return names;
    }
    static QString TabTitle(NFileBrowser* pane)
    {
        auto* strip = static_cast<NTabs*>(pane->iTabs);
        return strip->TabBar()->tabText(strip->IndexOfBrowser(pane));
    }

    // A session that ends with its window showing the address-book entry
    // "Sauna ä" (this peer) in /a/b: a new window brings that tab back.
    void EndASessionShowing(NNewAddrBookWindow& book)
    {
        foundation::UserDefaults::Standard().SetBool("saveConn", true);
        NServerNode node;
        node.name = "Sauna ä";
        node.address = iPeer.Host() + ":" + std::to_string(iPeer.Port());
        node.user = iPeer.User();
        node.protocol = PROTOCOL_FTP;
        const ABObjectID id =
            book.Store().InsertServer(node, book.Store().GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);
        ASSERT_NE(id, 0);
        ASSERT_TRUE(book.Store().SetPass(id, iPeer.Password()));
        const CServerInfo server = book.Store().CServerInfoOfOryginal(id);
        NFileBrowser* pane = NWindowDocument::MakeConnection(&server, "/a/b", true, true, nullptr);
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(Listed(pane, "/a/b", "beside.txt"));
        NWindowDocument::WindowOf(pane)->WC()->close();
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return Windows() == 0; }));
    }

    WindowTestSupport iSupport;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
};

// Which window and tab take the connection, by what the windows show.
TEST_F(MakeConnection, IdleLocalPaneTakesItBusyWindowGetsATabScriptsAndNoWindowGetANewWindow)
{
    const CServerInfo server = Server("Loopback");
    // No window: a new one, its pane for connections connected.
    NFileBrowser* first = NWindowDocument::MakeConnection(&server, QString(), false, false, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Windows(), 1);
    ASSERT_TRUE(Listed(first, "/", "top.txt")) << "the new window's pane never listed the server";
    NWindowDocument* window = NWindowDocument::WindowOf(first);
    ASSERT_NE(window, nullptr);
    auto* strip = static_cast<NTabs*>(first->iTabs);
    EXPECT_EQ(strip->Count(), 1);

    // The pane is busy with a connection now: a new tab of the same strip.
    NFileBrowser* second = NWindowDocument::MakeConnection(&server, QString(), false, false, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(NWindowDocument::WindowOf(second), window);
    EXPECT_EQ(strip->Count(), 2);
    EXPECT_EQ(strip->SelectedTab()->FBrowser(), second);
    ASSERT_TRUE(Listed(second, "/", "top.txt"));
    EXPECT_TRUE(first->Type() == BT_REMOTE) << "the first connection was replaced";

    // A local tab of the window is idle: it takes the next connection itself.
    NFileBrowser* local = NWindowDocument::MakeConnection(nullptr, QDir::homePath(), true, true, nullptr);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->Type(), BT_LOCAL);
    EXPECT_EQ(strip->Count(), 3);
    EXPECT_EQ(NWindowDocument::MakeConnection(&server, QString(), false, false, nullptr), local);
    EXPECT_EQ(strip->Count(), 3);
    ASSERT_TRUE(Listed(local, "/", "top.txt"));

    // A script waits for its window: a new window even beside an idle pane.
    NFileBrowser* idle = NWindowDocument::MakeConnection(nullptr, QDir::homePath(), true, true, nullptr);
    ASSERT_NE(idle, nullptr);
    gScriptRequest = true;
    NFileBrowser* scripted = NWindowDocument::MakeConnection(&server, QString(), false, false, nullptr);
    ASSERT_NE(scripted, nullptr);
    EXPECT_FALSE(gScriptRequest);
    EXPECT_EQ(Windows(), 2);
    EXPECT_NE(NWindowDocument::WindowOf(scripted), window);
    EXPECT_EQ(idle->Type(), BT_LOCAL);
    ASSERT_TRUE(Listed(scripted, "/", "top.txt"));
}

// A connection that could not be made leaves its tab saying what failed,
// with buttons to try again or to close the tab.
TEST_F(MakeConnection, AFailedConnectSaysWhatFailedAndOffersToTryAgainOrClose)
{
    const CServerInfo good = Server("Loopback");
    NFileBrowser* first = NWindowDocument::MakeConnection(&good, QString(), false, false, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Listed(first, "/", "top.txt"));
    NWindowDocument* window = NWindowDocument::WindowOf(first);
    auto* strip = static_cast<NTabs*>(first->iTabs);

    CServerInfo refused = Server("Nirgendwo ä");
    refused.iAddr = ("127.0.0.1:" + std::to_string(FreePort())).c_str();
    CServerInfo wrong = Server("Väärä salasana");
    wrong.iPass = "not the password";
    // Ends the sheet the attempt shows with Cancel; the pane's notice then shows.
    const auto failed = [&](NFileBrowser* pane) -> NConnectFailure* {
        QDialog* sheet = nullptr;
        if (!WindowTestSupport::PumpUntil([&] { return (sheet = PSheetQueue::Current(window->WC())); }))
            return nullptr;
        sheet->reject();
        NConnectFailure* notice = pane->iBrowserTab->ConnectFailure();
        return WindowTestSupport::PumpUntil([&] { return !notice->isHidden(); }) ? notice : nullptr;
    };
    const struct {
        const CServerInfo* server;
        const char* name;
    } cases[] = {{&refused, "Nirgendwo ä"}, {&wrong, "Väärä salasana"}};
    std::vector<NFileBrowser*> panes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NFileBrowser* pane = NWindowDocument::MakeConnection(c.server, QString(), false, true, nullptr);
        ASSERT_NE(pane, nullptr);
        NConnectFailure* notice = failed(pane);
        ASSERT_NE(notice, nullptr) << "the tab does not say what failed";
        const QStringList lines = notice->Message()->text().split('\n');
        EXPECT_EQ(lines.front(),
                  QString::fromUtf8("Could not connect to “%1”.").arg(QString::fromUtf8(c.name)));
        ASSERT_GE(lines.size(), 2);
        EXPECT_FALSE(lines[1].trimmed().isEmpty()) << "no reason given";
        EXPECT_EQ(pane->Type(), BT_LOCAL);
        panes.push_back(pane);
    }
    ASSERT_EQ(strip->Count(), 3);

    // Try Again makes the same attempt in the same tab; it fails as before.
    QTest::mouseClick(panes[1]->iBrowserTab->ConnectFailure()->TryAgainButton(), Qt::LeftButton);
    EXPECT_TRUE(panes[1]->iBrowserTab->ConnectFailure()->isHidden());
    ASSERT_NE(failed(panes[1]), nullptr) << "no second attempt";
    EXPECT_EQ(strip->Count(), 3);

    // Close takes the tab away.
    QTest::mouseClick(panes[0]->iBrowserTab->ConnectFailure()->CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return strip->Count() == 2; }));
    EXPECT_EQ(strip->IndexOfBrowser(first), 0);
    EXPECT_EQ(first->Type(), BT_REMOTE);
}

// A window of the last session comes back with its remote tab connected to
// the server it showed, in the folder it showed.
TEST_F(MakeConnection, ARestoredWindowsRemoteTabConnectsInTheFolderItShowed)
{
    NNewAddrBookWindow book(NNewAddrBook::Options{iSupport.iHome.path(), nullptr});
    ASSERT_NO_FATAL_FAILURE(EndASessionShowing(book));

    auto* again = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(again, nullptr);
    NFileBrowser* remote = nullptr;
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
        for (NTabs* tabs : {again->WC()->iLTab(), again->WC()->iRTab()})
            for (NFileBrowser* p : tabs->Browsers())
                if (p->Type() == BT_REMOTE) remote = p;
        return remote != nullptr;
    })) << "the remote tab came back as a local one";
    EXPECT_TRUE(Listed(remote, "/a/b", "beside.txt")) << "not connected in the folder it showed";
    EXPECT_EQ(TabTitle(remote), QString::fromUtf8("Sauna ä"));
}

// A remote tab of the last session that is given a connection before its
// own comes back (a server named at start, a quick connect's Replace) keeps
// the connection it was given: the late reconnection neither replaces it nor
// renames its tab.
TEST_F(MakeConnection, ARestoredRemoteTabKeepsTheConnectionItWasGivenMeanwhile)
{
    NNewAddrBookWindow book(NNewAddrBook::Options{iSupport.iHome.path(), nullptr});
    ASSERT_NO_FATAL_FAILURE(EndASessionShowing(book));

    const CServerInfo given = Server("Kotipalvelin ☀");
    NFileBrowser* again = NWindowDocument::MakeConnection(&given, "/a/b/c", true, true, nullptr);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(Listed(again, "/a/b/c", "inside.txt"));
    WindowTestSupport::PumpFor(500); // past the restored tab's own reconnection
    EXPECT_TRUE(Listed(again, "/a/b/c", "inside.txt")) << "the given connection was replaced";
    EXPECT_EQ(TabTitle(again), QString::fromUtf8("Kotipalvelin ☀"));
}

TEST_F(MakeConnection, FavouredPathSelectsItsItemOrIsEntered)
{
    struct Case {
        bool folder;
        std::string shownFolder;
        std::string shownItem;
        QStringList selected;
    };
    const Case cases[] = {
        {false, "/a/b", "beside.txt", {"c"}},
        {true, "/a/b/c", "inside.txt", {}},
    };
    const CServerInfo server = Server("Loopback");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder ? "folder" : "item");
        NFileBrowser* pane = NWindowDocument::MakeConnection(&server, "/a/b/c", c.folder, true, nullptr);
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(Listed(pane, c.shownFolder, c.shownItem));
        EXPECT_EQ(Selected(pane), c.selected);
    }
}

TEST_F(MakeConnection, NewTabTakesTheShortNameElseTheName)
{
    const CServerInfo named = Server("Kotipalvelin ☀");
    const CServerInfo shortNamed = Server("Kotipalvelin ☀", "koti");
    NFileBrowser* first = NWindowDocument::MakeConnection(&named, QString(), false, true, nullptr);
    ASSERT_NE(first, nullptr);
    NFileBrowser* byName = NWindowDocument::MakeConnection(&named, QString(), false, true, nullptr);
    NFileBrowser* byShortName = NWindowDocument::MakeConnection(&shortNamed, QString(), false, true, nullptr);
    ASSERT_TRUE(byName && byShortName);
    EXPECT_EQ(Windows(), 1);
    EXPECT_EQ(TabTitle(byName), QString("Kotipalvelin ☀"));
    EXPECT_EQ(TabTitle(byShortName), QString("koti"));
    ASSERT_TRUE(Listed(byShortName, "/", "top.txt"));
}

// A connection to an address-book server, a quick connect's among them, is
// kept among the recent connections (once for each server); a record from
// outside the address book adds nothing.
TEST_F(MakeConnection, ConnectingToABookServerKeepsItAmongTheRecentConnections)
{
    NNewAddrBookWindow book(NNewAddrBook::Options{iSupport.iHome.File("book"), nullptr});
    NNewAddrBook& store = book.Store();
    const ABObjectID recent = store.GetEntryFromTable(AB_GROUP_RECENT)->id;
    auto recentAddresses = [&] {
        std::vector<std::string> found;
        for (const NServerNode& s : store.GetServersFromGroup(recent))
            found.push_back(s.name + " " + s.address);
        return found;
    };
    const CServerInfo outside = Server("Ulkopuolinen");
    ASSERT_TRUE(
        Listed(NWindowDocument::MakeConnection(&outside, QString(), false, true, nullptr), "/", "top.txt"));
    EXPECT_TRUE(recentAddresses().empty());

    NServerNode quick;
    quick.name = "Pikayhteys ☀";
    quick.address = iPeer.Host() + ":" + std::to_string(iPeer.Port());
    quick.user = iPeer.User();
    quick.protocol = PROTOCOL_FTP;
    const ABObjectID id = store.InsertQuickConnectEntry(quick);
    ASSERT_NE(id, 0);
    CServerInfo server = store.CServerInfoOfOryginal(id);
    server.iPass = iPeer.Password().c_str();
    for (int use = 0; use < 2; ++use) {
        NFileBrowser* pane = NWindowDocument::MakeConnection(&server, QString(), false, true, nullptr);
        ASSERT_TRUE(Listed(pane, "/", "top.txt"));
        EXPECT_EQ(recentAddresses(), std::vector<std::string>{"Pikayhteys ☀ " + quick.address}) << use;
    }
}

// The wrong-password sheet offers its remember box for a server of the
// address book: ticked, the book keeps the login typed into the sheet. A
// record from outside the book has nowhere to keep it: the box is off.
TEST_F(MakeConnection, WrongPasswordSheetRemembersTheLoginOfABookServer)
{
    tarvo::foundation::SecretStore secrets(
        {tarvo::foundation::SecretStore::Mode::FileOnly, iSupport.iHome.File("secrets"), nullptr});
    secrets.SetConsentHook([](const std::string&) { return true; });
    NNewAddrBookWindow book(NNewAddrBook::Options{iSupport.iHome.File("book"), &secrets});
    NNewAddrBook& store = book.Store();
    NServerNode entry;
    entry.name = "Väärä salasana";
    entry.address = iPeer.Host() + ":" + std::to_string(iPeer.Port());
    entry.user = iPeer.User();
    entry.protocol = PROTOCOL_FTP;
    const ABObjectID id = store.InsertServer(entry, store.GetEntryFromTable(AB_GROUP_MY_SERVERS)->id);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(store.SetPass(id, "väärä"));
    for (const bool inBook : {false, true}) {
        SCOPED_TRACE(inBook ? "in the book" : "outside the book");
        CServerInfo server = inBook ? store.CServerInfoOfOryginal(id) : Server("Ulkopuolinen");
        server.iPass = "wrong";
        NFileBrowser* pane = NWindowDocument::MakeConnection(&server, QString(), false, true, nullptr);
        ASSERT_NE(pane, nullptr);
        NLoginFailed* sheet = nullptr;
        ASSERT_TRUE(WindowTestSupport::PumpUntil([&] {
            NWindowDocument* window = NWindowDocument::WindowOf(pane);
            return window && (sheet = dynamic_cast<NLoginFailed*>(PSheetQueue::Current(window->WC())));
        })) << "no login sheet";
        EXPECT_EQ(sheet->iAddToAB->isEnabled(), inBook);
        sheet->iAddToAB->setChecked(true);
        sheet->iPass->setText(QString::fromStdString(iPeer.Password()));
        sheet->findChild<QDialogButtonBox*>()->buttons().front()->click();
        ASSERT_TRUE(Listed(pane, "/", "top.txt"));
        EXPECT_EQ(store.Password(id), inBook ? iPeer.Password() : "väärä");
    }
}

TEST_F(MakeConnection, LocalPathShowsItsFolderOrSelectsItsItem)
{
    TempDir folder("tarvo-local-path");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.path() + "/Kesä/kuvat")));
    ASSERT_TRUE(WriteTextFile(folder.path() + "/Kesä/muistio.txt", "m"));
    const QString kesa = QString::fromStdString(folder.path() + "/Kesä");

    NFileBrowser* item = NWindowDocument::MakeConnection(nullptr, kesa + "/kuvat", false, true, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Type(), BT_LOCAL);
    EXPECT_EQ(item->iCurrentPathString().value_or(""), kesa.toStdString());
    EXPECT_TRUE(Shows(item, "muistio.txt"));
    EXPECT_EQ(Selected(item), QStringList{"kuvat"});

    NFileBrowser* inside = NWindowDocument::MakeConnection(nullptr, kesa, true, true, nullptr);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->iCurrentPathString().value_or(""), kesa.toStdString());
    EXPECT_TRUE(Selected(inside).isEmpty());
    EXPECT_TRUE(Shows(inside, "kuvat"));
}

} // namespace
} // namespace tarvo::test
