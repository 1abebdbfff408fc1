/*
 * Downloads over https with libcurl, either into memory or into a checked file in a folder. Both
 * ways go through Run, which has libcurl hand the body piece by piece to Write; the sink carries
 * the size limit, the byte count and the reason for a refusal between them. For a file the pieces
 * are hashed as they are written, and the file keeps a temporary name until checksum, permissions
 * and disk sync have succeeded.
 */
#include "CUpdateFetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "FileSync.h"
#include "net/CTlsTrust.h"

namespace {

// Where Write puts the body. With memory set the file fields stay unused; otherwise fd, hash and
// freeSpace must be set, because WriteAll uses them unchecked.
struct SSink {
    std::string* memory = nullptr;
    int fd = -1;
    EVP_MD_CTX* hash = nullptr;
    int64_t maxBytes = 0;
    std::function<int64_t(int fd)> freeSpace;
    int64_t bytes = 0;
    std::string stop; // why the body was not taken whole, told where it happened
};

std::string TooLong(int64_t maxBytes)
{
    return "the answer is longer than " + std::to_string(maxBytes) + " bytes";
}

// The whole of data to the sink's file; false with the reason in sink.stop.
bool WriteAll(SSink& sink, const char* data, size_t n)
{
    // A negative answer means the space is unknown, and the write is tried anyway.
    const int64_t space = sink.freeSpace(sink.fd);
    if (space >= 0 && static_cast<int64_t>(n) > space) {
        sink.stop = "no space left on the disk after " + std::to_string(sink.bytes) + " bytes";
        return false;
    }
    // write() may take only part: if 10000 of 16384 bytes go out, the next round sends the other
    // 6384. A result of 0 is reported as EIO so that the loop cannot spin.
    for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(sink.fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            sink.stop = std::string("write error: ") + std::strerror(w < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(w);
    }
    EVP_DigestUpdate(sink.hash, data, n);
    return true;
}

size_t Write(char* data, size_t size, size_t count, void* user)
{
    auto& sink = *static_cast<SSink*>(user);
    const size_t n = size * count;
    // The piece that would cross the limit is refused whole: with 90 of 100 bytes taken, a piece
    // of 20 is not stored. Returning 0 makes libcurl end the transfer with a write error, and Run
    // reports sink.stop instead.
    if (sink.bytes + static_cast<int64_t>(n) > sink.maxBytes) {
        sink.stop = TooLong(sink.maxBytes);
        return 0;
    }
    if (sink.memory)
        sink.memory->append(data, n);
    else if (!WriteAll(sink, data, n))
        return 0;
    sink.bytes += static_cast<int64_t>(n);
    return n;
}

// The space the user may still fill on the file system of fd.
int64_t FreeSpace(int fd)
{
    struct statvfs st {};
    if (::fstatvfs(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    const auto& options = *static_cast<const SFetchOptions*>(user);
    // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, from which Run sets
    // iAborted.
    if (options.iAbort && options.iAbort->load()) return 1;
    // libcurl gives 0 for an unknown total; the callback gets -1.
    if (options.iProgress) options.iProgress(now, total > 0 ? total : -1);
    return 0;
}

std::string Hex(const unsigned char* bytes, unsigned length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        // High half first, in lower case: 0xAB gives 'ab'. ToFile compares this text exactly, so
        // the expected checksum must be in lower case too.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

SFetchResult Run(const std::string& url, SSink& sink, const SFetchOptions& options)
{
    SFetchResult result;
    // A prefix test that is sensitive to case. The two protocol options below hold redirects to
    // https as well.
    if (url.rfind("https://", 0) != 0) {
        result.iError = "not an https address: " + url;
        return result;
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        result.iError = "no curl handle";
        return result;
    }
    char errors[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.iTimeoutSec);
    // Ends a transfer that stays below 1 byte per second for iTimeoutSec seconds. No option limits
    // the total time, so a slow download may go on.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.iTimeoutSec);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L); // checked by the trust's verify parameters
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &CTlsTrust::CurlSslCtxCallback);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, options.iTrust ? options.iTrust : &CTlsTrust::Shared());
    // A status of 400 or above fails the transfer, so an error page is not taken as content.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
    // Lets libcurl refuse an announced length early; Write still enforces the limit when no length
    // is announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.maxBytes));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<SFetchOptions*>(&options));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.iStatus);
    result.iBytes = sink.bytes;
    result.iAborted = code == CURLE_ABORTED_BY_CALLBACK;
    result.iOk = code == CURLE_OK && result.iStatus >= 200 && result.iStatus < 300;
    if (code == CURLE_FILESIZE_EXCEEDED && sink.stop.empty()) sink.stop = TooLong(sink.maxBytes);
    if (!result.iOk) {
        result.iError = errors[0] ? errors : curl_easy_strerror(code);
        if (!sink.stop.empty()) result.iError = sink.stop;
        // A status such as 304 can end with CURLE_OK, where libcurl has no error to describe, so
        // the status itself is named.
        if (result.iStatus >= 300 && code == CURLE_OK)
            result.iError = "HTTP " + std::to_string(result.iStatus);
        result.iError += " (" + url + ")";
    }
    return result;
}

// An errno value (0: none) fails the result, with what failed.
void FailWith(SFetchResult& result, int error, const std::string& what)
{
    if (error == 0) return;
    result.iOk = false;
    result.iError = what + std::strerror(error);
}

// Gives the file at from the name to, never in place of a file that has it:
// 0, EEXIST when the name is taken, else the errno value.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these codes, which can mean that the flag is not supported, lead to the link fallback;
    // others, EEXIST among them, go back to the caller.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the flag: a second link fails on a taken name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// The file at temp under the first free one of name's numbered names in
// folder (the path in target): 0, else the errno value.
int NameFreely(const std::string& temp, const std::string& folder, const std::string& name,
               std::string& target)
{
    constexpr int kMaxNumber = 1000;
    // Starts as taken so that the loop runs. Numbers 0 to 999 are tried, another error ends the
    // search at once, and EEXIST is returned when all are taken.
    int error = EEXIST;
    for (int number = 0; number < kMaxNumber && error == EEXIST; ++number) {
        target = folder + "/" + CUpdateFetch::NumberedName(name, number);
        error = RenameNoReplace(temp, target);
    }
    return error;
}

} // namespace

namespace CUpdateFetch {

SFetchResult ToMemory(const std::string& url, size_t maxBytes, std::string& out, const SFetchOptions& options)
{
    out.clear();
    SSink sink;
    sink.memory = &out;
    // Capped before the cast, so a huge limit cannot turn negative.
    sink.maxBytes = static_cast<int64_t>(std::min<size_t>(maxBytes, INT64_MAX));
    SFetchResult result = Run(url, sink, options);
    if (!result.iOk) out.clear();
    return result;
}

std::string NumberedName(const std::string& name, int number)
{
    if (number == 0) return name;
    // The number goes before the extension: 'app.tar.gz' with 2 has its last dot at 7, '.tar'
    // moves it to 3, and the result is 'app (2).tar.gz'. A leading dot starts no extension, so
    // '.profile' becomes '.profile (2)'.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size();
    else if (dot > 4 && name.compare(dot - 4, 4, ".tar") == 0)
        dot -= 4;
    return name.substr(0, dot) + " (" + std::to_string(number) + ")" + name.substr(dot);
}

SFetchResult ToFile(const std::string& url, const std::string& folder, const std::string& name,
                    const std::string& sha256, int64_t size, const SFetchOptions& options)
{
    SFetchResult result;
    // Made in the target folder, so the later rename or link stays on one file system.
    std::string temp = folder + "/.download-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        result.iError = "cannot create a file in " + folder + ": " + std::strerror(errno);
        return result;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr);
    SSink sink;
    sink.fd = fd;
    sink.hash = hash.get();
    // A negative size means it is not known, and kMaxInstaller is the limit.
    sink.maxBytes = size >= 0 ? size : kMaxInstaller;
    sink.freeSpace = options.iFreeSpace ? options.iFreeSpace : FreeSpace;
    result = Run(url, sink, options);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(hash.get(), digest, &length);
    if (result.iOk && Hex(digest, length) != sha256) {
        result.iOk = false;
        result.iError = "checksum mismatch (" + url + ")";
    }
    // mkstemp makes the file accessible to its owner alone.
    if (result.iOk && ::fchmod(fd, 0644) != 0) FailWith(result, errno, "write error: ");
    // The bytes are on the disk before the file gets its name, so that a
    // power cut never leaves a checked installer short.
    if (result.iOk) FailWith(result, tarvo::foundation::SyncFile(fd), "write error: ");
    // close() stands first in the test so that the descriptor is released after a failure too.
    if (::close(fd) != 0 && result.iOk) FailWith(result, errno, "write error: ");
    std::string target;
    if (result.iOk)
        FailWith(result, NameFreely(temp, folder, name, target), "cannot name the file in " + folder + ": ");
    if (!result.iOk) {
        ::unlink(temp.c_str());
        return result;
    }
    // The new name itself is kept.
    FailWith(result, tarvo::foundation::SyncFolder(folder), "cannot keep " + target + ": ");
    if (!result.iOk)
        ::unlink(target.c_str()); // the file this download made
    else
        result.iPath = target;
    return result;
}

std::string Sha256OfFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        EVP_DigestUpdate(hash.get(), buffer, static_cast<size_t>(n));
    ::close(fd);
    // Tested after the close, so fd is released either way. A read error gives an empty text,
    // while an empty file gives a real digest.
    if (n < 0) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(hash.get(), digest, &length);
    return Hex(digest, length);
}

} // namespace CUpdateFetch
