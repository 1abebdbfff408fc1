// The quick-look object and the shared preview window: toggling, following
// a selection, what each kind of file shows, and the controller's hand-over.
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>

#include "quicklook/NQLPanel.h"
#include "quicklook/NQLPreview.h"
#include "tests/pallon/PallonTestUtil.h"

namespace {

// A host window that takes the shared window for its quick-look object.
class Controller : public NQLPanelController {
public:
    // Only the pointer is kept, so the preview has to outlive this host.
    explicit Controller(NQLPreview* preview) : iPreview(preview) {}
    bool acceptsPreviewPanelControl(NQLPanel*) override { return true; }
    // Links the two in both directions: the preview learns which window to steer, and the window
    // takes its items from the preview.
    void beginPreviewPanelControl(NQLPanel* panel) override
    {
        ++begun;
        iPreview->setPPreviewPanel(panel);
        panel->setDataSource(iPreview);
    }
    // Takes the window away from the preview, which must not go on steering it once another host
    // may be in control.
    void endPreviewPanelControl(NQLPanel*) override
    {
        ++ended;
        iPreview->setPPreviewPanel(nullptr);
    }
    int begun = 0, ended = 0;

private:
    NQLPreview* iPreview;
};

// The preview window is shared by the whole process, so its state would carry over from one test
// to the next. SetUp therefore removes any host and hides the window before it writes the sample
// files.
class QuickLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel = NQLPanel::sharedPreviewPanel();
        panel->setController(nullptr);
        panel->orderOut();
        tree.File("Bild ü.png", "");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The image is saved over the empty file made above, which fixes the name and place.
        ASSERT_TRUE(image.save(tree.Path("Bild ü.png"), "PNG"));
        tree.File("日本語.txt", "kala ja järvi\n");
        // The length is given because the literal begins with a zero byte and would otherwise end
        // there. The bytes are not valid UTF-8 text, and padding them to 2048 gives the size that
        // the information page is checked for.
        std::string bytes("\x00\x01\x02\xff\xfe", 5);
        bytes.resize(2048, '\0');
        tree.File("data.bin", bytes);
        tree.Dir("Kansio ☀");
        QPdfWriter pdf(tree.Path("sivu.pdf"));
        // The painter is a temporary that ends with this statement, so painting is finished before
        // pdf goes out of scope and completes the file.
        QPainter(&pdf).fillRect(QRect(0, 0, 500, 500), Qt::blue);
    }
    // Runs before the members are destroyed, so the window lets go of the host while host and
    // preview still exist.
    void TearDown() override { panel->setController(nullptr); }

    TempTree tree;
    NQLPanel* panel = nullptr;
    NQLPreview preview;
    Controller host{&preview};
};

// The flag decides what a repeated call does: with false, a second call for the same path closes
// the window; with true the window stays open and takes the path given.
TEST_F(QuickLook, SpaceTwiceOnOneRowOpensThenCloses)
{
    panel->setController(&host);
    const QString path = tree.Path("日本語.txt");
    preview.OpenPreviewforPath(path, false);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->shownTitle(), QStringLiteral("日本語.txt"));
    preview.OpenPreviewforPath(path, false);
    EXPECT_FALSE(panel->isVisible());
    // Forced, a shown window stays and shows the new item.
    preview.OpenPreviewforPath(path, true);
    preview.OpenPreviewforPath(tree.Path("data.bin"), true);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->shownTitle(), QStringLiteral("data.bin"));
    // An empty path changes nothing.
    preview.OpenPreviewforPath(QString(), false);
    EXPECT_TRUE(panel->isVisible());
    // Each opening by path replaces the items, so two forced calls leave one item and not two.
    ASSERT_EQ(preview.Items().size(), 1u);
    EXPECT_EQ(preview.Items()[0].pPath, tree.Path("data.bin"));
}

// While the window is hidden, a change of selection must not touch the items gathered for the next
// opening. Once it is shown, each change that brings a path replaces them.
TEST_F(QuickLook, SelectionIsFollowedOnlyWhileShown)
{
    panel->setController(&host);
    preview.AddItem(tree.Path("data.bin"));
    preview.SelectionDidChanged(tree.Path("日本語.txt"));
    preview.SelectionDidChangedArray({tree.Path("Kansio ☀")});
    ASSERT_EQ(preview.Items().size(), 1u);
    EXPECT_EQ(preview.Items()[0].pPath, tree.Path("data.bin"));

    // The next open shows the paths added for it.
    preview.RemoveItems();
    preview.AddItem(tree.Path("Bild ü.png"));
    preview.AddItem(tree.Path("日本語.txt"));
    preview.PreviewOpen(false);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->shownTitle(), QStringLiteral("Bild ü.png"));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &right);
    EXPECT_EQ(panel->shownTitle(), QStringLiteral("日本語.txt"));

    preview.SelectionDidChanged(tree.Path("data.bin"));
    EXPECT_EQ(panel->shownTitle(), QStringLiteral("data.bin"));
    preview.SelectionDidChangedArray({tree.Path("Kansio ☀"), tree.Path("Bild ü.png")});
    EXPECT_EQ(preview.Items().size(), 2u);
    EXPECT_EQ(panel->shownTitle(), QStringLiteral("Kansio ☀"));
    // A null path and an empty array leave the items.
    preview.SelectionDidChanged(QString());
    preview.SelectionDidChangedArray({});
    EXPECT_EQ(preview.Items().size(), 2u);
}

