/*
 * Builds signed S3 requests, runs them through libcurl's multi interface and turns the XML replies
 * into structs. Each CS3Service request function prepares a CS3Request and hands it to
 * CS3RequestContext::Add, which signs it and takes ownership; nothing is sent until RunOnce is
 * called, and it must be called repeatedly until no request remains. Meanwhile curl calls Write
 * and Read, which pass data to the request's callbacks or collect the reply. Finish then settles
 * on one status, parses the reply where needed and calls the done callback last. Callbacks run
 * inside RunOnce, Interrupt or the context's destructor, so whatever they refer to must live that
 * long.
 */
#include "CS3Service.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>

#include "Clock.h"
#include "S3Signature.h"
#include "S3Xml.h"

namespace {

// 64 MiB, or 67,108,864 bytes. The limit covers what is collected in iReply, not object data that
// goes to iOnData.
constexpr size_t kMaxReplyBody = 64 * 1024 * 1024; // XML replies above this are refused

} // namespace

// One HTTP request: its handle, headers and body callbacks, and what it
// does with the reply.
class CS3Request {
public:
    CS3Request() : iHandle(curl_easy_init()) {}
    // The handle goes first because it still refers to the header list, which curl does not copy.
    ~CS3Request()
    {
        if (iHandle) curl_easy_cleanup(iHandle);
        curl_slist_free_all(iHeaders);
    }
    // A copy would free the handle and the headers twice, and curl holds the address of this very
    // object.
    CS3Request(const CS3Request&) = delete;
    CS3Request& operator=(const CS3Request&) = delete;

    CURL* iHandle;
    curl_slist* iHeaders = nullptr;
    std::string iUrl;
    std::string iMethod = "GET";
    SS3BucketContext iBucket;                       // endpoint, region and keys of the signature
    // The same map feeds the signature and the headers sent, so the two cannot differ. Fill it
    // before Add.
    std::map<std::string, std::string> iAmzHeaders; // "x-amz-" headers, all signed
    std::string iReply;                             // XML reply, or the error body of a data request
    std::string iSendBody;                          // a body held in memory (access lists)
    size_t iSendDone = 0;
    // Stays 0 until the first block of a body arrives or Finish asks for it.
    long iHttpCode = 0;
    bool iTooLarge = false;
    S3Status iCallbackStatus = S3StatusOK; // a callback ended the request
    // Takes the body of a 2xx reply block by block; when it is empty, the body is collected in
    // iReply.
    std::function<S3Status(const char*, size_t)> iOnData;
    std::function<int64_t(char*, size_t)> iOnSend;
    std::function<S3Status(const std::string&)> iOnReply; // the body of a 2xx reply
    S3Done iDone;

    // curl copies the line, so a temporary string is fine.
    void AddHeader(const std::string& line) { iHeaders = curl_slist_append(iHeaders, line.c_str()); }
    bool Succeeded() const { return iHttpCode >= 200 && iHttpCode < 300; }

    static size_t Write(char* data, size_t size, size_t count, void* self);
    static size_t Read(char* buffer, size_t size, size_t count, void* self);
};

// Receives each block of a body from curl. Object data goes to iOnData only for a 2xx code; the
// body of an error is collected in iReply even for a download, so that it never lands in the
// user's file and Finish can read its error code.
size_t CS3Request::Write(char* data, size_t size, size_t count, void* self)
{
    auto* request = static_cast<CS3Request*>(self);
    size_t length = size * count;
    // The status line has arrived before any body, so the code can be read at the first block and
    // kept for the later ones.
    if (request->iHttpCode == 0)
        curl_easy_getinfo(request->iHandle, CURLINFO_RESPONSE_CODE, &request->iHttpCode);
    if (request->iOnData && request->Succeeded()) {
        S3Status status = request->iOnData(data, length);
        if (status != S3StatusOK) {
            // curl itself will report only a write error, so the reason is kept here for Finish.
            request->iCallbackStatus = status;
            return 0; // ends the transfer
        }
        return length;
    }
    // Tested before appending, so iReply never grows past the limit. Returning 0 makes curl stop
    // the transfer.
    if (request->iReply.size() + length > kMaxReplyBody) {
        request->iTooLarge = true;
        return 0;
    }
    request->iReply.append(data, length);
    return length;
}

