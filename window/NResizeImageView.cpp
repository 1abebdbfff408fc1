/*
 * Paints a small grip and turns left-button drags on it into geometry changes of its top-level
 * window. A press stores the window frame, the global mouse position and the delegate's limit.
 * Later moves compute a frame from those stored values, and the release ends the drag. The
 * attached text view loses its text interaction while the pointer is on the grip or a drag runs.
 */
#include "window/NResizeImageView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>

#include <algorithm>

NResizeImageView::NResizeImageView(const QString& image, QWidget* parent) : QWidget(parent), iImage(image)
{
    setObjectName(QStringLiteral("ResizeGrip"));
    setAttribute(Qt::WA_Hover);
    // The 4 extra pixels give paintEvent a margin of 2 on each side: "resizeMTM" makes a 32 x 10
    // widget with its 28 x 6 image at (2, 2).
    resize(ImageSize(image) + QSize(4, 4));
}

QSize NResizeImageView::ImageSize(const QString& image)
{
    return image == QLatin1String("resizeMTM") ? QSize(28, 6) : QSize(6, 28);
}

void NResizeImageView::setIResizing(int edge)
{
    iEdge = edge;
    setCursor(edge == kBottomEdge ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

void NResizeImageView::paintEvent(QPaintEvent*)
{
    // The image: two grooves along the grip, unscaled and centred.
    QPainter painter(this);
    const QSize image = ImageSize(iImage);
    const QRect area(QPoint((width() - image.width()) / 2, (height() - image.height()) / 2), image);
    const QColor dark = palette().color(QPalette::Mid);
    const QColor light = palette().color(QPalette::Light);
    const bool horizontal = image.width() > image.height();
    for (int i = 0; i < 2; ++i) {
        // Dark lines fall at offsets 1 and 4, each with its light line one further, at 2 and 5, so
        // both grooves fit the image's thickness of 6.
        const int at = 1 + i * 3;
        painter.setPen(dark);
        if (horizontal)
            painter.drawLine(area.left(), area.top() + at, area.right(), area.top() + at);
        else
            painter.drawLine(area.left() + at, area.top(), area.left() + at, area.bottom());
        painter.setPen(light);
        if (horizontal)
            painter.drawLine(area.left(), area.top() + at + 1, area.right(), area.top() + at + 1);
        else
            painter.drawLine(area.left() + at + 1, area.top(), area.left() + at + 1, area.bottom());
    }
}

void NResizeImageView::SetSelectable(bool on)
{
    if (iTextView)
        iTextView->setTextInteractionFlags(on ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                              : Qt::NoTextInteraction);
}

void NResizeImageView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // A drag can carry the pointer off the grip and back; until the release, crossing the border
    // must not change the text view.
    if (!iDragging) SetSelectable(false);
}

void NResizeImageView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!iDragging) SetSelectable(true);
}

void NResizeImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    iDragging = true;
    iStartWindowFrame = window()->geometry();
    // Global coordinates are needed because the grip moves with the window, which would shift
    // positions local to it during the drag.
    iStartLocation = event->globalPosition().toPoint();
    // DraggedFrame uses this as a lower bound. Without a delegate it is 0, so the window's own
    // minimum size decides.
    iMinWndSize = iDelegate ? iDelegate->MaxWindowSizeFor(this) : 0;
    SetSelectable(false);
    if (iDelegate) iDelegate->NResizeImageViewEntered(this);
}

QRect NResizeImageView::DraggedFrame(const QRect& start, const QPoint& startPos,
                                     const QPoint& globalPos) const
{
    QRect frame = start;
    const int dx = globalPos.x() - startPos.x();
    const int dy = globalPos.y() - startPos.y();
    const QSize minimum = window()->minimumSize();
    if (iEdge == kRightEdge || iEdge == kLeftEdge) {
        int width = iEdge == kRightEdge ? start.width() + dx : start.width() - dx;
        width = std::max({width, iMinWndSize, minimum.width()});
        frame.setWidth(width);
        // setWidth moves the right edge, so the frame is shifted back. With left 100, width 500
        // and dx 30, the width becomes 470 and the left edge 130; a limit of 480 gives width 480
        // and left 120.
        if (iEdge == kLeftEdge) frame.moveRight(start.right()); // the right edge stays
    } else if (iEdge == kBottomEdge) {
        frame.setHeight(std::max({start.height() + dy, iMinWndSize, minimum.height()}));
    }
    return frame;
}

void NResizeImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!iDragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QRect frame = DraggedFrame(iStartWindowFrame, iStartLocation, event->globalPosition().toPoint());
    if (frame != window()->geometry()) window()->setGeometry(frame);
}

void NResizeImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!iDragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    iDragging = false;
    SetSelectable(true);
    if (iDelegate) iDelegate->NResizeImageViewExited(this);
    iMinWndSize = 0;
}
