#pragma once
// The address book's entities as plain values: one TreeNode table holds the
// groups, the servers and their favourite folders (paths), told apart by kind.
#include <cstdint>
#include <string>

enum EABGroup : int {
    AB_GROUP_LOCAL_NET = 10,
    AB_GROUP_BONJOUR = 20,
    AB_GROUP_RECENT = 30,
    AB_GROUP_QUICK_CONNECT = 33,
    AB_GROUP_LOCAL_FAVORITES = 34,
    AB_GROUP_SEPARATOR = 35,
    AB_GROUP_MY_SERVERS = 40,
    AB_GROUP_USER = 50,
    AB_GROUP_BATCH = 60,
};

constexpr int kLocalFavoriteProtocol = 34;

// 0 none; otherwise the row id of a TreeNode.
using ABObjectID = int64_t;

enum class ENodeKind : int { Group = 0, Server = 1, Path = 2 };

struct NTreeNode {
    ABObjectID id = 0;
    ENodeKind kind = ENodeKind::Server;
    std::string name; // stored name (may be empty)
    double date = 0;  // seconds since 1970
    ABObjectID parent = 0;
};

struct NGroupNode : NTreeNode {
    NGroupNode() { kind = ENodeKind::Group; }
    bool isExpanded = false;
    bool isSpecialGroup = false;
    bool isEditable = true;
    int sortIndex = AB_GROUP_USER;

    bool canDelete() const { return sortIndex > AB_GROUP_MY_SERVERS; }
    bool childrenRemovable() const { return sortIndex == AB_GROUP_LOCAL_FAVORITES || !isSpecialGroup; }
    bool IsUserGroup() const { return sortIndex >= AB_GROUP_MY_SERVERS; }
};

struct NPathNode : NTreeNode {
    NPathNode()
    {
        kind = ENodeKind::Path;
        name = "shortcut";
    }
    std::string path;
    std::string type = "D";
};

struct NServerNode : NTreeNode {
    NServerNode() { kind = ENodeKind::Server; }
    std::string address;
    std::string user;
    std::string password; // stored form; holds a secret-store or SSH key reference
    std::string rfolder;
    std::string lfolder;
    int protocol = 0;
    bool passive = true;
    int proxy = 0;
    bool proxySet = false;
    std::string proxyVal; // stored form; holds a secret-store reference
    bool protC = false;
    bool keepAlive = false;
    int keepAliveVal = 90;
    bool convertNN = false;
    bool chmod = false;
    int chmodVal = 0755;
    int osType = 1;
    std::string http;
    int64_t encoding = 0x08000100; // UTF-8
    std::string getFilePath;

    // The stored name, or the address when none is stored.
    std::string DisplayName() const { return name.empty() ? address : name; }
};
