/*
 * Cuts, joins and compares remote paths as plain text in UNIX, DOS or VMS style, and resolves
 * symbolic links in local ones. The remote operations read a null string as the empty text, settle
 * the style, then build a new platform string. Finding a parent relies on finding the last
 * component, so both must split a style alike. The ancestor test is one template for UTF-16 and
 * UTF-8 paths. The only state that changes is the atomic show-extensions switch.
 */
#include "GDriveExtension.h"

#include "CString.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

using Text = std::u16string;
constexpr size_t npos = Text::npos;

std::atomic<bool> gShowExtension{false};

// Null reads as the empty text, so callers need no null test. The result is a reference and must
// not outlive the string behind it.
const Text& TextOf(const PStringRef& s)
{
    static const Text empty;
    return s ? *s : empty;
}

PStringRef Make(Text text)
{
    return PStringCreate(std::move(text));
}

bool Contains(const Text& s, char16_t ch)
{
    return s.find(ch) != npos;
}

int GuessStyle(const Text& s)
{
    // The first match wins: "[a]/b" counts as UNIX, and a bare "C:" gives 0 because it holds no
    // backslash.
    if (Contains(s, u'/')) return 1;
    if (Contains(s, u'\\')) return 2;
    if (Contains(s, u'[') && Contains(s, u']')) return 3;
    return 0;
}

int Resolved(const Text& s, int style)
{
    return style == 0 ? GuessStyle(s) : style;
}

// The platform's last path component: '/tmp/a.txt' -> 'a.txt', '/tmp/' ->
// 'tmp', '/' -> '/'.
Text LastComponent(const Text& s)
{
    return CString::LastPathComponentOf(PStringCreate(s)).Text();
}

// The platform's path joining: one "/" between the two, redundant slashes at
// the seam dropped.
Text JoinUnix(const Text& path, const Text& name)
{
    if (path.empty()) return name;
    Text left = path;
    // Stops at one character, so the root survives: "/" with "b" gives "/b", and "/a/" with "/b"
    // gives "/a/b".
    while (left.size() > 1 && left.back() == u'/')
        left.pop_back();
    size_t start = 0;
    while (start < name.size() && name[start] == u'/')
        ++start;
    Text right = name.substr(start);
    if (right.empty()) return left;
    if (left == u"/") return left + right;
    return left + u'/' + right;
}

Text Extension(const Text& name)
{
    size_t slash = name.rfind(u'/');
    size_t dot = name.rfind(u'.');
    // A dot counts only inside the last component and not as its first character: ".rc" and
    // "dir.d/file" have no extension, "a.tar.gz" has "gz".
    if (dot == npos || (slash != npos && dot < slash) || dot == 0 || (slash != npos && dot == slash + 1))
        return Text();
    return name.substr(dot + 1);
}

Text FoldCase(const Text& s)
{
    Text out = s;
    for (char16_t& ch : out)
        ch = PCharFoldCase(ch);
    return out;
}

// Empty parts are kept: "/a/b" becomes "", "a", "b", and the empty text gives one empty part.
std::vector<Text> Split(const Text& s, char16_t sep)
{
    std::vector<Text> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == npos ? npos : at - start));
        if (at == npos) break;
        start = at + 1;
    }
    return parts;
}

Text LastRemote(const Text& s, int style)
{
    style = Resolved(s, style);
    if (style == 2) {
        // A drive root has no name to cut off, so "C:" and "C:\" come back whole.
        if (s.size() <= 3 && s.size() >= 2 && s[1] == u':') return s;
        Text p = s;
        if (p.size() > 3 && p.back() == u'\\') p.pop_back();
        size_t sep = p.rfind(u'\\');
        return sep == npos ? p : p.substr(sep + 1);
    }
    if (style == 3 && !(s.size() > 0 && s[0] == u'/')) {
        // In "[a.b]c.txt" the name is what follows the last bracket, "c.txt". In "[a.b]" nothing
        // follows, so the part after the last dot, "b", is taken. "[a]" has no dot and falls
        // through to the platform's rule.
        size_t bracket = s.rfind(u']');
        if (bracket != npos && bracket + 1 < s.size()) return s.substr(bracket + 1);
        if (bracket != npos && bracket + 1 == s.size()) {
            size_t dot = s.rfind(u'.', bracket);
            if (dot != npos) return s.substr(dot + 1, bracket - dot - 1);
        }
    }
    return LastComponent(s);
}

