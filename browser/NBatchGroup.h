#pragma once
// A batch group of the address book as a batch pane takes it: the group's
// name and object string, and its servers in the group's order. The address
// book fills it (it sits above the panes), and the pane saves an edited
// remote folder through saveFolder.
#include <QIcon>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/CServerInfo.h"

// One server entry of the group.
struct NBatchServerEntry {
    int64_t id = 0; // the address-book entry; 0 none
    std::string name;
    std::string address;
    std::string user;
    std::string folder; // the entry's remote folder
    CServerInfo server; // the entry's engine record, secrets resolved
    QIcon icon;         // the protocol's icon
};

struct NBatchGroup {
    QString name;
    QString objectString; // the group's object id as URI text
    std::vector<NBatchServerEntry> servers;
    // Writes the remote folder of entry id to the address book; false when
    // it could not.
    std::function<bool(int64_t id, const std::string& folder)> saveFolder;
};
