/*
 * Joins the engine's free functions to one replaceable provider of preferences, paths and platform
 * services. Most calls go through GetEngineProvider, which yields the installed provider or, when
 * none is installed, a built-in one with the defaults defined first. The functions here then adapt
 * the answer: they turn UTF-8 into engine strings, check arguments and replace empty results. The
 * cache folder functions build on the provider's caches folder and report failure as an empty
 * string. The installed pointer is the one piece of shared state that changes, and it is atomic.
 */
#include "EngineBridges.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/XdgFolders.h"

namespace fs = std::filesystem;
namespace xdg = tarvo::foundation::XdgFolders;

// ---------------------------------------------------------------------------
// Provider defaults

std::string IEngineProvider::ResolveSymlinksAndAliases(const std::string& path) const
{
    // An empty path stays empty and never reaches the file system.
    if (path.empty()) return path;
    std::error_code ec;
    // The path need not exist in full: links are resolved in the leading part that exists, and the
    // rest is only normalised. With the error code passed in, a file system failure gives back the
    // original path and does not throw.
    fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
    if (ec || resolved.empty()) return path;
    return resolved.string();
}

bool IEngineProvider::GetMyIPAddress(in_addr* /*address*/) const
{
    // False tells the caller that the address was not written.
    return false;
}

uint16_t IEngineProvider::PermCode(const char* text) const
{
    return PermCodeOfText(text);
}

std::string IEngineProvider::PermString(uint16_t mode) const
{
    return PermTextOfMode(mode);
}

std::string IEngineProvider::MimeTypeForPath(const std::string& /*path*/) const
{
    return "binary/octet-stream";
}

std::string IEngineProvider::CachesFolder() const
{
    std::string folder = xdg::CacheHome();
    // The folder is made before it is returned, so a non-empty result names a folder ready for
    // subfolders; empty means there is no cache.
    if (folder.empty() || !xdg::MakeFolders(folder)) return {};
    return folder;
}

// ---------------------------------------------------------------------------
// Installation

namespace {

// Null stands for the built-in provider. The pointer is not owned: whoever installs a provider
// must keep it alive while it can be used.
std::atomic<IEngineProvider*> gProvider{nullptr};

IEngineProvider& DefaultProvider()
{
    // Built on first use, which C++ guarantees to happen once even with several threads calling.
    static IEngineProvider provider;
    return provider;
}

} // namespace

IEngineProvider* InstallEngineProvider(IEngineProvider* provider)
{
    // Returns the provider that was installed before, or null, so a caller can put it back later.
    // Installing null brings back the built-in one.
    return gProvider.exchange(provider, std::memory_order_acq_rel);
}

IEngineProvider& GetEngineProvider()
{
    // Pairs with the release half of the exchange, so a thread that sees a new provider also sees
    // its finished construction. No lock is held afterwards: a replaced provider may still be in
    // use through a reference taken earlier.
    IEngineProvider* p = gProvider.load(std::memory_order_acquire);
    return p ? *p : DefaultProvider();
}

// ---------------------------------------------------------------------------
// Permission texts

uint16_t PermCodeOfText(const char* text)
{
    // Null or short text gives 0, the same result as a text with no permission set.
    if (!text || std::strlen(text) < 9) return 0;
    uint16_t mode = 0;
    // Starts at the owner's read bit and moves one bit right per character: "drwxr-xr-x" gives
    // 0755.
    uint16_t bit = 0400;
    // The nine characters after the type character; a nine-character text
    // has only eight of them, the missing one counts as clear.
    for (int i = 1; i <= 9 && text[i] != '\0'; ++i, bit >>= 1) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // The letter is not matched to its position: any of these four sets the bit of the place
        // where it stands. Other characters, "s" and "t" included, leave it clear.
        if (c == 'r' || c == 'w' || c == 'x' || c == 'e') mode |= bit;
    }
    return mode;
}

std::string PermTextOfMode(uint16_t mode)
{
    char type = '-';
    switch (mode & S_IFMT) {
    case S_IFDIR:
        type = 'd';
        break;
    case S_IFLNK:
        type = 'l';
        break;
    case S_IFCHR:
        type = 'c';
        break;
    case S_IFBLK:
        type = 'b';
        break;
    case S_IFIFO:
        type = 'p';
        break;
    case S_IFSOCK:
        type = 's';
        break;
    default:
        break;
    }
    // Ten characters, the type and nine permissions: 040755 becomes "drwxr-xr-x". Set-id and
    // sticky bits do not show, so 04755 reads like 0755.
    std::string text(10, '-');
    text[0] = type;
    static const char kLetters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (mode & (0400 >> i)) text[1 + i] = kLetters[i];
    return text;
}

