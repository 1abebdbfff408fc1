#pragma once
// CGoogleClient: the engine side that the Drive and YouTube clients share:
// the sign-in at login (a kept sign-in restored, or the browser sign-in
// asked of the window), the disconnect and the root-path test.
#include <memory>
#include <string>

#include "NGoogleClient.h"
#include "cloud/CBaseClient.h"

class CGoogleClient : public CBaseClient {
public:
    CGoogleClient() = default;
    ~CGoogleClient() override;

    bool Disconnect(bool wait) override;
    bool Login() override;
    bool IsServiceRootPath(const std::string& path) override;

    // The account name before its "@" (the tab title of Google panes).
    std::string SignedInUserNameOnly();

protected:
    // Stores a new partner as the base's partner and the Google partner.
    void AdoptPartner(std::shared_ptr<NGoogleClient> partner);
    std::shared_ptr<NGoogleClient> iGooglePartner;

private:
    // The window's browser sign-in; true when it answered 1.
    bool AskForSignIn();
};
