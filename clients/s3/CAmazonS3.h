#pragma once
// CAmazonS3: the protocol client of S3 storage. The root folder lists the
// account's buckets, the first path component is a bucket and the rest of a
// path an object key in which "/" separates folder levels; folders are keys
// ending in "/" (folder markers) or common prefixes of keys.
//
// Requests go through the S3 layer (CS3Service) and run on the client's
// worker inside RunRequests, which looks at the abort and stop flags every
// 50 ms. Each bucket's region is asked once (its location) and remembered,
// so that every request is signed for the right region.
//
// The service address is the "defaultS3HostName" setting (HTTPS, bucket in
// the host name). A record whose address is an explicit "http://host:port"
// or "https://host:port" speaks to that endpoint instead, with the bucket
// in the path (S3-compatible servers).
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CS3Service.h"
#include "ftp/ROzoClient.h"

class CAmazonS3 : public ROzoClient {
public:
    CAmazonS3();
    ~CAmazonS3() override;

    // ---- virtual operations
    int32_t GetProtocolKind() override;
    // None of FTP's transfer capabilities (transfer types, REST, SIZE, ABOR, reply codes).
    SClientCapabilities Capabilities() const override { return {}; }
    bool Disconnect(bool wait) override;
    void SetUploadPermissions(int64_t value) override;
    bool GetCurrentDir(XString* out) override;
    bool ListRaw(bool fromFile, CFileInfoList* list, FILE* file, const char* command,
                 const char* options) override;
    bool ConnectSecure() override;
    bool Connect(int socket) override;
    bool Login() override;
    bool GetListing(CFileInfoList* list, const char* options, bool cacheAllowed) override;
    bool GetListingOfFolder(CFileInfoList* list, bool cacheAllowed) override;
    bool ChangeDir(const char* folder) override;
    bool ChangeDirAndGetCurrent() override;
    bool ChangeDirUp() override;
    bool MakeDir(const char* name) override;
    bool DeleteList() override;
    bool Rename(const char* oldName, const char* newName) override;
    // A duplicate list copies each object beside itself; other moves rename.
    bool MoveList() override;
    bool SetPermissionsOfList(const char* name, const char* mode) override;
    bool ApplyPermissionsRecursive(CFileInfoList* list, bool recurse, int32_t filter, bool* ok) override;
    bool GetCurrentSize() override;
    bool MakeDirForUpload(bool* create, XString& name, XString& errorText, bool replace) override;
    bool UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                   const char* remoteName, bool moreItems, uint64_t offset, bool quiet,
                                   const char* messageName, FileInfoClass* entry) override;
    bool StoreFile(const char* localPath, const PStringRef& displayName, char* remoteName,
                   uint64_t offset) override;
    bool RetrieveFile(const char* remoteName, const PStringRef& localName, const PStringRef& localFolder,
                      const char* permText, uint64_t size, bool moreItems, UTCDateTime remoteTime,
                      const char* remoteFolder, bool replace, bool resume) override;

    // ---- the client's own operations
    bool IsAtRoot() const { return iCurrentDir == "/"; }
    // Runs every queued request to its end; true when the last status is OK.
    bool RunRequests();
    bool ChangeDirChecked(const char* target, bool check);
    void SetListMarker(const std::string& marker) { iMarker = marker; }
    // A download link of path valid until expiry (seconds since 1970, UTC);
    // empty when it cannot be made (no key, expiry past or beyond the
    // longest life of a signed link).
    std::string MakeSignedUrl(const char* path, int64_t expiry);

    // ---- paths
    // "/bucket/a/b" -> bucket "bucket", key "a/b/"; a non-empty key ends in "/".
    static void SplitS3Path(const std::string& path, std::string& bucket, std::string& key);
    void MakeAbsolutePath(const std::string& name, std::string& bucket, std::string& key) const;
    // The key prefix of the current folder ("" at the top of a bucket).
    std::string MakeS3EntryPath() const;

    // ---- names
    // Keys are UTF-8 whatever the record's name encoding, in which the
    // engine's names and paths are: a name as key text, and a key as a name.
    std::string KeyText(const std::string& name) const;
    std::string NameText(const std::string& key) const;

    // ---- buckets, folders, deletion, rename and access presets
    bool ReportS3Error(bool more);
    bool DeletePrefix(std::string prefix, const SS3BucketContext& bucket, bool more);
    bool CopyObjectKeepingAcl(const std::string& source, const std::string& target, bool givenBuckets,
                              std::string& sourceBucket, std::string& targetBucket);
    bool FindFreeCopyName(const SS3BucketContext& bucket, std::string& key);
    bool CopyPrefix(const std::string& sourcePrefix, const std::string& targetPrefix,
                    const SS3BucketContext& bucket);
    struct SKeyAcl {
        std::string key;
        SS3Acl acl;
    };
    static void AddS3ReadGrant(ES3Grantee type, std::vector<SS3Grant>& grants);
    // The grants of a preset applied to an access list (pure: used by SetCannedAcl).
    static SS3Acl ApplyPreset(const std::string& preset, const SS3Acl& acl);
    // "public", "authenticated" or "private" for an access list.
    static std::string PresetOf(const SS3Acl& acl);
    void SetCannedAcl(const std::string& preset, const SKeyAcl& record, const SS3BucketContext& bucket);
    bool GetPrefixAcls(std::string prefix, std::vector<std::unique_ptr<SKeyAcl>>& records,
                       const SS3BucketContext& bucket);

    // The endpoint and credentials of requests to bucket (its region asked
    // once). An empty bucket gives the service context.
    SS3BucketContext BucketContext(const std::string& bucket);

    // ---- fields
    std::unique_ptr<CS3RequestContext> iContext;
    CFileInfoList* iWalkList = nullptr; // borrowed: the list the listing callbacks fill
    int iStatus = S3StatusOK;
    XString iBucket{""};
    std::string iPrefix;
    std::string iMarker;
    FILE* iFile = nullptr;
    uint64_t iSize = 0;
    bool iNoBucket = true;
    bool iUploadAclPublic = false;
    double iLastFraction = 0;
    std::string iLocalPath;
    int iPageSize = 0; // keys per listing page; 0: the server's own

private:
    SS3Endpoint Endpoint() const;
    void UseRangedGets();
    void AddParentEntry(CFileInfoList* list);
    void RecordS3History(int32_t command, const std::string& path, double begin);
    // Listing callbacks.
    S3Status OnListedBucket(const SS3ListedBucket& bucket);
    S3Status OnListPage(const SS3ListPage& page);
    S3Status OnWalkPage(const SS3ListPage& page);
    S3Done StoreStatus();
    // Data callbacks.
    int64_t ReadDataToSend(char* buffer, size_t size);
    S3Status WriteReceivedData(const char* data, size_t size);
    // A page walk of every key under prefix into iWalkList.
    bool ListPrefixPage(const SS3BucketContext& bucket, const std::string& prefix, std::string& marker);

    std::map<std::string, std::string> iRegions; // bucket -> region
    bool iWriteFailed = false;
};
