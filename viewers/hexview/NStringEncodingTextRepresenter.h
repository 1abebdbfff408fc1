#pragma once
// The text column: one character a byte in the document's text encoding
// (a platform encoding number); bytes that are not a printable character
// of it show as a dot.
#include <QChar>

#include <array>

#include "NByteColumnRepresenter.h"

class NStringEncodingTextRepresenter : public NByteColumnRepresenter {
    Q_OBJECT
public:
    NStringEncodingTextRepresenter();

    uint32_t encoding() const { return iEncoding; }
    void setEncoding(uint32_t encoding);

    double cellX(uint64_t indexInLine) const override;
    double cellWidth() const override;
    QString textOfByte(uint8_t byte) const override;
    bool bytesForText(const QString& text, std::string* bytes, int* nibble) const override;
    QPointF defaultLayoutPosition() const override { return {1, 0}; }

private:
    uint32_t iEncoding;
    std::array<QChar, 256> iCharacters;
};
