/*
 * Holds one immutable platform string or none. Edits build a new string and then replace iValue,
 * so a reference handed out earlier by Get() keeps its old text. Copies go through PStringCreate,
 * while moves take the reference over. Null is distinct from the empty string: queries answer it
 * with neutral values, and the formatting and cutting methods leave it null.
 */
#include "CString.h"

#include <cstring>

#include "foundation/Localization.h"

namespace {

// Text() returns a reference, so the case without a string needs an object that outlives the call;
// a local one would dangle.
const std::u16string kEmpty;

bool IsLinkMark(char16_t c)
{
    return c == u' ' || c == u'-' || c == u'>';
}

// The path without trailing '/' characters; a path of slashes only keeps one.
std::u16string_view WithoutTrailingSlashes(std::u16string_view path)
{
    // The result is a view into the caller's text, which must outlive it. '/tmp//' gives '/tmp',
    // '//' gives '/', and an empty path stays empty because the size test comes before back().
    while (path.size() > 1 && path.back() == u'/')
        path.remove_suffix(1);
    return path;
}

} // namespace

CString::CString() = default;

CString::CString(const char* s, PStringEncoding encoding) : iValue(PStringCreateWithCString(s, encoding)) {}

CString::CString(const PStringRef& s) : iValue(s ? PStringCreate(std::u16string_view(*s)) : nullptr) {}

CString::CString(const CString& other) : CString(other.iValue) {}

CString::CString(CString&& other) noexcept : iValue(std::move(other.iValue)) {}

CString::CString(const PUniName255& name255)
{
    *this = name255;
}

CString::~CString() = default;

CString& CString::operator=(const CString& other)
{
    if (this != &other) *this = other.iValue;
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this != &other) iValue = std::move(other.iValue);
    return *this;
}

CString& CString::operator=(const PStringRef& s)
{
    if (s == iValue) return *this;
    iValue = s ? PStringCreate(std::u16string_view(*s)) : nullptr;
    return *this;
}

CString& CString::operator=(const char* s)
{
    iValue = PStringCreateWithCString(s, kPStringEncodingASCII);
    return *this;
}

CString& CString::operator=(const PUniName255& name255)
{
    size_t count = name255.length;
    if (count > 255) // never read beyond the name's array
        count = 255;
    iValue = PStringCreate(std::u16string(name255.unicode, count));
    return *this;
}

CString& CString::operator+=(const PStringRef& s)
{
    if (!s) return *this;
    if (!iValue) return *this = s;
    // The joined text is built apart from iValue, which is replaced last, so s may refer to this
    // object's own string: 'ab' appended to itself gives 'abab'.
    std::u16string text = *iValue;
    text += *s;
    iValue = PStringCreate(std::move(text));
    return *this;
}

CString& CString::operator+=(const CString& s)
{
    return *this += s.iValue;
}

CString operator+(const CString& a, const CString& b)
{
    return a + b.iValue;
}

CString operator+(const CString& a, const PStringRef& b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const PStringRef& a, const XString& b)
{
    CString result(a);
    // A null Value is skipped here; text that decodes to no string is skipped by the append.
    if (b.Value) result += PStringCreateWithUTF8(b.Value);
    return result;
}

bool CString::operator==(const CString& other) const
{
    return PStringEqual(iValue, other.iValue);
}

bool CString::operator==(const PStringRef& other) const
{
    return PStringEqual(iValue, other);
}

bool CString::operator!=(const CString& other) const
{
    return !(*this == other);
}

bool CString::operator!=(const PStringRef& other) const
{
    return !(*this == other);
}

const std::u16string& CString::Text() const
{
    return iValue ? *iValue : kEmpty;
}

bool CString::IsEmpty() const
{
    return !iValue || iValue->empty();
}

int CString::GetLength() const
{
    return iValue ? (int)iValue->size() : 0;
}

XString CString::GetXString() const
{
    std::string text;
    if (!iValue || !PUTF16ToUTF8(*iValue, text)) return XString();
    return XString(text.c_str());
}

bool CString::LoadLocalized(const PStringRef& key)
{
    iValue = key ? PStringCreate(PLocalization::Lookup(*key)) : nullptr;
    return iValue != nullptr;
}

bool CString::LoadLocalized(const char* key)
{
    return LoadLocalized(PStringCreateWithUTF8(key));
}

namespace {

bool FormatInto(PStringRef& value, const std::vector<PFormatArg>& args)
{
    if (!value) return false;
    std::u16string out;
    // The output goes to a local first, so a failed format leaves value as it was.
    if (!PStringFormat(out, *value, args)) return false;
    value = PStringCreate(std::move(out));
    return true;
}

} // namespace

bool CString::Format1(const PStringRef& a1)
{
    return FormatInto(iValue, {PFormatArg(a1)});
}

bool CString::Format2(const PStringRef& a1, const PStringRef& a2)
{
    return FormatInto(iValue, {PFormatArg(a1), PFormatArg(a2)});
}

