// The WebDAV operations: listing with the offline cache, the current
// collection, making, deleting, moving and renaming resources, downloads and
// uploads. Folder walks of downloads and uploads are the base class's; they
// reach the server through the operations below.
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "CUserAnswers.h"
#include "DBOfflineBrowser.h"
#include "EngineBridges.h"
#include "HistoryEvents.h"
#include "LocalTarget.h"
#include "TransferList.h"
#include "WebDav.h"

namespace {

// Turns client operations into WebDAV requests: a name becomes a path, PerformRequest sends it
// under iBaseUrl, and StatusText judges the answer and leaves the outcome in iLastError. Relative
// names rest on iCollectionPath, which ChangeDir rewrites without asking the server, so operations
// that work in another folder save it and put it back. ListRaw and GetListing sit on top of
// PropFind and add the offline cache, whose key is host, user and folder without a trailing slash.
// Operations that change the server drop the cached folders they touched once the server has
// agreed.
const char* const kPropFindBody =
    "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/><D:getcontenttype/>"
    "<D:getlastmodified/><D:getcontentlength/><D:lockdiscovery/><D:resourcetype/></D:prop></D:propfind>";
// Sent by MoveRequest as the first attempt's body; an answer of 415 makes it try again without
// this text.
const char* const kKeepAliveBody = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><d:propertybehavior "
                                   "xmlns:d=\"DAV:\"><d:keepalive>*</d:keepalive>"
                                   "</d:propertybehavior>";

// Reads the realtime clock, so the values are seconds since the epoch with a fraction: 12 s and
// 500000000 ns give 12.5. Setting the system clock during a request shifts the span between two
// readings.
double WallSeconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// "." and ".." segments resolved, "//" collapsed; always begins with "/",
// keeps a trailing "/".
std::string NormalizePath(const std::string& path)
{
    // Segments act as a stack: "/a/./b//../c/" pushes a and b, pops b at "..", pushes c and gives
    // "/a/c/". A ".." with nothing left to pop is ignored, so no path climbs above "/".
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    std::string out = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        out += parts[i];
        if (i + 1 < parts.size()) out += "/";
    }
    // The trailing slash is added only when a segment is left, otherwise the root would become
    // "//". A path ending in ".." gets none: "/a/b/.." gives "/a", so callers that need a
    // collection add WithSlash.
    if (parts.size() > 0 && !path.empty() && path.back() == '/') out += "/";
    return out;
}

// Trailing slashes go first, or "/a/b/" would be its own parent. "/a/b/" becomes "/a/b" and then
// "/a/"; "/a" and "/" both give "/". The result always ends in "/".
std::string ParentOf(const std::string& path)
{
    std::string text = path;
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : text.substr(0, slash + 1);
}

// An empty path becomes "/", which means that an empty folder name handed to ChangeDir leads to
// the root.
std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += "/";
    return path;
}

// Buckets count as folders here, so their addresses get the trailing "/" as well. A null entry is
// no folder; Rename relies on this when it was given two names and has no entry.
bool IsFolderEntry(const FileInfoClass* e)
{
    return e != nullptr && (e->iAttrib & (WENX_ATTR_FOLDER | WENX_ATTR_BUCKET)) != 0;
}

} // namespace

// Gives code outside this file's unnamed namespace access to the same request body that PropFind
// sends.
const char* WebDav::PropFindBody()
{
    return kPropFindBody;
}

// The end time is taken here, so the call belongs right after the request; work done in between
// would count as request time. A null answer is recorded with status 0 and an empty status line.
void WebDav::RecordDavHistory(const std::string& path, int32_t command, const SDavAnswer* answer,
                              double start)
{
    const double end = WallSeconds();
    RecordHistoryEvent(iBaseUrl.c_str(), DavText(iUserName.Value), path.c_str(), command,
                       answer != nullptr ? static_cast<int32_t>(answer->iStatus) : 0,
                       answer != nullptr ? answer->iStatusLine.c_str() : "", start, end);
}

void WebDav::DropCachedFolder(const std::string& path)
{
    if (iOffline == nullptr) return;
    std::string folder = path;
    // The key must match the one ListRaw and GetListing build, so "/a/b/" is looked up as "/a/b".
    // The root keeps its single slash.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    iOffline->RemoveFolders(DavText(iHostName.Value), DavText(iUserName.Value), folder.c_str());
}

// ---------------------------------------------------------------- listing

void WebDav::LeaveOutHidden(CFileInfoList* list) const
{
    // A negative iShowHidden means that the preference decides; 0 hides and a positive value
    // shows, whatever the preference says.
    const bool showHidden = iShowHidden >= 0 ? iShowHidden != 0 : PrefShowHidden();
    if (!showHidden)
        list->RemoveIf([](const FileInfoClass* e, size_t) { return (e->iAttrib & WENX_ATTR_HIDDEN) != 0; });
}

