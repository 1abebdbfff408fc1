/*
 * Answers a slightly lighter grey in dark mode, asking the appearance anew on each call.
 */
#include "PLSystemColors.h"

#include "PallonModule.h"

QColor PLSystemGray()
{
    return PallonModule::DarkModeQuick() ? QColor(152, 152, 157) : QColor(142, 142, 147);
}
