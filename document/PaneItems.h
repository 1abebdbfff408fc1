#pragma once
// The rows a pane command acts on, as the document reads them: each row's
// path relative to the pane's folder (display form) and a copy of its entry.
// A pane with a view fills them from its outline rows; tests fill them by
// hand.
#include <QString>

#include <optional>
#include <vector>

#include "FileInfoClass.h"

struct SPaneItem {
    QString relativePath;               // "a.txt", "folder/b.txt"
    std::optional<FileInfoClass> entry; // none: a row whose entry cannot be read

    QString DisplayName() const;
    // The folder of the row inside the pane ("" at the top).
    QString ParentPath() const;
    bool IsUpDir() const { return relativePath == ".."; }
};
using SPaneItems = std::vector<SPaneItem>;

// Items of which none lies inside another: sorted by path first, so that a
// child listed before its parent is dropped as well.
SPaneItems FilterNestedItems(SPaneItems items);
// The same for local paths.
std::vector<std::string> FilterNestedPaths(std::vector<std::string> paths);
// The longest folder that holds every path ("" for none); one path is its
// own answer.
std::string CommonSuperPath(const std::vector<std::string>& paths);
