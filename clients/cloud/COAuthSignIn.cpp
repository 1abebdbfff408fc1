/*
 * Signs a user in through the browser and trades the returned code for tokens. Run prepares the
 * random values and the listener, opens the authorisation address, checks the request that comes
 * back and passes its code to Exchange, which posts it through the request queue and blocks until
 * the completion reports. Refresh posts to the same token address without blocking, and both read
 * the answer with FromTokenAnswer. One deadline, taken at the start of Run, covers the browser
 * part and the exchange. The browser opener is shared by the whole process and guarded by its own
 * lock.
 */
#include "COAuthSignIn.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "CLoopbackListener.h"
#include "CRestQueue.h"
#include "MainDispatcher.h"

extern char** environ;

namespace {

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A function-local static is built on first use, so the lock and the opener are ready even for
// callers that run during static initialisation.
std::mutex& OpenerLock()
{
    static std::mutex lock;
    return lock;
}

BrowserOpener& Opener()
{
    static BrowserOpener opener;
    return opener;
}

} // namespace

bool OpenInSystemBrowser(const std::string& url)
{
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return false;
    // xdg-open takes no "--"; an address that starts with a scheme cannot
    // be read as an option.
    std::string program = "xdg-open";
    // posix_spawnp wants mutable argument strings, hence the named program string and the
    // const_cast. No shell is involved, so characters such as '&' in the address need no quoting.
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands the address on and ends; reap it without blocking anyone.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    // True means that the process was started; its exit status is not looked at.
    return true;
}

BrowserOpener SetBrowserOpener(BrowserOpener opener)
{
    std::lock_guard<std::mutex> hold(OpenerLock());
    BrowserOpener previous = std::move(Opener());
    Opener() = std::move(opener);
    return previous;
}

// Hands out a copy, so the caller runs the opener without holding the lock, and a replacement made
// meanwhile does not disturb that call.
BrowserOpener GetBrowserOpener()
{
    std::lock_guard<std::mutex> hold(OpenerLock());
    return Opener() ? Opener() : BrowserOpener(&OpenInSystemBrowser);
}

std::string COAuthSignIn::Base64Url(const unsigned char* data, size_t length)
{
    // EVP_EncodeBlock writes 4 characters for every 3 bytes begun, plus a closing NUL that its
    // return value leaves out. For a 32-byte digest that is 4 * 11 + 1 = 45 bytes of room and 44
    // written; removing one '=' leaves 43.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(length));
    out.resize(static_cast<size_t>(written));
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    for (char& c : out)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// An empty string reports that the random generator failed, and Run must test for it before using
// the value.
std::string COAuthSignIn::RandomText(size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    if (RAND_bytes(random.data(), static_cast<int>(bytes)) != 1) return std::string();
    return Base64Url(random.data(), random.size());
}

// The digest is taken over the verifier's characters, not over the random bytes behind them,
// because the provider repeats the same computation on the text it receives in the exchange.
std::string COAuthSignIn::ChallengeOf(const std::string& verifier)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64Url(digest, sizeof digest);
}

std::string COAuthSignIn::AuthorizeUrl(const std::string& redirectUri, const std::string& state,
                                       const std::string& challenge) const
{
    std::vector<std::pair<std::string, std::string>> fields = {
        {"client_id", iConfig.clientId}, {"response_type", "code"},
        {"redirect_uri", redirectUri},   {"state", state},
        {"code_challenge", challenge},   {"code_challenge_method", "S256"}};
    if (!iConfig.scope.empty()) fields.emplace_back("scope", iConfig.scope);
    for (const auto& extra : iConfig.extraAuthorizeParameters)
        fields.push_back(extra);
    // An authorizeUrl that already carries a query is continued with '&'; a second '?' would
    // become part of the last value.
    const char joint = iConfig.authorizeUrl.find('?') == std::string::npos ? '?' : '&';
    return iConfig.authorizeUrl + joint + CRestQueue::FormBody(fields);
}

