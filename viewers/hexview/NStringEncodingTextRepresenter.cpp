/*
 * Turns bytes into display characters and typed text back into bytes for one text encoding.
 * Choosing an encoding fills a 256-entry table, so showing a byte is a plain lookup with no
 * conversion. The way back makes a converter for each call, from the current encoding number.
 */
#include "NStringEncodingTextRepresenter.h"

#include <memory>

#include "NHexController.h"
#include "TextEncoding.h"

NStringEncodingTextRepresenter::NStringEncodingTextRepresenter()
{
    setEncoding(kTextEncodingASCII);
}

void NStringEncodingTextRepresenter::setEncoding(uint32_t encoding)
{
    iEncoding = encoding;
    // One character per byte: a byte that decodes alone to one printable
    // character shows as it; anything else (control bytes, lead bytes of
    // longer sequences) as a dot.
    std::unique_ptr<CTextConverter> converter(CTextConverter::Create(encoding, kTextEncodingUnicode));
    for (int b = 0; b < 256; ++b) {
        QChar shown = QLatin1Char('.');
        // Codes 0x20 to 0x7E show as their ASCII characters under each encoding, and also when no
        // converter could be created.
        if (b >= 0x20 && b < 0x7F) shown = QLatin1Char(char(b));
        if (converter && b >= 0x80) {
            const uint8_t in = static_cast<uint8_t>(b);
            char16_t out[4] = {};
            size_t used = 0;
            // The output count is in bytes, so 2 means one UTF-16 unit; a surrogate pair would
            // count 4 and keep the dot.
            if (converter->ConvertComplete(&in, 1, out, sizeof out, &used) == ETextConversionStatus::kDone &&
                used == 2 && QChar(out[0]).isPrint())
                shown = QChar(out[0]);
        }
        iCharacters[b] = shown;
    }
    // The constructor also comes through here, before a view exists.
    if (hasView()) view()->update();
}

double NStringEncodingTextRepresenter::cellX(uint64_t indexInLine) const
{
    const NHexController* c = controller();
    return kPadding + indexInLine * (c ? c->charWidth() : 7);
}

double NStringEncodingTextRepresenter::cellWidth() const
{
    const NHexController* c = controller();
    return c ? c->charWidth() : 7;
}

QString NStringEncodingTextRepresenter::textOfByte(uint8_t byte) const
{
    return QString(iCharacters[byte]);
}

bool NStringEncodingTextRepresenter::bytesForText(const QString& text, std::string* bytes, int* nibble) const
{
    (void)nibble;
    std::unique_ptr<CTextConverter> converter(CTextConverter::Create(kTextEncodingUnicode, iEncoding));
    if (!converter) return false;
    std::string out;
    // The source length is in bytes, two for each UTF-16 unit. On failure or empty output the
    // caller's string stays untouched.
    if (!converter->ConvertAll(text.utf16(), text.size() * 2, out) || out.empty()) return false;
    *bytes = out;
    return true;
}
