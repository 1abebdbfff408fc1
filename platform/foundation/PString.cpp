/*
 * Converts text between UTF-16 and byte encodings, builds shared strings from it, compares them
 * and formats printf-style text into UTF-16. Strict and lossy conversions use the same two loops
 * and differ in what a bad sequence does: it fails the whole text with empty output, or becomes
 * U+FFFD. Encodings other than UTF-8, ASCII and Latin-1 go through iconv with UTF-8 as the middle
 * step in both directions. The create functions sit on top of the strict conversions and give null
 * when one fails, so callers have to check.
 */
#include "PString.h"

#include "TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// --- encodings ---------------------------------------------------------------

namespace {

// Runs iconv over the whole input; false on any conversion error.
bool IconvAll(const char* to, const char* from, const char* in, size_t inLength, std::string& out)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inLength;
    char buffer[4096];
    bool ok = true;
    // Works in two phases. While input is left, each pass converts what fits into the buffer; then
    // a pass with null input writes the closing shift sequence that stateful encodings need. A
    // null inPtr marks that this last pass is due, and its success ends the loop.
    while (true) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = inLeft ? iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft)
                          : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (r == (size_t)-1) {
            // A full buffer is no error: its content is already appended, and the next pass goes
            // on with the remaining input.
            if (errno == E2BIG) continue;
            // A sequence cut off at the end of the input ends up here too, just like an invalid
            // one.
            ok = false;
            break;
        }
        if (inLeft == 0) {
            if (inPtr == nullptr) break;
            // flush the shift state once
            inPtr = nullptr;
            continue;
        }
    }
    iconv_close(cd);
    if (!ok) out.clear();
    return ok;
}

} // namespace

const char* PStringEncodingIconvName(PStringEncoding encoding)
{
    // The unmarked Unicode forms read and write a byte-order mark here; every
    // other number has the converters' name.
    if (encoding == kPStringEncodingUTF16) return "UTF-16";
    if (encoding == 0x0C000100) return "UTF-32";
    return TextEncodingIconvName(encoding);
}

// --- UTF-8 <-> UTF-16 --------------------------------------------------------

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1.
long DecodeUTF8(std::string_view s, size_t& i)
{
    // i must be inside s. Every path moves i forward by at least one byte, also on failure, which
    // is what lets a lossy caller go on after an error and still finish.
    unsigned char c = (unsigned char)s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra;
    unsigned long cp;
    unsigned long minimum;
    // C0 and C1 could only begin overlong forms, and F5 and above would exceed U+10FFFF, so no
    // branch takes them; like stray continuation bytes they are skipped one at a time.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
        minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
        minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return -1;
    }
    size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        // The byte that breaks the sequence is not consumed, so a character after a cut-off
        // sequence survives: E2 82 41 gives one -1 and then "A".
        if (j >= s.size() || ((unsigned char)s[j] & 0xC0) != 0x80) {
            i = j;
            return -1;
        }
        cp = (cp << 6) | ((unsigned char)s[j] & 0x3F);
    }
    i = j;
    // Catches what the lead byte cannot show: E0 80 80 decodes to 0, below the minimum 0x800, and
    // ED A0 80 decodes to the surrogate D800.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    return (long)cp;
}

// cp must be a valid code point. Above U+FFFF it becomes a surrogate pair: U+1F600 less 0x10000 is
// 0xF600, whose upper bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
void AppendUTF16(std::u16string& out, unsigned long cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back((char16_t)(0xD800 + (cp >> 10)));
        out.push_back((char16_t)(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back((char16_t)cp);
    }
}

// Uses the shortest form, as strict decoding demands. U+20AC lies above 0x7FF and takes three
// bytes: 2 gives E2, the middle six bits 02 give 82 and the last six 2C give AC.
void AppendUTF8(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out.push_back((char)cp);
    } else if (cp < 0x800) {
        out.push_back((char)(0xC0 | (cp >> 6)));
        out.push_back((char)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back((char)(0xE0 | (cp >> 12)));
        out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back((char)(0x80 | (cp & 0x3F)));
    } else {
        out.push_back((char)(0xF0 | (cp >> 18)));
        out.push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back((char)(0x80 | (cp & 0x3F)));
    }
}

// Converts UTF-16 to UTF-8; lone surrogates fail (strict) or become U+FFFD.
bool UTF16ToUTF8(std::u16string_view s, std::string& out, bool strict)
{
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned long c = s[i];
        // A pair counts only when both halves are there: D83D DE00 gives U+1F600. A high surrogate
        // at the end, or before anything but a low one, is treated as lone, and the unit after it
        // is then judged by itself.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (strict) {
                out.clear();
                return false;
            }
            c = 0xFFFD;
        }
        AppendUTF8(out, c);
    }
    return true;
}