// Supplies a request body, either from iOnSend or from iSendBody. A return of 0 tells curl that
// the body has ended, which is also what a PUT with neither source gets.
size_t CS3Request::Read(char* buffer, size_t size, size_t count, void* self)
{
    auto* request = static_cast<CS3Request*>(self);
    size_t room = size * count;
    if (request->iOnSend) {
        int64_t placed = request->iOnSend(buffer, room);
        if (placed < 0) {
            request->iCallbackStatus = S3StatusAbortedByCallback;
            return CURL_READFUNC_ABORT;
        }
        return static_cast<size_t>(placed);
    }
    size_t left = request->iSendBody.size() - request->iSendDone;
    size_t n = std::min(left, room);
    std::memcpy(buffer, request->iSendBody.data() + request->iSendDone, n);
    request->iSendDone += n;
    return n;
}

// ------------------------------------------------------------------ context

CS3RequestContext::CS3RequestContext() : iMulti(curl_multi_init()) {}

// Interrupt detaches and frees the easy handles before the multi handle is cleaned up. It also
// calls the done callbacks of pending requests, so their targets must still exist when the context
// is destroyed.
CS3RequestContext::~CS3RequestContext()
{
    Interrupt();
    curl_multi_cleanup(iMulti);
}

// Signs the request, sets its curl options and takes ownership. Method, URL and x-amz headers must
// be final by now, because a later change would no longer match the signature.
void CS3RequestContext::Add(std::unique_ptr<CS3Request> request)
{
    CURL* h = request->iHandle;
    curl_easy_setopt(h, CURLOPT_URL, request->iUrl.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, iUserAgent.c_str());
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    // Nothing waits for ever: a reply that stalls for a minute ends.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Less than one byte per second for 60 seconds ends the transfer as timed out, which
    // StatusOfTransport reports as S3StatusRequestTimeout.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    // One clock reading serves both the signature and x-amz-date. Two readings could fall in
    // different seconds, and the server would then reject the signature.
    const int64_t now = static_cast<int64_t>(tarvo::foundation::Clock::Current().Now());
    request->AddHeader("Authorization: " + MakeS3Authorization(request->iBucket, request->iMethod,
                                                               request->iUrl, request->iAmzHeaders, now));
    request->AddHeader("x-amz-date: " + S3AmzDate(now));
    // Tells the server that the signature does not cover the body, so a file can be streamed
    // without being hashed first.
    request->AddHeader("x-amz-content-sha256: UNSIGNED-PAYLOAD");
    for (const auto& [name, value] : request->iAmzHeaders)
        request->AddHeader(name + ": " + value);
    // An empty value removes the "Expect: 100-continue" header that curl may add to uploads, and
    // with it the wait for the server's answer.
    request->AddHeader("Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, request->iHeaders);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CS3Request::Write);
    // curl keeps this raw pointer. It stays valid when the unique_ptr moves into iRequests,
    // because the object itself does not move.
    curl_easy_setopt(h, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &CS3Request::Read);
    curl_easy_setopt(h, CURLOPT_READDATA, request.get());
    curl_easy_setopt(h, CURLOPT_PRIVATE, request.get());
    // Runs after the options above, so it can override them.
    if (iConfigure) iConfigure(h);
    curl_multi_add_handle(iMulti, h);
    iRequests.push_back(std::move(request));
}

// Maps curl's failures to S3 statuses. The default covers the rest, such as a connection lost in
// mid-transfer or a body shorter than its Content-Length.
static S3Status StatusOfTransport(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return S3StatusNameLookupError;
    case CURLE_COULDNT_CONNECT:
        return S3StatusFailedToConnect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
        return S3StatusServerFailedVerification;
    case CURLE_OPERATION_TIMEDOUT:
        return S3StatusRequestTimeout;
    case CURLE_OUT_OF_MEMORY:
        return S3StatusOutOfMemory;
    default:
        return S3StatusConnectionFailed;
    }
}

