#pragma once
// NGDrive: the partner of the Drive client. It turns the client's requests
// into calls of the Drive v3 interface and hands the results back through
// its properties and the partner hand-shake: each request belongs to the
// generation the client gave it, stores its result and wakes the client.
// It is also the path source of the client's path converter.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GoogleJson.h"
#include "NGoogleClient.h"
#include "NGooglePathConv.h"

// The local file a download writes, shared with the request: the worker
// closes it after its wait, and a late piece of a cancelled request then
// finds it closed.
class CDownloadSink {
public:
    explicit CDownloadSink(int fd) : iFd(fd) {}
    ~CDownloadSink() { Close(); }
    bool Write(const char* data, size_t size);
    // Closes the file; false when a write or the close failed.
    bool Close();
    uint64_t Bytes() const;
    bool Failed() const;

private:
    mutable std::mutex iLock;
    int iFd;
    uint64_t iBytes = 0;
    bool iFailed = false;
};

class NGDrive : public NGoogleClient, public NGooglePathSource {
public:
    using Progress = std::function<void(uint64_t done, uint64_t total)>;

    explicit NGDrive(CBaseClient* client) : NGoogleClient(client) {}

    std::shared_ptr<CGoogleService> googleService() override { return driveService(); }
    std::shared_ptr<CGoogleService> driveService();
    std::string ClientName() override { return "Google Drive"; }

    // ---- asynchronous requests; each ends the request of generation
    void GetListingForFolder(uint64_t generation, const std::string& folderId);
    void CreateFolder(uint64_t generation, const std::string& name, const std::string& parentId);
    // Moves the items to the trash (one batch).
    void RemoveItems(uint64_t generation, const std::vector<std::string>& ids);
    // Deletes the items for good (one batch).
    void DeleteItems(uint64_t generation, const std::vector<std::string>& ids);
    void RenameItem(uint64_t generation, const std::string& id, const std::string& newName);
    void MoveItems(uint64_t generation, const std::vector<std::string>& ids, const std::string& folderId);
    void GetInfoOfItems(uint64_t generation, const std::vector<std::string>& ids);
    void GetFileIdsWithName(uint64_t generation, const std::string& name, const std::string& folderId);
    // Fails for a folder and for a document of Google's own editors, which
    // has no file content (file() then holds the item).
    void CheckDownloadable(uint64_t generation, const std::string& id);
    void DownloadItem(uint64_t generation, const std::string& id, std::shared_ptr<CDownloadSink> sink,
                      Progress progress);
    void UploadFile(uint64_t generation, const std::string& localPath, const std::string& folderId,
                    Progress progress);

    // ---- synchronous lookups on the worker thread (they wait themselves)
    std::optional<std::vector<std::string>> GetFolderIdForName(const std::vector<std::string>& names,
                                                               const std::string& folderId);
    std::optional<std::vector<std::string>> GetPathIdentifier(const std::string& path) override;

    // ---- path source
    std::string ClientCurrentPath() override;
    std::string ClientAccount() override;

    void CancelQuery() override { NGoogleClient::CancelQuery(); }

    // ---- results
    google::SGDriveFileList fileList() const;
    google::SGDriveFile file() const;
    std::vector<google::SGDriveFile> infos() const;

    // The field list of listings.
    static constexpr const char* kListingFields =
        "kind,nextPageToken,files(mimeType,id,kind,name,size,modifiedTime,trashed,webViewLink)";

private:
    using ListDone = std::function<void(const SGoogleOutcome&, google::SGDriveFileList&)>;
    // files.list of a query with every page joined.
    void ListAll(const std::string& query, const std::string& fields, GoogleTicketRef ticket, ListDone done);
    void ListPage(std::shared_ptr<struct SListRun> run);
    // One batch; done gets the replies and the batch's outcome.
    void RunBatch(uint64_t generation, const std::vector<google::SBatchPart>& parts,
                  std::function<void(std::vector<google::SBatchReply>&)> each = {});
    std::shared_ptr<NGDrive> Self();
    GoogleTicketRef NewTicket();

    mutable std::mutex iResultLock;
    google::SGDriveFileList iFileList;
    google::SGDriveFile iFile;
    std::vector<google::SGDriveFile> iInfos;
};
