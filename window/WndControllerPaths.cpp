// The path bars of a window: their two styles and their menu.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "MyDocumentController.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/RzPathbar.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "services/NPrefs.h"
#include "window/NTabs.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"
#include "NFormat.h"

using tarvo::foundation::UserDefaults;

namespace {

// Goes through the shared document list and keeps the documents that are an NWindowDocument and
// already have a controller, so callers can use each entry without a null check.
std::vector<WndController*> ConnectionWindows()
{
    std::vector<WndController*> windows;
    for (MyDocument* doc : MyDocumentController::Shared().documents())
        if (auto* window = dynamic_cast<NWindowDocument*>(doc); window && window->WC())
            windows.push_back(window->WC());
    return windows;
}

// The switch item: tag 1 offers the pop-ups, tag 2 the path bars.
void SetSwitchItem(QAction* item, bool popup)
{
    item->setData(popup ? 2 : 1);
    item->setText(L(popup ? "PBShowPath" : "PBShowPopup"));
}

// Gives nullptr when there is no menu or no item matches. An item without data reads as 0, so it
// can't be mistaken for one of the positive tags.
QAction* ItemWithTag(QMenu* menu, int tag)
{
    if (menu)
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->data().toInt() == tag) return item;
    return nullptr;
}

} // namespace

// Each item carries its tag as data, and one triggered handler passes that tag to PathbarAction.
// This has to run before AttachPathbarMenu, which hands iPathMenu to the bars.
void WndController::BuildPathbarMenu()
{
    iPathMenu = new QMenu(this);
    iPathMenu->setObjectName(QStringLiteral("PathbarMenu"));
    QAction* style = iPathMenu->addAction(QString());
    style->setObjectName(QStringLiteral("PathbarStyleAction"));
    SetSwitchItem(style, RzPathbar::DefaultPathStyle() == 2);
    QAction* hidden = iPathMenu->addAction(L("PBShowHidden"));
    hidden->setObjectName(QStringLiteral("PathbarHiddenAction"));
    hidden->setData(3);
    hidden->setCheckable(true);
    // The check mark is read again at each opening, because the menu of another window may have
    // changed the same preference. Without an NPrefs object the mark stays as it was.
    connect(iPathMenu, &QMenu::aboutToShow, this, [hidden] {
        if (NPrefs* prefs = NPrefs::Shared()) hidden->setChecked(prefs->ShowHidden());
    });
    connect(iPathMenu, &QMenu::triggered, this, [this](QAction* item) {
        // A checkable item has its new state; the choice reads the old one.
        PathbarAction(item->data().toInt(), item->isCheckable() ? !item->isChecked() : item->isChecked());
    });
}

// The bars on both sides share this window's single menu. Only panes that exist at the time of the
// call are reached.
void WndController::AttachPathbarMenu()
{
    for (NTabs* tabs : {iLeft, iRight})
        for (NFileBrowser* pane : tabs->Browsers())
            if (RzPathbar* bar = pane->iPathSelector) {
                bar->setMenu(iPathMenu);
                bar->setPathStyle(RzPathbar::DefaultPathStyle());
            }
}

void WndController::ChangePathbarsStyle(int style)
{
    // The default is set before the open bars are changed, since AttachPathbarMenu and
    // BuildPathbarMenu read it for windows set up later.
    RzPathbar::SetDefaultPathStyle(style);
    for (WndController* window : ConnectionWindows()) {
        // The switch item has tag 1 or 2 depending on the style it last offered, so both are tried
        // before it is relabelled.
        QAction* item = ItemWithTag(window->iPathMenu, 1);
        if (!item) item = ItemWithTag(window->iPathMenu, 2);
        if (item) SetSwitchItem(item, style == 2);
        for (NTabs* tabs : {window->iLeft, window->iRight})
            for (NFileBrowser* pane : tabs->Browsers())
                if (pane->iPathSelector) pane->iPathSelector->setPathStyle(style);
    }
}

// The checked argument is the state before the click, and only tag 3 reads it. The pane argument
// matters only to tags 4 and 8.
void WndController::PathbarAction(int tag, bool checked, int pane)
{
    switch (tag) {
    case 1:
    case 2:
        // Tag 1 selects style 2, the pop-ups, and stores true; tag 2 selects style 0 and stores
        // false.
        ChangePathbarsStyle(tag == 1 ? 2 : 0);
        UserDefaults::Standard().SetBool("pathBarStylePopup", tag == 1);
        break;
    case 3:
        // With hidden files off, a click makes Qt check the item, the handler passes the old state
        // false, and true is stored here.
        if (NPrefs* prefs = NPrefs::Shared()) prefs->SetShowHidden(!checked);
        for (WndController* window : ConnectionWindows())
            window->RefreshDouble(3);
        break;
    case 4:
        if (iDocument) iDocument->RefreshOne(pane);
        break;
    case 8:
        // Runs on a later turn of the event loop, and the pane is chosen then rather than now.
        // With this as the context object, the call is dropped if the controller is destroyed
        // first.
        QTimer::singleShot(0, this, [this, pane] {
            NFileBrowser* target = pane == 5    ? ActiveBrowser(1)
                                   : pane == 10 ? ActiveBrowser(2)
                                                : SelectedBrowser();
            if (NWindowDocument* window = NWindowDocument::WindowOf(target)) window->GoToFolderSheet(target);
        });
        break;
    default:
        break;
    }
}