// The cases share one open window, so each page has to replace the one left by the case before.
TEST_F(QuickLook, EachKindOfFileShowsItsOwnPage)
{
    struct Case {
        std::string rel;
        NQLPanel::Shown shown;
        QString text; // part of what the page shows
    };
    const Case cases[] = {
        {"Bild ü.png", NQLPanel::Shown::Image, {}},
        {"sivu.pdf", NQLPanel::Shown::Image, {}},
        {"日本語.txt", NQLPanel::Shown::Text, QStringLiteral("kala ja järvi")},
        {"data.bin", NQLPanel::Shown::Info, QLocale().formattedDataSize(2048)},
        {"Kansio ☀", NQLPanel::Shown::Info, {}},
        {"missing", NQLPanel::Shown::Nothing, {}},
    };
    panel->setController(&host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        preview.OpenPreviewforPath(tree.Path(c.rel), true);
        EXPECT_EQ(panel->shown(), c.shown);
        // An empty text means that only the kind of page is checked.
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(panel->shownText().contains(c.text)) << panel->shownText().toStdString();
        }
    }
}

TEST_F(QuickLook, TextStopsAtTheFirstMebibyte)
{
    // Goes 100 bytes past the limit. Each letter is one byte and one character, so the length of
    // the text shown can be compared with the limit directly.
    tree.File("big.txt", std::string(NQLPanel::kTextLimit + 100, 'a'));
    panel->setController(&host);
    preview.OpenPreviewforPath(tree.Path("big.txt"), true);
    ASSERT_EQ(panel->shown(), NQLPanel::Shown::Text);
    EXPECT_EQ(panel->shownText().size(), NQLPanel::kTextLimit);
}

// AddItem accepts an empty path; the window then has an item without a URL and shows neither page
// nor title.
TEST_F(QuickLook, AnEmptyPathHasNoUrlAndPreviewsNothing)
{
    const NQLItem item{QString()};
    EXPECT_TRUE(item.previewItemURL().isEmpty());
    EXPECT_TRUE(item.previewItemTitle().isEmpty());
    EXPECT_EQ(NQLItem(tree.Path("日本語.txt")).previewItemURL(),
              QUrl::fromLocalFile(tree.Path("日本語.txt")));
    panel->setController(&host);
    preview.AddItem(QString());
    preview.PreviewOpen(true);
    EXPECT_EQ(panel->shown(), NQLPanel::Shown::Nothing);
    EXPECT_TRUE(panel->shownTitle().isEmpty());
}

// Setting another controller ends the first host's control and begins the second's, so only one
// preview holds the window at a time.
TEST_F(QuickLook, ControlPassesBetweenHostsAndEndsWithTheOneInControl)
{
    NQLPreview other;
    Controller second(&other);
    panel->setController(&host);
    EXPECT_EQ(preview.pPreviewPanel, panel);
    panel->setController(&second);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(preview.pPreviewPanel, nullptr);
    EXPECT_EQ(other.pPreviewPanel, panel);
    // A host that is no longer in control cannot end the other's control.
    panel->releaseController(&host);
    EXPECT_EQ(panel->controller(), &second);
    // Releases the window before second and other go out of scope, so TearDown does not meet a
    // destroyed host.
    panel->releaseController(&second);
    EXPECT_EQ(panel->controller(), nullptr);
    EXPECT_EQ(other.pPreviewPanel, nullptr);
}

// Uses no host: the preview is set as data source directly. Leaving the block destroys it, and the
// window must then close and drop its pointer to it.
TEST(QuickLookEnd, TheEndClosesTheSharedWindow)
{
    NQLPanel* panel = NQLPanel::sharedPreviewPanel();
    {
        NQLPreview preview;
        preview.setIPreviewPath(QStringLiteral("/tmp"));
        panel->setDataSource(&preview);
        panel->makeKeyAndOrderFront();
        ASSERT_TRUE(panel->isVisible());
    }
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->dataSource(), nullptr);
}

// The host's further line joins the information of the file it was asked
// for; an answer that comes after another item was shown is dropped, and a
// folder is not asked about.
TEST_F(QuickLook, TheHostsDetailLineJoinsOnlyTheFileItWasAskedFor)
{
    // Keeps the answer callbacks instead of calling them at once, so the test decides when each
    // answer arrives.
    std::vector<std::pair<QString, NQLPanel::Answer>> asked;
    NQLPanel::SetDetailReader(
        [&](const QString& path, QObject*, NQLPanel::Answer answer) { asked.emplace_back(path, answer); });
    tree.File("äänet.bin", std::string("\x00\x01", 2));
    panel->setController(&host);
    preview.OpenPreviewforPath(tree.Path("data.bin"), true);
    ASSERT_EQ(panel->shown(), NQLPanel::Shown::Info);
    const QString before = panel->shownText();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, tree.Path("data.bin"));
    asked[0].second("0:42");
    EXPECT_EQ(panel->shownText(), before + "\n0:42");

    // This file raises the second question, but the folder replaces it on screen before the answer
    // is given.
    preview.OpenPreviewforPath(tree.Path("äänet.bin"), true);
    preview.OpenPreviewforPath(tree.Path("Kansio ☀"), true);
    ASSERT_EQ(asked.size(), 2u) << "no question about a folder";
    const QString folder = panel->shownText();
    asked[1].second("1:00");
    EXPECT_EQ(panel->shownText(), folder) << "the answer came too late";
    // The reader refers to the local list asked and is set for the class as a whole, so it has to
    // be removed before that list is gone.
    NQLPanel::SetDetailReader({});
}

} // namespace
