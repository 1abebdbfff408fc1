/*
 * Implements a string that owns one malloc'd, NUL-terminated buffer, and the remote-path
 * arithmetic on top of it. Assigning or appending a C string builds the new buffer before the old
 * one is freed, so the argument may point into the current text. The path functions that take a
 * non-const string strip its trailing separator in place, and their const forms pass a copy to
 * them. Appending a path component first settles the path style, by argument or by guess, then
 * adds the separator and the name.
 */
#include "XString.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/Localization.h"

namespace {

// A new heap copy of count bytes of s plus a terminator.
char* CopyBytes(const char* s, size_t count)
{
    char* p = static_cast<char*>(malloc(count + 1));
    if (count) memcpy(p, s, count);
    p[count] = 0;
    return p;
}

// Lets callers treat null as empty without calling strlen on a null pointer.
size_t Length(const char* s)
{
    return s ? strlen(s) : 0;
}

} // namespace

// --- construction --------------------------------------------------------------

XString::XString(const char* s, int start, int count)
{
    size_t length = Length(s);
    size_t from = start < 0 ? 0 : (size_t)start;
    // Clamping the start keeps s + from inside the text: "abcdef" with start 4 and count 5 gives
    // "ef", and start 9 gives the empty text.
    if (from > length) from = length;
    size_t left = length - from;
    size_t take = (count < 0 || (size_t)count > left) ? left : (size_t)count;
    Value = CopyBytes(s ? s + from : "", take);
}

XString::XString(const XString& other)
    : Value(other.Value ? CopyBytes(other.Value, strlen(other.Value)) : nullptr)
{
}

XString::XString(XString&& other) noexcept : Value(other.Value)
{
    // Gives up ownership, so the source's destructor frees nothing and the buffer is not freed
    // twice.
    other.Value = nullptr;
}

// A zero byte inside the data is copied as well, but GetLength and the other strlen-based methods
// then stop at it.
XString::XString(const PData& data)
    : Value(CopyBytes(reinterpret_cast<const char*>(data.data()), data.size()))
{
}

XString::XString(char ch, const char* text)
{
    size_t length = Length(text);
    Value = static_cast<char*>(malloc(length + 2));
    Value[0] = ch;
    if (length) memcpy(Value + 1, text, length);
    Value[length + 1] = 0;
}

XString::XString(char ch, const XString& text) : XString(ch, text.Value) {}

XString::~XString()
{
    free(Value);
}

XString operator+(const XString& a, const XString& b)
{
    return a + b.Value;
}

XString operator+(const XString& a, const char* b)
{
    size_t la = Length(a.Value);
    size_t lb = Length(b);
    XString result;
    // The default constructor has already allocated an empty text, which would leak if the pointer
    // were simply replaced.
    free(result.Value);
    result.Value = static_cast<char*>(malloc(la + lb + 1));
    if (la) memcpy(result.Value, a.Value, la);
    if (lb) memcpy(result.Value + la, b, lb);
    result.Value[la + lb] = 0;
    return result;
}

XString XString::Prepended(const char* s, const XString& text)
{
    return XString(s) + text;
}

XString XString::Left(int n) const
{
    // A negative n reaches the constructor as "to the end" and so gives the whole text.
    return XString(Value, 0, n);
}

XString XString::Right(int n) const
{
    int length = GetLength();
    // For "abcde" and n 3 the start is 2, giving "cde". An n above the length gives the whole
    // text; a negative n puts the start past the end and gives the empty text.
    int start = length - n;
    return XString(Value, start < 0 ? 0 : start, n);
}

XString XString::Mid(int start, int count) const
{
    return XString(Value, start, count);
}

XString XString::Mid(int start) const
{
    return XString(Value, start, -1);
}

// "/a/b/" gives "b" and leaves path as "/a/b". Only '/' divides components here, so a path with
// backslashes alone is returned whole, apart from a trailing one that was stripped.
XString XString::FileNameOf(XString& path)
{
    path.RemoveTrailingSlash(WENX_PATH_GUESS);
    int slash = path.ReverseFind('/');
    if (slash < 0) return XString(path.Value);
    return XString(path.Value, slash + 1);
}

