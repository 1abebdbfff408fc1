#pragma once
// The addresses and keys of the Dropbox service: user-defaults settings
// whose defaults are the service's own values (tests point them at a stub).
//
//   "dropboxAppKey", "dropboxAppSecret"   the application's key (and secret,
//                                          none for the desktop sign-in)
//   "dropboxWebHost"                       the service's web domain name
//   "dropboxAuthorizeURL", "dropboxTokenURL", "dropboxApiURL", "dropboxContentURL"
//   "dropboxSignInSeconds"                 how long a browser sign-in may take
//   "dropboxBatchPollSeconds"              the first pause between batch checks
#include <string>

#include "cloud/COAuthSignIn.h"

inline constexpr const char* kDropboxAppKeyKey = "dropboxAppKey";

struct SDropboxSettings {
    std::string appKey;
    std::string appSecret;
    std::string webHost;
    std::string authorizeUrl;
    std::string tokenUrl;
    std::string apiUrl;     // ".../2"
    std::string contentUrl; // ".../2"
    double signInSeconds = 300;
    double batchPollSeconds = 0.5;

    static SDropboxSettings Current();
    SOAuthConfig OAuth() const;
};

// The secret store's service name of Dropbox sign-ins.
inline constexpr const char* kDropboxSecretService = "Tarvo FTP Dropbox";
