// The panes' shared context menu: prepared for a local or a remote pane
// however often they alternate, it keeps each kind's items and one
// separator after tag 13; a right click on a pane of a real window (a
// loopback vsftpd on one side, a local folder on the other) validates the
// items on the clicked rows, not on the selection, and runs the chosen
// item on those rows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QDBusConnection>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <map>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "Localization.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "MenuValidation.h"
#include "browser/NBrowserModel.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "browser/RzPathbar.h"
#include "tests/window/TestPrefs.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NCtxMenu.h"
#include "window/NCtxMenuTable.h"
#include "services/NGoToFolder.h"
#include "addressbook/NObservedFoldersView.h"
#include "tests/services/IdleTransferManager.h"
#include "transfers/NMTM.h"
#include "transfers/NMTMWindow.h"
#include "ui_FolderObserver.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;
using namespace NCtxMenuTable;

// The menu's tags in order; -1 a separator.
std::vector<int> Tags(const NCtxMenu& menu)
{
    std::vector<int> tags;
    for (QAction* item : menu.Menu()->actions())
        tags.push_back(NCtxMenu::TagOf(item));
    return tags;
}

int SeparatorsAfter13(const std::vector<int>& tags)
{
    auto at = std::find(tags.begin(), tags.end(), kAnchor13);
    int n = 0;
    for (++at; at != tags.end() && *at == -1; ++at)
        ++n;
    return n;
}

bool Has(const std::vector<int>& tags, int tag)
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

TEST(CtxMenu, AlternatingLocalAndRemoteKeepsEachKindsItems)
{
    QWidget owner;
    NCtxMenu fresh(&owner);
    fresh.PrepareLocalCtxMenu();
    const std::vector<int> local = Tags(fresh);
    NCtxMenu freshRemote(&owner);
    freshRemote.PrepareRemoteCtxMenu();
    const std::vector<int> remote = Tags(freshRemote);

    // Each kind's own items, in their places.
    for (int tag : {kOpenWithMenu, kShowInFiles, kLocal40, kLocal41, kLocal9, kLocal8, kLocalOnly})
        EXPECT_TRUE(Has(local, tag) && !Has(remote, tag)) << "local-only tag " << tag;
    for (int tag : {kOpenRemote, kOpenInWeb, kRemoteOnly})
        EXPECT_TRUE(Has(remote, tag) && !Has(local, tag)) << "remote-only tag " << tag;
    EXPECT_EQ(local.front(), kOpenWithMenu);
    EXPECT_EQ(std::vector<int>(remote.begin(), remote.begin() + 2),
              (std::vector<int>{kOpenRemote, kOpenInWeb}));
    EXPECT_EQ(SeparatorsAfter13(local), 1);
    const auto after13 = std::find(local.begin(), local.end(), kAnchor13);
    EXPECT_EQ(std::vector<int>(after13, after13 + 4), (std::vector<int>{kAnchor13, -1, kLocal40, kLocal41}));
    const auto after6 = std::find(local.begin(), local.end(), kAnchor6);
    EXPECT_EQ(*(after6 + 2), kLocal9);
    EXPECT_EQ(*(after6 + 3), kLocal8);

    // Any number of alternations, starting with either kind, gives the same menus.
    for (bool remoteFirst : {false, true}) {
        NCtxMenu menu(&owner);
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(round);
            if (remoteFirst) {
                menu.PrepareRemoteCtxMenu();
                EXPECT_EQ(Tags(menu), remote);
            }
            menu.PrepareLocalCtxMenu();
            EXPECT_EQ(Tags(menu), local);
            // The same kind twice changes nothing.
            menu.PrepareLocalCtxMenu();
            EXPECT_EQ(Tags(menu), local);
            if (!remoteFirst) {
                menu.PrepareRemoteCtxMenu();
                EXPECT_EQ(Tags(menu), remote);
            }
        }
        // Nothing is lost along the way: every item is in the menu or parked once.
        EXPECT_EQ(menu.Menu()->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size(),
                  fresh.Menu()->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size());
    }
}

