/*
 * Converts server text to and from UTF-16 and decodes percent escapes. Four process-wide
 * converters are made together on first use and stand in when a caller passes none. The
 * conversions into a CString try the given converter first and then fall back to readings that
 * accept more, while the ones into a fixed buffer fail and leave it empty. Escapes are decoded
 * either on the bytes before conversion or on the UTF-16 units after it.
 */
#include "TextConversion.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::once_flag gConvertersOnce;
std::atomic<CTextConverter*> gUTF8Reader{nullptr};
std::atomic<CTextConverter*> gUTF8Writer{nullptr};
std::atomic<CTextConverter*> gLatin1Writer{nullptr};
std::atomic<CTextConverter*> gLatin1Reader{nullptr};

void MakeConverters()
{
    gUTF8Reader = CTextConverter::Create(kTextEncodingUTF8, kTextEncodingUnicode);
    gUTF8Writer = CTextConverter::Create(kTextEncodingUnicode, kTextEncodingUTF8);
    gLatin1Writer = CTextConverter::Create(kTextEncodingUnicode, kTextEncodingISOLatin1);
    gLatin1Reader = CTextConverter::Create(kTextEncodingISOLatin1, kTextEncodingUnicode);
}

CTextConverter* Get(std::atomic<CTextConverter*>& slot)
{
    // Whichever getter runs first makes all four converters; call_once holds other threads back
    // until the slots are filled.
    std::call_once(gConvertersOnce, MakeConverters);
    return slot.load();
}

int HexValue(unsigned c)
{
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// Percent-decoding of UTF-16 units. With keepSeparators, escapes of '/' and
// NUL stay as they are.
std::u16string UnescapeUnits(std::u16string_view s, bool keepSeparators)
{
    std::u16string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'%' && i + 2 < s.size()) {
            int hi = HexValue(s[i + 1]);
            int lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // Each escape becomes one unit by itself: "%C3" gives U+00C3, not a byte of a
                // UTF-8 sequence.
                char16_t unit = static_cast<char16_t>(hi * 16 + lo);
                // With keepSeparators, "%2F" falls through and its '%' is copied; the two digits
                // follow as plain characters.
                if (!(keepSeparators && (unit == u'/' || unit == 0))) {
                    result.push_back(unit);
                    i += 2;
                    continue;
                }
            }
        }
        result.push_back(s[i]);
    }
    return result;
}

// The whole text converted to UTF-16 units; false on any failure.
bool ConvertToUnits(const char* text, CTextConverter* converter, std::u16string& units)
{
    std::string bytes;
    if (!converter->ConvertAll(text, std::strlen(text), bytes)) return false;
    // An odd byte count cannot be whole UTF-16 units.
    if (bytes.size() % 2 != 0) return false;
    units.resize(bytes.size() / 2);
    if (!bytes.empty()) std::memcpy(units.data(), bytes.data(), bytes.size());
    return true;
}

} // namespace

void CreateProcessTextConverters()
{
    std::call_once(gConvertersOnce, MakeConverters);
}
CTextConverter* GetUTF8ReaderConverter()
{
    return Get(gUTF8Reader);
}
CTextConverter* GetUTF8WriterConverter()
{
    return Get(gUTF8Writer);
}
CTextConverter* GetLatin1WriterConverter()
{
    return Get(gLatin1Writer);
}
CTextConverter* GetLatin1ReaderConverter()
{
    return Get(gLatin1Reader);
}

bool ConvertTextToUnicode(const char* text, uint16_t* buffer, CTextConverter* converter)
{
    if (!buffer) return false;
    if (!converter) converter = GetLatin1ReaderConverter();
    // Read before the count is overwritten, and rounded down to whole units: 7 bytes give room for
    // 6. The count's own two bytes are not part of it.
    const size_t capacity = buffer[0] & ~1u;
    if (!converter || !text) {
        buffer[0] = 0;
        return false;
    }
    size_t written = 0;
    ETextConversionStatus status =
        converter->ConvertComplete(text, std::strlen(text), buffer + 1, capacity, &written);
    if (status != ETextConversionStatus::kDone || written % 2 != 0) {
        buffer[0] = 0;
        return false;
    }
    buffer[0] = static_cast<uint16_t>(written);
    return true;
}

bool ConvertTextToCString(const char* text, CString& out, CTextConverter* converter, bool unescape)
{
    if (!text) return out.HasString();
    if (!converter) converter = GetLatin1ReaderConverter();
    std::u16string units;
    // ConvertToUnits wants the whole text converted, so a refusal moves on to the next reading
    // instead of keeping a part.
    if (converter && ConvertToUnits(text, converter, units))
        out = PStringCreate(std::move(units));
    else if (converter && converter->From() == kTextEncodingUTF8 &&
             ConvertToUnits(text, GetLatin1ReaderConverter(), units))
        out = PStringCreate(std::move(units)); // not UTF-8 after all: readable as Latin-1
    else
        out = text; // ASCII, or no string
    if (unescape && out.HasString()) {
        std::u16string decoded = UnescapeUnits(out.Text(), true);
        // "%2E%2E" would decode to "..", so out keeps the escaped spelling.
        if (decoded != u"." && decoded != u"..") out = PStringCreate(std::move(decoded));
    }
    return out.HasString();
}

bool DecodeURLToCString(const char* text, CString& out)
{
    if (!text) return out.HasString();
    XString decoded;
    // Escapes are decoded before the conversion, so "%C3%A9" becomes the bytes C3 A9, which UTF-8
    // reads as one character. Decoding afterwards would give two.
    UnescapeURLText(text, decoded);
    // No second unescaping: "%2541" has already become "%41" and must stay so.
    return ConvertTextToCString(decoded.Value ? decoded.Value : "", out, GetUTF8ReaderConverter(), false);
}

bool ConvertCFStringToText(const PStringRef& string, char* out, size_t capacity, CTextConverter* converter)
{
    if (!out || capacity == 0) return false;
    // Emptied before the first check that can fail, so the later false returns leave a terminated
    // text.
    out[0] = '\0';
    if (!converter) converter = GetLatin1WriterConverter();
    if (!string || !converter) return false;
    size_t written = 0;
    // One byte is held back for the NUL: a capacity of 8 takes at most 7 bytes of text.
    ETextConversionStatus status = converter->ConvertComplete(
        string->data(), string->size() * sizeof(char16_t), out, capacity - 1, &written);
    if (status != ETextConversionStatus::kDone) {
        out[0] = '\0';
        return false;
    }
    out[written] = '\0';
    return true;
}

void UnescapeURLText(const char* text, XString& out)
{
    if (!text) {
        out = static_cast<const char*>(nullptr);
        return;
    }
    std::string result;
    const size_t length = std::strlen(text);
    // Decoding never lengthens the text, so this reservation is enough.
    result.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '%' && i + 2 < length) {
            int hi = HexValue(static_cast<unsigned char>(text[i + 1]));
            int lo = HexValue(static_cast<unsigned char>(text[i + 2]));
            if (hi >= 0 && lo >= 0) {
                result.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        result.push_back(text[i]);
    }
    // A decoded NUL ends the text, as for every C text.
    out = result.c_str();
}

bool UnescapeURLCFString(const PStringRef& string, PStringRef& out)
{
    if (!string) {
        out = nullptr;
        return false;
    }
    // Separators are decoded too: "%2F" becomes '/', so the result may be a path of several
    // components, unlike a name from ConvertTextToCString.
    out = PStringCreate(UnescapeUnits(*string, false));
    return true;
}
