/*
 * Serves a two-level tree: the peers found on the network at the top, the address book entries
 * read from each below. Expanding a peer leads the view to fetchMore, which reads on a detached
 * thread and queues the result to the application's thread, where Received puts it in as child
 * rows. The worker gets copies of what it needs and does not touch iPeers, so the list has no
 * lock. Lookups go through NodeAt, which turns an index back into a peer or one of its entries.
 */
#include "addressbook/NABPeersModel.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <thread>

#include "NABModels.h"
#include "PString.h"
#include "addressbook/NPABReader.h"

namespace {

// Child items carry their peer's row + 1; peers carry 0.
constexpr quintptr kPeerItem = 0;

} // namespace

void NABPeersModel::SetPeers(const std::vector<NServerNode>& peers)
{
    // The same peers again (a repeated report): nothing changes for the view.
    const auto same = [](const NServerNode& a, const NServerNode& b) {
        // For a peer, proxy holds its publishing port, so one that comes back on another port
        // counts as new and is read again.
        return a.name == b.name && a.address == b.address && a.proxy == b.proxy;
    };
    // The sizes are compared first because this form of std::equal reads as many elements from
    // iPeers as peers has. The comparison goes by position, so a changed order counts as a change.
    if (peers.size() == iPeers.size() &&
        std::equal(peers.begin(), peers.end(), iPeers.begin(),
                   [&](const NServerNode& n, const Peer& p) { return same(n, p.node); }))
        return;
    std::vector<Peer> next;
    for (const NServerNode& n : peers) {
        Peer p;
        p.node = n;
        for (Peer& old : iPeers)
            if (same(old.node, n)) {
                // The whole record moves over, its reading flag included, so that a read still
                // under way finds its peer in Received. The node is then replaced because its
                // other fields may differ.
                p = std::move(old);
                p.node = n;
                break;
            }
        next.push_back(std::move(p));
    }
    // The model is reset because a child index carries its peer's row, and that row may be another
    // one in the new list.
    beginResetModel();
    iPeers = std::move(next);
    endResetModel();
}

// Gives null for the root, for an index past the end and for a child whose peer is gone. The
// pointer leads into iPeers and holds only until the next SetPeers or Received.
const NServerNode* NABPeersModel::NodeAt(const QModelIndex& index) const
{
    if (!index.isValid()) return nullptr;
    if (index.internalId() == kPeerItem)
        return index.row() < int(iPeers.size()) ? &iPeers[size_t(index.row())].node : nullptr;
    // Undoes the + 1 of index(): an internal id of 3 means the peer at row 2.
    const size_t peer = index.internalId() - 1;
    if (peer >= iPeers.size() || index.row() >= int(iPeers[peer].children.size())) return nullptr;
    return &iPeers[peer].children[size_t(index.row())];
}

// A peer or an index without a node gives a default record, as only an entry can be connected to.
CServerInfo NABPeersModel::ServerInfoAt(const QModelIndex& index) const
{
    CServerInfo info;
    const NServerNode* n = NodeAt(index);
    if (!n || index.internalId() == kPeerItem) return info;
    info.iName = PStringCreateWithUTF8(n->DisplayName());
    info.iAddr = n->address.c_str();
    info.iUser = n->user.c_str();
    info.iRemote = PStringCreateWithUTF8(n->rfolder);
    info.iPassive = n->passive;
    info.iProtocol = static_cast<int16_t>(n->protocol);
    info.iProtC = n->protC;
    info.iKeepAlive = n->keepAlive;
    info.iKeepSec = static_cast<int16_t>(n->keepAliveVal);
    info.iUnicode = static_cast<uint32_t>(n->encoding);
    info.iOSType = static_cast<int16_t>(n->osType);
    info.iHttpUrl = n->http.c_str();
    const Peer& peer = iPeers[index.internalId() - 1];
    // passwords runs parallel to children, so the entry's row finds its password. Both lists must
    // be filled and replaced together.
    if (size_t(index.row()) < peer.passwords.size()) info.iPass = peer.passwords[size_t(index.row())].c_str();
    return info;
}

QModelIndex NABPeersModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row < int(iPeers.size()) ? createIndex(row, 0, kPeerItem) : QModelIndex();
    if (parent.internalId() != kPeerItem || parent.row() >= int(iPeers.size())) return {};
    if (row >= int(iPeers[size_t(parent.row())].children.size())) return {};
    // The + 1 keeps the children of the peer at row 0 apart from the peers themselves, whose id is
    // 0.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex NABPeersModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kPeerItem) return {};
    return createIndex(int(child.internalId() - 1), 0, kPeerItem);
}

int NABPeersModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return int(iPeers.size());
    if (parent.internalId() != kPeerItem || parent.row() >= int(iPeers.size())) return 0;
    return int(iPeers[size_t(parent.row())].children.size());
}

// A peer not yet read claims to have children although rowCount gives 0. Without that a view would
// offer no way to expand it, and the read would never be asked for.
bool NABPeersModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return !iPeers.empty();
    if (parent.internalId() != kPeerItem || parent.row() >= int(iPeers.size())) return false;
    const Peer& p = iPeers[size_t(parent.row())];
    return !p.read || !p.children.empty();
}

bool NABPeersModel::canFetchMore(const QModelIndex& parent) const
{
    if (!parent.isValid() || parent.internalId() != kPeerItem || parent.row() >= int(iPeers.size()))
        return false;
    const Peer& p = iPeers[size_t(parent.row())];
    return !p.read && !p.reading;
}

// Starts one read per peer: the reading flag makes canFetchMore false until Received clears it,
// and read keeps it false afterwards.
void NABPeersModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) return;
    Peer& p = iPeers[size_t(parent.row())];
    p.reading = true;
    // Copies are taken here since SetPeers may replace iPeers, and with it p, while the worker
    // runs.
    const std::string name = p.node.name, address = p.node.address;
    const int port = p.node.proxy;
    const ABObjectID parentId = p.node.id;
    QPointer<NABPeersModel> self(this);
    std::thread([self, name, address, port, parentId] {
        auto records = NPABReader::GetABFromServer(address, port);
        std::vector<NServerNode> children;
        std::vector<std::string> passwords;
        // A failed read is treated as an empty list. Received still runs, so the peer does not
        // stay in the reading state.
        for (const auto& d : records.value_or(std::vector<tarvo::foundation::PropertyValue>{})) {
            std::string pass;
            children.push_back(NPABReader::ServerNodeWithPABValues(d, parentId, &pass));
            passwords.push_back(pass);
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [self, name, address, children = std::move(children),
             passwords = std::move(passwords)]() mutable {
                // The model may have been destroyed during the read; self is then null and the
                // result is dropped.
                if (self) self->Received(name, address, std::move(children), std::move(passwords));
            },
            Qt::QueuedConnection);
    }).detach();
}

// Finds the peer by name and address, not by row, as SetPeers may have reordered the list
// meanwhile. A peer that has gone or is not being read matches nothing, and the result is dropped.
void NABPeersModel::Received(const std::string& name, const std::string& address,
                             std::vector<NServerNode> children, std::vector<std::string> passwords)
{
    for (size_t i = 0; i < iPeers.size(); ++i) {
        Peer& p = iPeers[i];
        if (p.node.name != name || p.node.address != address || !p.reading) continue;
        p.reading = false;
        p.read = true;
        const QModelIndex at = index(int(i), 0);
        if (!children.empty()) {
            // The last row is inclusive: 3 entries announce rows 0 to 2. An empty list would
            // announce 0 to -1, which is not a valid range, hence the test above.
            beginInsertRows(at, 0, int(children.size()) - 1);
            p.children = std::move(children);
            p.passwords = std::move(passwords);
            endInsertRows();
        }
        // The peer's own row is announced too: it is no longer being read, and with no entries
        // hasChildren now turns false.
        emit dataChanged(at, at);
        return;
    }
}

QVariant NABPeersModel::data(const QModelIndex& index, int role) const
{
    const NServerNode* n = NodeAt(index);
    if (!n) return {};
    if (role == Qt::DisplayRole) {
        if (index.internalId() == kPeerItem) return QString::fromStdString(n->name);
        return NABServerModel::NameAddress(*n, AB_GROUP_LOCAL_NET);
    }
    if (role == Qt::DecorationRole) return NABIcons::SmallIconForProtocol(n->protocol);
    return {};
}

Qt::ItemFlags NABPeersModel::flags(const QModelIndex& index) const
{
    if (!NodeAt(index)) return Qt::NoItemFlags;
    const Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.internalId() == kPeerItem ? f : f | Qt::ItemIsDragEnabled;
}

QStringList NABPeersModel::mimeTypes() const
{
    return {NABDragInfo::MimeType()};
}

// A selection that includes a peer gives no drag at all, rather than a drag of the entries alone.
QMimeData* NABPeersModel::mimeData(const QModelIndexList& indexes) const
{
    std::vector<NServerNode> entries;
    for (const QModelIndex& i : indexes) {
        const NServerNode* n = NodeAt(i);
        if (!n || i.internalId() == kPeerItem) return nullptr;
        entries.push_back(*n);
    }
    return entries.empty() ? nullptr : NABDragInfo::MakePublishedDragData(entries);
}
