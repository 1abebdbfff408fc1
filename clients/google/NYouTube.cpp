/*
 * Reads a YouTube account's playlists, playlist items, video details and categories, and uploads
 * videos, through asynchronous requests. Apart from the category read, each operation ends in
 * Finish with the caller's generation. getPlaylist first learns the account's playlist
 * identifiers, keeps them, and then pages through the chosen list; getVideoslist works through its
 * identifiers in groups. Results gather in a shared vector that passes from callback to callback
 * and are copied to the members at the end. iResultLock guards those members and is not recursive,
 * so it is released before a call to a method that takes it.
 */
#include "NYouTube.h"

#include "GDriveNames.h"
#include "GoogleBatch.h"

#include "EngineBridges.h"

#include <syslog.h>

#include <clocale>
#include <cstdlib>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const char* kYouTubeScope = "https://www.googleapis.com/auth/youtube email";

// The inverse of Channel for the numbers 0 to 4. An unknown name gives -1 rather than 0, so it is
// not mistaken for "Uploads", which Channel returns for any number it does not know.
int ChannelNumber(const std::string& name)
{
    for (int i = 0; i < 5; ++i)
        if (name == NYouTube::Channel(i)) return i;
    return -1;
}

// The country of the user's locale ("en_GB.UTF-8" gives "GB").
std::string RegionCode()
{
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value) continue;
        std::string locale = value;
        size_t underscore = locale.find('_');
        // At least two characters must follow the underscore: "en_GB" has length 5 and its
        // underscore at 2, so 5 >= 2 + 3 holds. A value such as "C" has no country, and the next
        // variable is tried.
        if (underscore != std::string::npos && locale.size() >= underscore + 3)
            return locale.substr(underscore + 1, 2);
    }
    return "US";
}

std::string Trimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

} // namespace

NYouTube::~NYouTube()
{
    if (iVCTicket) iVCTicket->Cancel();
    CancelUpload();
}

const char* NYouTube::Channel(int channel)
{
    switch (channel) {
    case 1:
        return "Likes";
    case 2:
        return "Favorites";
    case 3:
        return "Watch History";
    case 4:
        return "Watch Later";
    default:
        return "Uploads";
    }
}

std::shared_ptr<CGoogleService> NYouTube::youTubeService()
{
    return ServiceWithScope(kYouTubeScope);
}

// Callbacks capture this strong reference so that the object outlives their request. The object
// must already be owned by a shared_ptr, so this cannot be used in the constructor or destructor.
std::shared_ptr<NYouTube> NYouTube::Self()
{
    return std::static_pointer_cast<NYouTube>(shared_from_this());
}

// Makes the new ticket the current one, which FetchItemsPage and FetchVideos then pick up through
// iTicket().
GoogleTicketRef NYouTube::NewTicket()
{
    auto ticket = std::make_shared<CGoogleTicket>(youTubeService()->Queue());
    setITicket(ticket);
    return ticket;
}

std::vector<google::SYouTubePlaylistItem> NYouTube::playlistItemList() const
{
    std::lock_guard<std::mutex> hold(iResultLock);
    return iPlaylistItems;
}

std::vector<google::SYouTubeVideo> NYouTube::videosItemList() const
{
    std::lock_guard<std::mutex> hold(iResultLock);
    return iVideos;
}

void NYouTube::getPlaylist(uint64_t generation, const std::string& channelName)
{
    bool known = false;
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        iPlaylistItems.clear();
        iChannel = channelName;
        known = iHavePlaylists;
    }
    // Both branches run without the lock, because fetchSelectedPlaylist takes it again to read
    // iChannel.
    if (known)
        fetchSelectedPlaylist(generation);
    else
        fetchMyChannelList(generation);
}

void NYouTube::fetchMyChannelList(uint64_t generation)
{
    SRestRequest request;
    request.url = youTubeService()->Url("/youtube/v3/channels?part=contentDetails&mine=true&maxResults=50");
    auto self = Self();
    youTubeService()->Execute(
        std::move(request),
        [self, generation](SRestResponse& response) {
            bool found = false;
            google::SYouTubePlaylists playlists;
            if (OutcomeOf(response).ok) google::ReadChannelPlaylists(response.body, playlists, found);
            // The playlists are kept only after a good read. Otherwise iHavePlaylists stays false,
            // the user sees an empty list without an error, and the next getPlaylist asks again.
            if (found) {
                std::lock_guard<std::mutex> hold(self->iResultLock);
                self->iMyPlaylists = playlists;
                self->iHavePlaylists = true;
            }
            if (found) {
                self->fetchSelectedPlaylist(generation);
            } else {
                SGoogleOutcome empty;
                empty.ok = true;
                self->Finish(generation, empty);
            }
            self->fetchVideoCategories();
        },
        NewTicket());
}

