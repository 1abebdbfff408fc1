#pragma once
// BBEditInfo: what the external-editor watcher keeps of a remote file opened
// in an editor: the server and folder it came from, the client that fetched
// it, and the local copy the editor saves.
#include <memory>
#include <string>

#include "CServerInfo.h"

class ROzoClient;

struct BBEditInfo {
    std::unique_ptr<CServerInfo> iServer; // none: nothing is uploaded
    std::string iRemoteFolder;            // the server's form of the file's folder
    std::string iLocalPath;               // the edited local copy
    const ROzoClient* iClient = nullptr;  // the pane's client that downloaded it
};
