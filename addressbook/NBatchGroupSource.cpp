/*
 * Builds a self-contained snapshot of one address book group for a batch pane, and gives it a
 * function that writes an edited folder back to the book. Later changes in the book do not show in
 * the snapshot.
 */
#include "NBatchGroupSource.h"

#include "NABModels.h"
#include "NNewAddrBook.h"

NBatchGroup NBatchGroupSource::GroupOf(NNewAddrBook& book, ABObjectID group)
{
    NBatchGroup out;
    const auto node = book.GetGroupForObjectID(group);
    if (!node) return out;
    out.name = QString::fromStdString(node->name);
    out.objectString = QString::fromStdString(NNewAddrBook::URIForObjectID(group));
    for (const NServerNode& entry : book.GetServersFromGroup(group)) {
        NBatchServerEntry server;
        server.id = entry.id;
        server.name = entry.DisplayName();
        server.address = entry.address;
        server.user = entry.user;
        server.folder = entry.rfolder;
        server.server = book.CServerInfoOfOryginal(entry.id);
        // The queue logs in with the text itself.
        const std::string pass = book.Password(entry.id);
        // With no stored password, iPass stays as CServerInfoOfOryginal left it.
        if (!pass.empty()) server.server.iPass = pass.c_str();
        server.icon = NABIcons::IconForProtocol(entry.protocol);
        out.servers.push_back(std::move(server));
    }
    // The entry is read back so that only its folder changes.
    out.saveFolder = [&book](int64_t id, const std::string& folder) {
        // The book is captured by reference and must outlive the group. An entry deleted since the
        // snapshot gives false and nothing is written.
        auto entry = book.GetEntryForObjectID(id);
        if (!entry) return false;
        entry->rfolder = folder;
        return book.UpdateServer(*entry);
    };
    return out;
}
