#pragma once
// The state of one evaluation of a template: the read position (counted
// from the anchor), the byte order of the typed reads and the result tree.
// Every read that finds its bytes advances the position and, with a label,
// adds a field node; a read past the end answers false and changes nothing.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>

#include "templates/HFTemplateNode.h"

class NHexController;

class HFTemplateController {
public:
    // A label that reads without adding a node.
    static inline const QString kNoLabel{};

    uint64_t anchor() const { return iAnchor; }
    void setAnchor(uint64_t anchor) { iAnchor = anchor; }
    NHexController* controller() const { return iController; }
    void setController(NHexController* controller) { iController = controller; }
    uint64_t position() const { return iPosition; }
    void setPosition(uint64_t position) { iPosition = position; }
    // 1 big-endian, anything else little-endian.
    uint64_t endian() const { return iEndian; }
    void setEndian(uint64_t endian) { iEndian = endian; }
    bool requireFailed() const { return iRequireFailed; }
    HFTemplateNode* root() const { return iRoot.get(); }
    std::unique_ptr<HFTemplateNode> takeRoot() { return std::move(iRoot); }
    HFTemplateNode* currentNode() const { return iCurrent; }

    bool readBytes(uint8_t* buffer, uint64_t size);
    std::optional<QByteArray> readDataForSize(uint64_t size);
    std::optional<QByteArray> readBytesForSize(uint64_t size, const QString& label);
    std::optional<QString> readHexDataForSize(uint64_t size, const QString& label);
    // encoding: a platform encoding number (TextEncoding.h).
    std::optional<QString> readStringDataForSize(uint64_t size, uint32_t encoding, const QString& label);
    bool readUInt64(uint64_t* out, const QString& label);
    bool readInt64(int64_t* out, const QString& label);
    bool readUInt32(uint32_t* out, const QString& label);
    bool readInt32(int32_t* out, const QString& label);
    bool readUInt24(uint32_t* out, const QString& label);
    bool readUInt16(uint16_t* out, const QString& label);
    bool readInt16(int16_t* out, const QString& label);
    bool readUInt8(uint8_t* out, const QString& label);
    bool readInt8(int8_t* out, const QString& label);
    bool readFloat(float* out, const QString& label);
    bool readDouble(double* out, const QString& label);
    // Seconds since 1 January 1904 (UTC), 4 bytes.
    bool readMacDate(QDateTime* out, const QString& label);
    bool readUUID(QUuid* out, const QString& label);

    void addNodeWithLabel(const QString& label, const QString& value, uint64_t size);
    void beginSectionWithLabel(const QString& label);
    void endSection();
    bool isEOF() const;
    uint64_t length() const;
    void moveTo(int64_t delta) { iPosition += uint64_t(delta); }
    // The offset counts from the anchor, as every read does.
    void goTo(uint64_t offset) { iPosition = offset; }
    bool requireDataAtOffset(uint64_t offset, const QString& hexValues);

    // Runs a script (the evaluator) against a fresh tree; error receives its
    // failure, "Template not applicable" when a requirement failed.
    HFTemplateNode* evaluateScript(const QString& script, NHexController* controller, QString* error);

    // The text of a date as the panel shows it.
    static QString DateText(const QDateTime& date);

private:
    bool ReadRaw(int size, uint64_t* value);
    template <typename T> bool ReadInteger(int size, T* out, const QString& label, const char* format);

    bool iRequireFailed = false;
    uint64_t iAnchor = 0;
    NHexController* iController = nullptr;
    uint64_t iPosition = 0;
    uint64_t iEndian = 0;
    std::unique_ptr<HFTemplateNode> iRoot;
    HFTemplateNode* iCurrent = nullptr;
};