bool WebDav::ReadCachedListing(CFileInfoList* list, FILE* file)
{
    // The cache keeps every entry; the setting of the moment picks.
    if (!ReadOfflineListing(list, file)) return false;
    LeaveOutHidden(list);
    return true;
}

// Loops until the server's answer is final. Each pass reads iBaseUrl and iCollectionPath anew, so
// a redirect or a probe only changes these members and continues. The caller may therefore find
// both changed afterwards, even when the result is true.
bool WebDav::PropFind(CFileInfoList* list)
{
    CFileInfoList* target = list != nullptr ? list : &iListing;
    const std::string body = kPropFindBody;
    bool probed = false;
    int redirects = 0;
    bool relisted = false;
    for (;;) {
        SDavHeaders headers;
        // Depth 1 asks for the collection itself and its direct members, not for the whole tree
        // below it.
        headers.iDepth = "1";
        auto answer = PerformRequest("PROPFIND", iBaseUrl, iCollectionPath, headers, &body, nullptr);
        if (!answer) {
            // An error that PerformRequest has set is kept, as it is more exact; FtpReplyErr only
            // fills the gap.
            if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
            return false;
        }
        iStatusLine.clear();
        const long status = answer->iStatus;
        if (status >= 200 && status < 300 && StatusText(*answer))
            return ParseMultistatus(answer->iBody, target);

        if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            answer->HasHeader("Location")) {
            SDavAddress from, to;
            // The current address is rebuilt on every pass because a redirect before this one may
            // have moved it. ResolveDavLocation needs it as the starting point for the Location
            // value.
            ParseDavAddress(MakeUrl(iBaseUrl, iCollectionPath), from);
            // The count goes up before the comparison: with a limit of 2, two redirects are
            // followed and the third ends the listing.
            if (++redirects > iMaxRedirects || !ResolveDavLocation(from, answer->Header("Location"), to)) {
                TraceFormat(WENX_TRACE_FAILURE, "Too many redirects, or one that cannot be read.\r");
                iLastError = FtpReplyErr;
                return false;
            }
            if (!to.SameOrigin(from)) {
                // The session's credentials stay with the server they were
                // given for.
                TraceFormat(WENX_TRACE_FAILURE, "Refused a redirect to another server: %s\r",
                            to.Origin().c_str());
                iReply.Clear();
                iReply.AppendLine("The server redirected to another server.");
                iLastError = FtpReplyErr;
                return false;
            }
            // Unescaping comes before normalizing, so that a ".." written as "%2e%2e" is resolved
            // too. The slash is added because the rest of the code expects a collection path to
            // end in one.
            const std::string newPath =
                WithSlash(NormalizePath(UnescapeDavText(to.iPath.empty() ? "/" : to.iPath)));
            const std::string prefix = BasePath();
            // The comparison includes the slash after the prefix, so base "/dav" does not match
            // "/davx/". For "/dav/a/" the first four characters are cut off and "/a/" becomes the
            // collection path.
            if (!prefix.empty() && newPath.compare(0, prefix.size() + 1, prefix + "/") == 0) {
                iCollectionPath = newPath.substr(prefix.size());
            } else if (iCollectionPath == "/" || prefix.empty()) {
                // A redirect of the root moves the base instead of the folder: for "/files/me/"
                // the base URL ends in "/files/me" and the collection stays "/". The last slash is
                // dropped because iCollectionPath brings its own.
                if (iCollectionPath == "/" && newPath != "/") {
                    // The server's own root for this account.
                    std::string base = newPath;
                    base.pop_back();
                    iBaseUrl = to.Origin() + base;
                    iCollectionPath = "/";
                } else {
                    iCollectionPath = newPath;
                }
            } else {
                iCollectionPath = newPath;
            }
            // The login path is kept without its leading slash, "/a/" as "a/", and is empty for
            // the root. ChangeDir puts the slash back when it compares, and does not go up from
            // this folder with "..".
            iLoginPath = iCollectionPath.size() > 1 ? iCollectionPath.substr(1) : std::string();
            const std::string last = LastDavComponent(iCollectionPath);
            iFolderName = last.empty() ? "/" : last;
            continue;
        }
        // A missing collection ends the listing at once, without probing other bases. The path
        // falls back to the root, and the connection flags stay as they are.
        if (status == 404) {
            StatusText(*answer);
            iCollectionPath = "/";
            iLoginPath.clear();
            return false;
        }
        StatusText(*answer);
        // Saved now because the nested listing further down overwrites iLastError, while the
        // caller has to learn of this refusal.
        const EFtpErrors refused = iLastError;
        const std::string prefix = BasePath();
        // Only a refused root on a base without a path is probed. The base grows by "/dav", and if
        // that is refused too, its four characters are replaced by "/webdav".
        if (!relisted && iCollectionPath == "/" && prefix.empty() && !probed) {
            iBaseUrl += "/dav";
            iLoginPath.clear();
            iFolderName = "dav";
            probed = true;
            continue;
        }
        if (!relisted && probed && prefix == "/dav") {
            iBaseUrl.resize(iBaseUrl.size() - 4);
            iBaseUrl += "/webdav";
            iFolderName = "webdav";
            continue;
        }
        // Both probes were refused, so the seven characters of "/webdav" are cut off again and the
        // base is what it was before probing.
        if (probed) iBaseUrl.resize(iBaseUrl.size() - std::strlen("/webdav"));
        probed = false;
        iLoginPath.clear();
        iCollectionPath = "/";
        if (!iPrevPath.empty()) iCollectionPath = iPrevPath;
        if (relisted) return false;
        // Without a previous folder, or with a status above 400, the session is marked as not
        // connected. A full disk keeps its own error; other refusals are reported as FtpConnErr.
        if (status > 400 || iPrevPath.empty()) {
            iConnected.Set(false);
            iAbort.Set(true);
            iLastError = refused == FtpDiskFullErr ? FtpDiskFullErr : FtpConnErr;
            return false;
        }
        const std::string last = LastDavComponent(iCollectionPath);
        iFolderName = last.empty() ? "/" : last;
        relisted = true;
        // Lists the previous folder again to settle base and path there. The entries go into a
        // local list, so iListing and the caller's list are not filled with another folder's
        // content, and the result is still false.
        CFileInfoList previous;
        PropFind(&previous);
        iStatusLine.clear();
        iLastError = refused;
        return false;
    }
}

