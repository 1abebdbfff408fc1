// Moving to the freedesktop Trash through GIO.
#pragma once

#include <QString>

#include "PallonExport.h"

class PALLON_EXPORT PLTrash {
public:
    // On success *trashedUri (when given) names the item in the Trash.
    static bool MoveToTrash(const QString& path, QString* trashedUri = nullptr, QString* error = nullptr);
};
