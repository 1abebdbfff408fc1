/*
 * Reads a short run of bytes as a number, text, LEB128 or bits, and turns edited text back into
 * bytes. Display goes from the selection checks to a copy of the bytes and on to a reader for the
 * type; editing goes through acceptStringValue to the matching parser. Problems with the selection
 * come back as hint texts in place of a value. The three settings of a row can be saved to and
 * restored from a property list.
 */
#include "inspector/DataInspector.h"

#include <QDebug>
#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Localization.h"
#include "hexview/NHexController.h"

using tarvo::foundation::PropertyValue;

namespace {

// Both flags are set, so a hint shows as such and can't be edited.
DataInspectorValue Hint(const char* key)
{
    return {QString::fromStdString(PLocalization::LookupUTF8(key)), true, true};
}

// A value that is not editable carries isError although its text is valid; binary and LEB128 rows
// use this.
DataInspectorValue Value(QString text, bool editable)
{
    return {std::move(text), !editable, false};
}

// Takes the bytes from most to least significant: 34 12 read little-endian gives 0x1234. More than
// 8 bytes would push the first ones out of the result.
uint64_t ReadUnsigned(const uint8_t* bytes, size_t length, bool bigEndian)
{
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        const size_t index = bigEndian ? i : length - 1 - i;
        value = (value << 8) | bytes[index];
    }
    return value;
}

// An IEEE binary128 value (little-endian bytes) by its fields.
long double Binary128(const uint8_t* bytes)
{
    const uint64_t low = ReadUnsigned(bytes, 8, false);
    const uint64_t high = ReadUnsigned(bytes + 8, 8, false);
    const bool negative = (high >> 63) != 0;
    const int exponent = int((high >> 48) & 0x7fff);
    const uint64_t fracHigh = high & 0xffffffffffffULL; // 48 bits
    const bool zeroFraction = fracHigh == 0 && low == 0;
    // fraction as an integer of 112 bits, in extended precision.
    const long double fraction = std::ldexp((long double)fracHigh, 64) + (long double)low;
    // The exponent bias is 16383 and the fraction counts units of 2^-112, hence 16383 + 112 =
    // 16495. Subnormals have no implied leading 1 and use the exponent of the smallest normal
    // number, which gives -16494. For 1.0 the exponent field is 16383 and the fraction 0, so the
    // result is 2^0.
    long double value;
    if (exponent == 0x7fff)
        value = zeroFraction ? INFINITY : NAN;
    else if (exponent == 0)
        value = zeroFraction ? 0.0L : std::ldexp(fraction, -16494);
    else
        value = std::ldexp(1.0L, exponent - 16383) + std::ldexp(fraction, exponent - 16495);
    return negative ? -value : value;
}

// Fails on more than 255 characters or a non-ASCII one, and then leaves the output unset. The C
// number parsers below need a plain char string.
bool ToAscii(const QString& text, std::string* ascii)
{
    if (text.size() > 255) return false;
    for (QChar c : text)
        if (c.unicode() > 0x7f) return false;
    *ascii = text.toStdString();
    return true;
}

// Writes the low count bytes of the value: 0x1234 with count 2 is stored as 12 34 big-endian and
// 34 12 little-endian.
void Store(uint64_t value, size_t count, bool bigEndian, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = uint8_t(value >> (8 * i));
        out[bigEndian ? count - 1 - i : i] = byte;
    }
}

} // namespace

DataInspector DataInspector::dataInspectorSupplementing(const std::vector<DataInspector>& shown)
{
    // The balance goes up for each little-endian row and down for each big-endian one. The new row
    // takes the byte order of the majority, little-endian on a tie or an empty list.
    int balance = 0;
    uint32_t used = 0;
    for (const DataInspector& row : shown) {
        balance += row.endianness() == kBigEndian ? -1 : 1;
        // Each pair of type and byte order has a bit, type + 7 * order: unsigned big-endian is 1 +
        // 7 = 8. Restored rows can hold other numbers, and a shift outside 0 to 31 would be
        // undefined.
        const int bit = row.type() + 7 * row.endianness();
        if (bit >= 0 && bit < 32) used |= 1u << bit;
    }
    DataInspector result;
    const int32_t preferred = balance < 0 ? kBigEndian : kLittleEndian;
    // The lowest free type in the preferred order wins: after a single signed little-endian row
    // comes unsigned little-endian.
    for (int32_t type = kSignedInt; type <= kBinary; ++type) {
        if (!(used & (1u << (type + 7 * preferred)))) {
            result.setType(type);
            result.setEndianness(preferred);
            return result;
        }
    }
    // The preferred order is full, so take the first free pair of either order; bit 9 decodes to
    // type 2, order 1. With all 14 taken the default row is returned, a duplicate.
    for (int bit = 0; bit < 14; ++bit) {
        if (!(used & (1u << bit))) {
            result.setType(bit % 7);
            result.setEndianness(bit / 7);
            return result;
        }
    }
    return result;
}

