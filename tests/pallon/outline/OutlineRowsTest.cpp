// The rows' planned merges: the arrow and band shapes at 17- and 18-point
// rows, their colours, and what drawRow paints where.
#include <QHeaderView>
#include <QPalette>

#include "OutlineTestUtil.h"

namespace {

struct ShapeCase {
    int action;
    int height;
    std::vector<QPointF> points;
};

TEST(OutlineRows, ArrowAndBandShapesAt17And18PointRows)
{
    // A 400-point row: the shape's box is half the row plus 6 points wide.
    const ShapeCase cases[] = {
        // 18 points: half the shape height is 7.5, so the tips are one point tall.
        {1, 18, {{206, 1.5}, {216, 8.5}, {216, 9.5}, {206, 16.5}, {0, 16.5}, {0, 1.5}}},
        {2, 18, {{194, 1.5}, {184, 8.5}, {184, 9.5}, {194, 16.5}, {400, 16.5}, {400, 1.5}}},
        {3,
         18,
         {{389, 1.5},
          {399, 1.5},
          {389, 8.5},
          {389, 9.5},
          {399, 16.5},
          {202, 16.5},
          {212, 8.5},
          {212, 9.5},
          {202, 1.5}}},
        {4,
         18,
         {{11, 1.5},
          {1, 1.5},
          {11, 8.5},
          {11, 9.5},
          {1, 16.5},
          {197, 16.5},
          {187, 8.5},
          {187, 9.5},
          {197, 1.5}}},
        // 17 points: the tips are points.
        {1, 17, {{206, 1.5}, {216, 8.5}, {206, 15.5}, {0, 15.5}, {0, 1.5}}},
        {2, 17, {{194, 1.5}, {184, 8.5}, {194, 15.5}, {400, 15.5}, {400, 1.5}}},
        {3, 17, {{389, 1.5}, {399, 1.5}, {389, 8.5}, {399, 15.5}, {202, 15.5}, {212, 8.5}, {202, 1.5}}},
        {4, 17, {{11, 1.5}, {1, 1.5}, {11, 8.5}, {1, 15.5}, {197, 15.5}, {187, 8.5}, {197, 1.5}}},
        {0, 18, {}},
        {5, 18, {}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.action) + " height " + std::to_string(c.height));
        NOutlineRowView row;
        row.iCopyTo = c.action;
        const QPolygonF shape = row.ShapeIn(QRectF(0, 0, 400, c.height));
        ASSERT_EQ(size_t(shape.size()), c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_DOUBLE_EQ(shape[int(i)].x(), c.points[i].x()) << i;
            EXPECT_DOUBLE_EQ(shape[int(i)].y(), c.points[i].y()) << i;
        }
    }
}

TEST(OutlineRows, MoreSaturationInLightMoreBrightnessInDark)
{
    struct ColourCase {
        QColor colour;
        double factor;
        bool dark;
        QColor expected;
    };
    const ColourCase cases[] = {
        {Rgb(1.0, 0.85, 0.85), 2, false, Rgb(1.0, 0.7, 0.7)},
        {Rgb(1.0, 0.85, 0.85), 5, false, Rgb(1.0, 0.25, 0.25)},
        {Rgb(1.0, 0.85, 0.85), 9, false, Rgb(1.0, 0, 0)},
        {Rgb(0.25, 0.14, 0.12), 3, true, Rgb(0.75, 0.42, 0.36)},
        {Rgb(0.25, 0.14, 0.12), 5, true, Rgb(1.0, 0.56, 0.48)},
        {Rgb(0.85, 0.95, 1.0, 0.5), 2, false, Rgb(0.7, 0.9, 1.0, 0.5)},
    };
    for (const ColourCase& c : cases) {
        const QColor shown = NOutlineRowView::ColorWithMoreSaturation(c.colour, c.factor, c.dark);
        EXPECT_NEAR(shown.redF(), c.expected.redF(), 0.01) << c.factor;
        EXPECT_NEAR(shown.greenF(), c.expected.greenF(), 0.01) << c.factor;
        EXPECT_NEAR(shown.blueF(), c.expected.blueF(), 0.01) << c.factor;
        EXPECT_NEAR(shown.alphaF(), c.expected.alphaF(), 0.01) << c.factor;
    }
}

