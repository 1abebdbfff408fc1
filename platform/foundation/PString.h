// Platform strings: immutable, reference-counted UTF-16 text (lengths and
// indexes count UTF-16 code units), with the conversions and helpers that the
// engine and the user interface share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An immutable Unicode string; a null reference means "no string".
using PStringRef = std::shared_ptr<const std::u16string>;

// A byte-data object (bytes without a terminator).
using PData = std::vector<unsigned char>;

// Text encoding numbers (the values of the classic Core Foundation encodings).
using PStringEncoding = uint32_t;
constexpr PStringEncoding kPStringEncodingMacRoman = 0x00000000;
constexpr PStringEncoding kPStringEncodingUTF16 = 0x00000100;
constexpr PStringEncoding kPStringEncodingISOLatin1 = 0x00000201;
constexpr PStringEncoding kPStringEncodingDOSLatinUS = 0x00000400;
constexpr PStringEncoding kPStringEncodingWindowsLatin1 = 0x00000500;
constexpr PStringEncoding kPStringEncodingASCII = 0x00000600;
constexpr PStringEncoding kPStringEncodingUTF8 = 0x08000100;
constexpr PStringEncoding kPStringEncodingUTF16BE = 0x10000100;
constexpr PStringEncoding kPStringEncodingUTF16LE = 0x14000100;
constexpr PStringEncoding kPStringEncodingInvalid = 0xFFFFFFFF;

// The iconv name of an encoding number, or null when it is not known.
const char* PStringEncodingIconvName(PStringEncoding encoding);

// A length-prefixed UTF-16 name: a 16-bit count followed by the code units.
struct PUniName255 {
    uint16_t length = 0;
    char16_t unicode[255] = {};
};

// --- UTF-8 <-> UTF-16 -------------------------------------------------------

// Strict conversions: false (out cleared) for ill-formed input (bad UTF-8,
// overlong forms, surrogates encoded in UTF-8, lone UTF-16 surrogates).
bool PUTF8ToUTF16(std::string_view utf8, std::u16string& out);
bool PUTF16ToUTF8(std::u16string_view utf16, std::string& out);

// Lenient conversions: ill-formed parts become U+FFFD.
std::u16string PUTF8ToUTF16Lossy(std::string_view utf8);
std::string PUTF16ToUTF8Lossy(std::u16string_view utf16);

// Decodes bytes in the given encoding; false (out cleared) when the encoding is
// unknown or rejects the bytes.
bool PDecodeBytes(const char* bytes, size_t length, PStringEncoding encoding, std::u16string& out);
// Encodes text in the given encoding; false when a character cannot be encoded.
bool PEncodeText(std::u16string_view text, PStringEncoding encoding, std::string& out);

// --- creation ----------------------------------------------------------------

PStringRef PStringCreate(std::u16string text);
PStringRef PStringCreate(std::u16string_view text);
PStringRef PStringCreate(const char16_t* text);
// Null for a null or ill-formed UTF-8 source.
PStringRef PStringCreateWithUTF8(const char* utf8);
PStringRef PStringCreateWithUTF8(std::string_view utf8);
// Null for a null source or bytes the encoding rejects.
PStringRef PStringCreateWithCString(const char* s, PStringEncoding encoding);
PStringRef PStringCreateWithBytes(const char* bytes, size_t length, PStringEncoding encoding);

// The UTF-8 form; false (out cleared) for a null string or lone surrogates.
bool PStringGetUTF8(const PStringRef& s, std::string& out);
// The UTF-8 form; empty for a null string (ill-formed parts become U+FFFD).
std::string PStringToUTF8(const PStringRef& s);

// --- comparison --------------------------------------------------------------

// Code-unit order; a null string sorts before every string and equals null.
int PStringCompare(const PStringRef& a, const PStringRef& b);
// Exact code-unit equality; two null strings are equal, one null is not.
bool PStringEqual(const PStringRef& a, const PStringRef& b);
// Simple case folding (Latin, Greek and Cyrillic letters), then code-unit order.
int PStringCompareCaseInsensitive(std::u16string_view a, std::u16string_view b);
char16_t PCharFoldCase(char16_t c);
bool PStringHasPrefix(std::u16string_view s, std::u16string_view prefix);
bool PStringHasSuffix(std::u16string_view s, std::u16string_view suffix);

// --- formatting --------------------------------------------------------------

// One argument of PStringFormat.
class PFormatArg {
public:
    enum Kind { kString, kCString, kSigned, kUnsigned, kDouble };

    PFormatArg(const PStringRef& s) : iKind(kString), iString(s) {}
    PFormatArg(const char* s) : iKind(kCString), iCString(s) {}
    PFormatArg(int v) : iKind(kSigned), iSigned(v) {}
    PFormatArg(long v) : iKind(kSigned), iSigned(v) {}
    PFormatArg(long long v) : iKind(kSigned), iSigned(v) {}
    PFormatArg(unsigned v) : iKind(kUnsigned), iUnsigned(v) {}
    PFormatArg(unsigned long v) : iKind(kUnsigned), iUnsigned(v) {}
    PFormatArg(unsigned long long v) : iKind(kUnsigned), iUnsigned(v) {}
    PFormatArg(double v) : iKind(kDouble), iDouble(v) {}

    Kind iKind;
    PStringRef iString;
    const char* iCString = nullptr;
    long long iSigned = 0;
    unsigned long long iUnsigned = 0;
    double iDouble = 0;
};

// printf-like formatting into UTF-16. Conversions: %@ (platform string),
// %s (C string, UTF-8, or ISO Latin-1 when not valid UTF-8), %c, %d %i,
// %u %x %X %o, %f %F %e %E %g %G, %%; flags, width, precision and the length
// modifiers hh h l ll q z j t are accepted; positional arguments "%2$@" too.
// A null %@ or %s argument is shown as "?". False when the format is bad or
// an argument is missing or of the wrong kind.
bool PStringFormat(std::u16string& out, std::u16string_view format, const std::vector<PFormatArg>& args);
// Null when the format is null or formatting fails.
PStringRef PStringCreateWithFormat(const PStringRef& format, std::initializer_list<PFormatArg> args);