// Takes over the given file: it is closed on every path, read or not. A cached listing that cannot
// be read falls through to the server.
bool WebDav::ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* /*command*/,
                     const char* /*options*/)
{
    CFileInfoList* target = list != nullptr ? list : &iListing;
    iConnected.Set(true);
    iAbort.Set(false);
    if (file != nullptr && fromFile) {
        const bool read = ReadCachedListing(target, file);
        std::fclose(file);
        file = nullptr;
        if (read) return true;
        // A failed read may have left some entries behind, which would mix with those from the
        // server.
        target->RemoveAll();
    } else if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    FILE* cacheFile = nullptr;
    if (iOffline != nullptr) {
        // The key is taken before PropFind, which may change iCollectionPath on a redirect or a
        // refusal.
        std::string folder = iCollectionPath;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        iOffline->LookupListingFile(DavText(iHostName.Value), DavText(iUserName.Value), folder.c_str(), 0);
        cacheFile = iOffline->CreateListingFile();
    }
    const bool ok = PropFind(target);
    if (cacheFile != nullptr) {
        // Stored before LeaveOutHidden runs, so the cache holds hidden entries too and a later
        // change of the setting works without a new request. The file is not closed here: it goes
        // back to iOffline through StoreListing, or through RemoveFolder when listing or writing
        // failed.
        if (ok && WriteOfflineListing(target, cacheFile))
            iOffline->StoreListing(cacheFile);
        else
            iOffline->RemoveFolder(cacheFile);
    }
    if (ok) LeaveOutHidden(target);
    return ok;
}

// Tries the offline cache and then the server. The cache serves when cacheAllowed is set, or when
// iListing is being filled and iParam1 is "O"; with a caller's own list, "O" has no effect.
bool WebDav::GetListing(CFileInfoList* list, const char* /*options*/, bool cacheAllowed)
{
    const bool ownListing = list == nullptr;
    CFileInfoList* target = ownListing ? &iListing : list;
    target->RemoveAll();
    // With "P" the last known folder is reported as it is. Otherwise GetCurrentDir refreshes
    // iCurrentDir first, and the result is empty if there is no collection path.
    if (iParam1 == "P") {
        iResultText = iCurrentDir;
    } else {
        XString answer("");
        iResultText = GetCurrentDir(&answer) ? answer : XString("");
    }
    if (iOffline != nullptr) {
        std::string folder = iCollectionPath;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        FILE* cached =
            iOffline->OpenListingFile(DavText(iHostName.Value), DavText(iUserName.Value), folder.c_str());
        const bool useIt = (ownListing && iParam1 == "O") || cacheAllowed;
        if (cached != nullptr && useIt) {
            const bool read = ReadCachedListing(target, cached);
            std::fclose(cached);
            if (read) return true;
            target->RemoveAll();
        } else if (cached != nullptr) {
            // A cached listing that may not be used is removed before the server is asked, so it
            // cannot be served later if the new request fails.
            iOffline->RemoveFolder(cached);
        }
    }
    return ListRaw(false, target, nullptr, nullptr, nullptr);
}

