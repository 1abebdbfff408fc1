/*
 * Keeps a scroll bar and the controller's first visible line in step. A move of the bar is turned
 * into a line and handed to the controller; a change in the controller comes back through Update,
 * which sets range, page and value afresh. Both directions share one mapping between lines and
 * positions, and a flag keeps the second from setting off the first.
 */
#include "NVerticalScrollerRepresenter.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "NHexController.h"

QWidget* NVerticalScrollerRepresenter::createView()
{
    auto* bar = new QScrollBar(Qt::Vertical);
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        // setRange and setValue in Update emit valueChanged at once; without the flag they would
        // scroll the controller again.
        if (iUpdating || !controller()) return;
        controller()->setFirstVisibleLine(lineForPosition(value));
    });
    return bar;
}

double NVerticalScrollerRepresenter::minimumViewWidthForBytesPerLine(uint64_t) const
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

uint64_t NVerticalScrollerRepresenter::MaxFirstLine() const
{
    const NHexController* c = controller();
    if (!c) return 0;
    // A partly visible line doesn't count, and at least one is assumed: with 20.7 lines shown of
    // 100, the last first line is 80.
    const uint64_t shown = static_cast<uint64_t>(std::max(1.0, std::floor(c->visibleLineCount())));
    const uint64_t total = c->totalLineCount();
    return total > shown ? total - shown : 0;
}

int NVerticalScrollerRepresenter::positionForLine(uint64_t line) const
{
    const uint64_t max = MaxFirstLine();
    if (max <= uint64_t(kMaxPositions)) return static_cast<int>(std::min(line, max));
    return static_cast<int>(std::llround(static_cast<long double>(line) / max * kMaxPositions));
}

uint64_t NVerticalScrollerRepresenter::lineForPosition(int position) const
{
    const uint64_t max = MaxFirstLine();
    if (position <= 0) return 0;
    if (max <= uint64_t(kMaxPositions)) return std::min<uint64_t>(position, max);
    // The end of the bar gives the last line exactly, whatever the scaling rounds to.
    if (position >= kMaxPositions) return max;
    return static_cast<uint64_t>(static_cast<long double>(position) / kMaxPositions * max);
}

void NVerticalScrollerRepresenter::controllerDidChange(uint32_t bits)
{
    if (bits & (kHexChangeDisplayedLineRange | kHexChangeContentLength | kHexChangeBytesPerLine)) Update();
}

void NVerticalScrollerRepresenter::Update()
{
    const NHexController* c = controller();
    if (!c || !hasView()) return;
    auto* bar = static_cast<QScrollBar*>(view());
    const uint64_t max = MaxFirstLine();
    const int range = max <= uint64_t(kMaxPositions) ? static_cast<int>(max) : kMaxPositions;
    const double shown = std::max(1.0, std::floor(c->visibleLineCount()));
    // The page is in bar positions, so it shrinks with the same scale as the lines but stays at
    // least 1.
    const int page = max <= uint64_t(kMaxPositions)
                         ? static_cast<int>(shown)
                         : std::max(1, static_cast<int>(shown / static_cast<double>(max) * kMaxPositions));
    iUpdating = true;
    bar->setRange(0, range);
    bar->setPageStep(page);
    bar->setSingleStep(std::max(1, page / std::max(1, static_cast<int>(shown))));
    bar->setValue(positionForLine(c->firstVisibleLine()));
    bar->setEnabled(range > 0);
    iUpdating = false;
}