// Tilde expansion, "//" and "/./" removed, ".." folded in absolute paths and
// a trailing "/" dropped.
std::string Standardize(const std::string& path)
{
    std::string p = path;
    // "~name" is left alone, and so is the tilde when HOME is unset or empty.
    if (!p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/')) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0') p = std::string(home) + p.substr(1);
    }
    bool absolute = !p.empty() && p[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
        size_t at = p.find('/', start);
        std::string part = p.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (part == "..") {
            // At the root ".." has nothing to remove and is dropped: "/../a" becomes "/a". A
            // relative path keeps its "..", since the folder it starts from is unknown here.
            if (absolute && !parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (at == std::string::npos) break;
        start = at + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out.empty() ? path : out;
}

} // namespace

bool GDriveExtension::SetSetExtension(bool show)
{
    // Reads the old value and stores the new one in one step, so when two threads set the same
    // value only one is told that it changed.
    return gShowExtension.exchange(show) != show;
}

bool GDriveExtension::ShowExtension()
{
    return gShowExtension.load();
}

int GDriveExtension::GuessPathType(const PStringRef& path)
{
    return GuessStyle(TextOf(path));
}

PStringRef GDriveExtension::CommonSuperPath(const PStringRef& path, const PStringRef& other)
{
    const Text& a = TextOf(path);
    const Text& b = TextOf(other);
    // An empty side sets no limit: the other path comes back unchanged, leading slash included.
    if (a.empty()) return Make(b);
    if (b.empty()) return Make(a);
    std::vector<Text> left = Split(a, u'/');
    std::vector<Text> right = Split(b, u'/');
    Text common;
    for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
        // The empty part before a leading slash is passed over, so "/Docs/a/x" and "/docs/a/y"
        // give "Docs/a".
        if (left[i].empty() || right[i].empty()) continue;
        if (FoldCase(left[i]) != FoldCase(right[i])) break;
        if (!common.empty()) common += u'/';
        common += left[i];
    }
    return Make(common);
}

PStringRef GDriveExtension::StringWithPath(const char* path)
{
    if (path == nullptr) return nullptr;
    return PStringCreateWithUTF8(path);
}

PStringRef GDriveExtension::DisplayName(const PStringRef& path, int mode)
{
    if (!path) return nullptr;
    const Text& p = *path;
    // The file manager shows the last component of the path.
    Text display = LastComponent(p);
    if (mode == 2 || (mode == 1 && ShowExtension())) {
        Text pathExtension = Extension(LastComponent(p));
        if (!pathExtension.empty() && Extension(display) != pathExtension) display += u'.' + pathExtension;
    }
    return Make(display);
}

PStringRef GDriveExtension::StringByAddingFinishedSlash(const PStringRef& path)
{
    const Text& p = TextOf(path);
    // An empty path stays empty here, while the overload given style 1 or 2 turns it into a bare
    // separator.
    if (p.empty()) return Make(p);
    int style = GuessStyle(p);
    if (style == 3) return Make(p);
    if (style == 2) return StringByAddingFinishedSlash(path, 2);
    // A guess of 0 must go on as 1: the other overload sends 0 back here, and the two would call
    // each other without end.
    return StringByAddingFinishedSlash(path, 1);
}

PStringRef GDriveExtension::StringByAddingFinishedSlash(const PStringRef& path, int style)
{
    const Text& p = TextOf(path);
    switch (style) {
    case 0:
        return StringByAddingFinishedSlash(path);
    case 3:
        return Make(p);
    case 2:
        return Make(!p.empty() && p.back() == u'\\' ? p : p + u'\\');
    default:
        return Make(!p.empty() && p.back() == u'/' ? p : p + u'/');
    }
}

