#pragma once
// CDropboxClient: the protocol client of Dropbox records. "/" is the root of
// the user's Dropbox; folder changes need no request (CBaseClient). Every
// command goes through the partner NDropboxClient and the hand-shake; the
// client keeps the offline listing cache, the trace and the history
// records, and maps the service's answers to engine errors.
//
// The server record's password field holds a reference into the secret
// store, which keeps "<account id>@<refresh token>"; the user field the
// account's e-mail address. Without a usable stored login the client asks
// FtpDropboxSignIn with its partner as the detail: the window runs the
// partner's browser sign-in and answers 1 when it succeeded.
#include <functional>
#include <memory>
#include <string>

#include "NDropboxClient.h"
#include "PropertyList.h"
#include "cloud/CBaseClient.h"

class CDropboxClient : public CBaseClient {
public:
    CDropboxClient();
    ~CDropboxClient() override;

    // ---- virtual operations
    int32_t GetProtocolKind() override;
    bool ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* command,
                 const char* options) override;
    bool Connect(int socket) override;
    bool Login() override;
    bool GetListing(CFileInfoList* list, const char* options, bool cacheAllowed) override;
    bool MakeDir(const char* name) override;
    bool MoveList() override;
    bool DeleteList() override;
    bool Rename(const char* oldName, const char* newName) override;
    bool GetInfo() override;
    bool GetLinks() override;
    bool StoreFile(const char* localPath, const PStringRef& displayName, char* remoteName,
                   uint64_t offset) override;
    bool RetrieveFile(const char* remoteName, const PStringRef& localName, const PStringRef& localFolder,
                      const char* permText, uint64_t size, bool moreItems, UTCDateTime remoteTime,
                      const char* remoteFolder, bool replace, bool resume) override;
    const char* GetServiceName() override { return "Dropbox"; }
    bool CreateServicePartner() override;
    std::string MakeServicePath(const char* path) override;
    bool IsServiceRootPath(const std::string& path) override;

    // ---- the client's own
    // The service's records into entries; a name that is not one plain path
    // component ("/", NUL, "." or "..") is left out.
    static void AddMetadataToList(const std::vector<SDropboxEntry>& entries, CFileInfoList* list);
    static bool IsPlainName(const std::string& name);
    NDropboxClient& Partner() { return static_cast<NDropboxClient&>(*iPartner); }

private:
    // Runs one partner request through the hand-shake; a request that
    // failed because the sign-in expired signs in again and runs once more.
    bool Request(const std::function<void(NDropboxClient&)>& send);
    bool InteractiveSignIn();
    void RecordHistory(int32_t command, const std::string& path, bool ok, double start, double end);
    void DropCachedFolders(const std::string& path);
    std::string CurrentDirText() const;
    bool StartLinkCommand(std::shared_ptr<SDropboxResult>& result, std::vector<std::string>& paths, bool& ok);
    bool CollectLinkPaths(std::vector<std::string>& paths);
    bool PublicLinkRecord(const std::vector<SDropboxLink>& links, const std::string& path,
                          tarvo::foundation::PropertyValue::Array& records, bool* hasUrl);
};
