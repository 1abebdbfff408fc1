#pragma once
// The rows a drag or a clipboard copy of a pane carries: each row's path
// relative to the pane's folder and a copy of its entry, taken when the drag
// or copy starts, so that a later refresh of the pane cannot change them.
#include <QString>

#include <vector>

#include "engine/FileInfoClass.h"

struct SPromisedRow {
    QString relativePath;
    FileInfoClass entry;
};
using SPromisedRows = std::vector<SPromisedRow>;
