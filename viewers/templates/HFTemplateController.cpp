/*
 * Reads typed values out of the hex controller's bytes and records the labelled ones as rows of a
 * result tree. Every read ends in readBytes, which checks the bounds and advances iPosition; the
 * typed reads then convert the bytes and call addNodeWithLabel, which works out the row's range
 * from the position already advanced. evaluateScript starts a new tree and passes this object to
 * the evaluator, whose commands call back into these methods. iCurrent points at the group that
 * receives new rows, and sections move it down and up the tree.
 */
#include "templates/HFTemplateController.h"

#include <QLocale>
#include <QTimeZone>

#include <cstring>
#include <iconv.h>

#include "Localization.h"
#include "TemplateEvaluator.h"
#include "TextEncoding.h"
#include "hexview/NHexController.h"

namespace {

// The bytes in another encoding as text; nothing when they do not convert.
std::optional<QString> Decode(const QByteArray& bytes, uint32_t encoding)
{
    const char* name = TextEncodingIconvName(encoding);
    if (!name) return std::nullopt;
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == iconv_t(-1)) return std::nullopt;
    // Leaves room for four UTF-8 bytes per input byte and four more, so 10 input bytes get 44.
    std::string out(size_t(bytes.size()) * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // A malformed or cut-off sequence makes iconv fail; leftover input counts as failure too, so
    // the text is complete or absent.
    if (done == size_t(-1) || inLeft) return std::nullopt;
    // outLeft is the room not used: 10 ASCII bytes leave 34 of 44, and the string shrinks to 10.
    out.resize(out.size() - outLeft);
    return QString::fromStdString(out);
}

} // namespace

bool HFTemplateController::readBytes(uint8_t* buffer, uint64_t size)
{
    if (!iController) return false;
    // The position counts from the anchor, the controller's contents from zero.
    const uint64_t at = iAnchor + iPosition;
    const uint64_t length = iController->contentsLength();
    // Comparing with the remainder avoids an overflowing at + size. With length 100 and at 96, a
    // size of 8 fails because only 4 bytes remain. A size of 0 passes even exactly at the end.
    if (at > length || size > length - at) return false;
    if (size) iController->copyBytes(buffer, {at, size});
    iPosition += size;
    return true;
}

std::optional<QByteArray> HFTemplateController::readDataForSize(uint64_t size)
{
    // The size may come straight from a script, so it is checked against the contents before a
    // buffer of that size is allocated.
    if (!iController || size > iController->contentsLength()) return std::nullopt;
    QByteArray data(qsizetype(size), '\0');
    if (!readBytes(reinterpret_cast<uint8_t*>(data.data()), size)) return std::nullopt;
    return data;
}

// Only a null label suppresses the row; an empty one still adds it. The row has no value text,
// just its range.
std::optional<QByteArray> HFTemplateController::readBytesForSize(uint64_t size, const QString& label)
{
    auto data = readDataForSize(size);
    if (data && !label.isNull()) addNodeWithLabel(label, QStringLiteral(""), size);
    return data;
}

std::optional<QString> HFTemplateController::readHexDataForSize(uint64_t size, const QString& label)
{
    auto data = readDataForSize(size);
    if (!data) return std::nullopt;
    // The bytes 0A and FF become "0A FF".
    const QString hex = QString::fromLatin1(data->toHex(' ').toUpper());
    if (!label.isNull()) addNodeWithLabel(label, hex, size);
    return hex;
}

std::optional<QString> HFTemplateController::readStringDataForSize(uint64_t size, uint32_t encoding,
                                                                   const QString& label)
{
    // readDataForSize has already advanced when decoding fails, so the start is kept to put the
    // position back.
    const uint64_t start = iPosition;
    auto data = readDataForSize(size);
    if (!data) return std::nullopt;
    auto text = Decode(*data, encoding);
    if (!text) {
        iPosition = start;
        return std::nullopt;
    }
    if (!label.isNull()) addNodeWithLabel(label, *text, size);
    return text;
}