// Success needs a completed transfer, a 2xx status, a parsed object and a non-empty access_token;
// a 200 without the token is therefore Failed. A 400 whose error is "invalid_grant" gives Refused,
// while a 503 with an unparsable body gives Failed and "Sign-in error (503)".
SOAuthResult COAuthSignIn::FromTokenAnswer(long status, const std::string& body, bool transportFailed)
{
    SOAuthResult result;
    cloud_json::Json answer;
    const bool parsed = cloud_json::ParseObject(body, answer);
    if (!transportFailed && status >= 200 && status < 300 && parsed &&
        !cloud_json::Text(answer, "access_token").empty()) {
        result.outcome = EOAuthOutcome::Success;
        result.tokens.accessToken = cloud_json::Text(answer, "access_token");
        result.tokens.refreshToken = cloud_json::Text(answer, "refresh_token");
        result.tokens.accountId = cloud_json::Text(answer, "account_id");
        result.tokens.expiresIn = cloud_json::Integer(answer, "expires_in");
        // Moved last, since the fields above are still read from answer.
        result.tokens.answer = std::move(answer);
        return result;
    }
    if (transportFailed || status == 0) {
        result.outcome = EOAuthOutcome::Failed;
        result.error = "The sign-in service could not be reached.";
        return result;
    }
    // 400 and 401 with an OAuth error: the grant was turned down.
    const std::string code = parsed ? cloud_json::Text(answer, "error") : std::string();
    const std::string description = parsed ? cloud_json::Text(answer, "error_description") : std::string();
    result.outcome =
        (status == 400 || status == 401) && !code.empty() ? EOAuthOutcome::Refused : EOAuthOutcome::Failed;
    result.error = !description.empty() ? description
                   : !code.empty()      ? code
                                        : "Sign-in error (" + std::to_string(status) + ")";
    return result;
}

SOAuthResult COAuthSignIn::Run(const std::function<bool()>& cancelled)
{
    SOAuthResult result;
    // Taken before the browser opens, so time the user spends there is deducted from what Exchange
    // may use.
    const double deadline = Now() + iConfig.timeoutSeconds;
    CLoopbackListener listener;
    // 48 random bytes become 64 characters, inside the 43 to 128 that PKCE allows for a verifier;
    // the 24 bytes of state become 32.
    const std::string verifier = RandomText(48);
    const std::string state = RandomText(24);
    // The early returns that set just an error rely on the default outcome, Failed.
    if (verifier.empty() || state.empty() || !listener.Start()) {
        result.error = "The sign-in could not be prepared.";
        return result;
    }
    // The port is known only after Start. Exchange sends this same string again, because the
    // provider compares it with the one in the authorisation request.
    const std::string redirectUri =
        "http://127.0.0.1:" + std::to_string(listener.Port()) + iConfig.redirectPath;
    if (!GetBrowserOpener()(AuthorizeUrl(redirectUri, state, ChallengeOf(verifier)))) {
        result.error = "The browser could not be opened for the sign-in.";
        return result;
    }
    SLoopbackRequest request;
    const bool came = listener.WaitForRequest(iConfig.timeoutSeconds, cancelled, request,
                                              "You can close this window and return to Tarvo FTP.");
    // The listener starts its own timeout later than deadline was taken, so a wait that ran out
    // finds Now() past deadline and becomes TimedOut. Failed is left for a request that came early
    // but could not be read.
    if (!came) {
        const bool stopped = cancelled && cancelled();
        result.outcome = stopped             ? EOAuthOutcome::Cancelled
                         : Now() >= deadline ? EOAuthOutcome::TimedOut
                                             : EOAuthOutcome::Failed;
        result.error = stopped ? "The sign-in was cancelled." : "The sign-in did not finish in time.";
        return result;
    }
    // A missing state reads as an empty string and cannot match, because state was checked to be
    // non-empty. This test comes first so that neither error nor code from an unrelated request is
    // acted on.
    if (request.path != iConfig.redirectPath || request.query["state"] != state) {
        result.error = "The sign-in answer did not match the request.";
        return result;
    }
    if (!request.query["error"].empty()) {
        result.outcome =
            request.query["error"] == "access_denied" ? EOAuthOutcome::Refused : EOAuthOutcome::Failed;
        result.error = "The sign-in was refused (" + request.query["error"] + ").";
        return result;
    }
    if (request.query["code"].empty()) {
        result.error = "The sign-in answer carried no code.";
        return result;
    }
    return Exchange(request.query["code"], redirectUri, verifier, cancelled, deadline);
}

