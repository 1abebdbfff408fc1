#pragma once
// The line-number strip: the offset of each line shown, in decimal or
// hexadecimal; a click cycles the format. When the widest number needs a
// different width the representer says so (minimumWidthChanged), and the
// document resizes its window.
#include "NRepresenter.h"

class NLineCountingRepresenter : public NRepresenter {
    Q_OBJECT
public:
    enum Format { kDecimal = 0, kHexadecimal = 1 };

    int lineNumberFormat() const { return iFormat; }
    void setLineNumberFormat(int format);
    void cycleLineNumberFormat();

    // The width the numbers need now.
    double preferredWidth() const { return iPreferredWidth; }
    // The text of a line's first offset.
    QString textForOffset(uint64_t offset) const;

    void controllerDidChange(uint32_t bits) override;
    double minimumViewWidthForBytesPerLine(uint64_t) const override { return iPreferredWidth; }
    QPointF defaultLayoutPosition() const override { return {-1, 0}; }

signals:
    void minimumWidthChanged();
    void lineNumberFormatCycled();

protected:
    QWidget* createView() override;

private:
    void UpdatePreferredWidth();

    int iFormat = kDecimal;
    double iPreferredWidth = 40;
};
