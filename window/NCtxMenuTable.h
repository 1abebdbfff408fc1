#pragma once
// The items of the panes' shared context menu as one table, in the order a
// local pane shows them with the remote pane's items where they go (a pane
// of either kind parks the other kind's items; NCtxMenu). A row names its
// command (the action name and the title's string-table key) and the tag
// the parking, the validation and the command read.
#include <span>

#include "CommandTable.h"

struct SCtxMenuRow {
    const SCommand* command;     // null for a separator; selector "" for an item that opens a submenu
    int tag = 0;                 // the item's tag (its data)
    const char* icon = "";       // icon-theme name
    bool submenu = false;        // the item opens a submenu (filled by the pane)
    const char* objectName = ""; // for tests and journeys
};

namespace NCtxMenuTable {

// Tags the parking and the panes rely on.
constexpr int kOpenWithMenu = 20; // local: the applications to open the item with
constexpr int kShowInFiles = 14;  // local only
constexpr int kOpenRemote = 22;   // remote: open with an application
constexpr int kOpenInWeb = 23;    // remote: open in the web browser
constexpr int kRemoteOnly = 45;
constexpr int kLocalOnly = 46; // in the place of 45
constexpr int kLocal40 = 40;   // local only, back after 13 with 41
constexpr int kLocal41 = 41;
constexpr int kLocal9 = 9; // local only, back after 6 with 8
constexpr int kLocal8 = 8;
constexpr int kAnchor13 = 13; // anchors after which parked items return
constexpr int kAnchor6 = 6;
constexpr int kAnchor21 = 21;
constexpr int kCopyPath = 19;
constexpr int kShareMenu = 50; // local: the share submenu

std::span<const SCtxMenuRow> Rows();

} // namespace NCtxMenuTable
