// What the pane buttons' menus do in a connection window: each item names
// its action and carries what it stands for (window/NPaneButtonMenus.h).
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "CommandTable.h"
#include "EBrowserType.h"
#include "addressbook/NBatchGroupSource.h"
#include "addressbook/NConnectionHooks.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "addressbook/NQuickConn.h"
#include "browser/NBrowserView.h"
#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NSpec.h"
#include "document/NDocument.h"
#include "document/NFileBrowserPane.h"
#include "engine/ECommands.h"
#include "window/NPaneButtonMenus.h"
#include "window/NTabs.h"
#include "window/NWindowDocument.h"
#include "window/NWindowSideBar.h"
#include "window/WndController.h"

namespace {

void Chosen(QPointer<NFileBrowser> pane, QAction* item)
{
    NWindowDocument* window = pane ? NWindowDocument::WindowOf(pane) : nullptr;
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    if (window == nullptr || window->WC() == nullptr) return;
    const QString action = item->property("action").toString();
    const int tag = item->property("tag").toInt();
    const bool fixed = item->data().value<QObject*>() != nullptr;
    if (action == QLatin1String(Selector::kQuickConnect)) {
        if (tag == 2) {
            if (NPaneDelegate* link = window->WC()->Document()) link->DisconnectFtp(pane);
        } else if (book != nullptr) {
            NQuickConn::OpenForFrontWindow(book->Store(), NConnectionHooks::Shared().quickConnect);
        }
        return;
    }
    auto* tabs = dynamic_cast<NTabs*>(pane->iTabs);
    if (action == QLatin1String(Selector::kABChosenBatch)) {
        // A remote pane leaves its server before its tab lists the group.
        if (book == nullptr || tabs == nullptr) return;
        if (pane->Type() == BT_REMOTE)
            if (NPaneDelegate* link = window->WC()->Document()) link->DisconnectFtp(pane);
        const NBatchGroup group = NBatchGroupSource::GroupOf(book->Store(), item->data().toLongLong());
        tabs->SwitchBrowser(pane, &group);
        return;
    }
    if (action != QLatin1String(Selector::kABChosen)) return;
    if (fixed) {
        // The address book covers the selected tab of the pane's own strip.
        if (tag == 1 && tabs != nullptr) QTimer::singleShot(0, tabs, [tabs] { tabs->ShowAddressBook(); });
        if (tag == 4) window->LogInAgain(pane);
        // The batch view's first item goes back to the pane's files.
        if (tag == 5 && tabs != nullptr) tabs->SwitchBrowser(pane, nullptr);
        return;
    }
    // A place or server chosen from the batch view's button opens in the
    // tab's file pane, which the tab then shows.
    if (pane->Type() == BT_BATCH && tabs != nullptr) pane = tabs->SwitchBrowser(pane, nullptr);
    if (!pane) return;
    const QVariant data = item->data();
    if (data.canConvert<NSpec>() && !data.value<NSpec>().iPath.isEmpty()) {
        // A local favourite, place or device.
        const QString path = data.value<NSpec>().iPath;
        const QFileInfo info(path);
        if (info.exists())
            window->ShowLocalPath(pane, path, info.isDir() && info.suffix() != QLatin1String("app"));
    } else if (data.typeId() == QMetaType::QString) {
        window->ChooseRemoteFavor(pane, data.toString());
    } else if (book != nullptr && data.toLongLong() > 0) {
        const CServerInfo server = book->Store().CServerInfoOfOryginal(data.toLongLong());
        window->ConnectPane(pane, server);
    }
}

std::unique_ptr<QMenu> MakeMenu(int tag, NFileBrowser* pane)
{
    NWindowDocument* window = pane != nullptr ? NWindowDocument::WindowOf(pane) : nullptr;
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    if (window == nullptr || window->WC() == nullptr) return nullptr;
    NPaneDelegate* link = window->WC()->Document();
    NFileBrowser* left = link != nullptr && link->LeftBrowser() != nullptr ? link->LeftBrowser() : pane;
    NFileBrowser* right = link != nullptr && link->RightBrowser() != nullptr ? link->RightBrowser() : pane;
    // The batch view's button serves its own pane, whichever the document pairs.
    if (tag == 20) left = pane;
    if (tag == 21) right = pane;
    auto* menus = new NPaneButtonMenus(book != nullptr ? &book->Store() : nullptr);
    std::unique_ptr<QMenu> menu = menus->GetMenuFor(tag, left, right);
    if (!menu) {
        delete menus;
        return nullptr;
    }
    menus->setParent(menu.get());
    const QPointer<NFileBrowser> target = tag == 3 || tag == 2 || tag == 20 ? left : right;
    QObject::connect(menu.get(), &QMenu::triggered, menu.get(),
                     [target](QAction* item) { Chosen(target, item); });
    return menu;
}

} // namespace

void NWindowDocument::LogInAgain(NFileBrowser* pane)
{
    // A cloud server signs in anew: its client asks for the account again.
    if (pane == nullptr || pane->Type() != BT_REMOTE || pane->Ftp() == nullptr) return;
    const char* arguments[3] = {"", "", ""};
    iDocument->BeginAsyncCommand(WENX_CMD_LOGIN, arguments, Bind(pane));
}

void NWindowSideBar::InstallButtonMenus()
{
    NBrowserView::SetButtonMenuMaker(MakeMenu);
}
