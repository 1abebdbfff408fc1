// The REST queue over curl multi and the OAuth sign-in with PKCE, against a
// stub on loopback and the fake browser.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FakeBrowser.h"
#include "HttpStub.h"
#include "PeerUtil.h"
#include "cloud/COAuthSignIn.h"
#include "cloud/CRestQueue.h"

using namespace tarvo::test;

namespace {

// Waits for a completion that runs on the queue's thread.
struct Outcome {
    // Guards count and response, which the queue's thread writes and the test's thread waits for.
    std::mutex lock;
    std::condition_variable changed;
    // Counts completions instead of keeping a flag, so that a second call for one request can be
    // noticed.
    int count = 0;
    SRestResponse response;

    // The returned function keeps a pointer to this object, so the Outcome has to live until the
    // request has completed. The response is stored before the count rises, and a waiter that sees
    // the count finds the response filled in.
    CRestQueue::Done Done()
    {
        return [this](SRestResponse& r) {
            std::lock_guard<std::mutex> hold(lock);
            response = r;
            ++count;
            changed.notify_all();
        };
    }
    bool Wait(double seconds = 10)
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate covers a completion that came before the wait as well as spurious
        // wake-ups. False means that the time ran out.
        return changed.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return count > 0; });
    }
};

} // namespace

TEST(CloudRestQueue, RequestsCarryTheirMethodHeadersAndBodyAndAnswersComeBack)
{
    HttpStub stub([](const StubRequest& r) {
        if (r.Target() == "/missing")
            return HttpAnswer("409 Conflict", R"({"error_summary":"path/not_found/"})");
        // The answer repeats method, header and body, so one comparison shows that all three
        // reached the server.
        return HttpAnswer("200 OK",
                          "{\"echo\":\"" + r.method + " " + r.Header("X-Test") + " " + r.body + "\"}",
                          {"Content-Type: application/json", "Retry-After: 3"});
    });
    ASSERT_TRUE(stub.Start());
    CRestQueue queue;
    Outcome ok, refused;
    SRestRequest request;
    request.method = "POST";
    request.url = stub.Url() + "/call";
    request.headers = {"X-Test: yes"};
    request.body = "payload";
    queue.Start(request, ok.Done());
    // The same request object is changed and started again while the first call may still be under
    // way. The test thus relies on Start having taken what it needs by the time it returns.
    request.url = stub.Url() + "/missing";
    queue.Start(request, refused.Done());
    ASSERT_TRUE(ok.Wait());
    ASSERT_TRUE(refused.Wait());
    EXPECT_TRUE(ok.response.Ok());
    EXPECT_EQ(ok.response.body, R"({"echo":"POST yes payload"})");
    // The stub sent "Retry-After"; asking in lower case checks that header names are matched
    // without regard to case.
    EXPECT_EQ(ok.response.Header("retry-after"), "3");
    EXPECT_FALSE(refused.response.Ok());
    // A 409 is still a completed exchange: it is not Ok, but its status and body stay readable,
    // and the service's error text is in that body.
    EXPECT_EQ(refused.response.status, 409);
    EXPECT_NE(refused.response.body.find("path/not_found"), std::string::npos);
}

TEST(CloudRestQueue, ACancelledRequestEndsAtOnceAndItsCompletionRunsOnce)
{
    HttpStub stub([](const StubRequest&) { return StubAnswer{"\x01stall"}; });
    ASSERT_TRUE(stub.Start());
    CRestQueue queue;
    Outcome outcome;
    SRestRequest request;
    request.url = stub.Url() + "/slow";
    const uint64_t id = queue.Start(request, outcome.Done());
    // Waits until the stub has the request, so Cancel meets one that is in flight and not one
    // still queued.
    ASSERT_TRUE(WaitUntil([&] { return stub.RequestCount() == 1; }, 5000));
    const auto start = std::chrono::steady_clock::now();
    queue.Cancel(id);
    ASSERT_TRUE(outcome.Wait(5));
    // Tighter than the wait above: the completion has to come from the cancel itself, not from
    // some later timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(outcome.response.cancelled);
    queue.Cancel(id); // finished: nothing happens
    // Leaves time for a wrong second completion to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(outcome.count, 1);
}

