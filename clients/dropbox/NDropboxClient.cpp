/*
 * Turns Dropbox commands into HTTP requests on the shared queue and reports how each ended through
 * Complete. A command takes its generation at the start and passes it down the chain of callbacks;
 * paging, batch checks and chunked uploads go on only while that generation is current. Service
 * calls go through Call, which gets an access token if none is held, and Send, which repeats a
 * call refused with 401 once. The sign-in strings are guarded by iTokenLock, which must be
 * released before a callback runs. The object must be owned by a shared_ptr, since callbacks keep
 * it alive through shared_from_this.
 */
#include "NDropboxClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "cloud/CBaseClient.h"
#include "cloud/COAuthSignIn.h"
#include "cloud/CloudSettings.h"

using cloud_json::Json;

namespace {

// The current UTC time in the form the service takes, for example "1970-01-01T00:00:00Z" for time
// 0. gmtime_r fills a local record, so calls on several threads do not disturb each other; the 20
// characters and the NUL fit the buffer.
std::string NowIso()
{
    const time_t now = time(nullptr);
    tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

} // namespace

// State of one chunked upload, passed from callback to callback by shared_ptr. One request is
// under way at a time, so the fields carry no lock. When the chain just stops, as for a command
// that is no longer current, the last reference closes the file.
struct NDropboxClient::SUpload {
    int fd = -1;
    std::string localPath;
    std::string destPath;
    std::string sessionId;
    // Bytes the service has accepted so far. It goes out as the cursor's offset and must match
    // what the session holds, or the next chunk is refused.
    uint64_t offset = 0;
    uint64_t total = 0;
    // Bytes reported through progress; unlike offset, it moves only while the command is current.
    uint64_t confirmed = 0;
    std::vector<char> buffer;
    DropboxProgress progress;

