#pragma once
// CUpdateFetch: one HTTPS download of the update folder on the calling
// thread (a worker: it blocks). HTTPS only, redirects only to https and at
// most five, an HTTP status of 400 or more fails; an answer without a length
// (chunked) is accepted. The certificate is checked by CTlsTrust. A file
// download never removes or replaces a file it did not make.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class CTlsTrust;

struct SFetchOptions {
    const CTlsTrust* iTrust = nullptr; // none: CTlsTrust::Shared()
    long iTimeoutSec = 60;             // without a byte for this long the download fails
    const std::atomic<bool>* iAbort = nullptr;
    // Bytes so far and the expected total (-1 unknown), on the worker thread.
    std::function<void(int64_t got, int64_t total)> iProgress;
    // ToFile: the bytes that can still be written to the file open at fd
    // (-1 unknown). None: the file system's free space for the user.
    std::function<int64_t(int fd)> iFreeSpace;
};

struct SFetchResult {
    bool iOk = false;
    bool iAborted = false;
    long iStatus = 0;   // the last HTTP status, 0 without an answer
    std::string iError; // for the log
    int64_t iBytes = 0;
    std::string iPath; // ToFile: the file it made, on success
};

namespace CUpdateFetch {

// The longest installer taken when the version file gives no length.
constexpr int64_t kMaxInstaller = int64_t(2) << 30;

// The body into out; fails when it is longer than maxBytes.
SFetchResult ToMemory(const std::string& url, size_t maxBytes, std::string& out,
                      const SFetchOptions& options = {});

// Streams the body into a new private file in folder, hashing it as it
// arrives; it stops when the body grows past size bytes (-1 unknown: past
// kMaxInstaller) or past the free space. The file gets the name only when
// its SHA-256 (hex) is sha256, otherwise, and after any failure or stop, it
// is removed. A name that is taken stays as it is: the file gets the first
// free one of "name (1)", "name (2)", ... with the number before the
// extension ("setup (1).tar.gz"). Its bytes reach the disk (fsync) before it
// gets the name, and the folder's entry after.
SFetchResult ToFile(const std::string& url, const std::string& folder, const std::string& name,
                    const std::string& sha256, int64_t size, const SFetchOptions& options = {});

// The name for a taken one: name itself for 0, else the number in brackets
// before the extension (a ".tar" before it counts as part of it).
std::string NumberedName(const std::string& name, int number);

// The SHA-256 of a file in lower-case hex, "" when it cannot be read.
std::string Sha256OfFile(const std::string& path);

} // namespace CUpdateFetch
