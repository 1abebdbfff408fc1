// The state of a merge button of an outline row: the row's delegate paints
// and hit-tests it, there is no widget per row. The names are image names
// for PallonModule::ImageNamed.
#pragma once

#include <QString>

#include "PallonExport.h"

class PALLON_EXPORT NHoverButton {
public:
    // Shows the normal image, state 0.
    void Initialize();
    // The mouse came over the button, with Alt held or not.
    void MouseEntered(bool alt);
    void MouseExited();
    // Alt pressed or released while the mouse is over the button.
    void AltFlagChanged(bool alt);
    void setIImageOver(const QString& name);
    void setIImageOverAlt(const QString& name);
    // Hidden when both hover names are empty, shown otherwise.
    void ImageChanged();
    // 0 for the left button, 1 for any other.
    int BtnSide() const { return tag == 1 ? 0 : 1; }

    // 0 mouse outside, 1 over, 2 over with Alt held.
    int iState = 0;
    // 1 for the left button.
    int tag = 0;
    // The normal image, the hover image, the Alt hover image.
    QString iImage, iImageOver, iImageOverAlt;
    // The image drawn now.
    QString iShown;
    bool iHidden = true;
    double iOpacity = 0.8;
};
