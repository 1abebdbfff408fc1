/*
 * Assembles the window, fills both strips from a folder or from the user defaults, and writes the
 * layout back when it closes. Signals of the strips lead to SetActiveBrowser or SidePaneChanged,
 * which record the pane here and in the document and then renew the title. Divider positions are
 * widths of the strip in iRightContainer; one set before the window is visible waits in
 * iPendingDivider for showEvent. Closing runs through WindowWillClose, which acts once, whether
 * the close event or the destructor gets there first. Saving and restoring share the same numbered
 * keys, so a key has to change in both places.
 */
#include "window/WndController.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>

#include "services/NAppHelp.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PWindowPlace.h"
#include "window/NBrowserTab.h"
#include "window/NCtxMenu.h"
#include "window/NDrawerContent.h"
#include "window/NMainToolbar.h"
#include "window/NTabs.h"
#include "window/NWindowNumbers.h"
#include "window/NWindowPreview.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {
// Puts the window number into a key, so "TabL%d" with 3 gives "TabL3". The format must hold
// exactly one integer field, and a result over 63 characters is cut off.
std::string Key(const char* format, uint32_t n)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

// The label of a server record's protocol in the window title.
QString ProtocolLabel(int16_t protocol)
{
    switch (protocol) {
    case 1:
        return QStringLiteral("SFTP");
    case 2:
        return QStringLiteral("FTPS");
    case 4:
    case 10:
        return QStringLiteral("WebDAV");
    case 11:
        return QStringLiteral("S3");
    case 12:
        return QStringLiteral("YouTube");
    case 13:
        return QStringLiteral("Google Drive");
    case 14:
        return QStringLiteral("Dropbox");
    default:
        return QStringLiteral("FTP");
    }
}

QString ServerName(const NFileBrowser* pane)
{
    // An empty name stands for no pane or no connection record as well as for a record without a
    // name; SetWindowTitle skips the pane in all these cases.
    const CServerInfo* info = pane ? pane->ConnectInfo() : nullptr;
    if (!info) return QString();
    return QString::fromStdU16String(info->iName.Text());
}
} // namespace

WndController::WndController(NPaneDelegate* document, bool userAsked,
                             const std::optional<std::string>& folder, QWidget* parent)
    : WyBlkWindow(parent), iDocument(document)
{
    // Closing only hides the window, so the object stays valid after closeEvent until its owner
    // deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildContents();
    iWindowNumber = NWindowNumbers::Shared().WhatsMyNumber();
    // A window the user asked for restores no frame, lock or key state.
    setIWindowNumber(userAsked ? 0 : iWindowNumber);
    // Needs the strips from BuildContents and the number taken above. It gets the real
    // iWindowNumber even for a window the user asked for; only the base class is given 0.
    RestoreFromPrefs(userAsked, folder);
    SetWindowTitle();
    iCtxMenu = new NCtxMenu(this);
    BuildPathbarMenu();
    if (UserDefaults::Standard().Bool("pathBarStylePopup", false)) ChangePathbarsStyle(2);
    AttachPathbarMenu();
    ShowOverwriteWarningOnce();
    SetColors();
    ObserveDefaults();
}

WndController::~WndController()
{
    // Covers a window deleted without a close event; after a normal close this call returns at
    // once.
    WindowWillClose();
}

