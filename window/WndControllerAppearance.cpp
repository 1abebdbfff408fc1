// The connection window follows the light or dark appearance, its becoming
// and ceasing to be the active window, and the user defaults of the panes'
// display.
#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWindowStateChangeEvent>
#include <QPointer>
#include <QSplitter>

#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/MainDispatcher.h"
#include "platform/foundation/UserDefaults.h"
#include "MyDocumentController.h"
#include "services/NAppHelp.h"
#include "window/NMainToolbar.h"
#include "window/NPreviewArea.h"
#include "window/NTabs.h"
#include "window/WndController.h"

using tarvo::foundation::MainDispatcher;
using tarvo::foundation::UserDefaults;

namespace {
// The level runs from 0 for black to 1 for white.
QColor Grey(float level)
{
    return QColor::fromRgbF(level, level, level);
}

// Lists the keys DefaultsChanged has a branch for. A new branch there needs its key here too, or
// the observer drops the change before it gets that far.
bool Observed(const std::string& key)
{
    for (const char* name : {"sideBarRdv", "tbColor", "brwsCollLines", "brwsRowLines", "brwsAlternateRows",
                             "brwsRelativeDates", "brwsSmallFonts"})
        if (key == name) return true;
    return false;
}
// A preview view takes the window's background; its labels tagged 153 to
// 162 take a light grey in the dark appearance and a dark one otherwise.
void ColorPreviewView(QWidget* view, bool dark)
{
    // SetColors passes iPVQLNew without a test of its own, so null has to be accepted here.
    if (view == nullptr) return;
    QPalette palette = view->palette();
    // The colour is read from the application's palette, because the view's own palette may still
    // hold the one set here for the previous appearance.
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    view->setPalette(palette);
    // A child widget does not paint its background by itself; without this the new Window colour
    // would not show.
    view->setAutoFillBackground(true);
    const QColor text = Grey(dark ? 0.7f : 0.1f);
    for (QLabel* label : view->findChildren<QLabel*>()) {
        // A label without the property reads as 0, falls outside the range and keeps its colours.
        const int tag = label->property("tag").toInt();
        if (tag < 153 || tag > 162) continue;
        QPalette colors = label->palette();
        colors.setColor(QPalette::WindowText, text);
        label->setPalette(colors);
    }
    NAppHelp::SetTintColorForButtonsAtView(view);
}
} // namespace

std::vector<NFileBrowser*> WndController::AllBrowsers() const
{
    // This is a copy, so adding the right panes below leaves the left strip's own list alone. The
    // pointers are borrowed.
    std::vector<NFileBrowser*> panes = iLeft->Browsers();
    for (NFileBrowser* pane : iRight->Browsers())
        panes.push_back(pane);
    return panes;
}

void WndController::SetColors()
{
    const bool dark = NAppHelp::DarkModeQuick();
    // iPVQLNew is coloured whether or not there is a preview area, and the loop below skips it so
    // that it is not done twice.
    ColorPreviewView(iPVQLNew, dark);
    if (iPreviewArea)
        for (QWidget* view : iPreviewArea->PVViews())
            if (view != iPVQLNew) ColorPreviewView(view, dark);
    NAppHelp::SetTintColorForButtonsAtView(iABDrawer);
    const QColor table = dark ? QColor::fromRgbF(0.18f, 0.2f, 0.22f) : Grey(0.9f);
    // The search goes through all levels of the drawer, so nested lists are found too. Only their
    // Base colour changes; the other colours of each palette stay.
    for (QAbstractItemView* view : iABDrawer->findChildren<QAbstractItemView*>()) {
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, table);
        view->setPalette(palette);
    }
}

// Colours are set before the repaints are asked for. update() only schedules a paint, so the
// widgets draw once control is back in the event loop, with the new palettes in place.
void WndController::ThemeHasChanged(bool dark)
{
    SetColors();
    iToolbar->SetButtonColor();
    if (iCurrentPVviewObject) iCurrentPVviewObject->update();
    iSplit->update();
    if (QWidget* focus = focusWidget()) focus->update();
    // Tinted icons take the tint of the new appearance too, not only
    // coloured ones ("tbColor" on).
    iToolbar->RefreshToolbarItems();
    iLeft->ThemeHasChanged(dark);
    iRight->ThemeHasChanged(dark);
}

