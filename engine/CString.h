// CString: owns one platform string (immutable UTF-16; lengths and indexes
// count code units) or none. Display names, localised texts and local paths in
// Unicode form. Copies are deep; nothing is shared between two CStrings.
#pragma once

#include "foundation/PString.h"
#include "XString.h"

class CString {
public:
    // No string.
    CString();
    // Decoded from s in the given encoding; null s, or bytes the encoding
    // rejects, give no string.
    CString(const char* s, PStringEncoding encoding);
    // Copy of the string; null gives no string.
    CString(const PStringRef& s);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    // From a length-prefixed UTF-16 name.
    explicit CString(const PUniName255& name255);
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const PStringRef& s);
    // Decodes s as ASCII; null s, or any byte above 0x7F, gives no string.
    CString& operator=(const char* s);
    CString& operator=(const PUniName255& name255);

    // Appends; without a string this becomes a copy of the argument; an
    // argument without a string changes nothing.
    CString& operator+=(const PStringRef& s);
    CString& operator+=(const CString& s);

    // Concatenation; a side without a string is skipped, both absent give no
    // string.
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const PStringRef& b);
    // The platform string followed by the XString's text decoded as UTF-8.
    friend CString operator+(const PStringRef& a, const XString& b);

    // Exact code-unit comparison; two absent strings are equal, one is not.
    bool operator==(const CString& other) const;
    bool operator==(const PStringRef& other) const;
    bool operator!=(const CString& other) const;
    bool operator!=(const PStringRef& other) const;

    // The held string (null when none); the reference is shared, the text
    // is immutable.
    PStringRef Get() const { return iValue; }
    operator PStringRef() const { return iValue; }
    // The held text; empty without a string.
    const std::u16string& Text() const;
    // True when a string is held (it may be empty).
    bool HasString() const { return iValue != nullptr; }

    // No string, or length 0.
    bool IsEmpty() const;
    // Length in code units; 0 without a string.
    int GetLength() const;
    // The complete UTF-8 form (the empty text without a string).
    XString GetXString() const;

    // Replaces the string by the localised text for key (the key itself when
    // there is none); true when a string resulted.
    bool LoadLocalized(const PStringRef& key);
    bool LoadLocalized(const char* key);

    // Uses the string as a format whose "%@" places take the arguments (null
    // arguments show as "?"); false, string unchanged, without a string or
    // when formatting fails.
    bool Format1(const PStringRef& a1);
    bool Format2(const PStringRef& a1, const PStringRef& a2);
    bool Format3(const PStringRef& a1, const PStringRef& a2, const PStringRef& a3);
    // Uses the string as a format taking one C string ("%s", or the first
    // "%@" made into "%s"); null text shows as "?".
    bool FormatWithText(const char* text);

    // Turns a listing name 'name -> target' back into 'name'.
    void CutLinkTarget();
    // Drops suffix from the end when the string ends with it.
    void RemoveSuffix(const PStringRef& suffix);
    // Index of the first / last occurrence, or -1.
    int Find(const PStringRef& s) const;
    int FindBackwards(const PStringRef& s) const;
    // Code unit at i, 0 when out of range.
    char16_t GetAt(int i) const;
    // Copies all code units into buffer (GetLength() of them, no terminator);
    // false without a string.
    bool GetCharacters(char16_t* buffer) const;
    // Drops a trailing separator by the rules of XString::RemoveTrailingSlash.
    void RemoveTrailingSlash(int type);

    // Local path rules: '/tmp/a.txt' -> 'a.txt', '/tmp/' -> 'tmp', '/' -> '/'.
    static CString LastPathComponentOf(const PStringRef& path);
    // '/tmp/a.txt' -> '/tmp', 'a.txt' -> ''.
    static CString DeletingLastPathComponentOf(const PStringRef& path);

private:
    PStringRef iValue;
};

// Also declared here so that they are found for operands of other types.
CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const PStringRef& b);
CString operator+(const PStringRef& a, const XString& b);
