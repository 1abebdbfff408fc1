#pragma once
// WndController: one connection window. Its contents are two pane
// containers in one split view, each holding the tab strip of one side
// (side 1 "left" in iLeftView, side 2 "right" in iRightView; the right
// strip's container lies before the divider). It records the active pane of
// each side, keeps the window title, forwards the panes' actions to the
// document, and saves and restores its layout under its window number.
//
// Three drawers open inside the window beside the split view: the preview
// drawer on the right edge, the address-book drawer on the left edge and the
// transfer-manager drawer (the selected pane's trace) along the bottom.
// Opening one grows the window by the drawer's size ("adjustWindow" on, not
// full screen, or a window too small for it) or narrows the split view by
// it; closing does the reverse. An open drawer has a grip at its inner edge
// that resizes it.
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/NSearchBrowser.h"
#include "window/NColorRoundedView.h"
#include "window/NResizeImageView.h"
#include "platform/ui/WyBlkWindow.h"

class NBrowserTab;
class NCtxMenu;
class QMenu;
class NBrowserView;
class NFileBrowser;
class NPaneDelegate;
class NMainToolbar;
class NTabs;
class NTypeHeadOutline;
class NDrawerContent;
class NPreviewArea;
class NWindowPreview;
class NRawTextView;
class QLabel;
class QPropertyAnimation;
class QSplitter;
class QTextEdit;

class WndController : public WyBlkWindow, public NResImgDelegate, public NSearchBrowserOwner {
    Q_OBJECT
public:
    // drawer ids, the bits of iWndDrawerState
    static constexpr int WndDrawerPreview = 1;
    static constexpr int WndDrawerAddressBook = 2;
    static constexpr int WndDrawerTransfers = 4;

    // collapsed side values
    static constexpr int WndCollapsedNone = 0;
    static constexpr int WndCollapsedLeft = 5;
    static constexpr int WndCollapsedRight = 10;

    // userAsked: a window the user opened (both strips at one local folder);
    // otherwise the window restores the layout stored under its number.
    WndController(NPaneDelegate* document, bool userAsked,
                  const std::optional<std::string>& folder = std::nullopt, QWidget* parent = nullptr);
    ~WndController() override;

    NTabs* iLTab() const { return iLeft; }
    NTabs* iRTab() const { return iRight; }
    NBrowserTab* iLeftView() const { return iLeftContainer; }
    NBrowserTab* iRightView() const { return iRightContainer; }
    QSplitter* iSplitView() const { return iSplit; }
    uint32_t WindowNumber() const { return iWindowNumber; }
    NPaneDelegate* Document() const { return iDocument; }

    void SetActiveBrowser(NBrowserView* view, int side);
    // A side's active tab shows another pane; the side used last stays so.
    void SidePaneChanged(NBrowserView* view, int side);
    void GetActiveBrowserL(NTypeHeadOutline** left, NTypeHeadOutline** right) const;
    NFileBrowser* ActiveBrowser(int side) const;
    // The active pane of the side that was used last.
    NFileBrowser* SelectedBrowser() const { return ActiveBrowser(iSelectedSide); }
    NMainToolbar* Toolbar() const { return iToolbar; }
    void SetWindowTitle();
    void SetTitle(const QString& title) { setWindowTitle(title); }
    bool AreThereAnyRemoteBrowsers() const;
    void RefreshTabs();
    void SetFirstResponder();
    // The filter field's focus: the pane's side becomes current, or not.
    void BecomeFirstResponder(NFileBrowser* pane) override;
    void ResignFirstResponder(NFileBrowser* pane) override;

    // Layout in the user defaults.
    void SaveWindowSettings(uint32_t n, bool remove);
    void SaveWindowSettings(uint32_t n) { SaveWindowSettings(n, false); }
    void SetSplitFromPrefs(uint32_t n);
    int CollapsedSide() const;
    // Both sides shown: the selected pane's side takes the whole split;
    // one side shown: both come back, the divider where it was.
    void ShowBothSides();
    // One strip takes the whole split for a while: flag true gives all the
    // room to the container's strip, false returns the divider to where it
    // was. No container forgets the remembered position.
    void TemporarySetOne(bool flag, NBrowserTab* container);
    // The divider position: the width of iRightView.
    int DividerPosition() const;
    void SetDividerPosition(int position);
    float iLastSplitViewLeftWidth = 350;
    int iTempSplitViewWidth = -1; // divider before a temporary one-strip layout

