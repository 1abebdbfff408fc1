#pragma once
// NWindowFavors: the favourites host of the panes' favourites buttons and
// folder menus, over the favourites store and the address book. Install
// makes the program's one host the panes use.
#include <functional>

#include "browser/NFavorHost.h"

class NWindowFavors : public NFavorHost {
public:
    // Installs the program's host (once); Uninstall removes it.
    static void Install();
    static void Uninstall();
    // Runs after a favourite was added (tests replace it; unset, every side
    // bar is rebuilt).
    static std::function<void()>& FavorsChangedHook();

    QMenu* FavorMenuFor(NFavorButton* button) override;
    bool LocalFavorExists(const QString& path) override;
    bool AddLocalFavor(const QString& path, const QString& name) override;
    bool HasLocalFavors() override;
    bool HasSourceEntry(NFileBrowser* brws) override;
    bool RemoteFavorExists(const QString& path, NFileBrowser* brws) override;
    bool AddRemoteFavor(const QString& path, const QString& name, const QString& type,
                        NFileBrowser* brws) override;
    void ShowRemoteFavoritesFor(NFileBrowser* brws) override;
    void ShowLocalFavoritesFor(NFileBrowser* brws) override;
    bool FillLocalFavorMenu(QMenu* menu, std::function<void(const NSpec&)> local) override;
    bool FillRemoteFavorMenu(QMenu* menu, NFileBrowser* brws, bool onlyFolders,
                             std::function<void(const QString& typedPath)> remote) override;
    void FavorsChanged() override;
};
