/*
 * Keeps a frame and a mask for each followed view and recomputes the frames when the widget's size
 * changes. SetFrame starts following a view, SetMask then says which parts may stretch, and
 * resizeEvent passes each frame through Autoresized, one Spread per axis. The stored frames, not
 * the widgets' geometry, are the basis for the next resize, so clamping for display does not add
 * up. iSize is the size those frames were measured against.
 */
#include "window/NDrawerContent.h"

#include <QResizeEvent>

#include <algorithm>

namespace {
// One axis of a frame: the leading margin, the size and the trailing margin
// take the change of the content's length; the flexible ones share it in
// proportion to their lengths (equally when they are all 0).
void Spread(int& lead, int& size, int& trail, int delta, bool flexLead, bool flexSize, bool flexTrail)
{
    // Shares are rounded toward zero and the last flexible part takes the rest. With lead 100 and
    // size 200 flexible and a delta of 10, the shares are 3 and 6, and size gets the missing 1, so
    // the parts still add up to the new length.
    int* parts[3] = {&lead, &size, &trail};
    const bool flexible[3] = {flexLead, flexSize, flexTrail};
    int count = 0;
    long total = 0;
    for (int i = 0; i < 3; ++i)
        if (flexible[i]) {
            ++count;
            // A negative length counts as 0, so it takes no share while another flexible part has
            // a positive one.
            total += std::max(0, *parts[i]);
        }
    if (count == 0) {
        trail += delta; // the leading margin stays
        return;
    }
    int given = 0;
    int last = -1;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        const int share = total > 0
                              ? static_cast<int>(static_cast<long>(delta) * std::max(0, *parts[i]) / total)
                              : delta / count;
        *parts[i] += share;
        given += share;
        last = i;
    }
    *parts[last] += delta - given; // what rounding left over
}
} // namespace

NDrawerContent::NDrawerContent(QWidget* parent) : QWidget(parent), iSize(size()) {}

QRect NDrawerContent::Autoresized(const QRect& frame, const QSize& oldSize, const QSize& newSize, int mask)
{
    int left = frame.x();
    int width = frame.width();
    int right = oldSize.width() - frame.x() - frame.width();
    Spread(left, width, right, newSize.width() - oldSize.width(), mask & kMinXMargin, mask & kWidthSizable,
           mask & kMaxXMargin);
    // Vertically the masks count from the bottom edge up.
    int bottom = oldSize.height() - frame.y() - frame.height();
    int height = frame.height();
    int top = frame.y();
    // The bottom margin is passed as the leading one, so a view with nothing flexible keeps its
    // distance from the bottom: when the height grows from 100 to 130, a top of 20 becomes 50.
    Spread(bottom, height, top, newSize.height() - oldSize.height(), mask & kMinYMargin,
           mask & kHeightSizable, mask & kMaxYMargin);
    return QRect(left, top, width, height);
}

NDrawerContent::Item* NDrawerContent::Find(const QWidget* view)
{
    if (!view) return nullptr;
    for (Item& item : iItems)
        if (item.view == view) return &item;
    return nullptr;
}

const NDrawerContent::Item* NDrawerContent::Find(const QWidget* view) const
{
    return const_cast<NDrawerContent*>(this)->Find(view);
}

void NDrawerContent::Show(const Item& item)
{
    item.view->setGeometry(item.frame.x(), item.frame.y(), std::max(0, item.frame.width()),
                           std::max(0, item.frame.height()));
}

void NDrawerContent::SetFrame(QWidget* view, const QRect& frame)
{
    if (!view) return;
    Item* item = Find(view);
    if (!item) {
        // setParent hides the widget, so a view newly taken in has to be shown by the caller.
        if (view->parentWidget() != this) view->setParent(this);
        iItems.push_back({view, frame, 0});
        // Taken after push_back, which may move the items in memory.
        item = &iItems.back();
    }
    item->frame = frame;
    Show(*item);
    emit FrameChanged(view);
}

void NDrawerContent::SetContentSize(const QSize& newSize)
{
    resize(newSize);
    // Qt holds back the resize event of a widget not yet shown. With iSize set here, that event
    // later finds no change and leaves the frames alone.
    iSize = newSize;
}

QRect NDrawerContent::Frame(const QWidget* view) const
{
    const Item* item = Find(view);
    return item ? item->frame : (view ? view->geometry() : QRect());
}

void NDrawerContent::SetMask(QWidget* view, int mask)
{
    if (Item* item = Find(view)) item->mask = mask;
}

int NDrawerContent::Mask(const QWidget* view) const
{
    const Item* item = Find(view);
    return item ? item->mask : 0;
}

void NDrawerContent::Remove(QWidget* view)
{
    if (!view) return;
    view->hide();
    // The view is neither deleted nor given another parent, so SetFrame can take it in again
    // later.
    iItems.erase(
        std::remove_if(iItems.begin(), iItems.end(), [view](const Item& item) { return item.view == view; }),
        iItems.end());
}

bool NDrawerContent::Contains(const QWidget* view) const
{
    return Find(view) != nullptr;
}

void NDrawerContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize old = iSize;
    iSize = size();
    if (old == iSize) return;
    // A view destroyed elsewhere leaves a null pointer, which Show would dereference, so such
    // entries go first.
    iItems.erase(std::remove_if(iItems.begin(), iItems.end(), [](const Item& item) { return !item.view; }),
                 iItems.end());
    // A copy: a listener may set frames while the views are followed.
    std::vector<QPointer<QWidget>> moved;
    for (Item& item : iItems) {
        item.frame = Autoresized(item.frame, old, iSize, item.mask);
        Show(item);
        moved.push_back(item.view);
    }
    for (const QPointer<QWidget>& view : moved)
        if (view) emit FrameChanged(view);
}