// Lists the folder named by iParam1 and returns to the present one. A usable cached listing is
// served without changing the folder at all.
bool WebDav::GetListingOfFolder(CFileInfoList* list, bool cacheAllowed)
{
    CFileInfoList* target = list != nullptr ? list : &iListing;
    target->RemoveAll();
    iResultText = iCurrentDir;
    const std::string name = DavText(iParam1.Value);
    if (name.empty()) return false;
    const std::string saved = iCollectionPath;
    if (iOffline != nullptr) {
        std::string folder = WithSlash(saved) + name;
        FILE* cached =
            iOffline->OpenListingFile(DavText(iHostName.Value), DavText(iUserName.Value), folder.c_str());
        if (cached != nullptr && cacheAllowed) {
            const bool read = ReadCachedListing(target, cached);
            std::fclose(cached);
            if (read) return true;
            target->RemoveAll();
        } else if (cached != nullptr) {
            iOffline->RemoveFolder(cached);
        }
    }
    if (!ChangeDir(nullptr)) return false;
    const bool ok = ListRaw(false, target, nullptr, nullptr, nullptr);
    // ChangeDir resets iLastError to FtpNoErr, so the listing's error is saved before the way back
    // and restored after it.
    const EFtpErrors error = iLastError;
    ChangeDir(saved.c_str());
    if (!ok) iLastError = error;
    return ok;
}

bool WebDav::GetListingWithOptions(CFileInfoList* list, int32_t showHidden, int32_t, int32_t, const char*,
                                   bool flag)
{
    // The option replaces iShowHidden just for this call. GetListing reads it through
    // LeaveOutHidden, and the old value returns whether the listing worked or not.
    const int32_t hidden = iShowHidden;
    iShowHidden = showHidden;
    const bool ok = GetListing(list, nullptr, flag);
    iShowHidden = hidden;
    return ok;
}

// ---------------------------------------------------------------- folders

bool WebDav::GetCurrentDir(XString* out)
{
    iLastError = FtpNoErr;
    if (iCollectionPath.empty()) {
        iConnected.Set(false);
        iAbort.Set(true);
        iLastError = FtpConnErr;
        return false;
    }
    const XString text(iCollectionPath.c_str());
    if (out != nullptr)
        *out = text;
    else
        iResultText = text;
    iCurrentDir = text;
    iParentSeen = false;
    return true;
}

// Computes the new path without asking the server, so true does not mean that the folder exists;
// that shows at the next listing. A null folder means iParam1.
bool WebDav::ChangeDir(const char* folder)
{
    iLastError = FtpNoErr;
    // Kept for PropFind, which goes back to this folder when the server refuses the new one.
    iPrevPath = iCollectionPath;
    std::string name = folder != nullptr ? folder : DavText(iParam1.Value);
    // A line break or a null character could end the request line or a header early, so such names
    // are refused before the path changes.
    if (name.find('\0') != std::string::npos || name.find_first_of("\r\n") != std::string::npos) {
        iLastError = FtpCdListErr;
        return false;
    }
    // With the slash added, ".." and "../" are the same case below, and name[0] exists even for an
    // empty name.
    name = WithSlash(name);
    if (name == "../") {
        // Going up stops at the login folder: with iLoginPath "home/me/", ".." in "/home/me/"
        // stays there, while in "/home/me/x/" it leads to "/home/me/". With an empty login path
        // only the root is the limit.
        if (iCollectionPath != "/" + iLoginPath || iLoginPath.empty())
            iCollectionPath = ParentOf(iCollectionPath);
    } else if (!iLoginPath.empty() && name == iLoginPath) {
        iCollectionPath = NormalizePath("/" + iLoginPath);
    } else if (name[0] == '/') {
        iCollectionPath = NormalizePath(name);
    } else {
        // A relative name is joined to the current folder first: "../b/" in "/a/c/" gives "/a/b/".
        iCollectionPath = NormalizePath(WithSlash(iCollectionPath) + name);
    }
    iCollectionPath = WithSlash(iCollectionPath);
    const std::string last = LastDavComponent(iCollectionPath);
    iFolderName = last.empty() ? "/" : last;
    iParentSeen = false;
    iConnected.Set(true);
    iAbort.Set(false);
    iCurrentDir = iCollectionPath.c_str();
    return true;
}

