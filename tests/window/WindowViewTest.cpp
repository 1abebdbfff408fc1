// The window view's grey gradient: lighter at the top while its window is
// not the active one, the same bottom either way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "window/NWindowView.h"

namespace {

int Grey(const QImage& image, int y)
{
    return qGray(image.pixel(image.width() / 2, y));
}

TEST(WindowView, DrawsItsGradientByTheWindowsState)
{
    NWindowView view;
    view.resize(60, 100);
    view.show();
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active);
        QApplication::setActiveWindow(active ? static_cast<QWidget*>(&view) : &other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.isActiveWindow() == active; }));
        const QImage image = view.grab().toImage();
        const double top = active ? NWindowView::kTopActive : NWindowView::kTopInactive;
        EXPECT_NEAR(Grey(image, 0), top * 255, 2);
        EXPECT_NEAR(Grey(image, image.height() - 1), NWindowView::kBottom * 255, 2);
    }
}

} // namespace
