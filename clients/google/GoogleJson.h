#pragma once
// The JSON answers of the Drive v3 and YouTube Data v3 services, read into
// plain records. Every reader takes a body as the service sent it and
// returns false when it is not the JSON object expected; fields the answer
// lacks keep their defaults. Texts are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

namespace google {

constexpr const char* kFolderMimeType = "application/vnd.google-apps.folder";

struct SGDriveOwner {
    std::string displayName;
    std::string emailAddress;
};

struct SGDriveFile {
    std::string id;
    std::string name;
    std::string mimeType;
    bool hasSize = false;
    uint64_t size = 0;
    std::string modifiedTime; // RFC 3339, as sent
    std::string createdTime;
    bool trashed = false;
    std::vector<std::string> parents;
    std::string webViewLink;
    std::string thumbnailLink;
    std::vector<SGDriveOwner> owners;

    bool IsFolder() const { return mimeType == kFolderMimeType; }
    // A document of the service's own editors (Docs, Sheets, Slides, ...):
    // it has no file content to download.
    bool IsGoogleNative() const;
};

struct SGDriveFileList {
    std::vector<SGDriveFile> files;
    std::string nextPageToken;
};

bool ReadDriveFile(const std::string& body, SGDriveFile& file);
// Appends the page's files to list.files and sets its nextPageToken.
bool ReadDriveFileList(const std::string& body, SGDriveFileList& list);

// The error object of a failed request: {"error": {"code", "message",
// "errors": [{"message", "reason"}, ...]}}. A body that is not one leaves
// code as the HTTP status and message empty.
struct SGoogleError {
    int64_t code = 0;
    std::string message;
    std::vector<std::string> itemMessages; // the messages of "errors"
};
SGoogleError ReadGoogleError(const std::string& body, int64_t httpStatus);
// The text shown for a failed request: the first error item's message, the
// error's own message, or "HTTP error <status>".
std::string ErrorText(const SGoogleError& error);

// The account's related playlists (channels.list, part contentDetails).
struct SYouTubePlaylists {
    std::string uploads;
    std::string likes;
    std::string favorites;
    std::string watchHistory;
    std::string watchLater;

    // The playlist of a channel number (0 uploads .. 4 watch later; any
    // other number uploads).
    const std::string& ForChannel(int channel) const;
};
// found is false when the answer holds no channel.
bool ReadChannelPlaylists(const std::string& body, SYouTubePlaylists& playlists, bool& found);

struct SYouTubePlaylistItem {
    std::string title;
    std::string videoId;
    std::string thumbnailUrl; // the default thumbnail
    std::string publishedAt;  // RFC 3339
};
// Appends the page's items; nextPageToken is that of the page.
bool ReadPlaylistItems(const std::string& body, std::vector<SYouTubePlaylistItem>& items,
                       std::string& nextPageToken);

struct SYouTubeVideo {
    std::string id;
    std::string duration; // ISO 8601
    uint64_t viewCount = 0;
    uint64_t likeCount = 0;
    uint64_t dislikeCount = 0;
};
bool ReadVideos(const std::string& body, std::vector<SYouTubeVideo>& videos);

struct SVideoCategory {
    std::string id;
    std::string title;
};
bool ReadVideoCategories(const std::string& body, std::vector<SVideoCategory>& categories);

// The signed-in account's e-mail address from an OpenID id token (the
// payload's "email" claim); empty when the token holds none. The token came
// from the token endpoint over the connection that was checked; its
// signature is not checked again here.
std::string EmailFromIdToken(const std::string& idToken);

} // namespace google
