#pragma once
// The menu bar of the connection windows as one table: the menus in their
// order and one row per item (the menu it goes in, its command with the
// command's action name, tag, title and shortcut, and an icon of the icon
// theme). NMain builds the bar from it (NMainMenus.cpp). "#AppName" in a
// title becomes the program's display name.
#include <span>
#include <string_view>

#include "CommandTable.h"

struct SMenuTitle {
    int tag;                // the menu's tag (its menu action's data)
    const char* title;      // string-table key
    const char* objectName; // for tests and journeys
};

struct SMenuRow {
    int menu;                    // the tag of the menu the item goes in
    const SCommand* command;     // null for a separator; selector "" for an item that opens a submenu
    const char* icon = "";       // icon-theme name
    int submenu = 0;             // the tag of the submenu the item opens
    const char* objectName = ""; // for tests and journeys
    bool service = false;        // the item is the one a service adds (found by its object name)
};

namespace NMenuTable {

constexpr int kFile = 1;
constexpr int kEdit = 2;
constexpr int kView = 3; // its items 4, 5, 7 and 8 carry the drawer and pane check marks
constexpr int kGo = 4;
constexpr int kWindow = 5;
constexpr int kCommands = 6;
constexpr int kTransferType = 7; // the submenu of the Commands menu's item with tag 7
constexpr int kHelp = 9;

// The bar's menus, in the order they show.
std::span<const SMenuTitle> Menus();
// Every item, menu by menu in the order they show.
std::span<const SMenuRow> Rows();

} // namespace NMenuTable
