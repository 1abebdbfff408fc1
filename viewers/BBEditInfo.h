#pragma once
// BBEditInfo: the record of a file handled outside its pane: a remote file
// edited in another application (the server and folder it came from, the
// client that fetched it, the local copy the editor saves), or the work of a
// droplet or script request waiting for its connection (the item list).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CServerInfo.h"

class ROzoClient;

struct BBEditInfo {
    bool iFlag = false;                  // set together with the item list
    const ROzoClient* iClient = nullptr; // the pane's client that downloaded it
    BBEditInfo* iPrev = nullptr;         // chain links, never copied
    BBEditInfo* iNext = nullptr;
    std::string iLocalPath;                         // the edited local copy
    std::optional<std::vector<std::string>> iItems; // a request's items
    std::unique_ptr<CServerInfo> iServer;           // none: nothing is uploaded
    std::string iRemoteFolder;                      // the server's form of the file's folder
    std::string iRemoteName;                        // the remote name (or the copy's label)
    int16_t iMode = 0;                              // transfer mode of the upload; 0 local

    BBEditInfo() = default;
    // The record and texts are copied; client, links and items stay empty.
    BBEditInfo(std::string localPath, const CServerInfo* server, std::string remoteFolder,
               std::string remoteName, int16_t mode);
    // Client, items, path, mode, record and texts are copied; links stay empty.
    BBEditInfo(const BBEditInfo& other);
    BBEditInfo& operator=(const BBEditInfo& other);
    ~BBEditInfo();

    // The other record exists, both hold the same server record, and both
    // name the same non-empty remote folder and remote name.
    bool IsSameFile(const BBEditInfo* other) const;
    // A copy of items, or none; the flag goes with it.
    void SetItems(const std::vector<std::string>* items, bool flag);
    // A copy of server replaces the owned record; none drops it.
    void SetServerInfo(const CServerInfo* server);
    // A copy of folder replaces the remote folder; none empties it.
    void SetRemotePath(const char* folder);
};
