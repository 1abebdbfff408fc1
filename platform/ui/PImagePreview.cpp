/*
 * Loads a file as a picture for a preview and reports picture sizes. ReadScaled sorts the file
 * first: a PDF is rendered by QtPdf and laid on white, while other files go to QImageReader, which
 * is told to shrink them while decoding when their size is known beforehand. Failures come back as
 * null images or invalid sizes, so callers must test the result.
 */
#include "PImagePreview.h"

#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>

namespace PImagePreview {

bool IsPdf(const QString& path)
{
    static const QMimeDatabase db;
    return db.mimeTypeForFile(path).inherits(QStringLiteral("application/pdf"));
}

QImage PdfFirstPage(const QString& path, const QSize& fit)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) return {};
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty()) return {};
    const QSize room = fit.isValid() ? fit : QSize(2048, 2048);
    QSize size = points.toSize().expandedTo(QSize(1, 1));
    // A valid fit scales small pages up as well as large ones down: 595 x 842 points into 200 x
    // 200 gives 141 x 200.
    if (size.width() > room.width() || size.height() > room.height() || fit.isValid())
        size = size.scaled(room, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage page = document.render(0, size);
    if (page.isNull()) return {};
    // Pages are transparent where nothing is drawn: they show on white.
    QImage shown(page.size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter painter(&shown);
    painter.drawImage(0, 0, page);
    return shown;
}

QImage ReadScaled(const QString& path, const QSize& fit)
{
    if (IsPdf(path)) return PdfFirstPage(path, fit);
    QImageReader reader(path);
    reader.setAllocationLimit(kAllocationLimitMB);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && fit.isValid() && (size.width() > fit.width() || size.height() > fit.height()))
        reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // Checked again because reader.size() can be unknown, and because it leaves out the rotation
    // of setAutoTransform: 4000 x 3000 in a fit of 200 x 100 decodes at 133 x 100, a quarter turn
    // makes that 100 x 133, and this step brings it to 75 x 100.
    if (!image.isNull() && fit.isValid() && (image.width() > fit.width() || image.height() > fit.height()))
        image = image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QSize PixelSize(const QString& path)
{
    QImageReader reader(path);
    return reader.canRead() ? reader.size() : QSize();
}

QString DimensionsText(const QSize& size)
{
    return size.isValid() ? QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()) : QString();
}

} // namespace PImagePreview