DataInspectorValue DataInspector::valueForController(NHexController* controller,
                                                     const std::vector<HFRange>& ranges) const
{
    if (ranges.size() > 1) return Hint("(select a contiguous range)");
    const HFRange range = ranges.empty() ? HFRange{} : ranges.front();
    // An empty selection returns before the controller is used, so a caller may pass a null
    // controller together with no ranges.
    if (range.length == 0) return Hint("(select some data)");
    if (range.length > kMaxBytes) return Hint("(select less data)");
    if (iType < kSignedInt || iType > kBinary) return Hint("(internal error)");
    // Integers and floats stop at 16 bytes, LEB128 and binary at 24, while UTF-8 may use the full
    // 128. Integers of 9 to 16 bytes pass here and get their hint in IntegerValue.
    if ((iType <= kFloat && range.length > 16) || (iType >= kSleb128 && range.length > 24))
        return Hint("(select less data)");
    uint8_t buffer[kMaxBytes];
    // The length checks above must come first: the buffer holds kMaxBytes.
    controller->copyBytes(buffer, range);
    return valueForBytes(buffer, size_t(range.length));
}

DataInspectorValue DataInspector::valueForBytes(const uint8_t* bytes, size_t length) const
{
    switch (iType) {
    case kSignedInt:
    case kUnsignedInt:
        return IntegerValue(bytes, length);
    case kFloat:
        return FloatValue(bytes, length);
    case kUtf8Text: {
        if (length == 0) return Hint("(select some data)");
        if (length > kMaxBytes) return Hint("(select less data)");
        // Stateless makes a sequence cut off at the end an error, where a stateful decoder would
        // wait for more input. Storing the result as a QString runs the decoding, so hasError must
        // be asked after it.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(bytes, qsizetype(length)));
        if (decoder.hasError()) return Hint("(bytes are not valid UTF-8)");
        return Value(text, true);
    }
    case kSleb128:
    case kUleb128:
        return LebValue(bytes, length);
    case kBinary: {
        QString text;
        for (size_t i = 0; i < length; ++i) {
            // Highest bit first, with a space after each byte: 0xA5 gives "10100101 ".
            for (int bit = 7; bit >= 0; --bit)
                text += QChar(((bytes[i] >> bit) & 1) ? '1' : '0');
            text += QChar(' ');
        }
        return Value(text, false);
    }
    default:
        return Hint("(internal error)");
    }
}

DataInspectorValue DataInspector::IntegerValue(const uint8_t* bytes, size_t length) const
{
    if (length == 0) return Hint("(select some data)");
    if (length > 8) return Hint("(select less data)");
    if (length != 1 && length != 2 && length != 4 && length != 8) return Hint("(select a power of 2 bytes)");
    const uint64_t raw = ReadUnsigned(bytes, length, iEndianness == kBigEndian);
    QString text;
    // Hex shows the raw bits even for the signed type: one byte FF is 0xFF, not -1.
    if (iNumberBase == kHex) {
        text = QString::asprintf("0x%llX", (unsigned long long)raw);
    } else if (iType == kSignedInt) {
        // Moves the value's sign bit up to bit 63 and back down, which copies it into the upper
        // bits. For the single byte FE the shift is 56 and the result -2.
        const int shift = int(64 - 8 * length);
        const int64_t value = int64_t(raw << shift) >> shift;
        text = QString::asprintf("%lld", (long long)value);
    } else {
        text = QString::asprintf("%llu", (unsigned long long)raw);
    }
    return Value(text, true);
}

