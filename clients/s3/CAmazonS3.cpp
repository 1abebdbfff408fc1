/*
 * Presents an S3 account as a file server with a current directory, where the first path component
 * is the bucket and the rest a key prefix. Methods start a request on the shared iContext with
 * callbacks and then call RunRequests, which drives it to its end and turns the outcome into
 * iStatus, iLastError and the reply text. Listing callbacks fill iWalkList and leave in iMarker
 * where the next page starts. Connect resets the state and Login stores the credentials, so both
 * come before the requests; BucketContext may itself run a request to learn a bucket's region.
 */
#include "CAmazonS3.h"

#include <netdb.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "Clock.h"
#include "DBOfflineBrowser.h"
#include "EngineBridges.h"
#include "HistoryEvents.h"
#include "S3Signature.h"
#include "TextConversion.h"
#include "TraceStyles.h"

namespace {

const char* TextOf(const char* s)
{
    return s ? s : "";
}

std::string Trimmed(const char* text)
{
    std::string s = text ? text : "";
    size_t begin = 0;
    // Drops the space and all control characters, being codes below 33. The unsigned cast matters:
    // as signed values, UTF-8 bytes from 0x80 up would be negative and would be trimmed too.
    while (begin < s.size() && static_cast<unsigned char>(s[begin]) < 33)
        ++begin;
    size_t end = s.size();
    while (end > begin && static_cast<unsigned char>(s[end - 1]) < 33)
        --end;
    return s.substr(begin, end - begin);
}

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "/photos/2020" gives "/photos", which gives "/"; the root is its own parent. A path with a final
// "/" would lose just that slash, so the current directory is kept without one.
std::string ParentOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

// Splits "http://host:port" into the endpoint; false for anything else.
bool ExplicitEndpoint(const char* address, SS3Endpoint& endpoint)
{
    std::string text = address ? address : "";
    for (const char* scheme : {"http://", "https://"}) {
        size_t length = std::strlen(scheme);
        if (text.compare(0, length, scheme) == 0 && text.size() > length) {
            endpoint.https = scheme[4] == 's';
            endpoint.host = text.substr(length);
            while (!endpoint.host.empty() && endpoint.host.back() == '/')
                endpoint.host.pop_back();
            endpoint.pathStyle = true;
            return !endpoint.host.empty() && endpoint.host.find('/') == std::string::npos;
        }
    }
    return false;
}

} // namespace

CAmazonS3::CAmazonS3() = default;

CAmazonS3::~CAmazonS3()
{
    // Waits for the worker before the file it may be using is closed.
    Disconnect(true);
    if (iFile) std::fclose(iFile);
}

int32_t CAmazonS3::GetProtocolKind()
{
    return CLIENT_KIND_S3;
}

// Connect resets both fields, so a value set before connecting is lost.
void CAmazonS3::SetUploadPermissions(int64_t value)
{
    iUploadAclPublic = true;
    iUploadPermissions = value;
}

SS3Endpoint CAmazonS3::Endpoint() const
{
    SS3Endpoint endpoint;
    // The address is parsed again at each call because iHostName holds just the host; the scheme
    // and the path style would be lost.
    if (iServerInfo && ExplicitEndpoint(iServerInfo->iAddr.Value, endpoint)) return endpoint;
    endpoint.host = iHostName.Value ? iHostName.Value : "";
    return endpoint;
}

// Gathers what a request needs to be signed and sent. For a bucket not yet in iRegions this runs a
// request of its own, so it can block and must not be called from a callback inside RunRequests.
SS3BucketContext CAmazonS3::BucketContext(const std::string& bucket)
{
    SS3BucketContext context;
    context.endpoint = Endpoint();
    context.bucket = bucket;
    context.credentials.keyId = TextOf(iUserName.Value);
    context.credentials.secret = TextOf(iPassword.Value);
    if (bucket.empty()) return context;
    auto known = iRegions.find(bucket);
    if (known != iRegions.end()) {
        context.region = known->second;
        return context;
    }
    // Asked once: the location is signed for the default region, which
    // every region answers.
    std::string region;
    CS3Service::GetBucketLocation(
        *iContext, context, [&region](const std::string& r) { region = r; }, StoreStatus());
    int savedStatus = iStatus;
    if (RunRequests()) {
        // S3 reports its oldest region as an empty location and may report "EU" for eu-west-1;
        // signatures need the full names. A failed lookup is not stored, so the bucket is asked
        // about again next time.
        context.region = region.empty() ? "us-east-1" : region == "EU" ? "eu-west-1" : region;
        iRegions[bucket] = context.region;
    }
    // The lookup is a side step: its status must not pass for the result of the caller's own
    // request.
    iStatus = savedStatus;
    iLastError = FtpNoErr;
    return context;
}

