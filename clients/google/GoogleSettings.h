#pragma once
// The settings of the Google clients. Every address, the OAuth client
// identifier and its secret are user-defaults settings; their defaults are
// the service's own addresses. The program carries no client identifier of
// its own: until one is set, a sign-in ends with a message that says so.
#include <string>

inline constexpr const char* kGoogleAuthorizeUrlKey = "GoogleAuthorizeURL";
inline constexpr const char* kGoogleTokenUrlKey = "GoogleTokenURL";
// The address below which the Drive and YouTube interfaces, their upload
// and batch addresses live ("/drive/v3", "/upload/drive/v3", ...).
inline constexpr const char* kGoogleApiUrlKey = "GoogleAPIURL";
inline constexpr const char* kGoogleClientIdKey = "GoogleClientID";
inline constexpr const char* kGoogleClientSecretKey = "GoogleClientSecret";
// Host names shown in traces and used as the offline cache's server key.
inline constexpr const char* kGoogleDriveHostKey = "GoogleDriveHost";
inline constexpr const char* kYouTubeHostKey = "YouTubeHost";

struct SGoogleSettings {
    std::string authorizeUrl;
    std::string tokenUrl;
    std::string apiUrl;
    std::string clientId;
    std::string clientSecret;
    std::string driveHost;
    std::string youTubeHost;
};

// The settings as they stand now.
SGoogleSettings GoogleSettings();