// An icon theme holding the icons named, current while it lives.
class IconTheme {
public:
    explicit IconTheme(std::initializer_list<const char*> names)
        : iPaths(QIcon::themeSearchPaths()), iName(QIcon::themeName())
    {
        const QString base = iDir.path() + "/test-icons";
        QDir().mkpath(base + "/16");
        QFile index(base + "/index.theme");
        index.open(QIODevice::WriteOnly);
        index.write("[Icon Theme]\nName=test-icons\nDirectories=16\n\n[16]\nSize=16\nType=Fixed\n");
        index.close();
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        for (const char* name : names)
            image.save(base + "/16/" + name + ".png");
        QIcon::setThemeSearchPaths({iDir.path()});
        QIcon::setThemeName("test-icons");
    }
    ~IconTheme()
    {
        QIcon::setThemeSearchPaths(iPaths);
        QIcon::setThemeName(iName);
    }

private:
    QTemporaryDir iDir;
    QStringList iPaths;
    QString iName;
};

// The delete item shows what validation answers, its icon included, as the
// menu bar does; a later answer replaces an earlier one.
TEST(CtxMenu, TheDeleteItemTakesValidationsTitleAndIcon)
{
    const IconTheme theme{"edit-delete", "media-eject"};
    QWidget owner;
    NCtxMenu menu(&owner);
    menu.PrepareLocalCtxMenu();
    QAction* del = nullptr;
    for (QAction* item : menu.Menu()->actions())
        if (NCtxMenu::ActionOf(item) == "DeleteItem:") del = item;
    ASSERT_NE(del, nullptr);
    const struct {
        uint8_t deleteFunction;
        const char* titleKey;
        const char* icon;
    } cases[] = {
        {2, "MenuEject", "media-eject"},
        {1, "MenuDelete", "edit-delete"},
        {2, "MenuEject", "media-eject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titleKey);
        SMenuFacts facts;
        facts.contextItem = true;
        facts.deleteFunction = c.deleteFunction;
        menu.Validate(facts, true);
        EXPECT_EQ(del->text(), QString::fromStdString(PLocalization::LookupUTF8(c.titleKey)));
        EXPECT_EQ(del->icon().name(), QLatin1String(c.icon));
    }
}

// The file manager's interface as the tests' stand-in.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> iShown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { iShown.append(uris); }
};

QString Text(const char* key)
{
    return QString::fromStdString(PLocalization::LookupUTF8(key));
}

class CtxMenuWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTestPrefs(iHome, iSecrets, iDefaults, iPrefs);

        std::string why;
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        for (const char* name : {"Report.txt", "notes.TXT", "photo.jpg"})
            ASSERT_TRUE(iPeer.WriteFile(name, "x"));
        iLocal = iHome.File("local");
        fs::create_directories(iLocal + "/Ordner");
        for (const char* name : {"a.txt", "b.txt"})
            ASSERT_TRUE(WriteTextFile(iLocal + "/" + name, "12345"));

        CServerInfo server = WindowTestSupport::FtpServer(iPeer);
        iDocument = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(iDocument, nullptr);
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("photo.jpg"); }))
            << "the pane never listed the server";
        NFileBrowser* local = Local();
        ASSERT_NE(local, nullptr);
        ASSERT_TRUE(local->Delegate()->FillFileListFromDir(local, iLocal));
        iDocument->WC()->resize(1100, 800);
        iDocument->WC()->show();
        WindowTestSupport::PumpFor(100);
    }
    void TearDown() override { iPrefs.reset(); }

    NFileBrowser* Remote() const { return iDocument->WC()->iLTab()->SelectedTab()->FBrowser(); }
    NFileBrowser* Local() const
    {
        NBrowserView* view = iDocument->WC()->iRTab()->SelectedTab();
        return view ? view->FBrowser() : nullptr;
    }
    QStringList Selected(NFileBrowser* pane) const
    {
        QStringList names;
        for (int64_t index : pane->SelectedRowIndexes())
            names.append(pane->RowAtIndex(index)->iName);
        names.sort();
        return names;
    }
    // Where a row shows, or (no name) empty space below the rows.
    QPoint PointOf(NFileBrowser* pane, const QString& name) const
    {
        NTypeHeadOutline* outline = pane->Browser();
        if (name.isEmpty()) {
            const QModelIndex last = outline->model()->index(outline->model()->rowCount() - 1, 0);
            const QPoint below(20, outline->visualRect(last).bottom() + 8);
            EXPECT_LT(below.y(), outline->viewport()->height()) << "no empty space below the rows";
            return below;
        }
        return outline->visualRect(pane->Model()->IndexForRow(pane->GetRowNamed(name))).center();
    }

    struct SShown {
        bool opened = false;
        std::map<QString, bool> enabled; // by object name
        std::vector<int> tags;
        QString copyPathTitle;
    };
    // A right click on the pane at the row (or empty space): what the menu
    // showed; with choose, the item of that object name is chosen.
    SShown RightClick(NFileBrowser* pane, const QString& name, const QString& choose = QString())
    {
        SShown shown;
        QWidget* viewport = pane->Browser()->viewport();
        const QPoint at = PointOf(pane, name);
        const QModelIndex index = pane->Browser()->indexAt(at);
        EXPECT_EQ(index.isValid() ? pane->Model()->RowForIndex(index) : nullptr,
                  name.isEmpty() ? nullptr : pane->GetRowNamed(name));
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            poll.stop();
            shown.opened = true;
            for (QAction* item : menu->actions()) {
                shown.tags.push_back(NCtxMenu::TagOf(item));
                if (!item->objectName().isEmpty()) shown.enabled[item->objectName()] = item->isEnabled();
                if (item->menu() && !item->menu()->objectName().isEmpty())
                    shown.enabled[item->menu()->objectName()] = item->isEnabled();
                if (NCtxMenu::TagOf(item) == kCopyPath) shown.copyPathTitle = item->text();
            }
            QAction* chosen = choose.isEmpty() ? nullptr : menu->findChild<QAction*>(choose);
            if (chosen) {
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        poll.start();
        QTest::mousePress(viewport, Qt::RightButton, {}, at);
        if (!shown.opened) {
            // The platform opens the menu on the press; offscreen the event comes here.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &event);
        }
        QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
        WindowTestSupport::PumpFor(50);
        return shown;
    }

    TempDir iHome{"tarvo-ctxmenu"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<foundation::UserDefaults> iDefaults;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    WindowTestSupport iSupport;
    NWindowDocument* iDocument = nullptr;
    std::string iLocal;
};

TEST_F(CtxMenuWindow, ARightClickOnARemotePaneValidatesTheClickedRows)
{
    NFileBrowser* remote = Remote();
    iDocument->WC()->SetActiveBrowser(iDocument->WC()->iLTab()->SelectedTab(), 1);
    remote->Browser()->selectAll();
    // The menu bar's Select All acts on the selection: all rows, nothing to add.
    EXPECT_FALSE(ValidateMenuAction("SelectItems:", 3, iDocument->MenuFacts()).enabled);

    struct SCase {
        const char* clicked;   // "" empty space
        QStringList selection; // empty: every row
        bool rename;           // some context row
        bool selectAll;        // fewer context rows than rows
        QStringList after;     // empty: the selection as it was
    };
    const SCase cases[] = {
        {"", {}, false, true, {}},          // no row: none, whatever is selected
        {"photo.jpg", {}, true, false, {}}, // a selected row: the selection
        {"", {"photo.jpg"}, false, true, {}},
        {"Report.txt", {"photo.jpg"}, true, true, {"Report.txt"}}, // an unselected row: selected alone
        {"notes.TXT", {"photo.jpg", "Report.txt"}, true, true, {"notes.TXT"}},
        {"Report.txt", {"photo.jpg", "Report.txt"}, true, true, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.clicked) + " / " + c.selection.join(",").toStdString());
        if (c.selection.isEmpty())
            remote->Browser()->selectAll();
        else
            WindowTestSupport::SelectOnly(remote, c.selection);
        const QStringList before = Selected(remote);
        const SShown shown = RightClick(remote, c.clicked);
        ASSERT_TRUE(shown.opened);
        EXPECT_EQ(shown.enabled.at("CtxRename"), c.rename);
        EXPECT_EQ(shown.enabled.at("CtxSelectAll"), c.selectAll);
        // The remote pane's items; the local ones are parked.
        EXPECT_TRUE(shown.enabled.count("CtxOpenInBrowser"));
        EXPECT_FALSE(shown.enabled.count("CtxShowInFiles"));
        EXPECT_FALSE(shown.enabled.count("CtxOpenWithMenu"));
        EXPECT_EQ(shown.copyPathTitle, Text("HttpUrl"));
        // A right click on an unselected row selects it alone; elsewhere the
        // selection stays. The pane becomes the selected one.
        EXPECT_EQ(Selected(remote), c.after.isEmpty() ? before : c.after);
        EXPECT_EQ(iDocument->WC()->SelectedBrowser(), remote);
    }
}