DataInspectorValue DataInspector::FloatValue(const uint8_t* bytes, size_t length) const
{
    if (length == 0) return Hint("(select some data)");
    if (length < 4) return Hint("(select more data)");
    if (length > 16) return Hint("(select less data)");
    if (length != 4 && length != 8 && length != 10 && length != 16)
        return Hint("(select a power of 2 bytes)");
    // Brings the bytes into little-endian order, which the copies into float types below and
    // Binary128 expect.
    uint8_t native[16] = {};
    for (size_t i = 0; i < length; ++i)
        native[i] = iEndianness == kBigEndian ? bytes[length - 1 - i] : bytes[i];
    QString text;
    if (length == 4) {
        float f;
        std::memcpy(&f, native, 4);
        text = QString::asprintf("%.15g", double(f));
    } else if (length == 8) {
        double d;
        std::memcpy(&d, native, 8);
        text = QString::asprintf("%.15g", d);
    } else if (length == 10) {
        // Ten bytes are an x87 extended value; the copy relies on long double having that layout.
        long double x = 0;
        std::memcpy(&x, native, 10);
        text = QString::asprintf("%.15Lg", x);
    } else {
        text = QString::asprintf("%.15Lg", Binary128(native));
    }
    return Value(text, true);
}

DataInspectorValue DataInspector::LebValue(const uint8_t* bytes, size_t length) const
{
    // Each byte adds seven bits, lowest group first, and a set top bit means another byte follows.
    // As ULEB128, E5 8E 26 gives 101 + 14 * 128 + 38 * 16384 = 624485, from 3 bytes. Selected
    // bytes after the final one are ignored, but the text tells how many were used.
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned shift = unsigned(7 * i);
        // Shifting by 64 or more is undefined, so groups from the eleventh byte on add nothing.
        if (shift < 64) value |= uint64_t(bytes[i] & 0x7f) << shift;
        if (bytes[i] & 0x80) continue;
        // Bit 0x40 of the final byte is the sign and fills the bits above it: the single byte 7F
        // gives -1.
        if (iType == kSleb128 && shift + 7 < 64 && (bytes[i] & 0x40)) value |= ~uint64_t(0) << (shift + 7);
        const QString text = iType == kSleb128
                                 ? QString::asprintf("%lld (%zu bytes)", (long long)value, i + 1)
                                 : QString::asprintf("%llu (%zu bytes)", (unsigned long long)value, i + 1);
        return Value(text, false);
    }
    // Reached when the last selected byte still announces another one, or when there are no bytes.
    return Hint("(select more data)");
}

bool DataInspector::acceptStringValue(const QString& text, size_t byteCount, uint8_t* out) const
{
    switch (iType) {
    case kSignedInt:
    case kUnsignedInt:
        return AcceptInteger(text, byteCount, out);
    case kFloat:
        return AcceptFloat(text, byteCount, out);
    case kUtf8Text: {
        std::string encoded;
        size_t cut = 0; // code units of text that fit
        // Encodes one character at a time and stops before the first that would overrun the
        // selection. A surrogate pair is taken as a whole, so its four-byte sequence is not split.
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QByteArray utf8 = text.mid(i, width).toUtf8();
            if (encoded.size() + size_t(utf8.size()) > byteCount) break;
            encoded.append(utf8.constData(), size_t(utf8.size()));
            i += width;
            cut = size_t(i);
        }
        // What didn't fit may consist only of NUL characters; other text left over refuses the
        // edit.
        for (qsizetype i = qsizetype(cut); i < text.size(); ++i)
            if (text.at(i).unicode() != 0) return false;
        if (out) {
            // Shorter text is padded with zero bytes to the full length: "é" into 4 bytes gives C3
            // A9 00 00.
            std::memcpy(out, encoded.data(), encoded.size());
            std::memset(out + encoded.size(), 0, byteCount - encoded.size());
        }
        return true;
    }
    // LEB128 and binary rows have no way back from text.
    default:
        return false;
    }
}

