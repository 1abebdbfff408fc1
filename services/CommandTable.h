/*
 * Fixes the program's commands as compile-time constants in two layers; nothing runs here. The
 * Selector constants are the plain texts by which a command is recognised, and each SCommand in
 * Command points at one of them and adds what a menu item needs. Where several commands share a
 * selector, the tag tells them apart, so the pair of selector and tag has to stay unique. The
 * constants are inline, so the address of a command, as in &Command::kGetInfo, is the same in
 * every source file that includes this header.
 */
#pragma once
// Every command of the menus, the panes' context menus and the toolbar,
// named once. A selector is the action name an item carries (its
// "menuAction" or "ctxAction" property); the window's and the controller's
// commands and the validation find a command by it. A command is one item
// of a selector: the tag the item carries, its title's string-table key,
// its shortcut and how validation shows it. The tables refer to these
// names, so that a misspelt one fails to build; a new command is declared
// here and then placed in the tables.
//
//   {NMenuTable::kFile, &Command::kGetInfo, "document-properties"}   // a menu row
//   if (action == Selector::kGetInfo) return ...;                      // validation
namespace Selector {

// Files and folders
inline constexpr const char* kNewDocument = "NewDocument:";
// The colon at the end belongs to the text. An item's action has to match it character for
// character, so the constant and not a retyped literal should be used on both sides.
inline constexpr const char* kNewTab = "NewTab:";
inline constexpr const char* kQuickConnect = "QuickConnect:";
inline constexpr const char* kNewFolder = "NewFolder:";
inline constexpr const char* kOpenFile = "OpenFile:";
inline constexpr const char* kOpenWithApplication = "OpenWithApplication:";
inline constexpr const char* kGetInfo = "GetInfo:";
inline constexpr const char* kShowInFinder = "ShowInFinder:";
inline constexpr const char* kShowFileListing = "ShowFileListing:";
inline constexpr const char* kCompareFiles = "CompareFiles:";
inline constexpr const char* kUploadDownload = "UploadDownload:";
inline constexpr const char* kUpDownCopy = "UpDownCopy:";
// This text has no colon at the end, unlike its neighbours. Adding one for uniformity would break
// the match with items that carry the text as it is.
inline constexpr const char* kUploadItems = "UploadItems";
inline constexpr const char* kPack = "Pack:";
inline constexpr const char* kUnpack = "Unpack:";
inline constexpr const char* kEncrypt = "Encrypt:";
inline constexpr const char* kMakeAlias = "MakeAlias:";
inline constexpr const char* kBurnFiles = "BurnFiles:";
inline constexpr const char* kDisconnectFtp = "DisconnectFtp:";
// No colon here either, while Close: below has one; the two are different commands, one for the
// tab and one for the window.
inline constexpr const char* kCloseTab = "CloseTab";
inline constexpr const char* kClose = "Close:";
inline constexpr const char* kTerminate = "Terminate:";

// Editing and selection
inline constexpr const char* kCut = "cut:";
// The texts of cut, copy and paste begin with a lower-case letter, unlike the other selectors
// here, and a comparison of the text is case-sensitive.
inline constexpr const char* kCopy = "copy:";
inline constexpr const char* kPaste = "paste:";
inline constexpr const char* kRenameItem = "RenameItem:";
inline constexpr const char* kDeleteItem = "DeleteItem:";
inline constexpr const char* kCopyPath = "CopyPath:";
inline constexpr const char* kMakeDuplicate = "MakeDuplicate:";
// Shared by six commands: tags 1 to 5 choose a way of selecting, and tag 10 is kCollapse, which
// stands among the View rows. Code that handles this selector has to look at the tag before it
// acts.
inline constexpr const char* kSelectItems = "SelectItems:";
inline constexpr const char* kFindFile = "FindFile:";
inline constexpr const char* kShowPreferences = "ShowPreferences:";

// The window and its panes
inline constexpr const char* kShowTrace = "ShowTrace:";
inline constexpr const char* kShowBothSides = "ShowBothSides:";
// Serves both the preview (tag 7) and the side bar (tag 8), so the selector alone doesn't say
// which of the two is to be toggled.
inline constexpr const char* kTogglePreview = "TogglePreview:";
inline constexpr const char* kRefreshDouble = "RefreshDouble:";
inline constexpr const char* kStopFtp = "StopFtp:";
inline constexpr const char* kSynchroBrowse = "SynchroBrowse:";
inline constexpr const char* kDuplicateBrowser = "DuplicateBrowser:";
inline constexpr const char* kChangeTab = "ChangeTab:";
// The selector with the most commands: eleven rows under Go use it and differ by tag only.
inline constexpr const char* kGoToFolder = "GoToFolder:";
inline constexpr const char* kABChosen = "ABChosen:";
// Neither this selector nor kABChosen has an SCommand below, so no tag, title key or shortcut is
// fixed for them here; whoever builds such an item has to supply those.
inline constexpr const char* kABChosenBatch = "ABChosenBatch:";

// Commands on the server and the queue
inline constexpr const char* kRawCommand = "RawCommand:";
inline constexpr const char* kCalcDirSize = "CalcDirSize:";
// One selector for the three transfer types; the tag, 1 to 3, carries the choice.
inline constexpr const char* kSetTransferType = "SetTransferType:";
inline constexpr const char* kAddToTM = "AddToTM:";
inline constexpr const char* kDownloadFileOrFolder = "DownloadFileOrFolder:";
inline constexpr const char* kAddObservedFolder = "AddObservedFolder:";
inline constexpr const char* kDefaultFolder = "DefaultFolder:";
inline constexpr const char* kBBEdit = "BBEdit:";
inline constexpr const char* kViewFile = "ViewFile:";
inline constexpr const char* kHexEdit = "HexEdit:";
inline constexpr const char* kOpenInBrowser = "OpenInBrowser:";
inline constexpr const char* kSendMailWithLink = "SendMailWithLink:";
inline constexpr const char* kCreateDroplet = "CreateDroplet:";
inline constexpr const char* kMakeVF = "MakeVF:";

// The program's windows
inline constexpr const char* kShowTM = "ShowTM:";
inline constexpr const char* kOpenObservedFolders = "OpenObservedFolders:";
inline constexpr const char* kShowBatch = "ShowBatch:";
inline constexpr const char* kShowAddrBook = "ShowAddrBook:";
inline constexpr const char* kShowHL = "ShowHL:";
inline constexpr const char* kRendezvous = "Rendezvous:";
inline constexpr const char* kShowCtC = "ShowCtC:";
inline constexpr const char* kGoToSleep = "GoToSleep:";

// Help and the program
inline constexpr const char* kShowHelp = "ShowHelp:";
inline constexpr const char* kShowManual = "ShowManual:";
inline constexpr const char* kOpenHelpAnchor = "OpenHelpAnchor:";
inline constexpr const char* kZEMBonline = "ZEMBonline:";
inline constexpr const char* kAskForSupport = "AskForSupport:";
inline constexpr const char* kReportBugs = "ReportBugs:";
inline constexpr const char* kWhatsNew = "WhatsNew:";
inline constexpr const char* kCheckForUpdate = "CheckForUpdate:";
inline constexpr const char* kSetHelper = "SetHelper:";
inline constexpr const char* kShowAbout = "ShowAbout:";

} // namespace Selector

