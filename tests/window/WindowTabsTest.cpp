// A connection window on the offscreen platform: its tab strips, its title
// and its layout across a restart.
#include <gtest/gtest.h>

#include <QDir>
#include <QPalette>
#include <QHeaderView>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/browser/PaneTestDocument.h"
#include "window/NBrowserTab.h"
#include "window/NTabs.h"
#include "window/NWindowNumbers.h"
#include "window/WndController.h"

using tarvo::foundation::UserDefaults;

namespace {
// These tests build window controllers directly over a stub document and check tabs, title,
// numbering and stored layout. A window made with a folder opens there, while one made without
// takes a number and restores what the standard user defaults hold for that number. Those defaults
// are shared by the whole process, so SetUp empties them and each test stores the window count it
// needs before making windows. Folders come from a temporary tree in which a holds a single
// subfolder, deep.
class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iRoot = iDir.path().toStdString();
        for (const char* sub : {"a", "b", "c", "a/deep"})
            QDir(iDir.path()).mkpath(sub);
        UserDefaults& defaults = UserDefaults::Standard();
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
    }
    // Only joins the path and creates nothing, so a name outside the tree gives a path that does
    // not exist.
    std::string Folder(const char* name) const { return iRoot + "/" + name; }

    QTemporaryDir iDir;
    std::string iRoot;
    PaneTestDocument iDoc;
};

