// The program's comparison window: colours at open, the page switch both
// ways, the current window, the preview window's hand-over, and a close
// while a comparison runs.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPalette>
#include <QToolBar>

#include "PallonModule.h"
#include "outline/NOutline.h"
#include "compare/NFileCompare.h"
#include "quicklook/NQLPanel.h"
#include "quicklook/NQLPreview.h"
#include "services/NAppHelp.h"
#include "tests/pallon/PallonTestUtil.h"

namespace {

// Closes the window and waits for its controller's end (0.1 s later).
bool CloseAndWait(NFileCompare* window)
{
    // The pointer turns null when the controller is destroyed, which is what the wait looks for.
    // After a true result the caller's own pointer must not be used again.
    QPointer<NFileCompare> watch(window);
    window->iWindow->close();
    return UiTestApp::WaitFor([&] { return watch.isNull(); });
}

QPalette DarkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Text, Qt::white);
    return palette;
}

// Windows made through Make are closed after each test, so that none is left as the current window
// for the next. The list holds guarded pointers: a window the test has closed itself reads as null
// and is skipped.
class FileCompare : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const QPointer<NFileCompare>& window : made)
            if (window) CloseAndWait(window);
    }
    NFileCompare* Make()
    {
        NFileCompare* window = NFileCompare::Create();
        made.append(window);
        return window;
    }
    QList<QPointer<NFileCompare>> made;
};

TEST_F(FileCompare, TheAppearanceAtOpenGivesTheModulesColours)
{
    // Serves as the light case and is put back at the end. The test therefore needs an application
    // that starts with a light palette.
    const QPalette light = QApplication::palette();
    (void)NAppHelp::DarkModeQuick(); // follows the palette from here on
    struct Case {
        bool dark;
        QColor text, one, red;
    };
    const Case cases[] = {
        {true, Qt::white, QColor::fromRgbF(0.16f, 0.19f, 0.3f), QColor::fromRgbF(0.25f, 0.14f, 0.12f)},
        {false, Qt::black, QColor::fromRgbF(0.85f, 0.95f, 1.0f), QColor::fromRgbF(1.0f, 0.85f, 0.85f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dark ? "dark" : "light");
        QApplication::setPalette(c.dark ? DarkPalette() : light);
        // Lets the palette change be delivered before the appearance is read.
        QCoreApplication::processEvents();
        ASSERT_EQ(NAppHelp::DarkModeQuick(), c.dark);
        // Created only after the palette is set, since the module takes its colours when the
        // window opens. The dark window stays open during the light case, so the second one must
        // not take over its colours.
        NFileCompare* window = Make();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->DarkModeQuick() == c.dark);
        EXPECT_EQ(window->Module()->iTextColor, c.text);
        EXPECT_EQ(window->Module()->iOneColor, c.one);
        EXPECT_EQ(window->Module()->iRedColor, c.red);
    }
    QApplication::setPalette(light);
}

// The toolbar's views, the one no toolbar shows included, end with the window.
TEST_F(FileCompare, TheToolbarsViewsGoWithTheWindow)
{
    NFileCompare* window = NFileCompare::Create();
    ASSERT_NE(window, nullptr);
    // The guarded pointers are taken while the window lives; its fields cannot be read after the
    // close.
    const QList<QPointer<QWidget>> views = {window->iWindowTitle, window->iSegmentBtn, window->iProgressView};
    EXPECT_FALSE(window->iProgressView->isVisible());
    ASSERT_TRUE(CloseAndWait(window));
    for (const QPointer<QWidget>& view : views)
        EXPECT_TRUE(view.isNull()) << "a toolbar view outlived its window";
}

