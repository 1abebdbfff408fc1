// The WebDAV session: construction, connect, login, disconnect and the
// commands that connect for one transfer-queue entry.
#include <curl/curl.h>

#include <cstdio>
#include <cstring>

#include "TextConversion.h"
#include "WebDav.h"

namespace {
// A path with every run of "/" made one ("//dav//" is "/dav/").
std::string CollapsedSlashes(const std::string& path)
{
    std::string out;
    for (const char c : path)
        if (c != '/' || out.empty() || out.back() != '/') out += c;
    return out;
}
} // namespace

WebDav::WebDav()
{
    iBaseUrl = DavText(iParam1.Value);
    iHostName = iParam1;
    iCollectionPath.clear();
    iFolderName = "/";
    iParentSeen = false;
    iLastError = FtpNoErr;
    iChmodSupported = false;
    iCurrentDir = "";
    // Names on a WebDAV server are UTF-8 unless the record says otherwise.
    iNames.UseProcessUTF8();
}

WebDav::~WebDav()
{
    Disconnect(true);
    if (iCurl != nullptr) curl_easy_cleanup(iCurl);
    iCurl = nullptr;
}

int32_t WebDav::GetProtocolKind()
{
    return CLIENT_KIND_WEBDAV;
}

std::string WebDav::BasePath() const
{
    const size_t mark = iBaseUrl.find("://");
    const size_t slash = mark == std::string::npos ? std::string::npos : iBaseUrl.find('/', mark + 3);
    return slash == std::string::npos ? std::string() : iBaseUrl.substr(slash);
}

bool WebDav::Disconnect(bool wait)
{
    const bool wasConnected = iConnected.Get();
    // No control connection to end: the base only stops the worker.
    iConnected.Set(false);
    ROzoClient::Disconnect(wait);
    if (wasConnected) Trace("Disconnected\r", WENX_TRACE_INFO);
    return true;
}

bool WebDav::ConnectSecure()
{
    // The TLS of an https address is negotiated by every request.
    return Connect(-1);
}

bool WebDav::Connect(int /*socket*/)
{
    iLastError = FtpNoErr;
    ClearErrorCause();
    iUploadPermissions = -1;
    const std::string host = DavText(iParam1.Value);
    SDavAddress address;
    if (!ParseDavAddress(host, address)) {
        TraceFormat(WENX_TRACE_ERROR, "Not a WebDAV address: %s\r", host.c_str());
        iLastError = FtpSrvErr;
        return false;
    }
    iAllowBasicOverHttp = iServerInfo != nullptr && iServerInfo->iProtC;
    iBasicOnly = false;
    // The names in the record's encoding; UTF-8 (the default) with the
    // process-wide converters.
    if (iServerInfo == nullptr || iServerInfo->iUnicode == kTextEncodingUTF8)
        iNames.UseProcessUTF8();
    else
        iNames.UseEncoding(iServerInfo->iUnicode);
    iBaseUrl = address.Origin();
    iPrevPath.clear();
    if (!address.iPath.empty() && address.iPath != "/") {
        iCollectionPath = CollapsedSlashes(UnescapeDavText(address.iPath) + "/");
        const std::string inner = iCollectionPath.substr(1, iCollectionPath.size() - 2);
        iFolderName = inner.empty() ? "/" : inner;
    } else {
        iCollectionPath = "/";
    }
    iLoginPath = iCollectionPath.size() > 1 ? iCollectionPath.substr(1) : std::string();
    iHostName = iParam1;
    iRestState = 1;
    iInSession = true;
    iAbort.Set(false);
    iConnected.Set(true);

    TraceFormat(WENX_TRACE_CONNECT, "%s %s\r", "Connecting", DavText(iHostName.Value));

    bool ok = Options();
    if (!ok && address.iScheme == "http" && iLastError != FtpDiscErr && iLastError != FtpUserErr &&
        iLastError != FtpAuthErr) {
        // A server that refuses plain HTTP may answer on HTTPS.
        SDavAddress secure = address;
        secure.iScheme = "https";
        iBaseUrl = secure.Origin();
        ok = Options();
        // The address named http: the hint at plain HTTP does not apply.
        if (!ok) ClearErrorCause();
    }
    iStopOnErrorCode = false;
    // The address the connection reached, for the window's information.
    char* primary = nullptr;
    if (ok && iCurl != nullptr && curl_easy_getinfo(iCurl, CURLINFO_PRIMARY_IP, &primary) == CURLE_OK &&
        primary != nullptr)
        std::snprintf(iHostAddressText, sizeof iHostAddressText, "%s", primary);
    if (!ok) {
        // A refused certificate says so; other failures mean no server.
        if (iLastError != FtpDiscErr && iLastError != FtpUserErr && iLastError != FtpAuthErr)
            iLastError = FtpSrvErr;
        iConnected.Set(false);
        return false;
    }
    LogClientId();
    return true;
}

