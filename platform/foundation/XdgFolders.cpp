/*
 * Works out folder paths from environment variables, with fallbacks when they give nothing usable,
 * and creates chains of folders. The paths are computed anew on each call, so callers that need
 * one consistent path should keep the result.
 */
#include "XdgFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::foundation::XdgFolders {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Unset and empty variables look the same here, because Env gives an empty string for both.
std::string AbsoluteEnvOr(const char* name, const std::string& fallback)
{
    std::string v = Env(name);
    if (!v.empty() && v[0] == '/') return v;
    return fallback;
}

} // namespace

std::string Home()
{
    std::string h = Env("HOME");
    if (!h.empty()) return h;
    struct passwd pw;
    struct passwd* res = nullptr;
    // res->pw_dir points into this buffer, and the return copies it into a string before the
    // buffer goes. An entry too large for it makes the call fail, which leads to "/tmp".
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir) return res->pw_dir;
    return "/tmp";
}

std::string ConfigHome()
{
    return AbsoluteEnvOr("XDG_CONFIG_HOME", Home() + "/.config");
}
std::string DataHome()
{
    return AbsoluteEnvOr("XDG_DATA_HOME", Home() + "/.local/share");
}
std::string CacheHome()
{
    return AbsoluteEnvOr("XDG_CACHE_HOME", Home() + "/.cache");
}
std::string TempFolder()
{
    return AbsoluteEnvOr("TMPDIR", "/tmp");
}

std::string ProductConfigFolder()
{
    return ConfigHome() + "/" + kProductFolderName;
}
std::string ProductDataFolder()
{
    return DataHome() + "/" + kProductFolderName;
}
std::string ProductCacheFolder()
{
    return CacheHome() + "/" + kProductFolderName;
}

std::string UserFolder(const std::string& kind)
{
    static const std::map<std::string, std::string> kDefaults = {
        {"DOWNLOAD", "Downloads"}, {"DESKTOP", "Desktop"},    {"DOCUMENTS", "Documents"},
        {"MUSIC", "Music"},        {"PICTURES", "Pictures"},  {"VIDEOS", "Videos"},
        {"PUBLICSHARE", "Public"}, {"TEMPLATES", "Templates"}};
    const std::string home = Home();
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    const std::string prefix = "XDG_" + kind + "_DIR=";
    std::string line;
    // The first matching line that yields an absolute path wins. With home /home/me, the value
    // "$HOME/Loads" loses its quotes, then its five-character $HOME, and becomes /home/me/Loads.
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    auto it = kDefaults.find(kind);
    return it == kDefaults.end() ? home : home + "/" + it->second;
}

bool MakeFolders(const std::string& path)
{
    if (path.empty()) return false;
    std::string cur;
    size_t pos = 0;
    // Each round extends the prefix by one component: "/a/b" makes "/a", then "/a/b". The search
    // starts at pos + 1, so a leading slash yields no empty first component.
    while (pos != std::string::npos) {
        size_t next = path.find('/', pos + 1);
        cur = path.substr(0, next);
        pos = next;
        if (cur.empty() || cur == "/") continue;
        if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes back when a plain file has the name, so the final check confirms a folder.
    // stat follows links, so a link to a folder passes.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace tarvo::foundation::XdgFolders
