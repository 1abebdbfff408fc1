// The menu commands of a connection window that act on its selected pane.
#include "window/NWindowDocument.h"

#include "CommandTable.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "window/NMainToolbar.h"
#include "window/NTabs.h"

namespace {

// The list view of the pane, when the pane is the selected tab of a side.
NTypeHeadOutline* ListOf(WndController* window, NFileBrowser* pane)
{
    // Both tab strips are searched, but only their selected tabs count. A pane hidden behind
    // another tab yields null, and the clipboard and rename commands then do nothing.
    for (NTabs* tabs : {window->iLTab(), window->iRTab()})
        if (NBrowserView* view = tabs->SelectedTab(); view && view->FBrowser() == pane && view->Browser())
            return view->Browser();
    return nullptr;
}

} // namespace

void NWindowDocument::ClipboardCommand(std::string_view action)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NTypeHeadOutline* list = pane ? ListOf(iWindow, pane) : nullptr;
    if (!list) return;
    // An action that matches none of the three selectors has no effect.
    if (action == Selector::kCut)
        list->Cut();
    else if (action == Selector::kCopy)
        list->Copy(false);
    else if (action == Selector::kPaste)
        list->Paste();
}

void NWindowDocument::DeleteSelection()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    if (!pane || !pane->Delegate()) return;
    SPromisedRows rows;
    // Rows that are gone or carry no entry are skipped. If none remains, the delegate is not
    // called at all.
    for (int64_t index : pane->SelectedRowIndexes())
        if (NFileBrowserRow* row = pane->RowAtIndex(index); row && row->iItemID())
            rows.push_back({row->RelativePath(), *row->iItemID()});
    if (!rows.empty()) pane->Delegate()->DeleteRows(pane, rows);
}

void NWindowDocument::RenameSelection()
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NTypeHeadOutline* list = pane ? ListOf(iWindow, pane) : nullptr;
    if (!list) return;
    list->setFocus();
    list->RenameSelected();
}

void NWindowDocument::StopSelectedPane(bool disconnect)
{
    NFileBrowser* pane = iWindow ? iWindow->SelectedBrowser() : nullptr;
    NPaneDelegate* document = iWindow ? iWindow->Document() : nullptr;
    if (!document) return;
    if (disconnect) {
        // The selected pane when it is remote, else the remote one of the two sides.
        if (!pane || pane->Type() != BT_REMOTE) pane = nullptr;
        // Side 1 is asked first and the !pane test keeps the first match. With no remote pane
        // selected and both sides remote, side 1 is the one disconnected.
        for (int side : {1, 2})
            if (NFileBrowser* other = iWindow->ActiveBrowser(side);
                !pane && other && other->Type() == BT_REMOTE)
                pane = other;
        if (pane) document->DisconnectFtp(pane);
        // Disconnecting ends here even when no remote pane was found, so it never turns into a
        // stop.
        return;
    }
    // Unlike the disconnect, a stop goes to the selected pane whatever its type, and does not look
    // at the other side.
    if (pane) document->StopFtp(pane);
}

void NWindowDocument::ToggleSynchroBrowsing()
{
    NPaneDelegate* document = iWindow ? iWindow->Document() : nullptr;
    if (!document) return;
    document->SetSynchroBrowsing(!document->SynchroBrowsing());
    // The refresh follows the change, so whatever the toolbar draws from this state is current.
    if (iWindow->Toolbar()) iWindow->Toolbar()->RefreshToolbar();
}