void NYouTube::fetchSelectedPlaylist(uint64_t generation)
{
    std::string channelName;
    std::string playlist;
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        channelName = iChannel;
        const int channel = ChannelNumber(channelName);
        // An unknown channel name leaves the playlist empty, which ends below as a successful,
        // empty result. getPlaylist has already cleared the old items.
        if (channel >= 0) playlist = iMyPlaylists.ForChannel(channel);
    }
    if (playlist.empty()) {
        SGoogleOutcome empty;
        empty.ok = true;
        Finish(generation, empty);
        return;
    }
    FetchItemsPage(generation, ChannelNumber(channelName), playlist, std::string(),
                   std::make_shared<std::vector<google::SYouTubePlaylistItem>>());
}

// Reads one page and calls itself from the callback while the service returns a next token. The
// first call passes an empty token; items is shared by all pages, so 120 entries at 50 a page
// arrive as 50, 50 and 20 in the same vector.
void NYouTube::FetchItemsPage(uint64_t generation, int channel, std::string playlistId, std::string pageToken,
                              std::shared_ptr<std::vector<google::SYouTubePlaylistItem>> items)
{
    std::string query =
        "part=snippet,contentDetails&maxResults=50&playlistId=" + google::UrlEncode(playlistId);
    if (!pageToken.empty()) query += "&pageToken=" + google::UrlEncode(pageToken);
    SRestRequest request;
    request.url = youTubeService()->Url("/youtube/v3/playlistItems?" + query);
    auto self = Self();
    youTubeService()->Execute(
        std::move(request),
        [self, generation, channel, playlistId, items](SRestResponse& response) {
            SGoogleOutcome outcome = OutcomeOf(response);
            std::string next;
            if (outcome.ok && !google::ReadPlaylistItems(response.body, *items, next)) {
                outcome.ok = false;
                outcome.error = "The playlist could not be read.";
            }
            if (outcome.ok && !next.empty()) {
                self->FetchItemsPage(generation, channel, playlistId, next, items);
                return;
            }
            // Favourites, watch history and watch later are lists the
            // service keeps to itself: they show empty.
            if (!outcome.ok && channel >= 2 && !response.cancelled) {
                items->clear();
                outcome = SGoogleOutcome{true, {}, 0};
            }
            self->Finish(generation, outcome, [&] {
                std::lock_guard<std::mutex> hold(self->iResultLock);
                self->iPlaylistItems = outcome.ok ? *items : std::vector<google::SYouTubePlaylistItem>();
            });
        },
        iTicket() ? iTicket() : NewTicket());
}

void NYouTube::fetchVideoCategories()
{
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        // Allows one request at a time and none after a success. The ticket doubles as the mark of
        // a running request, so it is set under the same lock as the test.
        if (iVCRead || iVCTicket) return;
        iVCTicket = std::make_shared<CGoogleTicket>(youTubeService()->Queue());
    }
    SRestRequest request;
    request.url =
        youTubeService()->Url("/youtube/v3/videoCategories?part=snippet,id&regionCode=" + RegionCode());
    auto self = Self();
    youTubeService()->Execute(
        std::move(request),
        [self](SRestResponse& response) {
            SGoogleOutcome outcome = OutcomeOf(response);
            std::vector<google::SVideoCategory> categories;
            if (outcome.ok && !google::ReadVideoCategories(response.body, categories)) outcome.ok = false;
            std::lock_guard<std::mutex> hold(self->iResultLock);
            // Cleared on failure too; a ticket left here would block every later attempt.
            self->iVCTicket.reset();
            if (!outcome.ok) {
                syslog(LOG_INFO, "Could not fetch video category list: %s", outcome.error.c_str());
                return;
            }
            self->iVCRead = true;
            // Takes the category list's own mutex while iResultLock is held. Code holding that
            // mutex must therefore not wait for iResultLock, or the two could deadlock.
            NUploadFilesModel::SetCategories(categories);
        },
        iVCTicket);
}

void NYouTube::getVideoslist(uint64_t generation, const std::vector<std::string>& ids)
{
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        iVideos.clear();
    }
    // The ticket is made once, before the first group, since every group uses iTicket() and one
    // cancel then covers them all.
    NewTicket();
    FetchVideos(generation, std::make_shared<std::vector<std::string>>(ids), 0,
                std::make_shared<std::vector<google::SYouTubeVideo>>());
}