    // Drawers.
    void ToggleDrawer(int id) { ToggleDrawer(id, true); }
    // Opens the drawer when its bit is clear, else closes it; resizeWnd
    // false keeps the window's size.
    void ToggleDrawer(int id, bool resizeWnd);
    int iWndDrawerState() const { return iDrawerState; }
    NDrawerContent* ContentView() const { return iContent; }
    QWidget* CurrentPVViewObject() const;
    QWidget* iABDrawerView() const { return iABDrawer; }
    QWidget* iMTMDrawerView() const { return iMTMDrawer; }
    QTextEdit* iTextView1() const { return iTextView; }
    // The raw command console, beside the trace in the trace drawer.
    NRawTextView* iRawConsole() const { return iConsole; }
    NResizeImageView* ResizeMarker(int id) const;
    // The one-time tip about the grips, at the grip of that drawer.
    void ShowDemo(int id);
    // The content width for a split view of width: the open side drawers added.
    int MinWndSizeFor(int width) const;
    // NResImgDelegate
    int MaxWindowSizeFor(NResizeImageView* grip) const override;
    void NResizeImageViewEntered(NResizeImageView* grip) override;
    void NResizeImageViewExited(NResizeImageView* grip) override;

    // The preview drawer's views and what they show (WndControllerPreview.cpp).
    NPreviewArea* PreviewArea() const { return iPreviewArea; }
    NWindowPreview* Preview() const { return iPreview.get(); }

    // The context menu all panes of the window share.
    NCtxMenu* CtxMenu() const { return iCtxMenu; }
    // Path bars (WndControllerPaths.cpp). Style 2 shows the path bars of
    // every connection window as pop-ups, other styles as path bars; the
    // path bar menu's switch item follows (tag 2 while pop-ups show, else 1).
    static void ChangePathbarsStyle(int style);
    // The path bar menu's items by tag: 1 pop-ups, 2 path bars (kept in the
    // preference "pathBarStylePopup"), 3 hidden files shown or not (checked:
    // the item's state before the choice), 4 the pane named by the object
    // (5 left, 10 right) refreshed, 8 the Go To Folder sheet on that pane.
    void PathbarAction(int tag, bool checked = false, int pane = 0);
    QMenu* iPathbarMenu() const { return iPathMenu; }

    // Forwarded actions; the tag names a pane (5 left, 10 right, 0 selected).
    void GoUp(int tag);
    void RefreshDouble(int tag);
    void CloseTab();

    // ---- short-lived overlays (WndControllerPopups.cpp) ----
    // The message box in the middle of the window with the text of a
    // localisation key; it fades out by itself. Without a key: "links copied".
    void ShowPopupMsg(const std::string& key);
    void ShowPopupMsg() { ShowPopupMsg("itemLinksCopied"); }
    // The reminder that existing files are replaced without a question.
    void ShowOverwriteWarning() { ShowPopupMsg("overwriteWarn"); }
    // The badge over the pane that counts the items it just queued.
    void ShowTQNotificationForBrowser(NFileBrowser* brws, int32_t count, bool download);
    // Fades the message box or the badge out over 1 s; it ends hidden. A
    // fade of the other one still running is stopped and that one hidden.
    void StartFadeOut(QWidget* view);
    // The drag hint: show or hide. Only the first request of a run acts,
    // and a show only in the first six runs that asked ("dragPopup").
    void ShowPopup(bool show);
    // A drag began: the hint is asked for after seconds unless a hide
    // request comes first.
    void ShowPopupAfter(double seconds);
    // Fades the drag hint out over 1 s.
    void FadeOutPopup();
    NColorRoundedView* iPopupMsgView() const { return iPopupMsg; }
    QLabel* iPopupMsgText() const { return iPopupMsgLabel; }
    NColorRoundedView* iNotifyView() const { return iNotify; }
    NColorRoundedView* iDndPopup() const { return iDnd; }
    // The badge's width for a count of queued items.
    static int NotifyWidthFor(int32_t count);
    // A new run as far as the once-a-run overlays go.
    static void ResetRunWideFlags();

