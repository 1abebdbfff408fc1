// The library's images: every named image exists at 1x and 2x, the state
// images are tinted by name and theme, the "B" variants with the colour
// background, template images in the palette's text colour.
#include <QPalette>

#include "OutlineTestUtil.h"

namespace {

// The colour of the image's most opaque pixel.
QColor Opaque(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // Only a strictly higher alpha replaces the current best, so among equally opaque pixels the
    // first in row order wins. An image with no visible pixel gives transparent black.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > best.alpha()) best = QColor::fromRgba(image.pixel(x, y));
    return best;
}

// Compares red, green and blue with a slack of 2 steps each and ignores alpha. The slack absorbs
// rounding: a channel of 0.1 is 25.5 of 255 and may be stored as 25 or 26.
bool Near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// Replaces the application's text colour for the life of the object. The palette is shared by the
// whole process, so the destructor puts the saved one back even when a failed ASSERT leaves the
// test early. Images meant to show the colour must be asked for while the object lives.
class PaletteScope {
public:
    explicit PaletteScope(const QColor& text) : iSaved(QApplication::palette())
    {
        // Starts from a copy so that only WindowText changes; the call without a colour group sets
        // it for active, inactive and disabled alike.
        QPalette palette = iSaved;
        palette.setColor(QPalette::WindowText, text);
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(iSaved); }

private:
    QPalette iSaved;
};

TEST(OutlineImages, EveryNamedImageExistsAtBothSizes)
{
    // Pixmaps need a running GUI application, and this test builds no outline fixture.
    UiTestApp::Ensure();
    const char* names[] = {"notSet",      "equal",     "equal2",      "notequal",  "onLeft",
                           "onRight",     "notSetB",   "equalB",      "equal2B",   "notequalB",
                           "onLeftB",     "onRightB",  "roundRight",  "roundLeft", "roundDelete",
                           "roundCancel", "leftArrow", "rightArrow",  "bothArrow", "ok16",
                           "error16",     "cancel16",  "mergeDelete", "mergeLeft", "mergeRight",
                           "changeBtn",   "browse16",  "submenu16",   "info16",    "clear16"};
    for (const char* name : names) {
        const QString base = QStringLiteral(":/pallon/images/") + QString::fromUtf8(name);
        // A missing file loads as a null image of size 0x0, so the size check also proves that the
        // file exists.
        EXPECT_EQ(QImage(base + QStringLiteral(".png")).size(), QSize(16, 16)) << name;
        EXPECT_EQ(QImage(base + QStringLiteral("@2x.png")).size(), QSize(32, 32)) << name;
        EXPECT_FALSE(PallonModule::PlainImage(QString::fromUtf8(name)).isNull()) << name;
    }
    // An unknown name must give a null pixmap, otherwise the null check in the loop would prove
    // nothing.
    EXPECT_TRUE(PallonModule::PlainImage(QStringLiteral("noSuchImage")).isNull());
}

TEST(OutlineImages, TintPaintsOpaquePixelsOnly)
{
    UiTestApp::Ensure();
    // One pixel for each case: fully transparent, two opaque ones of different colours, and
    // half-transparent black.
    QImage source(4, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(0, 0, 0, 0));
    source.setPixel(1, 0, qRgba(10, 20, 30, 255));
    source.setPixel(2, 0, qRgba(200, 200, 200, 255));
    source.setPixel(3, 0, qRgba(0, 0, 0, 128));
    const QImage tinted = PallonModule::TintedImage(QPixmap::fromImage(source), QColor(255, 0, 0))
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(tinted.pixel(0, 0)), 0);
    EXPECT_EQ(tinted.pixel(1, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(tinted.pixel(2, 0), qRgba(255, 0, 0, 255));
    // The tint replaces the colour and keeps the alpha: half-transparent black becomes full red at
    // alpha 128, where blending would leave a darker red. The margin of 1 allows for rounding when
    // colour is multiplied by alpha and divided back.
    EXPECT_NEAR(qAlpha(tinted.pixel(3, 0)), 128, 1);
    EXPECT_NEAR(qRed(tinted.pixel(3, 0)), 255, 1);
}

TEST(OutlineImages, StateImagesTintedByNameAndTheme)
{
    OutlineFixture fx;
    struct TintCase {
        const char* name;
        bool dark;
        QColor tint;
    };
    // "notequal" stands here for both themes, and its reds, about 230 and 204, lie further apart
    // than the slack in Near, so a tint that ignored the theme would fail.
    const TintCase cases[] = {
        {"equal", false, Rgb(0.1, 0.7, 0.1)},    {"equal2", true, Rgb(0.1, 0.7, 0.1)},
        {"notequal", false, Rgb(0.9, 0.4, 0.4)}, {"notequal", true, Rgb(0.8, 0, 0)},
        {"onLeft", false, Rgb(0.5, 0.5, 1.0)},   {"onRight", true, Rgb(0, 0.6, 1.0)},
        {"notSet", false, Rgb(0.5, 0.5, 1.0)},
    };
    for (const TintCase& c : cases) {
        fx.module->ThemeHasChanged(c.dark);
        // The most opaque pixel is sampled because faint edge pixels lose colour precision through
        // their low alpha.
        const QColor shown = Opaque(fx.module->ImageNamed(QString::fromUtf8(c.name)));
        EXPECT_TRUE(Near(shown, c.tint))
            << c.name << (c.dark ? " dark " : " light ") << shown.name().toStdString();
    }
}

TEST(OutlineImages, ColourBackgroundShowsTheBVariants)
{
    OutlineFixture fx;
    // This green is far from every tint in the state image test, so a match can only come from the
    // palette.
    const PaletteScope palette(QColor(40, 200, 90));
    fx.module->iColorBcg = true;
    for (const char* name : {"notSet", "equal", "equal2", "notequal", "onLeft", "onRight"}) {
        const QString variant = QString::fromUtf8(name) + QLatin1Char('B');
        fx.module->ThemeHasChanged(false);
        // Whole images are compared, so in the light theme any tint on a variant would fail.
        EXPECT_EQ(fx.module->ImageNamed(QString::fromUtf8(name)).toImage(),
                  PallonModule::PlainImage(variant).toImage())
            << name;
        // Dark: the "B" variants are template images, in the text colour ("notSetB" is no template).
        fx.module->ThemeHasChanged(true);
        const QColor dark = Opaque(fx.module->ImageNamed(QString::fromUtf8(name)));
        if (variant == QLatin1String("notSetB"))
            EXPECT_EQ(fx.module->ImageNamed(QString::fromUtf8(name)).toImage(),
                      PallonModule::PlainImage(variant).toImage());
        else
            EXPECT_TRUE(Near(dark, QColor(40, 200, 90))) << name << " " << dark.name().toStdString();
    }
    // Template images follow the palette; the others are shown as drawn.
    fx.module->ThemeHasChanged(false);
    // Checked in the light theme, where the "B" variants above stay untinted: these images take
    // the text colour without the dark theme.
    EXPECT_TRUE(Near(Opaque(fx.module->ImageNamed(QStringLiteral("info16"))), QColor(40, 200, 90)));
    EXPECT_TRUE(Near(Opaque(fx.module->ImageNamed(QStringLiteral("leftArrow"))), QColor(40, 200, 90)));
    EXPECT_EQ(fx.module->ImageNamed(QStringLiteral("roundDelete")).toImage(),
              PallonModule::PlainImage(QStringLiteral("roundDelete")).toImage());
}

// With the colour background every row with a difference is red and every
// one-sided row blue, marked or not; without it only marked rows are.
TEST(OutlineImages, RowBackgroundsWithAndWithoutColourBackground)
{
    TempTree tree;
    tree.File("L/same", "1");
    tree.File("R/same", "1");
    // The two files differ in length, so the difference shows in their sizes alone.
    tree.File("L/diff", "1");
    tree.File("R/diff", "22");
    tree.File("L/left", "1");
    OutlineFixture fx;
    ASSERT_TRUE(fx.Show(tree.Path("L"), tree.Path("R")));
    struct BackgroundCase {
        const char* rel;
        bool colorBcg;
        int mark;
        char background; // '-' none, 'R' iRedColor, 'O' iOneColor
    };
    // The last three cases have the option off, so their colour comes from the mark alone: "same"
    // turns red with mark 1 although its sides are identical, while "left" with mark 4 stays blue
    // because it has one side.
    const BackgroundCase cases[] = {
        {"same", false, 0, '-'}, {"diff", false, 0, '-'}, {"left", false, 0, '-'},
        {"same", true, 0, '-'},  {"diff", true, 0, 'R'},  {"left", true, 0, 'O'},
        {"same", false, 1, 'R'}, {"diff", false, 2, 'R'}, {"left", false, 4, 'O'},
    };
    for (const BackgroundCase& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + (c.colorBcg ? " colour" : " plain") + " mark " +
                     std::to_string(c.mark));
        fx.module->iColorBcg = c.colorBcg;
        NItem* node = fx.Node(QString::fromUtf8(c.rel));
        // The mark goes straight onto the node and must be set before the row view is asked for,
        // which has to report the same number back.
        node->iCopyTo = c.mark;
        const NOutlineRowView row = fx.outline.RowViewForIndex(fx.Index(QString::fromUtf8(c.rel)));
        EXPECT_EQ(row.iCopyTo, c.mark);
        // No background is expressed as an invalid QColor, which is why validity is tested and not
        // a colour.
        if (c.background == '-')
            EXPECT_FALSE(row.iBackgroundColor.isValid());
        else
            EXPECT_EQ(row.iBackgroundColor,
                      c.background == 'R' ? fx.module->iRedColor : fx.module->iOneColor);
        // The nodes live on after the loop. The last "diff" case sets mark 2, and the cell read
        // below is meant to be that of an unmarked row.
        node->iCopyTo = 0;
    }
    // The state images of the rows become the "B" variants too.
    fx.module->iColorBcg = true;
    // Takes the image name from the cell through ImageNamed, so both steps together must end at
    // the variant.
    EXPECT_EQ(fx.module->ImageNamed(fx.Cell("diff", 0).image).toImage(),
              PallonModule::PlainImage(QStringLiteral("notequalB")).toImage());
}

} // namespace
