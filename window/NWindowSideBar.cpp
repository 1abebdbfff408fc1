/*
 * Keeps the side bar view in step with the window's drawer, its selected pane and the host
 * browsing setting, and carries out what the user asks for in that view. Drawer, setting and pane
 * changes all end in Refresh, which first moves the pane connections to the selected pane and then
 * rebuilds the view. Requests go the other way, to the window's document, the pane's favourites
 * button or the address book. The window, view and followed pane are held by QPointer, so each
 * reads as null once destroyed and must be tested before use.
 */
#include "window/NWindowSideBar.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QVBoxLayout>

#include "addressbook/NConnectionHooks.h"
#include "addressbook/NFavorites.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NQuickConn.h"
#include "browser/NBrowserView.h"
#include "browser/NFavorButton.h"
#include "browser/NFileBrowser.h"
#include "browser/NTypeHeadOutline.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "platform/foundation/UserDefaults.h"
#include "window/NWindowDocument.h"
#include "window/WndController.h"

using tarvo::foundation::UserDefaults;

NWindowSideBar::NWindowSideBar(NWindowDocument* document, WndController* window)
    : QObject(window), iDocument(document), iWindow(window)
{
    QWidget* drawer = window->iABDrawerView();
    auto* layout = new QVBoxLayout(drawer);
    layout->setContentsMargins(0, 0, 0, 0);
    iView = new NSideBarView(this, drawer);
    layout->addWidget(iView);
    iView->InitSidebar();
    connect(window, &WndController::SidebarRefreshed, this, &NWindowSideBar::Refresh);
    connect(window, &WndController::DrawersChanged, this, &NWindowSideBar::DrawersChanged);
    // The signal tells only of later changes, so the present state is applied by hand. As iShown
    // is still false, a drawer that is already open counts as just opened and can start host
    // browsing.
    DrawersChanged(window->iWndDrawerState());
    InstallButtonMenus();
    // Host browsing follows the setting while the drawer is open.
    iRdvObserver = UserDefaults::Standard().AddObserver([this](const std::string& key) {
        // Queued, so the views are not touched from inside the code that stores the setting. With
        // this object as context, Qt drops a call still waiting when the side bar is destroyed.
        if (key == "sideBarRdv")
            QMetaObject::invokeMethod(this, &NWindowSideBar::RdvChanged, Qt::QueuedConnection);
    });
}

NWindowSideBar::~NWindowSideBar()
{
    // The observer's lambda holds a bare pointer to this object, so it must not outlive it.
    UserDefaults::Standard().RemoveObserver(iRdvObserver);
    disconnect(iFolder);
    disconnect(iKind);
}

void NWindowSideBar::DrawersChanged(int state)
{
    if (!iView) return;
    const bool shown = (state & WndController::WndDrawerAddressBook) != 0;
    // True only on the step from closed to open. If the state arrives twice with the address-book
    // bit set, the first call may start host browsing and the second only refreshes.
    const bool opened = shown && !iShown;
    iShown = shown;
    iView->SetShown(shown);
    if (!shown) {
        iView->StopRdv();
        return;
    }
    if (opened && UserDefaults::Standard().Bool("sideBarRdv", false)) iView->StartRdv();
    Refresh();
}

void NWindowSideBar::RdvChanged()
{
    // A change made while the drawer is closed needs no action: DrawersChanged reads the setting
    // again when it opens.
    if (!iView || !iShown) return;
    if (UserDefaults::Standard().Bool("sideBarRdv", false))
        iView->StartRdv();
    else
        iView->StopRdv();
    Refresh();
}

void NWindowSideBar::Refresh()
{
    if (!iView) return;
    // Must come before the rebuild on each refresh, as this is where a newly selected pane is
    // noticed.
    FollowPane(SideBarPane());
    iView->RefreshSidebar();
}

void NWindowSideBar::FollowPane(NFileBrowser* pane)
{
    // Without this test, every refresh for the same pane would add another pair of connections,
    // and one folder change would rebuild the bar several times.
    if (pane == iFollowed) return;
    disconnect(iFolder);
    disconnect(iKind);
    iFollowed = pane;
    if (pane == nullptr) return;
    // Queued, so the rebuild runs from the event loop and not in the middle of the pane's own
    // change.
    iFolder =
        connect(pane, &NFileBrowser::FolderChanged, this, &NWindowSideBar::Refresh, Qt::QueuedConnection);
    iKind = connect(pane, &NFileBrowser::TypeChanged, this, &NWindowSideBar::Refresh, Qt::QueuedConnection);
}

NFileBrowser* NWindowSideBar::SideBarPane() const
{
    return iWindow ? iWindow->SelectedBrowser() : nullptr;
}

bool NWindowSideBar::SideBarPaneIsLeft() const
{
    const NFileBrowser* pane = SideBarPane();
    return pane != nullptr && pane->iLeftSide;
}

void NWindowSideBar::ShowLocalPath(NFileBrowser* pane, const QString& path, bool folder)
{
    iDocument->ShowLocalPath(pane, path, folder);
}

