#pragma once
// Rotated and mirrored copies of a picture (the window frame's rotate and
// flip buttons).
#include <QImage>

// A copy turned by degrees (clockwise on screen) about its centre, on a
// transparent canvas the size of the turned picture's bounding box.
QImage ImageRotatedByDegrees(const QImage& image, double degrees);
// A copy mirrored left to right, of the same size.
QImage FlipImageHorizontally(const QImage& image);
