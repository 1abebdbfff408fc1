#pragma once
// WebDav: the protocol client for WebDAV servers (records of the protocols
// PROTOCOL_WEBDAV and PROTOCOL_IDISK). It derives from ROzoClient and maps
// the same virtual operations onto HTTP/1.1 requests made with libcurl: one
// easy handle per client, reset for every request, so that a connection to
// the server is kept between requests. Everything runs on the client's
// worker thread; the only waits are libcurl's, bounded by the connection
// limits and ended by the abort flag and the stop request.
//
//   WebDav client;
//   client.SetTarget(&owner, &owner);
//   const char* connect[2] = {"http://127.0.0.1:8080/dav/", ""};
//   client.DoCommand(WENX_CMD_CONNECT, connect, nullptr);   // then login, list, ...
//
// Paths (iCollectionPath, names) are kept unescaped; every request escapes
// each path segment once. A bare host means HTTPS; Basic credentials go over
// plain HTTP only when the record allows clear-text credentials (iProtC).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ftp/ROzoClient.h"
#include "WebDavText.h"

typedef void CURL;

// A C string that may be null, as text.
inline const char* DavText(const char* text)
{
    return text != nullptr ? text : "";
}
// A platform string as UTF-8 ("" for none).
inline std::string DavUtf8(const PStringRef& text)
{
    return text ? PStringToUTF8(text) : std::string();
}

// One answer of the server (the last one, after an authentication retry).
struct SDavAnswer {
    long iStatus = 0;
    std::string iStatusLine;                                   // "HTTP/1.1 207 Multi-Status"
    std::vector<std::pair<std::string, std::string>> iHeaders; // in order, names as sent
    std::string iBody;                                         // not kept for a download's 2xx body
    bool iSkipped = false; // a download the user chose to skip; no request was made
    // The first header of that name (case-insensitive), or "".
    std::string Header(const char* name) const;
    bool HasHeader(const char* name) const;
};

// The headers of one request, by the table of the client's requests; an
// empty value is not sent.
struct SDavHeaders {
    std::string iConnection;
    std::string iTE;
    std::string iTranslate;
    std::string iAcceptEncoding;
    std::string iDepth;
    std::string iDestination; // a full address, escaped by the request
    std::string iOverwrite;
};

// A GET into a local file.
struct SDavDownload {
    std::string iTarget;   // the prepared local file (OpenLocalFile)
    bool iResume = false;  // append when the server answers with the part asked for
    bool iCreated = false; // OpenLocalFile made the file: removed again when nothing arrives
    uint64_t iSize = 0;    // expected size (progress; 0 unknown)
    // The progress tells the whole job's percentage (its sizes are known).
    bool iSeveralItems = false;
    // The target is the empty file OpenLocalFile made or emptied: the finished
    // file takes its name without replacing it.
    bool iPlaceholder = false;
};

class WebDav : public ROzoClient {
public:
    WebDav();
    ~WebDav() override;

