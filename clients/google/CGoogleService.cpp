/*
 * Sends authorised requests to Google's REST API over a request queue and reports the results
 * through callbacks. Execute passes a request to Step, which takes the access token from the
 * authorizer, refreshes it first if there is no usable one, and adds it as a bearer header. Batch
 * and UploadFile split their work into such requests, one after another, and keep their state in a
 * shared run object that the callbacks hold. One ticket follows the whole chain, so a single
 * Cancel reaches whichever request is running. Authorizer and ticket guard their state with locks,
 * as several threads may use them.
 */
#include "CGoogleService.h"

#include "GoogleJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <nlohmann/json.hpp>

namespace {

// A steady clock is unaffected by changes to the system time, but its values mean nothing in
// another run, so Persistence leaves the expiry out.
double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<size_t> gChunkBytes{8 * 1024 * 1024};

// Wraps a local failure in the JSON shape of a Google error, so that callers read it like an
// answer of the service: 401 gives {"error":{"code":401,"message":...}}.
SRestResponse Synthetic(long status, const std::string& message, bool cancelled = false)
{
    SRestResponse response;
    response.status = status;
    response.cancelled = cancelled;
    nlohmann::json error = {{"error", {{"code", status}, {"message", message}}}};
    response.body = error.dump();
    return response;
}

} // namespace

// ------------------------------------------------------------- authoriser

bool CGoogleAuthorizer::CanAuthorize() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return !iRefreshToken.empty() && !iEmail.empty();
}

std::string CGoogleAuthorizer::Email() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return iEmail;
}

std::string CGoogleAuthorizer::RefreshToken() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return iRefreshToken;
}

void CGoogleAuthorizer::TakeTokens(const SOAuthTokens& tokens)
{
    std::lock_guard<std::mutex> hold(iLock);
    iAccessToken = tokens.accessToken;
    iExpires = Now() + static_cast<double>(tokens.expiresIn > 0 ? tokens.expiresIn : 3600);
    // Answers to a refresh often carry no new refresh token, so the old one stays; the email is
    // kept in the same way.
    if (!tokens.refreshToken.empty()) iRefreshToken = tokens.refreshToken;
    std::string email = google::EmailFromIdToken(cloud_json::Text(tokens.answer, "id_token"));
    if (!email.empty()) iEmail = email;
}

std::optional<std::string> CGoogleAuthorizer::AccessToken() const
{
    std::lock_guard<std::mutex> hold(iLock);
    // The last 60 seconds are not used, so that a token does not run out on its way: one taken at
    // 1000 s for 3600 s expires at 4600 and is handed out until 4540.
    if (iAccessToken.empty() || Now() > iExpires - 60) return std::nullopt;
    return iAccessToken;
}

// Drops only the access token; AccessToken then returns nothing until TakeTokens stores another,
// while the refresh token stays.
void CGoogleAuthorizer::Invalidate()
{
    std::lock_guard<std::mutex> hold(iLock);
    iAccessToken.clear();
}

std::string CGoogleAuthorizer::Persistence() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return nlohmann::json({{"refresh_token", iRefreshToken}, {"email", iEmail}}).dump();
}

std::shared_ptr<CGoogleAuthorizer> CGoogleAuthorizer::FromPersistence(const std::string& text)
{
    cloud_json::Json object;
    if (!cloud_json::ParseObject(text, object)) return nullptr;
    auto authorizer = std::make_shared<CGoogleAuthorizer>(cloud_json::Text(object, "refresh_token"),
                                                          cloud_json::Text(object, "email"));
    return authorizer->CanAuthorize() ? authorizer : nullptr;
}

// ----------------------------------------------------------------- ticket

void CGoogleTicket::Cancel()
{
    // The queue is called after the lock is released, so a callback it runs can use this ticket
    // without a deadlock. iCancelled stays set for a request whose id has not been stored yet;
    // SetCurrent cancels that one.
    uint64_t running = 0;
    {
        std::lock_guard<std::mutex> hold(iLock);
        iCancelled = true;
        running = iCurrent;
    }
    if (running != 0) iQueue.Cancel(running);
}

// If the next step has stored 8 before the caller stores 7, iCurrent stays 8 and Cancel reaches
// the running request.
void CGoogleTicket::SetCurrent(uint64_t id)
{
    bool cancel = false;
    {
        std::lock_guard<std::mutex> hold(iLock);
        // A chain's next step may start on the queue before the caller of
        // the step before has stored it; request ids only grow.
        if (id > iCurrent) iCurrent = id;
        // Covers a Cancel that came between the start of the request and this call: the id was
        // unknown then and is cancelled now.
        cancel = iCancelled;
    }
    if (cancel && id != 0) iQueue.Cancel(id);
}

