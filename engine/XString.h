// XString: the engine's owned 8-bit string (UTF-8, or bytes in a server's own
// encoding). One heap buffer or null; null and the empty text are two states.
// Lengths, indexes and comparisons count bytes. Also carries the path
// arithmetic for remote paths of the four path styles below.
#pragma once

#include <string>

#include "foundation/PString.h"

// Remote path types.
constexpr int WENX_PATH_GUESS = 0;
constexpr int WENX_PATH_UNIX = 1;
constexpr int WENX_PATH_WINDOWS = 2;
constexpr int WENX_PATH_VMS = 3;
// The value 4 is passed in too and behaves as WENX_PATH_UNIX.

class XString {
public:
    // Copy of count bytes of s from index start (-1: from 0; clamped to the
    // end). count -1 or more than what is left: to the end. Null s gives the
    // empty text.
    XString(const char* s = nullptr, int start = -1, int count = -1);
    // Deep copy; a null Value stays null.
    XString(const XString& other);
    XString(XString&& other) noexcept;
    // The data's bytes followed by a terminator.
    explicit XString(const PData& data);
    // The byte ch followed by text (null text counts as empty).
    XString(char ch, const char* text);
    XString(char ch, const XString& text);
    ~XString();

    // Concatenation; a null side counts as empty.
    friend XString operator+(const XString& a, const XString& b);
    friend XString operator+(const XString& a, const char* b);
    static XString Prepended(const char* s, const XString& text);

    XString Left(int n) const;
    XString Right(int n) const;
    XString Mid(int start, int count) const;
    XString Mid(int start) const;

    // The last component of a remote path. The path loses a trailing separator
    // in place first (RemoveTrailingSlash with WENX_PATH_GUESS); the const
    // forms work on a copy.
    static XString FileNameOf(XString& path);
    static XString FileNameOf(const XString& path);
    // As FileNameOf, but a path of at most one byte is copied as it is.
    static XString LastComponentOf(XString& path);
    static XString LastComponentOf(const XString& path);
    // The parent of a remote path; loses a trailing separator in place first.
    static XString ParentPathOf(XString& path);
    static XString ParentPathOf(const XString& path);
    // Texts longer than 49 bytes become first 25 + " ... " + last 25 bytes.
    static XString Abbreviated(const XString& text);
    static XString Abbreviated(const char* text);

    // The localised text of key in UTF-8 (the key itself when there is no
    // translation; empty when the text cannot be made).
    static void LoadLocalized(XString& out, const PStringRef& key);
    static void LoadLocalized(XString& out, const char* key);

    // Assignment: deep copy, null stores null.
    XString& operator=(const char* s);
    XString& operator=(const XString& other);
    XString& operator=(XString&& other) noexcept;
    // The string's complete UTF-8 form; a null string stores the empty text.
    XString& operator=(const PStringRef& s);
    // Appends; a null argument changes nothing, a null Value counts as empty.
    XString& operator+=(const char* s);

    // Byte count (0 for null).
    int GetLength() const;
    // Byte at i, or 0 when null or i is out of range.
    char GetAt(int i) const;
    // Stores ch at i when Value is not null and i is below the length.
    void SetAt(int i, char ch);
    // Index of the first occurrence, or -1.
    int Find(const char* substring) const;
    int Find(char ch) const;
    // Index of the last occurrence of ch, or -1.
    int ReverseFind(char ch) const;
    // Removes leading and trailing ASCII white space and control bytes.
    void Trim();
    // The text's bytes without the terminator (empty for null).
    PData CreateCFData() const;

    // Null and the empty text are equal to each other; otherwise byte-wise.
    bool operator==(const char* s) const;
    bool operator!=(const char* s) const;

    // The last byte is '/'.
    bool HasTrailingSlash() const;

    // Remote path arithmetic; type is one of WENX_PATH_* (or 4).
    int GuessPathType() const;
    void RemoveTrailingSlash(int type);
    void AppendSeparator(char sep);
    void AppendPathComponent(const char* name, int type, bool isFile);
    void AppendPathComponent(const XString& name, int type, bool isFile);
    void AppendVmsComponent(const char* name, bool isFile);
    void AppendVmsComponent(const XString& name, bool isFile);
    bool IsAbsolutePath(int type) const;
    // 0: not inside base, 1: equal, 2: inside; rest receives the part below base.
    int IsSubPathOf(const char* base, XString* rest = nullptr) const;
    int IsSubPathOf(const XString& base, XString* rest = nullptr) const;

    // The owned, NUL-terminated buffer, or null.
    char* Value;
};

namespace xstring {
// The text of s; a null Value is empty. (using xstring::Text; where wanted.)
std::string Text(const XString& s);
} // namespace xstring
