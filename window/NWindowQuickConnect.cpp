// Quick connect lands in the pane shown on the right of the window. A pane
// with an open session is never replaced without asking: the person opens
// the connection in a new tab of the same strip (the session stays as it
// is, whatever becomes of the new connection), replaces the session, or
// cancels and keeps it.
#include <QPointer>

#include "CServerInfo.h"
#include "Localization.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "services/NQuestion.h"
#include "window/NTabs.h"
#include "window/NWindowDocument.h"

using xstring::Text;

void NWindowDocument::QuickConnect(const CServerInfo& server, bool newTab)
{
    if (!iWindow) return;
    NTabs* strip = iWindow->iLTab();
    NFileBrowser* pane = strip->SelectedTab() ? strip->SelectedTab()->FBrowser() : nullptr;
    if (!pane) return;
    if (newTab) {
        ConnectInNewTab(strip, server);
        return;
    }
    if (pane->Type() != BT_REMOTE) {
        ConnectPane(pane, server);
        return;
    }
    const std::string open = pane->ConnectInfo() ? Text(pane->ConnectInfo()->iAddr) : std::string();
    const std::string text = NQuestion::FormatMessageNS("QCOpenSession", open) + "\n" +
                             PLocalization::LookupUTF8("QCOpenSession2");
    QPointer<WndController> window(iWindow);
    QPointer<NFileBrowser> target(pane);
    NQuestion::ShowSheet(
        text, kQYes | kQNo | kQCancel, kIconQuestion, iWindow,
        [this, window, target, server](int code) {
            if (!window) return;
            if (code == 1)
                ConnectInNewTab(window->iLTab(), server);
            else if (code == 8 && target)
                ConnectPane(target, server);
        },
        "QCNewTab", "QCReplace");
}

void NWindowDocument::QuickConnectFront(const CServerInfo& server, bool newTab)
{
    if (NWindowDocument* front = FrontWindow())
        front->QuickConnect(server, newTab);
    else
        MakeConnection(server, true);
}

void NWindowDocument::ConnectInNewTab(NTabs* strip, const CServerInfo& server)
{
    if (NFileBrowser* added =
            strip ? strip->AddTab(NFileBrowser::ServerTitle(server), false, std::nullopt) : nullptr)
        ConnectPane(added, server);
}
