#pragma once
// NFavorites: the favourite folders. Local favourites are the user default
// "LocalFavors", an array of {"Name", "PathN"} dictionaries, newest first.
// Remote favourites are the Path entries (type "D" folder, "L" link, "F"
// file) of a server's source entry in the address book: the bookmark a
// recent or quick-connect entry was copied from, else the entry itself.
// The favourites file of an earlier edition ("Tarvo FTP Favorites.plist")
// is only read.
//
//     NFavorites::AddLocalFavor("/home/me/src", "src");
//     NFavorites::GetLocalFavorList(menu, [](const NSpec& s) { Go(s.iPath); });
//
// Main thread only.
#include <QIcon>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/AddrBookModel.h"
#include "browser/NSpec.h"
#include "platform/foundation/PropertyList.h"

class NFileBrowser;
class NNewAddrBook;
class QMenu;
namespace tarvo::foundation {
class UserDefaults;
}

// One favourite as a menu item or side-bar row shows it. data holds an
// NSpec (local) or the type letter followed by the path (remote).
struct SFavorItem {
    QString title;
    QIcon icon; // 16 by 16
    QString toolTip;
    QVariant data;
    int tag = 0; // local: the index in the array
};

class NFavorites {
public:
    using Dictionary = tarvo::foundation::PropertyValue::Dictionary;
    using Array = tarvo::foundation::PropertyValue::Array;

    // The stores used (tests): null gives the program's user defaults and
    // the shared address book's store.
    static void SetStores(tarvo::foundation::UserDefaults* defaults, NNewAddrBook* book);

    // ---- local ----
    static std::optional<Array> GetLocalFavorArray();
    static void SaveLocalFavors(const Array& favors);
    static bool AddLocalFavor(const QString& path, const QString& name);
    static bool LocalFavorExists(const QString& path);
    // Removes the first entry equal to the given dictionary.
    static bool RemoveLocalFavor(const Dictionary& favor);
    static std::vector<SFavorItem> LocalFavorItems();
    // Appends one action per local favourite; false when there is none.
    static bool GetLocalFavorList(QMenu* menu, std::function<void(const NSpec&)> action);
    // The items of a local pane's favourites menu as the address book's
    // local-favourites group lists them: unstored entries (negative ids) of
    // protocol 34, the item's title as name, its path as address, its tag
    // in proxy and its position in the menu in encoding.
    static std::vector<NServerNode> FavoriteItemsSet();

    // ---- remote ----
    // The source entry of an address-book entry, and its Path children when asked.
    static std::optional<NServerNode> GetOrgServerEqualTo(const NServerNode& entry,
                                                          std::vector<NPathNode>* paths);
    // The source entry of a pane's server, or none.
    static std::optional<NServerNode> SourceEntryOf(NFileBrowser* brws);
    static bool AddRemoteFavor(const QString& path, const QString& name, const QString& type,
                               NFileBrowser* brws);
    static bool RemoveRemoteFavor(const QString& path, NFileBrowser* brws);
    static bool RemoteFavorExists(const QString& path, NFileBrowser* brws);
    static std::vector<SFavorItem> RemoteFavorItems(ABObjectID abObject, bool onlyFolders);
    // Appends one action per Path child of the source entry of abObject;
    // action gets the type letter followed by the path.
    static bool GetRemoteFavorList(QMenu* menu, std::function<void(const QString& typedPath)> action,
                                   ABObjectID abObject, bool onlyFolders);

    // ---- the favourites file of an earlier edition ----
    // A path of two or more characters with its extension replaced by "plist".
    static QString CorrectFilePath(const QString& path);
    // The file read as a dictionary (empty when unreadable); a relative name
    // is taken in the application-support folder, empty names the default file.
    static Dictionary GetABFavorsFrom(const QString& fileName);
    // The favourites of favorId in the file (empty name: the default file).
    static std::vector<SFavorItem> OldRemoteFavorItems(int64_t favorId, bool onlyFolders,
                                                       const QString& fileName = QString());
    inline static constexpr const char* kOldFavorsFile = "Tarvo FTP Favorites.plist";
};