void CAmazonS3::UseRangedGets()
{
    // A download resumes with a ranged GET, so the shared transfer walks
    // offer the resume and never probe FTP's REST; nothing uses PRET.
    iRestState = 0;
    iPretState = 1;
}

S3Done CAmazonS3::StoreStatus()
{
    return [this](S3Status status) { iStatus = status; };
}

// ------------------------------------------------------------------ connection

bool CAmazonS3::ConnectSecure()
{
    std::string host = Endpoint().host;
    size_t colon = host.rfind(':');
    // getaddrinfo takes the host without its port: "host:9000" becomes "host". A text with "]" is
    // left whole, since its last colon may belong to an IPv6 address.
    if (colon != std::string::npos && host.find(']') == std::string::npos) host.resize(colon);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, iHostAddressText,
                      sizeof iHostAddressText);
            break;
        }
    }
    freeaddrinfo(found);
    return true;
}

bool CAmazonS3::Connect(int)
{
    iBucket = "";
    iPrefix.clear();
    SS3Endpoint explicitEndpoint;
    if (iServerInfo && ExplicitEndpoint(iServerInfo->iAddr.Value, explicitEndpoint))
        iHostName = explicitEndpoint.host.c_str();
    else
        iHostName = GetDefaultS3HostName();
    // Disconnect leaves the flag set, and RunRequests would interrupt every request of the new
    // connection.
    iAbort.Set(false);
    UseRangedGets();
    iUploadAclPublic = false;
    iUploadPermissions = -1;
    TraceFormat(WENX_TRACE_CONNECT, "%s %s (%s)\r", "Connecting", "Amazon S3", TextOf(iHostName.Value));
    iContext = std::make_unique<CS3RequestContext>();
    iContext->iUserAgent = std::string("Tarvo FTP/") + TARVO_VERSION;
    iConnected.Set(true);
    iStatus = S3StatusOK;
    bool reachable = ConnectSecure();
    TraceFormat(WENX_TRACE_REPLY, " - %s\r", S3StatusName(iStatus));
    LogClientId();
    iLastError = reachable ? FtpNoErr : FtpConnErr;
    return reachable;
}

// Stores the credentials and the start state without asking the server, so a wrong key shows at
// the first request. Returns false only when the key identifier is missing and the question for it
// is not answered.
bool CAmazonS3::Login()
{
    XString keyId(Trimmed(iParam1.Value).c_str());
    if (keyId.GetLength() == 0) {
        XString answer("");
        if (!AskForMissingValue(answer, FtpUserNameErr)) return false;
        std::string text = TextOf(answer.Value);
        size_t lineEnd = text.find('\n');
        // The answer may hold both values on two lines: "KEY", a line feed, "SECRET" sets the key
        // identifier and replaces iParam2. A single line leaves the secret in iParam2 as it was.
        keyId = Trimmed(text.substr(0, lineEnd).c_str()).c_str();
        if (lineEnd != std::string::npos) iParam2 = text.substr(lineEnd + 1).c_str();
    }
    iUserName = keyId;
    iPassword = Trimmed(iParam2.Value).c_str();
    iCurrentDir = "/";
    iPathType = 1;
    UseRangedGets();
    iNoBucket = iParam3.GetLength() == 0;
    if (!iNoBucket) iBucket = iParam3;
    iParam3 = "";
    iLoggedIn.Set(true);
    return true;
}