TEST_F(FileCompare, ThePageSwitchAndTheModulesPageFollowEachOther)
{
    TempTree tree;
    tree.Dir("Vasen ä");
    tree.Dir("Oikea ö");
    tree.File("yksi.txt", "1\n");
    tree.File("kaksi.txt", "2\n");
    NFileCompare* window = Make();
    ASSERT_NE(window, nullptr);

    QToolBar* bar = window->Toolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), QStringLiteral("PallonToolbar"));
    EXPECT_FALSE(bar->isMovable());
    // The title and the switch are the second and fourth actions of the bar. Reading them with
    // value() gives a null action if the bar is shorter, so the comparison fails instead of
    // reading past the end.
    EXPECT_EQ(bar->widgetForAction(bar->actions().value(1)), window->iWindowTitle);
    EXPECT_EQ(bar->widgetForAction(bar->actions().value(3)), window->iSegmentBtn);
    EXPECT_EQ(window->toolbarItemForItemIdentifier(QStringLiteral("toolProgView")), window->iProgressView);
    EXPECT_EQ(window->toolbarItemForItemIdentifier(QStringLiteral("other")), nullptr);
    EXPECT_EQ(window->SelectedSegment(), 0);

    // A click on the switch changes the module's page, both ways.
    auto* files = window->iSegmentBtn->findChild<QAbstractButton*>(QStringLiteral("segment1"));
    auto* folders = window->iSegmentBtn->findChild<QAbstractButton*>(QStringLiteral("segment0"));
    ASSERT_TRUE(files && folders);
    QTest::mouseClick(files, Qt::LeftButton);
    EXPECT_EQ(window->Module()->iSelectedPage, 1);
    EXPECT_EQ(window->SelectedSegment(), 1);
    QTest::mouseClick(folders, Qt::LeftButton);
    EXPECT_EQ(window->Module()->iSelectedPage, 0);

    // A page chosen by the module's path check moves the switch.
    window->SetLeftPath(tree.Path("yksi.txt"), tree.Path("kaksi.txt"));
    // Two files select the file page and two folders the folder page. Nobody clicks here, so the
    // switch moves only if the module reports its change back to the window.
    EXPECT_EQ(window->Module()->iSelectedPage, 1);
    EXPECT_EQ(window->SelectedSegment(), 1);
    window->SetLeftPath(tree.Path("Vasen ä"), tree.Path("Oikea ö"));
    EXPECT_EQ(window->SelectedSegment(), 0);
}

// A row's Compare item opens its two folders in a comparison window of
// their own, which compares them at once.
TEST_F(FileCompare, ARowsCompareItemOpensTheTwoEntriesInANewWindow)
{
    TempTree tree;
    tree.Dir("Vasen ä/alä");
    tree.Dir("Oikea ö/alä");
    tree.File("Vasen ä/alä/yksi.txt", "1\n");
    tree.File("Oikea ö/alä/yksi.txt", "2\n");
    NFileCompare* window = Make();
    ASSERT_NE(window, nullptr);
    window->SetLeftPath(tree.Path("Vasen ä"), tree.Path("Oikea ö"));
    window->Module()->Compare(0);
    // The comparison runs on in the background after Compare returns, so the rows can be looked
    // for only when it has ended.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return !window->Module()->Comparing(); }));
    NOutline* outline = window->Module()->iOutlineView;
    ASSERT_NE(outline, nullptr);
    // Stays -1 until the row turns up. The search is repeated inside the wait because the outline
    // may be filled after the comparison's end.
    int row = -1;
    ASSERT_TRUE(UiTestApp::WaitFor([&] {
        for (int r = 0; r < outline->RowCount(); ++r)
            if (outline->ItemAtRow(r)->iName == QStringLiteral("alä")) row = r;
        return row >= 0;
    }));
    const QRect cell = outline->visualRect(outline->IndexAtRow(row, 1));
    // The menu is asked for as a right click would do it: the event goes to the viewport, with the
    // position in its coordinates and again in screen coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(),
                            outline->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(outline->viewport(), &event);
    QMenu* menu = window->Module()->iMenuForItem;
    // The menu only has to be built, not shown. Its actions remain usable after it is hidden.
    menu->hide();
    QAction* compare = nullptr;
    for (QAction* item : menu->actions())
        if (item->data().toInt() == 9) compare = item;
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare->text(), QStringLiteral("Compare in a New Window"));
    ASSERT_TRUE(compare->isEnabled());
    compare->trigger();

    // The new window has made itself the current one by the time trigger returns, so no wait is
    // needed.
    NFileCompare* opened = NFileCompare::FileCompare();
    ASSERT_NE(opened, window);
    ASSERT_NE(opened, nullptr);
    // The program created this window, not Make, so it has to be added by hand for TearDown to
    // close it.
    made.append(opened);
    EXPECT_EQ(opened->Module()->iLeftPathValue, tree.Path("Vasen ä/alä"));
    EXPECT_EQ(opened->Module()->iRightPathValue, tree.Path("Oikea ö/alä"));
    EXPECT_TRUE(opened->iWindow->isVisible());
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return !opened->Module()->Comparing(); }));
    // The first window keeps its own folders.
    EXPECT_EQ(window->Module()->iLeftPathValue, tree.Path("Vasen ä"));
}

