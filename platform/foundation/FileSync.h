#pragma once
// Making written bytes durable before they are published: the data of a file
// before a rename gives it its final name, and the entries of the folder
// after that rename. A test can watch the calls, in order.
#include <functional>
#include <string>

namespace tarvo::foundation {

// fsync of an open file, retried on EINTR. 0, else the errno value.
int SyncFile(int fd);
// fsync of a folder's entries. 0, else the errno value.
int SyncFolder(const std::string& folder);

// Told before each sync: a file's descriptor (folder empty) or a folder
// (fd -1). None by default.
using SyncWatcher = std::function<void(int fd, const std::string& folder)>;
void SetSyncWatcher(SyncWatcher watcher);

} // namespace tarvo::foundation
