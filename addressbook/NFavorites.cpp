/*
 * Keeps favourite folders in two stores and turns them into menu items. Local favourites are read,
 * changed and written back as one whole array in the user defaults. Remote ones go through the
 * address book: a pane or entry is first traced to its source entry, and the Path children of that
 * entry are used. Local, remote and old-file favourites all become SFavorItem rows, and FillMenu
 * makes actions of the first two kinds. The stores are file-wide pointers, set by SetStores and
 * looked up on use.
 */
#include "NFavorites.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>

#include <memory>

#include "addressbook/NNewAddrBook.h"
#include "addressbook/NNewAddrBookWindow.h"
#include "browser/EBrowserType.h"
#include "browser/NFavoritesMenu.h"
#include "browser/NFileBrowser.h"
#include "browser/NSideBar.h"
#include "engine/GDriveExtension.h"
#include "engine/ftp/ROzoClient.h"
#include "platform/foundation/UserDefaults.h"
#include "services/NAppHelp.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

constexpr const char* kLocalFavors = "LocalFavors";
// Neither pointer is owned here: a store given to SetStores must outlive its use, or be taken back
// with a null.
UserDefaults* gDefaults = nullptr;
NNewAddrBook* gBook = nullptr;

UserDefaults& Defaults()
{
    return gDefaults ? *gDefaults : UserDefaults::Standard();
}

// May answer null when no book was set and there is no shared window, so callers test it before
// use.
NNewAddrBook* Book()
{
    if (gBook) return gBook;
    NNewAddrBookWindow* shared = NNewAddrBookWindow::Shared();
    return shared ? &shared->Store() : nullptr;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A missing key and a value that is not a string both read as empty, so callers need only one test
// for a damaged entry.
std::string Text(const PropertyValue::Dictionary& d, const char* key)
{
    auto it = d.find(key);
    return it != d.end() && it->second.IsString() ? it->second.AsString() : std::string();
}

QIcon Small(const QIcon& icon)
{
    return icon.isNull() ? icon : QIcon(icon.pixmap(16, 16));
}

// A remote favourite's icon: a folder, the type of its last extension (the
// dot included), else a document.
QIcon RemoteIcon(const QString& type, const QString& name)
{
    QFileIconProvider provider;
    if (type == QLatin1String("D")) return Small(provider.icon(QFileIconProvider::Folder));
    // Only the last extension counts, and the "x" stands in for the stem: "a.tar.gz" is looked up
    // as "x.gz". MatchExtension goes by the name alone, as the file is on the server and can't be
    // read here.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(QLatin1String("x") + name.mid(dot),
                                                               QMimeDatabase::MatchExtension);
        // The default type means the extension is unknown; it falls through to the plain document
        // icon, as does a type the icon theme has no picture for.
        if (!mime.isDefault()) {
            const QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
            if (!icon.isNull()) return Small(icon);
        }
    }
    return Small(provider.icon(QFileIconProvider::File));
}

SFavorItem RemoteItem(const std::string& name, const std::string& type, const std::string& path)
{
    SFavorItem item;
    item.title = Q(name);
    item.icon = RemoteIcon(Q(type), item.title);
    // Folder "/pub" gets the data "D/pub". With no type or no path the data stays unset: the row
    // still shows, but its action hands over an empty string.
    if (!type.empty() && !path.empty()) {
        item.data = Q(type + path);
        item.toolTip = Q(path);
    }
    return item;
}

// Appends to what the menu already holds and answers whether anything was added. An empty handler
// leaves the actions unconnected, for a caller that reads their data itself.
template <typename Handler> bool FillMenu(QMenu* menu, const std::vector<SFavorItem>& items, Handler handler)
{
    for (const SFavorItem& item : items) {
        QAction* action = menu->addAction(item.icon, item.title);
        action->setToolTip(item.toolTip);
        action->setData(item.data);
        action->setProperty("tag", item.tag);
        if (handler) {
            // The lambda keeps its own copy of the data, since the items are temporaries of the
            // caller and are gone when the user clicks. With the menu as context, the connection
            // ends when the menu does.
            const QVariant data = item.data;
            QObject::connect(action, &QAction::triggered, menu, [handler, data] { handler(data); });
        }
    }
    return !items.empty();
}

} // namespace

