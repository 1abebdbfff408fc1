#pragma once
// The user's base folders by the XDG base-directory rules, and the product's
// own folders inside them ("Tarvo FTP").
//
// Every lookup reads the environment when called, so a test may point
// XDG_CONFIG_HOME, XDG_DATA_HOME or XDG_CACHE_HOME at a temporary folder.
// A relative XDG value is ignored, as the rules say.
#include <string>

namespace tarvo::foundation::XdgFolders {

inline constexpr const char* kProductFolderName = "Tarvo FTP";

std::string Home();       // $HOME, else the password database, else "/tmp"
std::string ConfigHome(); // $XDG_CONFIG_HOME or ~/.config
std::string DataHome();   // $XDG_DATA_HOME or ~/.local/share
std::string CacheHome();  // $XDG_CACHE_HOME or ~/.cache
std::string TempFolder(); // $TMPDIR or /tmp

// The product folders (not created).
std::string ProductConfigFolder(); // ConfigHome() + "/Tarvo FTP"
std::string ProductDataFolder();   // DataHome() + "/Tarvo FTP"
std::string ProductCacheFolder();  // CacheHome() + "/Tarvo FTP"

// A user folder of xdg-user-dirs ("DOWNLOAD", "DESKTOP", "DOCUMENTS", "MUSIC",
// "PICTURES", "VIDEOS", "PUBLICSHARE", "TEMPLATES"), read from
// ConfigHome()/user-dirs.dirs; without an entry, Home() + the usual English name.
std::string UserFolder(const std::string& kind);

// Creates the folder and its missing parents (mode 0700 for new ones).
bool MakeFolders(const std::string& path);

} // namespace tarvo::foundation::XdgFolders
