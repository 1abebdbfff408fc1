// The icons of a pane's name cells: thumbnails of local pictures made by
// one worker per burst of rows (none with thumbnails off, none for "/"),
// pictures that claim a huge size refused, the colour badge, and the text
// colours of hidden entries, links and archives.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QStyleOptionViewItem>
#include <QTest>

#include <filesystem>
#include <memory>
#include <vector>

#include "NPrefs.h"
#include "CraftedImages.h"
#include "PeerUtil.h"
#include "SecretStore.h"
#include "UserDefaults.h"
#include "browser/NBrowserModel.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NGridDelegate.h"
#include "browser/NPaneIcons.h"
#include "browser/NTypeHeadOutline.h"
#include "tests/browser/PaneTestDocument.h"

using tarvo::foundation::UserDefaults;

namespace {

// Shows a real pane over a temporary folder of six red pictures and a text file, then watches its
// icon maker through counters and the pixels of finished icons. Show stores the picture mode
// before it builds the view, fills the pane and returns the icon maker. Thumbnails arrive later
// from a worker, hence the polling with time limits. The static image and colour functions are
// called directly, without a pane. The standard defaults are shared by the whole process, so a
// mode set by one test stays until another is set.
class PaneIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.ok());
        for (int i = 0; i < 6; ++i) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor(200, 20, 20));
            ASSERT_TRUE(picture.save(QString::fromStdString(iDir.File("red" + std::to_string(i) + ".png"))));
        }
        ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("notes.txt"), "text"));
    }
    // A shown local pane of the folder with the picture mode.
    NPaneIcons* Show(int mode)
    {
        UserDefaults::Standard().SetInteger("picturePreview", mode);
        iView = std::make_unique<NBrowserView>(1, &iDoc);
        Pane()->SetType(BT_LOCAL);
        iView->resize(500, 400);
        iView->show();
        // EXPECT rather than ASSERT here: a fatal assertion returns without a value, which a
        // function that returns a pointer cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(iView.get()));
        EXPECT_TRUE(iDoc.FillFileListFromDir(Pane(), iDir.path()));
        QCoreApplication::processEvents();
        return Model()->Icons();
    }
    NFileBrowser* Pane() { return iView->FBrowser(); }
    NBrowserModel* Model() { return static_cast<NBrowserModel*>(iView->Browser()->model()); }
    QColor CentreOfIcon(const char* name)
    {
        NFileBrowserRow* row = Pane()->GetRowNamed(QString::fromLatin1(name));
        // A missing row or icon gives an invalid colour, whose components read as 0, so a poll for
        // a bright colour simply goes on waiting.
        if (row == nullptr || row->iIcon.isNull()) return {};
        // Pixel (8, 8) lies inside the picture however it is placed: 64 x 48 fitted into 16 x 16
        // is 16 x 12, rows 0 to 11, or 2 to 13 when centred.
        return row->iIcon.pixmap(16, 16).toImage().pixelColor(8, 8);
    }

    tarvo::test::TempDir iDir{"tarvo-pane-icons"};
    PaneTestDocument iDoc;
    // Records of rows a test adds itself; they outlive the pane's rows.
    std::vector<std::unique_ptr<FileInfoClass>> iRecords;
    // Declared last and so destroyed first: the view goes while the document, the records and the
    // folder still exist.
    std::unique_ptr<NBrowserView> iView;
};

TEST_F(PaneIcons, OneWorkerMakesTheThumbnailsOfABurstOfRows)
{
    NPaneIcons* icons = Show(2);
    // Either count ends the wait, so a queue that was already handed over does not hang it. The
    // check after it then tells whether the worker came too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return icons->Queued() > 0 || icons->WorkersStarted() > 0; }, 3000));
    EXPECT_EQ(icons->WorkersStarted(), 0) << "the worker starts 0.1 s after the last row";
    ASSERT_TRUE(QTest::qWaitFor([&] { return icons->WorkersStarted() == 1 && icons->Pending() == 0; }, 5000));
    EXPECT_EQ(icons->Queued(), 0u);
    EXPECT_EQ(icons->Handed(), 6u) << "each picture once; the text file keeps its icon";
    for (const char* name : {"red0.png", "red5.png"}) {
        SCOPED_TRACE(name);
        const QColor centre = CentreOfIcon(name);
        // The margin of 8 allows for rounding in scaling: red from 192 to 208 passes, green from
        // 12 to 28.
        EXPECT_NEAR(centre.red(), 200, 8);
        EXPECT_NEAR(centre.green(), 20, 8);
    }
    // Shown again, the rows keep their icons: nothing is queued.
    iView->Browser()->viewport()->update();
    // Three times the 0.1 s delay, so a second worker would have started by now and be counted.
    QTest::qWait(300);
    EXPECT_EQ(icons->WorkersStarted(), 1);
}