// Builds the value from its most significant byte down, so size must be 1 to 8. The bytes 12 34
// give 0x1234 when iEndian is 1 and 0x3412 otherwise.
bool HFTemplateController::ReadRaw(int size, uint64_t* value)
{
    uint8_t bytes[8];
    if (!readBytes(bytes, uint64_t(size))) return false;
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | bytes[iEndian == 1 ? i : size - 1 - i];
    *value = v;
    return true;
}

template <typename T>
bool HFTemplateController::ReadInteger(int size, T* out, const QString& label, const char* format)
{
    uint64_t raw = 0;
    if (!ReadRaw(size, &raw)) return false;
    // Narrowing to T gives the sign: a raw 0xFF becomes -1 for int8_t and 255 for uint8_t.
    const T value = T(raw);
    if (out) *out = value;
    if (!label.isNull()) {
        // The value is widened to 64 bits here, so callers must pass a long long format whatever
        // the size of T.
        const QString text = std::is_signed_v<T> ? QString::asprintf(format, (long long)value)
                                                 : QString::asprintf(format, (unsigned long long)value);
        addNodeWithLabel(label, text, uint64_t(size));
    }
    return true;
}

bool HFTemplateController::readUInt64(uint64_t* out, const QString& label)
{
    return ReadInteger(8, out, label, "%llu");
}
bool HFTemplateController::readInt64(int64_t* out, const QString& label)
{
    return ReadInteger(8, out, label, "%lld");
}
bool HFTemplateController::readUInt32(uint32_t* out, const QString& label)
{
    return ReadInteger(4, out, label, "%llu");
}
bool HFTemplateController::readInt32(int32_t* out, const QString& label)
{
    return ReadInteger(4, out, label, "%lld");
}
bool HFTemplateController::readUInt24(uint32_t* out, const QString& label)
{
    return ReadInteger(3, out, label, "%llu");
}
bool HFTemplateController::readUInt16(uint16_t* out, const QString& label)
{
    return ReadInteger(2, out, label, "%llu");
}
bool HFTemplateController::readInt16(int16_t* out, const QString& label)
{
    return ReadInteger(2, out, label, "%lld");
}
bool HFTemplateController::readUInt8(uint8_t* out, const QString& label)
{
    return ReadInteger(1, out, label, "%llu");
}
bool HFTemplateController::readInt8(int8_t* out, const QString& label)
{
    return ReadInteger(1, out, label, "%lld");
}

bool HFTemplateController::readFloat(float* out, const QString& label)
{
    uint64_t raw = 0;
    // Unlike the integer reads, this one needs out, and checks it first so that a null pointer
    // leaves the position alone.
    if (!out || !ReadRaw(4, &raw)) return false;
    const uint32_t bits = uint32_t(raw);
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0.
    std::memcpy(out, &bits, 4);
    if (!label.isNull()) addNodeWithLabel(label, QString::asprintf("%f", double(*out)), 4);
    return true;
}

bool HFTemplateController::readDouble(double* out, const QString& label)
{
    uint64_t raw = 0;
    if (!out || !ReadRaw(8, &raw)) return false;
    std::memcpy(out, &raw, 8);
    if (!label.isNull()) addNodeWithLabel(label, QString::asprintf("%f", *out), 8);
    return true;
}

QString HFTemplateController::DateText(const QDateTime& date)
{
    const QLocale locale;
    const QDate today = QDate::currentDate();
    // Days are compared in local time, because a UTC date can fall on a different day for the
    // user.
    const QDate day = date.toLocalTime().date();
    const QString time = locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
    if (day == today) return QStringLiteral("Today, ") + time;
    if (day == today.addDays(-1)) return QStringLiteral("Yesterday, ") + time;
    return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
}

