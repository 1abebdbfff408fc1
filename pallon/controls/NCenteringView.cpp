/*
 * Splits the view's width between two path fields, with the buttons in the gap between them.
 * awakeFromNib finds the children and sets the margins, and Layout then places everything from
 * left to right. A middle gap of 0 means the view has not woken, and resizing leaves the children
 * alone until then.
 */
#include "NCenteringView.h"

#include <QAbstractButton>

#include <cmath>

#include "NDropTextField.h"
#include "NTextField2.h"

NCenteringView::NCenteringView(QWidget* parent) : QWidget(parent) {}
NCenteringView::~NCenteringView() = default;

namespace {

template <typename T> void FindOutlet(QWidget* view, T*& outlet, const char* name)
{
    // Both type and object name must match; otherwise the outlet stays null, which Layout
    // tolerates.
    if (!outlet) outlet = view->findChild<T*>(QString::fromLatin1(name));
}

void SetX(QWidget* widget, int x)
{
    if (widget) widget->move(x, widget->y());
}

void SetWidth(QWidget* widget, int width)
{
    if (widget) widget->resize(std::max(0, width), widget->height());
}

} // namespace

void NCenteringView::awakeFromNib()
{
    FindOutlet(this, iLeftPath, "iLeftPath");
    FindOutlet(this, iRightPath, "iRightPath");
    FindOutlet(this, iLeftBtn, "iLeftBtn");
    FindOutlet(this, iChangeBtn, "iChangeBtn");
    FindOutlet(this, iLeftStatus, "iLeftStatus");
    FindOutlet(this, iRightStatus, "iRightStatus");
    iRightMargin = 57;
    iMiddleGap = (iLeftBtn ? iLeftBtn->width() : 0) + 42;
    // Comes after the gap is set, since this call also triggers the first layout.
    setIShowFileType(false);
    update();
}

void NCenteringView::setIShowFileType(bool show)
{
    iShowFileType = show;
    setFrame(geometry());
}

void NCenteringView::setFrame(const QRect& frame)
{
    // Laid out here because setGeometry sends no resize event when the size is unchanged, as when
    // setIShowFileType passes the current frame.
    if (iMiddleGap > 0) Layout(frame.width());
    setGeometry(frame);
}

void NCenteringView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (iMiddleGap > 0) Layout(width());
}

void NCenteringView::Layout(int width)
{
    if (!iLeftPath) return;
    const int x0 = iLeftPath->x();
    // For width 600, x0 20, a left button 30 wide and so a gap of 72: (600 - 149) / 2, floored, is
    // 225. With an 11-pixel change button the right field starts at 317 and takes the remaining
    // 226.
    const int wl = int(std::floor((width - (iRightMargin + iMiddleGap + x0)) * 0.5));
    SetWidth(iLeftPath, wl);
    SetWidth(iLeftStatus, wl);
    int nextX = x0 + wl + 6;
    if (iLeftBtn) {
        SetX(iLeftBtn, nextX);
        nextX = iLeftBtn->x() + iLeftBtn->width() + 19;
    }
    if (iChangeBtn) {
        SetX(iChangeBtn, nextX);
        nextX = iChangeBtn->x() + iChangeBtn->width() + 6;
    }
    if (!iRightPath) return;
    SetX(iRightPath, nextX);
    SetWidth(iRightPath, int(std::floor(width - nextX - iRightMargin)));
    if (iRightStatus)
        iRightStatus->setGeometry(iRightPath->x(), iRightStatus->y(), iRightPath->width(),
                                  iRightStatus->height());
}
