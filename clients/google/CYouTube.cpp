/*
 * Maps the folder and file calls of a protocol client onto asynchronous requests of an NYouTube
 * partner. The current folder is a playlist name in iCurrentDir; a listing asks for that playlist
 * and then for the details of its videos, while an upload hands over a local file and its
 * metadata. Listings and uploads draw a number from BeginPartnerRequest, pass it with the request
 * and block in WaitForPartner before they go on; when the wait fails they cancel the request and
 * return false.
 */
#include "CYouTube.h"

#include "GDriveNames.h"
#include "GoogleSettings.h"
#include "IsoDuration.h"

#include "EClientKind.h"
#include "TraceStyles.h"

#include <cstring>
#include <map>

namespace {

const char* Text(const char* text)
{
    return text ? text : "";
}

} // namespace

CYouTube::CYouTube()
{
    SetCurrentPathUtf8("/");
}

CYouTube::~CYouTube()
{
    // The partner was built with a pointer to this object and is shared, so it can outlive it; the
    // pointer is cleared before the teardown starts.
    if (iPartner) iPartner->setIClient(nullptr);
    Disconnect(true);
}

int32_t CYouTube::GetProtocolKind()
{
    return CLIENT_KIND_YOUTUBE;
}

bool CYouTube::GetCurrentDir(XString* out)
{
    (out ? *out : iResultText) = iCurrentDir;
    return true;
}

bool CYouTube::Connect(int socket)
{
    iHostName = GoogleSettings().youTubeHost.c_str();
    iCurrentDir = "Uploads";
    return CBaseClient::Connect(socket);
}

bool CYouTube::Login()
{
    // Without a value in iParam2 a login begins in Uploads; with one, the folder already chosen is
    // kept.
    if (!iParam2.Value || !*iParam2.Value) iCurrentDir = "Uploads";
    return CGoogleClient::Login();
}

void CYouTube::SetCurrentPath(const std::string& path)
{
    SetCurrentPathUtf8(path.c_str());
}

void CYouTube::SetCurrentPathUtf8(const char* path)
{
    // Whatever the path, the folder goes back to Uploads; the path itself goes to iServicePath,
    // null as empty text.
    iCurrentDir = "Uploads";
    iServicePath = Text(path);
    iServicePathSet = true;
}

bool CYouTube::CreateServicePartner()
{
    AdoptPartner(std::make_shared<NYouTube>(this));
    return iPartner != nullptr;
}

bool CYouTube::ChangeDir(const char* folder)
{
    const std::string name = folder ? folder : Text(iParam1.Value);
    if (name.empty()) return true;
    // Only an exact, case-sensitive playlist name changes the folder. Another name leaves it as it
    // was, and the call still returns true.
    for (int i = 0; i < 5; ++i) {
        if (name == NYouTube::Channel(i)) iCurrentDir = name.c_str();
    }
    return true;
}

bool CYouTube::GetListingOfFolder(CFileInfoList* list, bool cacheAllowed)
{
    return GetListing(list, nullptr, cacheAllowed);
}

bool CYouTube::GetListing(CFileInfoList* list, const char*, bool)
{
    CFileInfoList* target = list ? list : &iListing;
    target->RemoveAll();
    std::shared_ptr<NYouTube> tube = Tube();
    if (!tube) return false;
    const std::string channel = Text(iCurrentDir.Value);
    const uint64_t generation = BeginPartnerRequest();
    tube->getPlaylist(generation, channel);
    if (!WaitForPartner()) {
        tube->CancelQuery();
        return false;
    }
    std::vector<std::string> ids;
    // Raw pointers to entries the list owns after Add. They are used again once the details
    // arrive, so no entry may be removed before then.
    std::map<std::string, FileInfoClass*> byId;
    for (const google::SYouTubePlaylistItem& item : tube->playlistItemList()) {
        UTCDateTime time{};
        int64_t seconds = 0;
        uint16_t fraction = 0;
        if (google::ParseRfc3339(item.publishedAt, seconds, fraction))
            time = UTCDateTimeFromUnixSeconds(seconds, fraction);
        auto owned = std::make_unique<FileInfoClass>(
            item.title.c_str(), 0, WENX_ATTR_VIDEO, PStringCreateWithUTF8(item.title), time,
            item.videoId.empty() ? nullptr : item.videoId.c_str(), nullptr);
        FileInfoClass* entry = owned.get();
        if (!item.thumbnailUrl.empty()) entry->SetPath(item.thumbnailUrl.c_str());
        target->Add(std::move(owned));
        // A video found twice is asked for once, as emplace refuses the second; its details go to
        // the first entry.
        if (!item.videoId.empty() && byId.emplace(item.videoId, entry).second) ids.push_back(item.videoId);
    }
    if (ids.empty()) return true;
    const uint64_t details = BeginPartnerRequest();
    tube->getVideoslist(details, ids);
    if (!WaitForPartner()) {
        tube->CancelQuery();
        return false;
    }
    for (const google::SYouTubeVideo& video : tube->videosItemList()) {
        if (video.duration.empty()) continue;
        auto found = byId.find(video.id);
        if (found == byId.end()) continue;
        // The size field carries the length in seconds: PT4M13S gives 253.
        found->second->iSize = google::ParseIsoDurationSeconds(video.duration);
        found->second->iGroup = std::to_string(video.viewCount).c_str();
        found->second->iPerm =
            (std::to_string(video.likeCount) + "/" + std::to_string(video.dislikeCount)).c_str();
    }
    return true;
}

bool CYouTube::UploadFileWithPermissions(const char* localPath, const PStringRef& displayName,
                                         const char* remoteName, bool moreItems, uint64_t offset, bool quiet,
                                         const char* messageName, FileInfoClass* entry)
{
    // StoreFile has no parameter for the entry, so it travels in this member, which is cleared
    // after the call so that no later upload picks up an old entry.
    iUploadEntry = entry;
    const bool ok = ROzoClient::UploadFileWithPermissions(localPath, displayName, remoteName, moreItems,
                                                          offset, quiet, messageName, entry);
    iUploadEntry = nullptr;
    return ok;
}

bool CYouTube::StoreFile(const char* localPath, const PStringRef& displayName, char*, uint64_t)
{
    std::shared_ptr<NYouTube> tube = Tube();
    if (!tube) return false;
    iCurrentItemName = CString(displayName);
    SendStatusText(WENX_MSG_STATUS, displayName);
    TraceFormat(WENX_TRACE_INFO, "Uploading %s\r", gdrive::LastComponent(Text(localPath)).c_str());
    iItemBytesDone = 0;
    std::shared_ptr<NUpFile> details =
        iUploadEntry ? NUpFile::FromObject(iUploadEntry->GetObject()) : nullptr;
    auto sent = std::make_shared<uint64_t>(0);
    const uint64_t generation = BeginPartnerRequest();
    if (!tube->uploadVideoFile(generation, Text(localPath), details,
                               [this, sent](uint64_t done, uint64_t total) {
                                   // The callback gets running totals but reports differences:
                                   // totals of 300 and then 800 report 300 and 500. A total that
                                   // does not grow is ignored.
                                   if (done > *sent) {
                                       ReportProgress(static_cast<int32_t>(done - *sent), total, false);
                                       *sent = done;
                                   }
                               }))
        return false;
    if (!WaitForPartner()) {
        tube->CancelUpload();
        return false;
    }
    ReportProgress(-1, 0, false);
    TraceFormat(WENX_TRACE_INFO, "Finished OK. Sent %llu B\r", static_cast<unsigned long long>(*sent));
    return true;
}
