/*
 * Makes an icon label a drag source: a left press stores where it fell, and a move with that
 * button still down and far enough from the stored point starts a drag filled by DragData.
 */
#include "NImageView.h"

#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

NImageView::NImageView(QWidget* parent) : QLabel(parent) {}

QMimeData* NImageView::DragData() const
{
    // The caller owns the result; mouseMoveEvent passes it to QDrag, which takes it over.
    auto* data = new QMimeData;
    const QPixmap image = pixmap();
    if (!image.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        data->setData("image/png", png);
    }
    if (!iItemPath.isEmpty()) data->setUrls({QUrl::fromLocalFile(iItemPath)});
    return data;
}

void NImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) iPressAt = event->position().toPoint();
    QLabel::mousePressEvent(event);
}

void NImageView::mouseMoveEvent(QMouseEvent* event)
{
    // Manhattan length adds both axes, so 3 pixels across and 4 down count as 7.
    if ((event->buttons() & Qt::LeftButton) == 0 ||
        (event->position().toPoint() - iPressAt).manhattanLength() < QApplication::startDragDistance()) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(DragData());
    const QPixmap image = pixmap();
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}
