// What an outline row shows behind its cells: its background, and for a
// planned merge an arrow or a crossed-out band over the half of the row the
// merge overwrites or deletes. NOutline::drawRow paints it.
#pragma once

#include <QColor>
#include <QPolygonF>
#include <QRectF>

#include "PallonExport.h"

class QPainter;

class PALLON_EXPORT NOutlineRowView {
public:
    // 0 none, or COPY_LEFT_TO_RIGHT 1, COPY_RIGHT_TO_LEFT 2, DELETE_RIGHT 3, DELETE_LEFT 4.
    int iCopyTo = 0;
    // Invalid for none.
    QColor iBackgroundColor;
    bool iDark = false;

    // The row over the rectangle: its background, or the selection frame and fill.
    void Draw(QPainter* painter, const QRectF& rect, bool selected) const;
    void DrawBackgroundIn(QPainter* painter, const QRectF& rect) const;
    void DrawSelectionInRect(QPainter* painter, const QRectF& rect) const;

    // The shape DrawBackgroundIn fills for the row's action; empty for none.
    QPolygonF ShapeIn(const QRectF& rect) const;
    // Light: the saturation, dark: the brightness, times the factor, capped at 1.
    static QColor ColorWithMoreSaturation(const QColor& color, double factor, bool dark);
    // An arrow: a box w wide with a 10-point head beyond its right (or left) edge.
    static QPolygonF MakeBPath1(const QRectF& box, bool right);
    // A band with V-shaped notches 10 points deep at both ends.
    static QPolygonF MakeDPath1(const QRectF& box, bool right);
};