XString XString::FileNameOf(const XString& path)
{
    XString copy(path);
    // copy is not const, so this picks the overload that edits in place and does not call itself.
    return FileNameOf(copy);
}

XString XString::LastComponentOf(XString& path)
{
    // Keeps "/" as "/", for which FileNameOf would return the empty text.
    if (path.GetLength() <= 1) return XString(path);
    return FileNameOf(path);
}

XString XString::LastComponentOf(const XString& path)
{
    XString copy(path);
    return LastComponentOf(copy);
}

// "/a/b/" gives "/a", "/a" gives "/", and a name without any slash is returned as its own parent.
XString XString::ParentPathOf(XString& path)
{
    if (path.GetLength() <= 1) return XString(path.Value);
    path.RemoveTrailingSlash(WENX_PATH_GUESS);
    int slash = path.ReverseFind('/');
    if (slash == 0) return XString("/");
    if (slash > 0) return XString(path.Value, 0, slash);
    return XString(path.Value);
}

XString XString::ParentPathOf(const XString& path)
{
    XString copy(path);
    return ParentPathOf(copy);
}

XString XString::Abbreviated(const XString& text)
{
    return Abbreviated(text.Value);
}

XString XString::Abbreviated(const char* text)
{
    size_t length = Length(text);
    // A 60-byte text keeps bytes 0 to 24 and 35 to 59, which makes 55 bytes with the mark between
    // them.
    if (length > 49) return XString(text, 0, 25) + " ... " + (text + length - 25);
    return XString(text);
}

void XString::LoadLocalized(XString& out, const PStringRef& key)
{
    // The key is dereferenced below, so a null one has to leave here.
    if (!key) {
        out = "";
        return;
    }
    std::string text;
    if (PUTF16ToUTF8(PLocalization::Lookup(*key), text))
        out = text.c_str();
    else
        out = "";
}

void XString::LoadLocalized(XString& out, const char* key)
{
    LoadLocalized(out, PStringCreateWithUTF8(key));
}

// --- assignment ------------------------------------------------------------------

XString& XString::operator=(const char* s)
{
    if (s == Value) return *this;
    // Copied before the free, because s may point into the middle of Value.
    char* copy = s ? CopyBytes(s, strlen(s)) : nullptr;
    free(Value);
    Value = copy;
    return *this;
}

XString& XString::operator=(const XString& other)
{
    if (this != &other) *this = other.Value;
    return *this;
}

XString& XString::operator=(XString&& other) noexcept
{
    if (this != &other) {
        // The old buffer goes first, which is why self-assignment must be excluded above: it would
        // free the very text being moved.
        free(Value);
        Value = other.Value;
        other.Value = nullptr;
    }
    return *this;
}

XString& XString::operator=(const PStringRef& s)
{
    std::string text;
    if (s) text = PUTF16ToUTF8Lossy(*s);
    return *this = text.c_str();
}

XString& XString::operator+=(const char* s)
{
    if (!s) return *this;
    size_t la = Length(Value);
    size_t lb = strlen(s);
    char* p = static_cast<char*>(malloc(la + lb + 1));
    if (la) memcpy(p, Value, la);
    memcpy(p + la, s, lb); // s may point into Value: copy before freeing
    p[la + lb] = 0;
    free(Value);
    Value = p;
    return *this;
}

// --- access ----------------------------------------------------------------------

int XString::GetLength() const
{
    return (int)Length(Value);
}

char XString::GetAt(int i) const
{
    // GetLength scans the text on each call, so a loop over GetAt costs quadratic time on long
    // strings.
    if (!Value || i < 0 || i >= GetLength()) return 0;
    return Value[i];
}

void XString::SetAt(int i, char ch)
{
    if (Value && i >= 0 && i < GetLength()) Value[i] = ch;
}

int XString::Find(const char* substring) const
{
    if (!Value || !substring) return -1;
    const char* p = strstr(Value, substring);
    return p ? (int)(p - Value) : -1;
}

