#pragma once
// NFavorHost: what a pane's favourites button (and the pane's folder menus)
// ask of the favourites store, which lives above the panes. The application
// installs one host (NFavorButton::SetHost); without it the button offers
// nothing.
#include <QString>
#include <functional>

#include "browser/NSpec.h"

class NFavorButton;
class NFileBrowser;
class QMenu;

class NFavorHost {
public:
    virtual ~NFavorHost() = default;

    // The button's command menu: the action with tag 1 adds the pane's
    // folder, tag 2 arranges the favourites. The caller owns the menu.
    virtual QMenu* FavorMenuFor(NFavorButton* button) = 0;

    // Local favourites (the whole program's).
    virtual bool LocalFavorExists(const QString& path) = 0;
    virtual bool AddLocalFavor(const QString& path, const QString& name) = 0;
    virtual bool HasLocalFavors() = 0;

    // Remote favourites of the pane's server (its source entry); type "D"
    // folder, "L" link, "F" file.
    virtual bool HasSourceEntry(NFileBrowser* brws) = 0;
    virtual bool RemoteFavorExists(const QString& path, NFileBrowser* brws) = 0;
    virtual bool AddRemoteFavor(const QString& path, const QString& name, const QString& type,
                                NFileBrowser* brws) = 0;

    // The address book's favourites editor.
    virtual void ShowRemoteFavoritesFor(NFileBrowser* brws) = 0;
    virtual void ShowLocalFavoritesFor(NFileBrowser* brws) = 0;

    // Menu fillers for the pane's folder menus: one action per favourite,
    // true when any was added. A local item runs local(spec); a remote item
    // runs remote(typedPath), the type letter followed by the path.
    virtual bool FillLocalFavorMenu(QMenu* menu, std::function<void(const NSpec&)> local) = 0;
    virtual bool FillRemoteFavorMenu(QMenu* menu, NFileBrowser* brws, bool onlyFolders,
                                     std::function<void(const QString& typedPath)> remote) = 0;

    // A favourite was added: the side bars are rebuilt.
    virtual void FavorsChanged() {}
};