// ---------------------------------------------------------------------------
// Preference bridges

bool PrefShowHidden()
{
    return GetEngineProvider().ShowHidden();
}
bool PrefShowAlias()
{
    return GetEngineProvider().ShowAlias();
}
bool PrefResolveLinks()
{
    return GetEngineProvider().ResolveLinks();
}
bool PrefDefPerm()
{
    return GetEngineProvider().DefPerm();
}
bool PrefPresDate()
{
    return GetEngineProvider().PresDate();
}
bool PrefPreCalcSize()
{
    return GetEngineProvider().PreCalcSize();
}
bool PrefMakeDefAct()
{
    return GetEngineProvider().MakeDefAct();
}
bool PrefForceAscii()
{
    return GetEngineProvider().ForceAscii();
}
int PrefConnRetry()
{
    return GetEngineProvider().ConnRetry();
}
int PrefConnRetryDelay()
{
    return GetEngineProvider().ConnRetryDelay();
}
char16_t PrefThSep()
{
    return GetEngineProvider().ThSep();
}
bool PrefFollowLinks()
{
    return GetEngineProvider().FollowLinks();
}
bool PrefLocalLinks()
{
    return GetEngineProvider().LocalLinks();
}
bool PrefDSStore()
{
    return GetEngineProvider().DSStore();
}
bool PrefLinkErrors()
{
    return GetEngineProvider().LinkErrors();
}
bool PrefLineEndIsCRLF()
{
    // Only the value 2 means CRLF; every other line end setting answers false.
    return GetEngineProvider().LineEnd() == 2;
}
uint32_t PrefTxtCre()
{
    return GetEngineProvider().TxtCre();
}
uint32_t PrefTxtTyp()
{
    return GetEngineProvider().TxtTyp();
}
bool PrefOptTextFiles()
{
    return GetEngineProvider().OptTextFiles();
}
char16_t GetByteUnitLetter()
{
    return GetEngineProvider().ByteUnitLetter();
}
bool PrefFalse()
{
    return false;
}
int GetFolderTransferMode()
{
    return 2;
}

// ---------------------------------------------------------------------------
// Application service and platform bridges

bool GetMyIPAddress(in_addr* address)
{
    if (!address) return false;
    return GetEngineProvider().GetMyIPAddress(address);
}

uint16_t GetPermCode(const char* text)
{
    // Asks the provider, not PermCodeOfText directly. A provider whose own PermCode called this
    // function would recurse without end; PermCodeOfText is the one to fall back on.
    return GetEngineProvider().PermCode(text);
}

void ClearGeneralPasteboard()
{
    GetEngineProvider().ClearGeneralPasteboard();
}