SGoogleOutcome OutcomeOf(const SRestResponse& response)
{
    SGoogleOutcome outcome;
    // Cancellation is tested first because a cancelled transfer may carry a curl error or status 0
    // as well; the HTTP status is looked at only once curl reports success.
    if (response.cancelled) {
        outcome.error = "Cancelled";
        outcome.code = -999;
        return outcome;
    }
    if (response.curlCode != CURLE_OK) {
        outcome.error =
            response.transportError.empty() ? "The service could not be reached." : response.transportError;
        outcome.code = static_cast<int64_t>(response.curlCode);
        return outcome;
    }
    // Only 2xx counts as success, so the 308 of an unfinished upload would be an error here;
    // SendChunk looks for it before asking.
    if (response.status >= 200 && response.status < 300) {
        outcome.ok = true;
        return outcome;
    }
    google::SGoogleError error = google::ReadGoogleError(response.body, response.status);
    outcome.error = google::ErrorText(error);
    outcome.code = error.code;
    return outcome;
}

// ---------------------------------------------------------------- service

SOAuthConfig CGoogleService::OAuthConfig() const
{
    SOAuthConfig config;
    config.authorizeUrl = iSettings.authorizeUrl;
    config.tokenUrl = iSettings.tokenUrl;
    config.clientId = iSettings.clientId;
    config.clientSecret = iSettings.clientSecret;
    config.scope = iScope;
    // A refresh token is only given for offline access, and again only
    // when the user is asked to consent.
    config.extraAuthorizeParameters = {{"access_type", "offline"}, {"prompt", "consent"}};
    return config;
}

void CGoogleService::SetAuthorizer(std::shared_ptr<CGoogleAuthorizer> authorizer)
{
    std::lock_guard<std::mutex> hold(iLock);
    iAuthorizer = std::move(authorizer);
}

std::shared_ptr<CGoogleAuthorizer> CGoogleService::Authorizer() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return iAuthorizer;
}

// Passing a ticket in ties this request to an earlier chain. The callback may run before this
// returns, as Step answers at once when the ticket is cancelled or nobody is signed in.
GoogleTicketRef CGoogleService::Execute(SRestRequest request, Done done, GoogleTicketRef ticket)
{
    if (!ticket) ticket = std::make_shared<CGoogleTicket>(iQueue);
    Step(std::move(request), std::move(done), ticket, false);
    return ticket;
}

void CGoogleService::Step(SRestRequest request, Done done, GoogleTicketRef ticket, bool renewed)
{
    if (ticket->Cancelled()) {
        SRestResponse response = Synthetic(0, "Cancelled", true);
        done(response);
        return;
    }
    std::shared_ptr<CGoogleAuthorizer> authorizer = Authorizer();
    if (!authorizer || !authorizer->CanAuthorize()) {
        SRestResponse response = Synthetic(401, "Not signed in to Google.");
        done(response);
        return;
    }
    std::optional<std::string> token = authorizer->AccessToken();
    if (!token) {
        // Stops repeated refreshing: a fresh token with a lifetime of 30 s is already inside the
        // 60 s margin, and without this test it would be refreshed again and again.
        if (renewed) {
            SRestResponse response = Synthetic(401, "The Google sign-in was not accepted.");
            done(response);
            return;
        }
        // The callback holds the service, request and ticket, so they live until the answer comes;
        // once the tokens are stored, Step starts over with the unsent request.
        const uint64_t id = COAuthSignIn::Refresh(
            iQueue, OAuthConfig(), authorizer->RefreshToken(),
            [this, self = shared_from_this(), request, done, ticket,
             authorizer](const SOAuthResult& result) mutable {
                if (result.outcome == EOAuthOutcome::Success) {
                    authorizer->TakeTokens(result.tokens);
                    Step(std::move(request), std::move(done), ticket, true);
                    return;
                }
                SRestResponse response =
                    result.outcome == EOAuthOutcome::Cancelled
                        ? Synthetic(0, "Cancelled", true)
                        : Synthetic(401, "The Google sign-in has expired or was revoked: " + result.error);
                done(response);
            });
        ticket->SetCurrent(id);
        return;
    }
    // The header goes on a copy, so the request kept by the callback stays without a token.
    SRestRequest sent = request;
    sent.headers.push_back("Authorization: Bearer " + *token);
    const uint64_t id = iQueue.Start(std::move(sent), [this, self = shared_from_this(), request, done, ticket,
                                                       authorizer, renewed](SRestResponse& response) mutable {
        if (response.status == 401 && !renewed && !response.cancelled) {
            authorizer->Invalidate();
            Step(std::move(request), std::move(done), ticket, true);
            return;
        }
        done(response);
    });
    ticket->SetCurrent(id);
}