void WndController::BuildContents()
{
    iContent = new NDrawerContent(this);
    iContent->setObjectName(QStringLiteral("ContentView"));
    iContent->SetContentSize(QSize(1000, 560));
    iSplit = new QSplitter(Qt::Horizontal, iContent);
    iSplit->setChildrenCollapsible(true);
    iSplit->setHandleWidth(1);
    iLeftContainer = new NBrowserTab(iSplit);
    iRightContainer = new NBrowserTab(iSplit);
    iLeft = new NTabs(1, iDocument, iLeftContainer);
    iRight = new NTabs(2, iDocument, iRightContainer);
    // Each strip needs a pointer to the other, so both must exist before they are linked.
    iLeft->SetOpposite(iRight);
    iRight->SetOpposite(iLeft);
    iLeftContainer->SetTab(iLeft);
    iRightContainer->SetTab(iRight);
    // The right strip's container lies before the divider.
    iSplit->addWidget(iRightContainer);
    // From this order it follows that sizes()[0] of the split is the width of the right strip and
    // sizes()[1] that of the left one. The divider and collapse code below relies on it.
    iSplit->addWidget(iLeftContainer);
    // Moving the divider by hand ends a temporary one-strip layout.
    connect(iSplit, &QSplitter::splitterMoved, this, [this] { iTempSplitViewWidth = -1; });
    setCentralWidget(iContent);
    iContent->SetFrame(iSplit, QRect(QPoint(0, 0), iContent->ContentSize()));
    iContent->SetMask(iSplit, NDrawerContent::kWidthSizable | NDrawerContent::kHeightSizable);
    BuildDrawers();
    SetMinContentSize();
    iToolbar = new NMainToolbar(this);
    addToolBar(iToolbar);
    // The lock button at the toolbar's end (the toolbar's own spacer keeps
    // its right-hand group, the filter with it, at the end too).
    iToolbar->addWidget(iLockBtn())->setData(-1); // no item's tag
    // Connected before RestoreFromPrefs adds tabs, so signals sent while the strips fill are
    // heard. The toolbar must exist by now because SetActiveBrowser hands it the pane to filter.
    for (NTabs* tabs : {iLeft, iRight}) {
        connect(tabs, &NTabs::ActiveViewChanged, this, &WndController::SetActiveBrowser);
        connect(tabs, &NTabs::SelectedPaneChanged, this, &WndController::SidePaneChanged);
        connect(tabs, &NTabs::TabsChanged, this, &WndController::SetWindowTitle);
        connect(tabs, &NTabs::TabsChanged, this, &WndController::AttachPathbarMenu);
    }
}

void WndController::RestoreFromPrefs(bool userAsked, const std::optional<std::string>& folder)
{
    const QString computer = QString::fromStdString(NAppHelp::ComputerName());
    if (userAsked) {
        const std::string start = folder.value_or(QDir::homePath().toStdString());
        iLeft->AddTab(computer, true, start);
        iRight->AddTab(computer, true, start);
        resize(1000, 600);
        iLastSplitViewLeftWidth = 350;
        SetDividerPosition(static_cast<int>(iLastSplitViewLeftWidth));
        return;
    }
    const uint32_t n = iWindowNumber;
    RestoreDrawers(n);
    // Number 0 loads the tabs that WindowWillClose stored for the window closed last, not those of
    // a numbered window.
    if (n == 0) {
        iRight->LoadTabsFromPrefs("LastWindowTempR");
        iLeft->LoadTabsFromPrefs("LastWindowTemp");
    } else {
        iRight->LoadTabsFromPrefs(Key("TabR%d", n));
        iLeft->LoadTabsFromPrefs(Key("TabL%d", n));
    }
    resize(1000, 600); // the saved frame comes on the first showing
    // Comes after the tabs are loaded, because without a stored split it looks at the selected tab
    // and asks whether there are remote panes.
    SetSplitFromPrefs(n);
}

// ---- sides and panes ----

void WndController::SetActiveBrowser(NBrowserView* view, int side)
{
    if (!view) return;
    // The pane is recorded before the title is set, since SetWindowTitle reads it back from the
    // document or from the active pointers.
    SetSidePane(view, side);
    iSelectedSide = side;
    iLeftContainer->Select(side == 1);
    iRightContainer->Select(side == 2);
    iToolbar->SetFilterBrowser(view->FBrowser());
    SetWindowTitle();
    if (iDocument) iDocument->WindowDidBecomeKey();
    if (iDrawerState & WndDrawerAddressBook) RefreshSidebar();
}

void WndController::SetSidePane(NBrowserView* view, int side)
{
    if (side == 1) {
        iLeftActive = view;
        if (iDocument) iDocument->SetLeftBrowser(view->FBrowser());
    } else if (side == 2) {
        iRightActive = view;
        if (iDocument) iDocument->SetRightBrowser(view->FBrowser());
    }
}

void WndController::SidePaneChanged(NBrowserView* view, int side)
{
    if (!view) return;
    // With side 1 selected, a new pane on side 2 changes iRightActive, the document's right pane
    // and the title, while the toolbar's filter and SelectedBrowser() stay with side 1.
    if (side == iSelectedSide) {
        SetActiveBrowser(view, side);
        return;
    }
    // The keyboard stays on the other side, and so do the window's commands.
    SetSidePane(view, side);
    SetWindowTitle();
}

void WndController::BecomeFirstResponder(NFileBrowser* pane)
{
    if (!pane) return;
    // A pane that is not the active one of either side is ignored, so a hidden tab cannot take
    // over the side.
    if (pane == ActiveBrowser(1))
        SetActiveBrowser(iLeftActive, 1);
    else if (pane == ActiveBrowser(2))
        SetActiveBrowser(iRightActive, 2);
}

