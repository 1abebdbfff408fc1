/*
 * Implements copying, comparing and filling of the edit record. The record owns its CServerInfo
 * through a unique_ptr, so the constructors and the assignment pass it through SetServerInfo,
 * which clones it. The client and the chain links are plain pointers that are not owned.
 */
#include "BBEditInfo.h"

namespace {

bool SameText(const XString& a, const XString& b)
{
    return a == b.Value;
}

// Two server records name one server when their address, user and protocol
// agree (each record is a copy, so their addresses never do).
bool SameServerRecord(const CServerInfo* a, const CServerInfo* b)
{
    // Two missing records count as equal here, but IsSameFile turns missing ones away before it
    // asks.
    if (a == nullptr || b == nullptr) return a == b;
    return SameText(a->iAddr, b->iAddr) && SameText(a->iUser, b->iUser) && a->iProtocol == b->iProtocol;
}

} // namespace

BBEditInfo::BBEditInfo(std::string localPath, const CServerInfo* server, std::string remoteFolder,
                       std::string remoteName, int16_t mode)
    : iLocalPath(std::move(localPath)), iRemoteFolder(std::move(remoteFolder)),
      iRemoteName(std::move(remoteName)), iMode(mode)
{
    SetServerInfo(server);
}

// iPrev and iNext are left out on purpose: a copy does not belong to the source's chain.
BBEditInfo::BBEditInfo(const BBEditInfo& other)
    : iFlag(other.iFlag), iClient(other.iClient), iLocalPath(other.iLocalPath), iItems(other.iItems),
      iRemoteFolder(other.iRemoteFolder), iRemoteName(other.iRemoteName), iMode(other.iMode)
{
    SetServerInfo(other.iServer.get());
}

BBEditInfo& BBEditInfo::operator=(const BBEditInfo& other)
{
    // The target keeps its own iPrev and iNext, so assigning to a chained record leaves it in its
    // place.
    if (this == &other) return *this;
    iFlag = other.iFlag;
    iClient = other.iClient;
    iLocalPath = other.iLocalPath;
    iItems = other.iItems;
    SetServerInfo(other.iServer.get());
    iRemoteFolder = other.iRemoteFolder;
    iRemoteName = other.iRemoteName;
    iMode = other.iMode;
    return *this;
}

BBEditInfo::~BBEditInfo() = default;

bool BBEditInfo::IsSameFile(const BBEditInfo* other) const
{
    if (other == nullptr || !iServer || !other->iServer) return false;
    if (!SameServerRecord(iServer.get(), other->iServer.get())) return false;
    // Checking this side is enough, as the comparison below then fails for an empty name on the
    // other. Local path, client and mode play no part.
    if (iRemoteFolder.empty() || iRemoteName.empty()) return false;
    return iRemoteFolder == other->iRemoteFolder && iRemoteName == other->iRemoteName;
}

void BBEditInfo::SetItems(const std::vector<std::string>* items, bool flag)
{
    // An empty list is stored as a list with no entries, which differs from null, which leaves
    // iItems without a value.
    if (items != nullptr)
        iItems = *items;
    else
        iItems.reset();
    iFlag = flag;
}

void BBEditInfo::SetServerInfo(const CServerInfo* server)
{
    // Passing the record's own pointer, or null when there is none, changes nothing and spares a
    // copy.
    if (server == iServer.get()) return;
    iServer = server != nullptr ? std::make_unique<CServerInfo>(*server) : nullptr;
}

void BBEditInfo::SetRemotePath(const char* folder)
{
    // A std::string must not be assigned a null pointer, hence the empty text.
    iRemoteFolder = folder != nullptr ? folder : "";
}
