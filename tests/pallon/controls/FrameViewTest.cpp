// The frame-drawing test view.
#include <QImage>

#include "controls/NTestView.h"
#include "tests/platformui/UiTestApp.h"

TEST(FrameView, StrokesItsBoundsInRed)
{
    UiTestApp::Ensure();
    NTestView view;
    view.resize(40, 30);
    const QImage image = view.grab().toImage();
    // The last pixels of a 40 by 30 view are at x 39 and y 29. The four corners and a point on the
    // bottom edge must be red.
    for (const QPoint& p : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29), QPoint(20, 29)})
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
    // The centre tells a stroked frame from a filled one.
    EXPECT_NE(image.pixelColor(20, 15), QColor(Qt::red));
}
