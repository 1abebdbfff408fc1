/*
 * Lays out the find and replace fields, their labels and the navigation buttons. Each resize first
 * applies the inherited margin rule and then overrides the vertical placement. Children are looked
 * up by object name each time, and missing ones are skipped.
 */
#include "HFFindReplaceBackgroundView.h"

#include <QResizeEvent>

#include <algorithm>

HFFindReplaceBackgroundView::HFFindReplaceBackgroundView(QWidget* parent) : HFResizingView(parent) {}

void HFFindReplaceBackgroundView::awakeFromNib()
{
    // Zero means not yet recorded, so a later call keeps the first height.
    if (iDefaultHeight == 0) iDefaultHeight = height();
    HFResizingView::awakeFromNib();
}

QWidget* HFFindReplaceBackgroundView::Child(const char* name) const
{
    return findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

QWidget* HFFindReplaceBackgroundView::navigateControl() const
{
    return Child("navigateControl");
}
QWidget* HFFindReplaceBackgroundView::searchField() const
{
    return Child("searchField");
}
QWidget* HFFindReplaceBackgroundView::replaceField() const
{
    return Child("replaceField");
}
QWidget* HFFindReplaceBackgroundView::progressIndicator() const
{
    return Child("progressIndicator");
}
QWidget* HFFindReplaceBackgroundView::cancelButton() const
{
    return Child("cancelButton");
}

void HFFindReplaceBackgroundView::resizeSubviewsWithOldSize()
{
    // Must run first, since the lines below keep the x and width it sets. With H = 60, h is 26:
    // search spans 2 to 28 and replace 32 to 58. Heights under 8 give h = 0 instead of a negative
    // size.
    resizeSubviews();
    const int H = height();
    const int h = std::max(H / 2 - 4, 0);
    if (QWidget* navigate = navigateControl()) navigate->move(navigate->x(), H - 3 - navigate->height());
    QWidget* search = searchField();
    QWidget* replace = replaceField();
    if (replace) replace->setGeometry(replace->x(), H - 2 - h, replace->width(), h);
    if (search) search->setGeometry(search->x(), 2, search->width(), h);
    const std::pair<const char*, QWidget*> labels[] = {{"searchLabel", search}, {"replaceLabel", replace}};
    for (const auto& [name, field] : labels)
        if (QWidget* label = Child(name); label && field) label->move(label->x(), field->y());
}

void HFFindReplaceBackgroundView::resizeEvent(QResizeEvent* event)
{
    // Skips HFResizingView's handler on purpose of order: resizeSubviewsWithOldSize already calls
    // resizeSubviews.
    QWidget::resizeEvent(event);
    resizeSubviewsWithOldSize();
}
