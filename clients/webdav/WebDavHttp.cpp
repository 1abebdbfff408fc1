// The requests of the WebDAV client over libcurl: building, sending and
// reading one request, the upload request, the status check and the two
// OPTIONS exchanges.
#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <openssl/pem.h>

#include "PString.h"
#include "net/CTlsTrust.h"
#include "WebDav.h"

namespace {

// OnBody refuses the piece that would take iBody past this limit, which ends the request as a
// failure instead of returning a cut-off answer.
constexpr size_t kMaxKeptBody = 64u * 1024u * 1024u; // a listing or an error page, in memory
// libcurl's buffer for a file's body, each way (its defaults are 16 and
// 64 KiB): a large file moves in a tenth of the reads and writes; a small
// one gets no more than it needs.
constexpr uint64_t kBodyBuffer = 512u * 1024u;
constexpr uint64_t kSmallBodyBuffer = 16u * 1024u;

// Gives the buffer size for one file body, kept between the two limits: 5,000 bytes gets 16,384,
// 100,000 gets 100,000 and 10 MB gets 524,288. A size of 0 means unknown for a download and takes
// the large buffer; an empty upload arrives here as 0 too.
long BodyBuffer(uint64_t fileSize)
{
    const uint64_t size = fileSize == 0 ? kBodyBuffer : fileSize;
    return static_cast<long>(std::clamp(size, kSmallBodyBuffer, kBodyBuffer));
}

const char* const kUserAgent = "Tarvo FTP";

// CR and LF are cut only at the end, where libcurl's header lines carry them; blanks and tabs go
// on both sides. The empty line that closes a header block becomes "".
std::string Trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

// A CR or LF inside a value would start a header line of its own. A NUL counts too, because the
// line is handed to libcurl as a C string and would end there.
bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n", 0) != std::string::npos || text.find('\0') != std::string::npos;
}

// A header list owned for one request.
class CHeaderList {
public:
    // libcurl keeps only a pointer to the list, so this object has to outlive curl_easy_perform.
    // Freeing a null list is allowed, so a request without headers needs no special case.
    ~CHeaderList() { curl_slist_free_all(iList); }
    // An empty value, or one with a line break, drops the whole header without an error. Callers
    // can therefore pass optional SDavHeaders fields without testing them first.
    void Add(const char* name, const std::string& value)
    {
        if (value.empty() || HasLineBreak(value)) return;
        const std::string line = std::string(name) + ": " + value;
        iList = curl_slist_append(iList, line.c_str());
    }
    // Removes a header curl would add on its own.
    void Suppress(const char* name) { iList = curl_slist_append(iList, (std::string(name) + ":").c_str()); }
    curl_slist* Get() const { return iList; }

private:
    curl_slist* iList = nullptr;
};

// The state the callbacks of one request share.
struct SRequestState {
    WebDav* client = nullptr;
    // Borrowed from the request's unique_ptr. It stays valid when that pointer is moved into
    // Finish, since the object itself does not move.
    SDavAnswer* answer = nullptr;
    // Null for uploads and for plain requests; OnBody then keeps the reply body in memory.
    SDavDownload* download = nullptr;
    int tempFd = -1;         // the body of a full download, renamed into place at the end
    int appendFd = -1;       // the target of a resumed download (206 only)
    uint64_t rangeStart = 0; // the first byte asked for
    bool wrongPart = false;  // a 206 that does not run from rangeStart to the end
    bool wroteTemp = false;
    bool wroteAppend = false;
    bool writeFailed = false;
    bool bodyTooLong = false;
    // Upload.
    int readFd = -1;
    // Where the upload's body begins in the local file; OnSeek adds it to the offsets libcurl asks
    // for.
    uint64_t readBase = 0;
    uint64_t uploadSize = 0;
    bool readFailed = false;
};

// Called by libcurl for each header line, with data that has no terminating NUL, so the string is
// built from the length. Returning anything but that length would end the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<SRequestState*>(user);
    const size_t length = size * count;
    const std::string line = Trimmed(std::string(data, length));
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new answer (after a 100 Continue or an authentication retry):
        // only the last one is kept.
        state->answer->iHeaders.clear();
        state->answer->iStatusLine = line;
        // The status is the number after the first blank: "HTTP/1.1 207 Multi-Status" gives 207,
        // and "HTTP/2 207" works as well without a reason text. A line without a blank gives 0,
        // which StatusText counts as a failure.
        const size_t space = line.find(' ');
        state->answer->iStatus =
            space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
        return length;
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos && colon > 0)
        state->answer->iHeaders.emplace_back(line.substr(0, colon), Trimmed(line.substr(colon + 1)));
    return length;
}

