#pragma once
// CGoogleService: the REST client of the Drive and YouTube services. Every
// request carries the signed-in account's access token, which the
// authoriser renews from its refresh token when it is missing or old, and
// once more when the service answers 401. A request (or chain of them) is
// held by a ticket that cancels whatever step runs. Completions run on the
// REST queue's thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "GoogleBatch.h"
#include "GoogleSettings.h"
#include "cloud/COAuthSignIn.h"
#include "cloud/CRestQueue.h"

// The sign-in of one account: its refresh token, e-mail address and the
// access token in use.
class CGoogleAuthorizer {
public:
    CGoogleAuthorizer(std::string refreshToken, std::string email)
        : iRefreshToken(std::move(refreshToken)), iEmail(std::move(email))
    {
    }

    bool CanAuthorize() const;
    std::string Email() const;
    std::string RefreshToken() const;
    // The token answer of a sign-in or renewal.
    void TakeTokens(const SOAuthTokens& tokens);
    // The access token when it is still good for a minute.
    std::optional<std::string> AccessToken() const;
    void Invalidate();
    // The persistence form kept in the secret store: refresh token and
    // e-mail address as JSON.
    std::string Persistence() const;
    static std::shared_ptr<CGoogleAuthorizer> FromPersistence(const std::string& text);

private:
    mutable std::mutex iLock;
    std::string iRefreshToken;
    std::string iEmail;
    std::string iAccessToken;
    double iExpires = 0; // monotonic seconds
};

// The running step of a request chain.
class CGoogleTicket {
public:
    explicit CGoogleTicket(CRestQueue& queue) : iQueue(queue) {}
    void Cancel();
    bool Cancelled() const { return iCancelled.load(); }
    // The queue request of the running step (0: none).
    void SetCurrent(uint64_t id);

private:
    CRestQueue& iQueue;
    std::mutex iLock;
    uint64_t iCurrent = 0;
    std::atomic<bool> iCancelled{false};
};
using GoogleTicketRef = std::shared_ptr<CGoogleTicket>;

// The outcome of a request for the partner: error text and code, none on
// success.
struct SGoogleOutcome {
    bool ok = false;
    std::string error;
    int64_t code = 0;
};
// Judges an answer: 2xx is success; otherwise the service's error text
// (or the transport's, or "Cancelled") and its code.
SGoogleOutcome OutcomeOf(const SRestResponse& response);

class CGoogleService : public std::enable_shared_from_this<CGoogleService> {
public:
    using Done = std::function<void(SRestResponse&)>;

    CGoogleService(CRestQueue& queue, SGoogleSettings settings, std::string scope)
        : iQueue(queue), iSettings(std::move(settings)), iScope(std::move(scope))
    {
    }

    CRestQueue& Queue() { return iQueue; }
    const SGoogleSettings& Settings() const { return iSettings; }
    const std::string& Scope() const { return iScope; }
    SOAuthConfig OAuthConfig() const;

    void SetAuthorizer(std::shared_ptr<CGoogleAuthorizer> authorizer);
    std::shared_ptr<CGoogleAuthorizer> Authorizer() const;

    // Address of a path below the service ("/drive/v3/files").
    std::string Url(const std::string& path) const { return iSettings.apiUrl + path; }

    // Runs one authorised request on ticket (a new one when null).
    GoogleTicketRef Execute(SRestRequest request, Done done, GoogleTicketRef ticket = nullptr);
    // Renews the access token now; done gets the outcome (Refused when the
    // account must sign in again).
    GoogleTicketRef Renew(std::function<void(EOAuthOutcome, const std::string& error)> done);

    // A batch of Drive requests, sent in parts of at most kMaxBatchParts;
    // done gets the replies of all parts, indexes counted over the whole
    // list, and the outcome of the transport (a part that failed as a whole
    // gives no replies for its requests).
    void Batch(const std::vector<google::SBatchPart>& parts, GoogleTicketRef ticket,
               std::function<void(std::vector<google::SBatchReply>&, const SGoogleOutcome&)> done);

    // A resumable upload: the first request (url, JSON metadata) opens the
    // session, the file follows in chunks of chunkBytes. progress gets the
    // bytes sent and the total. done gets the last answer.
    void UploadFile(const std::string& url, const std::string& metadata, const std::string& localPath,
                    const std::string& mimeType, GoogleTicketRef ticket,
                    std::function<void(uint64_t sent, uint64_t total)> progress, Done done);

    // Chunk size of uploads (a multiple of 256 KiB; tests make it small).
    static void SetUploadChunkBytes(size_t bytes);

private:
    void Step(SRestRequest request, Done done, GoogleTicketRef ticket, bool renewed);
    void BatchPart(std::shared_ptr<struct SBatchRun> run);
    void SendChunk(std::shared_ptr<struct SUploadRun> run);

    CRestQueue& iQueue;
    SGoogleSettings iSettings;
    std::string iScope;
    mutable std::mutex iLock;
    std::shared_ptr<CGoogleAuthorizer> iAuthorizer;
};