    // ---- appearance and observed preferences (WndControllerAppearance.cpp) ----
    // Colours of the drawers' views for the appearance.
    void SetColors();
    void ThemeHasChanged(bool dark);
    // The window became or stopped being the active window: strip colours.
    void WindowDidBecomeMain();
    void WindowDidResignMain();
    // A user default the window follows changed (main thread).
    void DefaultsChanged(const std::string& key);
    // Rebuilds the side bar; the side bar's lists come later, so only the
    // request is announced.
    void RefreshSidebar() { emit SidebarRefreshed(); }
    // Every pane of both strips, the left strip first.
    std::vector<NFileBrowser*> AllBrowsers() const;

signals:
    // A drawer opened or closed; state holds the open drawers' bits.
    void DrawersChanged(int state);
    void SidebarRefreshed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The side's active pane (1 left, 2 right) and the document's pane of that side.
    void SetSidePane(NBrowserView* view, int side);
    void BuildContents();
    void BuildDrawers();
    void RestoreDrawers(uint32_t n);
    void SaveDrawers(uint32_t n);
    QWidget* DrawerView(int id) const;
    bool WindowModeFor(int id, bool opening, bool resizeWnd) const;
    void SwitchPVView(QWidget* view);
    void SwitchABView(QWidget* view);
    void SwitchMTMView(QWidget* view);
    void MoveView(QWidget* view, int distance, bool opening, bool sizable);
    void AddResizeMarker(int id);
    void RemoveResizeMarker(int id);
    void FrameDidChangeNotification();
    // Restores the resting masks once the window has its new size and
    // takes closed side drawers out of it.
    void WindowFinishedAnimation(QSize content, int tries);
    void FitDrawersToContent();
    void SetMinContentSize();
    void RestoreFromPrefs(bool userAsked, const std::optional<std::string>& folder);
    void WindowWillClose();
    void ObserveDefaults();
    void StopObservingDefaults();
    int iDefaultsObserver = 0;

    NPaneDelegate* iDocument;
    QSplitter* iSplit = nullptr;
    NBrowserTab* iLeftContainer = nullptr;
    NBrowserTab* iRightContainer = nullptr;
    NTabs* iLeft = nullptr;
    NTabs* iRight = nullptr;
    QPointer<NBrowserView> iLeftActive;
    QPointer<NBrowserView> iRightActive;
    uint32_t iWindowNumber = 0;
    bool iSettingsSaved = false;
    bool iClosed = false;
    void SplitEvenly();
    static constexpr int kPendingHalves = -2;
    NMainToolbar* iToolbar = nullptr;
    NCtxMenu* iCtxMenu = nullptr;
    QMenu* iPathMenu = nullptr;
    void BuildPathbarMenu();
    // Every path bar of the window offers the path bar menu and shows the
    // style of the last switch.
    void AttachPathbarMenu();
    int iSelectedSide = 1;
    int iPendingDivider = -1; // applied again once the window is laid out; kPendingHalves splits evenly

    NDrawerContent* iContent = nullptr;
    QWidget* iABDrawer = nullptr;
    QWidget* iMTMDrawer = nullptr;
    QWidget* iPVQLNew = nullptr;
    QPointer<QWidget> iCurrentPVviewObject; // the preview view placed in the window
    QTextEdit* iTextView = nullptr;
    NPreviewArea* iPreviewArea = nullptr;
    std::unique_ptr<NWindowPreview> iPreview;
    void BuildPreview();
    void PlacePreviewView(QWidget* view);
    void PreviewWindowStateChanged(Qt::WindowStates old);
    NRawTextView* iConsole = nullptr;
    int iDrawerState = 0;
    int iFinishingIds = 0;  // drawers closed while the window was resized
    int iDrawersInside = 0; // drawers opened inside a window that had no room on the screen to grow
    std::map<int, QPointer<NResizeImageView>> iResizeMarkers;

    // A running fade and the view it fades.
    struct SFade {
        QPointer<QPropertyAnimation> animation;
        QPointer<QWidget> view;
    };
    void Fade(SFade& fade, QWidget* view);
    static void StopFade(SFade& fade);
    void animationDidEnd(QPropertyAnimation* animation);
    // The view is shown fully opaque; a fade of it still running stops.
    void ShowOpaque(QWidget* view);
    // Once a run, while existing files are replaced without asking.
    void ShowOverwriteWarningOnce();
    NColorRoundedView* PopupMsgView();
    NColorRoundedView* NotifyView();
    NColorRoundedView* DndPopup();
    QPointer<NColorRoundedView> iPopupMsg;
    QLabel* iPopupMsgLabel = nullptr;
    QPointer<NColorRoundedView> iNotify; // lives in the pane it was last shown over
    QPointer<NColorRoundedView> iDnd;
    SFade iAnimation; // the message box and the badge
    SFade iPopupAnim; // the drag hint
};