// Ends one request: takes it out of the context, decides its status and calls iDone. The local
// unique_ptr keeps it alive until iDone has returned.
void CS3RequestContext::Finish(CURL* handle, CURLcode result)
{
    auto it = std::find_if(iRequests.begin(), iRequests.end(),
                           [handle](const std::unique_ptr<CS3Request>& r) { return r->iHandle == handle; });
    if (it == iRequests.end()) return;
    // Taken out of the list before the callbacks run, so iDone may add a new request to the
    // context without disturbing this one.
    std::unique_ptr<CS3Request> request = std::move(*it);
    iRequests.erase(it);
    // The handle must leave the multi handle before the request's destructor cleans it up.
    curl_multi_remove_handle(iMulti, handle);
    // Needed for replies without a body, such as those to HEAD, where Write never ran and the code
    // is still 0.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &request->iHttpCode);

    S3Status status = S3StatusOK;
    // The order matters. A stop by a callback or by the size limit also makes result an error, so
    // testing result first would report it as a failed connection.
    if (request->iCallbackStatus != S3StatusOK)
        status = request->iCallbackStatus;
    else if (request->iTooLarge)
        status = S3StatusBadResponse;
    else if (result != CURLE_OK)
        status = StatusOfTransport(result);
    else if (!request->Succeeded()) {
        // The reply's Code refines the HTTP code: a 404 can carry "NoSuchKey" or "NoSuchBucket". A
        // HEAD reply has no body, so there the HTTP code has to do.
        CS3Xml xml(request->iReply);
        status = S3StatusFromReply(request->iHttpCode, CS3Xml::ChildText(xml.Root(), "Code"));
    } else if (request->iOnReply)
        status = request->iOnReply(request->iReply);
    if (request->iDone) request->iDone(status);
}

// Moves all transfers on by one step, finishes those that are done and then waits up to waitMs for
// network activity. Callers repeat it until remaining is 0. S3StatusOK means only that the step
// worked; the outcome of a request goes to its done callback.
S3Status CS3RequestContext::RunOnce(int* remaining, int waitMs)
{
    int running = 0;
    if (curl_multi_perform(iMulti, &running) != CURLM_OK) return S3StatusInternalError;
    int queued = 0;
    // The handle and the result are passed by value, because the message is no longer valid once
    // Finish removes the handle.
    while (CURLMsg* message = curl_multi_info_read(iMulti, &queued))
        if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
    // Returns early when a socket becomes ready. With no request left or waitMs 0 there is no
    // wait.
    if (!iRequests.empty() && waitMs > 0) curl_multi_poll(iMulti, nullptr, 0, waitMs, nullptr);
    // Counted from the list rather than taken from running, so requests added by a done callback
    // are included.
    if (remaining) *remaining = static_cast<int>(iRequests.size());
    return S3StatusOK;
}

// Ends every pending request with S3StatusInterrupted.
void CS3RequestContext::Interrupt()
{
    std::vector<std::unique_ptr<CS3Request>> ended;
    // The list is emptied before the callbacks run, so a request added by one of them goes into
    // iRequests and not into the list being walked.
    ended.swap(iRequests);
    for (auto& request : ended) {
        curl_multi_remove_handle(iMulti, request->iHandle);
        if (request->iDone) request->iDone(S3StatusInterrupted);
    }
}

// ------------------------------------------------------------------ helpers

std::string CS3Service::Escape(const std::string& text, bool keepSlash)
{
    // Upper-case digits, because the signature's encoding rules ask for them.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // ASCII letters and digits only: what the locale counts as letters does not matter.
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum || c == '-' || c == '_' || c == '.' || c == '~' || (keepSlash && c == '/'))
            out += static_cast<char>(c);
        else {
            // Works byte by byte on the UTF-8 text: a space becomes %20 and "é" becomes %C3%A9.
            // The unsigned char keeps c >> 4 within 0 to 15 for bytes above 127.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string CS3Service::MakeUrl(const SS3BucketContext& bucket, const std::string& key,
                                const std::string& query)
{
    std::string url = bucket.endpoint.https ? "https://" : "http://";
    if (bucket.bucket.empty())
        url += bucket.endpoint.host + "/";
    else if (bucket.endpoint.pathStyle)
        url += bucket.endpoint.host + "/" + Escape(bucket.bucket, false) + "/";
    else
        url += bucket.bucket + "." + bucket.endpoint.host + "/";
    url += Escape(key, true);
    if (!query.empty()) url += "?" + query;
    return url;
}

