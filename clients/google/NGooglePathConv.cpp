/*
 * Finds the identifier of a path, trying memory before the service. IdentifierForPath asks the
 * table of duplicate names, then the folder last listed, the single paths and the node tree under
 * iItems, and last the source's walk by name. The duplicate table is shared by the converters of
 * the process and has its own lock; the other state belongs to one converter and has none, so it
 * must stay on one thread.
 */
#include "NGooglePathConv.h"

#include "GDriveExtension.h"
#include "GDriveNames.h"

#include <mutex>

namespace {

// The owner is an address used only for comparison. A higher stamp means a later listing.
struct SDuplicate {
    std::string account;
    std::string path;
    std::string id;
    NGoogleDuplicateNames::Owner owner = nullptr;
    uint64_t stamp = 0;
};

// A static inside a function is made on first use, and the language makes that safe between
// threads.
std::mutex& DuplicatesLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<SDuplicate>& Duplicates()
{
    static std::vector<SDuplicate> table;
    return table;
}

// Guarded by DuplicatesLock. It rises once per ReplaceFolder, so the names of one listing share a
// stamp.
uint64_t gStamp = 0;

} // namespace

// Only entries directly in the folder go: a new listing of /a replaces /a/x but keeps /a/b/x. The
// folder must be spelled as ParentPath returns it. An empty list of names just removes the old
// entries.
void NGoogleDuplicateNames::ReplaceFolder(const std::string& account, const std::string& folder, Owner owner,
                                          const std::vector<std::pair<std::string, std::string>>& names)
{
    std::lock_guard<std::mutex> hold(DuplicatesLock());
    std::vector<SDuplicate>& table = Duplicates();
    std::erase_if(table, [&](const SDuplicate& d) {
        return d.owner == owner && d.account == account && gdrive::ParentPath(d.path) == folder;
    });
    ++gStamp;
    for (const auto& [path, id] : names)
        table.push_back({account, path, id, owner, gStamp});
}

// The asking owner's entry wins at once, even when older. Among other owners the highest stamp
// wins: of 4 and 7, the entry with 7. The pointer leads into the table, so the identifier is
// copied while the lock is held.
std::optional<std::string> NGoogleDuplicateNames::Lookup(const std::string& account, const std::string& path,
                                                         Owner asking)
{
    std::lock_guard<std::mutex> hold(DuplicatesLock());
    const SDuplicate* best = nullptr;
    for (const SDuplicate& d : Duplicates()) {
        if (d.account != account || d.path != path) continue;
        if (d.owner == asking) return d.id;
        if (!best || d.stamp > best->stamp) best = &d;
    }
    if (!best) return std::nullopt;
    return best->id;
}

void NGoogleDuplicateNames::ForgetOwner(Owner owner)
{
    std::lock_guard<std::mutex> hold(DuplicatesLock());
    std::erase_if(Duplicates(), [&](const SDuplicate& d) { return d.owner == owner; });
}

NGooglePathConv::NGooglePathConv(NGooglePathSource* source) : iGoogleClient(source) {}

NGooglePathConv::~NGooglePathConv()
{
    // Entries are keyed by this object's address; left behind, they could pass for those of a
    // later converter at the same address.
    NGoogleDuplicateNames::ForgetOwner(this);
}

std::string NGooglePathConv::Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/') return path;
    const std::string base = iGoogleClient ? iGoogleClient->ClientCurrentPath() : std::string();
    return gdrive::JoinPath(base.empty() ? std::string("/") : base, path);
}

// The walk gives one identifier per component, so for /a/b the second of two is the path's own. A
// failed walk becomes an empty string, which NonEmpty turns into none.
std::string NGooglePathConv::LastOf(const std::optional<std::vector<std::string>>& ids)
{
    if (!ids || ids->empty()) return std::string();
    return ids->back();
}

std::optional<std::string> NGooglePathConv::Duplicate(const std::string& path)
{
    if (!iGoogleClient) return std::nullopt;
    return NGoogleDuplicateNames::Lookup(iGoogleClient->ClientAccount(), path, this);
}

static std::optional<std::string> NonEmpty(std::string id)
{
    if (id.empty()) return std::nullopt;
    return id;
}