void NWindowSideBar::ChooseRemoteFavor(NFileBrowser* pane, const QString&, const QString& typedPath)
{
    iDocument->ChooseRemoteFavor(pane, typedPath);
}

// The first character of typedPath gives the kind and the rest is the path, so anything shorter
// than two characters has no path. "D/pub" opens /pub; any other letter means a file, so
// "F/pub/a.txt" opens /pub and selects a.txt.
void NWindowDocument::ChooseRemoteFavor(NFileBrowser* pane, const QString& typedPath)
{
    if (pane == nullptr || typedPath.size() < 2) return;
    NFileBrowserPane* side = Bind(pane);
    QString path = typedPath.mid(1);
    if (!typedPath.startsWith(QLatin1Char('D'))) {
        // A file: its folder, with the file selected once listed.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        side->SetSelectRemoteOn(path.mid(slash + 1));
        side->iUseSelectRemoteOn = true;
        // With the only slash at position 0, as in "/a.txt", or with none at all, the folder is
        // the root.
        path = slash > 0 ? path.left(slash) : QStringLiteral("/");
    }
    iDocument->ChangeDirectory(side, path);
}

void NWindowSideBar::QuickConnectTo(const QString& address)
{
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    if (book == nullptr) return;
    // The sheet's connection meets the host-key check like any other.
    NQuickConn* sheet =
        NQuickConn::OpenForFrontWindow(book->Store(), NConnectionHooks::Shared().quickConnect);
    if (sheet != nullptr) sheet->SetAddr(address);
}

void NWindowSideBar::FocusPane(NFileBrowser* pane)
{
    if (pane != nullptr && pane->Browser() != nullptr) pane->Browser()->setFocus();
}

// False means that no stored server could be found for the pane. A server without favourites gives
// true and adds nothing. The nodes are appended, so whatever the caller's vector holds stays in
// it.
bool NWindowSideBar::RemoteFavors(NFileBrowser* pane, std::vector<NSideBarNode>* favors)
{
    // The favourite folders stored with the pane's address-book server.
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    const CServerInfo* record = pane != nullptr ? pane->ConnectInfo() : nullptr;
    const auto id = record != nullptr ? std::static_pointer_cast<ABObjectID>(record->GetABObject()) : nullptr;
    if (book == nullptr || !id) return false;
    std::optional<NServerNode> entry = book->Store().GetEntryForObjectID(*id);
    if (entry) entry = book->Store().GetOryginalOf(*entry);
    if (!entry) return false;
    const QFileIconProvider icons;
    for (const NPathNode& favor : book->Store().GetPathsOf(entry->id)) {
        const bool folder = favor.type == "D";
        // The type goes in front of the path, the form that NWindowDocument::ChooseRemoteFavor
        // takes apart: type "D" with path "/pub" gives "D/pub".
        favors->push_back({QString::fromStdString(favor.name),
                           icons.icon(folder ? QFileIconProvider::Folder : QFileIconProvider::File),
                           QString::fromStdString(favor.type + favor.path)});
    }
    return true;
}

void NWindowSideBar::RefreshAllSideBars()
{
    RefreshEverySideBar();
}

void NWindowSideBar::RefreshEverySideBar()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<WndController*>(top)) window->RefreshSidebar();
}

namespace {

// Null for no pane or a pane without a tab; the callers then do nothing or answer false.
NFavorButton* FavorButtonOf(NFileBrowser* pane)
{
    return pane != nullptr && pane->iBrowserTab != nullptr ? pane->iBrowserTab->FavorButton() : nullptr;
}

} // namespace

void NWindowSideBar::AddFavorFolder(NFileBrowser* pane)
{
    if (NFavorButton* button = FavorButtonOf(pane)) button->AddFavorFolder();
}

void NWindowSideBar::ArrangeFavors()
{
    if (NFavorButton* button = FavorButtonOf(SideBarPane())) button->ArrangeFavors();
}

void NWindowSideBar::RemoveLocalFavor(const QString& name, const QString& path)
{
    using tarvo::foundation::PropertyValue;
    NFavorites::RemoveLocalFavor({{"Name", PropertyValue::String(name.toStdString())},
                                  {"PathN", PropertyValue::String(path.toStdString())}});
}

void NWindowSideBar::RemoveRemoteFavor(const QString& path, NFileBrowser* pane)
{
    NFavorites::RemoveRemoteFavor(path, pane);
}

bool NWindowSideBar::DropFavors(NFileBrowser* pane, const QStringList& paths)
{
    // As a drop on the pane's favourites button: one local folder or file, named by the sheet.
    NFavorButton* button = FavorButtonOf(pane);
    if (button == nullptr || !button->isEnabled() || pane->Type() != BT_LOCAL || paths.size() != 1)
        return false;
    return button->AddLocalFavor(paths.front());
}

bool NWindowSideBar::FavorButtonEnabled(NFileBrowser* pane) const
{
    const NFavorButton* button = FavorButtonOf(pane);
    return button != nullptr && button->isEnabled();
}