void WndController::WindowDidBecomeMain()
{
    // The document hears of the activation in every appearance; the return below skips only the
    // colouring of the tab strips.
    if (iDocument) iDocument->WindowDidBecomeKey();
    if (NAppHelp::DarkMode()) return;
    const QColor color = NTabs::StripColor(NAppHelp::DarkModeQuick());
    for (NTabs* strip : {iLeft, iRight}) {
        strip->SetIColor(color);
        strip->RefreshAsKey(true);
    }
}

void WndController::WindowDidResignMain()
{
    // The same test as in WindowDidBecomeMain: both must skip the strips together, or a strip
    // would keep the colour of the wrong state.
    if (NAppHelp::DarkMode()) return;
    for (NTabs* strip : {iLeft, iRight}) {
        strip->SetIColor(Grey(0.95f));
        strip->RefreshAsKey(false);
    }
}

void WndController::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The event carries only the old state; the new one is read from the window itself. The cast
    // relies on the type test before it.
    if (event->type() == QEvent::WindowStateChange && !iClosed)
        PreviewWindowStateChanged(static_cast<QWindowStateChangeEvent*>(event)->oldState());
    // Qt sends this one event type for gaining and for losing activation, so isActiveWindow()
    // decides which it was. A closed window reacts to neither.
    if (event->type() != QEvent::ActivationChange || iClosed) return;
    if (isActiveWindow())
        WindowDidBecomeMain();
    else
        WindowDidResignMain();
}

void WndController::ObserveDefaults()
{
    // Observers run on the thread that made the change; the window reacts
    // on the main thread.
    QPointer<WndController> self(this);
    // The callback holds a QPointer, which turns null when the window is destroyed, so a posted
    // call that runs after that does nothing. The number returned is what StopObservingDefaults
    // needs.
    iDefaultsObserver = UserDefaults::Standard().AddObserver([self](const std::string& key) {
        if (!Observed(key)) return;
        auto apply = [self, key] {
            if (self) self->DefaultsChanged(key);
        };
        MainDispatcher* dispatcher = MainDispatcher::Installed();
        // A change made on the main thread is applied at once, within the notification. For
        // another thread the posted call carries its own copy of the key.
        if (dispatcher && !dispatcher->IsMainThread())
            dispatcher->Post(apply);
        else
            apply();
    });
}

void WndController::StopObservingDefaults()
{
    // 0 stands for no observer, so a second call does nothing.
    if (iDefaultsObserver != 0) UserDefaults::Standard().RemoveObserver(iDefaultsObserver);
    iDefaultsObserver = 0;
}

void WndController::DefaultsChanged(const std::string& key)
{
    const UserDefaults& defaults = UserDefaults::Standard();
    // The value is read when the change is applied, not when it was made. After two quick changes
    // from another thread, both calls may see the later value.
    const bool on = defaults.Bool(key);
    if (key == "sideBarRdv") {
        // Bonjour browsing comes with the side bar's own issue: a change
        // with the drawer closed rebuilds nothing.
        if (!on && (iDrawerState & WndDrawerAddressBook)) RefreshSidebar();
    } else if (key == "tbColor") {
        iToolbar->SetButtonColor();
        iToolbar->RefreshToolbarItems();
    } else if (key == "brwsCollLines" || key == "brwsRowLines") {
        // Both line settings share one mask, so a change of either sets the whole mask again.
        const int mask = NTypeHeadOutline::GridMaskFromDefaults();
        for (NFileBrowser* pane : AllBrowsers())
            if (pane->Browser()) pane->Browser()->SetGridMask(mask);
    } else if (key == "brwsAlternateRows") {
        for (NFileBrowser* pane : AllBrowsers())
            if (pane->Browser()) pane->Browser()->setAlternatingRowColors(on);
    } else if (key == "brwsRelativeDates") {
        // The window looks up the connection document that lists it among its window controllers.
        // Without one, neither the columns nor the rows are refreshed.
        MyDocument* owner = nullptr;
        for (MyDocument* document : MyDocumentController::Shared().documents())
            if (document->IsConnectionDocument() && document->windowControllers().contains(this))
                owner = document;
        if (!owner) return;
        if (iDocument)
            for (NFileBrowser* pane : {iDocument->LeftBrowser(), iDocument->RightBrowser()})
                if (pane) pane->UpdateColumnsInfo();
        owner->RefreshBrowsers(0x4);
        owner->RefreshBrowsers(0x8);
    } else if (key == "brwsSmallFonts") {
        for (NFileBrowser* pane : AllBrowsers())
            pane->UpdateFontSize(on);
    }
}