bool CAmazonS3::Disconnect(bool wait)
{
    iAbort.Set(true);
    // Gives the worker up to 35 x 0.1 = 3.5 seconds to notice iAbort. The worker itself must not
    // wait here, as it would be waiting for its own end.
    if (wait && !OnWorkerThread() && iCommand.Get() != WENX_CMD_RECONNECT)
        for (int i = 0; i < 35 && !IsIdle(); ++i)
            usleep(100000);
    // The context is destroyed only when no worker can be inside RunRequests.
    if (OnWorkerThread() || IsIdle()) iContext.reset();
    if (iConnected.Get()) Trace("Disconnected\r", WENX_TRACE_INFO);
    iConnected.Set(false);
    iCommand.Set(WENX_CMD_NONE);
    iLoggedIn.Set(false);
    return true;
}

// Drives the context until no request remains, a step fails, or the user or a disconnect stops it.
// The result is judged by iStatus, which the requests' own callbacks store, so a 404 also returns
// false; callers that expect one look at iStatus afterwards.
bool CAmazonS3::RunRequests()
{
    if (!iContext) iContext = std::make_unique<CS3RequestContext>();
    int remaining = 0;
    for (;;) {
        S3Status step = iContext->RunOnce(&remaining, 50);
        if (step != S3StatusOK) {
            iStatus = step;
            break;
        }
        if (iAbort.Get() || CThread::IsStopRequested()) {
            // When both stops are set, the disconnect decides the error.
            iLastError = iAbort.Get() ? FtpDiscErr : FtpUserErr;
            iStatus = S3StatusInterrupted;
            break;
        }
        if (remaining == 0) break;
    }
    if (iStatus == S3StatusInterrupted) {
        iContext->Interrupt();
        iStatus = S3StatusInterrupted; // the interrupted requests reported it too
        // Later requests start on a fresh context, with nothing left from the interrupted ones.
        // References to the old context are invalid from here on.
        iContext = std::make_unique<CS3RequestContext>();
        iContext->iUserAgent = std::string("Tarvo FTP/") + TARVO_VERSION;
    } else if (iStatus != S3StatusOK) {
        iLastError = FtpReplyErr;
        iReply.Clear();
        iReply.AppendLine(S3StatusName(iStatus));
    } else {
        iLastError = FtpNoErr;
    }
    return iStatus == S3StatusOK;
}

// ------------------------------------------------------------------ paths

void CAmazonS3::SplitS3Path(const std::string& path, std::string& bucket, std::string& key)
{
    size_t start = path.find_first_not_of('/');
    if (start == std::string::npos) {
        bucket.clear();
        key.clear();
        return;
    }
    size_t slash = path.find('/', start);
    bucket = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    key = slash == std::string::npos ? "" : path.substr(slash + 1);
    if (!key.empty() && key.back() != '/') key += '/';
}

void CAmazonS3::MakeAbsolutePath(const std::string& name, std::string& bucket, std::string& key) const
{
    std::string path = name;
    if (path.empty() || path[0] != '/') {
        std::string current = TextOf(iCurrentDir.Value);
        // With "/photos" as the current directory, "a.jpg" becomes "/photos/a.jpg"; at "/" no
        // second slash is added, and the name's first component is the bucket.
        path = current + (current.empty() || current.back() != '/' ? "/" : "") + name;
    }
    SplitS3Path(KeyText(path), bucket, key);
}

std::string CAmazonS3::MakeS3EntryPath() const
{
    std::string bucket, key;
    SplitS3Path(KeyText(TextOf(iCurrentDir.Value)), bucket, key);
    return key;
}

std::string CAmazonS3::KeyText(const std::string& name) const
{
    // Text that reads as UTF-8 goes as it is: an upload's local name, or a
    // key that the record's encoding cannot hold.
    if (PStringCreateWithCString(name.c_str(), kPStringEncodingUTF8)) return name;
    CString text;
    // A name that cannot be converted is used with its bytes unchanged rather than refused.
    // NameText does the reverse conversion with the same fallback.
    if (!ConvertTextToCString(name.c_str(), text, iNames.Reader(), false) || !text.Get()) return name;
    return PStringToUTF8(text.Get());
}

std::string CAmazonS3::NameText(const std::string& key) const
{
    CTextConverter* writer = iNames.Writer();
    if (IsAscii(key) || (writer && writer->To() == kTextEncodingUTF8)) return key;
    // Room for four output bytes per key byte and the final zero: a key of 10 bytes gets 41.
    std::vector<char> out(key.size() * 4 + 1);
    // A key the encoding cannot hold keeps its UTF-8 bytes.
    if (!ConvertCFStringToText(PStringCreateWithUTF8(key), out.data(), out.size(), writer)) return key;
    return out.data();
}

