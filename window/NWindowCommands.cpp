#include "NWindowCommands.h"

#include "NWindowDocument.h"
#include "browser/NFileBrowser.h"
#include "window/WndController.h"

#include <QGuiApplication>

namespace {

struct SCommand {
    std::string_view action;
    WindowCommand command;
};

// One row per action.
const SCommand kCommands[] = {
    {"ShowTrace:", [](NWindowDocument& w, int) { w.ShowTrace(nullptr); }},
    {"SelectItems:", [](NWindowDocument& w, int tag) { w.SelectItems(tag); }},
    {"DeleteItem:", [](NWindowDocument& w, int) { w.DeleteSelection(); }},
    {"RenameItem:", [](NWindowDocument& w, int) { w.RenameSelection(); }},
    {"RefreshDouble:",
     [](NWindowDocument& w, int tag) {
         if (w.WC()) w.WC()->RefreshDouble(tag);
     }},
    {"StopFtp:", [](NWindowDocument& w, int) { w.StopSelectedPane(false); }},
    {"DisconnectFtp:", [](NWindowDocument& w, int) { w.StopSelectedPane(true); }},
    {"SynchroBrowse:", [](NWindowDocument& w, int) { w.ToggleSynchroBrowsing(); }},
    {"ShowFileListing:", [](NWindowDocument& w, int) { w.ShowFileListing(); }},
    {"CalcDirSize:", [](NWindowDocument& w, int) { w.CalcDirSize(); }},
    {"ShowInFinder:", [](NWindowDocument& w, int) { w.ShowInFinder(); }},
    {"DefaultFolder:", [](NWindowDocument& w, int tag) { w.DefaultFolder(tag); }},
    {"TogglePreview:", [](NWindowDocument& w, int tag) { w.TogglePreview(tag); }},
    {"NewFolder:", [](NWindowDocument& w, int) { w.NewFolder(); }},
    {"ShowTM:", [](NWindowDocument& w, int) { w.ShowTM(); }},
    {"ShowBatch:", [](NWindowDocument& w, int) { w.ShowBatch(); }},
    {"CloseTab", [](NWindowDocument& w, int) { w.CloseTab(); }},
    {"NewTab:", [](NWindowDocument& w, int) { w.NewTab(); }},
    {"GoToFolder:", [](NWindowDocument& w, int tag) { w.GoToFolder(tag); }},
    {"RawCommand:", [](NWindowDocument& w, int) { w.RawCommand(); }},
    {"OpenInBrowser:",
     [](NWindowDocument& w, int) {
         if (NFileBrowser* pane = w.WC() ? w.WC()->SelectedBrowser() : nullptr) pane->OpenInBrowser(false);
     }},
    {"CopyPath:",
     [](NWindowDocument& w, int tag) {
         w.CopyPath(tag, (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0);
     }},
};

} // namespace

WindowCommand FindWindowCommand(std::string_view action)
{
    for (const SCommand& c : kCommands)
        if (c.action == action) return c.command;
    return nullptr;
}

bool PerformWindowCommand(NWindowDocument& window, std::string_view action, int tag)
{
    WindowCommand command = FindWindowCommand(action);
    if (!command) return false;
    command(window, tag);
    return true;
}