TEST_F(PaneIcons, NoWorkerRunsWithThumbnailsOff)
{
    NPaneIcons* icons = Show(0);
    QTest::qWait(300);
    EXPECT_EQ(icons->Queued(), 0u);
    EXPECT_EQ(icons->WorkersStarted(), 0);
    EXPECT_NE(CentreOfIcon("red0.png"), QColor(200, 20, 20));
}

TEST_F(PaneIcons, NoThumbnailForTheRootOrForAPictureThatClaimsAHugeSize)
{
    // Starts as true, so that the false after the call shows that a refusal writes the flag too.
    // The red picture sets it to true again before the huge one is tried.
    bool made = true;
    EXPECT_TRUE(NPaneIcons::ImageWithPreviewOfFile("/", QSize(16, 16), false, &made).isNull());
    EXPECT_FALSE(made);
    const QString red = QString::fromStdString(iDir.File("red0.png"));
    EXPECT_FALSE(NPaneIcons::ImageWithPreviewOfFile(red, QSize(16, 16), true, &made).isNull());
    EXPECT_TRUE(made);
    // A PNG header of 60000 x 60000 pixels and no data.
    ASSERT_TRUE(tarvo::test::WriteTextFile(iDir.File("huge.png"), tarvo::test::PngClaiming(60000, 60000)));
    EXPECT_TRUE(NPaneIcons::ImageWithPreviewOfFile(QString::fromStdString(iDir.File("huge.png")),
                                                   QSize(16, 16), false, &made)
                    .isNull());
    EXPECT_FALSE(made);

    // The root as a row of a local pane is never queued.
    NPaneIcons* icons = Show(2);
    // The folder's own pictures must be through first, or the count of 0 below would not speak for
    // the root row alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return icons->Pending() == 0 && icons->Queued() == 0; }, 5000));
    iRecords.push_back(std::make_unique<FileInfoClass>(
        "/", "Computer", 0, WENX_ATTR_FOLDER | WENX_ATTR_VOLUME, UTCDateTime{}, nullptr, 0));
    NFileBrowserRow* root = Pane()->AddRow(iRecords.back().get());
    ASSERT_NE(root, nullptr);
    // Asked for directly instead of waiting for a paint, so a wrongly queued root would show at
    // once.
    icons->IconFor(root);
    EXPECT_EQ(icons->Queued(), 0u);
    EXPECT_FALSE(root->iIcon.isNull());
}

TEST_F(PaneIcons, APdfRowsThumbnailIsItsFirstPage)
{
    const QString pdf = QString::fromStdString(iDir.File("page.pdf"));
    {
        // The block ends the painter first and then the writer. The PDF is complete only after
        // that, so it must close before the file is read.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(QPoint(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size()),
                         QColor(20, 20, 200));
    }
    bool isPreview = false;
    const QImage thumbnail = NPaneIcons::ImageWithPreviewOfFile(pdf, QSize(16, 16), false, &isPreview);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_TRUE(isPreview);
    EXPECT_GT(thumbnail.pixelColor(8, 8).blue(), 150);
    // Blue alone would not prove the page was drawn: white paper has a blue of 255 as well. A low
    // red rules that out.
    EXPECT_LT(thumbnail.pixelColor(8, 8).red(), 60);

    // Its row gets it from the worker, as a picture's does.
    Show(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return CentreOfIcon("page.pdf").blue() > 150; }, 5000));
}

TEST_F(PaneIcons, TheColourBadgeIsADotWithAWhiteRimInTheUpperRightQuarter)
{
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::blue);
    const QImage badged = NPaneIcons::AddColorLabel(icon, Qt::red);
    ASSERT_EQ(badged.size(), QSize(16, 16));
    // b = 9: the rim is the circle of 9 at (8, 8) from the lower left corner,
    // the dot the circle of 7 at (9, 9): both centred at x 12.5, y 3.5 from
    // the top.
    EXPECT_EQ(badged.pixelColor(12, 16 - 13), QColor(Qt::red));
    // The middle of this pixel is 4 left of the centre, between the dot's radius of 3.5 and the
    // rim's of 4.5. Neither the red dot nor the blue icon has any green, so a high green means
    // white.
    EXPECT_GT(badged.pixelColor(8, 3).green(), 200) << "the white rim left of the dot";
    EXPECT_EQ(badged.pixelColor(3, 12), QColor(Qt::blue)) << "the lower left stays";
    EXPECT_EQ(NPaneIcons::AddColorLabel(QImage(32, 32, QImage::Format_RGB32), Qt::red).size(), QSize(16, 16));
}