bool RemovePathIfExists(const char* path)
{
    if (!path || !*path) return false;
    struct stat st;
    // lstat looks at the link itself, so a dangling link still counts as present. A path that is
    // already gone is a success; other errors, such as a denied folder, are failures.
    if (::lstat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    std::error_code ec;
    // Removes a folder with its content, but a symbolic link only as a link, leaving its target
    // alone.
    fs::remove_all(fs::path(path), ec);
    return !ec;
}

// ---------------------------------------------------------------------------
// Bridges that build engine strings

namespace {

PStringRef StringFromUTF8(const std::string& s)
{
    return PStringCreateWithUTF8(std::string_view(s));
}

XString XStringFromStd(const std::string& s)
{
    return XString(s.c_str());
}

// Drops trailing '/' but keeps a lone "/".
std::u16string_view WithoutTrailingSlashes(std::u16string_view s)
{
    while (s.size() > 1 && s.back() == u'/')
        s.remove_suffix(1);
    // The result is a view into the caller's text, which must outlive it.
    return s;
}

} // namespace

XString PrefAsText()
{
    return XStringFromStd(GetEngineProvider().AsText());
}
XString PrefDefActionFor()
{
    return XStringFromStd(GetEngineProvider().DefActionFor());
}

PStringRef ResolveSymlinksAndAliasesOfPath(const char* path)
{
    // The provider takes a std::string, which must not be built from a null pointer.
    if (!path) return nullptr;
    return StringFromUTF8(GetEngineProvider().ResolveSymlinksAndAliases(path));
}

PStringRef GetUserEmail()
{
    std::string mail = GetEngineProvider().UserEmail();
    if (mail.empty()) return nullptr;
    return StringFromUTF8(mail);
}

XString GetPermString(uint16_t mode)
{
    return XStringFromStd(GetEngineProvider().PermString(mode));
}

bool NSPathToUnix(const PStringRef& path, char* buffer, size_t maxLen)
{
    if (!path || !buffer || maxLen == 0) return false;
    std::string fsPath;
    if (!PStringGetUTF8(path, fsPath)) return false;
    // The extra byte is for the terminator: a buffer of 1024 takes at most 1023 bytes of path. An
    // embedded zero byte is refused because C code would see a shorter path. On failure the buffer
    // is left untouched.
    if (fsPath.size() + 1 > maxLen || fsPath.find('\0') != std::string::npos) return false;
    std::memcpy(buffer, fsPath.c_str(), fsPath.size() + 1);
    return true;
}

PStringRef GetMimeTypeForPath(const PStringRef& path)
{
    std::string fsPath;
    if (path) PStringGetUTF8(path, fsPath);
    // The provider is not asked about an empty path, and an empty answer gets the general type
    // below, so the result always names a type.
    std::string type = fsPath.empty() ? std::string() : GetEngineProvider().MimeTypeForPath(fsPath);
    if (type.empty()) type = "binary/octet-stream";
    return StringFromUTF8(type);
}

PStringRef CopyLastPathComponent(const PStringRef& path)
{
    if (!path) return nullptr;
    std::u16string_view s = WithoutTrailingSlashes(*path);
    if (s == u"/") return PStringCreate(s);
    size_t slash = s.rfind(u'/');
    // "/a/b/" gives "b", and a name without any slash is returned whole.
    return PStringCreate(slash == std::u16string_view::npos ? s : s.substr(slash + 1));
}

PStringRef CopyPathByDeletingLastComponent(const PStringRef& path)
{
    if (!path) return nullptr;
    std::u16string_view s = WithoutTrailingSlashes(*path);
    if (s == u"/") return PStringCreate(s);
    size_t slash = s.rfind(u'/');
    // A bare name has no parent, so the result is empty, not null; null is kept for a null path.
    if (slash == std::u16string_view::npos) return PStringCreate(std::u16string());
    if (slash == 0) return PStringCreate(std::u16string(u"/"));
    // Trims again because of doubled slashes: "/a//b" is cut to "/a/" and then becomes "/a".
    return PStringCreate(WithoutTrailingSlashes(s.substr(0, slash)));
}

namespace {

// "<caches>/Tarvo FTP/<leaf>", or empty when there is no caches folder.
std::string ProductCacheSubfolder(const char* leaf)
{
    std::string caches = GetEngineProvider().CachesFolder();
    if (caches.empty()) return {};
    if (caches.back() != '/') caches += '/';
    return caches + xdg::kProductFolderName + "/" + leaf;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

XString GetTemporaryFolderPath()
{
    std::string folder = ProductCacheSubfolder("Temporary");
    if (folder.empty() || !xdg::MakeFolders(folder)) return XString("");
    // Created or not, the folder must stay private to the user.
    struct stat st;
    // lstat keeps a symbolic link from passing as the folder, and a folder owned by another user
    // is refused.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return XString("");
    // Changes the mode only when group or others have some access; if that fails, no path is
    // returned.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return XString("");
    return XStringFromStd(folder);
}

XString GetOfflineCacheFolder(bool newTemp)
{
    std::string offline = ProductCacheSubfolder("Offline");
    if (offline.empty()) return XString("");
    if (newTemp) {
        // The temporary kind never makes the parent, so "Offline" must exist already, for instance
        // from an earlier call with newTemp false.
        if (!IsFolder(offline)) return XString("");
        std::string pattern = offline + "/moktXXXXXX";
        if (pattern.size() + 1 > 1024) return XString("");
        std::string buffer = pattern;
        // mkdtemp replaces the six X in the buffer with a unique name and makes the folder with
        // mode 0700.
        if (!::mkdtemp(buffer.data())) return XString("");
        return XStringFromStd(buffer);
    }
    if (!IsFolder(offline) && !xdg::MakeFolders(offline)) return XString("");
    return XStringFromStd(offline);
}

XString GetDefaultS3HostName()
{
    // One reference serves both questions, so the setting and its fallback come from the same
    // provider even if another is installed in between.
    IEngineProvider& provider = GetEngineProvider();
    std::string host = provider.DefaultS3HostNameSetting();
    if (host.empty()) host = provider.DefaultS3Endpoint();
    return XStringFromStd(host);
}
