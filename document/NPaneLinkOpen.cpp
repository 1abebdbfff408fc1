// The document's answers to a pane's open-with submenu.
#include "NDocument.h"
#include "ECommands.h"
#include "NFileBrowserPane.h"

// An unbound view answers false before the document is asked.
bool NPaneLink::DetermineOpenFile(NFileBrowser* brws, const std::vector<NFileBrowserRow*>& rows)
{
    NFileBrowserPane* pane = Bind(brws);
    return pane != nullptr && iDocument.DetermineOpenFile(pane, ItemsOfRows(rows));
}

void NPaneLink::OpenFile(NFileBrowser* brws, const std::vector<NFileBrowserRow*>& rows)
{
    // A remote file is fetched to a private copy first, then opened with its
    // application.
    NFileBrowserPane* pane = Bind(brws);
    if (pane == nullptr) return;
    // A pane that isn't remote leaves here, before iActionAfterBBE is touched.
    if (pane->Type() != BT_REMOTE) {
        iDocument.DownloadSelectedItems(pane, ItemsOfRows(rows), false);
        return;
    }
    // Set before the call so that the mark is already in place when the fetch starts.
    pane->iActionAfterBBE = 2;
    iDocument.EditWithBBEdit(pane, false, ItemsOfRows(rows));
    // If no fetch to open is under way after the call, the mark is cleared, or a later fetch could
    // inherit it.
    if (pane->iAsyncCommand != WENX_CMD_GET_TO_OPEN) pane->iActionAfterBBE = 0;
}

void NPaneLink::EditWithBBEdit(int32_t /*mode*/, NFileBrowser* brws)
{
    NFileBrowserPane* pane = Bind(brws);
    if (pane == nullptr) return;
    // The action comes from the view's own field; the mode argument is ignored.
    pane->iActionAfterBBE = brws->iActionAfterBBE;
    iDocument.EditWithBBEdit(pane, false, ItemsOfRows(brws->ChosenRows(false)));
    if (pane->iAsyncCommand != WENX_CMD_GET_TO_OPEN) pane->iActionAfterBBE = 0;
}

std::string NPaneLink::LinksOfSelectedItems(NFileBrowser* brws, bool http, bool userpass, bool ctx)
{
    NFileBrowserPane* pane = Bind(brws);
    if (pane == nullptr) return {};
    const std::optional<QString> links = iDocument.GetLinksOfSelectedItemsAsHTTP(
        http, nullptr, userpass, pane, ItemsOfRows(brws->ChosenRows(ctx)));
    // No links and no pane both come back as an empty string.
    return links ? links->toStdString() : std::string();
}