bool WebDav::ChangeDirAndGetCurrent()
{
    // The current folder is reported even when the change was refused, and the result is then
    // false. GetCurrentDir clears iLastError, so a refused name is visible only in the return
    // value.
    const bool changed = ChangeDir(nullptr);
    if (iLastError == FtpClosedErr) return false;
    return GetCurrentDir(nullptr) && changed;
}

bool WebDav::ChangeDirUp()
{
    iLastError = FtpNoErr;
    return ChangeDir("..");
}

bool WebDav::MakeDir(const char* name)
{
    return MakeCollection(name != nullptr ? name : DavText(iParam1.Value));
}

// An empty name stands for the current collection, a leading "/" for a path from the root,
// anything else for a folder below the current one.
bool WebDav::MakeCollection(const std::string& name)
{
    // A collection's address ends in "/": some servers refuse MKCOL without it.
    const std::string path =
        WithSlash(name.empty() ? iCollectionPath
                               : (name[0] == '/' ? NormalizePath(name)
                                                 : NormalizePath(WithSlash(iCollectionPath) + name)));
    SDavHeaders headers;
    headers.iTE = "trailers, deflate, gzip, compress";
    headers.iTranslate = "f";
    headers.iAcceptEncoding = "deflate, gzip, x-gzip, compress, x-compress";
    const double start = WallSeconds();
    auto answer = PerformRequest("MKCOL", iBaseUrl, path, headers, nullptr, nullptr);
    RecordDavHistory(path, WENX_CMD_MKDIR, answer.get(), start);
    if (!answer) {
        if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
        return false;
    }
    if (StatusText(*answer)) {
        // The new folder is an entry of its parent, so it is the parent's cached listing that is
        // out of date.
        DropCachedFolder(ParentOf(path));
        return true;
    }
    // MKCOL answers 405 when something already exists at the address. With a stored answer of 4
    // the error is not turned into FtpDirExistErr, which is why MakeDirForUpload also looks at
    // iReply.iCode.
    if (answer->iStatus == 405 && CUserAnswers::Shared().GetAnswer(FtpReplyErr, this) != 4)
        iLastError = FtpDirExistErr;
    return false;
}

// Makes the folder if *create is set, then enters it. When the folder was there already, *create
// comes back false, so the caller can tell a new folder from a present one.
bool WebDav::MakeDirForUpload(bool* create, XString& name, XString& errorText, bool /*replace*/)
{
    // Entering a collection sends nothing, so it cannot tell that one is
    // missing: only a made or present collection is entered.
    if (*create) {
        if (!MakeCollection(DavText(name.Value))) {
            // 405: the collection is there already.
            if (iLastError != FtpDirExistErr && iReply.iCode != 405) {
                errorText = DavText(iReply.Text());
                return false;
            }
            *create = false;
        }
    }
    if (!ChangeDir(name.Value)) return false;
    iLastError = FtpNoErr;
    return true;
}

// ---------------------------------------------------------------- deletes

bool WebDav::DeleteFile(const char* name)
{
    const std::string text = DavText(name);
    return DeleteResource(text, text.find('/') != std::string::npos);
}

bool WebDav::RemoveDir(const char* name)
{
    // The search uses the name as given, because WithSlash puts a slash into every name and would
    // make each of them a full path.
    return DeleteResource(WithSlash(DavText(name)), std::strchr(DavText(name), '/') != nullptr);
}

bool WebDav::DeleteResource(const std::string& name, bool isFullPath)
{
    const std::string path = isFullPath ? name : WithSlash(iCollectionPath) + name;
    // Refuses the root and names that point back. In "/a/b/" the name "../.." resolves to "/" and
    // is refused; ".." would resolve to "/a" and is caught by its last component.
    if (NormalizePath(path) == "/" || LastDavComponent(path) == ".." || LastDavComponent(path) == ".") {
        iLastError = FtpDelErr;
        return false;
    }
    SDavHeaders headers;
    headers.iTranslate = "f";
    headers.iAcceptEncoding = "deflate, gzip, x-gzip, compress, x-compress";
    const double start = WallSeconds();
    auto answer = PerformRequest("DELETE", iBaseUrl, path, headers, nullptr, nullptr);
    if (iRecordItem) RecordDavHistory(path, WENX_CMD_REMOVE, answer.get(), start);
    if (!answer) {
        if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
        return false;
    }
    if (!StatusText(*answer)) return false;
    DropCachedFolder(ParentOf(path));
    // The folder's own listing goes as well, or a deleted folder could still be opened from the
    // cache.
    DropCachedFolder(path);
    return true;
}