// One write may take only part of the data, so the loop goes on from where it stopped and repeats
// a call that a signal interrupted. On false, part of the data may already be in the file.
bool WriteAllTo(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Whether a 206's Content-Range ("bytes A-B/T") runs from start to the end
// of the file.
bool RangeRunsFrom(const std::string& value, uint64_t start)
{
    // With start 1000, "bytes 1000-4999/5000" passes because 4999 + 1 is the total. "bytes
    // 1000-1999/5000" fails, since the file would be left short, and so does a range that begins
    // at any byte but 1000.
    unsigned long long first = 0, last = 0;
    char total[32] = "";
    // The width of 31 leaves room for the NUL in total. Fewer than three fields, as with an empty
    // header, means the range cannot be confirmed.
    if (std::sscanf(value.c_str(), "bytes %llu-%llu/%31s", &first, &last, total) != 3) return false;
    if (first != start || last < first) return false;
    // The server may leave the total unknown; then only the start can be checked.
    if (std::strcmp(total, "*") == 0) return true;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(total, &end, 10);
    return end != total && *end == '\0' && last + 1 == size;
}

// A 206 without Content-Range counts as wrong, because "" does not match the pattern. When no
// range was asked for, rangeStart is 0 and a 206 passes only if it covers the file from its first
// byte. Other statuses are not judged here.
bool IsWrongPart(const SRequestState& state)
{
    return state.answer->iStatus == 206 &&
           !RangeRunsFrom(state.answer->Header("Content-Range"), state.rangeStart);
}

// Sorts each piece of a body by the status already read by OnHeader: the 2xx body of a download
// goes to a file, anything else into iBody. An error page for a download therefore stays out of
// the local file and remains readable in the answer. Returning less than length makes libcurl stop
// with CURLE_WRITE_ERROR.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<SRequestState*>(user);
    const size_t length = size * count;
    const long status = state->answer->iStatus;
    SDavDownload* download = state->download;
    if (download != nullptr && status >= 200 && status < 300) {
        // Tested before the first write, so a resumed target keeps its old content when the server
        // sends the wrong range.
        if (IsWrongPart(*state)) {
            state->wrongPart = true;
            return 0; // nothing of another part reaches a file
        }
        // Appending needs a 206. A server that ignores the range answers 200 with the whole file;
        // that goes to the temporary file, as adding it to the target would double the beginning.
        const bool append = download->iResume && status == 206 && state->appendFd >= 0;
        const int fd = append ? state->appendFd : state->tempFd;
        if (fd < 0 || !WriteAllTo(fd, data, length)) {
            state->writeFailed = true;
            return 0; // ends the transfer
        }
        (append ? state->wroteAppend : state->wroteTemp) = true;
        state->client->ReportProgress(static_cast<int32_t>(length), download->iSize, download->iSeveralItems);
        return length;
    }
    if (state->answer->iBody.size() + length > kMaxKeptBody) {
        state->bodyTooLong = true;
        return 0;
    }
    state->answer->iBody.append(data, length);
    return length;
}

// Feeds libcurl the body of a PUT from the open file. The 0 that read gives at the end of the file
// is passed on and tells libcurl that the body is complete.
size_t OnRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* state = static_cast<SRequestState*>(user);
    for (;;) {
        const ssize_t got = ::read(state->readFd, buffer, size * count);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            state->readFailed = true;
            return CURL_READFUNC_ABORT;
        }
        if (got > 0) state->client->ReportProgress(static_cast<int32_t>(got), state->uploadSize, false);
        return static_cast<size_t>(got);
    }
}

// libcurl calls this when a body already sent, wholly or in part, has to be sent again. Offsets
// count from the start of the body, not of the file. CANTSEEK lets libcurl look for another way,
// while FAIL ends the request.
int OnSeek(void* user, curl_off_t offset, int origin)
{
    auto* state = static_cast<SRequestState*>(user);
    if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    // A rewind for the authentication retry: the progress starts again too.
    state->client->iItemBytesDone = 0;
    return ::lseek(state->readFd, static_cast<off_t>(state->readBase + static_cast<uint64_t>(offset)),
                   SEEK_SET) < 0
               ? CURL_SEEKFUNC_FAIL
               : CURL_SEEKFUNC_OK;
}

// libcurl calls this during the transfer and also while it is idle, so an abort takes effect on a
// silent connection too. A nonzero result ends the request with CURLE_ABORTED_BY_CALLBACK, which
// Finish turns into the error code.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* state = static_cast<SRequestState*>(user);
    return state->client->IsAborted() ? 1 : 0;
}

// The reply's headers and body, and the abort check, go to the request's state.
void BindResponse(CURL* curl, SRequestState& state)
{
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    // libcurl leaves the progress callback off by default; without this line OnProgress would not
    // run and an abort would go unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
}

