#pragma once
// CUpdateFetch: one HTTPS download of the update folder on the calling
// thread (a worker: it blocks). HTTPS only, redirects only to https and at
// most five, an HTTP status of 400 or more fails; an answer without a length
// (chunked) is accepted. The certificate is checked by CTlsTrust.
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
};

struct SFetchResult {
    bool iOk = false;
    bool iAborted = false;
    long iStatus = 0;   // the last HTTP status, 0 without an answer
    std::string iError; // for the log
    int64_t iBytes = 0;
};

namespace CUpdateFetch {

// The body into out; fails when it is longer than maxBytes.
SFetchResult ToMemory(const std::string& url, size_t maxBytes, std::string& out,
                      const SFetchOptions& options = {});

// Streams the body into a new private file in folder, hashing it as it
// arrives; the file gets the name only when its SHA-256 (hex) is sha256,
// otherwise, and after any failure or stop, it is removed. Its bytes reach
// the disk (fsync) before it gets the name, and the folder's entry after.
// The final path in *path on success.
SFetchResult ToFile(const std::string& url, const std::string& folder, const std::string& name,
                    const std::string& sha256, const SFetchOptions& options = {},
                    std::string* path = nullptr);

// The SHA-256 of a file in lower-case hex, "" when it cannot be read.
std::string Sha256OfFile(const std::string& path);

} // namespace CUpdateFetch