void WndController::ResignFirstResponder(NFileBrowser* pane)
{
    if (!pane) return;
    // Only the mark on the container goes. iSelectedSide stays, so SelectedBrowser() still returns
    // the pane after the filter field loses the focus.
    if (pane == ActiveBrowser(1))
        iLeftContainer->Select(false);
    else if (pane == ActiveBrowser(2))
        iRightContainer->Select(false);
}

void WndController::GetActiveBrowserL(NTypeHeadOutline** left, NTypeHeadOutline** right) const
{
    // Either output pointer may be null if the caller wants one side only; a side without an
    // active pane yields null.
    if (left) *left = iLeftActive ? iLeftActive->Browser() : nullptr;
    if (right) *right = iRightActive ? iRightActive->Browser() : nullptr;
}

NFileBrowser* WndController::ActiveBrowser(int side) const
{
    // Any side other than 1 is read as the right one. The view pointers are QPointers and turn
    // null by themselves when a view is deleted.
    const QPointer<NBrowserView>& view = side == 1 ? iLeftActive : iRightActive;
    return view ? view->FBrowser() : nullptr;
}

void WndController::SetWindowTitle()
{
    // The document's pane goes before the window's own record, which serves when there is no
    // document or it has no pane for that side.
    NFileBrowser* left = iDocument && iDocument->LeftBrowser() ? iDocument->LeftBrowser() : ActiveBrowser(1);
    NFileBrowser* right =
        iDocument && iDocument->RightBrowser() ? iDocument->RightBrowser() : ActiveBrowser(2);
    QString label;
    QString leftName;
    QString rightName;
    for (NFileBrowser* pane : {left, right}) {
        if (!pane || pane->Type() != BT_REMOTE) continue;
        const QString name = ServerName(pane);
        if (name.isEmpty()) continue;
        pane->pMiniTitle = name;
        // With two servers the right pane overwrites the label of the left, which does no harm:
        // the label is used only when a single side has a name.
        label = ProtocolLabel(pane->ConnectInfo()->iProtocol);
        (pane == left ? leftName : rightName) = name;
    }
    // Servers named Work on the left strip and Home on the right give "Home | Work", in the order
    // they lie on the screen. Work alone over SFTP gives "SFTP: Work", and with no named server
    // the main title is followed by the session number, or 1 without a document.
    QString title;
    if (!leftName.isEmpty() && !rightName.isEmpty())
        title = QStringLiteral("%1 | %2").arg(rightName, leftName);
    else if (!leftName.isEmpty() || !rightName.isEmpty())
        title = QStringLiteral("%1: %2").arg(label, leftName.isEmpty() ? rightName : leftName);
    else
        title = QStringLiteral("%1 (%2)")
                    .arg(QString::fromStdString(PLocalization::LookupUTF8("MainTitle")))
                    .arg(iDocument ? iDocument->Session() : 1);
    setWindowTitle(title);
}

bool WndController::AreThereAnyRemoteBrowsers() const
{
    return iLeft->AreThereAnyRemoteBrowsers() || iRight->AreThereAnyRemoteBrowsers();
}

void WndController::RefreshTabs()
{
    iLeft->RefreshTabs();
    iRight->RefreshTabs();
}

void WndController::SetFirstResponder()
{
    // The left strip gets the keyboard unless it is collapsed, whichever side was used last.
    QPointer<NBrowserView> view = CollapsedSide() == WndCollapsedLeft ? iRightActive : iLeftActive;
    if (view) view->Browser()->setFocus();
}

// ---- split ----

int WndController::CollapsedSide() const
{
    // A width of 0 counts as collapsed only in a visible window, because before the layout the
    // sizes say nothing. The right side is tested first, so it is the answer if both containers
    // are hidden.
    const QList<int> sizes = iSplit->sizes();
    if (iRightContainer->isHidden() || (sizes.size() == 2 && sizes[0] == 0 && isVisible()))
        return WndCollapsedRight;
    if (iLeftContainer->isHidden() || (sizes.size() == 2 && sizes[1] == 0 && isVisible()))
        return WndCollapsedLeft;
    return WndCollapsedNone;
}