int XString::Find(char ch) const
{
    // strchr would match the terminator for a zero byte and report the length as a position.
    if (!Value || ch == 0) return -1;
    const char* p = strchr(Value, ch);
    return p ? (int)(p - Value) : -1;
}

int XString::ReverseFind(char ch) const
{
    if (!Value || ch == 0) return -1;
    const char* p = strrchr(Value, ch);
    return p ? (int)(p - Value) : -1;
}

void XString::Trim()
{
    if (!Value || !*Value) return;
    // White space and control bytes only; bytes from 0x80 up belong to
    // multi-byte characters and stay.
    auto blank = [](char c) { return (unsigned char)c <= 32 || (unsigned char)c == 127; };
    size_t length = strlen(Value);
    size_t start = 0;
    while (start < length && blank(Value[start]))
        ++start;
    size_t end = length;
    while (end > start && blank(Value[end - 1]))
        --end;
    if (start == 0 && end == length) return;
    // Source and target overlap, which memmove allows and memcpy does not. A text of blanks only
    // moves 0 bytes and becomes empty; the block keeps its size.
    memmove(Value, Value + start, end - start);
    Value[end - start] = 0;
}

PData XString::CreateCFData() const
{
    if (!Value) return PData();
    return PData(Value, Value + strlen(Value));
}

bool XString::operator==(const char* s) const
{
    // Handles null here, since strcmp must not be given a null pointer.
    if (!Value || !*Value || !s || !*s) return Length(Value) == 0 && Length(s) == 0;
    return strcmp(Value, s) == 0;
}

bool XString::operator!=(const char* s) const
{
    return !(*this == s);
}

bool XString::HasTrailingSlash() const
{
    size_t length = Length(Value);
    return length && Value[length - 1] == '/';
}

// --- paths -----------------------------------------------------------------------

int XString::GuessPathType() const
{
    // The order decides mixed texts: "a/b\c" counts as Unix because '/' is tested first, and
    // brackets matter only when neither separator occurs. A bare name stays undecided.
    if (!Value) return WENX_PATH_GUESS;
    if (strchr(Value, '/')) return WENX_PATH_UNIX;
    if (strchr(Value, '\\')) return WENX_PATH_WINDOWS;
    const char* open = strchr(Value, '[');
    if (open && strchr(open + 1, ']')) return WENX_PATH_VMS;
    return WENX_PATH_GUESS;
}

void XString::RemoveTrailingSlash(int type)
{
    if (!Value) return;
    size_t length = strlen(Value);
    // The minimum lengths protect roots: "/" keeps its slash, and the 3-byte "C:\" keeps its
    // backslash. VMS paths are left unchanged.
    if ((type == WENX_PATH_GUESS || type == WENX_PATH_UNIX || type == 4) && length >= 2 &&
        Value[length - 1] == '/')
        Value[length - 1] = 0;
    else if ((type == WENX_PATH_GUESS || type == WENX_PATH_WINDOWS) && length >= 4 &&
             Value[length - 1] == '\\')
        Value[length - 1] = 0;
}

void XString::AppendSeparator(char sep)
{
    if (!Value) return;
    // Looks for the separator the text already uses, so "C:\dir\" gets no second one even when sep
    // is '/'. An empty text gets none either, since a leading separator would turn it into a root.
    char test = strchr(Value, '/') ? '/' : (strchr(Value, '\\') ? '\\' : sep);
    size_t length = strlen(Value);
    if (length == 0 || Value[length - 1] == test) return;
    char s[2] = {sep, 0};
    *this += s;
}

void XString::AppendVmsComponent(const char* name, bool isFile)
{
    if (!name || !*name || !Value) return;
    size_t length = strlen(Value);
    if (length && Value[length - 1] == ']') {
        // The closing bracket is taken off and put back in the right place: "[a]" with folder "b"
        // becomes "[a.b]", with file "c" it becomes "[a]c".
        Value[length - 1] = 0;
        if (isFile) {
            *this += "]";
            *this += name;
        } else {
            *this += ".";
            *this += name;
            *this += "]";
        }
    } else if (length == 0) {
        *this = name;
    } else {
        *this += ".";
        *this += name;
    }
}

