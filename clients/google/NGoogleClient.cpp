/*
 * Keeps one service for the partner and runs requests and browser sign-ins on it. A request is
 * known by its ticket and ends in Finish, which drops the ticket and signals the client under the
 * request's generation. A browser sign-in has no ticket: a shared flag stops it, and its success
 * puts an authorizer into the service and a secret store reference into the client's password, the
 * kind of string login resolves. iLock guards the service, ticket and flag pointers and is not
 * held while a ticket is cancelled.
 */
#include "NGoogleClient.h"

#include "GoogleJson.h"
#include "cloud/CBaseClient.h"
#include "cloud/CloudSettings.h"

#include "EFtpErrors.h"
#include "MainDispatcher.h"

NGoogleClient::~NGoogleClient()
{
    // iTicket takes iLock itself, and the mutex is not recursive, so this must come before the
    // lock below.
    if (GoogleTicketRef ticket = iTicket()) ticket->Cancel();
    std::lock_guard<std::mutex> hold(iLock);
    if (iSignInCancel) *iSignInCancel = true;
}

std::shared_ptr<CGoogleService> NGoogleClient::ServiceWithScope(const std::string& scope)
{
    std::lock_guard<std::mutex> hold(iLock);
    // The scope counts only on the first call; later calls get the existing service whatever scope
    // they pass.
    if (!iService) iService = std::make_shared<CGoogleService>(CRestQueue::Shared(), GoogleSettings(), scope);
    return iService;
}

GoogleTicketRef NGoogleClient::iTicket() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return iTicketValue;
}

void NGoogleClient::setITicket(GoogleTicketRef ticket)
{
    std::lock_guard<std::mutex> hold(iLock);
    iTicketValue = std::move(ticket);
}

void NGoogleClient::login(const std::string& persistence)
{
    std::shared_ptr<CGoogleAuthorizer> authorizer;
    std::string secret;
    if (!persistence.empty() && ResolveCloudSecret(persistence, secret))
        authorizer = CGoogleAuthorizer::FromPersistence(secret);
    iRefused = false;
    // Set even when null, so that a string that resolves to nothing also replaces the authorizer
    // of an earlier account.
    googleService()->SetAuthorizer(authorizer);
}

std::optional<std::string> NGoogleClient::SignedInUsername()
{
    std::shared_ptr<CGoogleAuthorizer> authorizer = googleService()->Authorizer();
    if (!authorizer || !authorizer->CanAuthorize()) return std::nullopt;
    return authorizer->Email();
}

std::string NGoogleClient::signedInUsernameOnly()
{
    std::optional<std::string> name = SignedInUsername();
    if (!name || name->empty()) return ClientName();
    size_t at = name->find('@');
    if (at == std::string::npos) return ClientName();
    return name->substr(0, at);
}

// The ticket goes before the signal, because a woken client may start its next request, whose
// ticket a later clearing would drop. The result and error are written inside Signal's callback,
// so a request of an older generation leaves them alone. Without a client nothing is stored and
// the answer is false.
bool NGoogleClient::Finish(uint64_t generation, const SGoogleOutcome& outcome,
                           const std::function<void()>& store)
{
    setITicket(nullptr);
    if (iClient() == nullptr) return false;
    return Link()->Signal(generation, [&] {
        if (store) store();
        setIErrorCode(outcome.ok ? 0 : outcome.code);
        setIError(outcome.ok ? std::nullopt : std::optional<std::string>(outcome.error));
    });
}

// A refusal counts as a successful request: the question was answered, and the caller must then
// read SignInRefused. Other outcomes except Success end as errors.
void NGoogleClient::VerifySignIn(uint64_t generation)
{
    auto self = std::static_pointer_cast<NGoogleClient>(shared_from_this());
    setITicket(googleService()->Renew([self, generation](EOAuthOutcome outcome, const std::string& error) {
        // Set before Finish, so the woken client reads the flag of this request.
        self->iRefused = outcome == EOAuthOutcome::Refused;
        SGoogleOutcome result;
        result.ok = outcome == EOAuthOutcome::Success || outcome == EOAuthOutcome::Refused;
        result.error = error;
        self->Finish(generation, result);
    }));
}

void NGoogleClient::RunSigninThenHandler(void*, SignInHandler handler)
{
    std::shared_ptr<CGoogleService> service = googleService();
    auto self = std::static_pointer_cast<NGoogleClient>(shared_from_this());
    if (service->Settings().clientId.empty()) {
        if (handler)
            handler(SSignInError{kSignInErrorDomain, -1,
                                 "No Google client identifier is set (the setting " +
                                     std::string(kGoogleClientIdKey) + ")."},
                    std::nullopt, this);
        return;
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard<std::mutex> hold(iLock);
        // Each sign-in has its own flag, so stopping the earlier one leaves the new one running.
        if (iSignInCancel) *iSignInCancel = true;
        iSignInCancel = cancel;
    }
    // The callback holds the partner weakly, so an open browser sign-in does not keep it alive. If
    // the partner is gone, the handler is not called.
    std::weak_ptr<NGoogleClient> weak = self;
    RunSignInInBackground(
        service->OAuthConfig(), service->Queue(), [cancel] { return cancel->load(); },
        [weak, handler, service](const SOAuthResult& result) {
            std::shared_ptr<NGoogleClient> partner = weak.lock();
            if (!partner) return;
            auto fail = [&](int64_t code, const std::string& text) {
                if (handler)
                    handler(SSignInError{kSignInErrorDomain, code, text}, std::nullopt, partner.get());
            };
            if (result.outcome != EOAuthOutcome::Success) {
                fail(static_cast<int64_t>(result.outcome), result.error);
                return;
            }
            const std::string email =
                google::EmailFromIdToken(cloud_json::Text(result.tokens.answer, "id_token"));
            // Both are needed: the address is the record's user name, and the refresh token is
            // what later sessions sign in with.
            if (email.empty() || result.tokens.refreshToken.empty()) {
                fail(-2, "Google's answer named no account or gave no lasting sign-in.");
                return;
            }
            auto authorizer = std::make_shared<CGoogleAuthorizer>(result.tokens.refreshToken, email);
            authorizer->TakeTokens(result.tokens);
            const std::string reference =
                StoreCloudSecret(partner->ClientName(), email, authorizer->Persistence());
            // Checked before SetAuthorizer, so a failed store leaves the service's present account
            // in place.
            if (reference.empty()) {
                fail(-3, "The sign-in could not be kept in the secret store.");
                return;
            }
            service->SetAuthorizer(authorizer);
            if (CBaseClient* client = partner->iClient()) client->iPassword = reference.c_str();
            if (handler) handler(std::nullopt, reference, partner.get());
        });
}

void NGoogleClient::CancelQuery()
{
    if (GoogleTicketRef ticket = iTicket()) ticket->Cancel();
    setITicket(nullptr);
    {
        std::lock_guard<std::mutex> hold(iLock);
        if (iSignInCancel) *iSignInCancel = true;
    }
    tarvo::foundation::MainDispatcher* main = tarvo::foundation::MainDispatcher::Installed();
    CBaseClient* client = iClient();
    // The client's question is touched on the main thread only. Resetting iLastError keeps a
    // second cancel from answering again.
    if (main && main->IsMainThread() && client && client->iLastError == FtpGoogleSignIn) {
        client->iLastError = FtpNoErr;
        client->SetAnswer(2, 0, nullptr);
    }
}
