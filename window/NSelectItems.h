#pragma once
// NSelectItems: the window's selection commands on its selected pane, by the
// command's tag: 1 selects and 2 deselects the rows whose names match a
// pattern asked in a sheet (the last confirmed pattern, "*" at first, is
// offered), 3 selects all rows, 4 none, 5 inverts the selection and 10
// collapses the expanded folders. Other tags do nothing.
#include <QString>

class NFileBrowser;
class NWindowSheets;

struct NSelectItems {
    static constexpr int kSelect = 1;
    static constexpr int kDeselect = 2;
    static constexpr int kSelectAll = 3;
    static constexpr int kUnselectAll = 4;
    static constexpr int kInvert = 5;
    static constexpr int kCollapse = 10;

    static void SelectItems(int tag, NFileBrowser* pane, NWindowSheets* sheets);
    // The end of the pattern sheet: code 1 selects (or deselects) the rows
    // matching the pattern and keeps it for the next time.
    static void SelectGroup(int code, NFileBrowser* pane, const QString& pattern, bool select);
    // The pattern the sheet offers.
    static QString LastSel();
};