TEST_F(FileCompare, OnlyItsOwnWindowClearsTheCurrentOne)
{
    NFileCompare* first = Make();
    NFileCompare* second = Make();
    ASSERT_TRUE(first && second);
    // The window created last is the current one. Closing the older one must leave that alone;
    // only the end of the current window itself resets it to null.
    EXPECT_EQ(NFileCompare::FileCompare(), second);
    ASSERT_TRUE(CloseAndWait(first));
    EXPECT_EQ(NFileCompare::FileCompare(), second);
    ASSERT_TRUE(CloseAndWait(second));
    EXPECT_EQ(NFileCompare::FileCompare(), nullptr);
}

TEST_F(FileCompare, TheApplicationsQuickLookIsLentAndGivenBack)
{
    NQLPreview preview;
    // The preview has to be set before the window is made, because it is handed over at creation.
    // Taking it back right after shows that the window keeps what it was given.
    NFileCompare::SetAppQuickLook(&preview);
    NFileCompare* window = Make();
    NFileCompare::SetAppQuickLook(nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Module()->iQLPreview, &preview);
    window->iWindow->activateWindow();
    // The preview takes the panel when the window becomes active, which the window system may
    // report later, hence the wait.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return preview.pPreviewPanel != nullptr; }));
    NQLPanel* panel = NQLPanel::existingPreviewPanel();
    EXPECT_EQ(preview.pPreviewPanel, panel);
    EXPECT_EQ(panel->dataSource(), &preview);
    // Closed here and not left to TearDown, which runs when the local preview is already gone. The
    // close must undo both links: the preview's to the panel and the panel's to its controller.
    ASSERT_TRUE(CloseAndWait(window));
    EXPECT_EQ(preview.pPreviewPanel, nullptr);
    EXPECT_EQ(panel->controller(), nullptr);
}

TEST_F(FileCompare, ClosingDuringAComparisonCancelsItFirst)
{
    TempTree tree;
    // Two sides of 40 folders with 100 equal files each make 8000 files, enough work for the
    // comparison to be still running when the window is closed.
    for (const char* side : {"L", "R"})
        for (int folder = 0; folder < 40; ++folder) {
            const QString dir = tree.Path(side) + QStringLiteral("/d%1").arg(folder);
            ASSERT_TRUE(QDir().mkpath(dir));
            for (int file = 0; file < 100; ++file) {
                QFile same(dir + QStringLiteral("/f%1").arg(file));
                ASSERT_TRUE(same.open(QIODevice::WriteOnly));
                same.write("sama");
            }
        }
    NFileCompare* window = Make();
    ASSERT_NE(window, nullptr);
    window->SetLeftPath(tree.Path("L"), tree.Path("R"));
    window->Module()->Compare(0);
    // Without this check the test would prove nothing if the run had already ended before the
    // close.
    ASSERT_TRUE(window->Module()->Comparing());
    ASSERT_TRUE(CloseAndWait(window));
    // The event loop goes on without the module: nothing of the run arrives.
    QTest::qWait(300);
    EXPECT_EQ(NFileCompare::FileCompare(), nullptr);
}

} // namespace