// Reads the time as UTC and returns 0 if it does not parse. Parsing stops after the seconds, so a
// tail such as ".000Z" is ignored: "1970-01-02T00:00:00.000Z" gives 86400.
int64_t CS3Service::ParseIsoTime(const std::string& text)
{
    struct tm fields {};
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &fields)) return 0;
    return static_cast<int64_t>(timegm(&fields));
}

// Common start of the requests below. The method stays GET unless SetMethod changes it, and the
// bucket context is copied, so the caller's may go away before the request runs.
static std::unique_ptr<CS3Request> NewRequest(const SS3BucketContext& bucket, const std::string& key,
                                              const std::string& query, S3Done done)
{
    auto request = std::make_unique<CS3Request>();
    request->iUrl = CS3Service::MakeUrl(bucket, key, query);
    request->iBucket = bucket;
    request->iDone = std::move(done);
    return request;
}

// Sets the method for the signature and the matching curl mode together; the two must agree or the
// server rejects the request.
static void SetMethod(CS3Request& request, const char* method, uint64_t uploadLength, bool hasBody)
{
    request.iMethod = method;
    if (std::strcmp(method, "PUT") == 0 && hasBody) {
        curl_easy_setopt(request.iHandle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(request.iHandle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(uploadLength));
    } else if (std::strcmp(method, "PUT") == 0) {
        // A PUT without a body still announces a length of 0, and Read then supplies nothing.
        curl_easy_setopt(request.iHandle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(request.iHandle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(0));
    } else if (std::strcmp(method, "HEAD") == 0) {
        // With NOBODY curl does not wait for a body. Merely naming the method HEAD would leave it
        // expecting one.
        curl_easy_setopt(request.iHandle, CURLOPT_NOBODY, 1L);
    } else if (std::strcmp(method, "GET") != 0) {
        curl_easy_setopt(request.iHandle, CURLOPT_CUSTOMREQUEST, method);
    }
}

// ------------------------------------------------------------------ XML forms

bool CS3Service::ListPageFromXml(const std::string& body, SS3ListPage& page)
{
    CS3Xml xml(body);
    xmlNode* root = xml.Root();
    // Fails only when the body has no root element. Entries are appended to page, so callers pass
    // a fresh one, as ListBucket does.
    if (!root) return false;
    page.truncated = CS3Xml::ChildText(root, "IsTruncated") == "true";
    page.nextMarker = CS3Xml::ChildText(root, "NextMarker");
    for (xmlNode* item : CS3Xml::Children(root, "Contents")) {
        SS3ListedObject object;
        object.key = CS3Xml::ChildText(item, "Key");
        object.lastModified = ParseIsoTime(CS3Xml::ChildText(item, "LastModified"));
        // Text that is not a number gives a size of 0.
        object.size = std::strtoull(CS3Xml::ChildText(item, "Size").c_str(), nullptr, 10);
        object.ownerDisplayName = CS3Xml::ChildText(CS3Xml::Child(item, "Owner"), "DisplayName");
        page.contents.push_back(std::move(object));
    }
    for (xmlNode* prefix : CS3Xml::Children(root, "CommonPrefixes"))
        page.commonPrefixes.push_back(CS3Xml::ChildText(prefix, "Prefix"));
    return true;
}

namespace {

// AclFromXml compares with these group names and AclToGrantHeaders writes them, so a group that
// was read can be written back unchanged.
const char* kAllUsers = "http://acs.amazonaws.com/groups/global/AllUsers";
const char* kAuthenticatedUsers = "http://acs.amazonaws.com/groups/global/AuthenticatedUsers";
const char* kLogDelivery = "http://acs.amazonaws.com/groups/s3/LogDelivery";

// The index is cast to ES3Permission, so the order must match that enum and also kHeaders in
// AclToGrantHeaders.
const char* kPermissionNames[] = {"READ", "WRITE", "READ_ACP", "WRITE_ACP", "FULL_CONTROL"};

} // namespace

// Replaces the grants in acl with those of the reply. A grant with an unknown group or permission
// is left out, so acl holds only what AclToGrantHeaders can express.
bool CS3Service::AclFromXml(const std::string& body, SS3Acl& acl)
{
    CS3Xml xml(body);
    xmlNode* root = xml.Root();
    if (!root) return false;
    xmlNode* owner = CS3Xml::Child(root, "Owner");
    acl.ownerId = CS3Xml::ChildText(owner, "ID");
    acl.ownerDisplayName = CS3Xml::ChildText(owner, "DisplayName");
    acl.grants.clear();
    for (xmlNode* grant : CS3Xml::Children(CS3Xml::Child(root, "AccessControlList"), "Grant")) {
        SS3Grant g;
        xmlNode* grantee = CS3Xml::Child(grant, "Grantee");
        std::string type = CS3Xml::Attribute(grantee, "type");
        std::string uri = CS3Xml::ChildText(grantee, "URI");
        // A URI marks a group even when the type attribute is absent.
        if (type == "Group" || !uri.empty()) {
            if (uri == kAllUsers)
                g.type = ES3Grantee::AllUsers;
            else if (uri == kAuthenticatedUsers)
                g.type = ES3Grantee::AllAwsUsers;
            else if (uri == kLogDelivery)
                g.type = ES3Grantee::LogDelivery;
            else
                continue; // a group we cannot name again
        } else if (type == "AmazonCustomerByEmail") {
            g.type = ES3Grantee::AmazonCustomerByEmail;
            g.email = CS3Xml::ChildText(grantee, "EmailAddress");
        } else {
            // The remaining types, including a missing one, are read as a user with an ID.
            g.type = ES3Grantee::CanonicalUser;
            g.id = CS3Xml::ChildText(grantee, "ID");
            g.displayName = CS3Xml::ChildText(grantee, "DisplayName");
        }
        std::string permission = CS3Xml::ChildText(grant, "Permission");
        bool known = false;
        for (int i = 0; i < 5; ++i)
            if (permission == kPermissionNames[i]) {
                g.permission = static_cast<ES3Permission>(i);
                known = true;
            }
        if (known) acl.grants.push_back(std::move(g));
    }
    return true;
}

// Groups the grants by permission, one header each. Two READ grants for the IDs "a" and "b" become
// x-amz-grant-read with the value id="a", id="b".
std::map<std::string, std::string> CS3Service::AclToGrantHeaders(const SS3Acl& acl)
{
    static const char* kHeaders[] = {"x-amz-grant-read", "x-amz-grant-write", "x-amz-grant-read-acp",
                                     "x-amz-grant-write-acp", "x-amz-grant-full-control"};
    std::map<std::string, std::string> headers;
    for (const SS3Grant& g : acl.grants) {
        std::string grantee;
        // Each case puts exactly two quotes around the value. The test below relies on that count:
        // more quotes mean that the value itself contains one.
        switch (g.type) {
        case ES3Grantee::CanonicalUser:
            grantee = "id=\"" + g.id + "\"";
            break;
        case ES3Grantee::AmazonCustomerByEmail:
            grantee = "emailAddress=\"" + g.email + "\"";
            break;
        case ES3Grantee::AllUsers:
            grantee = std::string("uri=\"") + kAllUsers + "\"";
            break;
        case ES3Grantee::AllAwsUsers:
            grantee = std::string("uri=\"") + kAuthenticatedUsers + "\"";
            break;
        case ES3Grantee::LogDelivery:
            grantee = std::string("uri=\"") + kLogDelivery + "\"";
            break;
        }
        // A grantee text with a quote or a line end could change the header: left out.
        if (grantee.find_first_of("\r\n") != std::string::npos ||
            std::count(grantee.begin(), grantee.end(), '"') != 2)
            continue;
        // The entry is created only after the test, so a grant that is left out leaves no empty
        // header behind.
        std::string& value = headers[kHeaders[static_cast<int>(g.permission)]];
        value += (value.empty() ? "" : ", ") + grantee;
    }
    return headers;
}

// ------------------------------------------------------------------ requests

void CS3Service::ListService(CS3RequestContext& context, const SS3BucketContext& account,
                             std::function<S3Status(const SS3ListedBucket&)> onBucket, S3Done done)
{
    // Works on a copy without a bucket name, so MakeUrl yields the root of the host, where the
    // list of buckets is served.
    SS3BucketContext service = account;
    service.bucket.clear();
    auto request = NewRequest(service, "", "", std::move(done));
    request->iOnReply = [onBucket = std::move(onBucket)](const std::string& body) {
        CS3Xml xml(body);
        xmlNode* root = xml.Root();
        if (!root) return S3StatusBadResponse;
        xmlNode* owner = CS3Xml::Child(root, "Owner");
        for (xmlNode* item : CS3Xml::Children(CS3Xml::Child(root, "Buckets"), "Bucket")) {
            SS3ListedBucket bucket;
            bucket.name = CS3Xml::ChildText(item, "Name");
            bucket.created = ParseIsoTime(CS3Xml::ChildText(item, "CreationDate"));
            bucket.ownerId = CS3Xml::ChildText(owner, "ID");
            bucket.ownerDisplayName = CS3Xml::ChildText(owner, "DisplayName");
            // A status other than S3StatusOK stops the listing and becomes the final status given
            // to done.
            S3Status status = onBucket(bucket);
            if (status != S3StatusOK) return status;
        }
        return S3StatusOK;
    };
    context.Add(std::move(request));
}

void CS3Service::ListBucket(CS3RequestContext& context, const SS3BucketContext& bucket,
                            const std::string& prefix, const std::string& marker,
                            const std::string& delimiter, int maxKeys,
                            std::function<S3Status(const SS3ListPage&)> onPage, S3Done done)
{
    // The query in the canonical order of the signature: sorted by name.
    std::string query;
    // The slash is escaped here as well: the prefix "docs/" is sent as prefix=docs%2F.
    auto add = [&query](const char* name, const std::string& value) {
        query += (query.empty() ? "" : "&") + std::string(name) + "=" + Escape(value, false);
    };
    // Empty values and a maxKeys of 0 or less are left out, so the server applies its own
    // defaults.
    if (!delimiter.empty()) add("delimiter", delimiter);
    if (!marker.empty()) add("marker", marker);
    if (maxKeys > 0) add("max-keys", std::to_string(maxKeys));
    if (!prefix.empty()) add("prefix", prefix);
    auto request = NewRequest(bucket, "", query, std::move(done));
    // Delivers one page. To go on after a truncated page, the caller makes a new request with a
    // later marker.
    request->iOnReply = [onPage = std::move(onPage)](const std::string& body) {
        SS3ListPage page;
        if (!ListPageFromXml(body, page)) return S3StatusBadResponse;
        return onPage(page);
    };
    context.Add(std::move(request));
}

void CS3Service::CreateBucket(CS3RequestContext& context, const SS3BucketContext& bucket,
                              const std::string& cannedAcl, S3Done done)
{
    // A bad name is reported through done at once, before this function returns, and no request is
    // queued. Callers must be ready for that early call.
    S3Status check = S3CheckBucketName(bucket.bucket);
    if (check != S3StatusOK) {
        if (done) done(check);
        return;
    }
    auto request = NewRequest(bucket, "", "", std::move(done));
    if (!cannedAcl.empty()) request->iAmzHeaders["x-amz-acl"] = cannedAcl;
    SetMethod(*request, "PUT", 0, false);
    context.Add(std::move(request));
}

void CS3Service::DeleteBucket(CS3RequestContext& context, const SS3BucketContext& bucket, S3Done done)
{
    auto request = NewRequest(bucket, "", "", std::move(done));
    SetMethod(*request, "DELETE", 0, false);
    context.Add(std::move(request));
}

void CS3Service::GetBucketLocation(CS3RequestContext& context, const SS3BucketContext& bucket,
                                   std::function<void(const std::string&)> onLocation, S3Done done)
{
    auto request = NewRequest(bucket, "", "location", std::move(done));
    // onLocation runs before done, and only for a 2xx reply that parses.
    request->iOnReply = [onLocation = std::move(onLocation)](const std::string& body) {
        CS3Xml xml(body);
        if (!xml.Root()) return S3StatusBadResponse;
        onLocation(CS3Xml::Text(xml.Root()));
        return S3StatusOK;
    };
    context.Add(std::move(request));
}

// onSend is called repeatedly to fill curl's buffer and must supply length bytes in total; a
// negative return aborts the upload. Without onSend an empty object is sent, whatever length says.
void CS3Service::PutObject(CS3RequestContext& context, const SS3BucketContext& bucket, const std::string& key,
                           uint64_t length, const SS3PutProperties& properties,
                           std::function<int64_t(char*, size_t)> onSend, S3Done done)
{
    auto request = NewRequest(bucket, key, "", std::move(done));
    if (!properties.contentType.empty()) request->AddHeader("Content-Type: " + properties.contentType);
    if (!properties.cannedAcl.empty()) request->iAmzHeaders["x-amz-acl"] = properties.cannedAcl;
    request->iOnSend = std::move(onSend);
    // Tests the request's member because onSend has already been moved from.
    SetMethod(*request, "PUT", length, request->iOnSend != nullptr);
    context.Add(std::move(request));
}

// The server does the copying: the request goes to the target, and the source is named in a signed
// header, such as "/b/dir/x%20y". No object data passes through this program.
void CS3Service::CopyObject(CS3RequestContext& context, const SS3BucketContext& source,
                            const std::string& sourceKey, const SS3BucketContext& target,
                            const std::string& targetKey, S3Done done)
{
    auto request = NewRequest(target, targetKey, "", std::move(done));
    request->iAmzHeaders["x-amz-copy-source"] =
        "/" + Escape(source.bucket, false) + "/" + Escape(sourceKey, true);
    SetMethod(*request, "PUT", 0, false);
    // A copy can fail after its 200: the error is then the reply's body.
    request->iOnReply = [](const std::string& body) {
        CS3Xml xml(body);
        xmlNode* root = xml.Root();
        if (root && std::strcmp(reinterpret_cast<const char*>(root->name), "Error") == 0)
            return S3StatusFromReply(500, CS3Xml::ChildText(root, "Code"));
        return S3StatusOK;
    };
    context.Add(std::move(request));
}

// Passes the object's bytes to onData as they arrive. A count of 0 means up to the end.
void CS3Service::GetObject(CS3RequestContext& context, const SS3BucketContext& bucket, const std::string& key,
                           uint64_t offset, uint64_t count,
                           std::function<S3Status(const char*, size_t)> onData, S3Done done)
{
    auto request = NewRequest(bucket, key, "", std::move(done));
    if (offset > 0 || count > 0) {
        std::string range = std::to_string(offset) + "-";
        // The last byte of a range is inclusive: offset 0 with count 100 gives "bytes=0-99", while
        // offset 936 with count 0 gives "bytes=936-".
        if (count > 0) range += std::to_string(offset + count - 1);
        request->AddHeader("Range: bytes=" + range);
    }
    request->iOnData = std::move(onData);
    context.Add(std::move(request));
}

// Reports only a status through done, so it serves as a test of whether an object exists and can
// be reached.
void CS3Service::HeadObject(CS3RequestContext& context, const SS3BucketContext& bucket,
                            const std::string& key, S3Done done)
{
    auto request = NewRequest(bucket, key, "", std::move(done));
    SetMethod(*request, "HEAD", 0, false);
    context.Add(std::move(request));
}

void CS3Service::DeleteObject(CS3RequestContext& context, const SS3BucketContext& bucket,
                              const std::string& key, S3Done done)
{
    auto request = NewRequest(bucket, key, "", std::move(done));
    SetMethod(*request, "DELETE", 0, false);
    context.Add(std::move(request));
}

// With an empty key the URL names the bucket, so the bucket's own access list is read. SetAcl
// follows the same rule.
void CS3Service::GetAcl(CS3RequestContext& context, const SS3BucketContext& bucket, const std::string& key,
                        std::function<void(const SS3Acl&)> onAcl, S3Done done)
{
    auto request = NewRequest(bucket, key, "acl", std::move(done));
    request->iOnReply = [onAcl = std::move(onAcl)](const std::string& body) {
        SS3Acl acl;
        if (!AclFromXml(body, acl)) return S3StatusBadResponse;
        onAcl(acl);
        return S3StatusOK;
    };
    context.Add(std::move(request));
}

void CS3Service::SetAcl(CS3RequestContext& context, const SS3BucketContext& bucket, const std::string& key,
                        const SS3Acl& acl, S3Done done)
{
    // The grants travel as grant headers, which every server reads alike.
    auto request = NewRequest(bucket, key, "acl", std::move(done));
    // Set before Add so that the grants are signed. The body stays empty.
    request->iAmzHeaders = AclToGrantHeaders(acl);
    SetMethod(*request, "PUT", 0, false);
    context.Add(std::move(request));
}
