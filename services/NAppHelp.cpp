/*
 * Implements the helpers that need no user interface: finding folders, reading typed values from
 * dictionaries, facts about the machine, and texts for sizes, dates, permissions and MIME types.
 * The state kept here is two cached folder paths under one mutex and a MIME table built on first
 * use. The dictionary readers share one pattern: find the key, check the type, else hand back the
 * caller's default. Passwords go further, through the secret store or the unscrambler.
 */
#include "NAppHelp.h"

#include <arpa/inet.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <map>
#include <mutex>
#include <net/if.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "BundleInfoTable.h"
#include "Localization.h"
#include "PasswordScrambler.h"
#include "SecretStore.h"
#include "XdgFolders.h"

namespace XF = tarvo::foundation::XdgFolders;
using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;

namespace {

// Guards both cached paths below; read or change them only while holding it.
std::mutex gFolderMutex;
std::string gMainAppSupp;
std::string gWorkFolder;

bool IsFolder(const std::string& p)
{
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The caller passes its own cache string, so the two cached folders fill independently. The lock
// is held while the folder is made, so two threads can't both fill the cache, and the result is
// copied before the lock is released. An empty cache means "not made yet", so a failure is tried
// again on the next call.
std::string CachedCreated(std::string& cache)
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    if (!cache.empty()) return cache;
    std::string f = XF::ProductDataFolder();
    if (XF::MakeFolders(f)) cache = f;
    return cache;
}

} // namespace

// ---------------------------------------------------------------- folders

std::string NAppHelp::ApplicationSupportFolder()
{
    return XF::ProductDataFolder();
}
std::string NAppHelp::SharedFolder()
{
    return "file://" + ApplicationSupportFolder();
}
std::string NAppHelp::MainAppSuppFolder()
{
    return CachedCreated(gMainAppSupp);
}
std::string NAppHelp::GetZEMBWorkFolder()
{
    return CachedCreated(gWorkFolder);
}
std::string NAppHelp::MainCacheFolder()
{
    return XF::ProductCacheFolder();
}

void NAppHelp::ForgetCachedFolders()
{
    std::lock_guard<std::mutex> lock(gFolderMutex);
    gMainAppSupp.clear();
    gWorkFolder.clear();
}

std::string NAppHelp::GetMySystemPath()
{
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return CFStringDirName(std::string(buf, static_cast<size_t>(n)));
}

