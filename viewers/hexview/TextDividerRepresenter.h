#pragma once
// The divider between the hex and the text column, and its view.
#include "NRepresenter.h"

class TextDividerRepresenter : public NRepresenter {
    Q_OBJECT
public:
    double minimumViewWidthForBytesPerLine(uint64_t) const override { return 8; }
    QPointF defaultLayoutPosition() const override { return {0.5, 0}; }

protected:
    QWidget* createView() override;
};

class TextDividerRepresenterView : public QWidget {
    Q_OBJECT
public:
    TextDividerRepresenterView();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
