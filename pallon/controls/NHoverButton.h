// The state of a merge button of an outline row: the row's delegate paints
// and hit-tests it, there is no widget per row.
#pragma once

#include <QString>

#include "PallonExport.h"

class PALLON_EXPORT NHoverButton {
public:
    // 0 mouse outside, 1 over, 2 over with Alt held.
    int iState = 0;
    // 1 for the left button.
    int tag = 0;
    QString iImage, iImageOver, iImageOverAlt;
    // 0 for the left button, 1 for any other.
    int BtnSide() const { return tag == 1 ? 0 : 1; }
};
