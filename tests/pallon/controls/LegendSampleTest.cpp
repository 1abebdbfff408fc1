// The legend samples of the merge marks, light and dark.
#include <QImage>
#include <QPainter>

#include "controls/NStatusViewPL.h"
#include "tests/platformui/UiTestApp.h"

namespace {

struct SampleCase {
    int identifier;
    bool dark;
    bool blue;  // blue base, else red
    bool arrow; // an arrow to x 42.5 at mid height, else a band notched at both ends
};

class LegendSample : public ::testing::TestWithParam<SampleCase> {};

QImage Drawn(int identifier, bool dark)
{
    NStatusViewPL view;
    view.setIdentifier(identifier);
    QImage image(60, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.Draw(painter, QRectF(0, 0, 60, 20), dark);
    return image;
}

TEST_P(LegendSample, ShapeAndColourOfEachIdentifier)
{
    UiTestApp::Ensure();
    const SampleCase c = GetParam();
    const QImage image = Drawn(c.identifier, c.dark);
    const QColor inside = image.pixelColor(25, 10);
    ASSERT_EQ(inside.alpha(), 255);
    if (c.blue)
        EXPECT_GT(inside.blue(), inside.red()) << inside.name().toStdString();
    else
        EXPECT_GT(inside.red(), inside.blue()) << inside.name().toStdString();
    if (c.dark)
        EXPECT_LT(inside.lightness(), 130) << inside.name().toStdString();
    else
        EXPECT_GT(inside.lightness(), 150) << inside.name().toStdString();
    // An arrow's box starts at 2.5 and its tip ends at 42.5; a band's notches
    // leave 0.5-10.5 and 31.5-41.5 free at mid height.
    EXPECT_EQ(image.pixelColor(5, 10).alpha() == 255, c.arrow);
    EXPECT_EQ(image.pixelColor(38, 10).alpha() == 255, c.arrow);
    EXPECT_EQ(image.pixelColor(50, 10).alpha(), 0);
    // The box keeps 2 points free above and below.
    EXPECT_EQ(image.pixelColor(25, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(25, 19).alpha(), 0);
    // The stroke is more saturated (light) or brighter (dark) than the fill.
    const QColor edge = image.pixelColor(25, 2);
    if (c.dark)
        EXPECT_GE(edge.value(), inside.value());
    else
        EXPECT_GE(edge.hsvSaturation(), inside.hsvSaturation());
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, LegendSample,
    ::testing::Values(SampleCase{1, false, true, true}, SampleCase{2, false, false, true},
                      SampleCase{3, false, true, false}, SampleCase{4, false, false, false},
                      SampleCase{1, true, true, true}, SampleCase{2, true, false, true},
                      SampleCase{3, true, true, false}, SampleCase{4, true, false, false}));

TEST(LegendSampleOthers, OtherIdentifiersDrawNothing)
{
    UiTestApp::Ensure();
    for (const int identifier : {0, 5, -1}) {
        const QImage image = Drawn(identifier, false);
        bool empty = true;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                empty = empty && image.pixelColor(x, y).alpha() == 0;
        EXPECT_TRUE(empty) << identifier;
    }
}

} // namespace
