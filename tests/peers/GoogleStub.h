#pragma once
// A stub of Google's sign-in (OAuth 2.0 with PKCE), Drive v3 (files, the
// batch endpoint and resumable media uploads) and YouTube Data v3
// (channels, playlist items, videos, categories, resumable uploads) on
// 127.0.0.1, over the tests' HTTP stub. Every account has a Drive of its own
// and is reached only with the access tokens issued to it. The stub is as
// strict as the service where a fault would hide: PKCE and client checks,
// removeParents must name current parents, at most 50 video identifiers
// per request, lists come in small pages.
//
//   GoogleStub google;
//   ASSERT_TRUE(google.Start());
//   google.AddAccount("ann@example.com");
//   std::string a = google.AddFile("ann@example.com", "root", "a.txt", "data");
//   PointGoogleSettingsAt(google);   // the clients' settings
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "HttpStub.h"

namespace tarvo::test {

struct StubDriveFile {
    std::string id;
    std::string name;
    std::string mimeType;
    std::vector<std::string> parents;
    bool trashed = false;
    std::string content;
    std::string createdTime = "2024-01-02T03:04:05.000Z";
    std::string modifiedTime = "2024-01-02T03:04:05.000Z";
};

struct StubVideo {
    std::string id;
    std::string title;
    std::string duration;
    uint64_t views = 0;
    uint64_t likes = 0;
    std::string publishedAt = "2024-02-03T04:05:06Z";
};

// A video sent through the upload endpoint.
struct StubUpload {
    std::string account;
    std::string metadata; // the JSON of the first request
    std::string part;     // its part parameter
    std::string contentType;
    std::string bytes;
};

class GoogleStub {
public:
    static constexpr const char* kClientId = "123456789012-stubclientabcdefghijklmnopqrstuvw.apps.example";
    static constexpr const char* kClientSecret = "stub-client-secret-24chr";

    GoogleStub();
    bool Start() { return iHttp.Start(); }
    std::string Url() const { return iHttp.Url(); }
    std::vector<StubRequest> Requests() const { return iHttp.Requests(); }
    // The requests whose path (query included) contains the text.
    std::vector<StubRequest> RequestsTo(const std::string& text) const;

    // ---- accounts and sign-in
    void AddAccount(const std::string& email);
    // The account that the next browser sign-in signs in (an empty one
    // refuses: the user said no).
    void SetSigningIn(const std::string& email);
    // Every refresh token issued so far is refused from now on.
    void RevokeRefreshTokens();

    // ---- Drive
    // parent "root" is the account's root.
    std::string AddFile(const std::string& email, const std::string& parent, const std::string& name,
                        const std::string& content, const std::string& mimeType = "text/plain");
    std::string AddFolder(const std::string& email, const std::string& parent, const std::string& name);
    bool Has(const std::string& email, const std::string& id) const;
    // Deletes an item as another program would.
    void Remove(const std::string& email, const std::string& id);
    StubDriveFile File(const std::string& email, const std::string& id) const;
    // The items of a folder (trashed ones too), in creation order.
    std::vector<StubDriveFile> Children(const std::string& email, const std::string& parent) const;
    // Updates and deletions of these items are refused (403).
    void Refuse(const std::string& id);
    // Refusals come without an error body (500, nothing else).
    void SetBareRefusals(bool bare);
    void SetPageSize(size_t size);

    // ---- YouTube
    // Playlists of the account's channel, in channel order (uploads, likes,
    // favourites, watch history, watch later; empty: the account has none).
    void SetPlaylists(const std::string& email, const std::vector<std::string>& ids);
    void AddVideo(const std::string& email, const std::string& playlist, const StubVideo& video);
    std::vector<StubUpload> Uploads() const;

private:
    struct SAccount {
        std::string rootId;
        std::map<std::string, StubDriveFile> files;
        std::vector<std::string> order; // ids in creation order
        bool hasChannel = false;
        std::vector<std::string> playlists;
        std::map<std::string, std::vector<StubVideo>> playlistItems;
    };
    struct SCode {
        std::string email;
        std::string challenge;
        std::string redirectUri;
    };
    struct SUploadSession {
        std::string account;
        std::string kind; // "drive" or "youtube"
        std::string metadata;
        std::string part;
        std::string contentType;
        std::string received; // the chunks so far
    };

    StubAnswer Handle(const StubRequest& request);
    StubAnswer Authorize(const StubRequest& request);
    StubAnswer Token(const StubRequest& request);
    // What one Drive request answers (also a batch's part).
    StubAnswer Drive(const std::string& account, const std::string& method, const std::string& path,
                     const std::string& body);
    StubAnswer DriveList(SAccount& account, const std::string& path);
    StubAnswer DriveUpdate(SAccount& account, const std::string& id, const std::string& path,
                           const std::string& body);
    StubAnswer Batch(const std::string& account, const StubRequest& request);
    StubAnswer UploadStart(const std::string& account, const StubRequest& request, const std::string& kind);
    StubAnswer UploadFinish(const StubRequest& request);
    StubAnswer YouTube(const std::string& account, const StubRequest& request);
    std::string IdTokenFor(const std::string& email) const;
    std::string NewId(const std::string& prefix);
    SAccount* AccountOfToken(const std::string& header, std::string& email);
    std::string FileJson(const StubDriveFile& file) const;

    HttpStub iHttp;
    mutable std::mutex iLock;
    std::map<std::string, SAccount> iAccounts;
    std::string iSigningIn;
    std::map<std::string, SCode> iCodes;
    std::map<std::string, std::string> iAccessTokens;  // token -> email
    std::map<std::string, std::string> iRefreshTokens; // token -> email
    std::map<std::string, SUploadSession> iSessions;
    std::vector<StubUpload> iUploads;
    std::set<std::string> iRefused;
    bool iBareRefusals = false;
    size_t iPageSize = 3;
    int iNext = 1;
};

// Points every Google setting of the clients (addresses, client id and
// secret) at the stub.
void PointGoogleSettingsAt(const GoogleStub& stub);

} // namespace tarvo::test
