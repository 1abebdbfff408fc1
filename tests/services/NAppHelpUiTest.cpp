/*
 * Checks the NAppHelp helpers that work on widgets, icons and menus, on the application that
 * UiTestApp.h makes before the first test. Most tests call a helper and look at the pixels or
 * texts it leaves behind. The folder access hint is modal and blocks its caller, so there
 * AlertAnswerer presses the buttons from a timer while the call is still running.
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
#include "UserDefaults.h"
#include "platform/ui/PAlert.h"

#include <QCheckBox>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {

// False adds the "M_" prefix, but not a second time to a name that already has it.
TEST(NAppHelpUi, ThemedButtonNames)
{
    EXPECT_EQ(NAppHelp::ThemeButtonFileName("up0", false), "M_up0");
    EXPECT_EQ(NAppHelp::ThemeButtonFileName("up0", true), "up0");
    EXPECT_EQ(NAppHelp::ThemeButtonFileName("M_up0", false), "M_up0");
}

TEST(NAppHelpUi, TintTakesTheShapeOfTheOpaqueParts)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only the left half becomes opaque, so pixel (1,1) must take the tint and (6,1) must stay
    // clear. The temporary painter ends with this statement, before the image is read.
    QPainter(&image).fillRect(0, 0, 4, 8, Qt::black);
    const QColor red(Qt::red);
    const QImage tinted = NAppHelp::TintedImage(image, &red);
    EXPECT_EQ(tinted.pixelColor(1, 1), red);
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
    const qint64 deepKey = deep->icon().cacheKey();
    NAppHelp::SetTintColorForButtonsAtView(&view);
    EXPECT_NE(direct->icon().cacheKey(), QIcon(shape).cacheKey());
    // The button carries its shape in this property after tinting.
    EXPECT_FALSE(direct->property("tintShape").isNull());
    // An unchanged key shows that the icon of the nested button was not replaced.
    EXPECT_EQ(deep->icon().cacheKey(), deepKey);
    // One icon holds both looks: neutral for the off state and accent for the on state, which a
    // checked button shows.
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

// Tag 0 means the window title and leaves the children alone; another number picks the child whose
// "tag" property matches.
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

// Answers the alerts the hint shows while it lives: the first with its
// button code (the box ticked or not), any later one with its first button.
class AlertAnswerer {
public:
    AlertAnswerer(int code, bool tick)
    {
        QObject::connect(&iTimer, &QTimer::timeout, [this, code, tick] {
            auto* alert = dynamic_cast<PAlert*>(QApplication::activeModalWidget());
            // The timer may fire again while an answered alert is still the active one, so each
            // alert is pressed once only.
            if (!alert || iAnswered.contains(alert)) return;
            iAnswered.insert(alert);
            if (iAnswered.size() == 1) {
                alert->SuppressionButton()->setChecked(tick);
                alert->PressButton(code);
            } else {
                alert->PressButton(1);
            }
        });
        iTimer.start(5);
    }
    int Shown() const { return iAnswered.size(); }

private:
    QTimer iTimer;
    // Kept for comparison and counting only; the pointers are never followed, as the alerts may be
    // gone.
    QSet<QWidget*> iAnswered;
};

TEST(NAppHelpUi, FolderAccessHintFollowsItsSuppressionBox)
{
    AppTestHome home;
    struct Case {
        int press; // 1 more information, 2 don't show again, 3 cancel
        bool tick;
        bool suppressed;
        int alerts;
    };
    // Button 2 suppresses the hint even with the box unticked, and cancel does so only with it
    // ticked. More information brings a second alert, hence the count of 2.
    const Case cases[] = {
        {2, false, true, 1}, {3, false, false, 1}, {3, true, true, 1}, {1, false, false, 2}};
    for (const Case& c : cases) {
        tarvo::foundation::UserDefaults defaults(home.Root() + "/case.plist");
        // Must exist before the call below, which does not return until its alert is answered.
        AlertAnswerer answerer(c.press, c.tick);
        NAppHelp::ShowFullDiskAccessInfo(QUrl::fromLocalFile("/root/secret"), &defaults);
        EXPECT_EQ(defaults.Bool("dontShowFDA"), c.suppressed) << c.press;
        EXPECT_EQ(answerer.Shown(), c.alerts) << c.press;
    }
    // Suppressed: nothing is shown at all (a shown alert would block here).
    tarvo::foundation::UserDefaults defaults(home.Root() + "/case.plist");
    defaults.SetBool("dontShowFDA", true);
    NAppHelp::ShowFullDiskAccessInfo(QUrl::fromLocalFile("/root/secret"), &defaults);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