// Sends one DELETE for each entry and does not walk into folders, since DELETE on a collection
// covers everything in it. It ends at the first failure or stop request; what was deleted before
// stays deleted. A null list counts as done.
bool WebDav::DeleteTree(CFileInfoList* list)
{
    if (list == nullptr) return true;
    FileInfoClass* e = nullptr;
    for (int32_t index = 0; list->GetNext(&e, &index);) {
        if (e == nullptr) continue;
        if (IsStopRequested()) return false;
        const std::string name = DavText(e->iName.Value);
        if (name == "..") continue;
        SendStatusText(WENX_MSG_STATUS, PStringCreateWithUTF8(name));
        const bool full = (e->iAttrib & WENX_ATTR_FULLPATH) != 0;
        const std::string target = IsFolderEntry(e) ? WithSlash(name) : name;
        if (!DeleteResource(target, full)) {
            if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
            return false;
        }
        // Entries with a full path are copied to iWorkList, which DeleteList shows afterwards.
        if (full) iWorkList.Add(std::make_unique<FileInfoClass>(*e));
    }
    return true;
}

bool WebDav::DeleteList()
{
    const std::string saved = iCollectionPath;
    bool entered = false;
    const XString folder = EnterDirOfFirstEntry(&entered);
    if (folder.GetLength() == 0) return false;
    const bool deleted = DeleteTree(iParamList.get());
    // Ask and ChangeDir both work with iLastError, so the deletion's error is held here and put
    // back if the deletion failed.
    const EFtpErrors error = iLastError;
    ClearCommandParameters();
    if (entered) {
        iLastError = FtpFileRemoved;
        Ask({FtpFileRemoved, iQuestionButtons, &iWorkList});
        iLastError = error;
    }
    const bool back = ChangeDir(saved.c_str());
    if (!deleted) iLastError = error;
    return deleted && back;
}

// ---------------------------------------------------------------- moves

std::unique_ptr<SDavAnswer> WebDav::MoveRequest(const std::string& source, const SDavHeaders& headers)
{
    const std::string body = kKeepAliveBody;
    auto answer = PerformRequest("MOVE", iBaseUrl, source, headers, &body, nullptr);
    if (answer && answer->iStatus == 415) {
        // Some servers take no body with MOVE: the keepalive body only asks
        // for what they do anyway.
        answer = PerformRequest("MOVE", iBaseUrl, source, headers, nullptr, nullptr);
    }
    return answer;
}

// Judges an answer that may be null. iStatusLine holds the answer's line just while StatusText
// runs and is cleared on success and failure alike.
bool WebDav::Succeeded(const SDavAnswer* answer)
{
    if (answer == nullptr) {
        if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
        return false;
    }
    iStatusLine = answer->iStatusLine;
    const bool ok = StatusText(*answer);
    iStatusLine.clear();
    return ok;
}

// The destination is a full URL while the source is a path. Overwrite "T" lets the server replace
// what is there, so any question to the user has to come before this call.
bool WebDav::MoveResource(const std::string& source, const std::string& destination)
{
    SDavHeaders headers;
    headers.iDestination = destination;
    headers.iOverwrite = "T";
    return Succeeded(MoveRequest(source, headers).get());
}

// Returns 0 if the name is in the current collection, 1 if it is not, and 255 for an empty name or
// a failed listing. Case is ignored, so "Report.txt" counts as present when "report.txt" is there.
int WebDav::ListForMove(const std::string& name)
{
    if (name.empty()) return 255;
    CFileInfoList listing;
    if (!PropFind(&listing)) return 255;
    FileInfoClass* e = nullptr;
    for (int32_t index = 0; listing.GetNext(&e, &index);)
        if (e != nullptr && strcasecmp(DavText(e->iName.Value), name.c_str()) == 0) return 0;
    return 1;
}