// An object key: the key of an absolute path, its final "/" kept only when
// the path itself ended with one.
static std::string ObjectKeyOf(const std::string& path, const std::string& key)
{
    // Path "/photos/a.jpg" with key "a.jpg/" gives "a.jpg"; path "/photos/dir/" keeps "dir/",
    // which names a folder's own object.
    if (!key.empty() && key.back() == '/' && (path.empty() || path.back() != '/'))
        return key.substr(0, key.size() - 1);
    return key;
}

bool CAmazonS3::GetCurrentDir(XString* out)
{
    if (out)
        *out = iCurrentDir;
    else
        iResultText = iCurrentDir;
    return true;
}

// Moves the current directory by text alone and keeps iBucket in step with it. A null target means
// the one in iParam1. Only a target of exactly ".." goes up; "../x" is appended like any name. The
// server is asked only when check is set, and the directory has changed by then even if the answer
// is false.
bool CAmazonS3::ChangeDirChecked(const char* targetArg, bool check)
{
    std::string target = targetArg ? targetArg : TextOf(iParam1.Value);
    std::string current = TextOf(iCurrentDir.Value);
    if (!target.empty() && target[0] == '/')
        current = target;
    else if (target == "..")
        current = ParentOf(current);
    else if (!target.empty())
        current += (current.back() == '/' ? "" : "/") + target;
    while (current.size() > 1 && current.back() == '/')
        current.pop_back();
    iCurrentDir = current.c_str();
    std::string bucket, key;
    SplitS3Path(KeyText(current), bucket, key);
    iBucket = bucket.c_str();
    iLastError = FtpNoErr;
    if (!check || target.empty()) return true;
    // A folder is a prefix that no object carries itself.
    CS3Service::HeadObject(*iContext, BucketContext(bucket), ObjectKeyOf(current, key), StoreStatus());
    RunRequests();
    // The hoped-for 404 makes RunRequests record an error, which is cleared here. If the object
    // exists, the name is a file and the result is false.
    iLastError = FtpNoErr;
    return iStatus == S3StatusHttpErrorNotFound;
}

bool CAmazonS3::ChangeDir(const char* folder)
{
    return ChangeDirChecked(folder, false);
}

bool CAmazonS3::ChangeDirAndGetCurrent()
{
    return ChangeDir(nullptr) && GetCurrentDir(nullptr);
}

// Going up from "/photos" reaches "/" and empties iBucket, which makes the next listing show the
// buckets.
bool CAmazonS3::ChangeDirUp()
{
    iCurrentDir = ParentOf(TextOf(iCurrentDir.Value)).c_str();
    std::string bucket, key;
    SplitS3Path(TextOf(iCurrentDir.Value), bucket, key);
    iBucket = bucket.c_str();
    iLastError = FtpNoErr;
    return true;
}

bool CAmazonS3::GetCurrentSize()
{
    iResultText = "0";
    return true;
}

// ------------------------------------------------------------------ listings

void CAmazonS3::AddParentEntry(CFileInfoList* list)
{
    // The typed null selects the constructor that takes a listing date, as opposed to the one used
    // for server entries.
    list->Add(std::make_unique<FileInfoClass>(
        "..", 0, WENX_ATTR_FOLDER, static_cast<const SListingDate*>(nullptr), nullptr, nullptr, nullptr));
}

S3Status CAmazonS3::OnListedBucket(const SS3ListedBucket& bucket)
{
    if (bucket.name.empty()) return S3StatusOK;
    iWalkList->Add(std::make_unique<FileInfoClass>(
        bucket.name.c_str(), 0, WENX_ATTR_BUCKET, MakeCFString(bucket.name.c_str()).Get(),
        UTCDateTimeFromUnixSeconds(bucket.created), bucket.ownerDisplayName.c_str(), nullptr));
    return S3StatusOK;
}