TEST_F(CtxMenuWindow, ARightClickOnALocalRowRunsTheChosenItemOnThatRow)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    FileManagerStandIn standIn;
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(
        bus.registerObject("/org/freedesktop/FileManager1", &standIn, QDBusConnection::ExportAllSlots));

    NFileBrowser* local = Local();
    WindowTestSupport::SelectOnly(local, {"a.txt"});
    // Empty space: nothing to show in the file manager, though a row is selected.
    SShown shown = RightClick(local, "");
    ASSERT_TRUE(shown.opened);
    EXPECT_FALSE(shown.enabled.at("CtxShowInFiles"));
    EXPECT_FALSE(shown.enabled.at("CtxOpenWithMenu"));
    EXPECT_FALSE(shown.enabled.count("CtxOpenInBrowser"));
    EXPECT_EQ(shown.copyPathTitle, Text("MenuCopyFileUrl"));
    EXPECT_EQ(SeparatorsAfter13(shown.tags), 1);

    // After a remote pane's menu the local one is the same again.
    RightClick(Remote(), "photo.jpg");
    shown = RightClick(local, "b.txt", "CtxShowInFiles");
    ASSERT_TRUE(shown.opened);
    EXPECT_TRUE(shown.enabled.at("CtxShowInFiles"));
    EXPECT_TRUE(shown.enabled.at("CtxOpenWithMenu"));
    EXPECT_EQ(SeparatorsAfter13(shown.tags), 1);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return !standIn.iShown.isEmpty(); }));
    const QString b =
        QString::fromLatin1(QUrl::fromLocalFile(QString::fromStdString(iLocal + "/b.txt")).toEncoded());
    EXPECT_EQ(standIn.iShown.front(), QStringList{b});
    EXPECT_EQ(Selected(local), QStringList{"b.txt"});

    bus.unregisterObject("/org/freedesktop/FileManager1");
    bus.unregisterService("org.freedesktop.FileManager1");
}

