#pragma once
// Arranges the shown representers in its view: the columns (layout y 0)
// side by side in the order of their x, the strips below them (y < 0)
// across the whole width, lowest last. The columns take the bytes per line
// that fit the width; what is left goes to the text column (the last
// column that depends on the line width).
#include <vector>

#include "NRepresenter.h"

class NLayoutRepresenter : public NRepresenter {
    Q_OBJECT
public:
    const std::vector<NRepresenter*>& representers() const { return iRepresenters; }
    void addRepresenter(NRepresenter* representer);
    void removeRepresenter(NRepresenter* representer);

    double minimumViewWidthForBytesPerLine(uint64_t bytesPerLine) const override;
    uint64_t maximumBytesPerLineForLayoutInProposedWidth(double width) const;
    // The narrowest view width that shows as many bytes per line as width does.
    double minimumViewWidthForLayoutInProposedWidth(double width) const;
    // The height the strips below the columns take.
    double stripsHeight() const;

    // Places the views and sets the controller's bytes per line.
    void performLayout();
    void controllerDidChange(uint32_t bits) override;

protected:
    QWidget* createView() override;

private:
    std::vector<NRepresenter*> Columns() const;
    std::vector<NRepresenter*> Strips() const;
    bool HasByteColumns() const;
    uint64_t Rounded(uint64_t bytesPerLine) const;

    std::vector<NRepresenter*> iRepresenters;
    bool iLayingOut = false;
};