// The global setup has to happen once, before the first handle is made. With call_once, clients
// starting on several threads wait for the one that does it.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Renames a download's finished body onto its target. An empty placeholder
// gives way first: a rename that replaces a file makes ext4 write all of the
// new file out before it returns, which only a file with content needs.
bool MoveIntoPlace(const std::string& body, const SDavDownload& download)
{
    // lstat looks at the name itself, so a symbolic link at the target is not taken for the
    // placeholder. The size is read again here: a placeholder that has gained content is not
    // removed beforehand, and the rename replaces it in one step.
    struct stat st {};
    if (download.iPlaceholder && lstat(download.iTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0)
        ::unlink(download.iTarget.c_str());
    return std::rename(body.c_str(), download.iTarget.c_str()) == 0;
}

// The folder and name of a local path.
void SplitLocal(const std::string& path, std::string& folder, std::string& name)
{
    // "/a/b.txt" gives "/a" and "b.txt", "/b.txt" gives "/" and "b.txt", and a bare "b.txt" gives
    // "." and "b.txt", so that folder + "/" + name can be opened in each case.
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// ---------------------------------------------------------------- answers

std::string SDavAnswer::Header(const char* name) const
{
    // When a header is repeated, only its first value is returned. A missing header and one with
    // an empty value both give ""; HasHeader tells them apart.
    for (const auto& header : iHeaders)
        if (strcasecmp(header.first.c_str(), name) == 0) return header.second;
    return std::string();
}

bool SDavAnswer::HasHeader(const char* name) const
{
    for (const auto& header : iHeaders)
        if (strcasecmp(header.first.c_str(), name) == 0) return true;
    return false;
}

// ---------------------------------------------------------------- the handle

std::string WebDav::MakeUrl(const std::string& base, const std::string& path)
{
    const size_t mark = base.find("://");
    // The search starts behind "://", or the slashes of the scheme would be taken for the start of
    // the path.
    const size_t slash = mark == std::string::npos ? base.find('/') : base.find('/', mark + 3);
    const std::string origin = slash == std::string::npos ? base : base.substr(0, slash);
    std::string prefix = slash == std::string::npos ? std::string() : base.substr(slash);
    if (!prefix.empty() && prefix.back() == '/' && !path.empty() && path[0] == '/') prefix.pop_back();
    std::string full = prefix + path;
    // An empty path on a bare origin becomes "/", as a request needs a path.
    if (full.empty() || full[0] != '/') full.insert(full.begin(), '/');
    return origin + EscapeDavPath(full);
}

// Clears the options of the previous request, such as its method, range and body, which would
// otherwise carry over. ApplyTransportOptions has to follow each time, since the credentials and
// certificate settings are cleared too. iCurl stays null if libcurl cannot make a handle, and the
// callers test for that.
void WebDav::ResetHandle()
{
    GlobalInit();
    if (iCurl == nullptr)
        iCurl = curl_easy_init();
    else
        curl_easy_reset(iCurl); // keeps the live connections and the session cache
}

void WebDav::ApplyTransportOptions(bool /*transfer*/)
{
    CURL* h = iCurl;
    // Without this libcurl may use signals for its timeouts, which does not suit a request on a
    // worker thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L); // redirects are read by the listing
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    // The floor of one second matters because libcurl reads 0 as its own default of several
    // minutes: replySeconds 0 gives 1000 ms, 30 gives 30000 ms.
    const long connectMs = static_cast<long>(std::max(1.0, iLimits.replySeconds) * 1000);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    // No byte either way for that long ends the request, a download or an
    // upload as well: a stalled transfer fails within the reply limit.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1.0, iLimits.replySeconds)));
    // The engine's certificate trust: system CAs, the host name checked
    // with the chain, and the certificates the user approved for this host
    // and port.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // With the check on, a refused chain comes back as CURLE_PEER_FAILED_VERIFICATION, the code
    // that leads to the question in ApproveRefusedCertificate.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L); // checked by the trust's verify parameters
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &CTlsTrust::CurlSslCtxCallback);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &CTlsTrust::Shared());
    // libcurl keeps the pointer, so the buffer is a member and not a local. Emptying it first
    // keeps an earlier failure's text out of Finish and of the certificate question.
    iCurlError[0] = '\0';
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, iCurlError);
    if (!iAuthUser.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, iAuthUser.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, iAuthPassword.c_str());
        // Digest keeps the password off the wire; Basic only under TLS or
        // with the record's opt-in. The first request goes without
        // credentials and the server's challenge picks the method.
        SDavAddress address;
        const bool tls = ParseDavAddress(iBaseUrl, address) && address.iScheme == "https";
        // The mask starts with Digest, and Basic joins it only under TLS or the opt-in. The step
        // that narrows it to Basic tests that bit, so iBasicOnly learned earlier cannot bring
        // Basic onto plain HTTP without the opt-in.
        long methods = CURLAUTH_DIGEST;
        if (tls || iAllowBasicOverHttp) methods |= CURLAUTH_BASIC;
        // A server known to ask for Basic alone gets it at once, which
        // spares the unauthenticated round trip of every request.
        if (iBasicOnly && (methods & CURLAUTH_BASIC) != 0) methods = CURLAUTH_BASIC;
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, methods);
    }
}