TEST_F(CtxMenuWindow, ThePathBarMenuSwitchesEveryPathBarAndKeepsTheChoice)
{
    WndController* window = iDocument->WC();
    auto styles = [&] {
        std::vector<int> got;
        for (NTabs* tabs : {window->iLTab(), window->iRTab()})
            for (NFileBrowser* pane : tabs->Browsers())
                got.push_back(pane->iPathSelector->pathStyle());
        return got;
    };
    auto switchTag = [&] {
        QAction* item = window->iPathbarMenu()->findChild<QAction*>("PathbarStyleAction");
        return item ? item->data().toInt() : -1;
    };
    ASSERT_EQ(styles(), (std::vector<int>{0, 0}));
    ASSERT_EQ(switchTag(), 1);
    ASSERT_EQ(Remote()->iPathSelector->menu(), window->iPathbarMenu());

    window->PathbarAction(1);
    EXPECT_EQ(styles(), (std::vector<int>{2, 2}));
    EXPECT_EQ(switchTag(), 2);
    EXPECT_TRUE(foundation::UserDefaults::Standard().Bool("pathBarStylePopup", false));
    EXPECT_TRUE(Remote()->iPathSelector->pCombo()->isVisibleTo(Remote()->iPathSelector));
    // A tab opened now shows the pop-up too.
    iDocument->NewTab();
    EXPECT_EQ(styles(), (std::vector<int>{2, 2, 2}));

    window->PathbarAction(2);
    EXPECT_EQ(styles(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(switchTag(), 1);
    EXPECT_FALSE(foundation::UserDefaults::Standard().Bool("pathBarStylePopup", true));
}

// The path bar menu's other items on the sides they were opened on: the
// hidden-files setting flipped with both panes listed again, one side
// listed again, and the go-to sheet for the side's folder.
TEST_F(CtxMenuWindow, ThePathBarMenuFlipsHiddenFilesListsAgainAndAsksForAFolder)
{
    WndController* window = iDocument->WC();
    NFileBrowser* local = Local();
    const auto lists = [](NFileBrowser* pane, const char* name) {
        return pane->GetRowNamed(name) != nullptr;
    };

    // Tag 3 flips the setting (the item shows the current one) and lists the panes again.
    const bool shown = NPrefs::Shared()->ShowHidden();
    for (const char* name : {"fresh3a.txt", "fresh3b.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(iPeer.WriteFile(name, "x"));
        window->PathbarAction(3, NPrefs::Shared()->ShowHidden(), 10);
        EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return lists(Remote(), name); }));
    }
    EXPECT_EQ(NPrefs::Shared()->ShowHidden(), shown);
    window->PathbarAction(3, shown, 10);
    EXPECT_EQ(NPrefs::Shared()->ShowHidden(), !shown);
    window->PathbarAction(3, !shown, 10);

    // Tag 4 lists the side it names again, after the listings above when
    // they still run.
    ASSERT_TRUE(iPeer.WriteFile("fresh4.txt", "x"));
    window->PathbarAction(4, false, 5);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return lists(Remote(), "fresh4.txt"); }));

    // Tag 8 asks for a folder for the side it names, starting from its folder.
    struct {
        int pane;
        NFileBrowser* browser;
        QString folder;
        bool browse;
    } const sides[] = {
        {10, local, QString::fromStdString(iLocal), true},
        {5, Remote(), QString::fromStdString(Remote()->iRemotePath), false},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.pane);
        window->PathbarAction(8, false, side.pane);
        NGoToFolder* sheet = nullptr;
        ASSERT_TRUE(WindowTestSupport::PumpUntil(
            [&] {
                sheet = window->findChild<NGoToFolder*>();
                return sheet && sheet->isVisible();
            },
            5000));
        EXPECT_EQ(sheet->iNewEntryField->text(), side.folder);
        EXPECT_EQ(sheet->iBrowse != nullptr, side.browse);
        sheet->iGo->click();
        WindowTestSupport::PumpUntil([&] { return window->findChild<NGoToFolder*>() == nullptr; }, 5000);
    }
}

