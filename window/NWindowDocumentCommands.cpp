// Window commands of the connection window that its toolbar sends to the
// document: disconnecting a pane, and synchronised browsing.
#include "services/NPrefs.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "window/NWindowDocument.h"

void NWindowDocument::DisconnectFtp(NFileBrowser* brws)
{
    if (NFileBrowserPane* pane = Bind(brws)) iDocument->Stop(pane, true);
}

void NWindowDocument::SetSynchroBrowsing(bool on)
{
    iDocument->iSynchroBrowsing = on;
    if (NPrefs* prefs = NPrefs::Shared()) prefs->SetSynchroBrowsing(on);
}

bool NWindowDocument::SynchroBrowsing() const
{
    return iDocument->iSynchroBrowsing;
}
