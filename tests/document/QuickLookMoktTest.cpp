// The program's quick-look object: it opens the shared preview window on a
// path without toggling it, and while the window is shown it follows a
// pane's selected local entries or a path handed to it.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "DocumentFixture.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "NFormat.h"
#include "document/NQLPreviewMokt.h"
#include "quicklook/NQLPanel.h"
#include "tests/browser/PaneTestDocument.h"

namespace {

// Drives the preview object and reads the outcome from the one preview panel the whole process
// shares. SetUp fills a temporary folder with three files, lists it in a shown local pane and ties
// the panel and the preview object to each other. The tests then change the pane's selection, hand
// over a path or press keys in the panel, and compare the panel's text and the preview's items
// with what was chosen. Since the panel outlives a test, TearDown hides it, so the next one starts
// with no window shown.
class QuickLookMokt : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvo::test::EnsureApplication();
        ASSERT_TRUE(iDir.isValid());
        // The content of a file is its own name, so the text the panel shows tells which file it
        // is on.
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            std::ofstream(Path(name).toStdString()) << name;
        iView = std::make_unique<NBrowserView>(1, &iDoc);
        iDoc.left = Pane();
        Pane()->SetType(BT_LOCAL);
        iView->resize(500, 300);
        iView->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(iView.get()));
        ASSERT_TRUE(iDoc.FillFileListFromDir(Pane(), iDir.path().toStdString()));
        NQLPanel* panel = NQLPanel::sharedPreviewPanel();
        panel->setDataSource(&iPreview);
        iPreview.setPPreviewPanel(panel);
    }
    void TearDown() override { NQLPanel::sharedPreviewPanel()->orderOut(); }
    NFileBrowser* Pane() { return iView->FBrowser(); }
    QString Path(const char* name) const { return iDir.path() + "/" + name; }
    std::vector<QString> Items() const
    {
        std::vector<QString> paths;
        for (const NQLItem& item : iPreview.Items())
            paths.push_back(item.pPath);
        return paths;
    }
    // Makes the names the whole selection: the old one is cleared first, then the row of a name is
    // looked up in the pane, not assumed, and added to the others.
    void Select(std::initializer_list<const char*> names)
    {
        Pane()->UnselectAll();
        QItemSelectionModel* selection = iView->Browser()->selectionModel();
        for (const char* name : names) {
            const int at = int(Pane()->GetRowIndexNamed(name));
            selection->select(iView->Browser()->model()->index(at, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Members are destroyed in reverse order: the preview first, then the view, which was given
    // the address of iDoc, then iDoc, and the folder last.
    QTemporaryDir iDir;
    PaneTestDocument iDoc;
    std::unique_ptr<NBrowserView> iView;
    NQLPreviewMokt iPreview;
};

TEST_F(QuickLookMokt, OpensOnAPathWithoutToggling)
{
    iPreview.OpenPreviewforPath(Path("a.txt"));
    NQLPanel* panel = NQLPanel::sharedPreviewPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->shownText(), QString("a.txt"));
    iPreview.OpenPreviewforPath(Path("b.txt"));
    EXPECT_TRUE(panel->isVisible()) << "a second open shows, never hides";
    EXPECT_EQ(panel->shownText(), QString("b.txt"));
    // ForcePreview gets no path: after the window was hidden it brings it back by itself.
    panel->orderOut();
    iPreview.ForcePreview();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(NQLPreviewMokt::QuickLookShown());
}

TEST_F(QuickLookMokt, FollowsThePanesSelectionOrAPathOnlyWhileShown)
{
    // Two rows are selected and a path is handed over, but with the window hidden neither call
    // leaves an item behind.
    Select({"a.txt", "c.txt"});
    iPreview.SelectionDidChanged(Pane());
    iPreview.PreviewNextforPath(Path("b.txt"));
    EXPECT_TRUE(Items().empty()) << "the window is not shown";

    iPreview.OpenPreviewforPath(Path("b.txt"));
    iPreview.SelectionDidChanged(Pane());
    EXPECT_EQ(Items(), (std::vector<QString>{Path("a.txt"), Path("c.txt")}));
    EXPECT_EQ(NQLPanel::sharedPreviewPanel()->shownText(), QString("a.txt"));

    iPreview.PreviewNextforPath(Path("b.txt"));
    EXPECT_EQ(Items(), std::vector<QString>{Path("b.txt")});
    EXPECT_EQ(NQLPanel::sharedPreviewPanel()->shownText(), QString("b.txt"));

    // A pane with nothing selected empties the window.
    Pane()->UnselectAll();
    iPreview.SelectionDidChanged(Pane());
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(NQLPanel::sharedPreviewPanel()->shown(), NQLPanel::Shown::Nothing);
}

TEST_F(QuickLookMokt, SpaceOpensOnTheSelectionAndClosesAgain)
{
    NQLPanel* panel = NQLPanel::sharedPreviewPanel();
    // SetUp made iPreview the source; taking it away proves that the toggle sets it itself.
    panel->setDataSource(nullptr);
    Pane()->UnselectAll();
    iPreview.ToggleForSelection(Pane());
    EXPECT_FALSE(panel->isVisible()) << "nothing chosen, nothing to show";
    Select({"b.txt", "c.txt"});
    iPreview.ToggleForSelection(Pane());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->dataSource(), &iPreview);
    EXPECT_EQ(panel->shownText(), QString("b.txt"));
    QTest::keyClick(panel, Qt::Key_Right);
    EXPECT_EQ(panel->shownText(), QString("c.txt")) << "the arrows go through the items";
    iPreview.ToggleForSelection(Pane());
    EXPECT_FALSE(panel->isVisible());
}

// With one row chosen, the arrows in the window step through the pane's
// rows, the pane's choice following; with several they step through them.
TEST_F(QuickLookMokt, TheArrowsStepThroughThePanesRows)
{
    NQLPanel* panel = NQLPanel::sharedPreviewPanel();
    Select({"b.txt"});
    iPreview.ToggleForSelection(Pane());
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(panel->shownText(), QString("b.txt"));
    // The text of the single chosen row, or a count such as "2 rows" that matches no file name and
    // shows up in the failure message.
    auto chosen = [&] {
        const QModelIndexList rows = iView->Browser()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().data().toString() : QString::number(rows.size()) + " rows";
    };
    struct Step {
        Qt::Key key;
        const char* shown;
    };
    // Starting from b.txt: down to c.txt, where a second down finds no further row and stays, up
    // to b.txt, left to a.txt and right to b.txt again. Left and right step as up and down do.
    for (const Step& step :
         {Step{Qt::Key_Down, "c.txt"}, Step{Qt::Key_Down, "c.txt"}, Step{Qt::Key_Up, "b.txt"},
          Step{Qt::Key_Left, "a.txt"}, Step{Qt::Key_Right, "b.txt"}}) {
        QTest::keyClick(panel, step.key);
        EXPECT_EQ(panel->shownText(), QString(step.shown)) << step.key;
        EXPECT_TRUE(chosen().startsWith(step.shown)) << chosen().toStdString();
    }
    EXPECT_EQ(Items(), std::vector<QString>{Path("b.txt")});
    // A path handed to the window is no pane's row: the arrows leave it.
    iPreview.OpenPreviewforPath(Path("a.txt"));
    QTest::keyClick(panel, Qt::Key_Down);
    EXPECT_EQ(panel->shownText(), QString("a.txt"));
    EXPECT_TRUE(chosen().startsWith("b.txt")) << chosen().toStdString();
}

// The window opens whole on the screen wherever it was left.
TEST_F(QuickLookMokt, TheWindowOpensWholeOnTheScreen)
{
    NQLPanel* panel = NQLPanel::sharedPreviewPanel();
    panel->orderOut();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Puts the top left corner about 200 pixels from the right edge and 100 from the bottom, so a
    // larger window would hang over the screen unless opening moves it.
    panel->move(area.right() - 200, area.bottom() - 100);
    iPreview.OpenPreviewforPath(Path("a.txt"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_TRUE(area.contains(panel->frameGeometry()))
        << panel->frameGeometry().x() << "," << panel->frameGeometry().y();
}

// A sound shows its length under its kind and size, as the drawer does.
TEST_F(QuickLookMokt, ASoundShowsItsLength)
{
    // 8000 samples a second of 2 bytes for 3 seconds make 48000 bytes.
    const uint32_t rate = 8000, bytes = rate * 2 * 3; // three seconds of mono silence
    {
        std::ofstream out(Path("hiljaisuus ä.wav").toStdString(), std::ios::binary);
        // Writes the low bytes of the value as they lie in memory, which on a little-endian
        // machine is the order a WAV file uses.
        auto word = [&](uint32_t value, int size) { out.write(reinterpret_cast<const char*>(&value), size); };
        out << "RIFF";
        word(36 + bytes, 4);
        out << "WAVEfmt ";
        // The byte rate is 8000 * 2 = 16000, and 48000 data bytes at that rate give the three
        // seconds expected below.
        for (auto [value, size] :
             {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {rate, 4}, {rate * 2, 4}, {2u, 2}, {16u, 2}})
            word(value, size);
        out << "data";
        word(bytes, 4);
        out << std::string(bytes, '\0');
    }
    iPreview.OpenPreviewforPath(Path("hiljaisuus ä.wav"));
    NQLPanel* panel = NQLPanel::sharedPreviewPanel();
    ASSERT_EQ(panel->shown(), NQLPanel::Shown::Info);
    // The length may come in after the panel is shown, so the test waits up to three seconds for
    // it as the last line.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->shownText().endsWith("\n" + ConvertTimeLeft(3)); }, 3000))
        << panel->shownText().toStdString();
    EXPECT_EQ(panel->shownText().count('\n'), 2) << "kind, size and length";

    // A text file is not read as a sound.
    iPreview.OpenPreviewforPath(Path("a.txt"));
    EXPECT_EQ(panel->shownText(), QString("a.txt"));
}

} // namespace