    ~SUpload()
    {
        if (fd >= 0) close(fd);
    }
    // The next chunk into buffer; its length, or -1 with errno.
    ssize_t ReadChunk()
    {
        // Short reads are joined until the buffer is full, so a smaller result means the file
        // ended, and 0 means nothing was left. UploadNext takes that 0 as the sign to commit, so
        // the buffer must have a size before the first call.
        size_t filled = 0;
        while (filled < buffer.size()) {
            const ssize_t got = read(fd, buffer.data() + filled, buffer.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return -1;
            if (got == 0) break;
            filled += static_cast<size_t>(got);
        }
        return static_cast<ssize_t>(filled);
    }
};

NDropboxClient::NDropboxClient(CBaseClient* client)
    : NBaseClient(client), iQueue(CRestQueue::Shared()), iSettings(SDropboxSettings::Current())
{
}

NDropboxClient::~NDropboxClient()
{
    iSignInCancelled = true;
    iQueue.Cancel(iTask.exchange(0));
}

// ---------------------------------------------------------------- helpers

std::string NDropboxClient::ApiPath(const std::string& path)
{
    // The API names the root folder with an empty string and refuses "/"; other paths go out
    // unchanged.
    return path == "/" ? std::string() : path;
}

// Picks the most telling text there is: the service's error_summary, then a fixed word for status
// 429, then the transport's error, and the caller's generic text last. A body of {"error_summary":
// "path/not_found/"} gives "path/not_found/" whatever the status is.
std::string NDropboxClient::ErrorText(const SRestResponse& response, const std::string& generic)
{
    Json answer;
    if (cloud_json::ParseObject(response.body, answer)) {
        const std::string summary = cloud_json::Text(answer, "error_summary");
        if (!summary.empty()) return summary;
    }
    if (response.status == 429) return "too_many_requests";
    if (!response.transportError.empty()) return response.transportError;
    return generic;
}

// True as soon as a refresh token is held. It does not tell whether the service still accepts that
// token; iNeedsSignIn records a refusal.
bool NDropboxClient::SignedIn() const
{
    std::lock_guard<std::mutex> hold(iTokenLock);
    return !iRefreshToken.empty();
}

// The secret store's reference from the last successful FinishSignIn, empty if storing failed.
// Login does not set it.
std::string NDropboxClient::Persistence() const
{
    std::lock_guard<std::mutex> hold(iTokenLock);
    return iPersistence;
}

std::string NDropboxClient::AccountId() const
{
    std::lock_guard<std::mutex> hold(iTokenLock);
    return iAccountId;
}

void NDropboxClient::CancelQuery()
{
    // The flag stops a browser sign-in, whose cancel check reads it; the queue call stops the
    // request under way. exchange takes the task id out in one step, so a second cancel does not
    // use it again.
    iSignInCancelled = true;
    iQueue.Cancel(iTask.exchange(0));
}

// Makes sure there is an access token before Send runs. With none held, as after Login, the token
// is fetched first and the request goes out from that callback. The lock covers only the look at
// the token, because Send and Refresh take it themselves.
void NDropboxClient::Call(uint64_t generation, const std::string& endpoint, const Json& arg, Answer answer,
                          bool content, std::string body, std::function<bool(const char*, size_t)> onData,
                          std::function<void(uint64_t, uint64_t, uint64_t, uint64_t)> onProgress,
                          bool retried)
{
    bool haveToken = false;
    {
        std::lock_guard<std::mutex> hold(iTokenLock);
        haveToken = !iAccessToken.empty();
    }
    if (haveToken) {
        Send(generation, endpoint, arg, std::move(answer), content, std::move(body), std::move(onData),
             std::move(onProgress), retried);
        return;
    }
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    Refresh(generation,
            [=, answer = std::move(answer), body = std::move(body)](bool ok, const std::string& error) {
                if (!ok) {
                    // A failed renewal is dressed up as a 401 answer with an error_summary, so the
                    // caller's handler needs no second error path: ErrorText finds the text as if
                    // the service had sent it.
                    SRestResponse failed;
                    failed.status = 401;
                    failed.body = Json{{"error_summary", error}}.dump();
                    answer(failed);
                    return;
                }
                // Passing true for retried marks the token as new: if this call gets a 401 too,
                // the answer goes to the caller instead of starting another renewal.
                self->Send(generation, endpoint, arg, answer, content, body, onData, onProgress, true);
            });
}

// Posts one request with the current token. Content calls carry file data, so their JSON argument
// travels in a header and the address is the content host; other calls send the argument as the
// body.
void NDropboxClient::Send(uint64_t generation, const std::string& endpoint, const Json& arg, Answer answer,
                          bool content, std::string body, std::function<bool(const char*, size_t)> onData,
                          std::function<void(uint64_t, uint64_t, uint64_t, uint64_t)> onProgress,
                          bool retried)
{
    SRestRequest request;
    request.method = "POST";
    {
        std::lock_guard<std::mutex> hold(iTokenLock);
        request.headers.push_back("Authorization: Bearer " + iAccessToken);
    }
    if (content) {
        request.url = iSettings.contentUrl + "/" + endpoint;
        request.headers.push_back("Dropbox-API-Arg: " + cloud_json::AsciiDump(arg));
        request.headers.push_back("Content-Type: application/octet-stream");
        request.body = std::move(body);
    } else {
        request.url = iSettings.apiUrl + "/" + endpoint;
        request.headers.push_back("Content-Type: application/json");
        // With the replace handler, bytes that are not valid UTF-8, possible in a file name,
        // become U+FFFD; the default handler would throw here.
        request.body = arg.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    request.onData = onData;
    request.onProgress = onProgress;
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    // The request is moved into the queue below, so the body is copied first for a possible second
    // try. A call that is already the second try needs no copy.
    const std::string kept = retried ? std::string() : request.body;
    iTask = iQueue.Start(std::move(request), [=](SRestResponse& response) {
        // An expired access token is renewed once, then the call goes again.
        if (response.status == 401 && !retried && !response.cancelled && self->IsCurrent(generation)) {
            {
                // With the token cleared, Call goes through Refresh; otherwise it would send the
                // same expired token again. The inner block ends the lock before Call, which locks
                // the same mutex.
                std::lock_guard<std::mutex> hold(self->iTokenLock);
                self->iAccessToken.clear();
            }
            self->Call(generation, endpoint, arg, answer, content, kept, onData, onProgress, true);
            return;
        }
        answer(response);
    });
}

// Trades the refresh token for a new access token and then calls then exactly with the outcome.
// Without a refresh token, then runs at once on the caller's thread, before this method returns;
// otherwise it runs from the request's callback.
void NDropboxClient::Refresh(uint64_t generation, std::function<void(bool ok, const std::string& error)> then)
{
    std::string refreshToken;
    {
        std::lock_guard<std::mutex> hold(iTokenLock);
        refreshToken = iRefreshToken;
    }
    if (refreshToken.empty()) {
        iNeedsSignIn = true;
        then(false, "not signed in");
        return;
    }
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    iTask = COAuthSignIn::Refresh(
        iQueue, iSettings.OAuth(), refreshToken, [self, then](const SOAuthResult& result) {
            if (result.outcome == EOAuthOutcome::Success) {
                // The guard lives only inside this branch. It must be gone before then runs,
                // because then may lead to Send, which locks the same mutex.
                std::lock_guard<std::mutex> hold(self->iTokenLock);
                self->iAccessToken = result.tokens.accessToken;
            } else if (result.outcome == EOAuthOutcome::Refused) {
                // Only a refusal by the service calls for a new sign-in. Other failures, such as a
                // lost connection, leave the flag alone and pass on their own error text, so the
                // stored login can be tried again.
                self->iNeedsSignIn = true;
            }
            then(result.outcome == EOAuthOutcome::Success, result.outcome == EOAuthOutcome::Refused
                                                               ? "expired_access_token: sign in again"
                                                               : result.error);
        });
    (void)generation;
}

// ---------------------------------------------------------------- sign-in

bool NDropboxClient::Login(const std::string& storedPassword)
{
    // Loads the stored login without asking the service, so true means only that it could be read.
    // The text is split at the first "@": "id1@abc" gives account "id1" and refresh token "abc",
    // while "id1@" is turned down because no token follows.
    std::string login;
    if (storedPassword.empty() || !ResolveCloudSecret(storedPassword, login)) return false;
    const size_t at = login.find('@');
    if (at == std::string::npos || at + 1 >= login.size()) return false;
    std::lock_guard<std::mutex> hold(iTokenLock);
    iAccountId = login.substr(0, at);
    iRefreshToken = login.substr(at + 1);
    // A token left from an earlier account must not be used with the new login; the next Call
    // fetches one.
    iAccessToken.clear();
    iNeedsSignIn = false;
    return true;
}

void NDropboxClient::RefreshAccess()
{
    // Renews the token even when one is held, and ends as a command of its own, so a waiting
    // caller learns whether the stored login still works.
    const uint64_t generation = Generation();
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    Refresh(generation, [self, generation](bool ok, const std::string& error) {
        self->Complete(generation, ok ? std::nullopt : std::optional<std::string>(error));
    });
}

void NDropboxClient::RunSigninThenHandler(void*, SignInHandler handler)
{
    // CancelQuery leaves the flag set, so it is reset here; otherwise a new sign-in would count as
    // cancelled from the start.
    iSignInCancelled = false;
    // The sign-in may last for minutes in the background. A weak pointer keeps it from holding the
    // partner alive, and both callbacks must check whether the partner is still there.
    std::weak_ptr<NBaseClient> weak = weak_from_this();
    RunSignInInBackground(
        iSettings.OAuth(), iQueue,
        [weak] {
            auto partner = std::static_pointer_cast<NDropboxClient>(weak.lock());
            return !partner || partner->iClient() == nullptr || partner->iSignInCancelled;
        },
        [weak, handler](const SOAuthResult& result) {
            auto partner = std::static_pointer_cast<NDropboxClient>(weak.lock());
            if (!partner) {
                // With the partner gone there is nothing to store the tokens in, so the handler
                // gets a cancel error and a null partner, which it must be ready for.
                if (handler)
                    handler(SSignInError{kSignInErrorDomain, -1000, "The sign-in was cancelled."},
                            std::nullopt, nullptr);
                return;
            }
            partner->FinishSignIn(result, handler);
        });
}

// Stores the tokens of a finished sign-in and tells the handler. Success without a refresh token
// or account id counts as failed (-1001), since no lasting login can be built from it; outcomes
// other than Success and Failed give -1000.
void NDropboxClient::FinishSignIn(const SOAuthResult& result, const SignInHandler& handler)
{
    std::optional<SSignInError> error;
    std::optional<std::string> persistence;
    const SOAuthTokens& tokens = result.tokens;
    if (result.outcome == EOAuthOutcome::Success && !tokens.refreshToken.empty() &&
        !tokens.accountId.empty()) {
        // The stored text has the form that Login splits at the first "@". The secret store is
        // called before the lock is taken, so other threads do not wait for it.
        const std::string reference = StoreCloudSecret(kDropboxSecretService, tokens.accountId,
                                                       tokens.accountId + "@" + tokens.refreshToken);
        std::lock_guard<std::mutex> hold(iTokenLock);
        iAccountId = tokens.accountId;
        iRefreshToken = tokens.refreshToken;
        iAccessToken = tokens.accessToken;
        iPersistence = reference;
        iNeedsSignIn = false;
        // If storing failed, the sign-in still works for this object, but the handler gets no
        // reference to save.
        if (!reference.empty()) persistence = reference;
    } else if (result.outcome == EOAuthOutcome::Success || result.outcome == EOAuthOutcome::Failed) {
        error = SSignInError{kSignInErrorDomain, -1001,
                             result.error.empty() ? "The sign-in failed." : result.error};
    } else {
        error = SSignInError{kSignInErrorDomain, -1000, result.error};
    }
    // The token lock has ended with its branch, so the handler may call methods of this partner
    // that take it.
    if (handler) handler(error, persistence, this);
}

// ---------------------------------------------------------------- account and links

void NDropboxClient::GetUserName(std::shared_ptr<SDropboxResult> result)
{
    const uint64_t generation = Generation();
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    // This endpoint takes no argument; the null JSON value is sent as the body "null", which the
    // service expects here.
    Call(generation, "users/get_current_account", nullptr,
         [self, generation, result](SRestResponse& response) {
             Json answer;
             if (response.Ok() && cloud_json::ParseObject(response.body, answer)) {
                 const std::string email = cloud_json::Text(answer, "email");
                 result->userName =
                     !email.empty() ? email
                                    : cloud_json::Text(cloud_json::Member(answer, "name"), "display_name");
                 self->Complete(generation, std::nullopt);
                 return;
             }
             // An error already recorded for the command wins over the text made from this answer.
             self->Complete(generation, self->iError().value_or(ErrorText(response, "Account error")));
         });
}

SDropboxLink NDropboxClient::LinkOf(const Json& record)
{
    SDropboxLink link;
    link.id = cloud_json::Text(record, "id");
    link.url = cloud_json::Text(record, "url");
    link.pathLower = cloud_json::Text(record, "path_lower");
    const Json& permissions = cloud_json::Member(record, "link_permissions");
    link.visibility = cloud_json::Tag(cloud_json::Member(permissions, "resolved_visibility"));
    return link;
}

void NDropboxClient::GetUserSharedLinks(std::shared_ptr<SDropboxResult> result)
{
    result->links.clear();
    LinkPage(Generation(), Json::object(), result);
}

// Fetches one page of links and calls itself with the cursor until the service has no more. The
// links of all pages gather in result, which GetUserSharedLinks empties before the first page.
void NDropboxClient::LinkPage(uint64_t generation, const Json& arg, std::shared_ptr<SDropboxResult> result)
{
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    Call(generation, "sharing/list_shared_links", arg, [self, generation, result](SRestResponse& response) {
        Json answer;
        if (!response.Ok() || !cloud_json::ParseObject(response.body, answer)) {
            // A failure is logged, not reported: the command ends without an error and result
            // keeps the links of the pages that did arrive. A cancel is not logged.
            if (!response.cancelled)
                syslog(LOG_WARNING, "Get shared links error: %s", ErrorText(response, "").c_str());
            self->Complete(generation, std::nullopt);
            return;
        }
        for (const Json& record : cloud_json::Member(answer, "links"))
            result->links.push_back(LinkOf(record));
        const std::string cursor = cloud_json::Text(answer, "cursor");
        if (cloud_json::Bool(answer, "has_more") && !cursor.empty() && self->IsCurrent(generation))
            self->LinkPage(generation, Json{{"cursor", cursor}}, result);
        else
            self->Complete(generation, std::nullopt);
    });
}

void NDropboxClient::CreateUserSharedLink(const std::string& path, std::shared_ptr<SDropboxResult> result)
{
    const uint64_t generation = Generation();
    // The old links are dropped first, so after a failed request the list is empty; that is how
    // the caller can tell, as Complete gets no error here.
    result->links.clear();
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    Call(generation, "sharing/create_shared_link_with_settings", Json{{"path", path}},
         [self, generation, result](SRestResponse& response) {
             Json answer;
             if (response.Ok() && cloud_json::ParseObject(response.body, answer))
                 result->links.push_back(LinkOf(answer));
             self->Complete(generation, std::nullopt);
         });
}

// ---------------------------------------------------------------- listing

SDropboxEntry NDropboxClient::EntryOf(const Json& record)
{
    SDropboxEntry entry;
    entry.folder = cloud_json::Tag(record) == "folder";
    entry.name = cloud_json::Text(record, "name");
    entry.id = cloud_json::Text(record, "id");
    entry.clientModified = cloud_json::Text(record, "client_modified");
    entry.serverModified = cloud_json::Text(record, "server_modified");
    const int64_t size = cloud_json::Integer(record, "size");
    // Folders have no size. A negative number is turned into 0 before the cast, since -1 would
    // become 18446744073709551615.
    entry.size = size > 0 ? static_cast<uint64_t>(size) : 0;
    return entry;
}

void NDropboxClient::GetListingForFolder(const std::string& path, std::shared_ptr<SDropboxResult> result)
{
    // Entries are added to result without clearing it, so the caller must pass one whose list is
    // empty.
    ListPage(Generation(), "files/list_folder", Json{{"path", ApiPath(path)}, {"recursive", false}}, path,
             result, true);
}

// Handles both the first page and the ones after it; they differ in endpoint and argument, and
// first only chooses the generic error text. An error on a later page fails the whole command,
// although result already holds the earlier entries.
void NDropboxClient::ListPage(uint64_t generation, const std::string& endpoint, const Json& arg,
                              const std::string& path, std::shared_ptr<SDropboxResult> result, bool first)
{
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    Call(generation, endpoint, arg, [=](SRestResponse& response) {
        Json answer;
        if (response.cancelled) {
            self->Complete(generation, std::nullopt);
            return;
        }
        if (!response.Ok() || !cloud_json::ParseObject(response.body, answer)) {
            self->Complete(generation,
                           ErrorText(response, first ? "Listing error for folder " + path : "Listing error"));
            return;
        }
        ++result->pages;
        for (const Json& record : cloud_json::Member(answer, "entries")) {
            const std::string tag = cloud_json::Tag(record);
            // Records with other tags, such as "deleted", are not things the user can see in the
            // folder.
            if (tag == "file" || tag == "folder") result->entries.push_back(EntryOf(record));
        }
        const std::string cursor = cloud_json::Text(answer, "cursor");
        // An empty cursor ends the listing even if has_more is set, as there would be nothing to
        // continue from. The generation check stops the paging once the command was given up.
        if (cloud_json::Bool(answer, "has_more") && !cursor.empty() && self->IsCurrent(generation))
            self->ListPage(generation, "files/list_folder/continue", Json{{"cursor", cursor}}, path, result,
                           false);
        else
            self->Complete(generation, std::nullopt);
    });
}

// ---------------------------------------------------------------- folders and batches

void NDropboxClient::CreateFolder(const std::string& path)
{
    const uint64_t generation = Generation();
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    // With autorename off, a name that is taken gives an error instead of a folder with a changed
    // name.
    Call(generation, "files/create_folder_v2", Json{{"path", path}, {"autorename", false}},
         [self, generation](SRestResponse& response) {
             self->Complete(generation,
                            response.Ok() || response.cancelled
                                ? std::nullopt
                                : std::optional<std::string>(ErrorText(response, "Create folder error")));
         });
}

void NDropboxClient::RenamePath(const std::string& from, const std::string& to)
{
    const uint64_t generation = Generation();
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    Call(generation, "files/move_v2", Json{{"from_path", from}, {"to_path", to}, {"autorename", false}},
         [self, generation](SRestResponse& response) {
             self->Complete(generation,
                            response.Ok() || response.cancelled
                                ? std::nullopt
                                : std::optional<std::string>(ErrorText(response, "Rename error")));
         });
}

void NDropboxClient::RemoveItems(const std::vector<std::string>& paths)
{
    Json entries = Json::array();
    // The entries go out in the order of paths, which JudgeBatch needs to name the item that
    // failed.
    for (const auto& path : paths)
        entries.push_back(Json{{"path", path}});
    StartBatch(Generation(), "files/delete_batch", "files/delete_batch/check", Json{{"entries", entries}},
               paths, "Delete item(s) error");
}

// Moves several items in one batch. The source paths are kept in the same order as the entries, so
// a failure is reported under the name the item had before.
void NDropboxClient::MoveItems(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    Json entries = Json::array();
    std::vector<std::string> paths;
    for (const auto& pair : pairs) {
        entries.push_back(Json{{"from_path", pair.first}, {"to_path", pair.second}});
        paths.push_back(pair.first);
    }
    StartBatch(Generation(), "files/move_batch_v2", "files/move_batch/check_v2",
               Json{{"entries", entries}, {"autorename", false}}, paths, "Move item(s) error");
}

// Sends a batch, which the service may finish at once or run as a job. A job id leads to
// CheckBatch; other answers already hold the result and go straight to JudgeBatch.
void NDropboxClient::StartBatch(uint64_t generation, const std::string& endpoint,
                                const std::string& checkEndpoint, const Json& arg,
                                std::vector<std::string> paths, const std::string& generic)
{
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    // Shared rather than copied, because each check of a long job hands the path list on to the
    // next callback.
    auto shared = std::make_shared<std::vector<std::string>>(std::move(paths));
    Call(generation, endpoint, arg, [=](SRestResponse& response) {
        Json answer;
        if (response.cancelled) {
            self->Complete(generation, std::nullopt);
            return;
        }
        if (!response.Ok() || !cloud_json::ParseObject(response.body, answer)) {
            self->Complete(generation, ErrorText(response, generic));
            return;
        }
        if (cloud_json::Tag(answer) == "async_job_id" && !cloud_json::Text(answer, "async_job_id").empty())
            self->CheckBatch(generation, checkEndpoint, cloud_json::Text(answer, "async_job_id"), shared,
                             generic, self->iSettings.batchPollSeconds);
        else
            self->JudgeBatch(generation, answer, *shared, generic);
    });
}

// Asks once how a job stands. While it is in progress the next check is posted to the queue, so no
// thread is blocked between checks.
void NDropboxClient::CheckBatch(uint64_t generation, const std::string& checkEndpoint,
                                const std::string& jobId, std::shared_ptr<std::vector<std::string>> paths,
                                const std::string& generic, double pause)
{
    if (!IsCurrent(generation)) return; // the command gave up: no more checks
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    Call(generation, checkEndpoint, Json{{"async_job_id", jobId}}, [=](SRestResponse& response) {
        Json answer;
        if (response.cancelled) {
            self->Complete(generation, std::nullopt);
            return;
        }
        if (!response.Ok() || !cloud_json::ParseObject(response.body, answer)) {
            self->Complete(generation, ErrorText(response, generic));
            return;
        }
        if (cloud_json::Tag(answer) == "in_progress") {
            // Asked again after a pause that grows up to 5 s.
            const double next = std::min(pause * 2, 5.0);
            // This wait uses pause, the one after it uses next. Starting at 0.5 s, the first check
            // comes at once and the later ones after 0.5, 1, 2, 4, 5 and again 5 s.
            self->iQueue.Post(
                [=] { self->CheckBatch(generation, checkEndpoint, jobId, paths, generic, next); }, pause);
            return;
        }
        self->JudgeBatch(generation, answer, *paths, generic);
    });
}

// Turns the final answer of a batch into one outcome. Anything but "complete" fails as a whole;
// otherwise the failed entries are listed in one text, while the other entries have been carried
// out.
void NDropboxClient::JudgeBatch(uint64_t generation, const Json& answer,
                                const std::vector<std::string>& paths, const std::string& generic)
{
    if (cloud_json::Tag(answer) != "complete") {
        const std::string summary = cloud_json::Text(answer, "error_summary");
        Complete(generation, summary.empty() ? generic : summary);
        return;
    }
    // A complete batch may still hold entries that failed.
    std::string failures;
    size_t index = 0;
    for (const Json& entry : cloud_json::Member(answer, "entries")) {
        if (cloud_json::Tag(entry) == "failure") {
            const Json& failure = cloud_json::Member(entry, "failure");
            std::string reason = cloud_json::Tag(failure);
            // The reason is itself a tagged record, and a detail may sit under the name of its
            // tag. The tag "path_lookup" holding "not_found" gives "path_lookup/not_found".
            const std::string inner = cloud_json::Tag(cloud_json::Member(failure, reason.c_str()));
            if (!inner.empty()) reason += "/" + inner;
            // For "/a.txt" the full text becomes "Delete item(s) error: /a.txt
            // (path_lookup/not_found)". The "?" guards against an answer with more entries than
            // paths.
            failures += (failures.empty() ? "" : ", ") + (index < paths.size() ? paths[index] : "?") + " (" +
                        reason + ")";
        }
        // Counted for successful entries too, or the index would drift away from paths.
        ++index;
    }
    Complete(generation,
             failures.empty() ? std::nullopt : std::optional<std::string>(generic + ": " + failures));
}

// ---------------------------------------------------------------- transfers

void NDropboxClient::DownloadFile(const std::string& remotePath, const std::string& localPath,
                                  uint64_t expected, DropboxProgress progress)
{
    const uint64_t generation = Generation();
    // O_NOFOLLOW refuses a symbolic link as the last path component. O_TRUNC empties an existing
    // file before the request goes out, so the download starts at byte 0 and a failed one leaves
    // an empty or partial file.
    const int fd = open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Complete(generation, "File opening error (" + localPath + ": " + std::to_string(errno) + ")");
        return;
    }
    // Shared by the data callback and the answer handler; the file is closed when the last of them
    // lets go.
    struct SState {
        int fd = -1;
        uint64_t written = 0;
        bool writeFailed = false;
        ~SState()
        {
            if (fd >= 0) close(fd);
        }
    };
    auto state = std::make_shared<SState>();
    state->fd = fd;
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    auto link = Link();
    auto onData = [state, progress, expected, link, generation](const char* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            // write may take fewer bytes than offered, so the loop goes on from done until the
            // whole block is stored.
            const ssize_t n = write(state->fd, data + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Remembered so that the answer handler can name the disk error instead of
                // whatever the broken-off request reports.
                state->writeFailed = true;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        state->written += size;
        // Progress is passed on only for the current command, so one that was given up no longer
        // reports to its caller.
        if (progress) link->RunIfCurrent(generation, [&] { progress(size, state->written, expected); });
        return true;
    };
    Call(
        generation, "files/download", Json{{"path", ApiPath(remotePath)}},
        [self, generation, state, localPath](SRestResponse& response) {
            if (response.cancelled) {
                self->Complete(generation, std::nullopt);
                return;
            }
            std::optional<std::string> error;
            // The write error is checked first because it is the cause when the request failed
            // too. fsync comes last, so that errors the system finds only when writing to disk
            // still count before success is reported.
            if (state->writeFailed)
                error = "File write error (" + localPath + ")";
            else if (!response.Ok())
                error = ErrorText(response, "Download error");
            else if (fsync(state->fd) != 0)
                error = "File write error (" + localPath + ")";
            self->Complete(generation, error);
        },
        true, std::string(), onData);
}

// Opens the file and starts the chain of UploadNext calls, one chunk in memory at a time. The size
// read here serves only the progress display; the end of the upload is found by reading.
void NDropboxClient::UploadBigFile(const std::string& localPath, const std::string& destPath,
                                   DropboxProgress progress)
{
    const uint64_t generation = Generation();
    auto upload = std::make_shared<SUpload>();
    upload->localPath = localPath;
    upload->destPath = destPath;
    upload->progress = std::move(progress);
    upload->fd = open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (upload->fd < 0) {
        Complete(generation, "File opening error (" + localPath + ": " + std::to_string(errno) + ")");
        return;
    }
    struct stat info {};
    fstat(upload->fd, &info);
    upload->total = static_cast<uint64_t>(info.st_size);
    upload->buffer.resize(kChunkSize);
    UploadNext(generation, upload);
}

// Closes the file before Complete, so whoever waits for the command finds it closed. The
// descriptor is set to -1, which keeps the destructor from closing it a second time.
void NDropboxClient::EndUpload(uint64_t generation, std::shared_ptr<SUpload> upload,
                               std::optional<std::string> error)
{
    if (upload->fd >= 0) close(upload->fd);
    upload->fd = -1;
    Complete(generation, std::move(error));
}

// Sends one chunk, and its answer handler calls this again. A file of two and a half chunks takes
// start, append, append with the half chunk, and then finish at the offset of the full length.
void NDropboxClient::UploadNext(uint64_t generation, std::shared_ptr<SUpload> upload)
{
    if (!IsCurrent(generation)) return;
    const ssize_t length = upload->ReadChunk();
    if (length < 0) {
        EndUpload(generation, upload,
                  "File read error (" + upload->localPath + ": " + std::to_string(errno) + ")");
        return;
    }
    // The session id comes with the first answer, so an empty one means that the session must
    // still be opened.
    const bool start = upload->sessionId.empty();
    auto self = std::static_pointer_cast<NDropboxClient>(shared_from_this());
    const std::string body(upload->buffer.data(), static_cast<size_t>(length));
    // Progress is reported per confirmed chunk.
    auto confirm = [upload](uint64_t bytes) {
        upload->confirmed += bytes;
        if (upload->progress) upload->progress(bytes, upload->confirmed, upload->total);
    };
    // An empty file reads 0 bytes on its first pass as well, but there is no session to commit
    // yet; start then goes out with an empty body and the second pass comes here.
    if (!start && length == 0) {
        // At the end: the session is committed, overwriting what is there.
        Json arg{{"cursor", {{"session_id", upload->sessionId}, {"offset", upload->offset}}},
                 {"commit",
                  {{"path", upload->destPath},
                   {"mode", "overwrite"},
                   {"autorename", false},
                   {"client_modified", NowIso()},
                   {"mute", false}}}};
        // Nothing is left to read, so the file need not stay open during the commit.
        close(upload->fd);
        upload->fd = -1;
        Call(
            generation, "files/upload_session/finish", arg,
            [self, generation, upload](SRestResponse& response) {
                self->EndUpload(generation, upload,
                                response.Ok() || response.cancelled
                                    ? std::nullopt
                                    : std::optional<std::string>(ErrorText(response, "Upload error")));
            },
            true, std::string());
        return;
    }
    // The session stays open after each chunk, also after the last; finish closes it.
    const Json arg = start ? Json{{"close", false}}
                           : Json{{"cursor", {{"session_id", upload->sessionId}, {"offset", upload->offset}}},
                                  {"close", false}};
    Call(
        generation, start ? "files/upload_session/start" : "files/upload_session/append_v2", arg,
        [self, generation, upload, length, start, confirm](SRestResponse& response) {
            Json answer;
            if (response.cancelled) {
                self->EndUpload(generation, upload, std::nullopt);
                return;
            }
            // Only the start answer must hold a session id. For an append, the status alone
            // decides, as its body carries nothing needed.
            if (!response.Ok() || (start && (!cloud_json::ParseObject(response.body, answer) ||
                                             cloud_json::Text(answer, "session_id").empty()))) {
                self->EndUpload(generation, upload, ErrorText(response, "Upload error"));
                return;
            }
            // Both values must be set before UploadNext runs, which builds the next cursor from
            // them. offset moves only here, after the service took the chunk.
            if (start) upload->sessionId = cloud_json::Text(answer, "session_id");
            upload->offset += static_cast<uint64_t>(length);
            self->Link()->RunIfCurrent(generation, [&] { confirm(static_cast<uint64_t>(length)); });
            // An empty first chunk (an empty file) is committed at once.
            self->UploadNext(generation, upload);
        },
        true, body);
}