void XString::AppendVmsComponent(const XString& name, bool isFile)
{
    AppendVmsComponent(name.Value, isFile);
}

void XString::AppendPathComponent(const char* name, int type, bool isFile)
{
    // The tests below read Value[0] and *Value, which need a buffer.
    if (!Value) *this = "";
    if (type == WENX_PATH_VMS) {
        // A VMS server's path may also be written with slashes; such a path is extended with '/'
        // and not with brackets.
        if (Value[0] == '/') {
            AppendSeparator('/');
            *this += name;
        } else {
            AppendVmsComponent(name, isFile);
        }
        return;
    }
    if (type == WENX_PATH_GUESS) {
        // A guess that stays open falls through to the '/' branch: "dir" and "x" give "dir/x".
        type = GuessPathType();
        if (type == WENX_PATH_VMS) {
            AppendVmsComponent(name, isFile);
            return;
        }
    }
    if (type == WENX_PATH_WINDOWS) {
        if (*Value) AppendSeparator('\\');
    } else {
        if (*Value) AppendSeparator('/');
    }
    *this += name;
}

void XString::AppendPathComponent(const XString& name, int type, bool isFile)
{
    XString copy(name); // name may be this string
    AppendPathComponent(copy.Value, type, isFile);
}

bool XString::IsAbsolutePath(int type) const
{
    // A slash-style path on a VMS server is judged by the Unix rule, as in AppendPathComponent.
    if (type == WENX_PATH_VMS && Value && Value[0] == '/')
        type = WENX_PATH_UNIX;
    else if (type == WENX_PATH_GUESS)
        type = GuessPathType();
    if (!Value || !*Value) return false;
    if (type == WENX_PATH_VMS) {
        const char* open = strchr(Value, '[');
        // "[a.b]" is absolute; "[.b]" starts with a dot and is relative to the current folder.
        return open && open[1] != '.' && strchr(open + 1, ']');
    }
    // Value[2] is read only after Value[1] proved to be ':', so a one-byte text is not read past
    // its terminator. "\dir" and "C:\dir" are absolute, "C:dir" is not.
    if (type == WENX_PATH_WINDOWS) return Value[0] == '\\' || (Value[1] == ':' && Value[2] == '\\');
    return Value[0] == '/';
}

int XString::IsSubPathOf(const char* base, XString* rest) const
{
    if (rest == this) { // the answer may overwrite this path
        XString copy(*this);
        return copy.IsSubPathOf(base, rest);
    }
    // Leaves before rest is cleared, so with an empty path or base rest keeps its old text.
    if (!Value || !*Value || !base || !*base) return 0;
    if (rest) *rest = "";
    size_t length = strlen(Value);
    size_t baseLength = strlen(base);
    if (length == baseLength) return strcmp(Value, base) == 0 ? 1 : 0;
    if (length < baseLength || strncmp(Value, base, baseLength) != 0) return 0;
    // The byte after the base must be a slash, otherwise "/ab" would count as inside "/a". "/a/b"
    // with base "/a" returns 2 and rest "b".
    if (Value[baseLength] == '/') {
        if (rest) *rest = Value + baseLength + 1;
        return 2;
    }
    // The root already ends in its slash, so "/a" has 'a' after the base and fails the test above.
    if (strcmp(base, "/") == 0 && Value[0] == '/') {
        if (rest) *rest = Value + 1;
        return 2;
    }
    return 0;
}

int XString::IsSubPathOf(const XString& base, XString* rest) const
{
    XString copy(base); // rest may be base
    return IsSubPathOf(copy.Value, rest);
}

std::string xstring::Text(const XString& s)
{
    // Constructing a std::string from a null pointer is not allowed, hence the separate case.
    return s.Value != nullptr ? std::string(s.Value) : std::string();
}