// Observe on a local folder's row: that folder, not the selection, becomes
// an observed folder, and the transfer manager comes forward on its
// observed-folders tab with the new folder's editor open. A file, or a
// folder already observed, adds nothing.
TEST_F(CtxMenuWindow, ObserveOnAFolderOpensTheTransferManagersEditorOnIt)
{
    const std::string folder = iLocal + "/Päivät";
    fs::create_directories(folder);
    NFileBrowser* local = Local();
    ASSERT_TRUE(local->Delegate()->FillFileListFromDir(local, iLocal));
    NObservedFolders folders({nullptr, iHome.File("ObservedFolders.dat"), iSecrets.get()});
    NMTM queue;
    queue.SetObservedFolders(&folders);
    NMTMWindow::SetObservedFoldersMaker([](NMTM& manager, QWidget* tab) -> QWidget* {
        return (new NObservedFoldersView(*manager.ObservedFolders(), nullptr, tab))->SplitView();
    });
    NDocument::sTransferManagerOverride = &queue;
    struct Reset {
        ~Reset()
        {
            NDocument::sTransferManagerOverride = nullptr;
            NMTMWindow::SetObservedFoldersMaker(nullptr);
        }
    } reset;

    WindowTestSupport::SelectOnly(local, {"a.txt"});
    SShown shown = RightClick(local, "Päivät", "CtxObserve");
    ASSERT_TRUE(shown.opened);
    EXPECT_TRUE(shown.enabled.at("CtxObserve"));
    ASSERT_EQ(folders.iFolders().size(), 1u);
    EXPECT_EQ(folders.iFolders()[0]->iFolder, folder);
    EXPECT_EQ(folders.iFolders()[0]->iName, "Päivät");
    ASSERT_TRUE(queue.IsWindowVisible());
    auto* window = static_cast<NMTMWindow*>(queue.Window());
    ASSERT_TRUE(window->ObservedFoldersTab()->isVisible()) << "not on the observed-folders tab";
    auto* view = window->ObservedFoldersTab()->findChild<NObservedFoldersView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return view->Form().iEditOFView->isVisible(); }, 5000))
        << "the editor did not open";
    EXPECT_EQ(view->Form().iFolderPath->text(), QString::fromStdString(folder));
    EXPECT_EQ(view->SelectedRow(), 0);

    for (const char* name : {"a.txt", "Päivät"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(RightClick(local, name, "CtxObserve").opened);
        EXPECT_EQ(folders.iFolders().size(), 1u);
    }
    window->close();
}

// A queue that keeps the kind, the local folder and the names of each list.
class QueueRecorder : public IdleTransferManager {
public:
    std::optional<NMTMRowList> AddTasks(int kind, const CFileInfoList& list, const CServerInfo&,
                                        const std::string&, const std::string& local, NQueuePane*) override
    {
        std::vector<std::string> names;
        for (SFileInfo* node = list.iList ? list.iList->iNext : nullptr; node != nullptr; node = node->iNext)
            names.push_back(node->iEntry->iName.Value ? node->iEntry->iName.Value : "");
        iAdded.push_back({kind, local, names});
        return NMTMRowList{};
    }
    struct SAdded {
        int kind;
        std::string local;
        std::vector<std::string> names;
    };
    std::vector<SAdded> iAdded;
};

// Add to Queue on a row: the clicked row (not the selection) joins the
// queue towards the opposite pane, down from the remote pane into the
// local folder, up from the local pane.
TEST_F(CtxMenuWindow, AddToQueueQueuesTheClickedRowTowardsTheOppositePane)
{
    QueueRecorder queue;
    NDocument::sTransferManagerOverride = &queue;
    struct Reset {
        ~Reset() { NDocument::sTransferManagerOverride = nullptr; }
    } reset;
    WindowTestSupport::SelectOnly(Remote(), {"Report.txt"});
    SShown shown = RightClick(Remote(), "photo.jpg", "CtxAddToQueue");
    ASSERT_TRUE(shown.opened);
    EXPECT_TRUE(shown.enabled.at("CtxAddToQueue"));
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return queue.iAdded.size() == 1; }, 10000));
    EXPECT_EQ(queue.iAdded[0].kind, ITransferManager::kDownload);
    EXPECT_EQ(queue.iAdded[0].names, std::vector<std::string>{"photo.jpg"});
    EXPECT_EQ(fs::path(queue.iAdded[0].local), fs::path(iLocal));

    WindowTestSupport::SelectOnly(Local(), {"a.txt"});
    ASSERT_TRUE(RightClick(Local(), "b.txt", "CtxAddToQueue").opened);
    ASSERT_TRUE(WindowTestSupport::PumpUntil([&] { return queue.iAdded.size() == 2; }, 10000));
    EXPECT_EQ(queue.iAdded[1].kind, ITransferManager::kUpload);
    EXPECT_EQ(queue.iAdded[1].names, std::vector<std::string>{"b.txt"});
}

} // namespace
} // namespace tarvo::test

#include "CtxMenuTest.moc"
