/*
 * Gathers the Google settings into one record, looking each up by its key with a fallback value.
 */
#include "GoogleSettings.h"

#include "cloud/CloudSettings.h"

SGoogleSettings GoogleSettings()
{
    SGoogleSettings s;
    s.authorizeUrl = CloudSetting(kGoogleAuthorizeUrlKey, "https://accounts.google.com/o/oauth2/v2/auth");
    s.tokenUrl = CloudSetting(kGoogleTokenUrlKey, "https://oauth2.googleapis.com/token");
    s.apiUrl = CloudSetting(kGoogleApiUrlKey, "https://www.googleapis.com");
    // Request paths begin with a slash, so trailing ones are dropped here to avoid a double slash
    // when they are joined.
    while (!s.apiUrl.empty() && s.apiUrl.back() == '/')
        s.apiUrl.pop_back();
    s.clientId = CloudSetting(kGoogleClientIdKey, "");
    s.clientSecret = CloudSetting(kGoogleClientSecretKey, "");
    s.driveHost = CloudSetting(kGoogleDriveHostKey, "drive.google.com");
    s.youTubeHost = CloudSetting(kYouTubeHostKey, "www.googleapis.com");
    return s;
}
