#pragma once
// The hex column: two digits a byte, the columns of bytes per column apart.
#include "NByteColumnRepresenter.h"

class NHexTextRepresenter : public NByteColumnRepresenter {
    Q_OBJECT
public:
    double cellX(uint64_t indexInLine) const override;
    double cellWidth() const override;
    QString textOfByte(uint8_t byte) const override;
    bool bytesForText(const QString& text, std::string* bytes, int* nibble) const override;
    QPointF defaultLayoutPosition() const override { return {0, 0}; }
};
