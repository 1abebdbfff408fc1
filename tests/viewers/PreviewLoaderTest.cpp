// The preview area's loader: folder counts that a newer count or Abort
// stops, a late result of an older count never shown, files shown in the
// area's view (a picture that claims a huge size is refused); and the
// rotated and mirrored picture copies.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include "NFormat.h"
#include "CraftedImages.h"
#include "PeerUtil.h"
#include "viewers/ImageCopies.h"
#include "viewers/NImageLoader.h"
#include "viewers/NQLView.h"

namespace tarvo::test {
namespace {

class PreviewLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.ok());
        std::filesystem::create_directories(iDir.File("small/inner"));
        ASSERT_TRUE(WriteTextFile(iDir.File("small/a"), std::string(1500, 'a')));
        ASSERT_TRUE(WriteTextFile(iDir.File("small/inner/b"), std::string(2500, 'b')));
        std::filesystem::create_directories(iDir.File("other"));
        ASSERT_TRUE(WriteTextFile(iDir.File("other/c"), std::string(7000000, 'c')));
    }
    bool WaitIdle()
    {
        return QTest::qWaitFor([&] { return !iLoader.Counting(); }, 10000);
    }

    TempDir iDir{"tarvo-preview-loader"};
    QLabel iSize;
    NImageLoader iLoader{nullptr, &iSize};
};

TEST_F(PreviewLoader, CountsAFolderAndANewCountReplacesTheRunningOne)
{
    iLoader.CalculateFolderSize(iDir.File("small"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(iSize.text(), ConvertSize(4000));

    iSize.clear();
    iLoader.CalculateFolderSize(iDir.File("other"));
    iLoader.CalculateFolderSize(iDir.File("small"));
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(200); // the first count's end, if it had one, is in by now
    EXPECT_EQ(iSize.text(), ConvertSize(4000));
}

TEST_F(PreviewLoader, AnAbortedCountShowsNoSize)
{
    iLoader.CalculateFolderSize(iDir.File("other"));
    EXPECT_TRUE(iLoader.Counting());
    iLoader.Abort();
    EXPECT_FALSE(iLoader.Counting());
    QTest::qWait(300);
    EXPECT_EQ(iSize.text(), QString());

    // A parameter stopped before its walk counts nothing.
    NILParam param(iDir.File("other"), 1);
    param.Stop();
    EXPECT_FALSE(NImageLoader::CalculateSizeThread(param).has_value());
}

TEST_F(PreviewLoader, OnlyTheRunningGenerationsResultIsShown)
{
    iLoader.CalculateFolderSize(iDir.File("small"));
    const uint64_t first = iLoader.Generation();
    iLoader.CalculateFolderSize(iDir.File("small"));
    // A late result of the replaced count, as if its walk had ended first.
    iLoader.SetSize(first, QString("stale"));
    EXPECT_TRUE(iLoader.Counting());
    EXPECT_EQ(iSize.text(), QString());
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(iSize.text(), ConvertSize(4000));
}

TEST_F(PreviewLoader, ShowsPicturesAndRefusesOneThatClaimsAHugeSize)
{
    NQLView view;
    view.resize(200, 200);
    iLoader.setIGeneralImageViewer(&view);
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(iDir.File("red.png"))));
    iLoader.LoadImageFromFile(QString::fromStdString(iDir.File("red.png")));
    EXPECT_TRUE(view.ShowsPicture());
    ASSERT_FALSE(view.pixmap().isNull());
    EXPECT_LE(view.pixmap().width(), 200);

    // A PNG header of 60000 x 60000 pixels (14 GB decoded) and no data.
    ASSERT_TRUE(WriteTextFile(iDir.File("huge.png"), PngClaiming(60000, 60000)));
    iLoader.LoadImageFromFile(QString::fromStdString(iDir.File("huge.png")));
    EXPECT_FALSE(view.ShowsPicture());
    EXPECT_EQ(view.PreviewItem(), QString::fromStdString(iDir.File("huge.png")));
    EXPECT_FALSE(view.pixmap().isNull()) << "the file's icon stands in";
}

TEST(ImageCopies, TurnAndMirrorAPicture)
{
    // 4 x 2: red on the left half, blue on the right.
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    struct Case {
        double degrees;
        QSize size;
        QPoint redAt;
    };
    const Case cases[] = {
        {0, {4, 2}, {0, 0}}, {90, {2, 4}, {0, 0}}, {180, {4, 2}, {3, 1}}, {270, {2, 4}, {1, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const QImage turned = ImageRotatedByDegrees(image, c.degrees);
        EXPECT_EQ(turned.size(), c.size);
        EXPECT_EQ(turned.pixelColor(c.redAt), QColor(Qt::red));
    }
    EXPECT_EQ(ImageRotatedByDegrees(QImage(100, 100, QImage::Format_RGB32), 45).size(), QSize(141, 141));

    const QImage mirrored = FlipImageHorizontally(image);
    EXPECT_EQ(mirrored.size(), image.size());
    EXPECT_EQ(mirrored.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(mirrored.pixelColor(3, 1), QColor(Qt::red));
    EXPECT_TRUE(ImageRotatedByDegrees(QImage(), 90).isNull());
}

} // namespace
} // namespace tarvo::test
