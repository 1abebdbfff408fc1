#pragma once
// The favourites menu of a local pane: the user's stored local favourites,
// the desktop's places (tags 1000 + index) and the mounted devices (tags
// 900 + index), each section as the preferences allow. Every item's data is
// an NSpec of its path and its "tag" property its tag; separators carry the
// section's title after a "-".
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class NSideBar;

namespace NFavoritesMenu {

inline constexpr int kPlaceTag = 1000;
inline constexpr int kDeviceTag = 900;

// One stored local favourite.
struct LocalFavor {
    QString name;
    QString path;
    bool operator==(const LocalFavor&) const = default;
};

// Where the stored local favourites come from (the favourites store sets
// it); none: there are none.
void SetLocalFavorSource(std::function<std::vector<LocalFavor>()> source);
std::vector<LocalFavor> GetLocalFavorArray();

// "FVL" for the left side, "FVR" for the right; none when the local
// favourites are on, there are none and both side-bar sections are off.
std::unique_ptr<QMenu> FavoritesMenuFor(bool left, NSideBar* sideBar);

// An item's tag (its "tag" property), 0 without one.
int Tag(const QAction* item);

} // namespace NFavoritesMenu
