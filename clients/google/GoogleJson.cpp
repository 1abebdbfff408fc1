/*
 * Turns JSON reply bodies into plain records and takes an e-mail address out of an id token. The
 * public readers pass the body to Parse, then pick out members through Text, Child, Items and
 * Count, which answer a missing or wrongly typed member with an empty value or false instead of an
 * exception. That lets lookups be chained without checks in between. A bool reader therefore fails
 * only when the body itself is not a JSON object; absent fields merely leave defaults. The list
 * readers append to the caller's container, so several pages can be gathered in one.
 */
#include "GoogleJson.h"

#include "Base64.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace google {

namespace {

using nlohmann::json;

bool Parse(const std::string& body, json& out)
{
    // With exceptions turned off, malformed text yields a discarded value. That is not an object
    // either, so the test below covers bad syntax as well as a valid array or number.
    out = json::parse(body, nullptr, false);
    return out.is_object();
}

std::string Text(const json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::string();
    return found->get<std::string>();
}

const json& Child(const json& object, const char* key)
{
    // The shared empty object gives the returned reference something lasting to point at. In the
    // other case the reference points into the argument, so the parsed document must outlive it.
    static const json none = json::object();
    auto found = object.find(key);
    if (found == object.end() || !found->is_object()) return none;
    return *found;
}

// Counts arrive as decimal texts ("123") or as numbers.
bool Count(const json& object, const char* key, uint64_t& value)
{
    // On false, value stays as the caller had it, which is how defaults survive. 7 and "7" both
    // give 7 and the number -7 gives 0, while "-7" and 7.5 are refused.
    auto found = object.find(key);
    if (found == object.end()) return false;
    if (found->is_number_unsigned()) {
        value = found->get<uint64_t>();
        return true;
    }
    if (found->is_number_integer()) {
        int64_t v = found->get<int64_t>();
        value = v < 0 ? 0 : static_cast<uint64_t>(v);
        return true;
    }
    if (found->is_string()) {
        const std::string text = found->get<std::string>();
        // Checked beforehand because strtoull accepts leading blanks and a sign and stops quietly
        // at the first other character.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::strtoull(text.c_str(), nullptr, 10);
        return true;
    }
    return false;
}

// Adds to parents and owners without emptying them, so it expects a freshly made record; both
// callers hand it one.
void ReadFile(const json& object, SGDriveFile& file)
{
    file.id = Text(object, "id");
    file.name = Text(object, "name");
    file.mimeType = Text(object, "mimeType");
    file.hasSize = Count(object, "size", file.size);
    file.modifiedTime = Text(object, "modifiedTime");
    file.createdTime = Text(object, "createdTime");
    auto trashed = object.find("trashed");
    file.trashed = trashed != object.end() && trashed->is_boolean() && trashed->get<bool>();
    auto parents = object.find("parents");
    if (parents != object.end() && parents->is_array()) {
        for (const json& parent : *parents)
            if (parent.is_string()) file.parents.push_back(parent.get<std::string>());
    }
    file.webViewLink = Text(object, "webViewLink");
    file.thumbnailLink = Text(object, "thumbnailLink");
    auto owners = object.find("owners");
    if (owners != object.end() && owners->is_array()) {
        for (const json& owner : *owners) {
            if (!owner.is_object()) continue;
            file.owners.push_back({Text(owner, "displayName"), Text(owner, "emailAddress")});
        }
    }
}

const json& Items(const json& object, const char* key)
{
    static const json none = json::array();
    auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return none;
    return *found;
}

// Maps the URL alphabet to the standard one and restores dropped padding: 6 characters gain two
// '=' to make 8. The output buffer is as long as the padded input, more than the three bytes per
// four characters that decoding needs, and is then cut to the reported length.
std::string DecodeBase64Url(std::string text)
{
    for (char& ch : text) {
        if (ch == '-') ch = '+';
        if (ch == '_') ch = '/';
    }
    while (text.size() % 4 != 0)
        text += '=';
    std::string out(text.size(), '\0');
    int32_t length = static_cast<int32_t>(out.size());
    if (Base64Decode(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                     reinterpret_cast<uint8_t*>(out.data()), &length) != 0)
        return std::string();
    out.resize(static_cast<size_t>(length));
    return out;
}

} // namespace

bool SGDriveFile::IsGoogleNative() const
{
    static const std::string kPrefix = "application/vnd.google-apps.";
    // Folders carry the same prefix, so they have to be ruled out separately.
    return !IsFolder() && mimeType.compare(0, kPrefix.size(), kPrefix) == 0;
}

bool ReadDriveFile(const std::string& body, SGDriveFile& file)
{
    json object;
    if (!Parse(body, object)) return false;
    file = SGDriveFile();
    ReadFile(object, file);
    return true;
}

bool ReadDriveFileList(const std::string& body, SGDriveFileList& list)
{
    json object;
    if (!Parse(body, object)) return false;
    for (const json& item : Items(object, "files")) {
        if (!item.is_object()) continue;
        SGDriveFile file;
        ReadFile(item, file);
        list.files.push_back(std::move(file));
    }
    // Overwritten even when the member is absent, so the last page leaves it empty and a paging
    // loop can stop.
    list.nextPageToken = Text(object, "nextPageToken");
    return true;
}

