// What a connection window looks like on a first start: both sides share
// the window, and every column of a pane stays in view however narrow the
// pane is.
#include <gtest/gtest.h>

#include <QDir>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include "CServerInfo.h"
#include "EServerProtocol.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NSearchBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/PString.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/browser/PaneTestDocument.h"
#include "window/NBrowserTab.h"
#include "window/NMainToolbar.h"
#include "window/NTabs.h"
#include "window/WndController.h"

using tarvo::foundation::UserDefaults;

namespace {
class WindowLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults& defaults = UserDefaults::Standard();
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
        defaults.SetInteger("OpenedWindows", 1);
    }
    // The right edge of the last visible column, in viewport coordinates.
    static int ColumnsEnd(NTypeHeadOutline* outline)
    {
        QHeaderView* header = outline->header();
        int end = 0;
        for (int i = 0; i < header->count(); ++i)
            if (!header->isSectionHidden(i))
                end = std::max(end, header->sectionViewportPosition(i) + header->sectionSize(i));
        return end;
    }
    PaneTestDocument iDoc;
};

TEST_F(WindowLayout, AFirstStartShowsBothSidesInEqualHalves)
{
    WndController window(&iDoc, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.CollapsedSide(), WndController::WndCollapsedNone);
    const QList<int> sizes = window.iSplitView()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_GT(sizes[0], 200);
    EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1) << sizes[0] << " " << sizes[1];
    EXPECT_TRUE(window.iRightView()->isVisible());
    EXPECT_TRUE(window.iLeftView()->isVisible());
    // The side on the right, where connections open, says how to connect.
    EXPECT_EQ(window.iLTab()->SelectedTab()->FBrowser()->Status(),
              QString("To connect, open the Address Book."));
    // Every column of both panes is in view.
    QCoreApplication::processEvents();
    for (NTabs* tabs : {window.iLTab(), window.iRTab()}) {
        NTypeHeadOutline* outline = tabs->SelectedTab()->FBrowser()->Browser();
        std::string sizes;
        for (int i = 0; i < outline->header()->count(); ++i)
            sizes += std::to_string(
                         outline->header()->isSectionHidden(i) ? -1 : outline->header()->sectionSize(i)) +
                     " ";
        EXPECT_LE(ColumnsEnd(outline), outline->viewport()->width())
            << "side " << tabs->iSide() << ": " << sizes;
    }
}