// The count is unsigned, so the dates run from 1904 to February 2040; a raw 2082844800 is the Unix
// epoch.
bool HFTemplateController::readMacDate(QDateTime* out, const QString& label)
{
    uint64_t raw = 0;
    if (!ReadRaw(4, &raw)) return false;
    // 1904-01-01 00:00:00 UTC is 2082844800 s before the Unix epoch.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(int64_t(raw) - 2082844800LL, Qt::UTC);
    if (!date.isValid()) return false;
    if (out) *out = date;
    if (!label.isNull()) addNodeWithLabel(label, DateText(date), 4);
    return true;
}

bool HFTemplateController::readUUID(QUuid* out, const QString& label)
{
    uint8_t bytes[16];
    if (!readBytes(bytes, 16)) return false;
    // The 16 bytes are taken in stored order, whatever iEndian says.
    const QUuid uuid = QUuid::fromRfc4122(QByteArrayView(bytes, 16));
    if (out) *out = uuid;
    if (!label.isNull()) addNodeWithLabel(label, uuid.toString(QUuid::WithoutBraces).toUpper(), 16);
    return true;
}

void HFTemplateController::addNodeWithLabel(const QString& label, const QString& value, uint64_t size)
{
    if (!iCurrent) return;
    auto node = std::make_unique<HFTemplateNode>(label, value);
    // Must run after the read has advanced: with anchor 100 and position 8 after a 4-byte read,
    // the range starts at 104.
    node->setRange({iAnchor + iPosition - size, size});
    iCurrent->append(std::move(node));
}

void HFTemplateController::beginSectionWithLabel(const QString& label)
{
    if (!iCurrent) return;
    // The parent owns the new group, and the group's pointer back to it lets endSection climb up
    // again.
    iCurrent = iCurrent->append(HFTemplateNode::Group(label, iCurrent));
}

void HFTemplateController::endSection()
{
    // The root stays current when sections are closed once too often.
    if (iCurrent && iCurrent->parent()) iCurrent = iCurrent->parent();
}

bool HFTemplateController::isEOF() const
{
    return iAnchor + iPosition >= length();
}

uint64_t HFTemplateController::length() const
{
    // Counts the whole contents, including what lies before the anchor.
    return iController ? iController->contentsLength() : 0;
}

// Compares bytes without moving the read position. Spaces in the pattern are ignored, so "89 50"
// equals "8950"; other characters or an odd number of digits fail the requirement just as
// differing bytes do.
bool HFTemplateController::requireDataAtOffset(uint64_t offset, const QString& hexValues)
{
    QByteArray digits;
    for (QChar c : hexValues) {
        if (c.isSpace()) continue;
        if (!isxdigit(c.toLatin1())) {
            iRequireFailed = true;
            return false;
        }
        digits += char(c.toLatin1());
    }
    if (digits.size() % 2) {
        iRequireFailed = true;
        return false;
    }
    const QByteArray expected = QByteArray::fromHex(digits);
    const uint64_t saved = iPosition;
    iPosition = offset;
    const auto found = readDataForSize(uint64_t(expected.size()));
    // Restored before the comparison, so both outcomes leave the position as it was.
    iPosition = saved;
    if (!found || *found != expected) {
        iRequireFailed = true;
        return false;
    }
    return true;
}

HFTemplateNode* HFTemplateController::evaluateScript(const QString& script, NHexController* controller,
                                                     QString* error)
{
    iController = controller;
    iPosition = 0;
    // Replacing the root frees the previous tree, so node pointers from an earlier run end here
    // and iCurrent must be set again at once.
    iRoot = HFTemplateNode::Group(QString(), nullptr);
    iCurrent = iRoot.get();
    if (error) error->clear();
    QString failure = TemplateEvaluator::Evaluate(script, *this);
    if (!failure.isNull() && iRequireFailed)
        failure = QString::fromStdString(PLocalization::LookupUTF8("Template not applicable"));
    if (error) *error = failure;
    // The tree is returned after a failure too, with the rows read up to that point. It stays
    // owned by this object until takeRoot.
    return iRoot.get();
}