SGoogleError ReadGoogleError(const std::string& body, int64_t httpStatus)
{
    SGoogleError error;
    // The HTTP status stands unless the error object supplies an integer code of its own.
    error.code = httpStatus;
    json object;
    if (!Parse(body, object)) return error;
    auto found = object.find("error");
    if (found == object.end()) return error;
    if (found->is_string()) { // the OAuth token endpoint's form
        error.message = found->get<std::string>();
        std::string description = Text(object, "error_description");
        // For example, "invalid_grant" with the description "Bad Request" becomes "invalid_grant:
        // Bad Request".
        if (!description.empty()) error.message += ": " + description;
        return error;
    }
    if (!found->is_object()) return error;
    auto code = found->find("code");
    if (code != found->end() && code->is_number_integer()) error.code = code->get<int64_t>();
    error.message = Text(*found, "message");
    for (const json& item : Items(*found, "errors")) {
        // An item without a message still adds an empty text, which is why ErrorText tests the
        // first entry for content.
        if (item.is_object()) error.itemMessages.push_back(Text(item, "message"));
    }
    return error;
}

std::string ErrorText(const SGoogleError& error)
{
    if (!error.itemMessages.empty() && !error.itemMessages.front().empty()) return error.itemMessages.front();
    if (!error.message.empty()) return error.message;
    return "HTTP error " + std::to_string(error.code);
}

const std::string& SYouTubePlaylists::ForChannel(int channel) const
{
    switch (channel) {
    case 1:
        return likes;
    case 2:
        return favorites;
    case 3:
        return watchHistory;
    case 4:
        return watchLater;
    default:
        return uploads;
    }
}

bool ReadChannelPlaylists(const std::string& body, SYouTubePlaylists& playlists, bool& found)
{
    found = false;
    json object;
    if (!Parse(body, object)) return false;
    const json& items = Items(object, "items");
    // An answer without a usable first item still counts as read: the result is true with found
    // false, and playlists is not touched.
    if (items.empty() || !items[0].is_object()) return true;
    const json& related = Child(Child(items[0], "contentDetails"), "relatedPlaylists");
    playlists.uploads = Text(related, "uploads");
    playlists.likes = Text(related, "likes");
    playlists.favorites = Text(related, "favorites");
    playlists.watchHistory = Text(related, "watchHistory");
    playlists.watchLater = Text(related, "watchLater");
    found = true;
    return true;
}

bool ReadPlaylistItems(const std::string& body, std::vector<SYouTubePlaylistItem>& items,
                       std::string& nextPageToken)
{
    json object;
    if (!Parse(body, object)) return false;
    for (const json& item : Items(object, "items")) {
        if (!item.is_object()) continue;
        const json& snippet = Child(item, "snippet");
        SYouTubePlaylistItem entry;
        entry.title = Text(snippet, "title");
        entry.videoId = Text(Child(item, "contentDetails"), "videoId");
        // The id may be missing from contentDetails, so the snippet's resourceId serves as the
        // second source.
        if (entry.videoId.empty()) entry.videoId = Text(Child(snippet, "resourceId"), "videoId");
        entry.thumbnailUrl = Text(Child(Child(snippet, "thumbnails"), "default"), "url");
        entry.publishedAt = Text(snippet, "publishedAt");
        items.push_back(std::move(entry));
    }
    nextPageToken = Text(object, "nextPageToken");
    return true;
}

bool ReadVideos(const std::string& body, std::vector<SYouTubeVideo>& videos)
{
    json object;
    if (!Parse(body, object)) return false;
    for (const json& item : Items(object, "items")) {
        if (!item.is_object()) continue;
        SYouTubeVideo video;
        video.id = Text(item, "id");
        video.duration = Text(Child(item, "contentDetails"), "duration");
        const json& statistics = Child(item, "statistics");
        // The results can be ignored because an absent count leaves the record's initial 0.
        Count(statistics, "viewCount", video.viewCount);
        Count(statistics, "likeCount", video.likeCount);
        Count(statistics, "dislikeCount", video.dislikeCount);
        videos.push_back(std::move(video));
    }
    return true;
}

bool ReadVideoCategories(const std::string& body, std::vector<SVideoCategory>& categories)
{
    json object;
    if (!Parse(body, object)) return false;
    for (const json& item : Items(object, "items")) {
        if (!item.is_object()) continue;
        SVideoCategory category{Text(item, "id"), Text(Child(item, "snippet"), "title")};
        if (!category.id.empty()) categories.push_back(std::move(category));
    }
    return true;
}

std::string EmailFromIdToken(const std::string& idToken)
{
    // The payload sits between the first two dots: in "aaa.bbb.ccc" they are at 3 and 7, so the
    // piece starts at 4 and is 3 long.
    size_t first = idToken.find('.');
    if (first == std::string::npos) return std::string();
    size_t second = idToken.find('.', first + 1);
    if (second == std::string::npos) return std::string();
    json payload;
    if (!Parse(DecodeBase64Url(idToken.substr(first + 1, second - first - 1)), payload)) return std::string();
    return Text(payload, "email");
}

} // namespace google
