/*
 * Connects the panes' favourites buttons and menus to the favourites store and the shared address
 * book window. Install registers one static host and a source of local favourites; after that the
 * calls pass through the host, which holds no state of its own. Listing or showing remote
 * favourites first looks up the source entry of the browser, and does nothing without one.
 * FavorsChanged ends the path of an addition by running the hook or refreshing the side bars.
 */
#include "NWindowFavors.h"

#include <QAction>
#include <QMenu>

#include "NFormat.h"
#include "addressbook/NFavorites.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "browser/NBrowserView.h"
#include "browser/NFavorButton.h"
#include "browser/NFavoritesMenu.h"
#include "browser/NFileBrowser.h"
#include "window/NWindowSideBar.h"

namespace {

NWindowFavors gHost;

QWidget* PaneView(NFileBrowser* brws)
{
    return brws ? brws->iBrowserTab : nullptr;
}

} // namespace

void NWindowFavors::Install()
{
    NFavorButton::SetHost(&gHost);
    // The side bars and the panes' favourites menus list the stored favourites,
    // and are rebuilt when one is added.
    NFavoritesMenu::SetLocalFavorSource([] {
        std::vector<NFavoritesMenu::LocalFavor> favors;
        // The store is read at each call, so a menu built after an addition lists the new
        // favourite too.
        for (const SFavorItem& item : NFavorites::LocalFavorItems())
            favors.push_back({item.title, item.data.value<NSpec>().iPath});
        return favors;
    });
}

void NWindowFavors::Uninstall()
{
    // A host that someone else has set since Install is left in place; the local source is cleared
    // in either case.
    if (NFavorButton::Host() == &gHost) NFavorButton::SetHost(nullptr);
    NFavoritesMenu::SetLocalFavorSource(nullptr);
}

// Returns a reference, so a caller replaces the hook by assigning to the result.
std::function<void()>& NWindowFavors::FavorsChangedHook()
{
    static std::function<void()> hook;
    return hook;
}

// The button owns the menu. Each action carries its command number as data, so a choice can be
// recognised without comparing translated titles.
QMenu* NWindowFavors::FavorMenuFor(NFavorButton* button)
{
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("FavorMenu"));
    menu->addAction(L("FavorAdd"))->setData(NFavorButton::kAddFavorFolder);
    menu->addAction(L("FavorArrange"))->setData(NFavorButton::kArrangeFavors);
    return menu;
}

bool NWindowFavors::LocalFavorExists(const QString& path)
{
    return NFavorites::LocalFavorExists(path);
}

bool NWindowFavors::AddLocalFavor(const QString& path, const QString& name)
{
    return NFavorites::AddLocalFavor(path, name);
}

bool NWindowFavors::HasLocalFavors()
{
    // A store that returns no array counts as an empty one.
    return !NFavorites::GetLocalFavorArray().value_or(NFavorites::Array{}).empty();
}

bool NWindowFavors::HasSourceEntry(NFileBrowser* brws)
{
    return NFavorites::SourceEntryOf(brws).has_value();
}

bool NWindowFavors::RemoteFavorExists(const QString& path, NFileBrowser* brws)
{
    return NFavorites::RemoteFavorExists(path, brws);
}

bool NWindowFavors::AddRemoteFavor(const QString& path, const QString& name, const QString& type,
                                   NFileBrowser* brws)
{
    return NFavorites::AddRemoteFavor(path, name, type, brws);
}

void NWindowFavors::ShowRemoteFavoritesFor(NFileBrowser* brws)
{
    NNewAddrBookWindow* book = NNewAddrBookWindow::Shared();
    const std::optional<NServerNode> source = NFavorites::SourceEntryOf(brws);
    // Needs both the address book window and a source entry; otherwise the call has no effect.
    if (book && source) book->ShowRemoteFavoritesFor(source->id, PaneView(brws));
}

void NWindowFavors::ShowLocalFavoritesFor(NFileBrowser* brws)
{
    if (NNewAddrBookWindow* book = NNewAddrBookWindow::Shared()) book->ShowLocalFavoritesFor(PaneView(brws));
}

bool NWindowFavors::FillLocalFavorMenu(QMenu* menu, std::function<void(const NSpec&)> local)
{
    return NFavorites::GetLocalFavorList(menu, std::move(local));
}

bool NWindowFavors::FillRemoteFavorMenu(QMenu* menu, NFileBrowser* brws, bool onlyFolders,
                                        std::function<void(const QString&)> remote)
{
    const std::optional<NServerNode> source = NFavorites::SourceEntryOf(brws);
    // Without a source entry this returns false and leaves the menu untouched.
    return source && NFavorites::GetRemoteFavorList(menu, std::move(remote), source->id, onlyFolders);
}

void NWindowFavors::FavorsChanged()
{
    // A hook that is set replaces the side bar refresh; it does not run in addition to it.
    if (FavorsChangedHook())
        FavorsChangedHook()();
    else
        NWindowSideBar::RefreshEverySideBar();
}
