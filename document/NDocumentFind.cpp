// The find window of a connection window: at most one per document.
#include "NDocument.h"
#include "NFindFile.h"

// Keeps one find window per document and shows it again when it suits the pane. A window of the
// other kind, or one belonging to another remote pane, is closed first, and a search still running
// postpones the new window. FindFileReleasaed clears the pointer for the current window alone.
void NDocument::FindFile(NDocumentPane* brws)
{
    if (brws == nullptr) brws = SelectedBrowser();
    if (brws == nullptr) return;
    const bool local = brws->Type() == BT_LOCAL;
    if (iFindWindow &&
        (iFindWindow->IsLocalFinder() != local || (!local && brws->iFindWindow != iFindWindow))) {
        iFindWindow->Close();
        // A window still searching closes once its search has ended.
        if (iFindWindow && iFindWindow->Finding()) return;
    }
    if (iFindWindow) {
        iFindWindow->Show();
        return;
    }
    auto* window = new NFindFile;
    const bool made = local ? window->InitWithPath(brws->iCurrentPathString, this)
                            : window->InitWithPath(brws->iRemotePath, brws, this);
    if (!made) {
        delete window;
        return;
    }
    iFindWindow = window;
    window->Show();
}

bool NDocument::FindFileReleasaed(NFindFile* window)
{
    if (iFindWindow != window) return false;
    iFindWindow = nullptr;
    return true;
}

void NDocument::RevealLocalItem(const QString& folder, const QString& name)
{
    NDocumentPane* pane = nullptr;
    // The first local pane wins, in the order selected, left, right; with none, nothing is
    // revealed.
    for (NDocumentPane* side : {SelectedBrowser(), iLBrws, iRBrws})
        if (pane == nullptr && side != nullptr && side->Type() == BT_LOCAL) pane = side;
    if (pane == nullptr || name.isEmpty()) return;
    pane->iNeedRefresh = true;
    FillFileListFromDir(pane, folder, name);
    pane->iNeedRefresh = false;
}
