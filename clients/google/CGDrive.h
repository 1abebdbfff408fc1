#pragma once
// CGDrive: the protocol client of Google Drive records. The engine names
// items by path; the Drive service by identifier, and one folder may hold
// several items of one name, which listings show with a number between
// "«" and "»". Every command resolves its paths with the path converter and
// sends its requests through the NGDrive partner.
#include <memory>
#include <string>

#include "CGoogleClient.h"
#include "NGDrive.h"
#include "NGooglePathConv.h"

class CGDrive : public CGoogleClient {
public:
    CGDrive();
    ~CGDrive() override;

    int32_t GetProtocolKind() override;
    bool Disconnect(bool wait) override;
    bool ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* command,
                 const char* options) override;
    bool ConnectSecure() override { return true; }
    bool Connect(int socket) override;
    bool GetListing(CFileInfoList* list, const char* options, bool cacheAllowed) override;
    bool MakeDir(const char* name) override;
    bool MoveList() override;
    bool DeleteList() override;
    bool Rename(const char* oldName, const char* newName) override;
    bool GetInfo() override;
    bool DownloadFirstOfList() override;
    bool UploadFirstOfList() override;
    int32_t TransferEntry(CFileInfoList* remoteListing, char* remoteName, bool isFolder, bool* createFolder,
                          uint64_t localSize, UTCDateTime localDate, uint64_t* resumeOffset, bool moreItems,
                          bool serverCopy) override;
    bool UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                   const char* remoteName, bool moreItems, uint64_t offset, bool quiet,
                                   const char* messageName, FileInfoClass* entry) override;
    bool StoreFile(const char* localPath, const PStringRef& displayName, char* remoteName,
                   uint64_t offset) override;
    bool RetrieveFile(const char* remoteName, const PStringRef& localName, const PStringRef& localFolder,
                      const char* permText, uint64_t size, bool moreItems, UTCDateTime remoteTime,
                      const char* remoteFolder, bool replace, bool resume) override;

    const char* GetServiceName() override { return "Google Drive"; }
    bool CreateServicePartner() override;
    std::string MakeServicePath(const char* path) override;

    NGooglePathConv* PathConverter() { return iConverter.get(); }
    std::shared_ptr<NGDrive> Drive() const { return std::static_pointer_cast<NGDrive>(iGooglePartner); }

    // Seconds between transfer commands after which the identifiers learnt
    // for single paths are forgotten.
    static constexpr double kCacheSeconds = 10.0;

private:
    using Send = std::function<void(uint64_t generation, const std::string& id)>;
    // The identifier of a path (relative to the current folder).
    std::optional<std::string> IdOf(const std::string& path, bool* cache = nullptr);
    // Sends a request for the item of path and waits; a 404 answer to an
    // identifier from memory resolves the path afresh and sends once more.
    bool RequestWithRetry(const std::string& path, std::string& id, bool& cache, const Send& send);
    bool Request(const std::function<void(uint64_t generation)>& send);
    bool FailWith(const std::string& text);
    // Removes every item named like path's last component in the folder,
    // but keep (for good, not to the trash).
    bool DeleteItemsWithName(const std::string& path, const std::string& folderId, const std::string& keep);
    void Record(const std::string& path, int32_t command, bool ok, double start, double end);
    void DropCachedFolders(const std::string& path);
    bool FillListing(CFileInfoList* target, const std::string& current, const std::string& id,
                     const std::shared_ptr<NGooglePathList>& nodes);
    std::string CurrentPath() const;

    std::unique_ptr<NGooglePathConv> iConverter;
    double iLastTransferEnd = 0;
    // The entry that the running upload sends (for its replace mark).
    FileInfoClass* iUploadEntry = nullptr;
};