TEST(CloudRestQueue, DelayedTasksRunInOrderOnTheQueueThread)
{
    CRestQueue queue;
    std::mutex lock;
    std::vector<int> order;
    // Starts true and is only ever and-ed, so a single task on another thread leaves it false for
    // good.
    std::atomic<bool> onQueue{true};
    // The delayed task is posted first but records 2. The order {1, 2} therefore comes from the
    // delay and cannot come from the order of posting.
    queue.Post(
        [&] {
            std::lock_guard<std::mutex> h(lock);
            order.push_back(2);
            onQueue = onQueue && queue.OnQueueThread();
        },
        0.1);
    queue.Post([&] {
        std::lock_guard<std::mutex> h(lock);
        order.push_back(1);
        onQueue = onQueue && queue.OnQueueThread();
    });
    // The tasks refer to locals of this test, so it waits for both to have run. The size is read
    // under the lock because the queue's thread changes the vector.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> h(lock);
            return order.size() == 2;
        },
        5000));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(onQueue);
}

TEST(CloudRestQueue, TraceLinesNeverShowASecret)
{
    struct Case {
        const char* line;
        const char* masked;
    };
    // The masking keeps what is useful for reading a trace: the header name in its own case, the
    // state parameter, the JSON around a token. The form line has refresh_token both as a value,
    // which stays, and as a key, whose value is masked. The last line has no secret and has to
    // come through unchanged.
    const Case cases[] = {
        {"Authorization: Bearer sl.abc123", "Authorization: ***"},
        {"authorization: Basic dXNlcjpwYXNz", "authorization: ***"},
        {"GET /cb?code=XYZ&state=s1 HTTP/1.1", "GET /cb?code=***&state=s1 HTTP/1.1"},
        {"grant_type=refresh_token&refresh_token=r-1&client_secret=s3",
         "grant_type=refresh_token&refresh_token=***&client_secret=***"},
        {R"({"access_token": "sl.secret", "expires_in": 14400})",
         R"({"access_token": "***", "expires_in": 14400})"},
        {"Content-Type: application/json", "Content-Type: application/json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRestQueue::MaskSecrets(c.line), c.masked) << c.line;
}

TEST(CloudRestQueue, TheTraceSinkSeesHeadsWithTheTokenMasked)
{
    HttpStub stub([](const StubRequest&) { return HttpAnswer("200 OK", "{}"); });
    ASSERT_TRUE(stub.Start());
    CRestQueue queue;
    std::mutex lock;
    std::string seen;
    // Set before the request starts, so its head is traced too. The sink locks because its lines
    // need not come on the test's thread.
    queue.SetTraceSink([&](const std::string& line) {
        std::lock_guard<std::mutex> h(lock);
        seen += line + "\n";
    });
    Outcome outcome;
    SRestRequest request;
    request.url = stub.Url() + "/x";
    request.headers = {"Authorization: Bearer TOPSECRET"};
    queue.Start(request, outcome.Done());
    ASSERT_TRUE(outcome.Wait());
    std::lock_guard<std::mutex> h(lock);
    // This check gives the next one its worth: without it, an empty trace would pass as one that
    // hides the token.
    EXPECT_NE(seen.find("Authorization: ***"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("TOPSECRET"), std::string::npos) << seen;
}

// ---------------------------------------------------------------- sign-in

namespace {

// The provider's stub: the authorisation page sends the browser straight
// back to the redirect address; the token address checks the PKCE verifier.
class ProviderStub {
public:
    // The handler goes through this object, so a provider has to outlive the requests made to it.
    // It is not copied or moved once started.
    ProviderStub() : stub([this](const StubRequest& r) { return Answer(r); }) { stub.Start(); }
    SOAuthConfig Config(double timeout = 10) const
    {
        SOAuthConfig config;
        config.authorizeUrl = stub.Url() + "/oauth2/authorize";
        config.tokenUrl = stub.Url() + "/oauth2/token";
        config.clientId = "appkey1";
        config.timeoutSeconds = timeout;
        // A parameter beyond the standard set; the browser test looks for it in the address that
        // was opened.
        config.extraAuthorizeParameters = {{"token_access_type", "offline"}};
        return config;
    }
    StubAnswer Answer(const StubRequest& r)
    {
        if (r.Target() == "/oauth2/authorize") {
            std::lock_guard<std::mutex> hold(lock);
            // Kept from the authorisation step so that the token step can compare the verifier
            // with it.
            challenge = r.Query("code_challenge");
            method = r.Query("code_challenge_method");
            // The state goes back as it came; the forged case below changes it on the way. With
            // refuse set, an error takes the place of the code.
            const std::string back = r.Query("redirect_uri") + "?state=" + r.Query("state") +
                                     (refuse ? "&error=access_denied" : "&code=thecode");
            return HttpAnswer("302 Found", "", {"Location: " + back});
        }
        if (r.Target() == "/oauth2/token") {
            std::lock_guard<std::mutex> hold(lock);
            const std::string verifier = FormValue(r.body, "code_verifier");
            // The refresh grant carries no verifier, so it is handled before the PKCE check. Its
            // answer has no new refresh token, which makes the caller keep the old one.
            if (FormValue(r.body, "grant_type") == "refresh_token") {
                if (FormValue(r.body, "refresh_token") != "refresh-1")
                    return HttpAnswer("400 Bad Request", R"({"error":"invalid_grant"})");
                return HttpAnswer("200 OK", R"({"access_token":"access-2","expires_in":14400})");
            }
            // Both have to fit: the code handed out above, and a verifier whose hash is the
            // challenge seen at the authorisation address. A client that sent a fresh verifier
            // would get invalid_grant.
            if (FormValue(r.body, "code") != "thecode" || COAuthSignIn::ChallengeOf(verifier) != challenge)
                return HttpAnswer("400 Bad Request", R"({"error":"invalid_grant"})");
            return HttpAnswer(
                "200 OK",
                R"({"access_token":"access-1","refresh_token":"refresh-1","expires_in":14400,"account_id":"dbid:A1"})");
        }
        return HttpAnswer("404 Not Found");
    }

    HttpStub stub;
    std::mutex lock;
    std::string challenge, method;
    bool refuse = false;
};

} // namespace

TEST(CloudSignIn, PkceChallengeIsTheS256OfTheVerifier)
{
    // The worked example of the PKCE standard.
    EXPECT_EQ(COAuthSignIn::ChallengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const std::string a = COAuthSignIn::RandomText(48), b = COAuthSignIn::RandomText(48);
    // The argument counts random bytes, not characters: 48 bytes make 48 / 3 * 4 = 64 base64
    // characters, with no padding.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    // Only the URL alphabet of base64 may appear, so the text can go into an address without
    // escaping.
    EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
}

TEST(CloudSignIn, TheBrowserSignInEndsWithTokensFromTheCode)
{
    ProviderStub provider;
    FakeBrowser browser;
    CRestQueue queue;
    COAuthSignIn signIn(provider.Config(), queue);
    // Run blocks until the sign-in has ended; the empty argument means that there is no stop
    // check.
    const SOAuthResult result = signIn.Run({});
    ASSERT_EQ(result.outcome, EOAuthOutcome::Success) << result.error;
    EXPECT_EQ(result.tokens.accessToken, "access-1");
    EXPECT_EQ(result.tokens.refreshToken, "refresh-1");
    EXPECT_EQ(result.tokens.accountId, "dbid:A1");
    EXPECT_EQ(provider.method, "S256");
    // An assertion, because the lines below read the first opened address.
    ASSERT_EQ(browser.Opened().size(), 1u);
    EXPECT_NE(browser.Opened()[0].find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos);
    EXPECT_NE(browser.Opened()[0].find("token_access_type=offline"), std::string::npos);
}

TEST(CloudSignIn, RefusedForgedAndAbandonedSignInsFailWithinTheirTime)
{
    {
        ProviderStub provider;
        provider.refuse = true;
        FakeBrowser browser;
        CRestQueue queue;
        EXPECT_EQ(COAuthSignIn(provider.Config(), queue).Run({}).outcome, EOAuthOutcome::Refused);
    }
    {
        ProviderStub provider;
        FakeBrowser browser;
        // Swaps the text between "state=" and the next "&", so "?state=s1&code=thecode" becomes
        // "?state=forged&code=thecode". The code stays valid, and the state alone has to make the
        // sign-in fail.
        browser.SetRewrite([](const std::string& url) {
            const size_t at = url.find("state=");
            return url.substr(0, at) + "state=forged" + url.substr(url.find('&', at));
        });
        CRestQueue queue;
        const SOAuthResult result = COAuthSignIn(provider.Config(), queue).Run({});
        // Failed rather than Refused: the provider said yes, but the answer did not belong to this
        // sign-in.
        EXPECT_EQ(result.outcome, EOAuthOutcome::Failed);
        EXPECT_EQ(result.tokens.accessToken, "");
    }
    {
        ProviderStub provider;
        FakeBrowser browser(FakeBrowser::Mode::Abandon);
        CRestQueue queue;
        const auto start = std::chrono::steady_clock::now();
        // The browser never comes back, so only the limit of one second can end this run.
        EXPECT_EQ(COAuthSignIn(provider.Config(1), queue).Run({}).outcome, EOAuthOutcome::TimedOut);
        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop = true;
        });
        // The limit is now 30 seconds, so ending early has to come from the stop check, which
        // turns true after 200 milliseconds.
        EXPECT_EQ(COAuthSignIn(provider.Config(30), queue).Run([&] { return stop.load(); }).outcome,
                  EOAuthOutcome::Cancelled);
        stopper.join();
        // Covers both runs, about 1.2 seconds together, and stays far below the 30 that a missed
        // stop would take.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(CloudSignIn, ARefreshGivesANewAccessTokenAndARefusedOneSaysSo)
{
    ProviderStub provider;
    CRestQueue queue;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SOAuthResult> results;
    // Runs when a refresh completes, perhaps on another thread, hence the lock around the results.
    auto done = [&](const SOAuthResult& r) {
        std::lock_guard<std::mutex> h(lock);
        results.push_back(r);
        changed.notify_all();
    };
    COAuthSignIn::Refresh(queue, provider.Config(), "refresh-1", done);
    {
        // The inner block gives the lock back before the second refresh starts. The second lock is
        // held to the end, which covers the reads of the results.
        std::unique_lock<std::mutex> h(lock);
        ASSERT_TRUE(changed.wait_for(h, std::chrono::seconds(10), [&] { return results.size() == 1; }));
    }
    COAuthSignIn::Refresh(queue, provider.Config(), "revoked", done);
    std::unique_lock<std::mutex> h(lock);
    ASSERT_TRUE(changed.wait_for(h, std::chrono::seconds(10), [&] { return results.size() == 2; }));
    EXPECT_EQ(results[0].outcome, EOAuthOutcome::Success);
    EXPECT_EQ(results[0].tokens.accessToken, "access-2");
    // The provider's answer had no refresh token, so the result carries on the one that was passed
    // in.
    EXPECT_EQ(results[0].tokens.refreshToken, "refresh-1");
    // The stub knows only "refresh-1" and answers 400 with invalid_grant, which has to be told
    // apart from a failed connection.
    EXPECT_EQ(results[1].outcome, EOAuthOutcome::Refused);
}