bool DataInspector::AcceptInteger(QString text, size_t byteCount, uint8_t* out) const
{
    if (iNumberBase == kHex) {
        QString digits = text.trimmed();
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) digits = digits.mid(2);
        qsizetype end = 0;
        // At most 16 digits are taken, as many as 64 bits hold.
        while (end < digits.size() && end < 16 && isxdigit(digits.at(end).toLatin1()))
            ++end;
        if (end == 0) {
            qWarning().noquote() << "Invalid hex value" << text;
            return false;
        }
        // Goes on as decimal text, because the parser below picks the base by prefix: hex "0010"
        // becomes "16", and its leading zeros can't make it octal.
        text = QString::number(digits.left(end).toULongLong(nullptr, 16));
    }
    std::string ascii;
    if (!ToAscii(text, &ascii)) return false;
    if (byteCount != 1 && byteCount != 2 && byteCount != 4 && byteCount != 8) return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but doesn't clear it on success, so an old ERANGE has to be
    // removed first.
    errno = 0;
    // Base 0 lets a decimal row also take 0x and octal input: "010" is 8. A minus sign is accepted
    // and wraps around, so "-2" arrives as 2^64 - 2.
    const unsigned long long value = std::strtoull(ascii.c_str(), &end, 0);
    if (end == ascii.c_str() || errno == ERANGE) return false;
    // Signed and unsigned rows accept the same range: for one byte -128 to 255, where both -1 and
    // 255 store FF. Eight bytes skip this, as the shift by 64 would be undefined and strtoull has
    // already checked the range.
    if (byteCount < 8) {
        const unsigned bits = unsigned(8 * byteCount);
        const uint64_t unsignedMax = (uint64_t(1) << bits) - 1;
        const int64_t asSigned = int64_t(value);
        const int64_t signedMin = -(int64_t(1) << (bits - 1));
        if (value > unsignedMax && !(asSigned < 0 && asSigned >= signedMin)) return false;
    }
    if (out) Store(value, byteCount, iEndianness == kBigEndian, out);
    return true;
}

bool DataInspector::AcceptFloat(const QString& text, size_t byteCount, uint8_t* out) const
{
    std::string ascii;
    if (!ToAscii(text, &ascii)) return false;
    if (byteCount != 4 && byteCount != 8 && byteCount != 10 && byteCount != 16) return false;
    char* end = nullptr;
    errno = 0;
    uint8_t native[16] = {};
    if (byteCount == 4) {
        const float f = std::strtof(ascii.c_str(), &end);
        std::memcpy(native, &f, 4);
    } else if (byteCount == 8) {
        const double d = std::strtod(ascii.c_str(), &end);
        std::memcpy(native, &d, 8);
    } else {
        const long double x = std::strtold(ascii.c_str(), &end);
        std::memcpy(native, &x, 10);
        if (byteCount == 16) {
            // The sign and exponent word on top, the fraction below the
            // explicit integer bit at the top of the 112-bit fraction.
            const uint64_t mantissa = ReadUnsigned(native, 8, false);
            // Both parts are read out before native is overwritten. The 63 fraction bits split
            // into 48 for the high word and 15 for the top of the low word. For 1.0 the mantissa
            // is just the integer bit and the exponent 0x3FFF, so high is 0x3FFF000000000000 and
            // low 0.
            const uint64_t signExponent = ReadUnsigned(native + 8, 2, false);
            const uint64_t fraction = mantissa & 0x7fffffffffffffffULL;
            const uint64_t high = (signExponent << 48) | (fraction >> 15);
            const uint64_t low = (fraction & 0x7fff) << 49;
            Store(low, 8, false, native);
            Store(high, 8, false, native + 8);
        }
    }
    // Refuses text with no number at its start and values the parser reports as out of range.
    if (end == ascii.c_str() || errno == ERANGE) return false;
    if (out)
        for (size_t i = 0; i < byteCount; ++i)
            out[i] = iEndianness == kBigEndian ? native[byteCount - 1 - i] : native[i];
    return true;
}

PropertyValue DataInspector::propertyListRepresentation() const
{
    // The cast through uint32_t keeps a negative setting within 32 bits: -1 is written as
    // 4294967295.
    return PropertyValue::MakeDictionary({
        {"InspectorType", PropertyValue::UInteger(uint64_t(uint32_t(iType)))},
        {"Endianness", PropertyValue::UInteger(uint64_t(uint32_t(iEndianness)))},
        {"NumberBase", PropertyValue::UInteger(uint64_t(uint32_t(iNumberBase)))},
    });
}

void DataInspector::setPropertyListRepresentation(const PropertyValue& plist)
{
    // A missing or non-numeric field, or a plist that is no dictionary, gives 0: signed,
    // little-endian, decimal. Numbers are taken without a range check, so code that uses the type
    // has to cope with values outside 0 to 6.
    const auto field = [&plist](const char* key) -> int32_t {
        if (!plist.IsDictionary()) return 0;
        const auto& dict = plist.AsDictionary();
        const auto it = dict.find(key);
        return it != dict.end() && it->second.IsNumber() ? int32_t(it->second.AsInt64()) : 0;
    };
    iType = field("InspectorType");
    iEndianness = field("Endianness");
    iNumberBase = field("NumberBase");
}