// Turns libcurl's result into the answer, or into null with iLastError set. An HTTP error such as
// 404 is still an answer here; StatusText judges it later. It has to run before the handle is
// reset, because it asks the handle about the last transfer.
std::unique_ptr<SDavAnswer> WebDav::Finish(int curlCode, std::unique_ptr<SDavAnswer> answer,
                                           const char* method)
{
    const CURLcode code = static_cast<CURLcode>(curlCode);
    // Learns that the server offers Basic and nothing else. A final status other than 401 shows
    // that the credentials were taken, so later requests can send them at once. With Digest among
    // the offers, the mask differs from CURLAUTH_BASIC and nothing changes.
    if (code == CURLE_OK && !iAuthUser.empty() && !iBasicOnly) {
        long offered = 0;
        if (curl_easy_getinfo(iCurl, CURLINFO_HTTPAUTH_AVAIL, &offered) == CURLE_OK &&
            offered == CURLAUTH_BASIC && answer->iStatus != 401)
            iBasicOnly = true;
    }
    if (code == CURLE_OK) {
        TraceFormat(WENX_TRACE_SUCCESS, "%s\r", answer->iStatusLine.c_str());
        return answer;
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        // Both a stop request and the abort flag arrive as the same libcurl code; asking the
        // thread tells them apart.
        iLastError = CThread::IsStopRequested() ? FtpUserErr : FtpDiscErr;
        TraceFormat(WENX_TRACE_FAILURE, "%s stopped.\r", method);
        return nullptr;
    }
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        iLastError = FtpTimeoutErr;
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        iLastError = FtpAuthErr;
        // This is the only failure that allows the user to be asked; a CA file that cannot be read
        // gives the same error code but leaves the flag alone.
        iCertificateRefused = true;
        break;
    case CURLE_SSL_CACERT_BADFILE:
        iLastError = FtpAuthErr;
        break;
    case CURLE_SSL_CONNECT_ERROR:
        // Most often the server answered the TLS hello in plain HTTP.
        SetErrorCause(FtpAuthErr, "DavTlsHandshakeErr",
                      "The server may speak plain HTTP: an address starting with \"http://\" reaches it.");
        break;
    case CURLE_WRITE_ERROR:
        // libcurl reports this whenever OnBody takes less than it was given, so a kept body over
        // the limit ends here as well. A code that was set during the transfer is kept.
        if (iLastError == FtpNoErr) iLastError = FtpFileWriteErr;
        break;
    case CURLE_READ_ERROR:
        iLastError = FtpFileReadErr;
        break;
    default:
        iLastError = FtpSockErr;
        break;
    }
    TraceFormat(WENX_TRACE_ERROR, "%s failed: %s\r", method,
                iCurlError[0] != '\0' ? iCurlError : curl_easy_strerror(code));
    return nullptr;
}

// ---------------------------------------------------------------- one request

