#include "NMenuTable.h"

#include "window/NWindowCommands.h"

namespace {

using namespace NMenuTable;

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
    {kFile, "MnNewWindow", "NewDocument:", 0, "Ctrl+N", "window-new", 0, "NewWindowAction"},
    {kFile, "QCNewTab", "NewTab:", 0, "Ctrl+T", "tab-new", 0, "NewTabAction"},
    {kFile, "MBtnQCon", "QuickConnect:", 0, "", "", 0, "QuickConnectAction", true},
    {kFile, "NewFolder1", "NewFolder:", 17, "Ctrl+Shift+N", "folder-new", 0, "NewFolderAction"},
    {kFile, "-", ""},
    {kFile, "MnOpen", "OpenFile:", 0, "Ctrl+O", "document-open"},
    {kFile, "MnGetInfo", "GetInfo:", 0, "Ctrl+I", "document-properties"},
    {kFile, "MnShowInFM", "ShowInFinder:", 0, "", "system-file-manager"},
    {kFile, "MnListing", "ShowFileListing:", 0, "", "text-x-generic"},
    {kFile, "MnCompare", "CompareFiles:", 0, "", "", 0, "CompareAction"},
    {kFile, "-", ""},
    {kFile, "MenuDownload", "UploadDownload:", 0, "", "go-down"},
    {kFile, "MnPack", "Pack:", 0, "", "package-x-generic"},
    {kFile, "MnUnpack", "Unpack:", 0},
    {kFile, "MnEncrypt", "Encrypt:", 0},
    {kFile, "MakeAlias", "MakeAlias:", 0},
    {kFile, "-", ""},
    {kFile, "MnDisconnect", "DisconnectFtp:", 0, "", "network-offline", 0, "DisconnectAction"},
    {kFile, "MnCloseTab", "CloseTab", 0, "Ctrl+W", "", 0, "CloseTabAction"},
    {kFile, "MnCloseWindow", "Close:", 0, "Ctrl+Shift+W", "window-close", 0, "CloseWindowAction"},
    {kFile, "-", ""},
    {kFile, "MnQuit", "Terminate:", 0, "Ctrl+Q", "application-exit", 0, "QuitAction"},

    // Edit
    {kEdit, "MenuCut", "cut:", 0, "Ctrl+X", "edit-cut"},
    {kEdit, "MenuCopy", "copy:", 0, "Ctrl+C", "edit-copy"},
    {kEdit, "MenuPaste", "paste:", 0, "Ctrl+V", "edit-paste"},
    {kEdit, "-", ""},
    {kEdit, "MnRename", "RenameItem:", 0, "F2", "", 0, "RenameAction"},
    {kEdit, "MenuDelete", "DeleteItem:", 0, "Del", "edit-delete", 0, "DeleteAction"},
    {kEdit, "MenuCopyFileUrl", "CopyPath:", 1, "", "edit-copy"},
    {kEdit, "MnDuplicate", "MakeDuplicate:", 0},
    {kEdit, "-", ""},
    {kEdit, "MnSelectAll", "SelectItems:", 3, "Ctrl+A", "edit-select-all", 0, "SelectAllAction"},
    {kEdit, "MnSelectNone", "SelectItems:", 4, "Ctrl+Shift+A"},
    {kEdit, "MnInvertSel", "SelectItems:", 5, "Ctrl+Shift+I"},
    {kEdit, "MnSelectPattern", "SelectItems:", 1, "Ctrl+S"},
    {kEdit, "MnDeselectPattern", "SelectItems:", 2},
    {kEdit, "-", ""},
    {kEdit, "MnFind", "FindFile:", 0, "Ctrl+F", "edit-find"},
    {kEdit, "-", ""},
    {kEdit, "MnPreferences", "ShowPreferences:", 0, "Ctrl+,", "preferences-system"},

    // View: the check marks of tags 4, 5, 7 and 8 follow the front window
    {kView, "MnTrace", "ShowTrace:", 4, "Ctrl+Alt+T", "", 0, "TraceAction"},
    {kView, "MnBothSides", "ShowBothSides:", 5},
    {kView, "MnPreview", "TogglePreview:", 7, "", "", 0, "PreviewAction"},
    {kView, "MnSideBar", "TogglePreview:", 8, "", "", 0, "SideBarAction"},
    {kView, "-", ""},
    {kView, "ARefr", "RefreshDouble:", 0, "F5", "view-refresh", 0, "RefreshAction"},
    {kView, "AStop", "StopFtp:", 0, "", "process-stop", 0, "StopAction"},
    {kView, "MnCollapse", "SelectItems:", 10},
    {kView, "-", ""},
    {kView, "ASynBrws", "SynchroBrowse:", 0, "", "", 0, "SynchroAction"},
    {kView, "MnDuplicatePane", "DuplicateBrowser:", 0},

