// Moving to the freedesktop Trash through GIO.
#pragma once

#include <QString>

#include "PallonExport.h"

class PALLON_EXPORT PLTrash {
public:
    // On success *trashedUri (when given) is the file URI of the item inside
    // the Trash's "files" folder, or empty when it cannot be found there.
    static bool MoveToTrash(const QString& path, QString* trashedUri = nullptr, QString* error = nullptr);
    // Moves path to the Trash with `place` recorded as where it came from, so
    // that restoring it puts it back there rather than where it lay.
    static bool MoveToTrashFrom(const QString& path, const QString& place, QString* trashedUri = nullptr,
                                QString* error = nullptr);
};
