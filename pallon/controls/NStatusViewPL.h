// A legend sample of the merge marks: identifiers 1 and 2 an arrow, 3 and 4
// a delete band; 1 and 3 blue, 2 and 4 red.
#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include "PallonExport.h"

class QPainter;

class PALLON_EXPORT NStatusViewPL : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int identifier READ Identifier WRITE setIdentifier)
public:
    explicit NStatusViewPL(QWidget* parent = nullptr);
    ~NStatusViewPL() override;

    int Identifier() const { return iIdentifier; }
    void setIdentifier(int identifier);
    // The base colour of an identifier's sample; invalid for one that draws nothing.
    static QColor BaseColor(int identifier, bool dark);
    // The box of the sample's shape in the bounds; empty for none.
    static QRectF SampleBox(int identifier, const QRectF& bounds);
    // The sample in the bounds, in the light or dark colours.
    void Draw(QPainter& painter, const QRectF& bounds, bool dark) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int iIdentifier = 0;
};
