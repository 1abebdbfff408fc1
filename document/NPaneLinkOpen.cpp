// The document's answers to a pane's open-with submenu.
#include "NDocument.h"
#include "NFileBrowserPane.h"

bool NPaneLink::DetermineOpenFile(NFileBrowser* brws, const std::vector<NFileBrowserRow*>& rows)
{
    NFileBrowserPane* pane = Bind(brws);
    return pane != nullptr && iDocument.DetermineOpenFile(pane, ItemsOfRows(rows));
}

void NPaneLink::OpenFile(NFileBrowser* brws, const std::vector<NFileBrowserRow*>& rows)
{
    // A remote file is fetched first; until opening after the download is
    // here, it is downloaded as a double click does.
    if (NFileBrowserPane* pane = Bind(brws)) iDocument.DownloadSelectedItems(pane, ItemsOfRows(rows), false);
}

std::string NPaneLink::LinksOfSelectedItems(NFileBrowser* brws, bool http, bool userpass, bool ctx)
{
    NFileBrowserPane* pane = Bind(brws);
    if (pane == nullptr) return {};
    const std::optional<QString> links = iDocument.GetLinksOfSelectedItemsAsHTTP(
        http, nullptr, userpass, pane, ItemsOfRows(brws->ChosenRows(ctx)));
    return links ? links->toStdString() : std::string();
}