SOAuthResult COAuthSignIn::Exchange(const std::string& code, const std::string& redirectUri,
                                    const std::string& verifier, const std::function<bool()>& cancelled,
                                    double deadline)
{
    struct SWait {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        SOAuthResult result;
    };
    // Shared with the completion, which may still run after this method has given up and returned;
    // locals captured by reference would be gone by then.
    auto wait = std::make_shared<SWait>();
    std::vector<std::pair<std::string, std::string>> fields = {{"grant_type", "authorization_code"},
                                                               {"code", code},
                                                               {"redirect_uri", redirectUri},
                                                               {"code_verifier", verifier},
                                                               {"client_id", iConfig.clientId}};
    if (!iConfig.clientSecret.empty()) fields.emplace_back("client_secret", iConfig.clientSecret);
    SRestRequest request;
    request.method = "POST";
    request.url = iConfig.tokenUrl;
    request.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
    request.body = CRestQueue::FormBody(fields);
    const uint64_t id = iQueue.Start(std::move(request), [wait](SRestResponse& response) {
        SOAuthResult result = FromTokenAnswer(response.status, response.body, response.curlCode != CURLE_OK);
        // Finish gives a cancelled request a curl error, which FromTokenAnswer reports as an
        // unreachable service, so the result is replaced.
        if (response.cancelled)
            result = SOAuthResult{EOAuthOutcome::Cancelled, "The sign-in was cancelled.", {}};
        std::lock_guard<std::mutex> hold(wait->lock);
        wait->result = std::move(result);
        wait->done = true;
        wait->changed.notify_all();
    });
    std::unique_lock<std::mutex> hold(wait->lock);
    while (!wait->done) {
        if ((cancelled && cancelled()) || Now() >= deadline) {
            // The completion takes this lock on the queue's thread, so it is released while the
            // cancel is handed over. The wait that follows gives the completion up to 2 seconds to
            // run, and this method then returns its own result.
            hold.unlock();
            iQueue.Cancel(id);
            hold.lock();
            wait->changed.wait_for(hold, std::chrono::seconds(2), [&] { return wait->done; });
            SOAuthResult result{cancelled && cancelled() ? EOAuthOutcome::Cancelled : EOAuthOutcome::TimedOut,
                                "The sign-in did not finish.",
                                {}};
            return result;
        }
        // A wakeup without a result does no harm, since the loop tests done again; the 200 ms
        // limit keeps the cancel test and the deadline checked.
        wait->changed.wait_for(hold, std::chrono::milliseconds(200));
    }
    return wait->result;
}

uint64_t COAuthSignIn::Refresh(CRestQueue& queue, const SOAuthConfig& config, const std::string& refreshToken,
                               std::function<void(const SOAuthResult&)> done)
{
    std::vector<std::pair<std::string, std::string>> fields = {
        {"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", config.clientId}};
    if (!config.clientSecret.empty()) fields.emplace_back("client_secret", config.clientSecret);
    SRestRequest request;
    request.method = "POST";
    request.url = config.tokenUrl;
    request.headers = {"Content-Type: application/x-www-form-urlencoded", "Accept: application/json"};
    request.body = CRestQueue::FormBody(fields);
    // The completion keeps its own copy of refreshToken, because the caller's string may be gone
    // when the answer arrives.
    return queue.Start(std::move(request), [done = std::move(done), refreshToken](SRestResponse& response) {
        SOAuthResult result = FromTokenAnswer(response.status, response.body, response.curlCode != CURLE_OK);
        if (response.cancelled) result = SOAuthResult{EOAuthOutcome::Cancelled, "Cancelled.", {}};
        // Providers that keep the refresh token do not send it again.
        if (result.outcome == EOAuthOutcome::Success && result.tokens.refreshToken.empty())
            result.tokens.refreshToken = refreshToken;
        done(result);
    });
}

void RunSignInInBackground(SOAuthConfig config, CRestQueue& queue, std::function<bool()> cancelled,
                           std::function<void(const SOAuthResult&)> done)
{
    // The thread is detached and owns config and both callbacks, but holds queue by reference, so
    // the queue must outlive the whole sign-in.
    std::thread([config = std::move(config), &queue, cancelled = std::move(cancelled),
                 done = std::move(done)] {
        COAuthSignIn signIn(config, queue);
        // Shared ownership keeps the result alive in the posted task after this thread has ended.
        // The dispatcher is looked up after Run, so the one installed at that moment is used.
        auto result = std::make_shared<SOAuthResult>(signIn.Run(cancelled));
        tarvo::foundation::MainDispatcher* dispatcher = tarvo::foundation::MainDispatcher::Installed();
        if (dispatcher != nullptr)
            dispatcher->Post([done, result] { done(*result); });
        else
            done(*result);
    }).detach();
}
