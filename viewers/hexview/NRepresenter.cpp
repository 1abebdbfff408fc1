/*
 * Ties a representer to its controller and its lazily made view, and supplies the layout defaults
 * of a strip whose width ignores the line length.
 */
#include "NRepresenter.h"

#include <limits>

#include "NHexController.h"

NRepresenter::~NRepresenter()
{
    // The QPointer is null once the controller is gone, so only a live one is called.
    if (iController) iController->removeRepresenter(this);
    // The view never outlives its representer (it draws through it).
    delete iView;
}

NHexController* NRepresenter::controller() const
{
    return iController;
}

void NRepresenter::setController(NHexController* controller)
{
    iController = controller;
}

QWidget* NRepresenter::view()
{
    if (!iView) iView = createView();
    // A view deleted elsewhere, say by its parent widget, reads as null here and is made anew.
    return iView;
}

double NRepresenter::preferredHeight() const
{
    return iView ? iView->height() : 0;
}

double NRepresenter::minimumViewWidthForBytesPerLine(uint64_t) const
{
    return 0;
}

uint64_t NRepresenter::maximumBytesPerLineForViewWidth(double) const
{
    return std::numeric_limits<uint64_t>::max();
}
