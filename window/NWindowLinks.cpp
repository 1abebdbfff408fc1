// Copy Path and Copy URL: the links of the chosen rows of a pane go to the
// clipboard as text, and a single row's link as a URL too.
#include "window/NWindowDocument.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "EServerProtocol.h"
#include "browser/NFileBrowser.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "window/WndController.h"

std::optional<QString> NWindowDocument::LinksOfChosenItems(bool http, QUrl* url, bool user,
                                                           NFileBrowser* pane, bool contextMenu)
{
    if (pane == nullptr && iWindow) pane = iWindow->SelectedBrowser();
    NFileBrowserPane* side = Bind(pane);
    if (side == nullptr) return std::nullopt;
    return iDocument->GetLinksOfSelectedItemsAsHTTP(http, url, user, side,
                                                    NPaneLink::ItemsOfRows(pane->ChosenRows(contextMenu)));
}

void NWindowDocument::CopyPath(int tag, bool option, NFileBrowser* sender)
{
    QUrl url;
    const std::optional<QString> text =
        LinksOfChosenItems(sender == nullptr && tag > 0, &url, option, sender, tag == 19);
    NFileBrowser* pane = sender != nullptr ? sender : (iWindow ? iWindow->SelectedBrowser() : nullptr);
    if (NFileBrowserPane* side = Bind(pane);
        side != nullptr && side->iConnectInfo.iProtocol == PROTOCOL_GDRIVE)
        side->iNeedRefresh = false;
    if (!text || text->isEmpty()) return;
    auto* data = new QMimeData;
    data->setText(*text);
    if (url.isValid()) data->setUrls({url});
    QGuiApplication::clipboard()->setMimeData(data);
}