    // Go
    {kGo, "MnBack", "GoToFolder:", 100, "Alt+Left", "go-previous", 0, "BackAction"},
    {kGo, "MnForward", "GoToFolder:", 101, "Alt+Right", "go-next", 0, "ForwardAction"},
    {kGo, "MnEnclosing", "GoToFolder:", 1, "Alt+Up", "go-up", 0, "UpAction"},
    {kGo, "-", ""},
    {kGo, "CompCombo", "GoToFolder:", 2, "", "computer", 0, "RootAction"},
    {kGo, "MnHome", "GoToFolder:", 3, "Alt+Home", "user-home", 0, "HomeAction"},
    {kGo, "MnApplications", "GoToFolder:", 4, "", "applications-other"},
    {kGo, "MnPictures", "GoToFolder:", 5, "", "folder-pictures"},
    {kGo, "MnDocuments", "GoToFolder:", 6, "", "folder-documents"},
    {kGo, "MnDesktop", "GoToFolder:", 7, "", "user-desktop"},
    {kGo, "MnDownloads", "GoToFolder:", 10, "", "folder-download"},
    {kGo, "-", ""},
    {kGo, "MnGoToFolder", "GoToFolder:", 8, "Ctrl+L", "go-jump", 0, "GoToFolderAction"},

    // Commands
    {kCommands, "MnRawCommand", "RawCommand:", 0, "", "utilities-terminal"},
    {kCommands, "MnFolderSizes", "CalcDirSize:", 0},
    {kCommands, "-", ""},
    {kCommands, "MnTransferType", "", 7, "", "", kTransferType, "TransferTypeMenu"},
    {kTransferType, "StatCOMBI", "SetTransferType:", 1},
    {kTransferType, "StatBINAR", "SetTransferType:", 2},
    {kTransferType, "StatASCII", "SetTransferType:", 3},
    {kCommands, "MnAddToQueue", "AddToTM:", 0},
    {kCommands, "MnDownloadHere", "DownloadFileOrFolder:", 0},
    {kCommands, "MnObserve", "AddObservedFolder:", 0},
    {kCommands, "-", ""},
    {kCommands, "MnDefRemote", "DefaultFolder:", 2},
    {kCommands, "MnDefLocal", "DefaultFolder:", 3},
    {kCommands, "-", ""},
    {kCommands, "EditWith0", "BBEdit:", 4, "", "accessories-text-editor"},
    {kCommands, "MnNewBBFile", "BBEdit:", 5, "", "document-new"},
    {kCommands, "MnViewFile", "ViewFile:", 0},
    {kCommands, "MnHexEdit", "HexEdit:", 0},
    {kCommands, "MnOpenInBrowser", "OpenInBrowser:", 0, "", "web-browser"},
    {kCommands, "MnSendLink", "SendMailWithLink:", 0, "", "mail-send"},
    {kCommands, "MnDroplet", "CreateDroplet:", 0},
    {kCommands, "MnVirtualFolder", "MakeVF:", 0},

    // Window: the address book and the history log add their own items
    {kWindow, "MnTransfers", "ShowTM:", 0, "", "", 0, "TransfersAction"},
    {kWindow, "MnObservedFolders", "OpenObservedFolders:", 0},
    {kWindow, "MnBatches", "ShowBatch:", 0},
    {kWindow, "ABook", "ShowAddrBook:", 0, "", "", 0, "AddressBookAction", true},
    {kWindow, "MnHistory", "ShowHL:", 0, "", "", 0, "HistoryLogAction", true},
    {kWindow, "MnBonjour", "Rendezvous:", 0, "", "network-workgroup"},

    // Help
    {kHelp, "MnHelpPage", "ShowHelp:", 0, "F1", "help-contents", 0, "HelpAction"},
    {kHelp, "MnManual", "ShowManual:", 0, "", "help-browser"},
    {kHelp, "MnQuickConnectHelp", "OpenHelpAnchor:", 0},
    {kHelp, "-", ""},
    {kHelp, "MnWebsite", "ZEMBonline:", 0},
    {kHelp, "MnSupport", "AskForSupport:", 0},
    {kHelp, "MnReportBug", "ReportBugs:", 0},
    {kHelp, "-", ""},
    {kHelp, "MnWhatsNew", "WhatsNew:", 0},
    {kHelp, "MnCheckUpdate", "CheckForUpdate:", 0},
    {kHelp, "MnSetHelper", "SetHelper:", 0},
    {kHelp, "-", ""},
    {kHelp, "MnAbout", "ShowAbout:", 0, "", "help-about", 0, "AboutAction"},
};
// clang-format on

} // namespace

namespace NMenuTable {

std::span<const SMenuTitle> Menus()
{
    return kMenus;
}

std::span<const SMenuRow> Rows()
{
    return kRows;
}

} // namespace NMenuTable
