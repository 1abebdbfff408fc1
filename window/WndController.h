#pragma once
// WndController: one connection window. Its contents are two pane
// containers in one split view, each holding the tab strip of one side
// (side 1 "left" in iLeftView, side 2 "right" in iRightView; the right
// strip's container lies before the divider). It records the active pane of
// each side, keeps the window title, forwards the panes' actions to the
// document, and saves and restores its layout under its window number.
#include <QMainWindow>
#include <QPointer>
#include <optional>
#include <string>

class NBrowserTab;
class NBrowserView;
class NFileBrowser;
class NPaneDelegate;
class NMainToolbar;
class NTabs;
class NTypeHeadOutline;
class QSplitter;

class WndController : public QMainWindow {
    Q_OBJECT
public:
    // collapsed side values
    static constexpr int WndCollapsedNone = 0;
    static constexpr int WndCollapsedLeft = 5;
    static constexpr int WndCollapsedRight = 10;

    // userAsked: a window the user opened (both strips at one local folder);
    // otherwise the window restores the layout stored under its number.
    WndController(NPaneDelegate* document, bool userAsked, const std::optional<std::string>& folder = std::nullopt,
                  QWidget* parent = nullptr);
    ~WndController() override;

    NTabs* iLTab() const { return iLeft; }
    NTabs* iRTab() const { return iRight; }
    NBrowserTab* iLeftView() const { return iLeftContainer; }
    NBrowserTab* iRightView() const { return iRightContainer; }
    QSplitter* iSplitView() const { return iSplit; }
    uint32_t WindowNumber() const { return iWindowNumber; }
    NPaneDelegate* Document() const { return iDocument; }

    void SetActiveBrowser(NBrowserView* view, int side);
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

    // Layout in the user defaults.
    void SaveWindowSettings(uint32_t n, bool remove);
    void SaveWindowSettings(uint32_t n) { SaveWindowSettings(n, false); }
    void SetSplitFromPrefs(uint32_t n);
    int CollapsedSide() const;
    // The divider position: the width of iRightView.
    int DividerPosition() const;
    void SetDividerPosition(int position);
    float iLastSplitViewLeftWidth = 350;

    // Forwarded actions; the tag names a pane (5 left, 10 right, 0 selected).
    void GoUp(int tag);
    void RefreshDouble(int tag);
    void CloseTab();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildContents();
    void RestoreFromPrefs(bool userAsked, const std::optional<std::string>& folder);
    void WindowWillClose();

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
    int iSelectedSide = 1;
    int iPendingDivider = -1;  // applied again once the window is laid out; kPendingHalves splits evenly
};
