/*
 * Checks the NAppHelp helpers that work on Qt images, icons and texts: picking a button's file
 * name, tinting, menu icons and filling in the application name. Each test builds its own small
 * images, widgets or actions, so no fixture is shared. Results are read back as pixels, icon cache
 * keys and widget texts.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include "../platformui/UiTestApp.h"
#include "AppTestHome.h"
#include "NAppHelp.h"

namespace {

TEST(NAppHelpUi, ThemedButtonNames)
{
    EXPECT_EQ(NAppHelp::ThemeButtonFileName("up0", false), "M_up0");
    EXPECT_EQ(NAppHelp::ThemeButtonFileName("up0", true), "up0");
    // A name that already has the prefix must not get a second one: "M_up0" stays, it does not
    // become "M_M_up0".
    EXPECT_EQ(NAppHelp::ThemeButtonFileName("M_up0", false), "M_up0");
}

TEST(NAppHelpUi, TintTakesTheShapeOfTheOpaqueParts)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The temporary painter ends with this statement, so nothing paints on the image any more when
    // TintedImage reads it.
    QPainter(&image).fillRect(0, 0, 4, 8, Qt::black);
    const QColor red(Qt::red);
    const QImage tinted = NAppHelp::TintedImage(image, &red);
    EXPECT_EQ(tinted.pixelColor(1, 1), red);
    // The black band covers columns 0 to 3; column 6 lies outside it and must stay transparent.
    EXPECT_EQ(tinted.pixelColor(6, 1).alpha(), 0);
}

TEST(NAppHelpUi, ButtonsAreTintedOnlyAtTheFirstLevel)
{
    QPixmap shape(16, 16);
    shape.fill(Qt::black);
    QWidget view;
    auto* direct = new QPushButton(QIcon(shape), "", &view);
    auto* nested = new QWidget(&view);
    auto* deep = new QPushButton(QIcon(shape), "", nested);
    // A replaced icon has another cache key, so an equal key afterwards shows that the nested
    // button was left alone.
    const qint64 deepKey = deep->icon().cacheKey();
    NAppHelp::SetTintColorForButtonsAtView(&view);
    EXPECT_NE(direct->icon().cacheKey(), QIcon(shape).cacheKey());
    EXPECT_FALSE(direct->property("tintShape").isNull());
    EXPECT_EQ(deep->icon().cacheKey(), deepKey);
    const QImage normal = direct->icon().pixmap(16, 16, QIcon::Normal, QIcon::Off).toImage();
    EXPECT_EQ(normal.pixelColor(8, 8).rgb(), NAppHelp::NeutralTint().rgb());
    const QImage on = direct->icon().pixmap(16, 16, QIcon::Normal, QIcon::On).toImage();
    EXPECT_EQ(on.pixelColor(8, 8).rgb(), NAppHelp::AccentTint().rgb());
}

TEST(NAppHelpUi, MenuIconCodeZeroKeepsTheImageANullNameRemovesIt)
{
    QPixmap px(16, 16);
    px.fill(Qt::blue);
    QAction item(QIcon(px), "x");
    NAppHelp::SetMenuIcon(0, nullptr, &item);
    EXPECT_FALSE(item.icon().isNull());
    NAppHelp::SetMenuIconFromFile(nullptr, nullptr, &item);
    EXPECT_TRUE(item.icon().isNull());
}

TEST(NAppHelpUi, AppNameGoesIntoTheTitleOrTheTaggedField)
{
    QWidget window;
    window.setWindowTitle("About #AppName");
    auto* button = new QPushButton("Quit #AppName", &window);
    button->setProperty("tag", 5);
    NAppHelp::InsertAppNameWindow(&window, 0);
    EXPECT_EQ(window.windowTitle(), "About Tarvo FTP");
    EXPECT_EQ(button->text(), "Quit #AppName");
    NAppHelp::InsertAppNameWindow(&window, 5);
    EXPECT_EQ(button->text(), "Quit Tarvo FTP");
}

}  // namespace
