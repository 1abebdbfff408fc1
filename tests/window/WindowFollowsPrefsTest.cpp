// Open connection windows follow the preferences and the appearance: the
// preference fan-out refreshes the panes its flags choose (a real local
// folder and a loopback vsftpd), the observed user defaults reach every pane
// of both strips (grid lines, alternating rows, small fonts, relative dates)
// and the strips keep or take their colours as the window becomes active.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

#include "EServerProtocol.h"
#include "FtpPeer.h"
#include "NPrefs.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "services/NAppHelp.h"
#include "viewers/NTrace.h"
#include "localtools/NMacFS.h"
#include "window/NMainToolbar.h"
#include "tests/window/WindowTestSupport.h"

namespace tarvo::test {
namespace {

using foundation::UserDefaults;

// Builds one connection window with four panes: the remote pane and a local tab on the left, two
// local tabs on the right. The local tabs show the same folder, so a difference between them can
// come only from which panes were refreshed or reached by a setting.
class WindowFollowsPrefs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The preferences over the standard user defaults, which the windows observe.
        mkdir(iHome.File("data").c_str(), 0700);
        // The secrets go to a file in the temporary home. The preferences hold only a plain
        // pointer to this store, so it has to outlive them.
        iSecrets = std::make_unique<foundation::SecretStore>(foundation::SecretStore::Options{
            foundation::SecretStore::Mode::FileOnly, iHome.File("data"), nullptr});
        NPrefs::Initialize(UserDefaults::Standard());
        NPrefs::Options options;
        options.secrets = iSecrets.get();
        iPrefs = std::make_unique<NPrefs>(UserDefaults::Standard(), options);
        iPrefs->SetShowHidden(false);

