/*
 * Records the child frames once and afterwards computes each placement from those records and the
 * new size. ResizeView splits a frame into two independent axes, and ResizeAxis solves each one.
 * Nothing is moved until awakeFromNib has run.
 */
#include "HFResizingView.h"

#include <cmath>

namespace {

int Round(double value)
{
    return int(std::lround(value)); // half away from zero
}

} // namespace

HFResizingView::HFResizingView(QWidget* parent) : QWidget(parent) {}

void HFResizingView::awakeFromNib()
{
    if (iHasAwokenFromNib) return;
    iHasAwokenFromNib = true;
    // Children added after this point have no recorded frame and are left where they are.
    iDefaultSize = size();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        iInitialFrames.insert(child, child->geometry());
        iRecorded.append(child);
    }
}

HFResizingView::Axis HFResizingView::ResizeAxis(int p, int s, int D, int N, bool nearFlexible,
                                                bool sizeFlexible, bool farFlexible)
{
    // The far margin. With p = 10, s = 30, D = 100 it is 60. For N = 200, a flexible size alone
    // gives 200 - 10 - 60 = 130; all three flexible give position 20 and size 60; both margins
    // flexible give position 170 * 10 / 70, rounded to 24, and size 30.
    const int m = D - s - p;
    if (sizeFlexible) {
        if (nearFlexible && farFlexible) return {Round(double(p) * N / D), Round(double(s) * N / D)};
        if (nearFlexible) {
            const int position = s + p == 0 ? 0 : Round(double(N - m) * p / (s + p));
            // The size is the remainder after rounding the position, so the far margin stays
            // exactly m.
            return {position, (N - m) - position};
        }
        if (farFlexible) return {p, m + s == 0 ? 0 : Round(double(N - p) * s / (m + s))};
        return {p, N - p - m};
    }
    if (nearFlexible && farFlexible) return {p + m == 0 ? 0 : Round(double(N - s) * p / (p + m)), s};
    if (farFlexible) return {p, s};
    return {N - s - m, s};
}

QRect HFResizingView::ResizeView(QRect original, int mask, QSize defaultSize, QRect bounds)
{
    const Axis x = ResizeAxis(original.x(), original.width(), defaultSize.width(), bounds.width(),
                              mask & kLeftFlexible, mask & kWidthFlexible, mask & kRightFlexible);
    const Axis y = ResizeAxis(original.y(), original.height(), defaultSize.height(), bounds.height(),
                              mask & kTopFlexible, mask & kHeightFlexible, mask & kBottomFlexible);
    return {bounds.x() + x.position, bounds.y() + y.position, x.size, y.size};
}

void HFResizingView::resizeSubviews()
{
    if (!iHasAwokenFromNib) return;
    for (const QPointer<QWidget>& child : iRecorded) {
        // Skips children that were deleted or moved to another parent.
        if (!child || child->parentWidget() != this) continue;
        const int mask = child->property("autoresizingMask").toInt();
        // Starting from the recorded frame, not the current one, keeps rounding errors from piling
        // up over many resizes.
        child->setGeometry(ResizeView(iInitialFrames.value(child), mask, iDefaultSize, rect()));
    }
}

void HFResizingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resizeSubviews();
}
