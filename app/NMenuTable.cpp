/*
 * Holds the menu bar as two constant arrays and hands them out as read-only views. The first array
 * gives the menus of the bar, the second the items, and an item is tied to its menu by the tag in
 * its first field, not by nesting. An item points to its entry in the command table, so its title
 * and shortcut are changed there and not here. A submenu works the same way: one row opens it by
 * naming its tag, and the rows that carry this tag fill it. The order of the rows is the order on
 * screen.
 */
#include "NMenuTable.h"

namespace {

using namespace NMenuTable;

// A row with this null command is a separating line and has no title, action or shortcut, so code
// that walks the rows must test the command before it reads from it. The name keeps such rows easy
// to tell from real items in the table.
constexpr const SCommand* kSeparator = nullptr;
// The item that opens the transfer-type submenu; it runs nothing itself.
constexpr SCommand kTransferTypeItem{"", 7, "MnTransferType"};

// The order here decides the place in the bar, not the tag: Commands has tag 6 and stands before
// Window with tag 5. The tags must match the first field of the item rows, or a menu stays without
// its items. The transfer-type submenu has no entry, as it hangs on an item of the Commands menu
// and takes its title from that item.
const SMenuTitle kMenus[] = {
    {kFile, "MnFile", "FileMenu"},
    {kEdit, "MnEdit", "EditMenu"},
    {kView, "MnView", "ViewMenu"},
    {kGo, "MnGo", "GoMenu"},
    {kCommands, "MnCommands", "CommandsMenu"},
    {kWindow, "MnWindow", "WindowMenu"},
    {kHelp, "MnHelp", "HelpMenu"},
};

// clang-format off
const SMenuRow kRows[] = {
    // File
    {kFile, &Command::kNewDocument, "window-new", 0, "NewWindowAction"},
    {kFile, &Command::kNewTab, "tab-new", 0, "NewTabAction"},
    {kFile, &Command::kQuickConnect, "", 0, "QuickConnectAction", true},
    {kFile, &Command::kNewFolder, "folder-new", 0, "NewFolderAction"},
    {kFile, kSeparator},
    {kFile, &Command::kOpenFile, "document-open"},
    {kFile, &Command::kGetInfo, "document-properties"},
    {kFile, &Command::kShowInFinder, "system-file-manager"},
    {kFile, &Command::kShowFileListing, "text-x-generic"},
    {kFile, &Command::kCompareFiles, "", 0, "CompareAction"},
    {kFile, kSeparator},
    {kFile, &Command::kUploadDownload, "go-down"},
    {kFile, &Command::kPack, "package-x-generic"},
    {kFile, &Command::kUnpack},
    {kFile, &Command::kEncrypt},
    {kFile, &Command::kMakeAlias},
    {kFile, kSeparator},
    {kFile, &Command::kDisconnectFtp, "network-offline", 0, "DisconnectAction"},
    {kFile, &Command::kCloseTab, "", 0, "CloseTabAction"},
    {kFile, &Command::kClose, "window-close", 0, "CloseWindowAction"},
    {kFile, kSeparator},
    {kFile, &Command::kTerminate, "application-exit", 0, "QuitAction"},

    // Edit
    {kEdit, &Command::kCut, "edit-cut"},
    {kEdit, &Command::kCopy, "edit-copy"},
    {kEdit, &Command::kPaste, "edit-paste"},
    {kEdit, kSeparator},
    {kEdit, &Command::kRenameItem, "", 0, "RenameAction"},
    {kEdit, &Command::kDeleteItem, "edit-delete", 0, "DeleteAction"},
    {kEdit, &Command::kCopyPath, "edit-copy"},
    {kEdit, &Command::kMakeDuplicate},
    {kEdit, kSeparator},
    {kEdit, &Command::kSelectAll, "edit-select-all", 0, "SelectAllAction"},
    {kEdit, &Command::kSelectNone},
    {kEdit, &Command::kInvertSelection},
    {kEdit, &Command::kSelectPattern},
    {kEdit, &Command::kDeselectPattern},
    {kEdit, kSeparator},
    {kEdit, &Command::kFindFile, "edit-find"},
    {kEdit, kSeparator},
    {kEdit, &Command::kShowPreferences, "preferences-system"},

    // View: the check marks of tags 4, 5, 7 and 8 follow the front window
    {kView, &Command::kShowTrace, "", 0, "TraceAction"},
    {kView, &Command::kShowBothSides},
    {kView, &Command::kShowPreview, "", 0, "PreviewAction"},
    {kView, &Command::kShowSideBar, "", 0, "SideBarAction"},
    {kView, kSeparator},
    {kView, &Command::kRefreshDouble, "view-refresh", 0, "RefreshAction"},
    {kView, &Command::kStopFtp, "process-stop", 0, "StopAction"},
    {kView, &Command::kCollapse},
    {kView, kSeparator},
    {kView, &Command::kSynchroBrowse, "", 0, "SynchroAction"},
    {kView, &Command::kDuplicateBrowser},

    // Go
    {kGo, &Command::kGoBack, "go-previous", 0, "BackAction"},
    {kGo, &Command::kGoForward, "go-next", 0, "ForwardAction"},
    {kGo, &Command::kGoEnclosing, "go-up", 0, "UpAction"},
    {kGo, kSeparator},
    {kGo, &Command::kGoRoot, "computer", 0, "RootAction"},
    {kGo, &Command::kGoHome, "user-home", 0, "HomeAction"},
    {kGo, &Command::kGoApplications, "applications-other"},
    {kGo, &Command::kGoPictures, "folder-pictures"},
    {kGo, &Command::kGoDocuments, "folder-documents"},
    {kGo, &Command::kGoDesktop, "user-desktop"},
    {kGo, &Command::kGoDownloads, "folder-download"},
    {kGo, kSeparator},
    {kGo, &Command::kGoToChosenFolder, "go-jump", 0, "GoToFolderAction"},

    // Commands
    {kCommands, &Command::kRawCommand, "utilities-terminal"},
    {kCommands, &Command::kCalcDirSize},
    {kCommands, kSeparator},
    {kCommands, &kTransferTypeItem, "", kTransferType, "TransferTypeMenu"},
    {kTransferType, &Command::kTypeAutomatic},
    {kTransferType, &Command::kTypeBinary},
    {kTransferType, &Command::kTypeAscii},
    {kCommands, &Command::kAddToTM},
    {kCommands, &Command::kDownloadFileOrFolder},
    {kCommands, &Command::kAddObservedFolder},
    {kCommands, kSeparator},
    {kCommands, &Command::kDefaultRemote},
    {kCommands, &Command::kDefaultLocal},
    {kCommands, kSeparator},
    {kCommands, &Command::kEditWith, "accessories-text-editor"},
    {kCommands, &Command::kNewEditorFile, "document-new"},
    {kCommands, &Command::kViewFile},
    {kCommands, &Command::kHexEdit},
    {kCommands, &Command::kOpenInBrowser, "web-browser"},
    {kCommands, &Command::kSendMailWithLink, "mail-send"},
    {kCommands, &Command::kCreateDroplet},
    {kCommands, &Command::kMakeVF},

    // Window: the address book and the history log add their own items
    {kWindow, &Command::kShowTM, "", 0, "TransfersAction"},
    {kWindow, &Command::kOpenObservedFolders},
    {kWindow, &Command::kShowBatch},
    {kWindow, &Command::kShowAddrBook, "", 0, "AddressBookAction", true},
    {kWindow, &Command::kShowHL, "", 0, "HistoryLogAction", true},
    {kWindow, &Command::kRendezvous, "network-workgroup"},

    // Help
    {kHelp, &Command::kShowHelp, "help-contents", 0, "HelpAction"},
    {kHelp, &Command::kShowManual, "help-browser"},
    {kHelp, &Command::kOpenHelpAnchor},
    {kHelp, kSeparator},
    {kHelp, &Command::kZEMBonline},
    {kHelp, &Command::kAskForSupport},
    {kHelp, &Command::kReportBugs},
    {kHelp, kSeparator},
    {kHelp, &Command::kWhatsNew},
    {kHelp, &Command::kCheckForUpdate},
    {kHelp, &Command::kSetHelper},
    {kHelp, kSeparator},
    {kHelp, &Command::kShowAbout, "help-about", 0, "AboutAction"},
};
// clang-format on

} // namespace

namespace NMenuTable {

// The view points into a constant array that lives as long as the program, so callers may keep it
// and need not copy it. Its length comes from the array, so a menu added there shows up here by
// itself.
std::span<const SMenuTitle> Menus()
{
    return kMenus;
}

// Separators and submenu items come in the same sequence as ordinary items. The three transfer
// types, for example, follow directly after the row that opens their submenu, although their menu
// tag is that of the submenu, so a reader has to sort rows by tag and cannot take neighbours to be
// in the same menu. Three rows are marked as added by a service: quick connect, the address book
// and the history log. For these, the object name must match the name the service gives its item.
std::span<const SMenuRow> Rows()
{
    return kRows;
}

} // namespace NMenuTable