// Asks for a new access token even while the present one is valid, and bypasses Step because no
// request hangs on it. When nobody is signed in, done runs before the ticket is returned.
GoogleTicketRef CGoogleService::Renew(std::function<void(EOAuthOutcome, const std::string&)> done)
{
    auto ticket = std::make_shared<CGoogleTicket>(iQueue);
    std::shared_ptr<CGoogleAuthorizer> authorizer = Authorizer();
    if (!authorizer || !authorizer->CanAuthorize()) {
        done(EOAuthOutcome::Refused, "Not signed in to Google.");
        return ticket;
    }
    const uint64_t id = COAuthSignIn::Refresh(iQueue, OAuthConfig(), authorizer->RefreshToken(),
                                              [authorizer, done](const SOAuthResult& result) {
                                                  if (result.outcome == EOAuthOutcome::Success)
                                                      authorizer->TakeTokens(result.tokens);
                                                  done(result.outcome, result.error);
                                              });
    ticket->SetCurrent(id);
    return ticket;
}

// ---------------------------------------------------------------- batches

struct SBatchRun {
    std::vector<google::SBatchPart> parts;
    size_t next = 0;
    std::vector<google::SBatchReply> replies;
    GoogleTicketRef ticket;
    std::function<void(std::vector<google::SBatchReply>&, const SGoogleOutcome&)> done;
};

void CGoogleService::Batch(const std::vector<google::SBatchPart>& parts, GoogleTicketRef ticket,
                           std::function<void(std::vector<google::SBatchReply>&, const SGoogleOutcome&)> done)
{
    auto run = std::make_shared<SBatchRun>();
    run->parts = parts;
    run->ticket = ticket ? ticket : std::make_shared<CGoogleTicket>(iQueue);
    run->done = std::move(done);
    BatchPart(run);
}

void CGoogleService::BatchPart(std::shared_ptr<SBatchRun> run)
{
    // Also the way out for an empty list: done then gets success and no replies.
    if (run->next >= run->parts.size()) {
        SGoogleOutcome outcome;
        outcome.ok = true;
        run->done(run->replies, outcome);
        return;
    }
    const size_t first = run->next;
    const size_t count = std::min(google::kMaxBatchParts, run->parts.size() - first);
    std::vector<google::SBatchPart> slice(run->parts.begin() + static_cast<long>(first),
                                          run->parts.begin() + static_cast<long>(first + count));
    const std::string boundary = "batch_" + COAuthSignIn::RandomText(12);
    SRestRequest request;
    request.method = "POST";
    request.url = Url("/batch/drive/v3");
    request.headers = {"Content-Type: " + google::BatchContentType(boundary)};
    request.body = google::BuildBatchBody(slice, boundary);
    Execute(
        std::move(request),
        [this, self = shared_from_this(), run, first, count](SRestResponse& response) {
            SGoogleOutcome outcome = OutcomeOf(response);
            std::vector<google::SBatchReply> replies;
            if (outcome.ok &&
                !google::ParseBatchResponse(response.Header("content-type"), response.body, replies)) {
                outcome.ok = false;
                outcome.error = "The batch answer could not be read.";
            }
            // A failed slice ends the run; the replies of earlier slices are still handed over, so
            // the caller can see what was answered before.
            if (!outcome.ok) {
                run->done(run->replies, outcome);
                return;
            }
            for (google::SBatchReply& reply : replies) {
                // Replies count from 0 within their slice: for a slice starting at 50, index 3
                // becomes 53. An index outside the slice is dropped, and a part without a reply
                // gets no entry.
                if (reply.index < 0 || static_cast<size_t>(reply.index) >= count) continue;
                reply.index += static_cast<int>(first);
                run->replies.push_back(std::move(reply));
            }
            run->next = first + count;
            BatchPart(run);
        },
        run->ticket);
}

// ---------------------------------------------------------------- uploads

void CGoogleService::SetUploadChunkBytes(size_t bytes)
{
    gChunkBytes = bytes;
}

struct SUploadRun {
    // Closes the file when the last callback lets go of the run, however the upload ended. The run
    // is shared and not copied, since a copy would close the descriptor twice.
    ~SUploadRun()
    {
        if (fd >= 0) close(fd);
    }
    int fd = -1;
    uint64_t total = 0;
    uint64_t offset = 0;
    std::string session;
    GoogleTicketRef ticket;
    std::function<void(uint64_t, uint64_t)> progress;
    CGoogleService::Done done;
};

