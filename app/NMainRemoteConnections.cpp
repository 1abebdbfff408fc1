// The remote panes the upload-to menu offers: each remote pane of a
// window's left strip, titled by its folder and its server.

#include "CServerInfo.h"
#include "GDriveExtension.h"
#include "MyDocumentController.h"
#include "NMain.h"
#include "PString.h"
#include "browser/NFileBrowser.h"
#include "engine/ftp/ROzoClient.h"
#include "window/NTabs.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"

namespace {

QString FolderOf(const NFileBrowser* pane)
{
    const QString path = QString::fromStdString(pane->iRemotePath);
    // A pane without a client has no known path style, so the style is left to be guessed from the
    // path.
    const int style = pane->Ftp() ? pane->Ftp()->iPathType : WENX_PATH_GUESS;
    const PStringRef last = GDriveExtension::LastRemotePathComponent(
        PStringCreate(std::u16string(reinterpret_cast<const char16_t*>(path.utf16()), path.size())), style);
    // A path without a last component gives an empty folder, and the entry's title then starts
    // with "@".
    return last ? QString::fromStdU16String(*last) : QString();
}

} // namespace

// Collects the entries in window and tab order, but puts the asking pane's own entry first. The
// entries hold plain pane pointers, so the list must not outlive the panes.
std::vector<NMain::SRemoteConnection> NMain::RemoteConnections(NFileBrowser* pane)
{
    std::vector<SRemoteConnection> entries;
    bool own = false;
    for (MyDocument* document : MyDocumentController::Shared().documents()) {
        auto* window = dynamic_cast<NWindowDocument*>(document);
        // A document may have no window controller yet, and its tabs are reached through that
        // controller.
        if (window == nullptr || window->WC() == nullptr) continue;
        for (NFileBrowser* remote : window->WC()->iLTab()->Browsers()) {
            if (remote == nullptr || remote->Type() != BT_REMOTE || remote->ConnectInfo() == nullptr)
                continue;
            const QString server = QString::fromStdString(PStringToUTF8(remote->ConnectInfo()->iName.Get()));
            SRemoteConnection entry{FolderOf(remote) + "@" + server, remote};
            if (remote == pane) {
                entries.insert(entries.begin(), entry);
                own = true;
            } else {
                entries.push_back(entry);
            }
        }
    }
    // The separator is added last, when it is known that both sides of it have entries. With panes
    // A, B and C and B asking, the list is B, "-", A, C; with B alone it stays B.
    if (own && entries.size() > 1) entries.insert(entries.begin() + 1, SRemoteConnection{"-", pane});
    return entries;
}
