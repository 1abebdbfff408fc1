/*
 * Builds the Dropbox settings record from named settings with built-in fallbacks and hands its
 * sign-in part to the shared OAuth code. The record is a plain copy, so a setting changed later
 * does not reach a record already built.
 */
#include "DropboxSettings.h"

#include "cloud/CloudSettings.h"

SDropboxSettings SDropboxSettings::Current()
{
    SDropboxSettings s;
    s.appKey = CloudSetting(kDropboxAppKeyKey, "tarvoftpdesktop");
    s.appSecret = CloudSetting("dropboxAppSecret", "");
    s.webHost = CloudSetting("dropboxWebHost", "www.dropbox.com");
    s.authorizeUrl = CloudSetting("dropboxAuthorizeURL", "https://www.dropbox.com/oauth2/authorize");
    s.tokenUrl = CloudSetting("dropboxTokenURL", "https://api.dropboxapi.com/oauth2/token");
    s.apiUrl = CloudSetting("dropboxApiURL", "https://api.dropboxapi.com/2");
    s.contentUrl = CloudSetting("dropboxContentURL", "https://content.dropboxapi.com/2");
    s.signInSeconds = CloudSettingSeconds("dropboxSignInSeconds", 300);
    s.batchPollSeconds = CloudSettingSeconds("dropboxBatchPollSeconds", 0.5);
    return s;
}

SOAuthConfig SDropboxSettings::OAuth() const
{
    SOAuthConfig config;
    config.authorizeUrl = authorizeUrl;
    config.tokenUrl = tokenUrl;
    config.clientId = appKey;
    config.clientSecret = appSecret;
    config.timeoutSeconds = signInSeconds;
    // Asks for a refresh token besides the short-lived access token; NDropboxClient::FinishSignIn
    // treats a sign-in without one as failed.
    config.extraAuthorizeParameters = {{"token_access_type", "offline"}};
    return config;
}