std::string NAppHelp::RealDirectory(uint32_t code)
{
    // Packs four characters with the first in the highest byte: "cusr" gives 0x63757372. The cast
    // to uint8_t stops a character above 0x7F from spreading its sign into the higher bytes.
    auto fc = [](const char* s) {
        return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
               (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
    };
    std::string p;
    if (code == fc("cusr"))
        p = XF::Home();
    else if (code == fc("desk") || code == fc("sdsk"))
        p = XF::UserFolder("DESKTOP");
    else if (code == fc("docs"))
        p = XF::UserFolder("DOCUMENTS");
    else if (code == fc("issd"))
        p = XF::UserFolder("DOWNLOAD");
    else if (code == fc("mdoc"))
        p = XF::UserFolder("VIDEOS");
    else if (code == fc("pdoc"))
        p = XF::UserFolder("PICTURES");
    else if (code == fc("pubb"))
        p = XF::UserFolder("PUBLICSHARE");
    else if (code == 0xB5646F63u)
        p = XF::UserFolder("MUSIC");
    else if (code == fc("dlib"))
        p = XF::DataHome();
    else if (code == fc("apps"))
        p = "/usr/share/applications";
    else
        p = CFStringDirName(XF::Home());
    // One check for all branches: a folder that is configured but doesn't exist, or an empty path,
    // comes back as an empty string.
    return IsFolder(p) ? p : std::string();
}

std::string NAppHelp::TrashFolderForItem(const std::string&)
{
    std::string trash = XF::DataHome() + "/Trash";
    // The freedesktop trash keeps the items themselves in files and a record of each one's origin
    // in info, so both are needed.
    XF::MakeFolders(trash + "/files");
    XF::MakeFolders(trash + "/info");
    return trash;
}

std::string NAppHelp::StringByResolvingSymlinksAndAliasesFor(const std::string& path)
{
    if (path.empty()) return path;
    char buf[PATH_MAX];
    // realpath fails unless the whole path exists, which is why the loop below tries shorter
    // parts.
    if (::realpath(path.c_str(), buf)) return buf;
    // Resolve the longest leading part that exists, keep the rest.
    std::string::size_type cut = path.size();
    // Starting at cut - 1 steps over the slash found last. With /a/link a link to /b and nothing
    // below it, /a/link/x/y first tries /a/link/x, then /a/link, and returns /b/x/y. The loop
    // stops before the root slash, and a path without any existing part is returned unchanged.
    while ((cut = path.rfind('/', cut - 1)) != std::string::npos && cut > 0) {
        std::string head = path.substr(0, cut);
        if (::realpath(head.c_str(), buf)) return std::string(buf) + path.substr(cut);
    }
    return path;
}

bool NAppHelp::NSPathToUnix(const std::string& path, char* buffer, size_t maxLen)
{
    // The 1 counts the terminator. A zero byte inside the path is refused, because a C function
    // would stop there and act on a shorter, different path.
    if (!buffer || path.size() + 1 > maxLen || path.find('\0') != std::string::npos) return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

std::string NAppHelp::CFStringDirName(const std::string& path)
{
    std::string p = path;
    // Trailing slashes don't count as a separator, but a lone root slash stays: "/a/b/" gives
    // "/a", "/a" gives "/", and "b" gives an empty string.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string NAppHelp::CFStringFileName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    // The root is its own file name; otherwise "/" would give an empty one. "/a/b/" gives "b".
    if (slash == std::string::npos || p == "/") return p;
    return p.substr(slash + 1);
}

// ---------------------------------------------------------- stored values

std::optional<std::string> NAppHelp::GetStringFromPrefsOrSetDef(const Dict& prefs, const std::string& key,
                                                                std::optional<std::string> def)
{
    const PropertyValue* v = prefs.Find(key);
    if (v && v->IsString()) return v->AsString();
    return def;
}

bool NAppHelp::GetBoolFromPrefsOrSetDef(const Dict& prefs, const std::string& key, bool def)
{
    const PropertyValue* v = prefs.Find(key);
    return v && v->IsNumber() ? v->AsBool() : def;
}

int32_t NAppHelp::GetIntFromPrefsOrSetDef(const Dict& prefs, const std::string& key, int32_t def)
{
    const PropertyValue* v = prefs.Find(key);
    return v && v->IsNumber() ? static_cast<int32_t>(v->AsInt64()) : def;
}

uint32_t NAppHelp::GetUIntFromPrefsOrSetDef(const Dict& prefs, const std::string& key, uint32_t def)
{
    const PropertyValue* v = prefs.Find(key);
    // The cast keeps the low 32 bits, so a number too large for the type doesn't lead to the
    // default: 4294967297 reads as 1.
    return v && v->IsNumber() ? static_cast<uint32_t>(v->AsUInt64()) : def;
}

void NAppHelp::ConvertNotBase64PassToString(XString& out, const std::string& textUtf8)
{
    // Goes through UTF-16 so that a character up to U+00FF, which may take two bytes in UTF-8,
    // becomes one byte again: U+00E9 gives 0xE9.
    std::u16string units = PUTF8ToUTF16Lossy(textUtf8);
    PData bytes;
    bytes.reserve(units.size());
    for (char16_t u : units)
        bytes.push_back(static_cast<unsigned char>(u & 0xFF));
    out = XString(bytes);
}

std::optional<std::string> NAppHelp::GetPasswordFromPrefsOrSetDef(const Dict& prefs, const std::string& key,
                                                                  std::optional<std::string> def,
                                                                  SecretStore* secrets)
{
    const PropertyValue* v = prefs.Find(key);
    if (!v || !v->IsString()) return def;
    const std::string& stored = v->AsString();
    std::string id;
    // Tested before any unscrambling, since a reference is not itself a password. An id the store
    // doesn't know gives the default, never the reference text.
    if (SecretStore::IdFromReference(stored, id)) {
        std::string secret;
        if ((secrets ? *secrets : SecretStore::Shared()).LookupById(id, secret)) return secret;
        return def;
    }
    XString bytes;
    // The emptiness test has to come first, because the mark is read from the first byte. Only
    // marked text is reduced to one byte per character; plain text keeps its UTF-8 bytes.
    if (!stored.empty() && IsScrambledPassword(stored[0]))
        ConvertNotBase64PassToString(bytes, stored);
    else
        bytes = stored.c_str();
    UnscramblePassword(bytes);
    // Built with the explicit length, so a zero byte in the result doesn't cut it short; a null
    // Value is replaced because std::string must not be given a null pointer.
    std::string plain(bytes.Value ? bytes.Value : "", static_cast<size_t>(bytes.GetLength()));
    return PStringToUTF8(PStringCreate(PUTF8ToUTF16Lossy(plain)));
}

std::optional<NColor> NAppHelp::GetColorFromPrefsOrSetDef(const Dict& prefs, const std::string& name,
                                                          std::optional<NColor> def)
{
    const PropertyValue* r = prefs.Find(name + "R");
    const PropertyValue* g = prefs.Find(name + "G");
    const PropertyValue* b = prefs.Find(name + "B");
    // All three parts or none: a half-stored colour gives the default instead of a mix.
    if (!r || !g || !b || !r->IsNumber() || !g->IsNumber() || !b->IsNumber()) return def;
    // Narrowed to single precision, so 0.1 comes back as about 0.1000000015. NColor compares
    // exactly, and a colour built from doubles may therefore differ from the same one read back.
    return NColor{static_cast<float>(r->AsReal()), static_cast<float>(g->AsReal()),
                  static_cast<float>(b->AsReal()), 1.0};
}

// ------------------------------------------------------ machine and user

bool NAppHelp::GetMyIPAddress(in_addr* address)
{
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    const struct sockaddr_in* best = nullptr;
    int bestRank = 0;
    for (struct ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
        int rank = 1; // loopback
        if (std::strcmp(i->ifa_name, "en0") == 0)
            rank = 4;
        else if (std::strcmp(i->ifa_name, "eth0") == 0)
            rank = 3;
        else if (!(i->ifa_flags & IFF_LOOPBACK))
            rank = 2;
        // Strictly greater, so among interfaces of equal rank the first listed wins. With lo,
        // wlan0 and eth0 up, the rank goes 1, 2, 3 and eth0 is taken.
        if (rank > bestRank) {
            bestRank = rank;
            best = reinterpret_cast<const struct sockaddr_in*>(i->ifa_addr);
        }
    }
    bool found = best != nullptr;
    // best points into the list, so the address is copied before freeifaddrs. A null address only
    // asks whether there is one.
    if (found && address) *address = best->sin_addr;
    ::freeifaddrs(list);
    return found;
}

std::string NAppHelp::ComputerName()
{
    // Asked first, so that a missing translation gives an empty name whatever the lookup does with
    // an unknown key.
    if (!PLocalization::Contains(u"MyMac")) return {};
    return PLocalization::LookupUTF8("MyMac");
}

std::string NAppHelp::GetUserEmail()
{
    return {};
}

std::string NAppHelp::BoundleInfoFor(const std::string& key)
{
    for (const SBundleInfo& entry : kBundleInfo)
        if (key == entry.key) return entry.value;
    return {};
}

// -------------------------------------------------------------- formatting

std::string NAppHelp::BytesToString(double bytes)
{
    static const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    char buf[64];
    // Written as a negation so that NaN, which fails every comparison, also ends here and not in
    // the scaling below. Exactly 1000 still reads "1000 B".
    if (!(bytes > 1000)) {
        std::snprintf(buf, sizeof buf, "%.0f %s", bytes, kUnits[0]);
        return buf;
    }
    int index = 0;
    double v = bytes;
    while (v > 1000) {
        v /= 1000;
        ++index;
    }
    // Keeps the index inside kUnits: anything above 1000 TB has no unit left.
    if (index > 4) return "???";
    double fraction = v - std::floor(v);
    const char* format = "%.0f %s";
    // Decimals appear from MB upwards and only for a fraction of at least 0.1: 1500000 gives "1.5
    // MB", 1050000 gives "1 MB", 1250000000 gives "1.25 GB", and 1550 is rounded to "2 kB".
    if (index == 2 && fraction >= 0.1) format = "%.1f %s";
    if (index >= 3 && fraction >= 0.1) format = "%.2f %s";
    std::snprintf(buf, sizeof buf, format, v, kUnits[index]);
    return buf;
}

std::string NAppHelp::GetStandarizedDateTime()
{
    return GetStandarizedDateTime(std::time(nullptr));
}

std::string NAppHelp::GetStandarizedDateTime(time_t when)
{
    struct tm t;
    // gmtime_r fills the caller's struct; gmtime would share one static buffer between threads.
    gmtime_r(&when, &t);
    char buf[64];
    // Time 0 gives "01:00 01.01.1970". The added hour never carries into the date, so 23:30 is
    // written as 24:30 of the same day.
    std::snprintf(buf, sizeof buf, "%02d:%02d %02d.%02d.%04d", t.tm_hour + 1, t.tm_min, t.tm_mday,
                  t.tm_mon + 1, t.tm_year + 1900);
    return buf;
}

uint16_t NAppHelp::GetPermCode(const char* text)
{
    // One type character and nine permission characters are read without further checks, so a
    // shorter text has to be refused here.
    if (!text || std::strlen(text) < 10) return 0;
    uint16_t mode = 0;
    for (int i = 0; i < 9; ++i) {
        char c = text[1 + i];
        char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        bool set = lower == 'r' || lower == 'w' || lower == 'x' || lower == 'e';
        // In an execute place, lower-case s and t mean "executable and set-id
        // (sticky)"; upper-case S and T mean the bit without execute.
        if (i % 3 == 2 && (c == 's' || c == 't')) set = true;
        // The first place is the highest bit, 0x100, the owner's read permission. "-rw-r--r--"
        // sets 0x100, 0x80, 0x20 and 0x04, which is 0644.
        if (set) mode |= static_cast<uint16_t>(0x100 >> i);
    }
    return mode;
}

std::string NAppHelp::GetPermString(uint16_t mode)
{
    std::string s;
    // The top four bits hold the file type as in st_mode: 040755 gives "drwxr-xr-x". A regular
    // file and a mode without type bits both take the default.
    switch (mode & 0xF000) {
    case 0xA000:
        s = "l";
        break;
    case 0xC000:
        s = "s";
        break;
    case 0x1000:
        s = "p";
        break;
    case 0x2000:
        s = "c";
        break;
    case 0x4000:
        s = "d";
        break;
    case 0x6000:
        s = "b";
        break;
    default:
        s = "-";
        break;
    }
    static const char kLetters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        s += (mode & (0x100 >> i)) ? kLetters[i] : '-';
    return s;
}

namespace {

std::map<std::string, std::string> LoadMimeTable()
{
    std::map<std::string, std::string> table = {
        {"txt", "text/plain"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css"},
        {"csv", "text/csv"},
        {"xml", "application/xml"},
        {"js", "text/javascript"},
        {"json", "application/json"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"gz", "application/gzip"},
        {"tar", "application/x-tar"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"svg", "image/svg+xml"},
        {"webp", "image/webp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"ico", "image/vnd.microsoft.icon"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"avi", "video/x-msvideo"},
        {"rtf", "application/rtf"},
        {"doc", "application/msword"},
        {"dmg", "application/x-apple-diskimage"},
    };
    // Read after the built-in entries, so the system's types replace them. If the file can't be
    // opened, the loop doesn't run and the built-in table stands.
    std::ifstream in("/etc/mime.types");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string type, ext;
        if (!(words >> type)) continue;
        // One line names a type and any number of extensions; a type without extensions adds
        // nothing.
        while (words >> ext)
            table[ext] = type;
    }
    return table;
}

} // namespace

std::string NAppHelp::MimeTypeForFileAtPath(const std::string& path)
{
    // Initialised once, even when several threads arrive together, and only read afterwards, so
    // lookups need no lock. Later changes to the system's file are not seen until the program
    // restarts.
    static const std::map<std::string, std::string> table = LoadMimeTable();
    const std::string fallback = "binary/octet-stream";
    std::string name = CFStringFileName(path);
    auto dot = name.rfind('.');
    // A leading dot marks a hidden file and not an extension, so ".txt" gets the fallback, as does
    // a name ending in a dot.
    if (name.empty() || dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return fallback;
    std::string ext = name.substr(dot + 1);
    // The built-in keys are lower case, so "PHOTO.JPG" has to be looked up as "jpg". Only ASCII
    // letters change, whatever the locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    auto it = table.find(ext);
    return it == table.end() ? fallback : it->second;
}
