// The first-time tips: one at a time, each beside the control it names and
// never over it; a hidden control gets none.
#include <gtest/gtest.h>

#include <memory>

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "../platformui/UiTestApp.h"
#include "services/NDemo.h"
#include "tests/services/ShownTips.h"

namespace tarvo::test {
namespace {

QString TextOf(QFrame* tip)
{
    return tip->findChild<QLabel*>()->text();
}

QRect PlaceOf(const QWidget* control)
{
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

// Waits as long as a tip waits, then a second more: what shows then.
QList<QFrame*> ShownAfterAWhile(QWidget* window)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ShownTips(window);
}

TEST(NDemoTest, TipsComeOneAtATimeBesideWhatTheyName)
{
    UiTestApp::Ensure();
    QWidget window;
    window.resize(520, 320);
    auto* top = new QPushButton(QStringLiteral("Ylhäällä"), &window);
    top->setGeometry(10, 4, 90, 24); // no room above: the tip goes below
    auto* middle = new QPushButton(QStringLiteral("Keskellä"), &window);
    middle->setGeometry(200, 160, 90, 24);
    auto* hidden = new QPushButton(QStringLiteral("Piilossa"), &window);
    hidden->setGeometry(300, 100, 90, 24);
    hidden->hide(); // behind another view
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    NDemo::ShowDemo(NDemo::kTipFavorites, top);
    NDemo::ShowDemo(NDemo::kTipAddressBook, middle);
    NDemo::ShowDemo(NDemo::kTipTransferManager, hidden);
    QList<QFrame*> shown = ShownAfterAWhile(&window);
    ASSERT_EQ(shown.size(), 1) << "tips stacked";
    EXPECT_EQ(TextOf(shown[0]), NDemo::TipText(NDemo::kTipFavorites));
    EXPECT_FALSE(shown[0]->geometry().intersects(PlaceOf(top)));
    shown[0]->findChild<QToolButton*>(QStringLiteral("DemoClose"))->click();

    shown = ShownAfterAWhile(&window);
    ASSERT_EQ(shown.size(), 1) << "the next tip did not come";
    EXPECT_EQ(TextOf(shown[0]), NDemo::TipText(NDemo::kTipAddressBook));
    EXPECT_FALSE(shown[0]->geometry().intersects(PlaceOf(middle)));
    EXPECT_LT(shown[0]->geometry().bottom(), PlaceOf(middle).top()); // above it
    shown[0]->findChild<QToolButton*>(QStringLiteral("DemoClose"))->click();

    EXPECT_TRUE(ShownAfterAWhile(&window).isEmpty()) << "a hidden control got a tip";
}

// A tip goes with its control when that goes before the tip shows, and with
// its window when that closes while the tip shows.
TEST(NDemoTest, ATipGoesWithItsControlOrItsWindow)
{
    UiTestApp::Ensure();
    auto window = std::make_unique<QWidget>();
    window->resize(420, 300);
    auto* button = new QPushButton(QStringLiteral("Tässä"), window.get());
    button->setGeometry(160, 140, 90, 24);
    auto* leaving = new QPushButton(QStringLiteral("Poistuva"), window.get());
    leaving->setGeometry(20, 200, 90, 24);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QPointer<NDemo> due = NDemo::ShowDemo(NDemo::kTipAddressBook, leaving);
    delete leaving;
    EXPECT_TRUE(due.isNull()) << "a due tip outlived its control";

    QPointer<NDemo> tip = NDemo::ShowDemo(NDemo::kTipFavorites, button);
    ASSERT_EQ(ShownAfterAWhile(window.get()).size(), 1);
    window.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip.isNull(); }, 3000)) << "the tip outlived its window";
}

} // namespace
} // namespace tarvo::test
