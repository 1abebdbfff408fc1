#pragma once
// The records of an observed folder: the folder with its after-transfer
// action, and each server its new files go to. Both have a keyed-archive
// form (class names "NObsFolder" and "NObsFolderServer").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CServerInfo.h"
#include "KeyedArchive.h"
#include "ProtocolTable.h"

enum EOFAction { OF_ACTION_NONE = 0, OF_ACTION_TRASH = 1, OF_ACTION_MOVE = 2 };

// One upload target: a whole server record and the six fields the editor
// changes, copied in and out of it.
class NObsFolderServer {
public:
    NObsFolderServer();
    // The mirrors into the record.
    void ValuesToCServer();
    // The record into the mirrors.
    void CServerToValues();
    // A copy of the record (none: a default record), then its mirrors.
    void SetCServerInfo(const CServerInfo* record);
    const CServerInfo& ServerInfo() const { return iServerInfo; }
    CServerInfo& ServerInfo() { return iServerInfo; }
    // Address, user and password all given.
    bool Ready() const;
    // Address and user given, and the password is in the secret store, which
    // refused to give it back: uploads there cannot log in.
    bool PasswordRefused() const;

    std::string iAddress, iUser, iPassword, iPath;
    // The secret-store reference of a refused password, written back by the
    // next save so that the password is not lost; empty otherwise.
    std::string iRefusedPassword;
    int16_t iProt = int16_t(ProtocolOfScheme("sftp"));
    bool iPassive = true;

private:
    CServerInfo iServerInfo;
};

class NObsFolder {
public:
    // A new record for the folder, named after its last component.
    static std::unique_ptr<NObsFolder> OFWithPath(const std::string& path);
    // A folder path, active, with at least one server (ready or not).
    bool IsActive() const;
    // The ready servers.
    uint16_t NumberOfServers() const;

    std::optional<std::string> iFolder, iName, iMovetoFolder;
    std::optional<bool> iActive = true;
    std::optional<int64_t> iAction = OF_ACTION_NONE;
    std::vector<NObsFolderServer> iServers;
};

// The paths of the active records whose folder exists, in list order (a
// path listed twice comes twice).
std::vector<std::string> FolderPaths(const std::vector<std::unique_ptr<NObsFolder>>& folders);
