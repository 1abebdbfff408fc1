// Copy Path and Copy URL: the links of the chosen rows of a pane go to the
// clipboard as text, and a single row's link as a URL too. Links a cloud
// service makes arrive later: they go to the clipboard the same way, then
// into a mail, the share menu that waits for them, or a short notice.
#include "window/NWindowDocument.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ProtocolTable.h"
#include "browser/NFileBrowser.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "window/NMainToolbar.h"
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
        side != nullptr && CapabilitiesOf(side->iConnectInfo.iProtocol).webLink == EWebLink::FromInfo)
        side->iNeedRefresh = false;
    if (!text || text->isEmpty()) return;
    auto* data = new QMimeData;
    data->setText(*text);
    if (url.isValid()) data->setUrls({url});
    QGuiApplication::clipboard()->setMimeData(data);
}

void NWindowDocument::CloudLinksReady(const QString& links, bool mail)
{
    const QStringList lines = links.split('\n', Qt::SkipEmptyParts);
    if (!lines.isEmpty()) {
        auto* data = new QMimeData;
        data->setText(links);
        if (lines.size() == 1) data->setUrls({QUrl::fromEncoded(lines.front().toUtf8())});
        QGuiApplication::clipboard()->setMimeData(data);
    }
    NMainToolbar* toolbar = iWindow ? iWindow->Toolbar() : nullptr;
    if (mail) {
        if (lines.isEmpty()) return;
        const QUrl message = MailUrlWithBody(links);
        if (sOpenUrl)
            sOpenUrl(message);
        else
            QDesktopServices::openUrl(message);
    } else if (toolbar != nullptr && toolbar->iWaitingForShare) {
        if (!lines.isEmpty())
            QTimer::singleShot(0, toolbar, [toolbar, links] { toolbar->ShowShareMenu(links); });
    } else if (iWindow) {
        iWindow->ShowPopupMsg("itemLinksCopied");
    }
    if (toolbar != nullptr) {
        toolbar->iWaitingForShare = false;
        toolbar->RefreshToolbar();
    }
}