void WndController::ShowBothSides()
{
    if (CollapsedSide() == WndCollapsedNone) {
        TemporarySetOne(true, iSelectedSide == 2 ? iRightContainer : iLeftContainer);
    } else if (iTempSplitViewWidth > 0) {
        // The container only has to be non-null here; going back uses the remembered position and
        // not the container.
        TemporarySetOne(false, iLeftContainer);
    } else {
        // No position is remembered, for example after the divider was dragged to the edge by
        // hand, so the strips are shown in equal halves.
        iRightContainer->setVisible(true);
        iLeftContainer->setVisible(true);
        SplitEvenly();
    }
}

void WndController::TemporarySetOne(bool flag, NBrowserTab* container)
{
    if (!container) {
        iTempSplitViewWidth = -1;
        return;
    }
    // The sizes change, not the containers' visibility: the split keeps its
    // total width and the divider comes back to the very same place.
    const QList<int> sizes = iSplit->sizes();
    if (sizes.size() != 2) return;
    const int total = sizes[0] + sizes[1];
    if (flag) {
        // Read before setSizes moves the divider. With 999 in total and the divider at 350, giving
        // the left strip all the room sets {0, 999} and remembers 350; the way back sets {350,
        // 649}.
        const int before = DividerPosition();
        const int position = container == iLeftContainer ? 0 : total;
        iSplit->setSizes({position, total - position});
        iTempSplitViewWidth = before;
    } else if (iTempSplitViewWidth >= 0) {
        // The window may have become narrower in the meantime: a remembered 700 in a total of 600
        // becomes 600.
        const int position = std::min(iTempSplitViewWidth, total);
        iRightContainer->setVisible(position > 0);
        iSplit->setSizes({position, total - position});
        iTempSplitViewWidth = -1;
    }
}

int WndController::DividerPosition() const
{
    // A hidden right strip reports 0, the same value that makes SetDividerPosition hide it, so
    // saving and restoring agree.
    if (iRightContainer->isHidden()) return 0;
    const QList<int> sizes = iSplit->sizes();
    return sizes.isEmpty() ? 0 : sizes[0];
}

void WndController::SplitEvenly()
{
    // The widths are not final before the first showing, so only the wish for halves is kept and
    // showEvent works them out.
    if (!isVisible()) {
        iPendingDivider = kPendingHalves;
        return;
    }
    const QList<int> sizes = iSplit->sizes();
    const int total = sizes.size() == 2 && sizes[0] + sizes[1] > 0 ? sizes[0] + sizes[1]
                                                                   : iSplit->width() - iSplit->handleWidth();
    // At least 1, because a position of 0 would hide the right strip. A total of 999 gives 499.
    SetDividerPosition(std::max(1, total / 2));
}

void WndController::showEvent(QShowEvent* event)
{
    WyBlkWindow::showEvent(event);
    // The waiting value is cleared before it is applied, so a later showing does not move a
    // divider the user has placed since. Here -1 means that nothing waits.
    if (iPendingDivider == kPendingHalves) {
        iPendingDivider = -1;
        SplitEvenly();
    } else if (iPendingDivider >= 0) {
        const int position = iPendingDivider;
        iPendingDivider = -1;
        SetDividerPosition(position);
    }
}

void WndController::SetDividerPosition(int position)
{
    if (!isVisible()) iPendingDivider = position;
    const QList<int> sizes = iSplit->sizes();
    int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
    // Before the window is visible its own width stands in for the split's: 1000 less the handle
    // of 1 is 999, so position 350 sets {350, 649}. showEvent sets the position again with the
    // real sizes.
    if (!isVisible() || total <= 0) total = width() - iSplit->handleWidth();
    // Position 0 hides the right strip altogether and a positive one brings it back, so callers
    // need not handle its visibility.
    iRightContainer->setVisible(position > 0);
    iSplit->setSizes({position, std::max(0, total - position)});
}

void WndController::SetSplitFromPrefs(uint32_t n)
{
    UserDefaults& defaults = UserDefaults::Standard();
    const int64_t w = defaults.Integer(Key("SideBarWidth%d", n));
    const int64_t l = defaults.Integer(Key("SideBarWidthLast%d", n));
    // Widths under 180 count as not stored. With w 0 and l 350 the right strip stays hidden and
    // 350 is kept as its last width; with w 400 and l 100 the divider goes to 400 and the last
    // width becomes 0.
    if (w >= 180 || l >= 180) {
        SetDividerPosition(w >= 180 ? static_cast<int>(w) : 0);
        iLastSplitViewLeftWidth = l >= 180 ? static_cast<float>(l) : 0;
    } else {
        // Nothing stored (a first start): both sides share the window evenly,
        // and the status of the side on the right (where connections open)
        // tells the newcomer how to connect.
        SplitEvenly();
        iLastSplitViewLeftWidth = 350;
        if (NBrowserView* view = iLeft->SelectedTab();
            view && view->FBrowser() && !AreThereAnyRemoteBrowsers())
            view->FBrowser()->SetStatusText(QString::fromStdString(PLocalization::LookupUTF8("ConnectHint")));
    }
}

