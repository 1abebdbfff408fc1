// The choice of the window and pane for a new connection or a local folder.
#include "window/NWindowDocument.h"

#include <QFileInfo>

#include "MyDocumentController.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "platform/ui/PWindowPlace.h"
#include "window/NTabs.h"
#include "window/WndController.h"

// While this is true, MakeConnection passes over the existing windows and creates a new one.
bool gScriptRequest = false;

namespace {

// The connection windows, front to back.
std::vector<NWindowDocument*> Windows()
{
    // Documents without a window controller are left out, so callers can use WC() without testing
    // it.
    std::vector<NWindowDocument*> windows;
    for (MyDocument* document : MyDocumentController::Shared().documents())
        if (auto* window = dynamic_cast<NWindowDocument*>(document); window && window->WC())
            windows.push_back(window);
    return windows;
}

NWindowDocument* NewWindow()
{
    auto* window = dynamic_cast<NWindowDocument*>(MyDocumentController::Shared().newDocument());
    // Cleared even when no window could be made, so one request affects one attempt and later
    // connections can reuse windows again.
    gScriptRequest = false;
    return window != nullptr && window->WC() != nullptr ? window : nullptr;
}

} // namespace

// Looks through both tab strips of each window, so a pane in a tab that is not selected is found
// too.
NWindowDocument* NWindowDocument::WindowOf(const NFileBrowser* pane)
{
    if (pane == nullptr) return nullptr;
    for (NWindowDocument* window : Windows())
        for (NTabs* tabs : {window->WC()->iLTab(), window->WC()->iRTab()})
            if (tabs->IndexOfBrowser(pane) >= 0) return window;
    return nullptr;
}

NDocumentPane* NWindowDocument::DocumentPaneOf(NFileBrowser* pane)
{
    return pane != nullptr ? Bind(pane) : nullptr;
}

NFileBrowser* NWindowDocument::PaneForConnection()
{
    if (!iWindow) return nullptr;
    // The document's own choice counts only if its view sits in this window; otherwise the
    // selected tab of the left strip is used.
    if (auto* side = dynamic_cast<NFileBrowserPane*>(iDocument->GetBrowserForConnectFromAB()))
        if (WindowOf(side->View()) == this) return side->View();
    NBrowserView* shown = iWindow->iLTab()->SelectedTab();
    return shown != nullptr ? shown->FBrowser() : nullptr;
}

bool NWindowDocument::AllowNewConnection(NFileBrowser* pane)
{
    NFileBrowser* chosen = pane != nullptr ? pane : PaneForConnection();
    // A pane locked for local use is refused before the document is asked.
    if (chosen == nullptr || chosen->LockedForLocal()) return false;
    return iDocument->AllowNewConnection(Bind(chosen));
}

// Tries three places in order: a pane that allows a new connection, a new tab in an existing
// window, then a new window. createNew skips only the first, so with a window open it gives a new
// tab, not a new window. Returns the pane used, or null.
NFileBrowser* NWindowDocument::MakeConnection(const CServerInfo* server, const QString& path, bool folder,
                                              bool createNew, NFileBrowser* pane)
{
    NWindowDocument* target = nullptr;
    NFileBrowser* brws = pane;
    bool newTab = false;
    // A script waiting for its window always gets a new one.
    if (!createNew && !gScriptRequest) {
        // A window with a local, idle pane takes it; a given pane only in its own window.
        NWindowDocument* owner = WindowOf(pane);
        for (NWindowDocument* window : Windows()) {
            if ((pane == nullptr || window == owner) && window->AllowNewConnection(pane)) {
                target = window;
                break;
            }
        }
        if (target != nullptr && brws == nullptr) brws = target->PaneForConnection();
    }
    if (target == nullptr && !gScriptRequest) {
        const std::vector<NWindowDocument*> windows = Windows();
        // A given pane leads to its own window, otherwise the front one is taken. If no window or
        // pane is found, newTab stays false and target is reset, which leads to a new window.
        target = pane != nullptr ? WindowOf(pane) : windows.empty() ? nullptr : windows.front();
        if (target != nullptr && brws == nullptr) brws = target->PaneForConnection();
        newTab = target != nullptr && brws != nullptr;
        if (!newTab) target = nullptr;
    }
    if (target == nullptr) {
        target = NewWindow();
        if (target == nullptr) return nullptr;
        // Replaces any pane the caller gave, since that one does not belong to the new window.
        brws = target->PaneForConnection();
    }
    if (newTab) {
        // The tab joins the strip that holds the pane found above. If AddTab returns null, that
        // pane itself is used.
        auto* strip = static_cast<NTabs*>(brws->iTabs);
        NFileBrowser* added =
            server != nullptr
                ? strip->AddTab(NFileBrowser::ServerTitle(*server), false, std::nullopt)
                : strip->AddTab(path, true,
                                path.isEmpty() ? std::nullopt : std::optional(path.toStdString()));
        if (added != nullptr) brws = added;
    }
    if (brws == nullptr) return nullptr;
    PWindowPlace::BringForward(target->WC());
    if (server != nullptr)
        target->ConnectPane(brws, *server, path, folder);
    else
        target->ShowLocalPath(brws, path, folder);
    return brws;
}

NWindowDocument* NWindowDocument::MakeConnection(const CServerInfo& server, bool createNew)
{
    // A null pane from the other overload becomes a null window, because WindowOf accepts null.
    return WindowOf(MakeConnection(&server, QString(), false, createNew, nullptr));
}

void NWindowDocument::ShowLocalPath(NFileBrowser* pane, const QString& path, bool folder)
{
    // An empty path leaves the pane as it is, so MakeConnection without server or path only brings
    // the window forward.
    if (!iWindow || pane == nullptr || path.isEmpty()) return;
    const QFileInfo item(path);
    NFileBrowserPane* side = Bind(pane);
    side->SetType(BT_LOCAL);
    // For a file, its parent folder is listed and its name passed along: "/home/a/x.txt" gives
    // "/home/a" and "x.txt".
    if (folder)
        iDocument->FillFileListFromDir(side, item.absoluteFilePath());
    else
        iDocument->FillFileListFromDir(side, item.absolutePath(), item.fileName());
}
