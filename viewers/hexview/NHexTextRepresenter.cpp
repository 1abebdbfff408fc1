/*
 * Places and formats bytes as pairs of hex digits and turns a typed digit back into a nibble. Cell
 * positions follow the controller's character width and grouping; without a controller they use
 * width 7 and no grouping.
 */
#include "NHexTextRepresenter.h"

#include "NHexController.h"

double NHexTextRepresenter::cellX(uint64_t indexInLine) const
{
    const NHexController* c = controller();
    const double cw = c ? c->charWidth() : 7;
    const uint64_t perColumn = c ? c->bytesPerColumn() : 0;
    // Bytes of a column touch; columns are one character apart (every byte
    // alone when there is no grouping).
    const uint64_t gaps = perColumn ? indexInLine / perColumn : indexInLine;
    // With 4 bytes per column and characters 7 wide, byte 5 has one gap before it: kPadding + 70 +
    // 7.
    return kPadding + indexInLine * 2 * cw + gaps * cw;
}

double NHexTextRepresenter::cellWidth() const
{
    const NHexController* c = controller();
    return 2 * (c ? c->charWidth() : 7);
}

QString NHexTextRepresenter::textOfByte(uint8_t byte) const
{
    static const char kDigits[] = "0123456789ABCDEF";
    const QChar pair[2] = {QLatin1Char(kDigits[byte >> 4]), QLatin1Char(kDigits[byte & 15])};
    return QString(pair, 2);
}

// Accepts exactly one hex digit and sets only nibble, 0 to 15; on false nothing is written.
bool NHexTextRepresenter::bytesForText(const QString& text, std::string* bytes, int* nibble) const
{
    (void)bytes;
    if (text.size() != 1) return false;
    bool ok = false;
    const int value = QString(text.at(0)).toInt(&ok, 16);
    if (!ok) return false;
    *nibble = value;
    return true;
}