    // ---- virtual operations ----
    int32_t GetProtocolKind() override;
    // No transfer types, no REST, no SIZE: every flag stays off.
    SClientCapabilities Capabilities() const override { return SClientCapabilities(); }
    bool Disconnect(bool wait) override;
    bool ConnectSecure() override;
    bool Connect(int socket) override;
    bool ConnectNewSocket() override;
    bool Login() override;
    bool ConnectForEntry(const char* folder) override;
    bool DownloadFirstOfList() override;
    bool UploadFirstOfList() override;
    bool GetCurrentDir(XString* out) override;
    bool ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* command,
                 const char* options) override;
    bool GetListing(CFileInfoList* list, const char* options, bool cacheAllowed) override;
    bool GetListingOfFolder(CFileInfoList* list, bool cacheAllowed) override;
    bool ChangeDir(const char* folder) override;
    bool ChangeDirAndGetCurrent() override;
    bool ChangeDirUp() override;
    bool MakeDir(const char* name) override;
    bool MoveList() override;
    bool DeleteList() override;
    bool Rename(const char* oldName, const char* newName) override;
    bool KeepAlive() override;
    bool SetPermissionsOfList(const char* name, const char* mode) override;
    bool SetOwnerOfList() override;
    bool GetCurrentSize() override;
    bool GetListingWithOptions(CFileInfoList* list, int32_t showHidden, int32_t showLinks,
                               int32_t resolveLinks, const char* argument, bool flag) override;
    bool DeleteFile(const char* name) override;
    bool RemoveDir(const char* name) override;
    bool GetFileSize(const char* name, uint64_t* size) override;
    bool MakeDirForUpload(bool* create, XString& name, XString& errorText, bool replace) override;
    bool UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                   const char* remoteName, bool moreItems, uint64_t offset, bool quiet,
                                   const char* messageName, FileInfoClass* entry) override;
    bool RetrieveFile(const char* remoteName, const PStringRef& localName, const PStringRef& localFolder,
                      const char* permText, uint64_t size, bool moreItems, UTCDateTime remoteTime,
                      const char* remoteFolder, bool replace, bool resume) override;

    // ---- requests ----
    // One request to base + path (both unescaped; the path is escaped here).
    // Null when no answer came: the error code says why (FtpSockErr,
    // FtpTimeoutErr, FtpAuthErr for a refused certificate, FtpDiscErr after
    // the abort flag, FtpUserErr after a stop request, FtpFileWriteErr for a
    // local file). Authentication (Basic or Digest, by the server's
    // challenge) is answered once with the session's credentials.
    std::unique_ptr<SDavAnswer> PerformRequest(const char* method, const std::string& base,
                                               const std::string& path, const SDavHeaders& headers,
                                               const std::string* body, SDavDownload* download);
    // PUT of one local file to base + path.
    std::unique_ptr<SDavAnswer> PerformPutRequest(const std::string& base, const std::string& path,
                                                  const std::string& localFile);
    // After a request refused for its certificate: asks the user about that
    // certificate (FtpAuthErr with its fingerprint) unless it is approved
    // already; true when the user approved it now.
    bool ApproveRefusedCertificate(const std::string& base);
    // The full address of base + path, every path segment escaped once.
    static std::string MakeUrl(const std::string& base, const std::string& path);
    // The status check: 100 to 299 succeed; otherwise FtpReplyErr (507:
    // FtpDiskFullErr, asked) with the status line and its text in the reply.
    bool StatusText(const SDavAnswer& answer);
    // StatusText of an answer; no answer is FtpReplyErr unless an error is set.
    bool Succeeded(const SDavAnswer* answer);
    // OPTIONS of the current collection: true when the server answered with
    // success or asked for authentication (iAuthRefusal says why then).
    bool Options();
    bool OptionsKeepCookie();

    // ---- operations' helpers ----
    bool PropFind(CFileInfoList* list);
    static const char* PropFindBody();
    bool MakeCollection(const std::string& name);
    bool DeleteResource(const std::string& name, bool isFullPath);
    bool DeleteTree(CFileInfoList* list);
    bool MoveResource(const std::string& source, const std::string& destination);
    // MOVE with the keepalive body; once more without it when the server
    // refuses a body (415).
    std::unique_ptr<SDavAnswer> MoveRequest(const std::string& source, const SDavHeaders& headers);
    int ListForMove(const std::string& name);
    // COPY of one file to destination (a full address), never over an item.
    bool CopyResource(const std::string& source, const std::string& destination);
    // The items of the move list from index on, copied beside themselves.
    bool DuplicateList(int32_t index);
    bool GetResource(const std::string& name, SDavDownload& download);
    bool PutResource(const std::string& name, const std::string& localFile);

    // ---- multistatus parser ----
    bool ParseMultistatus(const std::string& body, CFileInfoList* list);

    // ---- fields ----
    std::string iBaseUrl;        // origin ("https://host:port") and any probe or redirect prefix
    std::string iCollectionPath; // current collection, "/" ... "/"
    std::string iAuthUser;
    std::string iAuthPassword;
    std::string iCookie;
    bool iHasCookie = false;
    std::string iPrevPath;
    std::string iLoginPath;
    std::string iFolderName = "/";
    bool iParentSeen = false;
    std::string iStatusLine;
    bool iAllowBasicOverHttp = false; // the record's clear-text opt-in
    int iMaxRedirects = 5;
    bool iBasicOnly = false; // the server asked for Basic alone and took it
    // The last OPTIONS answer asked for authentication after the credentials
    // were offered: the status line and what the client could not answer.
    std::string iAuthRefusal;

    // The path part of iBaseUrl (a probe's or a redirect's prefix), or "".
    std::string BasePath() const;

private:
    void RecordDavHistory(const std::string& path, int32_t command, const SDavAnswer* answer, double start);
    std::unique_ptr<SDavAnswer> PerformRequestOnce(const char* method, const std::string& base,
                                                   const std::string& path, const SDavHeaders& headers,
                                                   const std::string* body, SDavDownload* download);
    std::unique_ptr<SDavAnswer> PerformPutRequestOnce(const std::string& base, const std::string& path,
                                                      const std::string& localFile);
    void ResetHandle();
    void ApplyTransportOptions(bool transfer);
    std::unique_ptr<SDavAnswer> Finish(int curlCode, std::unique_ptr<SDavAnswer> answer, const char* method);
    void DropCachedFolder(const std::string& path);
    std::string AuthRefusalOf(const SDavAnswer& answer);
    // Hidden entries (names beginning with ".") go unless they are shown.
    void LeaveOutHidden(CFileInfoList* list) const;
    bool ReadCachedListing(CFileInfoList* list, FILE* file);
    bool LoginRefused();

    CURL* iCurl = nullptr;            // owned
    char iCurlError[256] = {0};       // libcurl's text of the last failure
    bool iCertificateRefused = false; // the last request failed the certificate check
};