// ---- settings ----

void WndController::SaveWindowSettings(uint32_t n, bool remove)
{
    // Also set when settings are removed, so that WindowWillClose neither writes them again nor
    // decides anew.
    iSettingsSaved = true;
    if (iDocument) iDocument->SaveWindowSettings(n, remove);
    UserDefaults& defaults = UserDefaults::Standard();
    const std::string frame = Key("MOKTWindow%d", n);
    if (remove) {
        for (const std::string& key :
             {frame + "Lock", Key("PVDrawer%d", n), Key("PVDrawerWidth%d", n), Key("ABDrawer%d", n),
              Key("ABDrawerWidth%d", n), Key("MTMDrawer%d", n), Key("MTMDrawerHeight%d", n), frame + "Key",
              Key("TabL%d", n), Key("TabR%d", n), Key("SideBarWidth%d", n), Key("SideBarWidthLast%d", n)})
            defaults.Remove(key);
        defaults.Remove(frame);
        return;
    }
    defaults.SetInteger(frame + "TabId", static_cast<int64_t>(iTabId()));
    defaults.SetBool(frame + "Lock", IsLocked());
    SaveDrawers(n);
    defaults.SetBool(frame + "Key", isActiveWindow());
    // A collapsed right strip is stored as 0, and the last width beside it lets SetSplitFromPrefs
    // tell this from a first start.
    defaults.SetInteger(Key("SideBarWidth%d", n), DividerPosition());
    defaults.SetInteger(Key("SideBarWidthLast%d", n), static_cast<int64_t>(iLastSplitViewLeftWidth));
    iLeft->StoreTabsToPrefsAs(Key("TabL%d", n));
    iRight->StoreTabsToPrefsAs(Key("TabR%d", n));
    defaults.SetString(frame, PWindowPlace::SavedFrame(this));
}

void WndController::closeEvent(QCloseEvent* event)
{
    // The document can refuse the close; the window then stays open and nothing has been stored or
    // detached.
    if (iDocument && !iDocument->WindowShouldClose(false)) {
        event->ignore();
        return;
    }
    WindowWillClose();
    WyBlkWindow::closeEvent(event);
}

void WndController::WindowWillClose()
{
    if (iClosed) return;
    iClosed = true;
    // Ended before the settings are written, so that the window does not react to its own writes
    // while it closes.
    StopObservingDefaults();
    iLeft->StoreTabsToPrefsAs("LastWindowTemp");
    iRight->StoreTabsToPrefsAs("LastWindowTempR");
    NWindowNumbers& numbers = NWindowNumbers::Shared();
    if (!iSettingsSaved) {
        // The only main window stores its layout under number 1 whatever its own number is, so
        // window 3 closed last writes "TabL1". With others still open, the settings under its own
        // number are removed instead. The count is taken before this window is reported as
        // closing.
        if (numbers.NumberOfMainWindows() == 1)
            SaveWindowSettings(1);
        else
            SaveWindowSettings(iWindowNumber, true);
    }
    numbers.WindowWillClose(iWindowNumber);
    iLeftActive = nullptr;
    iRightActive = nullptr;
    // No pane may call the document once the window goes.
    for (NTabs* tabs : {iLeft, iRight})
        tabs->DetachPanes();
    UserDefaults::Standard().Synchronize();
}

// ---- forwarded actions ----

void WndController::GoUp(int tag)
{
    if (iDocument) iDocument->GoFolderUp(tag);
}

void WndController::RefreshDouble(int tag)
{
    // The tag is a side here, not a pane tag as passed on by GoUp: 1 refreshes pane 5, 2 refreshes
    // pane 10, and any other value refreshes both.
    if (!iDocument) return;
    if (tag == 2)
        iDocument->RefreshOne(10);
    else if (tag == 1)
        iDocument->RefreshOne(5);
    else {
        iDocument->RefreshOne(5);
        iDocument->RefreshOne(10);
    }
}

void WndController::CloseTab()
{
    if (iDocument) iDocument->CloseTab();
}
