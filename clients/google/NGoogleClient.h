#pragma once
// NGoogleClient: what the partners of the two Google clients (Drive and
// YouTube) share: the service with the signed-in account, the running
// request's ticket, the browser sign-in and its cancelling.
//
// A sign-in is kept as a reference into the secret store (the server
// record's password field); the store holds the refresh token and the
// account's e-mail address, which comes from the sign-in's id token and is
// the record's user name.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CGoogleService.h"
#include "cloud/NBaseClient.h"

class NGoogleClient : public NBaseClient {
public:
    explicit NGoogleClient(CBaseClient* client) : NBaseClient(client) {}
    ~NGoogleClient() override;

    CBaseClient* Client() const { return iClient(); }
    // The service that requests go through (made on first use).
    virtual std::shared_ptr<CGoogleService> googleService() = 0;
    virtual std::string ClientName() { return "Undefined Client"; }

    // Worker thread. The sign-in a persistence string stands for, or none
    // (an empty string, or one that names no kept sign-in).
    void login(const std::string& persistence);
    std::optional<std::string> SignedInUsername() override;
    bool isSignedIn() { return SignedInUsername().has_value(); }
    // The account name before its "@"; ClientName without one.
    std::string signedInUsernameOnly();

    // Asks the service for a fresh access token as the request of
    // generation. Afterwards SignInRefused says whether the service turned
    // the kept sign-in down (the user must sign in again).
    void VerifySignIn(uint64_t generation);
    bool SignInRefused() const { return iRefused.load(); }

    // Main thread. The browser sign-in; the handler gets the outcome. The
    // window is not used.
    void RunSigninThenHandler(void* window, SignInHandler handler) override;
    // Stops the running request and a running sign-in. On the main thread,
    // an open sign-in question of the client is answered 2.
    void CancelQuery() override;

    GoogleTicketRef iTicket() const;
    void setITicket(GoogleTicketRef ticket);

protected:
    // Ends the request of generation with the outcome; store runs first,
    // and only while the generation is the client's current one.
    bool Finish(uint64_t generation, const SGoogleOutcome& outcome, const std::function<void()>& store = {});
    // The service of the given scope, made once.
    std::shared_ptr<CGoogleService> ServiceWithScope(const std::string& scope);

private:
    mutable std::mutex iLock;
    std::shared_ptr<CGoogleService> iService;
    GoogleTicketRef iTicketValue;
    std::shared_ptr<std::atomic<bool>> iSignInCancel;
    std::atomic<bool> iRefused{false};
};
