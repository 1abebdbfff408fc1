#pragma once
// One row of the data inspector: how the selected bytes are read (type, byte
// order, number base), their display text and the bytes an edited text
// stands for.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hexview/HFTypes.h"
#include "PropertyList.h"

class NHexController;

// The text of a row; isError: a hint or a value that cannot be edited.
struct DataInspectorValue {
    QString text;
    bool isError = true;
    bool isHint = false;
};

class DataInspector {
public:
    enum Type : int32_t {
        kSignedInt = 0,
        kUnsignedInt = 1,
        kFloat = 2,
        kUtf8Text = 3,
        kSleb128 = 4,
        kUleb128 = 5,
        kBinary = 6,
    };
    enum Endianness : int32_t { kLittleEndian = 0, kBigEndian = 1 };
    enum Base : int32_t { kDecimal = 0, kHex = 1 };
    static constexpr size_t kMaxBytes = 128;

    int32_t type() const { return iType; }
    void setType(int32_t type) { iType = type; }
    int32_t endianness() const { return iEndianness; }
    void setEndianness(int32_t endianness) { iEndianness = endianness; }
    int32_t numberBase() const { return iNumberBase; }
    void setNumberBase(int32_t base) { iNumberBase = base; }
    bool operator==(const DataInspector& other) const = default;
    size_t hash() const { return size_t(iEndianness) * 256 + size_t(iType); }
    // Byte order, number base: whether the type uses them.
    static bool TypeHasEndianness(int32_t type) { return type >= kSignedInt && type <= kFloat; }
    static bool TypeHasBase(int32_t type) { return type == kSignedInt || type == kUnsignedInt; }

    // A new row of a type and byte order not shown yet.
    static DataInspector dataInspectorSupplementing(const std::vector<DataInspector>& shown);

    DataInspectorValue valueForController(NHexController* controller,
                                          const std::vector<HFRange>& ranges) const;
    DataInspectorValue valueForBytes(const uint8_t* bytes, size_t length) const;
    // True when text encodes as exactly byteCount bytes; out (may be null)
    // receives them.
    bool acceptStringValue(const QString& text, size_t byteCount, uint8_t* out) const;

    tarvo::foundation::PropertyValue propertyListRepresentation() const;
    void setPropertyListRepresentation(const tarvo::foundation::PropertyValue& plist);

private:
    DataInspectorValue IntegerValue(const uint8_t* bytes, size_t length) const;
    DataInspectorValue FloatValue(const uint8_t* bytes, size_t length) const;
    DataInspectorValue LebValue(const uint8_t* bytes, size_t length) const;
    bool AcceptInteger(QString text, size_t byteCount, uint8_t* out) const;
    bool AcceptFloat(const QString& text, size_t byteCount, uint8_t* out) const;

    int32_t iType = kSignedInt;
    int32_t iEndianness = kLittleEndian;
    int32_t iNumberBase = kDecimal;
};
