// New windows of the program open whole on the screen and tell themselves
// apart: two connection windows have two titles, and the connection and
// Find windows lie on the free area of the screen however large they asked
// to be.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "MyDocumentController.h"
#include "document/NFindFile.h"
#include "tests/window/WindowTestSupport.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"

namespace tarvo::test {
namespace {

QString Describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST(WindowPlacement, TwoNewConnectionWindowsHaveTwoTitles)
{
    WindowTestSupport support;
    auto* first = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    auto* second = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second->WC()));
    EXPECT_NE(first->WC()->windowTitle(), second->WC()->windowTitle());
    EXPECT_TRUE(first->WC()->windowTitle().startsWith("Tarvo FTP ("))
        << first->WC()->windowTitle().toStdString();
}

TEST(WindowPlacement, ANewConnectionWindowOpensWholeOnTheScreen)
{
    WindowTestSupport support;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    auto* document = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    ASSERT_NE(document, nullptr);
    WndController* window = document->WC();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(area.contains(window->frameGeometry())) << Describe(window->frameGeometry()).toStdString();
    // Shown again after it was hidden while it reached below the screen.
    window->hide();
    window->setGeometry(area.left() + 50, area.bottom() - 300, 1000, 700);
    document->showWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(area.contains(window->frameGeometry())) << Describe(window->frameGeometry()).toStdString();
    EXPECT_EQ(window->size(), QSize(1000, 700));
}

TEST(WindowPlacement, TheFindWindowOpensWholeOnTheScreen)
{
    WindowTestSupport support;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QPointer<NFindFile> find = new NFindFile;
    ASSERT_TRUE(find->InitWithPath(QDir::tempPath(), nullptr));
    find->Window()->setGeometry(area.left() + 200, area.bottom() - 100, 620, area.height() + 200);
    find->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(find->Window()));
    EXPECT_TRUE(area.contains(find->Window()->frameGeometry()))
        << Describe(find->Window()->frameGeometry()).toStdString();
    find->Close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return find.isNull(); }, 5000));
}

} // namespace
} // namespace tarvo::test
