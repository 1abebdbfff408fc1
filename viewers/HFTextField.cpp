/*
 * Converts the typed text to a byte array, by hex digits or through iconv, depending on the area
 * in use. Null means the text could not be converted, while empty text still gives an array.
 */
#include "HFTextField.h"

#include <iconv.h>

#include <vector>

#include "CByteArray.h"
#include "TextEncoding.h"

HFTextField::HFTextField(QWidget* parent) : QLineEdit(parent), iEncoding(kTextEncodingASCII) {}

void HFTextField::setUsesTextArea(bool text)
{
    iTextArea = text;
    setPlaceholderText(text ? tr("Text") : tr("Hex"));
}

std::shared_ptr<CByteArray> HFTextField::byteArray() const
{
    return iTextArea ? BytesOfText(text(), iEncoding) : BytesOfHex(text());
}

std::shared_ptr<CByteArray> HFTextField::BytesOfHex(const QString& text)
{
    std::vector<uint8_t> bytes;
    // Holds the first digit of a pair, or -1 between pairs. White space does not end a pair: "1 2"
    // gives 0x12, and "123" gives 0x12, 0x03.
    int pending = -1;
    for (QChar c : text) {
        if (c.isSpace()) continue;
        const int digit = QString(c).toInt(nullptr, 16);
        // toInt gives 0 for a character that is no hex digit, so 0 counts only when the character
        // is 0 itself.
        if (!c.isLetterOrNumber() || (digit == 0 && c != QLatin1Char('0'))) return nullptr;
        if (pending < 0) {
            pending = digit;
        } else {
            bytes.push_back(uint8_t(pending << 4 | digit));
            pending = -1;
        }
    }
    if (pending >= 0) bytes.push_back(uint8_t(pending));
    auto array = std::make_shared<CByteArray>();
    array->InsertBytes(bytes.data(), bytes.size(), {0, 0});
    return array;
}

std::shared_ptr<CByteArray> HFTextField::BytesOfText(const QString& text, uint32_t encoding)
{
    QByteArray utf8 = text.toUtf8();
    const char* name = TextEncodingIconvName(encoding);
    std::vector<uint8_t> bytes;
    // An encoding without an iconv name falls back to the UTF-8 bytes.
    if (name == nullptr || encoding == kTextEncodingUTF8) {
        bytes.assign(utf8.begin(), utf8.end());
    } else {
        iconv_t converter = ::iconv_open(name, "UTF-8");
        if (converter == iconv_t(-1)) return nullptr;
        bytes.resize(size_t(utf8.size()) * 4 + 16);
        char* in = utf8.data();
        size_t inLeft = size_t(utf8.size()), outLeft = bytes.size();
        char* out = reinterpret_cast<char*>(bytes.data());
        const size_t done = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        ::iconv_close(converter);
        if (done == size_t(-1)) return nullptr;
        // outLeft is the unused room. Two UTF-8 bytes get a buffer of 24; if one byte is written,
        // 23 are left and the size becomes 1.
        bytes.resize(bytes.size() - outLeft);
    }
    auto array = std::make_shared<CByteArray>();
    array->InsertBytes(bytes.data(), bytes.size(), {0, 0});
    return array;
}