TEST_F(WindowLayout, ColumnsShareANarrowPaneAndComeBackWhenItWidens)
{
    WndController window(&iDoc, true, QDir::tempPath().toStdString());
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    NFileBrowser* pane = window.iLTab()->SelectedTab()->FBrowser();
    NTypeHeadOutline* outline = pane->Browser();
    QHeaderView* header = outline->header();
    const int date = header->sectionSize(2);
    ASSERT_FALSE(header->isSectionHidden(2));

    for (int divider : {700, 200, 620, 350}) {
        window.SetDividerPosition(divider);
        QCoreApplication::processEvents();
        const int width = outline->viewport()->width();
        std::string sizes;
        for (int i = 0; i < header->count(); ++i)
            sizes += std::to_string(header->isSectionHidden(i) ? -1 : header->sectionSize(i)) + " ";
        EXPECT_LE(ColumnsEnd(outline), width)
            << "divider " << divider << " sizes " << sizes << " min " << header->minimumSectionSize();
        EXPECT_GE(ColumnsEnd(outline), width - 1) << "the name column takes the rest";
        EXPECT_FALSE(outline->horizontalScrollBar()->isVisible()) << "divider " << divider;
    }
    // Wide again: the date column has its own width back.
    window.SetDividerPosition(250);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(2), date);
    // A width the user gives a column stays until the pane's width changes.
    header->resizeSection(2, 200);
    EXPECT_EQ(header->sectionSize(2), 200);
    window.SetDividerPosition(400);
    QCoreApplication::processEvents();
    EXPECT_LE(ColumnsEnd(outline), outline->viewport()->width());
}
TEST_F(WindowLayout, ToolbarFiltersTheSelectedPaneAndFollowsItsKind)
{
    WndController window(&iDoc, true, QDir::tempPath().toStdString());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    NMainToolbar* toolbar = window.Toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->objectName(), QString("mokttoolbar4"));
    EXPECT_TRUE(toolbar->isVisible());
    NFileBrowser* right = window.iRTab()->SelectedTab()->FBrowser();
    window.SetActiveBrowser(window.iRTab()->SelectedTab(), 2);
    ASSERT_EQ(window.SelectedBrowser(), right);
    // A local pane has nothing to stop or disconnect.
    EXPECT_FALSE(toolbar->Item(NMainToolbar::kConnDisc)->isEnabled());
    EXPECT_FALSE(toolbar->Item(NMainToolbar::kStop)->isEnabled());
    QTest::keyClicks(toolbar->iFilter, "tarvo");
    EXPECT_EQ(right->iFilterString(), QString("tarvo"));
    // The other side's pane keeps its own filter, and the field shows it.
    NFileBrowser* left = window.iLTab()->SelectedTab()->FBrowser();
    window.SetActiveBrowser(window.iLTab()->SelectedTab(), 1);
    EXPECT_TRUE(left->iFilterString().isEmpty());
    EXPECT_TRUE(toolbar->iFilter->text().isEmpty());
    window.SetActiveBrowser(window.iRTab()->SelectedTab(), 2);
    EXPECT_EQ(toolbar->iFilter->text(), QString("tarvo"));
    // A remote pane can be stopped only while it runs a command.
    right->SetType(BT_REMOTE);
    toolbar->RefreshToolbar();
    EXPECT_TRUE(toolbar->Item(NMainToolbar::kConnDisc)->isEnabled());
    EXPECT_FALSE(toolbar->Item(NMainToolbar::kStop)->isEnabled()) << "an idle pane has nothing to stop";
    right->Lock();
    toolbar->RefreshToolbar();
    EXPECT_TRUE(toolbar->Item(NMainToolbar::kStop)->isEnabled());
    right->Unlock();
    toolbar->RefreshToolbar();
    EXPECT_FALSE(toolbar->Item(NMainToolbar::kStop)->isEnabled());
    right->SetType(BT_LOCAL);
}
TEST_F(WindowLayout, TheFocusedFilterFieldKeepsItsPaneTheCurrentOne)
{
    WndController window(&iDoc, true, QDir::tempPath().toStdString());
    auto* other = new QLineEdit(&window); // somewhere else to put the focus
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    NFileBrowser* left = window.iLTab()->SelectedTab()->FBrowser();
    NFileBrowser* right = window.iRTab()->SelectedTab()->FBrowser();
    left->iOppositeBrowser = right;
    right->iOppositeBrowser = left;
    NSearchBrowser* field = window.Toolbar()->iFilter;
    window.SetActiveBrowser(window.iRTab()->SelectedTab(), 2);
    ASSERT_EQ(field->iBrowser(), right);
    window.iRightView()->Select(false);
    window.iLeftView()->Select(true);
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(window.SelectedBrowser(), right);
    EXPECT_TRUE(window.iRightView()->iSelected());
    EXPECT_FALSE(window.iLeftView()->iSelected());
    // Leaving the field, the other side does not become current.
    window.iLeftView()->Select(true);
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.iLeftView()->iSelected());
    EXPECT_TRUE(window.iRightView()->iSelected());
    EXPECT_EQ(window.SelectedBrowser(), right);
}
TEST_F(WindowLayout, APaneThatLeavesItsServerTakesBackItsLocalTabAndWindowTitles)
{
    WndController window(&iDoc, true, QDir::tempPath().toStdString());
    NTabs* tabs = window.iRTab();
    NFileBrowser* pane = tabs->SelectedTab()->FBrowser();
    const int index = tabs->IndexOfBrowser(pane);
    const QString localTab = tabs->TabBar()->tabText(index);
    const QString idleTitle = window.windowTitle();
    ASSERT_FALSE(localTab.isEmpty());
    // As a connect does: the pane turns remote and its tab names the server.
    CServerInfo server;
    server.iName = PStringCreateWithUTF8("127.0.0.1");
    server.iAddr = "127.0.0.1:2121";
    server.iProtocol = PROTOCOL_FTPS;
    pane->SetType(BT_REMOTE);
    pane->SetConnectInfo(server);
    tabs->SetTitleForTabWithBrowser(pane, "127.0.0.1:2121");
    EXPECT_EQ(window.windowTitle(), QString("FTPS: 127.0.0.1"));
    EXPECT_NE(tabs->TabBar()->tabText(index), localTab);
    // The connection is refused or closed: the pane is local again.
    pane->SetType(BT_LOCAL);
    EXPECT_EQ(tabs->TabBar()->tabText(index), localTab);
    EXPECT_EQ(window.windowTitle(), idleTitle);
}
} // namespace
