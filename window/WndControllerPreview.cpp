// The preview drawer's views: the window places the view the preview area
// switches to, follows the drawer's opening, and clears a web view while it
// is miniaturised.
#include "window/NDrawerContent.h"
#include "window/NPreviewArea.h"
#include "window/NWindowDocument.h"
#include "window/NWindowPreview.h"
#include "window/WndController.h"

#include "browser/NFileBrowser.h"
#include "quicklook/NQLPanel.h"

// Joins the preview area to the preview through callbacks. The area is made first because
// NWindowPreview is built on it, and the callbacks use iPreview when they are called.
void WndController::BuildPreview()
{
    iPreviewArea = new NPreviewArea(iPVQLNew);
    iPreview = std::make_unique<NWindowPreview>(iPreviewArea);
    iPreviewArea->placeView = [this](QWidget* view) { PlacePreviewView(view); };
    iPreviewArea->action = [this](int tag) { iPreview->PVAction(tag); };
    iPreview->getInfo = [](NFileBrowser* pane, NFileBrowserRow* row) {
        if (NWindowDocument* window = NWindowDocument::WindowOf(pane)) window->GetInfoOfRow(pane, row);
    };
    iPreviewArea->webLink = [this] { iPreview->GDriveWebLink(SelectedBrowser()); };
    iPreviewArea->refreshPreview = [this] {
        if (NFileBrowser* pane = SelectedBrowser()) pane->FillPreviewInfo();
    };
    connect(this, &WndController::DrawersChanged, this, [this](int state) {
        const bool open = state & WndDrawerPreview;
        // The state holds a bit for the preview drawer, and a change that leaves this bit as it
        // was ends here. Otherwise it would refill the preview or stop its work needlessly.
        if (open == iPreview->DrawerOpen()) return;
        iPreview->SetDrawerOpen(open);
        if (!open) {
            iPreview->StopPVInProgress(iPreviewArea->iCurrentPVBrowser);
            return;
        }
        if (NFileBrowser* pane = SelectedBrowser()) pane->FillPreviewInfo();
    });
}

// Until BuildPreview has made the area, iPVQLNew stands in as the current view.
QWidget* WndController::CurrentPVViewObject() const
{
    return iPreviewArea ? iPreviewArea->CurrentPVViewObject() : iPVQLNew;
}

// A null view means iPVQLNew, and asking for the view already in place does nothing.
void WndController::PlacePreviewView(QWidget* view)
{
    if (view == nullptr) view = iPVQLNew;
    QWidget* old = iCurrentPVviewObject;
    if (old == view) return;
    // The new view takes over the width of the old one and keeps its own height: 200 by 150
    // replacing a view 320 wide becomes 320 by 150.
    if (old) view->resize(iContent->Frame(old).width(), view->height());
    // With the drawer closed the view is only resized, not switched in or shown.
    if (!(iDrawerState & WndDrawerPreview)) return;
    SwitchPVView(view);
    view->show();
}

void WndController::PreviewWindowStateChanged(Qt::WindowStates old)
{
    if (!iPreview) return;
    const bool now = windowState() & Qt::WindowMinimized;
    // Comparing the old state with the present one lets only the step into or out of the minimized
    // state act; maximizing, for example, changes nothing here.
    if (now && !(old & Qt::WindowMinimized)) {
        // The web view's status is recorded before the preview is cleared.
        iPreview->SetViewStatus(iPreviewArea->CheckWebPreView());
        iPreview->ClearWindowPreview();
    } else if (!now && (old & Qt::WindowMinimized)) {
        iPreview->FillWebWindowPreview(SelectedBrowser());
    }
}