// Counterpart of UTF16ToUTF8: a malformed sequence fails the text (strict) or becomes one U+FFFD.
bool UTF8ToUTF16(std::string_view s, std::u16string& out, bool strict)
{
    out.clear();
    // Enough for any input, since a sequence never yields more UTF-16 units than it has bytes;
    // four bytes give two units.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        long cp = DecodeUTF8(s, i);
        if (cp < 0) {
            if (strict) {
                out.clear();
                return false;
            }
            cp = 0xFFFD;
        }
        AppendUTF16(out, (unsigned long)cp);
    }
    return true;
}

} // namespace

bool PUTF8ToUTF16(std::string_view utf8, std::u16string& out)
{
    return UTF8ToUTF16(utf8, out, true);
}

bool PUTF16ToUTF8(std::u16string_view utf16, std::string& out)
{
    return UTF16ToUTF8(utf16, out, true);
}

std::u16string PUTF8ToUTF16Lossy(std::string_view utf8)
{
    std::u16string out;
    UTF8ToUTF16(utf8, out, false);
    return out;
}

std::string PUTF16ToUTF8Lossy(std::u16string_view utf16)
{
    std::string out;
    UTF16ToUTF8(utf16, out, false);
    return out;
}

// On failure out is empty. Null bytes are accepted only together with length 0, which gives an
// empty text.
bool PDecodeBytes(const char* bytes, size_t length, PStringEncoding encoding, std::u16string& out)
{
    out.clear();
    if (!bytes && length) return false;
    std::string_view in(bytes ? bytes : "", length);
    switch (encoding) {
    case kPStringEncodingUTF8:
        return PUTF8ToUTF16(in, out);
    case kPStringEncodingASCII:
        // unsigned char matters here: with a signed char, bytes from 0x80 up would turn negative
        // and pass the test.
        for (unsigned char c : in) {
            if (c > 0x7F) {
                out.clear();
                return false;
            }
            out.push_back(c);
        }
        return true;
    case kPStringEncodingISOLatin1:
        // Cannot fail: the 256 Latin-1 bytes have the same numbers as the first 256 code points.
        for (unsigned char c : in)
            out.push_back(c);
        return true;
    default:
        break;
    }
    const char* name = PStringEncodingIconvName(encoding);
    if (!name) return false;
    std::string utf8;
    // UTF-8 as the middle form has no byte order to settle; the strict step after it checks the
    // result and builds the UTF-16.
    if (!IconvAll("UTF-8", name, in.data(), in.size(), utf8)) return false;
    return PUTF8ToUTF16(utf8, out);
}

// On failure out is empty, also when only one character was at fault. Text with a lone surrogate
// fails in every encoding, because the UTF-8 step is strict and ASCII and Latin-1 refuse anything
// above their limit.
bool PEncodeText(std::u16string_view text, PStringEncoding encoding, std::string& out)
{
    out.clear();
    switch (encoding) {
    case kPStringEncodingUTF8:
        return PUTF16ToUTF8(text, out);
    case kPStringEncodingASCII:
    case kPStringEncodingISOLatin1: {
        // Comparing single units is enough, as surrogates lie far above both limits. Under
        // Latin-1, U+00E9 becomes the byte E9, while U+20AC fails the whole text.
        char16_t limit = encoding == kPStringEncodingASCII ? 0x7F : 0xFF;
        for (char16_t c : text) {
            if (c > limit) {
                out.clear();
                return false;
            }
            out.push_back((char)c);
        }
        return true;
    }
    default:
        break;
    }
    const char* name = PStringEncodingIconvName(encoding);
    if (!name) return false;
    std::string utf8;
    if (!PUTF16ToUTF8(text, utf8)) return false;
    return IconvAll(name, "UTF-8", utf8.data(), utf8.size(), out);
}

// --- creation ----------------------------------------------------------------

PStringRef PStringCreate(std::u16string text)
{
    // The text is const and reference-counted, so holders share it without copying and cannot
    // change it through the reference.
    return std::make_shared<const std::u16string>(std::move(text));
}