// How validation shows a command's item beyond enabling it.
enum class ECommandShow : unsigned char {
    Plain,
    CheckMark,     // the item carries a check mark that validation sets
    HiddenWhenOff, // a disabled item is not shown (a page with nothing to open)
};

// An aggregate filled by position, so the order of the members is part of every row below. A new
// member belongs at the end with a default value; one put in the middle would shift the values of
// the existing rows. The pointers own nothing: they refer to string literals, which live as long
// as the program.
struct SCommand {
    // The one member without a default. A row that left it out would hold a null pointer, so each
    // row names its selector first.
    const char* selector;
    // Has a meaning only together with the selector: 4 is kSelectNone under SelectItems: but
    // kGoApplications under GoToFolder:. Rows that give no number of their own use 0.
    int tag = 0;               // the item's tag (its data) in the menu bar
    const char* titleKey = ""; // string-table key of the item's title
    // The portable form doesn't depend on the user's language, so the same text parses alike under
    // every locale.
    const char* shortcut = ""; // QKeySequence text in portable form
    ECommandShow show = ECommandShow::Plain;
};

namespace Command {

// clang-format off
constexpr ECommandShow kCheck = ECommandShow::CheckMark;
// Like kCheck, a shorthand for the last column. Without inline each source file has its own copy,
// which is enough because the rows take only the value and not the address.
constexpr ECommandShow kHidden = ECommandShow::HiddenWhenOff;

// File
inline constexpr SCommand kNewDocument{Selector::kNewDocument, 0, "MnNewWindow", "Ctrl+N"};
// Each key combination in these rows is given to one command only. Qt treats a sequence shared by
// two enabled actions in the same context as ambiguous and triggers neither, so compare a new
// shortcut with all sections before adding it.
inline constexpr SCommand kNewTab{Selector::kNewTab, 0, "QCNewTab", "Ctrl+T"};
inline constexpr SCommand kQuickConnect{Selector::kQuickConnect, 0, "MBtnQCon"};
// Has the tag 17 although no other row uses its selector; a lookup by selector and tag with the
// usual 0 would miss it.
inline constexpr SCommand kNewFolder{Selector::kNewFolder, 17, "NewFolder1", "Ctrl+Shift+N"};
inline constexpr SCommand kOpenFile{Selector::kOpenFile, 0, "MnOpen", "Ctrl+O"};
inline constexpr SCommand kOpenWithApplication{Selector::kOpenWithApplication, 0, "MnOpenWithApp"};
inline constexpr SCommand kGetInfo{Selector::kGetInfo, 0, "MnGetInfo", "Ctrl+I"};
inline constexpr SCommand kShowInFinder{Selector::kShowInFinder, 0, "MnShowInFM"};
inline constexpr SCommand kShowFileListing{Selector::kShowFileListing, 0, "MnListing"};
inline constexpr SCommand kCompareFiles{Selector::kCompareFiles, 0, "MnCompare"};
inline constexpr SCommand kUploadDownload{Selector::kUploadDownload, 0, "MenuDownload"};
inline constexpr SCommand kPack{Selector::kPack, 0, "MnPack"};
inline constexpr SCommand kUnpack{Selector::kUnpack, 0, "MnUnpack"};
inline constexpr SCommand kEncrypt{Selector::kEncrypt, 0, "MnEncrypt"};
inline constexpr SCommand kMakeAlias{Selector::kMakeAlias, 0, "MakeAlias"};
inline constexpr SCommand kDisconnectFtp{Selector::kDisconnectFtp, 0, "MnDisconnect"};
// Ctrl+W closes a tab and Ctrl+Shift+W, in the next row, the whole window; swapping them would
// make the common key close more than the user expects.
inline constexpr SCommand kCloseTab{Selector::kCloseTab, 0, "MnCloseTab", "Ctrl+W"};
inline constexpr SCommand kClose{Selector::kClose, 0, "MnCloseWindow", "Ctrl+Shift+W"};
inline constexpr SCommand kTerminate{Selector::kTerminate, 0, "MnQuit", "Ctrl+Q"};

// Edit
inline constexpr SCommand kCut{Selector::kCut, 0, "MenuCut", "Ctrl+X"};
inline constexpr SCommand kCopy{Selector::kCopy, 0, "MenuCopy", "Ctrl+C"};
inline constexpr SCommand kPaste{Selector::kPaste, 0, "MenuPaste", "Ctrl+V"};
inline constexpr SCommand kRenameItem{Selector::kRenameItem, 0, "MnRename", "F2"};
inline constexpr SCommand kDeleteItem{Selector::kDeleteItem, 0, "MenuDelete", "Del"};
// Tag 1, not 0, though this is the only row of its selector, so a search by tag has to ask for 1.
inline constexpr SCommand kCopyPath{Selector::kCopyPath, 1, "MenuCopyFileUrl"};
inline constexpr SCommand kMakeDuplicate{Selector::kMakeDuplicate, 0, "MnDuplicate"};
// The five selection rows stand in menu order, not in the order of their tags, which run 3, 4, 5,
// 1, 2. Moving a row is harmless to the handler, but renumbering the tags by position would make
// it run another selection.
inline constexpr SCommand kSelectAll{Selector::kSelectItems, 3, "MnSelectAll", "Ctrl+A"};
inline constexpr SCommand kSelectNone{Selector::kSelectItems, 4, "MnSelectNone", "Ctrl+Shift+A"};
inline constexpr SCommand kInvertSelection{Selector::kSelectItems, 5, "MnInvertSel", "Ctrl+Shift+I"};
// Takes Ctrl+S, which many programs use for saving; a save command in the same window would need
// another key.
inline constexpr SCommand kSelectPattern{Selector::kSelectItems, 1, "MnSelectPattern", "Ctrl+S"};
inline constexpr SCommand kDeselectPattern{Selector::kSelectItems, 2, "MnDeselectPattern"};
inline constexpr SCommand kFindFile{Selector::kFindFile, 0, "MnFind", "Ctrl+F"};
inline constexpr SCommand kShowPreferences{Selector::kShowPreferences, 0, "MnPreferences", "Ctrl+,"};

// View
inline constexpr SCommand kShowTrace{Selector::kShowTrace, 4, "MnTrace", "Ctrl+Alt+T", kCheck};
// The empty text fills the shortcut's place, because the members are given in order and show, the
// last one, can't be reached without it.
inline constexpr SCommand kShowBothSides{Selector::kShowBothSides, 5, "MnBothSides", "", kCheck};
// Shares its selector with the side bar in the next row. Both are check marks, so validation has
// to read the tag to know whose state it is showing.
inline constexpr SCommand kShowPreview{Selector::kTogglePreview, 7, "MnPreview", "", kCheck};
inline constexpr SCommand kShowSideBar{Selector::kTogglePreview, 8, "MnSideBar", "", kCheck};
inline constexpr SCommand kRefreshDouble{Selector::kRefreshDouble, 0, "ARefr", "F5"};
inline constexpr SCommand kStopFtp{Selector::kStopFtp, 0, "AStop"};
// Belongs to SelectItems: by its selector although it is a View command. Its tag 10 keeps clear of
// the tags 1 to 5 of the selection rows.
inline constexpr SCommand kCollapse{Selector::kSelectItems, 10, "MnCollapse"};
inline constexpr SCommand kSynchroBrowse{Selector::kSynchroBrowse, 0, "ASynBrws", "", kCheck};
inline constexpr SCommand kDuplicateBrowser{Selector::kDuplicateBrowser, 0, "MnDuplicatePane"};

// Go
inline constexpr SCommand kGoBack{Selector::kGoToFolder, 100, "MnBack", "Alt+Left"};
// Forward and back use 101 and 100, well apart from the tags 1 to 8 and 10 of the rows that name a
// folder.
inline constexpr SCommand kGoForward{Selector::kGoToFolder, 101, "MnForward", "Alt+Right"};
inline constexpr SCommand kGoEnclosing{Selector::kGoToFolder, 1, "MnEnclosing", "Alt+Up"};
// Its title key doesn't follow the Mn pattern of its neighbours. Keys are looked up as they stand,
// so changing one here without the string table would lose the title.
inline constexpr SCommand kGoRoot{Selector::kGoToFolder, 2, "CompCombo"};
inline constexpr SCommand kGoHome{Selector::kGoToFolder, 3, "MnHome", "Alt+Home"};
inline constexpr SCommand kGoApplications{Selector::kGoToFolder, 4, "MnApplications"};
inline constexpr SCommand kGoPictures{Selector::kGoToFolder, 5, "MnPictures"};
inline constexpr SCommand kGoDocuments{Selector::kGoToFolder, 6, "MnDocuments"};
inline constexpr SCommand kGoDesktop{Selector::kGoToFolder, 7, "MnDesktop"};
// Out of sequence: Downloads has tag 10, while 8 belongs to the row below it. No row of this
// selector uses 9.
inline constexpr SCommand kGoDownloads{Selector::kGoToFolder, 10, "MnDownloads"};
inline constexpr SCommand kGoToChosenFolder{Selector::kGoToFolder, 8, "MnGoToFolder", "Ctrl+L"};

// Commands
inline constexpr SCommand kRawCommand{Selector::kRawCommand, 0, "MnRawCommand"};
inline constexpr SCommand kCalcDirSize{Selector::kCalcDirSize, 0, "MnFolderSizes"};
// The three types each carry a check mark under one selector, so validation has to compare the
// item's tag, 1, 2 or 3, with the type in force to mark the right one.
inline constexpr SCommand kTypeAutomatic{Selector::kSetTransferType, 1, "StatCOMBI", "", kCheck};
inline constexpr SCommand kTypeBinary{Selector::kSetTransferType, 2, "StatBINAR", "", kCheck};
inline constexpr SCommand kTypeAscii{Selector::kSetTransferType, 3, "StatASCII", "", kCheck};
inline constexpr SCommand kAddToTM{Selector::kAddToTM, 0, "MnAddToQueue"};
inline constexpr SCommand kDownloadFileOrFolder{Selector::kDownloadFileOrFolder, 0, "MnDownloadHere"};
inline constexpr SCommand kAddObservedFolder{Selector::kAddObservedFolder, 0, "MnObserve"};
// The default folder's tags start at 2: 2 is the remote side and 3 the local one. A handler that
// took them for a zero-based index would choose wrongly.
inline constexpr SCommand kDefaultRemote{Selector::kDefaultFolder, 2, "MnDefRemote"};
inline constexpr SCommand kDefaultLocal{Selector::kDefaultFolder, 3, "MnDefLocal"};
// Tag 4 edits and tag 5, in the next row, makes a new file; both arrive under the same selector.
inline constexpr SCommand kEditWith{Selector::kBBEdit, 4, "EditWith0"};
inline constexpr SCommand kNewEditorFile{Selector::kBBEdit, 5, "MnNewBBFile"};
inline constexpr SCommand kViewFile{Selector::kViewFile, 0, "MnViewFile"};
inline constexpr SCommand kHexEdit{Selector::kHexEdit, 0, "MnHexEdit"};
inline constexpr SCommand kOpenInBrowser{Selector::kOpenInBrowser, 0, "MnOpenInBrowser"};
inline constexpr SCommand kSendMailWithLink{Selector::kSendMailWithLink, 0, "MnSendLink"};
inline constexpr SCommand kCreateDroplet{Selector::kCreateDroplet, 0, "MnDroplet"};
inline constexpr SCommand kMakeVF{Selector::kMakeVF, 0, "MnVirtualFolder"};

// Window
inline constexpr SCommand kShowTM{Selector::kShowTM, 0, "MnTransfers"};
inline constexpr SCommand kOpenObservedFolders{Selector::kOpenObservedFolders, 0, "MnObservedFolders"};
inline constexpr SCommand kShowBatch{Selector::kShowBatch, 0, "MnBatches"};
inline constexpr SCommand kShowAddrBook{Selector::kShowAddrBook, 0, "ABook"};
inline constexpr SCommand kShowHL{Selector::kShowHL, 0, "MnHistory"};
inline constexpr SCommand kRendezvous{Selector::kRendezvous, 0, "MnBonjour"};

// Help
inline constexpr SCommand kShowHelp{Selector::kShowHelp, 0, "MnHelpPage", "F1", kHidden};
// Like the other rows with kHidden, this item disappears when it is disabled, so a page that can't
// be opened leaves no greyed entry behind.
inline constexpr SCommand kShowManual{Selector::kShowManual, 0, "MnManual", "", kHidden};
inline constexpr SCommand kOpenHelpAnchor{Selector::kOpenHelpAnchor, 0, "MnQuickConnectHelp", "", kHidden};
inline constexpr SCommand kZEMBonline{Selector::kZEMBonline, 0, "MnWebsite", "", kHidden};
inline constexpr SCommand kAskForSupport{Selector::kAskForSupport, 0, "MnSupport", "", kHidden};
inline constexpr SCommand kReportBugs{Selector::kReportBugs, 0, "MnReportBug", "", kHidden};
// Plain, unlike the help pages above: when disabled, this item stays visible.
inline constexpr SCommand kWhatsNew{Selector::kWhatsNew, 0, "MnWhatsNew"};
inline constexpr SCommand kCheckForUpdate{Selector::kCheckForUpdate, 0, "MnCheckUpdate"};
// The only checkable command of this section; the others either do their work once or open
// something.
inline constexpr SCommand kSetHelper{Selector::kSetHelper, 0, "MnSetHelper", "", kCheck};
inline constexpr SCommand kShowAbout{Selector::kShowAbout, 0, "MnAbout"};
// clang-format on

} // namespace Command
