// The panes' shared context menu on a pane of the window.
#include <QAction>
#include <QMenu>
#include <QPointer>

#include "MenuValidation.h"
#include "browser/NFileBrowser.h"
#include "browser/NOpenWithMenu.h"
#include "browser/NTypeHeadOutline.h"
#include "window/NCtxMenu.h"
#include "window/NWindowCommands.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"

// The menu is shared by the window's panes, so it is set up anew at each opening: prepared for the
// pane's type, validated, then given its two submenus for the clicked rows.
QMenu* NWindowDocument::PrepareContextMenu(NFileBrowser* pane)
{
    if (!iWindow || !pane) return nullptr;
    // The clicked pane becomes the window's selected pane: the commands run on it.
    iWindow->BecomeFirstResponder(pane);
    NCtxMenu* menu = iWindow->CtxMenu();
    menu->Prepare(pane->Type());
    const bool hasRows = pane->Browser() && !pane->Browser()->IndexesToProcessForContextMenu().empty();
    menu->Validate(ContextMenuFacts(pane), hasRows);
    NOpenWithMenu::FillOpenWith(menu->OpenWithMenu(), pane, pane->ContextRows());
    NOpenWithMenu::FillShare(menu->ShareMenu(), pane, pane->ContextRows());
    return menu->Menu();
}

void NWindowDocument::RunContextItem(QAction* item)
{
    // An item that carries a submenu is no command itself.
    if (!item || !item->isEnabled() || item->menu()) return;
    PerformWindowCommand(*this, NCtxMenu::ActionOf(item), NCtxMenu::TagOf(item), true);
}

void NWindowDocument::ShowContextMenu(NFileBrowser* pane, const QPoint& globalPos)
{
    QMenu* menu = PrepareContextMenu(pane);
    if (!menu) return;
    // The menu's exec runs an event loop in which the window may close. This local guarded pointer
    // turns null then, and it can be tested without touching a member of the document.
    QPointer<WndController> window = iWindow;
    QAction* chosen = menu->exec(globalPos);
    if (window && chosen) RunContextItem(chosen);
}