        std::string why;
        // Skipping leaves SetUp here, so the test body does not run and iDocument and the panes
        // stay null. TearDown still runs and must not use them.
        if (!FtpPeer::Available(FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
        ASSERT_TRUE(iPeer.Start()) << iPeer.Error();
        ASSERT_TRUE(iPeer.WriteFile("first.txt", "x"));
        CServerInfo server = WindowTestSupport::FtpServer(iPeer);
        iDocument = NWindowDocument::MakeConnection(server, true);
        ASSERT_NE(iDocument, nullptr);
        // The listing arrives through the event loop. Seeing the file just written on the server
        // proves that the login and the first listing are over before a test changes anything.
        ASSERT_TRUE(WindowTestSupport::PumpUntil([] { return WindowTestSupport::Lists("first.txt"); }))
            << "the pane never listed the server";
        WndController* window = iDocument->WC();
        iRemote = window->iLTab()->SelectedTab()->FBrowser();

        // A local folder with a hidden file, shown in a second tab of the
        // left strip and in both tabs of the right strip.
        ASSERT_TRUE(iFolder.isValid());
        Touch(".hidden");
        Touch("a.txt");
        iLeftLocal = NWindowDocument::CreateNewTab("left", window->iLTab(), true, Folder());
        // The right strip already has a tab when the connection window opens; it becomes the first
        // local pane, and a second one is added beside it.
        iRightLocal = window->iRTab()->SelectedTab()->FBrowser();
        iRightLocal2 = NWindowDocument::CreateNewTab("right", window->iRTab(), true, Folder());
        ASSERT_NE(iLeftLocal, nullptr);
        ASSERT_NE(iRightLocal2, nullptr);
        // Back to the first tabs, which leaves a local tab in the background of each strip. The
        // tests thereby also check that settings reach tabs that are not selected.
        window->iLTab()->SetSelectedTabIndex(0);
        window->iRTab()->SetSelectedTabIndex(0);
        for (NFileBrowser* pane : LocalPanes())
            iDocument->ShowLocalPath(pane, QString::fromStdString(Folder()), true);
    }
    void TearDown() override
    {
        // These are the keys the tests change through SetDefault. The defaults belong to the whole
        // process, so a value left behind would be the starting state of the next test.
        for (const char* key : {"brwsCollLines", "brwsRowLines", "brwsAlternateRows", "brwsSmallFonts",
                                "brwsRelativeDates", "sideBarRdv", "tbColor"})
            UserDefaults::Standard().Remove(key);
        iPrefs.reset();
    }

    std::string Folder() const { return iFolder.path().toStdString(); }
    void Touch(const char* name) const
    {
        QFile file(iFolder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::vector<NFileBrowser*> LocalPanes() const { return {iLeftLocal, iRightLocal, iRightLocal2}; }
    std::vector<NFileBrowser*> AllPanes() const { return iDocument->WC()->AllBrowsers(); }
    static bool Shows(NFileBrowser* pane, const std::string& name)
    {
        const auto names = WindowTestSupport::Names(pane);
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // The row's date column as the pane shows it.
    static QString DateText(NFileBrowser* pane, const QString& name)
    {
        // A missing row gets a text of its own, so a failed lookup cannot be taken for an empty
        // date. The relative dates test also polls for it while it waits for the remote row.
        NFileBrowserRow* row = pane->GetRowNamed(name);
        if (!row) return "no row";
        return pane->Model()->data(pane->Model()->IndexForRow(row, 2), Qt::DisplayRole).toString();
    }
    // Sets the key as the preferences window would and then runs the event loop briefly, so that
    // the observers in the windows have acted before the caller checks the panes.
    static void SetDefault(const char* key, bool on)
    {
        UserDefaults::Standard().SetBool(key, on);
        WindowTestSupport::PumpFor(50);
    }

    // Members are destroyed in reverse order, so the temporary home goes last, after the secret
    // store that keeps its file there. The document and pane pointers are only borrowed; the
    // fixture deletes none of them.
    TempDir iHome{"tarvo-follow"};
    std::unique_ptr<foundation::SecretStore> iSecrets;
    std::unique_ptr<NPrefs> iPrefs;
    FtpPeer iPeer{FtpPeerKind::Vsftpd};
    WindowTestSupport iSupport;
    QTemporaryDir iFolder;
    NWindowDocument* iDocument = nullptr;
    NFileBrowser* iRemote = nullptr;
    NFileBrowser* iLeftLocal = nullptr;
    NFileBrowser* iRightLocal = nullptr;
    NFileBrowser* iRightLocal2 = nullptr;
};

TEST_F(WindowFollowsPrefs, TheFanOutRefreshesThePanesItsFlagsChoose)
{
    for (NFileBrowser* pane : LocalPanes()) {
        EXPECT_TRUE(Shows(pane, "a.txt"));
        EXPECT_FALSE(Shows(pane, ".hidden")) << "hidden files are off";
    }
    // Every pane's trace starts again, chosen or not: the remote pane's
    // login leaves only the title line.
    QTextEdit trace;
    NFileBrowserPane* remote = nullptr;
    // The document offers its two sides only as the base pane type, so the cast picks the file
    // browsers and the view tells which of them is the remote one.
    for (NDocumentPane* side : {iDocument->Document()->iLBrws, iDocument->Document()->iRBrws})
        if (auto* real = dynamic_cast<NFileBrowserPane*>(side); real && real->View() == iRemote)
            remote = real;
    ASSERT_NE(remote, nullptr);
    // Attaching the field also fills it with what was traced so far, so the login can be checked
    // here although it happened in SetUp.
    remote->Trace().SetTextField(&trace);
    ASSERT_TRUE(trace.toPlainText().contains("USER"));
    iDocument->RefreshBrowsers(NWindowDocument::kRefreshLeft, false);
    EXPECT_FALSE(trace.toPlainText().contains("USER"));
    EXPECT_LE(trace.document()->blockCount(), 2);
    // The text field is a local of this test and the pane lives on, so it is detached before the
    // field is destroyed.
    remote->Trace().SetTextField(nullptr);

    // From here on the disk, the server and the hidden files preference all differ from what the
    // panes show. A pane that lists the new names must therefore have been refreshed by one of the
    // calls below.
    Touch("made-meanwhile.txt");
    ASSERT_TRUE(iPeer.WriteFile("later.txt", "x"));
    iPrefs->SetShowHidden(true);

    // 0x8: the right strip only.
    iDocument->RefreshBrowsers(NWindowDocument::kRefreshRight);
    // The fixed wait serves the checks that something did not happen: a remote listing started by
    // mistake would have time to arrive and show later.txt.
    WindowTestSupport::PumpFor(500);
    for (NFileBrowser* pane : {iRightLocal, iRightLocal2}) {
        EXPECT_TRUE(Shows(pane, "made-meanwhile.txt"));
        EXPECT_TRUE(Shows(pane, ".hidden"));
    }
    EXPECT_FALSE(Shows(iLeftLocal, "made-meanwhile.txt"));
    EXPECT_FALSE(Shows(iRemote, "later.txt"));

    // 0x1: every local pane, no remote one.
    iDocument->RefreshBrowsers(NWindowDocument::kRefreshLocal);
    WindowTestSupport::PumpFor(500);
    EXPECT_TRUE(Shows(iLeftLocal, "made-meanwhile.txt"));
    EXPECT_TRUE(Shows(iLeftLocal, ".hidden"));
    EXPECT_FALSE(Shows(iRemote, "later.txt"));

    // 0x2: the remote pane lists its folder again.
    iDocument->RefreshBrowsers(NWindowDocument::kRefreshRemote);
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return Shows(iRemote, "later.txt"); }, 10000));

    // Through the document interface the preferences window uses; hidden
    // files off again.
    iPrefs->SetShowHidden(false);
    // There is no pumping before the checks, so the local panes have to be listed again by the
    // time the call returns.
    static_cast<MyDocument*>(iDocument)->RefreshBrowsers(NWindowDocument::kRefreshLocal);
    for (NFileBrowser* pane : LocalPanes())
        EXPECT_FALSE(Shows(pane, ".hidden"));
}

TEST_F(WindowFollowsPrefs, GridLinesFollowBothKeysOnEveryPane)
{
    NTypeHeadOutline* outline = iRightLocal->Browser();
    // Alternating rows would give the cell another background; with them off, the sampled pixels
    // show either the plain background or a grid line.
    outline->setAlternatingRowColors(false);
    iDocument->WC()->resize(1000, 600);
    iDocument->WC()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(iDocument->WC()));
    NFileBrowserRow* row = iRightLocal->GetRowNamed("a.txt");
    ASSERT_NE(row, nullptr);
    // The window had to be shown first, since the cell needs a laid-out position before its edges
    // can be sampled. Row lines are looked for at the middle of the bottom edge and column lines
    // at the middle of the right edge, away from the corner where the two meet.
    const QRect cell = outline->visualRect(iRightLocal->Model()->IndexForRow(row, 1));
    const QRgb line = outline->palette().color(QPalette::Mid).rgb();
    auto pixel = [&](QPoint at) { return outline->viewport()->grab().toImage().pixel(at); };
    const QPoint bottom(cell.center().x(), cell.bottom());
    const QPoint right(cell.right(), cell.center().y());
    EXPECT_NE(pixel(bottom), line) << "no grid by default";

