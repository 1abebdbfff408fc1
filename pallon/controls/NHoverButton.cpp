/*
 * Picks a button's image from the pointer and the alt key. State 0 is no hover, 1 hover and 2
 * hover with alt, and iShown changes along with it.
 */
#include "NHoverButton.h"

void NHoverButton::Initialize()
{
    iShown = iImage;
    iState = 0;
}

void NHoverButton::MouseEntered(bool alt)
{
    iShown = alt ? iImageOverAlt : iImageOver;
    iState = alt ? 2 : 1;
}

void NHoverButton::MouseExited()
{
    iShown = iImage;
    iState = 0;
}

void NHoverButton::AltFlagChanged(bool alt)
{
    // Alt matters only during hover; in state 0 nothing changes.
    if (alt && iState == 1) {
        iShown = iImageOverAlt;
        iState = 2;
    } else if (!alt && iState == 2) {
        iShown = iImageOver;
        iState = 1;
    }
}

void NHoverButton::setIImageOver(const QString& name)
{
    iImageOver = name;
    ImageChanged();
}

void NHoverButton::setIImageOverAlt(const QString& name)
{
    iImageOverAlt = name;
    ImageChanged();
}

void NHoverButton::ImageChanged()
{
    iHidden = iImageOver.isEmpty() && iImageOverAlt.isEmpty();
}