void NFavorites::SetStores(UserDefaults* defaults, NNewAddrBook* book)
{
    gDefaults = defaults;
    gBook = book;
}

// ---- local ----

std::optional<NFavorites::Array> NFavorites::GetLocalFavorArray()
{
    // No value and a value of another kind both give nullopt, which callers here turn into an
    // empty array; a stored empty array stays distinct from it.
    const PropertyValue value = Defaults().Object(kLocalFavors);
    if (!value.IsArray()) return std::nullopt;
    return value.AsArray();
}

// Replaces the whole stored array, so a caller must start from GetLocalFavorArray or it drops the
// other favourites.
void NFavorites::SaveLocalFavors(const Array& favors)
{
    Defaults().Set(kLocalFavors, PropertyValue::MakeArray(favors));
    Defaults().Synchronize();
}

bool NFavorites::AddLocalFavor(const QString& path, const QString& name)
{
    // A null name is refused, while an empty, non-null one passes.
    if (path.isEmpty() || name.isNull()) return false;
    Array favors = GetLocalFavorArray().value_or(Array{});
    PropertyValue::Dictionary entry{{"Name", PropertyValue::String(name.toStdString())},
                                    {"PathN", PropertyValue::String(path.toStdString())}};
    // Going in at the front keeps the newest first and moves the index of each older entry up by
    // one, so tags handed out earlier no longer fit. Duplicates are not looked for: the same path
    // added twice is stored twice.
    favors.insert(favors.begin(), PropertyValue::MakeDictionary(std::move(entry)));
    SaveLocalFavors(favors);
    return true;
}

bool NFavorites::LocalFavorExists(const QString& path)
{
    const std::string wanted = path.toStdString();
    for (const PropertyValue& v : GetLocalFavorArray().value_or(Array{}))
        if (Text(v.AsDictionary(), "PathN") == wanted) return true;
    return false;
}

bool NFavorites::RemoveLocalFavor(const Dictionary& favor)
{
    Array favors = GetLocalFavorArray().value_or(Array{});
    // The whole dictionary must be equal, not just the path: an entry with the same "PathN" but
    // another "Name" stays. Nothing is written when no entry matches.
    const PropertyValue wanted = PropertyValue::MakeDictionary(favor);
    for (auto it = favors.begin(); it != favors.end(); ++it) {
        if (*it == wanted) {
            favors.erase(it);
            SaveLocalFavors(favors);
            return true;
        }
    }
    return false;
}

