#pragma once
// The address book's lists as Qt models over its store: the groups (fixed
// groups first, the separator row 5 points high and not selectable), the
// servers of one group (a drag source), and the drag record that carries
// servers to the group list, to panes and to toolbars.
//
// The drag record ("MOKT AB Drag Info") is a property list: an array with
// one dictionary per dragged entry, in row order; a stored server is
// {"URIRepresentation": <the URI of its object id>}.
#include <QAbstractListModel>
#include <QIcon>

#include <optional>
#include <vector>

#include "addressbook/AddrBookModel.h"

class NNewAddrBook;
class QMimeData;

namespace NABDragInfo {
// The private MIME type of "MOKT AB Drag Info".
QString MimeType();
QMimeData* MakeDragData(const std::vector<ABObjectID>& servers);
// The object ids in a drag record (empty when there is none).
std::vector<ABObjectID> ServersOf(const QMimeData* data);
// Entries read from another computer, which are not stored here: their
// values ride in the record, never a password or proxy text.
QMimeData* MakePublishedDragData(const std::vector<NServerNode>& entries);
std::vector<NServerNode> PublishedOf(const QMimeData* data);
} // namespace NABDragInfo

// Icons of protocols and groups.
namespace NABIcons {
QIcon IconForProtocol(int protocol);
QIcon SmallIconForProtocol(int protocol);
QIcon IconForGroup(int sortIndex);
QString ProtocolName(int protocol);
} // namespace NABIcons

class NABGroupModel : public QAbstractListModel {
public:
    explicit NABGroupModel(NNewAddrBook& book, QObject* parent = nullptr);
    void Reload();
    const std::vector<NGroupNode>& Groups() const { return iGroups; }
    std::optional<NGroupNode> GroupAt(int row) const;
    int RowOf(ABObjectID id) const;

    // Whether a drop of the record on the group at row is taken, and as what.
    Qt::DropAction DropActionFor(const QMimeData* data, int row, bool optionKey) const;
    // Called after a drop moved or copied servers: the copies and the old ids.
    std::function<void(const std::vector<ABObjectID>& copies, const std::vector<ABObjectID>& old)> iDropped;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    NNewAddrBook& iBook;
    std::vector<NGroupNode> iGroups;
};

class NABServerModel : public QAbstractListModel {
public:
    explicit NABServerModel(NNewAddrBook& book, QObject* parent = nullptr);
    // Shows the servers of the group, filtered by the search text.
    void SetGroup(std::optional<NGroupNode> group);
    void SetFilter(const QString& text);
    void Reload();
    // Reverses the order of the list (the column header's click).
    void ToggleSort();
    const std::optional<NGroupNode>& Group() const { return iGroup; }
    const std::vector<NServerNode>& Servers() const { return iServers; }
    std::optional<NServerNode> ServerAt(int row) const;
    int RowOf(ABObjectID id) const;
    // The hosts found on the local network, listed for the "Bonjour" group.
    void SetBonjourNodes(const std::vector<NServerNode>* nodes) { iBonjourNodes = nodes; }
    // The two-line display text of an entry.
    static QString NameAddress(const NServerNode& server, int groupSortIndex);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

private:
    NNewAddrBook& iBook;
    std::optional<NGroupNode> iGroup;
    std::vector<NServerNode> iServers;
    QString iFilter;
    bool iServerSort = true;
    const std::vector<NServerNode>* iBonjourNodes = nullptr;
};
