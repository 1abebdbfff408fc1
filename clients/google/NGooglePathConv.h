#pragma once
// The Drive client names items by path; the Drive service knows them only
// by identifier, and one folder may hold several items of one name. The
// path converter answers the identifier of a path from what the client
// already knows (decorated duplicate names, the folder last listed, paths
// of folders it made, the nodes of its listings) and asks the service only
// when none of these knows the path. Used on the client's worker thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One listed item: its display name and identifier, and the nodes of its
// own items once its folder has been listed as a subfolder.
struct NGooglePath;
using NGooglePathList = std::vector<std::shared_ptr<NGooglePath>>;

struct NGooglePath {
    std::string iName;
    std::string iIdentifier;
    std::shared_ptr<NGooglePathList> iChildren; // null until listed

    static std::shared_ptr<NGooglePath> GooglePathWithName(const std::string& name, const std::string& id)
    {
        auto node = std::make_shared<NGooglePath>();
        node->iName = name;
        node->iIdentifier = id;
        return node;
    }
};

// What the converter needs of its Drive partner.
class NGooglePathSource {
public:
    virtual ~NGooglePathSource() = default;
    // The client's current folder.
    virtual std::string ClientCurrentPath() = 0;
    // The signed-in account: the duplicate names of one account never
    // answer for another.
    virtual std::string ClientAccount() = 0;
    // Walks the absolute path from the root, one name at a time: one
    // identifier per component, or none when a component is missing.
    virtual std::optional<std::vector<std::string>> GetPathIdentifier(const std::string& path) = 0;
};

// The decorated display names of the listings of every Drive client of the
// process: (account, display path) -> identifier. A client's entries for a
// folder are replaced with each listing of that folder and dropped when the
// client disconnects. A lookup prefers the asking client's own entries,
// then the most recent listing of another client of the same account.
class NGoogleDuplicateNames {
public:
    using Owner = const void*;
    // The folder's decorated names as owner's listing found them (display
    // path -> identifier); owner's earlier entries of that folder go.
    static void ReplaceFolder(const std::string& account, const std::string& folder, Owner owner,
                              const std::vector<std::pair<std::string, std::string>>& names);
    static std::optional<std::string> Lookup(const std::string& account, const std::string& path,
                                             Owner asking);
    static void ForgetOwner(Owner owner);
};

class NGooglePathConv {
public:
    explicit NGooglePathConv(NGooglePathSource* source);
    ~NGooglePathConv();
    NGooglePathConv(const NGooglePathConv&) = delete;
    NGooglePathConv& operator=(const NGooglePathConv&) = delete;

    // The identifier of a path, or none. subItems, when given, receives the
    // node list of the path's folder (to be filled by a listing); cache,
    // when given, says whether answers from memory may serve (in) and is
    // cleared when the answer came from the service (out).
    std::optional<std::string> IdentifierForPath(const std::string& path,
                                                 std::shared_ptr<NGooglePathList>* subItems = nullptr,
                                                 bool* cache = nullptr);
    // The node of a path inside the folder last listed, or null.
    std::shared_ptr<NGooglePath> ItemForPath(const std::string& path);
    void AddIdentifier(const std::string& id, const std::string& path);
    void RemoveReferencesToPath(const std::string& path);
    void RenameItemPath(const std::string& path, const std::string& newName);
    // Forgets the single paths; the nodes and the duplicate names stay.
    void ClearCache();

    // The decorated names of a folder just listed (see NGoogleDuplicateNames).
    void SetDuplicateNames(const std::string& folder,
                           const std::vector<std::pair<std::string, std::string>>& names);

    std::string iPath = "/";
    std::string iIdentifier;
    std::shared_ptr<NGooglePathList> iItems = std::make_shared<NGooglePathList>();

private:
    std::string Absolute(const std::string& path);
    std::string LastOf(const std::optional<std::vector<std::string>>& ids);
    std::optional<std::string> Duplicate(const std::string& path);

    NGooglePathSource* iGoogleClient;
    std::map<std::string, std::string> iSinglePathIds;
};
