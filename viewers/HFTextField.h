#pragma once
// A field of a hex document's banner that turns what was typed into bytes:
// hex digits (white space between them ignored, an odd last digit is a byte
// of its own) or text in a text encoding.
#include <QLineEdit>

#include <cstdint>
#include <memory>

class CByteArray;

class HFTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit HFTextField(QWidget* parent = nullptr);

    // The text area (true) or the hex area (false).
    bool usesTextArea() const { return iTextArea; }
    void setUsesTextArea(bool text);
    uint32_t stringEncoding() const { return iEncoding; }
    void setStringEncoding(uint32_t encoding) { iEncoding = encoding; }

    // The bytes typed; null when the text does not convert.
    std::shared_ptr<CByteArray> byteArray() const;
    static std::shared_ptr<CByteArray> BytesOfHex(const QString& text);
    static std::shared_ptr<CByteArray> BytesOfText(const QString& text, uint32_t encoding);

private:
    bool iTextArea = false;
    uint32_t iEncoding;
};