PStringRef PStringCreate(std::u16string_view text)
{
    return std::make_shared<const std::u16string>(text);
}

PStringRef PStringCreate(const char16_t* text)
{
    if (!text) return nullptr;
    return std::make_shared<const std::u16string>(text);
}

PStringRef PStringCreateWithUTF8(const char* utf8)
{
    if (!utf8) return nullptr;
    return PStringCreateWithUTF8(std::string_view(utf8));
}

PStringRef PStringCreateWithUTF8(std::string_view utf8)
{
    std::u16string out;
    // Strict on purpose of the null result: malformed UTF-8 gives no string at all rather than one
    // with U+FFFD in it.
    if (!PUTF8ToUTF16(utf8, out)) return nullptr;
    return PStringCreate(std::move(out));
}

PStringRef PStringCreateWithCString(const char* s, PStringEncoding encoding)
{
    if (!s) return nullptr;
    // The text ends at the first zero byte, so encodings that contain zero bytes, such as UTF-16,
    // need PStringCreateWithBytes and an explicit length.
    return PStringCreateWithBytes(s, strlen(s), encoding);
}

PStringRef PStringCreateWithBytes(const char* bytes, size_t length, PStringEncoding encoding)
{
    // Stricter than PDecodeBytes: null bytes give null even when length is 0.
    if (!bytes) return nullptr;
    std::u16string out;
    if (!PDecodeBytes(bytes, length, encoding, out)) return nullptr;
    return PStringCreate(std::move(out));
}

// False for a null string and for one with a lone surrogate; out is empty in both cases.
// PStringToUTF8 accepts both, so its result does not tell null from empty.
bool PStringGetUTF8(const PStringRef& s, std::string& out)
{
    out.clear();
    if (!s) return false;
    return PUTF16ToUTF8(*s, out);
}

std::string PStringToUTF8(const PStringRef& s)
{
    if (!s) return std::string();
    return PUTF16ToUTF8Lossy(*s);
}

// --- comparison --------------------------------------------------------------

