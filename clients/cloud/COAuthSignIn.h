#pragma once
// COAuthSignIn: OAuth 2.0 sign-in of a desktop program, the authorisation
// code with PKCE (S256). The authorisation page opens in the system browser
// (through the browser opener, which tests replace); the provider sends the
// browser back to a listener on 127.0.0.1 that takes one request, whose state
// must be the one we sent; the code is then exchanged for tokens. Every step
// is bounded in time and ends on the caller's cancel test.
//
//     SOAuthConfig config = ...;               // addresses, client id: settings
//     COAuthSignIn signIn(config, CRestQueue::Shared());
//     SOAuthResult result = signIn.Run([&] { return stopped; });
//     if (result.outcome == EOAuthOutcome::Success) ... result.tokens.refreshToken ...
//
// Refresh asks the token address for a new access token from a refresh
// token; it runs on the queue and reports through its completion.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CloudJson.h"

class CRestQueue;

struct SOAuthConfig {
    std::string authorizeUrl;
    std::string tokenUrl;
    std::string clientId;
    std::string clientSecret; // none for a public client
    std::string scope;        // none when empty
    std::vector<std::pair<std::string, std::string>> extraAuthorizeParameters;
    double timeoutSeconds = 300; // the whole interactive sign-in
    std::string redirectPath = "/oauth";
};

struct SOAuthTokens {
    std::string accessToken;
    std::string refreshToken;
    std::string accountId;
    int64_t expiresIn = 0;   // seconds; 0 when the provider did not say
    cloud_json::Json answer; // the whole token answer
};

enum class EOAuthOutcome { Success, Refused, Cancelled, Failed, TimedOut };

struct SOAuthResult {
    EOAuthOutcome outcome = EOAuthOutcome::Failed;
    std::string error; // for the user; never holds a secret
    SOAuthTokens tokens;
};

// Opens an address in the user's browser; false when it could not.
using BrowserOpener = std::function<bool(const std::string& url)>;
// Replaces the opener of the process (an empty one restores the system
// browser); returns the one it replaced.
BrowserOpener SetBrowserOpener(BrowserOpener opener);
BrowserOpener GetBrowserOpener();
// The system browser: xdg-open with an argument vector, http(s) only.
bool OpenInSystemBrowser(const std::string& url);

class COAuthSignIn {
public:
    COAuthSignIn(SOAuthConfig config, CRestQueue& queue) : iConfig(std::move(config)), iQueue(queue) {}

    // The whole interactive sign-in, on the caller's thread (never the
    // queue's). cancelled is asked at least every 200 ms.
    SOAuthResult Run(const std::function<bool()>& cancelled);

    // A new access token from a refresh token. Refused: the provider turned
    // the refresh token down (sign in again). done runs on the queue's thread.
    static uint64_t Refresh(CRestQueue& queue, const SOAuthConfig& config, const std::string& refreshToken,
                            std::function<void(const SOAuthResult&)> done);

    // PKCE and state values.
    static std::string RandomText(size_t bytes); // base64url, no padding
    static std::string ChallengeOf(const std::string& verifier);
    static std::string Base64Url(const unsigned char* data, size_t length);
    std::string AuthorizeUrl(const std::string& redirectUri, const std::string& state,
                             const std::string& challenge) const;
    // The outcome of a token answer.
    static SOAuthResult FromTokenAnswer(long status, const std::string& body, bool transportFailed);

private:
    SOAuthResult Exchange(const std::string& code, const std::string& redirectUri,
                          const std::string& verifier, const std::function<bool()>& cancelled,
                          double deadline);

    SOAuthConfig iConfig;
    CRestQueue& iQueue;
};

// Runs the interactive sign-in on a thread of its own (the flow waits for
// the browser) and hands the result to done on the main thread, through the
// installed main-thread dispatcher (at once on the sign-in's thread when
// none is installed). cancelled is asked while the flow waits.
void RunSignInInBackground(SOAuthConfig config, CRestQueue& queue, std::function<bool()> cancelled,
                           std::function<void(const SOAuthResult&)> done);