    // Bit 1 of the mask stands for column lines and bit 2 for row lines. The steps go 1, then 1 +
    // 2 = 3, then 2, so switching one key must leave the other key's bit alone.
    SetDefault("brwsCollLines", true);
    for (NFileBrowser* pane : AllPanes())
        EXPECT_EQ(pane->Browser()->GridMask(), 1);
    SetDefault("brwsRowLines", true);
    for (NFileBrowser* pane : AllPanes())
        EXPECT_EQ(pane->Browser()->GridMask(), 3);
    EXPECT_EQ(pixel(bottom), line);
    EXPECT_EQ(pixel(right), line);
    SetDefault("brwsCollLines", false);
    for (NFileBrowser* pane : AllPanes())
        EXPECT_EQ(pane->Browser()->GridMask(), 2);
    EXPECT_EQ(pixel(bottom), line);
    EXPECT_NE(pixel(right), line);

    // A pane opened later starts from the same keys.
    NFileBrowser* later = NWindowDocument::CreateNewTab("later", iDocument->WC()->iLTab(), true, Folder());
    // No key changes after this tab is made, so the mask can come only from reading the stored
    // keys when the pane is set up.
    EXPECT_EQ(later->Browser()->GridMask(), 2);
}

TEST_F(WindowFollowsPrefs, AlternateRowsAndSmallFontsReachEveryPaneOfBothStrips)
{
    // The loops below would pass without checking anything if the list were empty; four is the
    // number of panes SetUp arranged.
    ASSERT_GE(AllPanes().size(), 4u);
    for (NFileBrowser* pane : AllPanes())
        EXPECT_TRUE(pane->Browser()->alternatingRowColors());
    SetDefault("brwsAlternateRows", false);
    SetDefault("brwsSmallFonts", true);
    for (NFileBrowser* pane : AllPanes()) {
        EXPECT_FALSE(pane->Browser()->alternatingRowColors());
        EXPECT_EQ(pane->Browser()->font().pointSizeF(), 10.0);
        EXPECT_EQ(pane->Browser()->iconSize(), QSize(14, 14));
    }
    NFileBrowser* later = NWindowDocument::CreateNewTab("later", iDocument->WC()->iRTab(), true, Folder());
    EXPECT_FALSE(later->Browser()->alternatingRowColors());
    EXPECT_EQ(later->Browser()->font().pointSizeF(), 10.0);

    SetDefault("brwsSmallFonts", false);
    // The right strip's panes are compared with the left font's size too, so this check counts on
    // both sides having the same size.
    for (NFileBrowser* pane : AllPanes())
        EXPECT_EQ(pane->Browser()->font().pointSizeF(), iPrefs->LBrwsFont().iSize); // the desktop's size
}

// The list fonts: each strip's panes take their side's font as soon as the
// fan-out says it changed, and so does a tab opened later; the small-fonts
// choice still wins.
TEST_F(WindowFollowsPrefs, ListFontsReachEveryPaneOfTheirSide)
{
    const QStringList families = QFontDatabase::families();
    ASSERT_GE(families.size(), 1);
    // On a system with a single font family both names are the same; the sizes 17 and 9 still tell
    // the two sides apart.
    const QString left = families.front(), right = families.back();
    iPrefs->SetLBrwsFont(left.toStdString(), 17, iPrefs->LocalTColor());
    iPrefs->SetRBrwsFont(right.toStdString(), 9, iPrefs->RemoteTColor());
    // The flags come from the preferences after the two setters, not from a constant, so this also
    // checks that a font change asks for a refresh that reaches the panes.
    static_cast<MyDocument*>(iDocument)->RefreshBrowsers(iPrefs->Refresh());
    WndController* window = iDocument->WC();
    auto expect = [](NFileBrowser* pane, const QString& family, double size) {
        EXPECT_EQ(pane->Browser()->font().family(), family);
        EXPECT_EQ(pane->Browser()->font().pointSizeF(), size);
    };
    for (NFileBrowser* pane : window->iLTab()->Browsers())
        expect(pane, left, 17);
    for (NFileBrowser* pane : window->iRTab()->Browsers())
        expect(pane, right, 9);
    expect(NWindowDocument::CreateNewTab("later", window->iRTab(), true, Folder()), right, 9);
    // Neither side was set to 10 points, so finding that size on every pane shows that the small
    // fonts replace both chosen sizes.
    SetDefault("brwsSmallFonts", true);
    for (NFileBrowser* pane : AllPanes())
        EXPECT_EQ(pane->Browser()->font().pointSizeF(), 10.0);
}

TEST_F(WindowFollowsPrefs, RelativeDatesChangeTheDateTexts)
{
    // Right panes show the date and time too (they show no date column by default).
    iPrefs->SetCol3DateR(true);
    iPrefs->SetCol3TimeR(true);
    iDocument->RefreshBrowsers(NWindowDocument::kRefreshRight);
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // Only the start of the text is compared, because the time of day follows the date in the same
    // column.
    for (NFileBrowser* pane : LocalPanes())
        EXPECT_TRUE(DateText(pane, "a.txt").startsWith(today)) << DateText(pane, "a.txt").toStdString();
    SetDefault("brwsRelativeDates", true);
    for (NFileBrowser* pane : LocalPanes())
        EXPECT_TRUE(DateText(pane, "a.txt").startsWith("Today ")) << DateText(pane, "a.txt").toStdString();
    // For the remote pane only the presence of the row is required; its date text is not compared.
    EXPECT_TRUE(WindowTestSupport::PumpUntil([&] { return DateText(iRemote, "first.txt") != "no row"; }));
    SetDefault("brwsRelativeDates", false);
    for (NFileBrowser* pane : LocalPanes())
        EXPECT_TRUE(DateText(pane, "a.txt").startsWith(today));
    EXPECT_EQ(NMacFS::RelativeDay(QDate::currentDate().addDays(-1)), QString("Yesterday"));
    EXPECT_EQ(NMacFS::RelativeDay(QDate::currentDate().addDays(1)), QString("Tomorrow"));
    // Only the days next to today have a name here. Two days back gives an empty string, which
    // leaves the caller to write the date in full.
    EXPECT_EQ(NMacFS::RelativeDay(QDate::currentDate().addDays(-2)), QString());
}

TEST_F(WindowFollowsPrefs, TheToolbarIconsFollowTheButtonColour)
{
    NMainToolbar* toolbar = iDocument->WC()->Toolbar();
    QAction* refresh = toolbar->Item(NMainToolbar::kRefresh);
    // The cache key identifies an icon's content, so a different key shows that the icon was
    // replaced. Getting the first key back at the end shows that the original icon returned and
    // not a new copy of it.
    const qint64 plain = refresh->icon().cacheKey();
    EXPECT_TRUE(toolbar->ColoredIcons());
    SetDefault("tbColor", false);
    EXPECT_FALSE(toolbar->ColoredIcons());
    EXPECT_NE(refresh->icon().cacheKey(), plain) << "tinted";
    SetDefault("tbColor", true);
    EXPECT_TRUE(toolbar->ColoredIcons());
    EXPECT_EQ(refresh->icon().cacheKey(), plain);
}

TEST_F(WindowFollowsPrefs, SideBarBrowsingOffRebuildsTheSideBarOnlyWithTheDrawerOpen)
{
    WndController* window = iDocument->WC();
    QSignalSpy rebuilds(window, &WndController::SidebarRefreshed);
    ASSERT_FALSE(window->iWndDrawerState() & WndController::WndDrawerAddressBook);
    // The key changes here while the drawer is closed, so the change alone must not rebuild the
    // side bar.
    SetDefault("sideBarRdv", false);
    EXPECT_EQ(rebuilds.count(), 0) << "the drawer is closed";

    // Set back to true first, so that the later false is a real change again, this time with the
    // drawer open.
    SetDefault("sideBarRdv", true);
    window->ToggleDrawer(WndController::WndDrawerAddressBook, false);
    ASSERT_TRUE(window->iWndDrawerState() & WndController::WndDrawerAddressBook);
    SetDefault("sideBarRdv", true);
    EXPECT_EQ(rebuilds.count(), 0) << "turning it on rebuilds nothing";
    SetDefault("sideBarRdv", false);
    EXPECT_EQ(rebuilds.count(), 1);
}

TEST_F(WindowFollowsPrefs, StripsTakeTheirColoursAsTheWindowBecomesMainExceptInDarkMode)
{
    WndController* window = iDocument->WC();
    // The palette belongs to the whole application, so it is kept here and put back at the end;
    // otherwise later tests would run in dark mode.
    const QPalette light = QApplication::palette();
    ASSERT_FALSE(NAppHelp::DarkMode());
    const QColor grey = QColor::fromRgbF(0.95f, 0.95f, 0.95f);

    // The two handlers are called directly, so this part does not depend on the window system
    // giving the window the focus.
    window->WindowDidResignMain();
    for (NTabs* strip : {window->iLTab(), window->iRTab()}) {
        EXPECT_EQ(strip->IColor(), grey);
        EXPECT_EQ(strip->DeselectedColor(), grey);
    }
    window->WindowDidBecomeMain();
    for (NTabs* strip : {window->iLTab(), window->iRTab()}) {
        EXPECT_EQ(strip->IColor(), NTabs::StripColor(false));
        EXPECT_EQ(strip->DeselectedColor(), NTabs::StripColor(false));
    }
    // The activation of the window brings the same through its events.
    window->show();
    window->activateWindow();
    // Some platforms never activate a test window; this part is then passed over instead of
    // failing.
    if (QTest::qWaitForWindowActive(window)) {
        // Turning the strips grey first makes the check meaningful: the colour can come back only
        // if the window handles the activation event and finds itself active.
        window->WindowDidResignMain();
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(window, &activation);
        EXPECT_EQ(window->iLTab()->IColor(), NTabs::StripColor(false));
    }

    // Dark: the appearance recolours the strips, and becoming or resigning
    // main keeps them.
    QPalette dark = light;
    // Dark mode is recognised from the application's palette, so a dark window colour with white
    // text is enough to switch it on, as the assertion below confirms.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    ASSERT_TRUE(NAppHelp::DarkMode());
    NAppHelp::ThemeChanged();
    for (NTabs* strip : {window->iLTab(), window->iRTab()})
        EXPECT_EQ(strip->IColor(), NTabs::StripColor(true));
    // In light mode this call would turn the strips grey. Here both calls must leave the dark
    // strip colour that the theme change has set.
    window->WindowDidResignMain();
    window->WindowDidBecomeMain();
    for (NTabs* strip : {window->iLTab(), window->iRTab()})
        EXPECT_EQ(strip->IColor(), NTabs::StripColor(true));
    QApplication::setPalette(light);
    // The palette alone does not recolour the strips in this test; the notice makes open windows
    // take the light colours again.
    NAppHelp::ThemeChanged();
}

} // namespace
} // namespace tarvo::test
