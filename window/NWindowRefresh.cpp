// The preference fan-out of a connection window: which panes read their
// folders again and re-apply their columns after the preferences changed.
#include "browser/NFileBrowser.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "viewers/NTrace.h"
#include "window/NMainToolbar.h"
#include "window/NTabs.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"

void NWindowDocument::ThemeHasChanged(bool dark)
{
    if (iWindow) iWindow->ThemeHasChanged(dark);
}

// The sidebar and toolbar are refreshed on every call, whatever the flags say. The trace of every
// bound pane is cleared too, because that happens before the choice by flag: with only
// kRefreshRight set, a pane on the left loses its trace but keeps its columns.
void NWindowDocument::RefreshBrowsers(uint32_t flags, bool readFolders)
{
    if (!iWindow) return;
    iWindow->RefreshSidebar();
    if (NMainToolbar* toolbar = iWindow->Toolbar()) toolbar->RefreshToolbar(); // the two toggles
    if (flags & kRefreshThemeButtons) {
        iWindow->iLTab()->SetThemeButton();
        iWindow->iRTab()->SetThemeButton();
    }
    for (NTabs* strip : {iWindow->iLTab(), iWindow->iRTab()}) {
        const uint32_t sideFlag = strip == iWindow->iLTab() ? kRefreshLeft : kRefreshRight;
        const uint32_t fontFlag = strip == iWindow->iLTab() ? kRefreshLeftFont : kRefreshRightFont;
        for (NFileBrowser* pane : strip->Browsers()) {
            // Done before Bind, so a pane without a document side still gets its new font size.
            if (flags & fontFlag) pane->UpdateFontSize();
            NFileBrowserPane* side = Bind(pane);
            if (side == nullptr) continue;
            if (NTrace* trace = side->ExistingTrace()) trace->ClearTrace();
            // Side and kind are alternatives, not a combined filter: kRefreshRemote alone picks
            // remote panes in both strips, and kRefreshLeft picks panes of either kind on the
            // left.
            const bool chosen = (flags & sideFlag) != 0 ||
                                ((flags & kRefreshLocal) != 0 && pane->Type() == BT_LOCAL) ||
                                ((flags & kRefreshRemote) != 0 && pane->Type() == BT_REMOTE);
            if (!chosen) continue;
            // Remote listings read the hidden-files preference themselves.
            if (readFolders) iDocument->RefreshBrowser(side, true);
            pane->SetNewColumnsViewAndFit(true);
        }
    }
}
