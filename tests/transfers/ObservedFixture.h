#pragma once
// Observed folders under test: short waits, the switch off, a store file and
// a file-backed secret store in mkdtemp folders, the test's thread as the
// main thread (QueueFixture's application and XDG folders).
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "QueueFixture.h"
#include "SecretStore.h"
#include "transfers/NObservedFolders.h"

namespace tarvo::test {

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool PathExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

inline uint64_t FileNumber(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_ino) : 0;
}

struct ShortDelays {
    ShortDelays()
    {
        NObserverDelays& d = NObserverDelays::Current();
        saved = d;
        d.latency = 0.2;
        d.busyRetry = 0.3;
        d.settle = 0.1;
        d.leaseRetry = 0.1;
        d.look = 0.2;
        d.pictureAgain = 0.5;
        d.nextFolder = 0.1;
        d.logRefresh = 0.1;
        d.poll = 0.3;
    }
    ~ShortDelays() { NObserverDelays::Current() = saved; }
    NObserverDelays saved;
};

struct ObservedStoreFiles {
    ObservedStoreFiles()
    {
        EnsureQueueApplication();
        foundation::UserDefaults::Standard().SetBool("isObserverActive", false);
    }
    NObservedFolders::Options Options(ITransferManager* queue) { return {queue, dataFile, &secrets}; }
    TempDir dir{"tarvo-observed-store"};
    std::string dataFile = dir.File("ObservedFolders.dat");
    foundation::SecretStore secrets{{foundation::SecretStore::Mode::FileOnly, dir.File("secrets"), {}}};
};

// A folder on another file system than /tmp (the tmpfs /dev/shm).
struct ShmDir {
    ShmDir()
    {
        char name[] = "/dev/shm/tarvo-observed-XXXXXX";
        if (::mkdtemp(name)) dir = name;
    }
    ~ShmDir()
    {
        if (!dir.empty()) RemoveTree(dir);
    }
    bool ok() const { return !dir.empty(); }
    const std::string& path() const { return dir; }
    std::string File(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// A server entry of an observed folder.
inline NObsFolderServer ObsServer(const CServerInfo& record, const std::string& remote)
{
    NObsFolderServer server;
    server.SetCServerInfo(&record);
    server.iPath = remote;
    server.ValuesToCServer();
    return server;
}

} // namespace tarvo::test
