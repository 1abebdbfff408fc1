#pragma once
// Reading pictures for previews and thumbnails: every decode goes through
// QImageReader with an allocation limit, so a crafted file that claims a
// huge size cannot exhaust memory; a PDF gives its first page, drawn by
// QtPdf at the size asked. Safe on any thread.
#include <QImage>
#include <QSize>
#include <QString>

namespace PImagePreview {
// The most a decode may allocate, in megabytes.
inline constexpr int kAllocationLimitMB = 256;
// The picture at path (a PDF's first page), scaled down (keeping its
// proportions) to fit fit when it is larger; a null image when it cannot be
// read.
QImage ReadScaled(const QString& path, const QSize& fit);
// Whether the file is a PDF document (by its name, then its contents).
bool IsPdf(const QString& path);
// The first page of a PDF drawn to fit fit (an invalid fit: 72 dots per
// inch, at most 2048 pixels a side); null when it has none.
QImage PdfFirstPage(const QString& path, const QSize& fit);
// The pixel size from the file's header, without decoding; invalid when
// the file is no readable picture.
QSize PixelSize(const QString& path);
// "640 x 480", or empty for an invalid size.
QString DimensionsText(const QSize& size);
} // namespace PImagePreview