bool WebDav::ConnectNewSocket()
{
    iLastError = FtpNoErr;
    iConnected.Set(false);
    iAbort.Set(true);
    Disconnect(true);
    Login();
    return true;
}

bool WebDav::Login()
{
    iLastError = FtpNoErr;
    iAuthUser = DavText(iParam1.Value);
    iBasicOnly = false;
    iAuthPassword = DavText(iParam2.Value);
    iUserName = iParam1;
    iPassword = iParam2;
    iInSession = true;
    iAbort.Set(false);
    iConnected.Set(true);
    iRestState = 1;
    iPretState = 1;
    if (!Options()) {
        if (iLastError != FtpDiscErr && iLastError != FtpUserErr) iLastError = FtpSrvErr;
        iAbort.Set(true);
        return false;
    }
    if (!iAuthRefusal.empty()) return LoginRefused();
    if (!OptionsKeepCookie()) {
        if (iLastError != FtpDiscErr && iLastError != FtpUserErr) iLastError = FtpLogin5Err;
        iAbort.Set(true);
        return false;
    }
    GetCurrentDir(nullptr);
    iLoggedIn.Set(true);
    return true;
}

bool WebDav::LoginRefused()
{
    // The credentials were offered and the server still asks for them.
    TraceFormat(WENX_TRACE_FAILURE, "LOGIN denied: %s\r", iAuthRefusal.c_str());
    SetErrorCause(FtpLogin5Err, nullptr, iAuthRefusal + ".");
    iLoggedIn.Set(false);
    iAbort.Set(true);
    return false;
}

bool WebDav::ConnectForEntry(const char* folder)
{
    iConnectAttempts = 0;
    if (iServerInfo == nullptr) {
        iLastError = FtpInitErr;
        return false;
    }
    if (!iConnected.Get() || !iLoggedIn.Get()) {
        iParam1 = iServerInfo->iAddr;
        iParam2 = iTlsActive ? "SSL" : "";
        if (!Connect(-1)) return false;
        iParam1 = iServerInfo->iUser;
        iParam2 = iServerInfo->iPass;
        iParam3 = iServerInfo->iAcct;
        if (!Login()) return false;
    }
    if (folder == nullptr || *folder == '\0') return true;
    return ChangeDir(folder);
}

namespace {
// The folder the first entry of a transfer-queue list names.
const char* FirstFolder(CFileInfoList* list)
{
    FileInfoClass* first = nullptr;
    int32_t index = 0;
    if (list == nullptr || !list->GetNext(&first, &index) || first == nullptr) return nullptr;
    return first->iName.Value;
}
} // namespace

bool WebDav::DownloadFirstOfList()
{
    if (iParamList == nullptr || iParamList->GetCount() == 0) {
        iLastError = FtpInitErr;
        return false;
    }
    return ConnectForEntry(FirstFolder(iParamList.get())) && DownloadList();
}

bool WebDav::UploadFirstOfList()
{
    if (iParamList == nullptr || iParamList->GetCount() == 0) {
        iLastError = FtpInitErr;
        return false;
    }
    return ConnectForEntry(FirstFolder(iParamList.get())) && UploadList();
}

bool WebDav::KeepAlive()
{
    return true;
}