PStringRef GDriveExtension::StringByAppendingRemotePathComponent(const PStringRef& path,
                                                                 const PStringRef& name, int style)
{
    const Text& p = TextOf(path);
    const Text& n = TextOf(name);
    style = Resolved(p, style);
    if (style == 2) return Make((!p.empty() && p.back() == u'\\' ? p : p + u'\\') + n);
    if (style == 3) {
        // The new folder goes in front of the closing bracket, and whatever followed that bracket
        // is cut off: "[a.b]f" plus "c" gives "[a.b.c]".
        size_t bracket = p.rfind(u']');
        if ((!p.empty() && p[0] == u'/') || bracket == npos) return Make(JoinUnix(p, n));
        return Make(p.substr(0, bracket) + u'.' + n + u']');
    }
    return Make(JoinUnix(p, n));
}

PStringRef GDriveExtension::StringByAppendingRemotePathComponentVmsFile(const PStringRef& path,
                                                                        const PStringRef& name, bool vmsFile)
{
    if (vmsFile) return Make(TextOf(path) + TextOf(name));
    return StringByAppendingRemotePathComponent(path, name, 3);
}

PStringRef GDriveExtension::LastRemotePathComponent(const PStringRef& path, int style)
{
    return Make(LastRemote(TextOf(path), style));
}

// Cuts the path where its last component occurs last, then repairs the end of what is left.
// Searching from the back matters when a parent has the same name: "/a/a" is cut at index 3 to
// "/a/", which becomes "/a". A drive root, or a path of at most one character, comes back
// unchanged.
PStringRef GDriveExtension::SuperRemotePathComponent(const PStringRef& path, int style)
{
    const Text& p = TextOf(path);
    if (p.size() <= 1) return Make(p);
    style = Resolved(p, style);
    if (style == 3 && p[0] == u'/') style = 1;
    if (style == 2 && p.size() <= 3 && p[1] == u':') return Make(p);

    Text last = LastRemote(p, style);
    size_t at = last.empty() ? npos : p.rfind(last);
    if (at == npos) return Make(p);
    Text parent = p.substr(0, at);
    if (style == 3) {
        if (parent.empty()) return Make(p);
        // "[a.b]" is cut to "[a.", whose dot becomes the closing bracket: "[a]". What is left of
        // "[a.b]f" already ends in one.
        if (parent.back() == u'.') parent.back() = u']';
    } else if (style == 2) {
        // The length test keeps a drive root's separator: "C:\a" gives "C:\", while "C:\a\b" gives
        // "C:\a".
        if (parent.size() >= 4 && parent.back() == u'\\') parent.pop_back();
    } else {
        if (parent.size() >= 2 && parent.back() == u'/') parent.pop_back();
    }
    return Make(parent);
}

bool GDriveExtension::IsAbsolutePath(const PStringRef& path, int style)
{
    const Text& p = TextOf(path);
    style = Resolved(p, style);
    if (style == 2) {
        if (p.size() < 2) return false;
        if (p.size() == 2) return p[0] == u'\\';
        return p[1] == u':' && p[2] == u'\\';
    }
    if (style == 3) {
        if (!p.empty() && p[0] == u'/') return true;
        if (p.empty() || p.back() != u']') return false;
        // A dot right after the opening bracket marks a relative folder: "[a.b]" is absolute,
        // "[.b]" is not. A bracket behind a colon, as in "d:[a]", counts as absolute too.
        return (p.size() > 1 && p[0] == u'[' && p[1] != u'.') || p.find(u":[") != npos;
    }
    return !p.empty() && p[0] == u'/';
}

PStringRef GDriveExtension::StringByResolvingSymlinksAndAliases(const PStringRef& path)
{
    std::string original;
    if (!path || !PStringGetUTF8(path, original)) return path;
    std::string standard = Standardize(original);
    if (standard.empty() || standard[0] != '/') return path;
    struct stat info {};
    // lstat examines the link itself; stat would follow it, and the link branch below would never
    // run.
    if (lstat(standard.c_str(), &info) != 0) return path;
    std::string result = standard;
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> target(PATH_MAX + 1);
        ssize_t n = readlink(standard.c_str(), target.data(), PATH_MAX);
        if (n > 0) {
            std::string link(target.data(), static_cast<size_t>(n));
            if (link[0] != '/') {
                size_t slash = standard.rfind('/');
                // A relative target counts from the folder holding the link: "/d/l" pointing to
                // "t" gives "/d/t", and "/l" gives "/t".
                link = standard.substr(0, slash == 0 ? 1 : slash) + (slash == 0 ? "" : "/") + link;
            }
            // One link is followed, no more, so the result may itself be a link.
            result = Standardize(link);
        } else {
            // Here the last component is no link, but folders above it may be; realpath resolves
            // those. It allocates the result, which is freed after copying.
            char* real = realpath(standard.c_str(), nullptr);
            if (real == nullptr) return path;
            result = real;
            std::free(real);
        }
    }
    // Alias files do not exist on this system; everything else stays.
    PStringRef resolved = PStringCreateWithUTF8(result);
    return resolved ? resolved : path;
}