S3Status CAmazonS3::OnListPage(const SS3ListPage& page)
{
    // Entries carry their names in the record's encoding; they show as the keys read.
    for (const SS3ListedObject& object : page.contents) {
        std::string name = object.key;
        if (!iPrefix.empty() && name.compare(0, iPrefix.size(), iPrefix) == 0) name.erase(0, iPrefix.size());
        // With prefix "docs/", the key "docs/a.txt" shows as "a.txt". The key "docs/" itself, an
        // object standing for the folder, becomes empty and is left out.
        if (name.empty() || name == "." || name.find('/') != std::string::npos) continue;
        iWalkList->Add(std::make_unique<FileInfoClass>(
            NameText(name).c_str(), object.size, 0, PStringCreateWithUTF8(name),
            UTCDateTimeFromUnixSeconds(object.lastModified), object.ownerDisplayName.c_str(), nullptr));
    }
    // Taken by value because the text is cut down: "docs/img/" becomes "img/" and then "img".
    for (std::string prefix : page.commonPrefixes) {
        if (!iPrefix.empty() && prefix.compare(0, iPrefix.size(), iPrefix) == 0)
            prefix.erase(0, iPrefix.size());
        if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
        // A folder named ".." would be confused with the parent entry.
        if (prefix.empty() || prefix == "." || prefix == ".." || prefix.find('/') != std::string::npos)
            continue;
        iWalkList->Add(std::make_unique<FileInfoClass>(NameText(prefix).c_str(), 0, WENX_ATTR_FOLDER,
                                                       PStringCreateWithUTF8(prefix), UTCDateTime{}, nullptr,
                                                       nullptr));
    }
    // A page cut short without a next marker goes on after its last key.
    iMarker = page.nextMarker;
    if (iMarker.empty() && page.truncated && !page.contents.empty()) iMarker = page.contents.back().key;
    return S3StatusOK;
}

// Unlike OnListPage, this keeps whole keys, neither shortened nor converted, so entries from
// different depths stay distinct. A key ending in "/" becomes a folder of size 0.
S3Status CAmazonS3::OnWalkPage(const SS3ListPage& page)
{
    for (const SS3ListedObject& object : page.contents) {
        bool folder = !object.key.empty() && object.key.back() == '/';
        iWalkList->Add(std::make_unique<FileInfoClass>(
            object.key.c_str(), folder ? 0 : object.size, folder ? WENX_ATTR_FOLDER : 0,
            static_cast<const SListingDate*>(nullptr), nullptr, nullptr, nullptr));
    }
    iMarker.clear();
    // A complete page leaves the marker empty, which means there is no further page. A cut page
    // without a marker whose last key is "docs/z" continues after "docs/z".
    if (page.truncated)
        iMarker = !page.nextMarker.empty() ? page.nextMarker
                  : page.contents.empty()  ? ""
                                           : page.contents.back().key;
    return S3StatusOK;
}

bool CAmazonS3::ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* command, const char*)
{
    iMarker.clear();
    // Without a list the entries go to the iWalkList set earlier, which must then still exist.
    if (list) iWalkList = list;
    if (fromFile && file) {
        // This function closes the file, so the caller must not use it afterwards. A failed read
        // may have added some entries; they are removed and the parent entry is put back.
        bool read = ReadOfflineListing(iWalkList, file);
        std::fclose(file);
        if (read) return true;
        iWalkList->RemoveAll();
        if (!IsAtRoot()) AddParentEntry(iWalkList);
        return false;
    }
    FILE* cacheFile = iOffline ? iOffline->CreateListingFile() : nullptr;
    bool ok = true;
    // Without a bucket there is nothing but the account's buckets to list. A command, when given,
    // is a key prefix and always leads to the bucket branch.
    if (!command && (IsAtRoot() || iBucket.GetLength() == 0)) {
        CS3Service::ListService(
            *iContext, BucketContext(""), [this](const SS3ListedBucket& b) { return OnListedBucket(b); },
            StoreStatus());
        ok = RunRequests();
    } else {
        std::string current = TextOf(iCurrentDir.Value);
        if (command)
            iPrefix = KeyText(command);
        else if (current == std::string("/") + TextOf(iBucket.Value))
            iPrefix.clear();
        else
            iPrefix = MakeS3EntryPath();
        SS3BucketContext bucket = BucketContext(TextOf(iBucket.Value));
        do {
            std::string marker = iMarker;
            // OnListPage sets the marker again when more pages follow. Clearing it first ends the
            // loop if a request brings no page, instead of asking for the same one again.
            iMarker.clear();
            CS3Service::ListBucket(
                *iContext, bucket, iPrefix, marker, "/", iPageSize,
                [this](const SS3ListPage& page) { return OnListPage(page); }, StoreStatus());
            ok = RunRequests();
        } while (ok && !iMarker.empty());
    }
    if (cacheFile) {
        // Only a whole listing replaces the cached one.
        if (ok && WriteOfflineListing(iWalkList, cacheFile))
            iOffline->StoreListing(cacheFile);
        else
            iOffline->RemoveFolder(cacheFile);
    }
    return ok;
}

