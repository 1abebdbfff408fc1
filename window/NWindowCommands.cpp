/*
 * Turns action names into calls on a connection window through one static table of small
 * functions. A lookup compares the name with the table's rows, and PerformWindowCommand runs the
 * function it finds with the window and the item's tag. The function type has no room for a third
 * argument, so whether the item came from a pane's context menu travels in a file-wide flag, set
 * just before the call and put back after it. A function fetched with FindWindowCommand and called
 * directly therefore sees whatever the flag holds at that moment.
 */
#include "NWindowCommands.h"

#include <utility>

#include "CommandTable.h"
#include "NWindowDocument.h"
#include "browser/NFileBrowser.h"
#include "window/WndController.h"

#include <QGuiApplication>

namespace {

// Set while a command runs from a pane's context menu: the commands that
// act on rows take the rows the menu was opened on.
bool gContextMenu = false;

// A lambda stored here must capture nothing, since only such a lambda converts to the plain
// function pointer of WindowCommand. The action is a view, so the characters it refers to have to
// live as long as the table.
struct SWindowCommand {
    std::string_view action;
    WindowCommand command;
};

// One row per action.
const SWindowCommand kCommands[] = {
    {Selector::kShowTrace, [](NWindowDocument& w, int) { w.ShowTrace(nullptr); }},
    {Selector::kSelectItems, [](NWindowDocument& w, int tag) { w.SelectItems(tag); }},
    {Selector::kDeleteItem, [](NWindowDocument& w, int) { w.DeleteSelection(); }},
    {Selector::kCut, [](NWindowDocument& w, int) { w.ClipboardCommand(Selector::kCut); }},
    {Selector::kCopy, [](NWindowDocument& w, int) { w.ClipboardCommand(Selector::kCopy); }},
    {Selector::kPaste, [](NWindowDocument& w, int) { w.ClipboardCommand(Selector::kPaste); }},
    {Selector::kPack, [](NWindowDocument& w, int) { w.Pack(gContextMenu); }},
    {Selector::kUnpack, [](NWindowDocument& w, int) { w.Unpack(); }},
    {Selector::kRenameItem, [](NWindowDocument& w, int) { w.RenameSelection(); }},
    {Selector::kRefreshDouble,
     [](NWindowDocument& w, int tag) {
         // Without a window controller this does nothing, yet PerformWindowCommand still returns
         // true: its result tells only that the action has an entry.
         if (w.WC()) w.WC()->RefreshDouble(tag);
     }},
    {Selector::kStopFtp, [](NWindowDocument& w, int) { w.StopSelectedPane(false); }},
    {Selector::kDisconnectFtp, [](NWindowDocument& w, int) { w.StopSelectedPane(true); }},
    {Selector::kSynchroBrowse, [](NWindowDocument& w, int) { w.ToggleSynchroBrowsing(); }},
    {Selector::kShowFileListing, [](NWindowDocument& w, int) { w.ShowFileListing(); }},
    {Selector::kCalcDirSize, [](NWindowDocument& w, int) { w.CalcDirSize(gContextMenu); }},
    {Selector::kGetInfo, [](NWindowDocument& w, int) { w.GetInfo(gContextMenu); }},
    {Selector::kFindFile, [](NWindowDocument& w, int) { w.FindFile(); }},
    {Selector::kBBEdit, [](NWindowDocument& w, int tag) { w.EditFiles(tag, false, gContextMenu); }},
    {Selector::kHexEdit, [](NWindowDocument& w, int) { w.EditFiles(0, true, gContextMenu); }},
    {Selector::kViewFile, [](NWindowDocument& w, int) { w.ViewFiles(gContextMenu); }},
    {Selector::kCompareFiles, [](NWindowDocument& w, int) { w.CompareFiles(); }},
    {Selector::kShowInFinder, [](NWindowDocument& w, int) { w.ShowInFinder(gContextMenu); }},
    {Selector::kEncrypt, [](NWindowDocument& w, int) { w.Encrypt(gContextMenu); }},
    {Selector::kDefaultFolder, [](NWindowDocument& w, int tag) { w.DefaultFolder(tag); }},
    {Selector::kTogglePreview, [](NWindowDocument& w, int tag) { w.TogglePreview(tag); }},
    {Selector::kNewFolder, [](NWindowDocument& w, int) { w.NewFolder(); }},
    {Selector::kShowTM, [](NWindowDocument& w, int) { w.ShowTM(); }},
    {Selector::kShowBatch, [](NWindowDocument& w, int) { w.ShowBatch(); }},
    {Selector::kAddObservedFolder, [](NWindowDocument& w, int) { w.AddObservedFolder(gContextMenu); }},
    {Selector::kAddToTM, [](NWindowDocument& w, int) { w.AddToTM(gContextMenu); }},
    {Selector::kShowBothSides,
     [](NWindowDocument& w, int) {
         if (w.WC()) w.WC()->ShowBothSides();
     }},
    {Selector::kCloseTab, [](NWindowDocument& w, int) { w.CloseTab(); }},
    {Selector::kNewTab, [](NWindowDocument& w, int) { w.NewTab(); }},
    {Selector::kGoToFolder, [](NWindowDocument& w, int tag) { w.GoToFolder(tag); }},
    {Selector::kRawCommand, [](NWindowDocument& w, int) { w.RawCommand(); }},
    {Selector::kOpenInBrowser,
     [](NWindowDocument& w, int) {
         // The condition covers both a missing controller and a window with no selected pane; in
         // either case the command ends quietly.
         if (NFileBrowser* pane = w.WC() ? w.WC()->SelectedBrowser() : nullptr)
             pane->OpenInBrowser(gContextMenu);
     }},
    {Selector::kOpenWithApplication,
     [](NWindowDocument& w, int) {
         // The flag is resolved to rows here, while OpenInBrowser above takes the flag itself.
         if (NFileBrowser* pane = w.WC() ? w.WC()->SelectedBrowser() : nullptr)
             pane->OpenWithApplication(QString(), pane->ChosenRows(gContextMenu));
     }},
    {Selector::kCreateDroplet, [](NWindowDocument& w, int) { w.CreateDroplet(gContextMenu); }},
    {Selector::kMakeVF, [](NWindowDocument& w, int) { w.MakeVF(); }},
    {Selector::kCopyPath,
     [](NWindowDocument& w, int tag) {
         // The Alt key is read when the command runs, not when its menu opened, so holding it
         // while choosing the item is what counts.
         w.CopyPath(tag, (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0);
     }},
    {Selector::kUpDownCopy, [](NWindowDocument& w, int) { w.UpDownCopy(); }},
    {Selector::kUploadItems, [](NWindowDocument& w, int) { w.UploadItems(); }},
    {Selector::kUploadDownload, [](NWindowDocument& w, int) { w.UploadDownload(gContextMenu); }},
    {Selector::kDownloadFileOrFolder, [](NWindowDocument& w, int) { w.DownloadFileOrFolder(gContextMenu); }},
    {Selector::kOpenFile, [](NWindowDocument& w, int) { w.OpenFile(gContextMenu); }},
    {Selector::kSendMailWithLink, [](NWindowDocument& w, int) { w.SendMailWithLink(); }},
    {Selector::kDuplicateBrowser, [](NWindowDocument& w, int) { w.DuplicateBrowser(); }},
    {Selector::kMakeDuplicate, [](NWindowDocument& w, int) { w.MakeDuplicate(gContextMenu); }},
    {Selector::kMakeAlias, [](NWindowDocument& w, int) { w.MakeAlias(gContextMenu); }},
};

} // namespace

// The names are compared character by character, the colon included, and the first match wins: a
// second row for the same action would never be reached.
WindowCommand FindWindowCommand(std::string_view action)
{
    for (const SWindowCommand& c : kCommands)
        if (c.action == action) return c.command;
    return nullptr;
}

bool PerformWindowCommand(NWindowDocument& window, std::string_view action, int tag, bool contextMenu)
{
    WindowCommand command = FindWindowCommand(action);
    if (!command) return false;
    // The former value is kept instead of assuming false, because a command may run an event loop
    // of its own in which another command is performed. If a context menu's command (true) leads
    // to a menu bar command (false), the inner call puts true back before the outer command goes
    // on.
    const bool outer = std::exchange(gContextMenu, contextMenu);
    command(window, tag);
    gContextMenu = outer;
    return true;
}