std::unique_ptr<SDavAnswer> WebDav::PerformRequestOnce(const char* method, const std::string& base,
                                                       const std::string& path, const SDavHeaders& headers,
                                                       const std::string* body, SDavDownload* download)
{
    // Starts the count anew, so a second attempt after a certificate approval does not add to the
    // first one's bytes.
    iItemBytesDone = 0;
    const bool isGet = std::strcmp(method, "GET") == 0;
    if (download != nullptr && download->iTarget.empty()) {
        iLastError = FtpFileCreateErr;
        return nullptr;
    }
    SDavAddress address;
    if (!ParseDavAddress(base, address)) {
        iLastError = FtpFileCreateErr;
        return nullptr;
    }
    const std::string url = MakeUrl(base, path);

    // The order counts: the reset clears the handle, the shared options follow, and only then come
    // those of this request.
    ResetHandle();
    if (iCurl == nullptr) {
        iLastError = FtpMemErr;
        return nullptr;
    }
    ApplyTransportOptions(download != nullptr);
    CHeaderList list;
    list.Add("Connection", headers.iConnection);
    list.Add("Translate", headers.iTranslate);
    list.Add("Depth", headers.iDepth);
    if (iHasCookie) list.Add("Cookie", iCookie);
    list.Add("Cookie2", "$Version=\"1\"");
    if (!isGet) {
        list.Add("TE", headers.iTE);
        if (!headers.iDestination.empty()) list.Add("Destination", headers.iDestination);
        list.Add("Overwrite", headers.iOverwrite);
    }
    if (body != nullptr) list.Add("Content-Type", "text/xml; charset=\"utf-8\"");
    // For some bodies libcurl would add "Expect: 100-continue" and pause for the server's
    // go-ahead; an entry without a value takes the header out.
    list.Suppress("Expect");

    TraceFormat(WENX_TRACE_COMMAND, "%s %s\r", method, path.c_str());

    auto answer = std::make_unique<SDavAnswer>();
    SRequestState state;
    state.client = this;
    state.answer = answer.get();
    state.download = download;

    std::string tempPath;
    if (download != nullptr) {
        std::string folder, name;
        SplitLocal(download->iTarget, folder, name);
        // Beside the target, so that the rename stays on its file system; a
        // long name is shortened to leave room for the marks.
        std::string pattern = folder + "/." + name.substr(0, 200) + ".part-XXXXXX";
        // mkstemp writes the chosen letters over the X marks, so it needs a writable buffer ending
        // in NUL. For "/home/u/a.zip" the pattern is "/home/u/.a.zip.part-XXXXXX"; the longest
        // name has 1 + 200 + 12 = 213 bytes, below the usual limit of 255.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        state.tempFd = mkstemp(buffer.data());
        if (state.tempFd < 0) {
            iLocalErrno = errno;
            iLastError = FtpFileWriteErr;
            return nullptr;
        }
        tempPath = buffer.data();
        curl_easy_setopt(iCurl, CURLOPT_BUFFERSIZE, BodyBuffer(download->iSize));
        // The temporary file exists even for a resume, because the server may still answer with
        // the whole file. If the target cannot be opened, is a symbolic link, is not a regular
        // file or is empty, no range is sent and a full download follows.
        if (download->iResume) {
            state.appendFd = ::open(download->iTarget.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            if (state.appendFd >= 0 && fstat(state.appendFd, &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_size > 0) {
                // A local file of 4096 bytes asks for "4096-": bytes count from 0, so this is the
                // first one missing.
                const std::string range = std::to_string(st.st_size) + "-"; // curl adds "bytes="
                state.rangeStart = static_cast<uint64_t>(st.st_size);
                curl_easy_setopt(iCurl, CURLOPT_RANGE, range.c_str());
            } else if (state.appendFd >= 0) {
                ::close(state.appendFd);
                state.appendFd = -1;
            }
        }
    }

    curl_easy_setopt(iCurl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(iCurl, CURLOPT_HTTPHEADER, list.Get());
    // This option also makes libcurl unpack the reply. A GET goes without it, so the bytes written
    // and the range offsets are those the server sends.
    if (!isGet && !headers.iAcceptEncoding.empty())
        curl_easy_setopt(iCurl, CURLOPT_ACCEPT_ENCODING, headers.iAcceptEncoding.c_str());
    if (isGet)
        curl_easy_setopt(iCurl, CURLOPT_HTTPGET, 1L);
    else
        curl_easy_setopt(iCurl, CURLOPT_CUSTOMREQUEST, method);
    // libcurl does not copy this body, so the caller's string must live until the transfer ends.
    // The explicit size replaces a strlen. The option alone would make the request a POST; the
    // custom method set above keeps its own verb.
    if (body != nullptr) {
        curl_easy_setopt(iCurl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(iCurl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    BindResponse(iCurl, state);

    // Finish keeps an existing code on a write error, so a leftover from an earlier request must
    // not be there.
    iLastError = FtpNoErr;
    const CURLcode code = curl_easy_perform(iCurl);
    // The handle outlives this function but the header list does not; the pointer is taken back
    // before the list is freed.
    curl_easy_setopt(iCurl, CURLOPT_HTTPHEADER, nullptr);
    if (state.writeFailed) iLastError = FtpFileWriteErr;

    if (download == nullptr) return Finish(code, std::move(answer), method);
    // OnBody makes this check only when a body arrives; a 206 with an empty body is caught here.
    if (IsWrongPart(state)) state.wrongPart = true;
    if (state.wrongPart) {
        iLastError = FtpReplyErr;
        iReply.Clear();
        iReply.iCode = static_cast<int32_t>(answer->iStatus);
        iReply.AppendLine(answer->iStatusLine.c_str());
        TraceFormat(WENX_TRACE_ERROR, "The server sent another part of the file (%s).\r",
                    answer->Header("Content-Range").c_str());
    }

    // A download: only a complete 2xx body reaches the target.
    bool closeFailed = ::close(state.tempFd) != 0;
    // A close can report a write that failed late, as on a network file system. For the target it
    // matters only if something was appended.
    if (state.appendFd >= 0 && ::close(state.appendFd) != 0 && state.wroteAppend) closeFailed = true;
    const bool success = code == CURLE_OK && answer->iStatus >= 200 && answer->iStatus < 300 &&
                         !closeFailed && !state.wrongPart;
    // Appended bytes are already in the target, so the temporary file is dropped instead of
    // renamed. A resume answered with 200 is not "appended": its full body replaces the target.
    const bool appended = download->iResume && answer->iStatus == 206 && state.wroteAppend;
    if (success && !appended) {
        if (!MoveIntoPlace(tempPath, *download)) {
            iLocalErrno = errno;
            ::unlink(tempPath.c_str());
            iLastError = FtpFileWriteErr;
            return nullptr;
        }
    } else {
        ::unlink(tempPath.c_str());
        // Clears away the file made for this download, but only while it is still an empty regular
        // file. A file that was there before stays, and so does a part already appended.
        if (!success && download->iCreated && !state.wroteAppend) {
            struct stat st {};
            if (lstat(download->iTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
                ::unlink(download->iTarget.c_str());
        }
    }
    // The transfer went well but the local file did not. When both failed, Finish below names the
    // transfer's error instead.
    if (closeFailed && code == CURLE_OK) {
        iLastError = FtpFileWriteErr;
        return nullptr;
    }
    if (state.wrongPart) return nullptr;
    if (success && download->iSize > 0 && iItemBytesDone >= static_cast<double>(download->iSize))
        ReportProgress(-1, download->iSize, download->iSeveralItems);
    // An answer outside 2xx is returned as well, so the caller can read its status; its body has
    // not reached the target.
    return Finish(code, std::move(answer), method);
}

// ---------------------------------------------------------------- upload

std::unique_ptr<SDavAnswer> WebDav::PerformPutRequestOnce(const std::string& base, const std::string& path,
                                                          const std::string& localFile)
{
    SDavAddress address;
    if (!ParseDavAddress(base, address)) {
        iReply.Clear();
        iReply.AppendLine("Wrong file name");
        iLastError = FtpFileCreateErr;
        return nullptr;
    }
    // Opened before anything is sent, so a local file that cannot be read fails without a request
    // to the server.
    const int fd = ::open(localFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        iLocalErrno = errno;
        iLastError = FtpFileWriteErr;
        return nullptr;
    }
    // Closes the file on each return below, and only after the transfer, as OnRead and OnSeek use
    // the descriptor until then.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    // Asks the open descriptor, not the path, so the size and type belong to the very file that is
    // sent.
    if (fstat(fd, &st) != 0) {
        iLastError = FtpFileReadErr;
        return nullptr;
    }
    // Only a regular file has a size to announce in advance; folders, pipes and devices are turned
    // away.
    if (S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode)) {
        iLastError = FtpFileWriteErr;
        return nullptr;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);

    ResetHandle();
    if (iCurl == nullptr) {
        iLastError = FtpMemErr;
        return nullptr;
    }
    ApplyTransportOptions(true);
    CHeaderList list;
    list.Add("Connection", "keep-alive");
    list.Add("Accept-Encoding", "gzip");
    if (iHasCookie) list.Add("Cookie", iCookie);
    list.Add("Accept-Language", "en, fr, de");
    list.Add("Accept", "*/*");
    list.Add("Content-Type", "application/octet-stream");
    TraceFormat(WENX_TRACE_COMMAND, "PUT %s\r", path.c_str());
    iItemBytesDone = 0;

    auto answer = std::make_unique<SDavAnswer>();
    SRequestState state;
    state.client = this;
    state.answer = answer.get();
    state.readFd = fd;
    state.uploadSize = size;

    const std::string url = MakeUrl(base, path);
    curl_easy_setopt(iCurl, CURLOPT_URL, url.c_str());
    // Unlike PerformRequestOnce, this leaves "Expect" to libcurl, so a server may answer a large
    // upload with its challenge before the body is sent.
    curl_easy_setopt(iCurl, CURLOPT_HTTPHEADER, list.Get());
    curl_easy_setopt(iCurl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(iCurl, CURLOPT_UPLOAD_BUFFERSIZE, BodyBuffer(size));
    // With a known size libcurl sends a Content-Length instead of a chunked body.
    curl_easy_setopt(iCurl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(iCurl, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(iCurl, CURLOPT_READDATA, &state);
    // An authentication challenge can come after part of the body has gone out; the repeat needs
    // this way back to its start.
    curl_easy_setopt(iCurl, CURLOPT_SEEKFUNCTION, OnSeek);
    curl_easy_setopt(iCurl, CURLOPT_SEEKDATA, &state);
    BindResponse(iCurl, state);

    iLastError = FtpNoErr;
    const CURLcode code = curl_easy_perform(iCurl);
    curl_easy_setopt(iCurl, CURLOPT_HTTPHEADER, nullptr);
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        iReply.Clear();
        iReply.AppendLine("Abort by User");
    }
    if (state.readFailed) iLastError = FtpFileReadErr;
    // An empty file passes this test too (0 >= 0), so it also gets its closing report.
    if (code == CURLE_OK && iItemBytesDone >= static_cast<double>(size)) ReportProgress(-1, size, false);
    return Finish(code, std::move(answer), "PUT");
}

// ---------------------------------------------------------------- certificates

namespace {
// The server's certificate by a handshake alone (no request, so nothing of
// the session is sent): its SHA-256 fingerprint, or "".
std::string ProbeFingerprint(const std::string& origin, long timeoutMs)
{
    // A handle of its own leaves the client's handle, its connections and its error text
    // untouched.
    CURL* probe = curl_easy_init();
    if (probe == nullptr) return std::string();
    curl_easy_setopt(probe, CURLOPT_URL, (origin + "/").c_str());
    curl_easy_setopt(probe, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(probe, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(probe, CURLOPT_CONNECT_ONLY, 1L);
    // The certificate was already refused, so checking it again would end the handshake before it
    // could be read. The result serves only for the fingerprint.
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(probe, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(probe, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(probe, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(probe, CURLOPT_TIMEOUT_MS, timeoutMs);
    std::string fingerprint;
    curl_certinfo* info = nullptr;
    if (curl_easy_perform(probe) == CURLE_OK &&
        curl_easy_getinfo(probe, CURLINFO_CERTINFO, &info) == CURLE_OK && info != nullptr &&
        info->num_of_certs > 0) {
        // Entry 0 of the chain is the server's own certificate. Its fields are "name:value" texts
        // that belong to the probe handle, so they are read before the cleanup. The "Cert:" field
        // holds the PEM text, which starts 5 characters in.
        for (curl_slist* field = info->certinfo[0]; field != nullptr; field = field->next) {
            if (std::strncmp(field->data, "Cert:", 5) != 0) continue;
            BIO* bio = BIO_new_mem_buf(field->data + 5, -1);
            X509* certificate = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
            if (certificate != nullptr) fingerprint = CTlsTrust::FingerprintOf(certificate);
            // Both free calls accept null, so a text that could not be parsed needs no branch of
            // its own and leaves the fingerprint empty.
            X509_free(certificate);
            BIO_free(bio);
        }
    }
    curl_easy_cleanup(probe);
    return fingerprint;
}
} // namespace

// True means exactly one thing: the user has just approved, and the request may be repeated. On
// the other ways out the caller keeps its null answer; iCertificateRefused, set by Finish, keeps
// other failures from leading to a question.
bool WebDav::ApproveRefusedCertificate(const std::string& base)
{
    SDavAddress address;
    if (!iCertificateRefused || !ParseDavAddress(base, address) || address.iScheme != "https") return false;
    const std::string reason = iCurlError;
    const std::string fingerprint =
        ProbeFingerprint(address.Origin(), static_cast<long>(std::max(1.0, iLimits.replySeconds) * 1000));
    if (fingerprint.empty()) return false;
    const uint16_t port = address.EffectivePort();
    if (CTlsApprovals::IsApproved(address.iHost, port, fingerprint))
        return false; // approved and still refused: nothing more to ask
    const std::string text = "The certificate of " + address.iHost + ":" + std::to_string(port) +
                             " is not trusted (" + reason + ").\nSHA-256 fingerprint: " + fingerprint;
    Trace((text + "\r").c_str(), WENX_TRACE_ERROR);
    if (!AskTlsCertificateApproval(text.c_str())) {
        iLastError = FtpAuthErr;
        Trace("The certificate was refused.\r", WENX_TRACE_ERROR);
        return false;
    }
    // Stored before the caller repeats the request, so that the new handshake can find it. The
    // entry names host, port and fingerprint; a different certificate on the same host leads to a
    // new question.
    CTlsApprovals::Approve(address.iHost, port, fingerprint);
    iLastError = FtpNoErr;
    return true;
}

// The flag is cleared first, or an old refusal would raise the question after an unrelated
// failure. There is at most one repeat. A refusal happens in the handshake, before the request is
// sent, so repeating a MOVE or DELETE does not carry it out twice.
std::unique_ptr<SDavAnswer> WebDav::PerformRequest(const char* method, const std::string& base,
                                                   const std::string& path, const SDavHeaders& headers,
                                                   const std::string* body, SDavDownload* download)
{
    iCertificateRefused = false;
    auto answer = PerformRequestOnce(method, base, path, headers, body, download);
    if (!answer && ApproveRefusedCertificate(base))
        answer = PerformRequestOnce(method, base, path, headers, body, download);
    return answer;
}

std::unique_ptr<SDavAnswer> WebDav::PerformPutRequest(const std::string& base, const std::string& path,
                                                      const std::string& localFile)
{
    // Same course as PerformRequest; the second attempt opens the local file again and reads it
    // from the start.
    iCertificateRefused = false;
    auto answer = PerformPutRequestOnce(base, path, localFile);
    if (!answer && ApproveRefusedCertificate(base)) answer = PerformPutRequestOnce(base, path, localFile);
    return answer;
}

// ---------------------------------------------------------------- status check

bool WebDav::StatusText(const SDavAnswer& answer)
{
    const long status = answer.iStatus;
    // Values from 10 to 29 pass as well. A redirect such as 301 does not: it falls to the default
    // text below and gives FtpReplyErr.
    if ((status >= 100 && status < 300) || (status >= 10 && status < 30)) {
        iLastError = FtpNoErr;
        return true;
    }
    iReply.Clear();
    // A status line kept in the client takes precedence over the one in the answer.
    std::string text = iStatusLine.empty() ? answer.iStatusLine : iStatusLine;
    // Stays null only for 507, which returns before this text is appended.
    const char* added = nullptr;
    switch (status) {
    case 400:
        added = "Bad Request";
        break;
    case 403:
        added = "Forbidden";
        break;
    case 404:
        added = "Item Not Found";
        break;
    case 409:
        added = "Conflict";
        break;
    case 412:
        added = "Precondition Failed";
        break;
    case 415:
        added = "Unsupported Media Type";
        break;
    case 422:
        added = "Unprocessable Entity";
        break;
    case 423:
        added = "Locked";
        break;
    case 424:
        added = "Failed Dependency";
        break;
    case 502:
        added = "Bad Gateway";
        break;
    case 507:
        break;
    default:
        added = "Unknown responce";
        break;
    }
    iReply.iCode = static_cast<int32_t>(status);
    if (status == 507) {
        iReply.AppendLine(text.c_str());
        iLastError = FtpDiskFullErr;
        const std::string question = text.empty() ? std::string("Insufficient Storage") : text;
        iQuestionButtons = 1;
        // The outcome of the question does not change the result: a full disk on the server
        // remains a failure.
        Ask({FtpDiskFullErr, iQuestionButtons, question});
        return false;
    }
    if (!text.empty()) iReply.AppendLine(text.c_str());
    iReply.AppendLine(added);
    iLastError = FtpReplyErr;
    return false;
}

// ---------------------------------------------------------------- OPTIONS

namespace {
SDavHeaders OptionsHeaders()
{
    SDavHeaders h;
    h.iConnection = "Keep-Alive, TE";
    h.iTE = "trailers, deflate, gzip, compress";
    h.iTranslate = "f";
    h.iAcceptEncoding = "deflate, gzip, x-gzip, compress, x-compress";
    return h;
}
} // namespace

// A 401 or 407 counts as success here, with the error code cleared, because the server was
// reached. A caller that needs to know whether the login worked must look at iAuthRefusal, which
// is emptied at the start of each call.
bool WebDav::Options()
{
    iAuthRefusal.clear();
    auto answer = PerformRequest("OPTIONS", iBaseUrl, iCollectionPath.empty() ? "/" : iCollectionPath,
                                 OptionsHeaders(), nullptr, nullptr);
    if (!answer) {
        // Makes sure that false comes with an error code.
        if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
        return false;
    }
    if (answer->iStatus == 401 || answer->iStatus == 407) {
        iAuthRefusal = AuthRefusalOf(*answer);
        iLastError = FtpNoErr;
        return true;
    }
    return StatusText(*answer);
}

// Builds the text for a refused login from the status line and, where known, the cause. It asks
// the handle about the last transfer, so it must run before another request resets it.
std::string WebDav::AuthRefusalOf(const SDavAnswer& answer)
{
    std::string reason = answer.iStatusLine;
    if (iAuthUser.empty()) return reason + " (the server asks for a user name and password)";
    long offered = 0;
    SDavAddress address;
    const bool tls = ParseDavAddress(iBaseUrl, address) && address.iScheme == "https";
    // Without TLS and without the opt-in only Digest was allowed, so a server offering Basic alone
    // got no credentials; the text then names the setting that would permit it. In other cases the
    // bare status line is returned.
    if (!tls && !iAllowBasicOverHttp &&
        curl_easy_getinfo(iCurl, CURLINFO_HTTPAUTH_AVAIL, &offered) == CURLE_OK && offered == CURLAUTH_BASIC)
        reason += std::string(" (the server asks for Basic, which goes over plain HTTP only with \"") +
                  kDavClearTextLabel + "\" in the server's options)";
    return reason;
}

// Judges only whether an answer came, not its status: a 401 gives true here too and can still
// bring a cookie.
bool WebDav::OptionsKeepCookie()
{
    auto answer = PerformRequest("OPTIONS", iBaseUrl, iCollectionPath.empty() ? "/" : iCollectionPath,
                                 OptionsHeaders(), nullptr, nullptr);
    if (!answer) {
        if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
        return false;
    }
    iLastError = FtpNoErr;
    if (answer->HasHeader("Set-Cookie")) {
        const std::string value = answer->Header("Set-Cookie");
        // Keeps the name and value without the attributes: "SID=abc; Path=/" becomes "SID=abc".
        // Without a semicolon the whole value is kept.
        iCookie = value.substr(0, value.find(';'));
        iHasCookie = !HasLineBreak(iCookie);
    } else {
        // An answer without Set-Cookie drops the cookie of an earlier exchange, so later requests
        // go without one.
        iCookie.clear();
        iHasCookie = false;
    }
    return true;
}