TEST_F(PaneIcons, AColourLabelIsADotBeforeTheNameWhenDotsAreChosen)
{
    UserDefaults::Standard().SetInteger("colorTags", 2);
    Show(0);
    NFileBrowserRow* labelled = Pane()->GetRowNamed("notes.txt");
    NFileBrowserRow* plain = Pane()->GetRowNamed("red0.png");
    ASSERT_TRUE(labelled && plain);
    labelled->iItemID()->SetColor(FileInfoClass::MakeColor(0, 0.8, 0));
    labelled->iIcon = QIcon();
    const QModelIndex index = Model()->IndexForRow(labelled);
    // Compared as 8-bit values: 0.8 of 255 is 204, while the stored colour may differ in finer
    // digits.
    EXPECT_EQ(index.data(NGridDelegate::kColorDotRole).value<QColor>().rgb(), QColor(0, 204, 0).rgb());
    EXPECT_FALSE(Model()->IndexForRow(plain).data(NGridDelegate::kColorDotRole).isValid());

    // Painted: the dot before the icon, the name moved right to make room.
    auto paint = [&](const QModelIndex& at) {
        QImage cell(200, 18, QImage::Format_ARGB32_Premultiplied);
        cell.fill(Qt::white);
        QPainter painter(&cell);
        QStyleOptionViewItem option;
        option.rect = cell.rect();
        option.state = QStyle::State_Enabled;
        NGridDelegate().paint(&painter, option, at);
        return cell;
    };
    EXPECT_EQ(paint(index).pixelColor(6, 9), QColor(0, 204, 0));
    // Equal green and red mean white or a grey there, whatever the exact shade; the dot's 0 and
    // 204 would differ.
    EXPECT_EQ(paint(Model()->IndexForRow(plain)).pixelColor(6, 9).green(),
              paint(Model()->IndexForRow(plain)).pixelColor(6, 9).red())
        << "no green dot without a label";

    // Badges chosen: no dot.
    UserDefaults::Standard().SetInteger("colorTags", 1);
    // The same index answers differently at once, so the role must read the preference on each
    // request and not keep an earlier answer.
    EXPECT_FALSE(index.data(NGridDelegate::kColorDotRole).isValid());
    UserDefaults::Standard().SetInteger("colorTags", 2);
}

TEST(PaneTextColours, HiddenBeatsLinkWhichBeatsArchive)
{
    tarvo::test::TempDir home("tarvo-pane-colours");
    tarvo::foundation::SecretStore secrets(tarvo::foundation::SecretStore::Options{
        tarvo::foundation::SecretStore::Mode::FileOnly, home.path(), nullptr});
    UserDefaults defaults(home.File("defaults.plist"));
    NPrefs::Initialize(defaults);
    NPrefs::Options options;
    options.secrets = &secrets;
    // Built on the defaults and the secret store by address, so both are declared before it and
    // outlive it.
    NPrefs prefs(defaults, options);
    prefs.SetHiddenColor({1, 0, 0, 1});
    prefs.SetLinkColor({0, 1, 0, 1});
    prefs.SetZipColor({0, 0, 1, 1});
    prefs.SetPackedColor({1, 1, 0, 1});
    // Each pair sets two neighbours in the ranking, so the colour shows which one wins; together
    // they give hidden, link, archive, packed. No attribute gives an invalid colour, which does
    // not equal black.
    const std::pair<uint32_t, QColor> cases[] = {{WENX_ATTR_HIDDEN | WENX_ATTR_LINK, Qt::red},
                                                 {WENX_ATTR_LINK | WENX_ATTR_ZIPTYPE, Qt::green},
                                                 {WENX_ATTR_ZIPTYPE | WENX_ATTR_PACKED, Qt::blue},
                                                 {WENX_ATTR_PACKED, Qt::yellow},
                                                 {0, QColor()}};
    for (const auto& [attributes, colour] : cases) {
        SCOPED_TRACE(attributes);
        EXPECT_EQ(NPaneIcons::TextColorFor(attributes), colour);
    }
}

} // namespace
