/*
 * Divides one parent view among the representers: columns share the top row, strips take
 * full-width rows beneath. A resize, a representer added or removed, or a change of font or
 * grouping leads to performLayout, which searches for the largest line length that fits, hands it
 * to the controller and then sets each child's geometry. The widths come from the representers
 * themselves, so the search and the final placement use the same figures.
 */
#include "NLayoutRepresenter.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>

#include "NHexController.h"

namespace {

class LayoutView : public QWidget {
public:
    explicit LayoutView(NLayoutRepresenter* representer) : iRepresenter(representer) {}
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        iRepresenter->performLayout();
    }

private:
    NLayoutRepresenter* iRepresenter;
};

// Orders by falling y, then rising x, so a strip at y -1 lies above one at -2 and a column at x -1
// stands left of one at 0. Equal positions keep the order of adding, because the callers sort
// stably.
bool ByPosition(NRepresenter* a, NRepresenter* b)
{
    const QPointF pa = a->defaultLayoutPosition(), pb = b->defaultLayoutPosition();
    return pa.y() != pb.y() ? pa.y() > pb.y() : pa.x() < pb.x();
}

} // namespace

QWidget* NLayoutRepresenter::createView()
{
    return new LayoutView(this);
}

void NLayoutRepresenter::addRepresenter(NRepresenter* representer)
{
    if (!representer ||
        std::find(iRepresenters.begin(), iRepresenters.end(), representer) != iRepresenters.end())
        return;
    iRepresenters.push_back(representer);
    QWidget* v = representer->view();
    v->setParent(view());
    // QWidget::setParent hides the widget, so it has to be shown again.
    v->show();
    performLayout();
}

void NLayoutRepresenter::removeRepresenter(NRepresenter* representer)
{
    auto it = std::find(iRepresenters.begin(), iRepresenters.end(), representer);
    if (it == iRepresenters.end()) return;
    iRepresenters.erase(it);
    // Asking hasView first keeps view() from creating a widget merely to remove it. Clearing the
    // parent takes the view out of this layout's child list, so it is not deleted along with the
    // layout's view.
    if (representer->hasView()) {
        representer->view()->hide();
        representer->view()->setParent(nullptr);
    }
    performLayout();
}

std::vector<NRepresenter*> NLayoutRepresenter::Columns() const
{
    std::vector<NRepresenter*> list;
    for (NRepresenter* r : iRepresenters)
        if (r->defaultLayoutPosition().y() == 0) list.push_back(r);
    std::stable_sort(list.begin(), list.end(), ByPosition);
    return list;
}

std::vector<NRepresenter*> NLayoutRepresenter::Strips() const
{
    std::vector<NRepresenter*> list;
    for (NRepresenter* r : iRepresenters)
        if (r->defaultLayoutPosition().y() != 0) list.push_back(r);
    std::stable_sort(list.begin(), list.end(), ByPosition);
    return list;
}

// Cuts down to whole columns: with 4 bytes per column, 23 becomes 20. A count below one column is
// kept, so 3 stays 3, and the result is never less than 1.
uint64_t NLayoutRepresenter::Rounded(uint64_t bytesPerLine) const
{
    const uint64_t perColumn = controller() ? controller()->bytesPerColumn() : 0;
    if (perColumn == 0 || bytesPerLine < perColumn) return std::max<uint64_t>(bytesPerLine, 1);
    return bytesPerLine - bytesPerLine % perColumn;
}

double NLayoutRepresenter::minimumViewWidthForBytesPerLine(uint64_t bytesPerLine) const
{
    double width = 0;
    for (NRepresenter* r : Columns())
        width += r->minimumViewWidthForBytesPerLine(bytesPerLine);
    return width;
}

uint64_t NLayoutRepresenter::maximumBytesPerLineForLayoutInProposedWidth(double width) const
{
    // The fixed widths first, then the most bytes the rest holds.
    uint64_t lo = 1, hi = 1;
    // Doubles hi until it no longer fits or reaches the cap of 1 << 20, which also ends the loop
    // when no width depends on the line length.
    while (minimumViewWidthForBytesPerLine(hi) <= width && hi < (1u << 20))
        hi *= 2;
    while (lo < hi) {
        // Rounding mid upwards makes lo = mid advance; with lo 23 and hi 24, rounding down would
        // give 23 for ever. If 23 bytes fit, the search goes 17, 25, 21, 23, 24 and ends at 23.
        // The result is 1 even when one byte is too wide.
        const uint64_t mid = lo + (hi - lo + 1) / 2;
        if (minimumViewWidthForBytesPerLine(mid) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return Rounded(lo);
}

// A representer that answers UINT64_MAX has a width independent of the line length; any other
// answer to this generous probe width marks a byte column.
bool NLayoutRepresenter::HasByteColumns() const
{
    for (NRepresenter* r : Columns())
        if (r->maximumBytesPerLineForViewWidth(1e9) != std::numeric_limits<uint64_t>::max()) return true;
    return false;
}

double NLayoutRepresenter::minimumViewWidthForLayoutInProposedWidth(double width) const
{
    // Without a byte column any width will do.
    if (!HasByteColumns()) return width;
    // Can exceed the proposed width when not even one byte per line fits in it.
    return minimumViewWidthForBytesPerLine(maximumBytesPerLineForLayoutInProposedWidth(width));
}

double NLayoutRepresenter::stripsHeight() const
{
    double height = 0;
    for (NRepresenter* r : Strips())
        height += r->preferredHeight();
    return height;
}

void NLayoutRepresenter::controllerDidChange(uint32_t bits)
{
    // The bytes-per-line bit is left out because performLayout itself sets that value.
    if (bits & (kHexChangeFont | kHexChangeBytesPerColumn)) performLayout();
}

void NLayoutRepresenter::performLayout()
{
    // Setting the bytes per line or a child's geometry can lead back here; the flag turns such
    // nested calls into no-ops.
    if (iLayingOut || !hasView()) return;
    iLayingOut = true;
    QWidget* v = view();
    const double width = v->width();
    const double height = v->height();
    const std::vector<NRepresenter*> columns = Columns();
    const std::vector<NRepresenter*> strips = Strips();
    NHexController* c = controller();
    const bool byteColumns = HasByteColumns();
    const uint64_t perLine =
        byteColumns || !c ? maximumBytesPerLineForLayoutInProposedWidth(width) : c->bytesPerLine();
    // Must come before the geometry is set, so the controller already has the new line length when
    // the children are resized. Without byte columns the controller's own value is kept.
    if (c && byteColumns) c->setBytesPerLine(perLine);

    const double columnsHeight = std::max(0.0, height - stripsHeight());
    // The extra width goes to the last column whose width follows the line.
    double extra = std::max(0.0, width - minimumViewWidthForBytesPerLine(perLine));
    NRepresenter* stretch = nullptr;
    // No break, so the last match wins. With no match the extra width stays empty at the right.
    for (NRepresenter* r : columns)
        if (r->maximumBytesPerLineForViewWidth(1e9) != std::numeric_limits<uint64_t>::max()) stretch = r;
    double x = 0;
    for (NRepresenter* r : columns) {
        double w = r->minimumViewWidthForBytesPerLine(perLine);
        if (r == stretch) w += extra, extra = 0;
        r->view()->setGeometry(int(std::lround(x)), 0, int(std::lround(w)), int(columnsHeight));
        x += w;
    }
    double y = columnsHeight;
    for (NRepresenter* r : strips) {
        const double h = r->preferredHeight();
        r->view()->setGeometry(0, int(y), int(width), int(h));
        y += h;
    }
    iLayingOut = false;
}
