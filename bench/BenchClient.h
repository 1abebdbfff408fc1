#pragma once
// Our FTP or WebDAV client on one benchmark transfer: connect, login, one download or
// upload command driven through the headless dispatcher until "finished",
// then disconnect. Each run happens in a child process of its own, so that
// its peak resident memory is its own and a fault in the client ends only
// that run.
#include <functional>
#include <memory>
#include <string>

#include "BenchUtil.h"

class ROzoClient;

namespace tarvo::bench {

struct ClientJob {
    std::string host = "127.0.0.1";
    int port = 0;
    bool tls = false;
    std::string user;
    std::string password;
    std::string caFile; // trusted for TLS (with tls)
    // A WebDAV server at this address instead of FTP at host and port; Basic
    // credentials over plain HTTP with allowBasic (the record's opt-in).
    std::string webdavUrl;
    bool allowBasic = false;
    std::string stateDir; // the client's own configuration, data and cache folders

    bool upload = false;
    bool folder = false; // the item is a folder
    // Download: the remote item (in the login folder) into localFolder.
    // Upload: the local item localPath to remoteName in the login folder.
    std::string remoteName;
    std::string localFolder;
    std::string localPath;
    uint64_t size = 0; // the item's size (files)

    std::string logFile; // the client's trace and console output
    // Makes the client (in the child); unset: the FTP client.
    std::function<std::unique_ptr<ROzoClient>()> makeClient;
    double timeoutSeconds = 600;
};

// Runs the job in a child process; seconds are measured from the start of
// the child to its exit (connect, login, transfer, disconnect).
RunResult RunClientJob(const ClientJob& job);

} // namespace tarvo::bench
