#pragma once
// CYouTube: the protocol client of YouTube records. The signed-in account's
// five playlists are the folders ("Uploads", "Likes", "Favorites", "Watch
// History", "Watch Later"); a listing shows the playlist's videos with their
// title, date, duration (size), view count (group) and likes (permissions).
// Local videos are uploaded with the metadata the upload sheet attached to
// their entries. Videos are not downloaded; folders are not made.
#include <string>

#include "CGoogleClient.h"
#include "NYouTube.h"

class CYouTube : public CGoogleClient {
public:
    CYouTube();
    ~CYouTube() override;

    int32_t GetProtocolKind() override;
    bool GetCurrentDir(XString* out) override;
    bool ConnectSecure() override { return true; }
    bool Connect(int socket) override;
    bool Login() override;
    bool GetListing(CFileInfoList* list, const char* options, bool cacheAllowed) override;
    bool GetListingOfFolder(CFileInfoList* list, bool cacheAllowed) override;
    bool ChangeDir(const char* folder) override;
    bool ChangeDirUp() override { return true; }
    bool MakeDir(const char*) override { return true; }
    bool SetPermissionsOfList(const char*, const char*) override { return true; }
    bool UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                   const char* remoteName, bool moreItems, uint64_t offset, bool quiet,
                                   const char* messageName, FileInfoClass* entry) override;
    bool StoreFile(const char* localPath, const PStringRef& displayName, char* remoteName,
                   uint64_t offset) override;
    void SetCurrentPath(const std::string& path) override;
    void SetCurrentPathUtf8(const char* path) override;
    const char* GetServiceName() override { return "YouTube"; }
    bool CreateServicePartner() override;
    std::string MakeServicePath(const char* path) override { return path ? path : ""; }

    std::shared_ptr<NYouTube> Tube() const { return std::static_pointer_cast<NYouTube>(iGooglePartner); }

private:
    FileInfoClass* iUploadEntry = nullptr;
};
