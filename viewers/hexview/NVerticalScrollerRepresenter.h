#pragma once
// The vertical scroller. Its positions are ints, so when the document has
// more lines than an int counts the scroller's positions are scaled onto
// the lines.
#include <QScrollBar>

#include "NRepresenter.h"

class NVerticalScrollerRepresenter : public NRepresenter {
    Q_OBJECT
public:
    // Most positions the scroller takes before it scales.
    static constexpr int kMaxPositions = 1 << 30;

    void controllerDidChange(uint32_t bits) override;
    double minimumViewWidthForBytesPerLine(uint64_t) const override;
    QPointF defaultLayoutPosition() const override { return {2, 0}; }

    // The scroller position of a first line and back.
    int positionForLine(uint64_t line) const;
    uint64_t lineForPosition(int position) const;

protected:
    QWidget* createView() override;

private:
    uint64_t MaxFirstLine() const;
    void Update();

    bool iUpdating = false;
};