PStringRef GDriveExtension::StringWithCString(const char* bytes, size_t count)
{
    std::u16string text;
    if (!ZEMBString::StringWithCString(bytes, count, text)) return nullptr;
    return Make(std::move(text));
}

bool ZEMBString::StringWithCString(const char* bytes, size_t count, std::u16string& out)
{
    out.clear();
    // Tested before the pointer, so null with a count of 0 is a valid empty text, while null with
    // any other count fails.
    if (count == 0) return true;
    if (bytes == nullptr) return false;
    return PUTF8ToUTF16(std::string_view(bytes, count), out);
}

// Compares UTF-16 units, not a language's order: "B" sorts before "a". The folders play no part,
// so "/x/a" comes before "/b/c".
int NURLPath::PathNameCompare(const PStringRef& url, const PStringRef& other)
{
    Text a = LastComponent(TextOf(url));
    Text b = LastComponent(TextOf(other));
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool ZEMBroutline::ContainsInsensitiveString(const std::vector<PStringRef>& array, const PStringRef& string)
{
    // A null string matches nothing, not even a null element.
    if (!string) return false;
    for (const PStringRef& element : array) {
        if (element && PStringCompareCaseInsensitive(*element, *string) == 0) return true;
    }
    return false;
}

namespace {

template <class Str> std::vector<Str> DriveComponents(const Str& path, typename Str::value_type slash)
{
    // Split normally, "/" would give two empty parts and match no "/a" below it. As one empty part
    // it equals the first component of "/a".
    if (path.size() == 1 && path[0] == slash) return {Str()};
    std::vector<Str> parts;
    size_t start = 0;
    for (;;) {
        size_t at = path.find(slash, start);
        parts.push_back(path.substr(start, at == Str::npos ? Str::npos : at - start));
        if (at == Str::npos) break;
        start = at + 1;
    }
    return parts;
}

// Compares whole components, minding case: "/a" against "/a/b" gives 2, but against "/ab" -1. A
// trailing slash adds an empty component, so "/a/" is not found above "/a/b". On -1 the list stays
// untouched.
template <class Str> int SuperFolderCount(const Str& path, const Str& other, std::vector<Str>* components)
{
    const typename Str::value_type slash = '/';
    std::vector<Str> mine = DriveComponents(path, slash);
    std::vector<Str> theirs = DriveComponents(other, slash);
    if (theirs.size() < mine.size()) return -1;
    for (size_t i = 0; i < mine.size(); ++i) {
        if (mine[i] != theirs[i]) return -1;
    }
    if (components) components->insert(components->end(), theirs.begin(), theirs.end());
    return static_cast<int>(mine.size());
}

} // namespace

bool GDriveExtension::IsRootFolder(const PStringRef& path)
{
    const Text& p = TextOf(path);
    // A null path reads as empty and so counts as the root.
    return p.empty() || p == u"/" || p == u"root";
}

bool GDriveExtension::IsRootFolder(const std::string& path)
{
    return path.empty() || path == "/" || path == "root";
}

int GDriveExtension::IsPathASuperFolderOf(const PStringRef& path, const PStringRef& other,
                                          std::vector<PStringRef>* components)
{
    std::vector<Text> parts;
    int count = SuperFolderCount(TextOf(path), TextOf(other), components ? &parts : nullptr);
    if (components) {
        for (Text& part : parts)
            components->push_back(Make(std::move(part)));
    }
    return count;
}

int GDriveExtension::IsPathASuperFolderOf(const std::string& path, const std::string& other,
                                          std::vector<std::string>* components)
{
    return SuperFolderCount(path, other, components);
}