bool CString::Format3(const PStringRef& a1, const PStringRef& a2, const PStringRef& a3)
{
    return FormatInto(iValue, {PFormatArg(a1), PFormatArg(a2), PFormatArg(a3)});
}

bool CString::FormatWithText(const char* text)
{
    if (!iValue) return false;
    std::u16string format = *iValue;
    // Only the first '%@' is turned, and just when no '%s' is present: 'Delete %@?' becomes
    // 'Delete %s?'. The work is done on a copy, so a false return leaves the string unchanged.
    if (format.find(u"%s") == std::u16string::npos) {
        size_t at = format.find(u"%@");
        if (at == std::u16string::npos) return false;
        format.replace(at, 2, u"%s");
    }
    std::u16string out;
    if (!PStringFormat(out, format, {PFormatArg(text)})) return false;
    iValue = PStringCreate(std::move(out));
    return true;
}

void CString::CutLinkTarget()
{
    if (!iValue) return;
    const std::u16string& s = *iValue;
    size_t mark = s.find(u'>');
    // A mark at index 1 leaves the string as it is; one at index 0 has no name before it and gives
    // an empty string.
    if (mark == std::u16string::npos || mark == 1) return;
    if (mark == 0) {
        iValue = PStringCreate(std::u16string());
        return;
    }
    // Steps back over the link marks before '>'. For 'name -> target' the mark is at 6, last goes
    // from 5 to 3, and the first 4 units, 'name', are kept. The loop stops at index 0, so at least
    // one unit remains.
    size_t last = mark - 1;
    while (last > 0 && IsLinkMark(s[last]))
        --last;
    iValue = PStringCreate(std::u16string_view(s).substr(0, last + 1));
}

void CString::RemoveSuffix(const PStringRef& suffix)
{
    if (!iValue || !suffix || suffix->empty()) return;
    // A string equal to the suffix becomes empty, not null.
    if (PStringHasSuffix(*iValue, *suffix))
        iValue = PStringCreate(std::u16string_view(*iValue).substr(0, iValue->size() - suffix->size()));
}

int CString::Find(const PStringRef& s) const
{
    // An empty search text counts as not found, where std::u16string would report a match.
    if (!iValue || !s || s->empty()) return -1;
    size_t at = iValue->find(*s);
    return at == std::u16string::npos ? -1 : (int)at;
}

int CString::FindBackwards(const PStringRef& s) const
{
    if (!iValue || !s || s->empty()) return -1;
    size_t at = iValue->rfind(*s);
    return at == std::u16string::npos ? -1 : (int)at;
}

char16_t CString::GetAt(int i) const
{
    if (!iValue || i < 0 || (size_t)i >= iValue->size()) return 0;
    return (*iValue)[i];
}

bool CString::GetCharacters(char16_t* buffer) const
{
    if (!iValue || !buffer) return false;
    if (!iValue->empty()) memcpy(buffer, iValue->data(), iValue->size() * sizeof(char16_t));
    return true;
}

void CString::RemoveTrailingSlash(int type)
{
    if (!iValue) return;
    size_t length = iValue->size();
    bool drop = false;
    // The length limits keep roots whole: '/' has 1 unit and 'C:\' has 3, so neither is cut, while
    // '/tmp/' and 'C:\a\' lose their last separator. Type 4 follows the slash rule, and only the
    // guessing type accepts both separators.
    if ((type == WENX_PATH_GUESS || type == WENX_PATH_UNIX || type == 4) && length >= 2 &&
        iValue->back() == u'/')
        drop = true;
    else if ((type == WENX_PATH_GUESS || type == WENX_PATH_WINDOWS) && length >= 4 && iValue->back() == u'\\')
        drop = true;
    if (drop) iValue = PStringCreate(std::u16string_view(*iValue).substr(0, length - 1));
}

CString CString::LastPathComponentOf(const PStringRef& path)
{
    if (!path) return CString();
    std::u16string_view p = WithoutTrailingSlashes(*path);
    // Tested before the search, since '/' would otherwise split into an empty last component.
    if (p == u"/") return CString(PStringCreate(p));
    size_t slash = p.rfind(u'/');
    if (slash != std::u16string_view::npos) p = p.substr(slash + 1);
    return CString(PStringCreate(p));
}

CString CString::DeletingLastPathComponentOf(const PStringRef& path)
{
    if (!path) return CString();
    std::u16string_view p = WithoutTrailingSlashes(*path);
    if (p == u"/") return CString(PStringCreate(p));
    size_t slash = p.rfind(u'/');
    if (slash == std::u16string_view::npos) return CString(PStringCreate(std::u16string()));
    // A slash at index 0 is the root and is kept, so '/a.txt' gives '/'. Trimming the parent again
    // handles doubled separators: '/tmp//a.txt' is cut at index 5 to '/tmp/' and ends as '/tmp'.
    return CString(PStringCreate(WithoutTrailingSlashes(p.substr(0, slash == 0 ? 1 : slash))));
}
