/*
 * Defines the version number and text with unmangled C names.
 */
#include "PallonVersion.h"

extern "C" {
const double PallonFVersionNumber = 1.0;
const unsigned char PallonFVersionString[] = "PallonF 1.0";
}