int PStringCompare(const PStringRef& a, const PStringRef& b)
{
    // Null sorts before any string and equals only null: a null and b set gives 0 - 1 = -1.
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    // The order goes by UTF-16 unit, not by code point: U+1F600 starts with D83D and so sorts
    // before U+FF21.
    int r = a->compare(*b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool PStringEqual(const PStringRef& a, const PStringRef& b)
{
    if (!a || !b) return !a && !b;
    return *a == *b;
}

// Folds one unit to one unit with fixed ranges, independent of the locale, so lengths never
// change. Units outside the ranges, surrogates included, come back as they are.
char16_t PCharFoldCase(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return c + 0x20;
    if (c < 0x80) return c;
    // D7 is the multiplication sign, which sits among the capitals but has no small form.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) // Latin-1 capitals
        return c + 0x20;
    // Capitals are even here and the small letter follows, so setting the lowest bit maps 0x100 to
    // 0x101 and leaves 0x101 alone. 0x130, the dotted capital I, does not pair with its neighbour.
    if (c >= 0x100 && c <= 0x137 && c != 0x130) // Latin Extended-A, pairs
        return c | 1;
    // The pairing is shifted in this range: capitals are odd, so 0x139 becomes 0x13A and even
    // values stay.
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    // The small form of this letter lies back in Latin-1, outside the pairs.
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) // Greek capitals
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) // Cyrillic capitals
        return c + 0x20;
    // These capitals lie before the basic alphabet and their small forms after it: 0x401 becomes
    // 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// Compares the folded units, so letters rank by their small forms and "_" (0x5F) sorts before "A",
// which counts as 0x61. When one text is the start of the other, the shorter comes first.
int PStringCompareCaseInsensitive(std::u16string_view a, std::u16string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t x = PCharFoldCase(a[i]);
        char16_t y = PCharFoldCase(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool PStringHasPrefix(std::u16string_view s, std::u16string_view prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool PStringHasSuffix(std::u16string_view s, std::u16string_view suffix)
{
    // The size test must come first, or the subtraction would wrap around for a suffix longer than
    // s. An empty suffix matches any text.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// --- formatting --------------------------------------------------------------

namespace {

void AppendASCII(std::u16string& out, const char* s)
{
    for (; *s; ++s)
        out.push_back((unsigned char)*s);
}

// Width and precision padding for text conversions.
void AppendPadded(std::u16string& out, std::u16string_view text, bool leftAlign, int width, int precision)
{
    // Cuts before it pads, counting UTF-16 units: width 6 and precision 3 turn "hello" into three
    // spaces and "hel". A negative width or precision means none was given.
    if (precision >= 0 && (size_t)precision < text.size()) text = text.substr(0, precision);
    size_t pad = width > 0 && (size_t)width > text.size() ? width - text.size() : 0;
    if (!leftAlign) out.append(pad, u' ');
    out.append(text);
    if (leftAlign) out.append(pad, u' ');
}

} // namespace

// Walks the format once, copying plain text and checking each conversion against the kind of its
// argument, so a mismatch gives false instead of a misread value. On false, out may hold the text
// made so far and is to be dropped.
bool PStringFormat(std::u16string& out, std::u16string_view format, const std::vector<PFormatArg>& args)
{
    out.clear();
    size_t nextArg = 0;
    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        char16_t c = format[i];
        if (c != u'%') {
            out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        if (i >= n) return false;
        if (format[i] == u'%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        // %[n$][flags][width][.precision][length]conversion
        size_t spec = i;
        size_t argIndex = nextArg;
        {
            // Looks ahead without moving i, since digits are an argument position only when "$"
            // follows. "%2$@" picks args[1]; for "%08d" i stays put and the same digits are read
            // below as flag and width.
            size_t j = i;
            size_t value = 0;
            while (j < n && format[j] >= u'0' && format[j] <= u'9')
                value = value * 10 + (format[j++] - u'0');
            if (j > i && j < n && format[j] == u'$') {
                if (value == 0) return false;
                argIndex = value - 1;
                i = j + 1;
                spec = i;
            }
        }
        std::string flags;
        while (i < n && std::u16string_view(u"-+ #0'").find(format[i]) != std::u16string_view::npos) {
            // The grouping apostrophe is accepted but not passed on, so numbers come out without
            // separators.
            if (format[i] != u'\'') flags.push_back((char)format[i]);
            ++i;
        }
        int width = -1;
        if (i < n && format[i] == u'*') return false;
        if (i < n && format[i] >= u'0' && format[i] <= u'9') {
            width = 0;
            // Stopping once the value reaches 10000 keeps it from overflowing; the test after the
            // precision then refuses it, which makes 9999 the largest width or precision.
            while (i < n && format[i] >= u'0' && format[i] <= u'9' && width < 10000)
                width = width * 10 + (format[i++] - u'0');
        }
        int precision = -1;
        if (i < n && format[i] == u'.') {
            ++i;
            if (i < n && format[i] == u'*') return false;
            precision = 0;
            while (i < n && format[i] >= u'0' && format[i] <= u'9' && precision < 10000)
                precision = precision * 10 + (format[i++] - u'0');
        }
        if (width >= 10000 || precision >= 10000) return false;
        // Length modifiers are skipped because the argument carries its own type: 70000 under
        // "%hd" still prints as 70000.
        while (i < n && std::u16string_view(u"hlqzjtL").find(format[i]) != std::u16string_view::npos)
            ++i;
        if (i >= n) return false;
        char16_t conv = format[i++];
        (void)spec;
        if (argIndex >= args.size()) return false;
        const PFormatArg& arg = args[argIndex];
        // Plain conversions continue after a positional one: after "%2$@" the next "%@" takes
        // args[2].
        nextArg = argIndex + 1;
        bool leftAlign = flags.find('-') != std::string::npos;

        switch (conv) {
        case u'@': {
            if (arg.iKind == PFormatArg::kString) {
                AppendPadded(out, arg.iString ? std::u16string_view(*arg.iString) : std::u16string_view(u"?"),
                             leftAlign, width, precision);
            } else if (arg.iKind == PFormatArg::kCString) {
                std::u16string text = arg.iCString ? PUTF8ToUTF16Lossy(arg.iCString) : u"?";
                AppendPadded(out, text, leftAlign, width, precision);
            } else {
                return false;
            }
            break;
        }
        case u's': {
            std::u16string text;
            if (arg.iKind == PFormatArg::kCString) {
                // A null prints as "?". Bytes that are not valid UTF-8 are read again as Latin-1,
                // which accepts every byte, so a lone E9 prints as U+00E9; "%@" would give U+FFFD
                // for it.
                if (!arg.iCString)
                    text = u"?";
                else if (!PUTF8ToUTF16(arg.iCString, text))
                    PDecodeBytes(arg.iCString, strlen(arg.iCString), kPStringEncodingISOLatin1, text);
            } else if (arg.iKind == PFormatArg::kString) {
                text = arg.iString ? *arg.iString : u"?";
            } else {
                return false;
            }
            AppendPadded(out, text, leftAlign, width, precision);
            break;
        }
        case u'c':
        case u'C': {
            unsigned long long v;
            if (arg.iKind == PFormatArg::kSigned)
                v = (unsigned long long)arg.iSigned;
            else if (arg.iKind == PFormatArg::kUnsigned)
                v = arg.iUnsigned;
            else
                return false;
            std::u16string text;
            // The number is a whole code point and may become two units. A negative one is huge
            // after the cast and so ends as U+FFFD, like surrogates.
            AppendUTF16(text, (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ? 0xFFFD : (unsigned long)v);
            AppendPadded(out, text, leftAlign, width, -1);
            break;
        }
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
        case u'D':
        case u'U':
        case u'O': {
            char f[48];
            std::string spec8 = "%" + flags;
            if (width >= 0) spec8 += std::to_string(width);
            if (precision >= 0) spec8 += "." + std::to_string(precision);
            char buf[64];
            bool isSigned = conv == u'd' || conv == u'i' || conv == u'D';
            char c8 = conv == u'D' ? 'd' : conv == u'U' ? 'u' : conv == u'O' ? 'o' : (char)conv;
            // Rebuilds a C format whose "ll" fits sv and uv: "%08D" becomes "%08lld".
            snprintf(f, sizeof f, "%sll%c", spec8.c_str(), c8);
            long long sv;
            unsigned long long uv;
            // The conversion, not the argument, decides how the bits are read, so both views are
            // kept: a signed -1 under "%u" prints 18446744073709551615.
            if (arg.iKind == PFormatArg::kSigned) {
                sv = arg.iSigned;
                uv = (unsigned long long)arg.iSigned;
            } else if (arg.iKind == PFormatArg::kUnsigned) {
                sv = (long long)arg.iUnsigned;
                uv = arg.iUnsigned;
            } else {
                return false;
            }
            std::string text;
            int len = isSigned ? snprintf(buf, sizeof buf, f, sv) : snprintf(buf, sizeof buf, f, uv);
            if (len < 0) return false;
            // snprintf returns the full length even when it had to cut. "%0100d" therefore prints
            // again into a text with room for the final zero byte, which the last resize drops.
            if ((size_t)len >= sizeof buf) {
                text.resize(len + 1);
                if (isSigned)
                    snprintf(text.data(), text.size(), f, sv);
                else
                    snprintf(text.data(), text.size(), f, uv);
                text.resize(len);
            } else {
                text.assign(buf, len);
            }
            AppendASCII(out, text.c_str());
            break;
        }
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A': {
            double v;
            // Integers are converted for these conversions; the reverse, a double under "%d",
            // fails.
            if (arg.iKind == PFormatArg::kDouble)
                v = arg.iDouble;
            else if (arg.iKind == PFormatArg::kSigned)
                v = (double)arg.iSigned;
            else if (arg.iKind == PFormatArg::kUnsigned)
                v = (double)arg.iUnsigned;
            else
                return false;
            std::string spec8 = "%" + flags;
            if (width >= 0) spec8 += std::to_string(width);
            if (precision >= 0) spec8 += "." + std::to_string(precision);
            spec8.push_back((char)conv);
            // The first call only measures, since "%f" of 1e300 alone runs to more than 300
            // characters.
            int len = snprintf(nullptr, 0, spec8.c_str(), v);
            if (len < 0) return false;
            std::string text(len + 1, '\0');
            snprintf(text.data(), text.size(), spec8.c_str(), v);
            text.resize(len);
            AppendASCII(out, text.c_str());
            break;
        }
        default:
            // Any other conversion, "%p" and "%n" included, fails the whole format.
            return false;
        }
    }
    return true;
}

PStringRef PStringCreateWithFormat(const PStringRef& format, std::initializer_list<PFormatArg> args)
{
    if (!format) return nullptr;
    std::u16string out;
    // The partial text of a failed format is dropped here and the caller gets null.
    if (!PStringFormat(out, *format, std::vector<PFormatArg>(args))) return nullptr;
    return PStringCreate(std::move(out));
}