// The first entry names the other folder and the rest are the items to move. Its lowest attribute
// bit gives the direction: set, items come from that folder into the current one; clear, they go
// from here to there.
bool WebDav::MoveList()
{
    if (iParamList == nullptr || iParamList->GetCount() < 2) return false;
    FileInfoClass* other = nullptr;
    int32_t index = 0;
    iParamList->GetNext(&other, &index);
    if ((other->iAttrib & WENX_LIST_DUPLICATE) != 0) return DuplicateList(index);
    const std::string otherName = DavText(other->iName.Value);
    const bool intoCurrent = (other->iAttrib & 1) != 0;
    const std::string here = iCollectionPath;
    // In "/a/" an entry "b" gives "/a/b/" as the target; with the bit set, "b" is taken from the
    // root and "/b/" is the source. Names are appended directly, so both folders must end in "/".
    const std::string otherFolder = intoCurrent ? WithSlash(NormalizePath(otherName))
                                                : WithSlash(NormalizePath(WithSlash(here) + otherName));
    const std::string targetFolder = intoCurrent ? here : otherFolder;
    const std::string sourceFolder = intoCurrent ? otherFolder : here;

    CUserAnswers& answers = CUserAnswers::Shared();
    FileInfoClass* e = nullptr;
    while (iParamList->GetNext(&e, &index)) {
        if (e == nullptr) continue;
        if (IsStopRequested()) break;
        const std::string name = DavText(e->iName.Value);
        const std::string suffix = IsFolderEntry(e) ? "/" : "";
        // ListForMove lists iCollectionPath, so the target is put in its place and taken out again
        // right after. PropFind may also have marked the session as not connected, hence the two
        // flags are reset.
        iCollectionPath = targetFolder;
        const int present = ListForMove(name);
        iCollectionPath = here;
        iAbort.Set(false);
        iConnected.Set(true);
        if (present == 0 && answers.GetAnswer(FtpFileExistErr, this) != 4) {
            iLastError = FtpFileExistErr;
            iQuestionButtons = 7;
            const uint32_t answer = Ask({FtpFileExistErr, iQuestionButtons, name});
            answers.SetAnswer(FtpFileExistErr, static_cast<int32_t>(answer), this);
            // Cancelling ends the whole move with true and no error; entries already moved stay
            // where they are.
            if (answers.IsCancelStored(FtpFileExistErr, this)) {
                iLastError = FtpNoErr;
                return true;
            }
            iLastError = FtpNoErr;
        }
        const std::string source = sourceFolder + name + suffix;
        const std::string destination = MakeUrl(iBaseUrl, targetFolder + name + suffix);
        if (!MoveResource(source, destination)) return false;
        DropCachedFolder(sourceFolder);
        DropCachedFolder(targetFolder);
    }
    iLastError = FtpNoErr;
    return true;
}

// Works on two given names, or on the first two entries of iParamList when either is null. Further
// entries are names already present.
bool WebDav::Rename(const char* oldName, const char* newName)
{
    std::string from = DavText(oldName);
    std::string to = DavText(newName);
    FileInfoClass* oldEntry = nullptr;
    if (oldName == nullptr || newName == nullptr) {
        if (iParamList == nullptr || iParamList->GetCount() < 2) return false;
        FileInfoClass* second = nullptr;
        int32_t index = 0;
        iParamList->GetNext(&oldEntry, &index);
        iParamList->GetNext(&second, &index);
        from = DavText(oldEntry->iName.Value);
        to = DavText(second->iName.Value);
        FileInfoClass* e = nullptr;
        while (iParamList->GetNext(&e, &index)) {
            // A clash with a present name sends no request and still returns true; FtpFileExistErr
            // and iQuestionButtons carry the question to the caller. The comparison respects case.
            if (e != nullptr && std::strcmp(DavText(e->iName.Value), to.c_str()) == 0) {
                iLastError = FtpFileExistErr;
                iQuestionButtons = 3;
                return true;
            }
        }
    }
    // The new name ends up in the Destination header, which a line break would cut in two.
    if (from.empty() || to.empty() || to.find_first_of("\r\n") != std::string::npos) {
        iLastError = FtpReplyErr;
        return false;
    }
    const std::string suffix = IsFolderEntry(oldEntry) ? "/" : "";
    const std::string source = NormalizePath(WithSlash(iCollectionPath) + from) + suffix;
    // A new name that starts with "/" may lead to another folder: from "/a/", "x" becomes "/a/x"
    // and "/b/x" stays "/b/x". For folders the slash that NormalizePath left off is added again.
    std::string targetPath = NormalizePath(to[0] == '/' ? to : WithSlash(iCollectionPath) + to);
    if (!suffix.empty()) targetPath = WithSlash(targetPath);
    const std::string destination = MakeUrl(iBaseUrl, targetPath);
    const double start = WallSeconds();
    SDavHeaders headers;
    headers.iDestination = destination;
    headers.iOverwrite = "T";
    auto answer = MoveRequest(source, headers);
    RecordDavHistory(source + " --> " + targetPath, WENX_CMD_RENAME, answer.get(), start);
    if (!answer || answer->iStatusLine.empty()) {
        if (iLastError == FtpNoErr || answer) iLastError = FtpReplyErr;
        return false;
    }
    ClearCommandParameters();
    iStatusLine = answer->iStatusLine;
    StatusText(*answer);
    iStatusLine.clear();
    DropCachedFolder(iCollectionPath);
    // The target may lie in another folder than the source, so that folder's cached listing is
    // dropped too.
    DropCachedFolder(ParentOf(targetPath));
    return true;
}

// ---------------------------------------------------------------- small ones

bool WebDav::SetPermissionsOfList(const char*, const char*)
{
    return true;
}

bool WebDav::SetOwnerOfList()
{
    return true;
}