TEST_F(Window, TabsAreAddedSelectedRetitledAndClosed)
{
    WndController window(&iDoc, true, Folder("a"));
    window.show();
    NTabs* tabs = window.iLTab();
    // Bar heights and tab rectangles are only meaningful once the window has been laid out and
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Both strips show their tab bar.
    for (NTabs* strip : {window.iLTab(), window.iRTab()})
        EXPECT_GT(strip->TabBar()->height(), 10) << "side " << strip->iSide();
    ASSERT_EQ(tabs->Count(), 1);
    EXPECT_EQ(tabs->TabBar()->tabText(0), QString("a"));

    NFileBrowser* b = tabs->AddTab("x", true, Folder("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(tabs->Count(), 2);
    EXPECT_EQ(tabs->SelectedTabIndex(), 1); // a new tab is selected
    EXPECT_EQ(iDoc.left, b);                // and becomes the document's left pane
    // The label is the folder's name, not the "x" passed to AddTab.
    EXPECT_EQ(tabs->TabBar()->tabText(1), QString("b"));
    EXPECT_EQ(*b->iCurrentPathString(), Folder("b"));

    // A path that does not exist opens the home folder.
    NFileBrowser* c = tabs->AddTab("y", true, Folder("missing"));
    EXPECT_EQ(*c->iCurrentPathString(), QDir::homePath().toStdString());

    // Selecting by clicking the tab, and by index.
    QTest::mouseClick(tabs->TabBar(), Qt::LeftButton, {}, tabs->TabBar()->tabRect(0).center());
    EXPECT_EQ(tabs->SelectedTabIndex(), 0);
    EXPECT_EQ(iDoc.left, tabs->TabAtIndex(0)->FBrowser());
    // Steps backwards: from tab 0 of three it lands on tab 2.
    tabs->ChangeTabToNext(false);
    EXPECT_EQ(tabs->SelectedTabIndex(), 2); // wraps to the last
    tabs->SetSelectedTabIndex(1);
    EXPECT_EQ(tabs->SelectedTab()->FBrowser(), b);

    // Returns the title it replaced, or nothing when the browser belongs to no tab, as with the
    // stranger below.
    const auto previous = tabs->SetTitleForTabWithBrowser(b, "renamed");
    ASSERT_TRUE(previous);
    EXPECT_EQ(*previous, QString("b"));
    EXPECT_EQ(tabs->TabBar()->tabText(1), QString("renamed"));
    NFileBrowser stranger;
    EXPECT_FALSE(tabs->SetTitleForTabWithBrowser(&stranger, "z"));

    // Closing the selected tab selects its neighbour; the last tab stays.
    NFileBrowser* after = tabs->RemoveTab();
    // The tabs were a, b and home with b selected, so a and home remain and home, the browser c,
    // takes over the selection.
    EXPECT_EQ(tabs->Count(), 2);
    EXPECT_EQ(after, c);
    EXPECT_EQ(tabs->RemoveTabWithBrowser(c), tabs->TabAtIndex(0)->FBrowser());
    EXPECT_EQ(tabs->Count(), 1);
    // Null says that nothing was removed, since a strip keeps at least one tab.
    EXPECT_EQ(tabs->RemoveTab(), nullptr);
    EXPECT_EQ(tabs->Count(), 1);
    // The close button of the only tab does nothing either.
    emit tabs->TabBar()->tabCloseRequested(0);
    EXPECT_EQ(tabs->Count(), 1);
}

// How well a text colour stands out from its background (1 to 21).
double Contrast(const QColor& a, const QColor& b)
{
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by
    // how bright the eye sees it. White gives 1 and black 0.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Taking the larger over the smaller makes the argument order irrelevant, and the 0.05 keeps
    // black from dividing by zero. Black on white gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every tab's label reads well on the strip, a busy tab's too (dimmed, but
// not to the strip's own colour).
TEST_F(Window, EveryTabsLabelIsReadableOnTheStrip)
{
    WndController window(&iDoc, true, Folder("a"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    NTabs* tabs = window.iLTab();
    NFileBrowser* busy = tabs->AddTab("Kiireinen", true, Folder("b"));
    // Added after the busy tab so that the selection moves on. The strip then has a plain tab at
    // 0, a busy one at 1 and the selected one at 2, and the loop covers all three.
    tabs->AddTab("Valittu", true, Folder("c"));
    tabs->SetBusyTab(true, busy);
    QTabBar* bar = tabs->TabBar();
    const QColor strip = bar->palette().color(QPalette::Window);
    for (int i = 0; i < bar->count(); ++i) {
        // QTabBar returns an invalid colour for a tab that has none of its own; such a tab is
        // drawn in the palette's text colour, so that is what gets measured.
        const QColor text = bar->tabTextColor(i).isValid() ? bar->tabTextColor(i)
                                                           : bar->palette().color(QPalette::WindowText);
        // 4.5 is the WCAG AA minimum for normal-sized text.
        EXPECT_GE(Contrast(text, strip), 4.5) << bar->tabText(i).toStdString();
    }
    EXPECT_NE(bar->tabTextColor(1), bar->palette().color(QPalette::WindowText)); // still marked busy
    tabs->SetBusyTab(false, busy);
    // The colour has to be set back to the palette's own: an invalid QColor, meaning merely unset,
    // would not compare equal.
    EXPECT_EQ(bar->tabTextColor(1), bar->palette().color(QPalette::WindowText));
}

TEST_F(Window, TitleNamesTheRemotePanesRealProtocol)
{
    WndController window(&iDoc, true, Folder("a"));
    // With no server connected the title ends in a window number.
    EXPECT_TRUE(window.windowTitle().endsWith("(1)"));
    NFileBrowser* remote = window.iRTab()->AddTab("srv", false, std::nullopt);
    CServerInfo info;
    info.iName = CString("Backup", kPStringEncodingUTF8);
    info.iProtocol = 2;
    remote->SetConnectInfo(info);
    // Called after each change of connect info, so that the title is rebuilt from the new record
    // before it is read.
    window.SetWindowTitle();
    EXPECT_EQ(window.windowTitle(), QString("FTPS: Backup"));
    info.iProtocol = 4;
    remote->SetConnectInfo(info);
    window.SetWindowTitle();
    EXPECT_EQ(window.windowTitle(), QString("WebDAV: Backup"));
    NFileBrowser* other = window.iLTab()->AddTab("srv2", false, std::nullopt);
    CServerInfo second;
    second.iName = CString("Home", kPStringEncodingUTF8);
    other->SetConnectInfo(second);
    window.SetWindowTitle();
    // With servers on both sides the protocol is dropped and the names are joined, iRTab's first.
    EXPECT_EQ(window.windowTitle(), QString("Backup | Home"));
}

TEST_F(Window, TabsColumnsAndDividerComeBackAfterARestart)
{
    UserDefaults& defaults = UserDefaults::Standard();
    defaults.SetInteger("OpenedWindows", 1); // what the last quit stored
    {
        // The block ends this window before the next is made. Number 1 must be free again, or the
        // second window could not restore its layout.
        WndController window(&iDoc, false);
        ASSERT_EQ(window.WindowNumber(), 1u);
        window.show();
        NTabs* left = window.iLTab();
        ASSERT_EQ(left->Count(), 1); // nothing stored: one tab at the home folder
        left->AddTab("a", true, Folder("a"));
        left->AddTab("b", true, Folder("b"));
        // Neither the first nor the last tab, so a restore that falls back to either end would be
        // noticed.
        left->SetSelectedTabIndex(1);
        NFileBrowser* a = left->TabAtIndex(1)->FBrowser();
        // The front node is certain to be deep, the only entry in a.
        a->Browser()->ExpandRow(a->Nodes().front().get()); // "deep"
        window.iRTab()->AddTab("c", true, Folder("c"));
        window.SetDividerPosition(420);
        // Columns of the selected left pane: sorted by size, descending, name 300 wide.
        a->SortByColumnId(2, true);
        a->Browser()->header()->resizeSection(0, 300);
        // The 1 is the window number and ends the stored keys, as in TabL1 and SideBarWidth1.
        window.SaveWindowSettings(1);
        // The column layout is stored by the test itself, as an array with one dictionary.
        // RestoreLayoutWithPrefix further down is given the same prefix and index 0.
        defaults.Set("L1Browser3",
                     tarvo::foundation::PropertyValue::MakeArray(
                         {tarvo::foundation::PropertyValue::MakeDictionary(a->GetLayoutWithPrefix("L1"))}));
    }
    ASSERT_TRUE(defaults.Synchronize());
    // A second instance loads the same file, which proves that the layout reached the disk and not
    // just the memory of the standard defaults.
    UserDefaults reread(defaults.Path());
    ASSERT_TRUE(reread.Load());
    // The home tab the window started with, then a and b.
    EXPECT_EQ(reread.Array("TabL1").size(), 3u);
    EXPECT_EQ(reread.Integer("SideBarWidth1"), 420);

    WndController window(&iDoc, false);
    ASSERT_EQ(window.WindowNumber(), 1u);
    window.show();
    NTabs* left = window.iLTab();
    ASSERT_EQ(left->Count(), 3);
    EXPECT_EQ(left->SelectedTabIndex(), 1);
    EXPECT_EQ(*left->TabAtIndex(1)->FBrowser()->iCurrentPathString(), Folder("a"));
    EXPECT_EQ(*left->TabAtIndex(2)->FBrowser()->iCurrentPathString(), Folder("b"));
    EXPECT_EQ(left->TabBar()->tabText(2), QString("b"));
    // The expanded row is part of the tab's stored state and comes back without a call from the
    // test.
    EXPECT_EQ(left->TabAtIndex(1)->FBrowser()->SaveExpandedItems(), QStringList{"deep"});
    ASSERT_EQ(window.iRTab()->Count(), 2);
    EXPECT_EQ(*window.iRTab()->TabAtIndex(1)->FBrowser()->iCurrentPathString(), Folder("c"));
    EXPECT_EQ(window.DividerPosition(), 420);

    // Fetched anew, as the earlier browser of this name went with the first window.
    NFileBrowser* a = left->TabAtIndex(1)->FBrowser();
    a->RestoreLayoutWithPrefix("L1", 0);
    EXPECT_EQ(a->SortingColumn(), 2);
    EXPECT_TRUE(a->SortDescending());
    EXPECT_EQ(a->Browser()->header()->sectionSize(0), 300);
}

TEST_F(Window, ANewWindowNeverTakesTheNumberOfAnOpenOne)
{
    UserDefaults::Standard().SetInteger("OpenedWindows", 2);
    // Held by pointer so that one window can be closed while the other stays open.
    auto first = std::make_unique<WndController>(&iDoc, false);
    auto second = std::make_unique<WndController>(&iDoc, false);
    EXPECT_EQ(first->WindowNumber(), 1u);
    EXPECT_EQ(second->WindowNumber(), 2u);
    first.reset(); // number 1 is free again
    auto third = std::make_unique<WndController>(&iDoc, false);
    // The lowest free number is taken, not the next one up: 2 is still in use and 1 was just
    // released.
    EXPECT_EQ(third->WindowNumber(), 1u);
    auto fourth = std::make_unique<WndController>(&iDoc, false);
    // Only numbers up to the stored count of 2 are given out; with both in use the window gets 0.
    EXPECT_EQ(fourth->WindowNumber(), 0u); // beyond the stored count
}

TEST_F(Window, ClosingOneOfTwoWindowsRemovesItsLayoutButKeepsTheTabGroup)
{
    UserDefaults& defaults = UserDefaults::Standard();
    defaults.SetInteger("OpenedWindows", 2);
    auto first = std::make_unique<WndController>(&iDoc, false);
    auto second = std::make_unique<WndController>(&iDoc, false);
    // Saved once first, so that the checks after the removal have something to lose.
    second->SaveWindowSettings(2);
    EXPECT_TRUE(defaults.HasStored("TabL2"));
    // The extra true turns saving into removal of the keys stored for window 2.
    second->SaveWindowSettings(2, true);
    EXPECT_FALSE(defaults.HasStored("TabL2"));
    EXPECT_FALSE(defaults.HasStored("SideBarWidth2"));
    // The tab group's key outlives the layout, so removal must not simply sweep every key that
    // carries the window's number.
    EXPECT_TRUE(defaults.HasStored("MOKTWindow2TabId"));
    // The last window closing saves its layout as window 1.
    second.reset();
    first.reset();
    // The test never saves window 1 itself, so this key can only come from the closing of the last
    // window.
    EXPECT_TRUE(defaults.HasStored("TabL1"));
}
} // namespace
