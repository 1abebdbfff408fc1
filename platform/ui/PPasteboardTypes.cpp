/*
 * Converts between pasteboard type names and their private MIME types.
 */
#include "PPasteboardTypes.h"

namespace PPasteboardTypes {

namespace {
constexpr const char* kPrefix = "application/x-tarvo-";
// TypeNameFor searches just this table, so a new type must be added here to be recognised.
const char* const kNames[] = {kABDragInfo,     kABDragInfo2,   kPromiseDrag, kPromiseDraggingType,
                              kPromiseZipType, kLocalDragType, kTabType};
} // namespace

QString MimeTypeFor(const QString& typeName)
{
    QString tail = typeName.toLower();
    tail.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QLatin1String(kPrefix) + tail;
}

QString TypeNameFor(const QString& mimeType)
{
    // Lower-casing cannot be undone, so each known name is encoded again and compared:
    // "application/x-tarvo-zembtab" gives back "ZEMBTab".
    for (const char* name : kNames)
        if (MimeTypeFor(QLatin1String(name)) == mimeType) return QLatin1String(name);
    return {};
}

} // namespace PPasteboardTypes