bool CAmazonS3::GetListing(CFileInfoList* listArg, const char*, bool cacheAllowed)
{
    CFileInfoList* list = listArg ? listArg : &iListing;
    iWalkList = list;
    list->RemoveAll();
    iResultText = iCurrentDir;
    std::string current = TextOf(iCurrentDir.Value);
    // After a login without a bucket, ".." appears everywhere but at "/". With bucket "photos"
    // given, it is absent at "/photos", so the user is not led above it.
    bool parent = iNoBucket ? !IsAtRoot() : current != std::string("/") + TextOf(iBucket.Value);
    if (parent) AddParentEntry(list);
    if (iOffline) {
        FILE* cached =
            iOffline->OpenListingFile(TextOf(iHostName.Value), TextOf(iUserName.Value), current.c_str());
        if (cached && ((iParam1 == "O" && !listArg) || cacheAllowed)) {
            if (ListRaw(true, list, cached, nullptr, nullptr)) return true;
            // ListRaw has emptied the list and restores the parent entry by its own rule; this
            // adds it only if the list is still empty. The server is then asked.
            if (parent && list->IsEmpty()) AddParentEntry(list);
        } else if (cached) {
            iOffline->RemoveFolder(cached);
        }
    }
    return ListRaw(false, list, nullptr, nullptr, nullptr);
}

bool CAmazonS3::GetListingOfFolder(CFileInfoList* listArg, bool cacheAllowed)
{
    CFileInfoList* list = listArg ? listArg : &iListing;
    iWalkList = list;
    list->RemoveAll();
    iResultText = iCurrentDir;
    AddParentEntry(list);
    std::string saved = TextOf(iCurrentDir.Value);
    if (iOffline) {
        // The cached listing is looked up by the folder's full path while the current directory is
        // still the old one, so a hit returns without any change of directory.
        std::string folder = saved + (saved.back() == '/' ? "" : "/") + TextOf(iParam1.Value);
        FILE* cached =
            iOffline->OpenListingFile(TextOf(iHostName.Value), TextOf(iUserName.Value), folder.c_str());
        if (cached && cacheAllowed) {
            if (ListRaw(true, list, cached, nullptr, nullptr)) return true;
        } else if (cached) {
            iOffline->RemoveFolder(cached);
        }
    }
    // A null argument takes the folder from iParam1. The saved directory is restored below whether
    // or not the listing worked.
    if (!ChangeDir(nullptr)) return false;
    bool ok = ListRaw(false, list, nullptr, nullptr, nullptr);
    ChangeDir(saved.c_str());
    return ok;
}

// ------------------------------------------------------------------ links

std::string CAmazonS3::MakeSignedUrl(const char* path, int64_t expiry)
{
    if (!path || !*path) return {};
    std::string bucket, key;
    MakeAbsolutePath(path, bucket, key);
    key = ObjectKeyOf(path, key);
    int64_t now = static_cast<int64_t>(Now());
    // The link takes a duration, while expiry is a point in time on the clock of Now(): at 1000,
    // an expiry of 4600 gives 3600 seconds. The first link for a bucket may wait for its region
    // lookup.
    return MakeS3PresignedUrl(BucketContext(bucket), key, now, expiry - now);
}

void CAmazonS3::RecordS3History(int32_t command, const std::string& path, double begin)
{
    // The event takes its result from iStatus, so it must be recorded before another request
    // overwrites that.
    RecordHistoryEvent(TextOf(iHostName.Value), TextOf(iUserName.Value), path.c_str(), command, iStatus,
                       S3StatusName(iStatus), begin, Now());
}
