#pragma once
// NYouTube: the partner of the YouTube client. It reads the signed-in
// account's channel (its five playlists), the items of one playlist, the
// details of videos, the video categories (for the upload sheet), and
// uploads videos with their metadata.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GoogleJson.h"
#include "NGoogleClient.h"
#include "NUpFile.h"

class NYouTube : public NGoogleClient {
public:
    using Progress = std::function<void(uint64_t sent, uint64_t total)>;

    // The service takes at most this many video identifiers in one request.
    static constexpr size_t kVideosPerRequest = 50;

    explicit NYouTube(CBaseClient* client) : NGoogleClient(client) {}
    ~NYouTube() override;

    // The channel names: 1 "Likes", 2 "Favorites", 3 "Watch History",
    // 4 "Watch Later", any other number "Uploads".
    static const char* Channel(int channel);

    std::shared_ptr<CGoogleService> googleService() override { return youTubeService(); }
    std::shared_ptr<CGoogleService> youTubeService();
    std::string ClientName() override { return "YouTube"; }

    // The items of the channel's playlist into playlistItemList. A channel
    // the account has no playlist for, and the favourites, watch history
    // and watch later lists the service does not let be read, are empty.
    void getPlaylist(uint64_t generation, const std::string& channelName);
    // The details of the videos into videosItemList, asked in groups of
    // kVideosPerRequest. Failed groups leave their videos out.
    void getVideoslist(uint64_t generation, const std::vector<std::string>& ids);
    // Starts the upload of the file with the sheet's details (or none: the
    // file's name is the title). Uploads are private unless the details
    // say otherwise.
    bool uploadVideoFile(uint64_t generation, const std::string& path, std::shared_ptr<NUpFile> details,
                         Progress progress);
    void CancelUpload();

    // The metadata of an upload, as sent.
    static std::string VideoMetadata(const std::string& path, const NUpFile* details);
    // The MIME type of a file name; defaultType when the system knows none.
    static std::string MIMETypeForFilename(const std::string& name, const std::string& defaultType);

    std::vector<google::SYouTubePlaylistItem> playlistItemList() const;
    std::vector<google::SYouTubeVideo> videosItemList() const;

private:
    void fetchMyChannelList(uint64_t generation);
    void fetchSelectedPlaylist(uint64_t generation);
    void fetchVideoCategories();
    void FetchItemsPage(uint64_t generation, int channel, std::string playlistId, std::string pageToken,
                        std::shared_ptr<std::vector<google::SYouTubePlaylistItem>> items);
    void FetchVideos(uint64_t generation, std::shared_ptr<std::vector<std::string>> ids, size_t from,
                     std::shared_ptr<std::vector<google::SYouTubeVideo>> found);
    std::shared_ptr<NYouTube> Self();
    GoogleTicketRef NewTicket();

    mutable std::mutex iResultLock;
    bool iVCRead = false;
    GoogleTicketRef iVCTicket;
    GoogleTicketRef iUploadTicket;
    std::vector<google::SYouTubePlaylistItem> iPlaylistItems;
    std::vector<google::SYouTubeVideo> iVideos;
    bool iHavePlaylists = false;
    google::SYouTubePlaylists iMyPlaylists;
    std::string iChannel;
};