std::optional<std::string> NGooglePathConv::IdentifierForPath(const std::string& path,
                                                              std::shared_ptr<NGooglePathList>* subItems,
                                                              bool* cache)
{
    // Duplicate names come first, even for a caller that rules out memory through cache.
    if (auto id = Duplicate(path)) return id;
    const bool relative = path.empty() || path[0] != '/';
    if (relative && iGoogleClient && !path.empty()) {
        // The table is keyed by display path from the root, so a relative path is tried again
        // joined to the current folder.
        if (auto id = Duplicate(gdrive::JoinPath(iGoogleClient->ClientCurrentPath(), path))) return id;
    }
    if (cache && !*cache) {
        if (!iGoogleClient) return std::nullopt;
        return NonEmpty(LastOf(iGoogleClient->GetPathIdentifier(Absolute(path))));
    }
    // An empty path means the folder last listed. Its own items are in iItems, not under a node,
    // so there is no child list to hand out.
    if ((path == iPath && !iIdentifier.empty()) || path.empty()) {
        if (subItems) *subItems = nullptr;
        return NonEmpty(iIdentifier);
    }
    const std::string absolute = Absolute(path);
    // Single paths carry no nodes, so they cannot serve a caller that wants the item list.
    if (!subItems) {
        auto single = iSinglePathIds.find(absolute);
        if (single != iSinglePathIds.end() && !single->second.empty()) return single->second;
    }
    if (std::shared_ptr<NGooglePath> node = ItemForPath(absolute)) {
        if (subItems) {
            // The node and the caller share this list, so what a listing adds to it becomes part
            // of the tree.
            if (!node->iChildren) node->iChildren = std::make_shared<NGooglePathList>();
            *subItems = node->iChildren;
        }
        return NonEmpty(node->iIdentifier);
    }
    if (subItems) *subItems = nullptr;
    if (!iGoogleClient) return std::nullopt;
    if (cache) *cache = false;
    return NonEmpty(LastOf(iGoogleClient->GetPathIdentifier(absolute)));
}

// Walks down from the folder last listed. With the components a, b, c and k at 1, it looks for b
// in iItems and for c among b's children. An unlisted folder on the way has no children and ends
// the walk with null; of several nodes with one name, the first is taken.
std::shared_ptr<NGooglePath> NGooglePathConv::ItemForPath(const std::string& path)
{
    const std::string absolute = Absolute(path);
    std::vector<std::string> components;
    int k = GDriveExtension::IsPathASuperFolderOf(iPath, absolute, &components);
    if (k < 0 || static_cast<size_t>(k) >= components.size()) return nullptr;
    std::shared_ptr<NGooglePathList> list = iItems;
    for (size_t i = static_cast<size_t>(k); i < components.size(); ++i) {
        if (!list) return nullptr;
        std::shared_ptr<NGooglePath> found;
        for (const auto& node : *list) {
            if (node && node->iName == components[i]) {
                found = node;
                break;
            }
        }
        if (!found) return nullptr;
        if (i + 1 == components.size()) return found;
        list = found->iChildren;
    }
    return nullptr;
}

// The path must be absolute, since IdentifierForPath looks it up in that form. An empty identifier
// leaves an existing entry as it was.
void NGooglePathConv::AddIdentifier(const std::string& id, const std::string& path)
{
    if (!id.empty()) iSinglePathIds[path] = id;
}

void NGooglePathConv::RemoveReferencesToPath(const std::string& path)
{
    iSinglePathIds.erase(path);
}

void NGooglePathConv::RenameItemPath(const std::string& path, const std::string& newName)
{
    // Only the name changes; the identifier and children stay, so items below are found under the
    // new name.
    if (std::shared_ptr<NGooglePath> node = ItemForPath(path)) node->iName = newName;
}

void NGooglePathConv::ClearCache()
{
    iSinglePathIds.clear();
}

void NGooglePathConv::SetDuplicateNames(const std::string& folder,
                                        const std::vector<std::pair<std::string, std::string>>& names)
{
    // Without a source there is no account to file the names under.
    if (!iGoogleClient) return;
    NGoogleDuplicateNames::ReplaceFolder(iGoogleClient->ClientAccount(), folder, this, names);
}
