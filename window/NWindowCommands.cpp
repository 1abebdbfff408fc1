#include "NWindowCommands.h"

#include <utility>

#include "NWindowDocument.h"
#include "browser/NFileBrowser.h"
#include "window/WndController.h"

#include <QGuiApplication>

namespace {

// Set while a command runs from a pane's context menu: the commands that
// act on rows take the rows the menu was opened on.
bool gContextMenu = false;

struct SCommand {
    std::string_view action;
    WindowCommand command;
};

// One row per action.
const SCommand kCommands[] = {
    {"ShowTrace:", [](NWindowDocument& w, int) { w.ShowTrace(nullptr); }},
    {"SelectItems:", [](NWindowDocument& w, int tag) { w.SelectItems(tag); }},
    {"DeleteItem:", [](NWindowDocument& w, int) { w.DeleteSelection(); }},
    {"cut:", [](NWindowDocument& w, int) { w.ClipboardCommand("cut:"); }},
    {"copy:", [](NWindowDocument& w, int) { w.ClipboardCommand("copy:"); }},
    {"paste:", [](NWindowDocument& w, int) { w.ClipboardCommand("paste:"); }},
    {"Pack:", [](NWindowDocument& w, int) { w.Pack(gContextMenu); }},
    {"Unpack:", [](NWindowDocument& w, int) { w.Unpack(); }},
    {"RenameItem:", [](NWindowDocument& w, int) { w.RenameSelection(); }},
    {"RefreshDouble:",
     [](NWindowDocument& w, int tag) {
         if (w.WC()) w.WC()->RefreshDouble(tag);
     }},
    {"StopFtp:", [](NWindowDocument& w, int) { w.StopSelectedPane(false); }},
    {"DisconnectFtp:", [](NWindowDocument& w, int) { w.StopSelectedPane(true); }},
    {"SynchroBrowse:", [](NWindowDocument& w, int) { w.ToggleSynchroBrowsing(); }},
    {"ShowFileListing:", [](NWindowDocument& w, int) { w.ShowFileListing(); }},
    {"CalcDirSize:", [](NWindowDocument& w, int) { w.CalcDirSize(gContextMenu); }},
    {"GetInfo:", [](NWindowDocument& w, int) { w.GetInfo(gContextMenu); }},
    {"FindFile:", [](NWindowDocument& w, int) { w.FindFile(); }},
    {"BBEdit:", [](NWindowDocument& w, int tag) { w.EditFiles(tag, false, gContextMenu); }},
    {"HexEdit:", [](NWindowDocument& w, int) { w.EditFiles(0, true, gContextMenu); }},
    {"ViewFile:", [](NWindowDocument& w, int) { w.ViewFiles(gContextMenu); }},
    {"CompareFiles:", [](NWindowDocument& w, int) { w.CompareFiles(); }},
    {"ShowInFinder:", [](NWindowDocument& w, int) { w.ShowInFinder(gContextMenu); }},
    {"Encrypt:", [](NWindowDocument& w, int) { w.Encrypt(gContextMenu); }},
    {"DefaultFolder:", [](NWindowDocument& w, int tag) { w.DefaultFolder(tag); }},
    {"TogglePreview:", [](NWindowDocument& w, int tag) { w.TogglePreview(tag); }},
    {"NewFolder:", [](NWindowDocument& w, int) { w.NewFolder(); }},
    {"ShowTM:", [](NWindowDocument& w, int) { w.ShowTM(); }},
    {"ShowBatch:", [](NWindowDocument& w, int) { w.ShowBatch(); }},
    {"AddObservedFolder:", [](NWindowDocument& w, int) { w.AddObservedFolder(gContextMenu); }},
    {"AddToTM:", [](NWindowDocument& w, int) { w.AddToTM(gContextMenu); }},
    {"ShowBothSides:",
     [](NWindowDocument& w, int) {
         if (w.WC()) w.WC()->ShowBothSides();
     }},
    {"CloseTab", [](NWindowDocument& w, int) { w.CloseTab(); }},
    {"NewTab:", [](NWindowDocument& w, int) { w.NewTab(); }},
    {"GoToFolder:", [](NWindowDocument& w, int tag) { w.GoToFolder(tag); }},
    {"RawCommand:", [](NWindowDocument& w, int) { w.RawCommand(); }},
    {"OpenInBrowser:",
     [](NWindowDocument& w, int) {
         if (NFileBrowser* pane = w.WC() ? w.WC()->SelectedBrowser() : nullptr)
             pane->OpenInBrowser(gContextMenu);
     }},
    {"OpenWithApplication:",
     [](NWindowDocument& w, int) {
         if (NFileBrowser* pane = w.WC() ? w.WC()->SelectedBrowser() : nullptr)
             pane->OpenWithApplication(QString(), pane->ChosenRows(gContextMenu));
     }},
    {"CreateDroplet:", [](NWindowDocument& w, int) { w.CreateDroplet(gContextMenu); }},
    {"MakeVF:", [](NWindowDocument& w, int) { w.MakeVF(); }},
    {"CopyPath:",
     [](NWindowDocument& w, int tag) {
         w.CopyPath(tag, (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0);
     }},
    {"UpDownCopy:", [](NWindowDocument& w, int) { w.UpDownCopy(); }},
    {"UploadItems", [](NWindowDocument& w, int) { w.UploadItems(); }},
    {"UploadDownload:", [](NWindowDocument& w, int) { w.UploadDownload(gContextMenu); }},
    {"DownloadFileOrFolder:", [](NWindowDocument& w, int) { w.DownloadFileOrFolder(gContextMenu); }},
    {"OpenFile:", [](NWindowDocument& w, int) { w.OpenFile(gContextMenu); }},
    {"SendMailWithLink:", [](NWindowDocument& w, int) { w.SendMailWithLink(); }},
    {"DuplicateBrowser:", [](NWindowDocument& w, int) { w.DuplicateBrowser(); }},
    {"MakeDuplicate:", [](NWindowDocument& w, int) { w.MakeDuplicate(gContextMenu); }},
    {"MakeAlias:", [](NWindowDocument& w, int) { w.MakeAlias(gContextMenu); }},
};

} // namespace

WindowCommand FindWindowCommand(std::string_view action)
{
    for (const SCommand& c : kCommands)
        if (c.action == action) return c.command;
    return nullptr;
}

bool PerformWindowCommand(NWindowDocument& window, std::string_view action, int tag, bool contextMenu)
{
    WindowCommand command = FindWindowCommand(action);
    if (!command) return false;
    const bool outer = std::exchange(gContextMenu, contextMenu);
    command(window, tag);
    gContextMenu = outer;
    return true;
}
