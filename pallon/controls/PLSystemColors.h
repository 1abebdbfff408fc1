// The few system colours the controls draw with, in the light or dark form
// the module's appearance answers.
#pragma once

#include <QColor>

#include "PallonExport.h"

PALLON_EXPORT QColor PLSystemGray();
