#pragma once
// Whether a menu item aimed at the connection window is enabled, and the
// title, icon and check mark it shows, from the facts of the window's
// selected pane. Pure: the window gathers the facts when a menu opens.
//
//   SMenuFacts facts = ...;              // the selected pane, its rows
//   SMenuAnswer a = ValidateMenuAction("DeleteItem:", 0, facts);
//   action->setEnabled(a.enabled);
//   if (a.titleKey) action->setText(Localized(a.titleKey));
#include <cstdint>
#include <string>

#include "EnablingRules.h"

struct SMenuFacts {
    bool hasPane = true;
    bool queueHasFocus = false; // no pane: the transfer queue's list has the focus
    SPaneFacts pane;            // type, protocol, archive listing, ...
    bool hasServerRecord = false;
    bool contextItem = false; // the item's menu is a context menu
    ChosenEntries rows;       // context rows, else the selection
    int64_t rowCount = 0;     // rows of the pane's list
    bool allSelected = false;
    int32_t zipKind = 0; // the archive tool's kind of an archive listing (4 ZIP)
    bool busy = false;   // a local copy or archive job in the pane
    bool s3AtRoot = false;
    std::string remotePath;
    bool leftRemote = false;
    bool rightRemote = false;
    bool oppositeRemote = false;
    bool oppositeLocal = false;
    bool anyRemoteBrowsers = false; // a remote pane in some window
    std::string defDownPath;
    bool hasHttpUrl = false;
    bool recordHasABObject = false; // the record concerned is in the address book
    bool upEnabled = false;
    bool backEnabled = false;
    bool forwardEnabled = false;
    bool hasCurrentFolder = false; // a local pane shows a folder
    bool droplet = false;
    bool canDragTabs = false;
    bool openFile = false;      // the open rule of the rows
    uint8_t deleteFunction = 0; // DetermineDeleteFunctionFor
    bool unpackKnown = false;   // the archive tool knows the single row's kind
    bool synchroBrowsing = false;
    bool comparable = false; // CompareFunctionFor finds two items
    // The pane's list takes a cut, a copy, a paste of the clipboard now.
    bool canCut = false;
    bool canCopy = false;
    bool canPaste = false;
};

struct SMenuAnswer {
    bool enabled = true;
    const char* titleKey = nullptr; // a new title, when set
    const char* icon = nullptr;     // a new icon, when set
    bool checked = false;
    bool upDownSubmenu = false; // the upload-to submenu goes on the item
};

SMenuAnswer ValidateMenuAction(const std::string& action, int tag, const SMenuFacts& facts);
