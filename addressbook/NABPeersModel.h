#pragma once
// The outline of the local network's group: the computers that publish
// their address book, each with the entries read from it when it is first
// expanded. The read runs on a worker (bounded by NPABReader's limits);
// the entries are shown, never stored.
#include <QAbstractItemModel>

#include <string>
#include <vector>

#include "CServerInfo.h"
#include "addressbook/AddrBookModel.h"

class NABPeersModel : public QAbstractItemModel {
public:
    explicit NABPeersModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

    // The peers now found; a peer still at the same address keeps what was read.
    void SetPeers(const std::vector<NServerNode>& peers);
    const NServerNode* NodeAt(const QModelIndex& index) const;
    // The record to connect with (a received password included, only here).
    CServerInfo ServerInfoAt(const QModelIndex& index) const;
    bool IsReading(int peer) const { return peer >= 0 && peer < int(iPeers.size()) && iPeers[peer].reading; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A peer's entries can be dragged into a group, a peer itself cannot.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    struct Peer {
        NServerNode node;
        std::vector<NServerNode> children;
        std::vector<std::string> passwords; // received, per child; never stored
        bool read = false;
        bool reading = false;
    };
    void Received(const std::string& name, const std::string& address, std::vector<NServerNode> children,
                  std::vector<std::string> passwords);

    std::vector<Peer> iPeers;
};
