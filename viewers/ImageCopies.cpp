/*
 * Draws a transformed source into a new transparent premultiplied image, leaving the source
 * untouched. A null image gives a null copy.
 */
#include "ImageCopies.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

QImage ImageRotatedByDegrees(const QImage& image, double degrees)
{
    if (image.isNull()) return {};
    // The bounding box sets the canvas size: a 40 by 20 image turned by 90 degrees needs 20 by 40.
    const QRectF turned = QTransform().rotate(degrees).mapRect(QRectF(QPointF(0, 0), image.size()));
    const QSize size(int(std::lround(turned.width())), int(std::lround(turned.height())));
    QImage copy(size, QImage::Format_ARGB32_Premultiplied);
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The painter applies these to points in reverse order: image centre to the origin, turn, then
    // out to the canvas centre.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(degrees);
    painter.translate(-image.width() / 2.0, -image.height() / 2.0);
    painter.drawImage(QPointF(0, 0), image);
    return copy;
}

QImage FlipImageHorizontally(const QImage& image)
{
    if (image.isNull()) return {};
    QImage copy(image.size(), QImage::Format_ARGB32_Premultiplied);
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Maps x to width - x; the shift by the width brings the mirrored picture back onto the
    // canvas.
    painter.setTransform(QTransform(-1, 0, 0, 1, image.width(), 0));
    painter.drawImage(QPointF(0, 0), image);
    return copy;
}