void CGoogleService::UploadFile(const std::string& url, const std::string& metadata,
                                const std::string& localPath, const std::string& mimeType,
                                GoogleTicketRef ticket, std::function<void(uint64_t, uint64_t)> progress,
                                Done done)
{
    auto run = std::make_shared<SUploadRun>();
    run->ticket = ticket ? ticket : std::make_shared<CGoogleTicket>(iQueue);
    run->progress = std::move(progress);
    run->done = std::move(done);
    run->fd = open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Only a regular file has a size to rely on. The curl read error set below makes OutcomeOf
    // return transportError, which names the path.
    if (run->fd < 0 || fstat(run->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SRestResponse response = Synthetic(0, "The local file could not be read.");
        response.curlCode = CURLE_READ_ERROR;
        response.transportError = "The local file could not be read: " + localPath;
        run->done(response);
        return;
    }
    // Fixed for the whole upload: bytes added to the file later are not sent, and a file that
    // shrinks below it fails in SendChunk.
    run->total = static_cast<uint64_t>(st.st_size);
    // The first request carries only the metadata; the service answers with the address of an
    // upload session, and the chunks go there.
    SRestRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {"Content-Type: application/json; charset=UTF-8", "X-Upload-Content-Type: " + mimeType,
                       "X-Upload-Content-Length: " + std::to_string(run->total)};
    request.body = metadata;
    Execute(
        std::move(request),
        [this, self = shared_from_this(), run](SRestResponse& response) {
            if (!OutcomeOf(response).ok) {
                run->done(response);
                return;
            }
            run->session = response.Header("location");
            if (run->session.empty()) {
                SRestResponse missing = Synthetic(502, "The service opened no upload session.");
                run->done(missing);
                return;
            }
            SendChunk(run);
        },
        run->ticket);
}

void CGoogleService::SendChunk(std::shared_ptr<SUploadRun> run)
{
    // Sizes under 256 KiB are raised to it. With 8 MiB chunks, 10,000,000 bytes go as 8,388,608
    // and then 1,611,392.
    const size_t chunk = std::max<size_t>(256 * 1024, gChunkBytes.load());
    const uint64_t length = std::min<uint64_t>(chunk, run->total - run->offset);
    std::string body(static_cast<size_t>(length), '\0');
    size_t got = 0;
    while (got < body.size()) {
        // A read may return less than asked, so it repeats from where it stopped. The explicit
        // offset means no seek is needed when the service kept less than was sent.
        ssize_t n =
            pread(run->fd, body.data() + got, body.size() - got, static_cast<off_t>(run->offset + got));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != body.size()) {
        SRestResponse response = Synthetic(0, "The local file could not be read.");
        response.curlCode = CURLE_READ_ERROR;
        response.transportError = "The local file could not be read.";
        run->done(response);
        return;
    }
    SRestRequest request;
    request.method = "PUT";
    request.url = run->session;
    // The range end is inclusive: bytes 0-8388607/10000000, then 8388608-9999999/10000000. An
    // empty file has no last byte, so it sends an empty body without this header.
    if (run->total > 0)
        request.headers = {"Content-Range: bytes " + std::to_string(run->offset) + "-" +
                           std::to_string(run->offset + length - 1) + "/" + std::to_string(run->total)};
    request.body = std::move(body);
    const uint64_t base = run->offset;
    request.onProgress = [run, base](uint64_t, uint64_t, uint64_t upNow, uint64_t) {
        if (run->progress) run->progress(base + upNow, run->total);
    };
    Execute(
        std::move(request),
        [this, self = shared_from_this(), run, length](SRestResponse& response) {
            if (response.status == 308 && !response.cancelled && response.curlCode == CURLE_OK) {
                // "Range: bytes=0-N" says how much the service kept.
                const std::string range = response.Header("range");
                const size_t dash = range.rfind('-');
                // N is the last byte kept, so bytes=0-8388607 continues at 8388608.
                run->offset = dash == std::string::npos
                                  ? run->offset + length
                                  : std::strtoull(range.c_str() + dash + 1, nullptr, 10) + 1;
                if (run->offset >= run->total) {
                    SRestResponse bad = Synthetic(502, "The upload ended without an answer.");
                    run->done(bad);
                    return;
                }
                SendChunk(run);
                return;
            }
            // Brings the progress to its end before done runs, even if the last report fell short.
            if (OutcomeOf(response).ok && run->progress) run->progress(run->total, run->total);
            run->done(response);
        },
        run->ticket);
}
