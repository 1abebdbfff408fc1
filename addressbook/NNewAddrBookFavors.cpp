// The address book's favourites entry points, used by a pane's favourites button.
#include <QTabWidget>
#include <QTimer>

#include "addressbook/NNewAddrBookWindow.h"
#include "ui_NewAddrBook.h"

void NNewAddrBookWindow::ShowRemoteFavoritesFor(ABObjectID server, QWidget* paneView)
{
    const std::optional<NServerNode> entry = iStore->GetEntryForObjectID(server);
    // A server whose group cannot be found is not shown, since the steps below need both rows to
    // select.
    if (!entry || !iStore->GetGroupForObjectID(entry->parent)) return;
    if (iOpenState != AB_IN_TAB) ShowForTabs(paneView);
    const ABObjectID group = entry->parent;
    QTimer::singleShot(100, this, [this, group, server] {
        // The order matters: selecting the group fills the server list, only then can SelectServer
        // find the row, and EditServer(1) loads whatever server is selected. If either row is
        // missing, the editor is not opened.
        if (!SelectGroup(group) || !SelectServer(server)) return;
        EditServer(1);
        iUi->iTabView->setCurrentWidget(iUi->iPathsTab);
    });
}

void NNewAddrBookWindow::ShowLocalFavoritesFor(QWidget* paneView)
{
    const std::optional<NGroupNode> group = iStore->GetEntryFromTable(AB_GROUP_LOCAL_FAVORITES);
    if (!group) return;
    if (iOpenState != AB_IN_TAB) ShowForTabs(paneView);
    const ABObjectID id = group->id;
    QTimer::singleShot(100, this, [this, id] { SelectGroup(id); });
}