std::vector<NServerNode> NFavorites::FavoriteItemsSet()
{
    std::vector<NServerNode> nodes;
    // The menu is built only to be read and goes away on return, so the nodes take copies of the
    // text and path.
    const std::unique_ptr<QMenu> menu = NFavoritesMenu::FavoritesMenuFor(true, NSideBar::Shared());
    if (!menu) return nodes;
    for (const QAction* item : menu->actions()) {
        // Separators and commands carry no NSpec and are left out.
        if (!item->data().canConvert<NSpec>()) continue;
        NServerNode node;
        // Ids and positions count the kept items only: with a folder, a separator and a folder in
        // the menu, the nodes get ids -1 and -2 and encodings 0 and 1.
        node.id = -static_cast<ABObjectID>(nodes.size() + 1);
        node.name = item->text().toStdString();
        node.address = item->data().value<NSpec>().iPath.toStdString();
        node.proxy = NFavoritesMenu::Tag(item);
        node.protocol = kLocalFavoriteProtocol;
        node.encoding = static_cast<int64_t>(nodes.size());
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::vector<SFavorItem> NFavorites::LocalFavorItems()
{
    std::vector<SFavorItem> items;
    const Array favors = GetLocalFavorArray().value_or(Array{});
    QFileIconProvider provider;
    for (size_t i = 0; i < favors.size(); ++i) {
        const Dictionary& d = favors[i].AsDictionary();
        const QString name = Q(Text(d, "Name")), path = Q(Text(d, "PathN"));
        if (name.isEmpty() || path.isEmpty()) continue;
        SFavorItem item;
        item.title = name;
        item.data = QVariant::fromValue(NSpec{path, {}});
        const QFileInfo info(path);
        item.icon = Small(info.exists() ? provider.icon(info) : provider.icon(QFileIconProvider::File));
        item.toolTip = path;
        // The index in the stored array, not in the result: if the second of three entries is
        // skipped for lack of a path, the tags are 0 and 2.
        item.tag = static_cast<int>(i);
        items.push_back(std::move(item));
    }
    return items;
}

bool NFavorites::GetLocalFavorList(QMenu* menu, std::function<void(const NSpec&)> action)
{
    if (menu == nullptr) return false;
    // Stays empty when there is no action, so that FillMenu makes no connection; wrapping an empty
    // action would give a handler that throws when called.
    std::function<void(const QVariant&)> handler;
    if (action) handler = [action](const QVariant& v) { action(v.value<NSpec>()); };
    return FillMenu(menu, LocalFavorItems(), handler);
}

// ---- remote ----

std::optional<NServerNode> NFavorites::GetOrgServerEqualTo(const NServerNode& entry,
                                                           std::vector<NPathNode>* paths)
{
    NNewAddrBook* book = Book();
    // Id 0 is treated as no entry. On this return paths is left as it was.
    if (book == nullptr || entry.id == 0) return std::nullopt;
    std::optional<NServerNode> source = book->GetOryginalOf(entry);
    // An entry without an original is its own source, so from here on there is a result.
    if (!source) source = entry;
    // The children are those of the source, so a recent entry shows the favourites of the bookmark
    // it came from.
    if (paths) *paths = book->GetPathsOf(source->id);
    return source;
}

std::optional<NServerNode> NFavorites::SourceEntryOf(NFileBrowser* brws)
{
    NNewAddrBook* book = Book();
    if (brws == nullptr || book == nullptr || brws->ConnectInfo() == nullptr) return std::nullopt;
    // The cast is not checked at run time: the object kept in the connect info has to be an
    // ABObjectID.
    const auto id = std::static_pointer_cast<ABObjectID>(brws->ConnectInfo()->GetABObject());
    if (!id) return std::nullopt;
    // The id may outlive its entry, for instance when the server was deleted while connected; the
    // pane then has no source.
    const std::optional<NServerNode> entry = book->GetEntryForObjectID(*id);
    if (!entry) return std::nullopt;
    return GetOrgServerEqualTo(*entry, nullptr);
}

bool NFavorites::AddRemoteFavor(const QString& path, const QString& name, const QString& type,
                                NFileBrowser* brws)
{
    const std::optional<NServerNode> source = SourceEntryOf(brws);
    if (!source || path.isEmpty()) return false;
    // Book() can't be null here, as SourceEntryOf finds no source without one. A new id of 0 means
    // that nothing was added.
    return Book()->AddPath(source->id, path.toStdString(), name.toStdString(), type.toStdString()) != 0;
}

bool NFavorites::RemoveRemoteFavor(const QString& path, NFileBrowser* brws)
{
    const std::optional<NServerNode> source = SourceEntryOf(brws);
    if (!source) return false;
    const std::string wanted = path.toStdString();
    // Compares the path text exactly as stored and removes the first match only.
    for (const NPathNode& p : Book()->GetPathsOf(source->id))
        if (p.path == wanted) return Book()->RemoveEntry(p.id);
    return false;
}

bool NFavorites::RemoteFavorExists(const QString& path, NFileBrowser* brws)
{
    const std::optional<NServerNode> source = SourceEntryOf(brws);
    if (!source) return false;
    // Both sides end with the separator of the server's path form (none for
    // VMS), so that a Windows or VMS folder is found again.
    const int style = brws->Ftp() ? brws->Ftp()->iPathType : WENX_PATH_GUESS;
    // With the "/" form, "/pub" and "/pub/" both become "/pub/" and match; an empty path becomes
    // "/". A VMS path is compared unchanged.
    const auto ended = [style](std::string p) {
        if (style == WENX_PATH_VMS) return p;
        const char sep = style == WENX_PATH_WINDOWS ? '\\' : '/';
        if (p.empty() || p.back() != sep) p += sep;
        return p;
    };
    const std::string wanted = ended(path.toStdString());
    for (const NPathNode& p : Book()->GetPathsOf(source->id))
        if (ended(p.path) == wanted) return true;
    return false;
}

std::vector<SFavorItem> NFavorites::RemoteFavorItems(ABObjectID abObject, bool onlyFolders)
{
    std::vector<SFavorItem> items;
    NNewAddrBook* book = Book();
    if (book == nullptr) return items;
    const std::optional<NServerNode> entry = book->GetEntryForObjectID(abObject);
    std::vector<NPathNode> paths;
    // The call is made for paths, which it fills from the source entry; its own result only tells
    // whether there is one.
    if (!entry || !GetOrgServerEqualTo(*entry, &paths)) return items;
    for (const NPathNode& p : paths) {
        if (onlyFolders && p.type != "D") continue;
        items.push_back(RemoteItem(p.name, p.type, p.path));
    }
    return items;
}

bool NFavorites::GetRemoteFavorList(QMenu* menu, std::function<void(const QString&)> action,
                                    ABObjectID abObject, bool onlyFolders)
{
    if (menu == nullptr) return false;
    std::function<void(const QVariant&)> handler;
    // Unpacks the typed path from the item's data, so action gets "D/pub" for the folder "/pub".
    if (action) handler = [action](const QVariant& v) { action(v.toString()); };
    return FillMenu(menu, RemoteFavorItems(abObject, onlyFolders), handler);
}

// ---- the favourites file of an earlier edition ----

QString NFavorites::CorrectFilePath(const QString& path)
{
    if (path.size() < 2) return path;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The dot must come after the last slash, or a dot in a folder name would be cut: "/a.b/fav"
    // becomes "/a.b/fav.plist", and "Old.txt" becomes "Old.plist". A dot in first place is no
    // extension.
    const QString stem = dot > slash && dot > 0 ? path.left(dot) : path;
    return stem + QLatin1String(".plist");
}

NFavorites::Dictionary NFavorites::GetABFavorsFrom(const QString& fileName)
{
    QString name = CorrectFilePath(fileName.isEmpty() ? QString::fromLatin1(kOldFavorsFile) : fileName);
    // Comes after the extension is corrected; only a leading slash makes a name absolute.
    if (!name.startsWith(QLatin1Char('/'))) name = Q(NAppHelp::MainAppSuppFolder()) + QLatin1Char('/') + name;
    PropertyValue root;
    if (!tarvo::foundation::PropertyList::ReadFile(name.toStdString(), root) || !root.IsDictionary())
        return {};
    return root.AsDictionary();
}

std::vector<SFavorItem> NFavorites::OldRemoteFavorItems(int64_t favorId, bool onlyFolders,
                                                        const QString& fileName)
{
    std::vector<SFavorItem> items;
    if (favorId == 0) return items;
    const Dictionary all = GetABFavorsFrom(fileName);
    // The keys are unsigned decimal text: 12 is looked up as "12", and -1 as
    // "18446744073709551615". The cast matters for negative ids, which would otherwise be looked
    // up with a minus sign.
    auto it = all.find(std::to_string(static_cast<unsigned long long>(favorId)));
    if (it == all.end()) return items;
    for (const PropertyValue& v : it->second.AsArray()) {
        const Dictionary& d = v.AsDictionary();
        const std::string name = Text(d, "Name"), type = Text(d, "Type");
        // A nameless entry would give a blank row; one without a type is kept unless only folders
        // are wanted.
        if (name.empty() || (onlyFolders && type != "D")) continue;
        items.push_back(RemoteItem(name, type, Text(d, "PathN")));
    }
    return items;
}
