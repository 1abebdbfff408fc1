// The framework's version, as its host reads it.
#pragma once

#include "PallonExport.h"

extern "C" {
PALLON_EXPORT extern const double PallonFVersionNumber;
PALLON_EXPORT extern const unsigned char PallonFVersionString[];
}
