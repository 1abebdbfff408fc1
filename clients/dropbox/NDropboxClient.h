#pragma once
// NDropboxClient: the service partner of the Dropbox client. Each request of
// the engine becomes one call of the Dropbox HTTP interface, or a chain of
// them (listing pages, batch status checks, upload chunks), run on the REST
// queue; the chain's end stores the error text (none on success) and wakes
// the engine client, once. Results go into the SDropboxResult the engine
// hands over with the request.
//
// Sign-in: the stored login (a reference into the secret store, which
// keeps "<account id>@<refresh token>") gives a refresh token, and a fresh
// access token is asked for (RefreshAccess). Without one the browser
// sign-in runs (RunSigninThenHandler). An access token that expires during
// a session is renewed on its 401 and the call sent again once; a refresh
// the service refuses leaves NeedsSignIn set.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DropboxSettings.h"
#include "cloud/CRestQueue.h"
#include "cloud/CloudJson.h"
#include "cloud/NBaseClient.h"

struct SDropboxEntry {
    bool folder = false;
    std::string name;
    std::string id;
    std::string clientModified; // ISO 8601 ("" when absent)
    std::string serverModified;
    uint64_t size = 0;
};

struct SDropboxLink {
    std::string id;
    std::string url;
    std::string pathLower;
    std::string visibility; // "public", "team_only", ...
};

// What a request hands back; shared by the request and the waiting engine.
struct SDropboxResult {
    std::vector<SDropboxEntry> entries;
    std::vector<SDropboxLink> links;
    std::string userName;
    int pages = 0;
};

// (bytes just moved, total so far, total expected)
using DropboxProgress = std::function<void(uint64_t piece, uint64_t total, uint64_t expected)>;

class NDropboxClient : public NBaseClient {
public:
    inline static constexpr const char* kSignInErrorDomain = "TarvoDropboxSignIn";
    static constexpr size_t kChunkSize = 5242880;

    explicit NDropboxClient(CBaseClient* client);
    ~NDropboxClient() override;

    // ---- sign-in
    // The token login: true when the stored login gave an account and a
    // refresh token (no request is sent).
    bool Login(const std::string& storedPassword);
    // Request: a new access token from the refresh token.
    void RefreshAccess();
    void RunSigninThenHandler(void* window, SignInHandler handler) override;
    std::optional<std::string> SignedInUsername() override { return std::nullopt; }
    void CancelQuery() override;
    bool NeedsSignIn() const { return iNeedsSignIn; }
    bool SignedIn() const;
    // The reference the last browser sign-in left in the secret store ("").
    std::string Persistence() const;
    std::string AccountId() const;

    // ---- requests (each returns at once; see the class comment)
    void GetUserName(std::shared_ptr<SDropboxResult> result);
    void GetUserSharedLinks(std::shared_ptr<SDropboxResult> result);
    void CreateUserSharedLink(const std::string& path, std::shared_ptr<SDropboxResult> result);
    void GetListingForFolder(const std::string& path, std::shared_ptr<SDropboxResult> result);
    void CreateFolder(const std::string& path);
    void RemoveItems(const std::vector<std::string>& paths);
    void MoveItems(const std::vector<std::pair<std::string, std::string>>& pairs);
    void RenamePath(const std::string& from, const std::string& to);
    void DownloadFile(const std::string& remotePath, const std::string& localPath, uint64_t expected,
                      DropboxProgress progress);
    void UploadBigFile(const std::string& localPath, const std::string& destPath, DropboxProgress progress);

    // The error text of a failed answer: the service's error summary, else
    // the transport's text, else generic.
    static std::string ErrorText(const SRestResponse& response, const std::string& generic);
    // The service's form of a path: the root is "".
    static std::string ApiPath(const std::string& path);

private:
    using Json = cloud_json::Json;
    using Answer = std::function<void(SRestResponse&)>;
    struct SUpload;

    // One call with the access token; a 401 renews the token and sends the
    // call again once. content: the content host, arg in the header.
    void Call(uint64_t generation, const std::string& endpoint, const Json& arg, Answer answer,
              bool content = false, std::string body = {},
              std::function<bool(const char*, size_t)> onData = {},
              std::function<void(uint64_t, uint64_t, uint64_t, uint64_t)> onProgress = {},
              bool retried = false);
    void Send(uint64_t generation, const std::string& endpoint, const Json& arg, Answer answer, bool content,
              std::string body, std::function<bool(const char*, size_t)> onData,
              std::function<void(uint64_t, uint64_t, uint64_t, uint64_t)> onProgress, bool retried);
    void Refresh(uint64_t generation, std::function<void(bool ok, const std::string& error)> then);
    void ListPage(uint64_t generation, const std::string& endpoint, const Json& arg, const std::string& path,
                  std::shared_ptr<SDropboxResult> result, bool first);
    void LinkPage(uint64_t generation, const Json& arg, std::shared_ptr<SDropboxResult> result);
    void StartBatch(uint64_t generation, const std::string& endpoint, const std::string& checkEndpoint,
                    const Json& arg, std::vector<std::string> paths, const std::string& generic);
    void CheckBatch(uint64_t generation, const std::string& checkEndpoint, const std::string& jobId,
                    std::shared_ptr<std::vector<std::string>> paths, const std::string& generic,
                    double pause);
    void JudgeBatch(uint64_t generation, const Json& answer, const std::vector<std::string>& paths,
                    const std::string& generic);
    void UploadNext(uint64_t generation, std::shared_ptr<SUpload> upload);
    void EndUpload(uint64_t generation, std::shared_ptr<SUpload> upload, std::optional<std::string> error);
    void FinishSignIn(const struct SOAuthResult& result, const SignInHandler& handler);
    static SDropboxEntry EntryOf(const Json& record);
    static SDropboxLink LinkOf(const Json& record);

    CRestQueue& iQueue;
    SDropboxSettings iSettings;
    mutable std::mutex iTokenLock;
    std::string iAccessToken;
    std::string iRefreshToken;
    std::string iAccountId;
    std::string iPersistence;
    std::atomic<bool> iNeedsSignIn{false};
    std::atomic<bool> iSignInCancelled{false};
    std::atomic<uint64_t> iTask{0}; // the running cancellable call
};