bool WebDav::GetCurrentSize()
{
    iResultText = "0";
    return true;
}

// Returns false without touching the size argument; callers must not read it.
bool WebDav::GetFileSize(const char*, uint64_t*)
{
    return false;
}

// ---------------------------------------------------------------- transfers

bool WebDav::GetResource(const std::string& name, SDavDownload& download)
{
    const std::string path = name.size() > 0 && name[0] == '/' ? name : WithSlash(iCollectionPath) + name;
    SDavHeaders headers;
    headers.iConnection = "Keep-Alive, TE";
    headers.iTranslate = "f";
    const double start = WallSeconds();
    auto answer = PerformRequest("GET", iBaseUrl, path, headers, nullptr, &download);
    RecordDavHistory(path, WENX_CMD_GET, answer.get(), start);
    if (!answer) {
        if (iLastError == FtpNoErr) iLastError = FtpReplyErr;
        return false;
    }
    return StatusText(*answer);
}

// Picks the local target, then lets GetResource fill it. A replacement already decided goes
// directly to the present file; everything else passes through OpenLocalFile.
bool WebDav::RetrieveFile(const char* remoteName, const PStringRef& localName, const PStringRef& localFolder,
                          const char* /*permText*/, uint64_t size, bool moreItems, UTCDateTime remoteTime,
                          const char* /*remoteFolder*/, bool replace, bool resume)
{
    if (ItemSizeToAnnounce() && !AnnounceItemSize(size)) return false;
    SDavDownload download;
    const std::string name = DavUtf8(localName);
    const std::string folder = DavUtf8(localFolder);
    struct stat st {};
    const std::string direct = localtarget::JoinPath(folder, name);
    // lstat looks at the entry itself, so a symbolic link counts as a present file even if it
    // points to a folder. Names that are not a single valid component take the other branch.
    if (replace && !resume && localName && localtarget::IsSafeComponent(name) &&
        lstat(direct.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        // The replacement was decided before: the present file stays as it
        // is until the new one is complete and takes its place.
        download.iTarget = direct;
        download.iCreated = false;
    } else {
        CStringPath target(static_cast<const char*>(nullptr));
        const int32_t opened =
            OpenLocalFile(localName, localFolder, target, moreItems, size, remoteTime, &resume, &replace);
        // A negative result is a failure. Zero means that there is nothing to fetch for this item,
        // which counts as success so that the remaining items go on.
        if (opened < 0) return false;
        if (opened == 0) return true;
        download.iTarget = DavUtf8(target.Get());
        download.iCreated = iTargetCreated;
        // OpenLocalFile receives the address of resume and may change it, so the flag is read only
        // after the call.
        download.iPlaceholder = !resume;
    }
    iLocalTargetName = CString();
    iCurrentItemName = MakeCFString(remoteName);
    SendStatusText(WENX_MSG_STATUS, iCurrentItemName.Get());
    download.iResume = resume;
    download.iSize = size;
    download.iSeveralItems = iSizesKnown || iHistory;
    const bool ok = GetResource(DavText(remoteName), download);
    // The date is set after the download, since writing would change it again. An unknown remote
    // time leaves the file's own date.
    if (ok && PrefPresDate() && !remoteTime.IsZero())
        localtarget::SetModTimeNoFollow(download.iTarget,
                                        static_cast<time_t>(UnixSecondsFromUTCDateTime(remoteTime)));
    return ok;
}

bool WebDav::PutResource(const std::string& name, const std::string& localFile)
{
    const std::string path = WithSlash(iCollectionPath) + name;
    const double start = WallSeconds();
    auto answer = PerformPutRequest(iBaseUrl, path, localFile);
    RecordDavHistory(path, WENX_CMD_PUT, answer.get(), start);
    const bool ok = Succeeded(answer.get());
    // Only the folder that received the file is out of date; after a failed upload its cached
    // listing stays.
    if (ok) DropCachedFolder(iCollectionPath);
    return ok;
}

bool WebDav::UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                       const char* remoteName, bool /*moreItems*/, uint64_t /*offset*/,
                                       bool /*quiet*/, const char* /*messageName*/, FileInfoClass* entry)
{
    iCurrentItemName = CString(displayName);
    SendStatusText(WENX_MSG_STATUS, displayName);
    const bool ok = PutResource(DavText(remoteName), DavText(localPath));
    if (ok) {
        // The attributes are replaced, not extended, so an entry's earlier flags are gone after a
        // successful upload. On failure iUploadFolderOk turns false, and a later success here does
        // not set it back.
        if (entry != nullptr) entry->iAttrib = WENX_ATTR_TRANSFERRED;
    } else {
        iUploadFolderOk = false;
    }
    return ok;
}