// Asks for the identifiers from index from onwards, one group per call. With 120 identifiers the
// groups are 0-49, 50-99 and 100-119; the next call has from = 120, publishes found and finishes.
// An empty list finishes at once without a request.
void NYouTube::FetchVideos(uint64_t generation, std::shared_ptr<std::vector<std::string>> ids, size_t from,
                           std::shared_ptr<std::vector<google::SYouTubeVideo>> found)
{
    if (from >= ids->size()) {
        SGoogleOutcome ok;
        ok.ok = true;
        Finish(generation, ok, [&] {
            std::lock_guard<std::mutex> hold(iResultLock);
            iVideos = *found;
        });
        return;
    }
    std::string list;
    const size_t to = std::min(ids->size(), from + kVideosPerRequest);
    for (size_t i = from; i < to; ++i)
        list += (i == from ? "" : ",") + (*ids)[i];
    SRestRequest request;
    request.url = youTubeService()->Url("/youtube/v3/videos?part=contentDetails,statistics&id=" +
                                        google::UrlEncode(list));
    auto self = Self();
    youTubeService()->Execute(
        std::move(request),
        [self, generation, ids, to, found](SRestResponse& response) {
            // Cancelling ends the chain and leaves iVideos empty. Any other failure moves on to
            // the next group, so the operation still finishes as a success with fewer videos.
            if (response.cancelled) {
                self->Finish(generation, OutcomeOf(response));
                return;
            }
            if (OutcomeOf(response).ok) google::ReadVideos(response.body, *found);
            self->FetchVideos(generation, ids, to, found);
        },
        iTicket());
}

std::string NYouTube::MIMETypeForFilename(const std::string& name, const std::string& defaultType)
{
    std::string stem, extension;
    gdrive::SplitExtension(name, stem, extension);
    if (extension.empty()) return defaultType;
    std::string type = PStringToUTF8(GetMimeTypeForPath(PStringCreateWithUTF8(name)));
    // The two generic binary types say nothing about the content, so they count as unknown.
    if (type.empty() || type == "binary/octet-stream" || type == "application/octet-stream")
        return defaultType;
    return type;
}

std::string NYouTube::VideoMetadata(const std::string& path, const NUpFile* details)
{
    json status = {{"privacyStatus", details && !details->privacy.empty() ? details->privacy : "private"}};
    json snippet = json::object();
    if (details) {
        // The sheet's title goes out as it is, even when empty; the file name is used only when
        // there are no details at all.
        snippet["title"] = details->title;
    } else {
        std::string stem, extension;
        gdrive::SplitExtension(gdrive::LastComponent(path), stem, extension);
        snippet["title"] = stem;
    }
    if (details && !details->desc.empty()) snippet["description"] = details->desc;
    if (details && !details->keywords.empty()) {
        json tags = json::array();
        size_t start = 0;
        const std::string& keys = details->keywords;
        // Splits at commas, trims each part and drops empty ones: "cat, dog,,sea " gives cat, dog
        // and sea. The test is <= because start may equal the size after a final comma; substr
        // then yields an empty part and the next step ends the loop.
        while (start <= keys.size()) {
            size_t end = keys.find(',', start);
            if (end == std::string::npos) end = keys.size();
            std::string tag = Trimmed(keys.substr(start, end - start));
            if (!tag.empty()) tags.push_back(tag);
            start = end + 1;
        }
        snippet["tags"] = tags;
    }
    if (details && !details->category.empty()) snippet["categoryId"] = details->category;
    // A title made from a file name that is not UTF-8 gets U+FFFD.
    return json({{"snippet", snippet}, {"status", status}})
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

bool NYouTube::uploadVideoFile(uint64_t generation, const std::string& path, std::shared_ptr<NUpFile> details,
                               Progress progress)
{
    // The metadata is built before the upload starts, so later edits to details do not change what
    // is sent.
    const std::string metadata = VideoMetadata(path, details.get());
    const std::string mime = MIMETypeForFilename(gdrive::LastComponent(path), "video/mp4");
    auto ticket = std::make_shared<CGoogleTicket>(youTubeService()->Queue());
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        // Kept apart from the current ticket, which a later listing replaces through NewTicket;
        // CancelUpload can still reach the upload then.
        iUploadTicket = ticket;
    }
    setITicket(ticket);
    auto self = Self();
    youTubeService()->UploadFile(
        youTubeService()->Url("/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status"), metadata,
        path, mime, ticket, std::move(progress), [self, generation](SRestResponse& response) {
            {
                std::lock_guard<std::mutex> hold(self->iResultLock);
                // Dropped before Finish, so a CancelUpload made from there finds nothing to
                // cancel.
                self->iUploadTicket.reset();
            }
            self->Finish(generation, OutcomeOf(response));
        });
    // True means started, not uploaded; the result arrives through Finish.
    return true;
}

void NYouTube::CancelUpload()
{
    GoogleTicketRef ticket;
    {
        std::lock_guard<std::mutex> hold(iResultLock);
        // The move empties the member, so a second call does nothing. Cancel runs outside the lock
        // because the upload's callback takes the same lock and would deadlock if it ran within
        // the call.
        ticket = std::move(iUploadTicket);
    }
    if (ticket) ticket->Cancel();
}