// drawRow paints the row's shape behind its cells: an arrow over the left
// half for a copy to the right, a band over the right half for a deletion
// on the right, nothing above or beyond them.
TEST(OutlineRows, DrawnArrowsAndBandsFollowTheRowHeight)
{
    TempTree tree;
    tree.File("L/left", "1");
    tree.File("R/right", "1");
    tree.File("L/same", "1");
    tree.File("R/same", "1");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    fx.Node("left")->iCopyTo = 1;
    fx.Node("right")->iCopyTo = 3;
    const QColor fill = NOutlineRowView::ColorWithMoreSaturation(fx.module->iOneColor, 2, false);
    for (const int height : {17, 18}) {
        SCOPED_TRACE(height);
        fx.outline.SetRowHeight(height);
        fx.outline.Reload();
        const QImage image = fx.Grab();
        const QColor base = fx.outline.palette().color(QPalette::Base);
        const QRect left = fx.outline.visualRect(fx.Index("left"));
        const QRect right = fx.outline.visualRect(fx.Index("right"));
        ASSERT_EQ(left.height(), height);
        const int width = fx.outline.header()->length();
        // Inside the arrow (the left size column's empty start) and beyond it.
        const int inArrow = fx.outline.columnViewportPosition(NOutlineModel::ColumnOf(2)) + 6;
        EXPECT_EQ(image.pixel(inArrow, left.center().y()), fill.rgb());
        EXPECT_EQ(image.pixel(inArrow, left.top()), base.rgb());
        EXPECT_EQ(image.pixel(width / 2 + 30, left.center().y()), base.rgb());
        // Inside the band (the right size column's empty start) and left of it.
        const int inBand = fx.outline.columnViewportPosition(NOutlineModel::ColumnOf(5)) + 6;
        EXPECT_EQ(image.pixel(inBand, right.center().y()), fill.rgb());
        EXPECT_EQ(image.pixel(inBand, right.bottom()), base.rgb());
        EXPECT_EQ(image.pixel(inArrow, right.center().y()), base.rgb());
        // An unmarked identical row has no background.
        EXPECT_EQ(image.pixel(inArrow, fx.outline.visualRect(fx.Index("same")).center().y()), base.rgb());
    }
}

void SaveGrab(OutlineFixture& fx, const char* name)
{
    QCoreApplication::processEvents();
    const QImage image = fx.outline.grab().toImage();
    EXPECT_TRUE(image.save(OutlineFixture::ArtifactPath(QString::fromUtf8(name))));
}

// Grabs of a compared pair of trees in both palettes, for the eye.
TEST(OutlineRows, GrabsInLightAndDarkPalettes)
{
    TempTree tree;
    for (const char* side : {"L", "R"}) {
        const std::string s = side;
        tree.File(s + "/Ärger/gleich.txt", "same");
        tree.File(s + "/Ärger/größer.txt", s == "L" ? "12" : "123456");
        tree.File(s + "/日本語.txt", "x", s == "L" ? kNoon : kNoon + 60);
        tree.File(s + "/ñandú.txt", s == "L" ? "abc" : "abd");
    }
    tree.File("L/Ärger/nur-links é.txt", "l");
    tree.File("R/Ärger/nur rechts ü.txt", "r");
    tree.File("L/links-ordner/a.txt", "a");
    tree.File("R/Øresund/b.txt", "b");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    fx.outline.expand(fx.Index("Ärger"));
    fx.Node("ñandú.txt")->iCopyTo = 1;
    fx.Node("Øresund")->iCopyTo = 3;
    fx.outline.resize(960, 260);
    fx.outline.selectionModel()->select(fx.Index("Ärger/größer.txt"),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);

    fx.module->ThemeHasChanged(false);
    SaveGrab(fx, "pallon-outline-light.png");

    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Button, QColor(50, 50, 50));
    dark.setColor(QPalette::ButtonText, Qt::white);
    QApplication::setPalette(dark);
    fx.outline.setPalette(dark);
    fx.module->ThemeHasChanged(true);
    fx.module->iColorBcg = true;
    fx.outline.Reload();
    SaveGrab(fx, "pallon-outline-dark.png");
    const QImage image = fx.Grab();
    EXPECT_LT(QColor(image.pixel(image.width() - 2, image.height() - 2)).lightness(), 60);
    QApplication::setPalette(light);
}

} // namespace
