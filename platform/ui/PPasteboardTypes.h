#pragma once
// The program's own pasteboard and drag types. Each type name is carried in
// QMimeData under a private MIME type: "application/x-tarvo-" followed by the
// name in lower case with spaces as hyphens ("MOKT Local Drag Type" becomes
// "application/x-tarvo-mokt-local-drag-type"). Files travel as text/uri-list.
#include <QString>

namespace PPasteboardTypes {

inline constexpr const char* kABDragInfo = "MOKT AB Drag Info";
inline constexpr const char* kABDragInfo2 = "ZIRAZI AB Drag Info";
inline constexpr const char* kPromiseDrag = "MOKT Promise Drag";
inline constexpr const char* kPromiseDraggingType = "MOKT Promise Dragging Type";
inline constexpr const char* kPromiseZipType = "MOKT Promise Zip Type";
inline constexpr const char* kLocalDragType = "MOKT Local Drag Type";
inline constexpr const char* kTabType = "ZEMBTab";

// The system's types.
inline constexpr const char* kFileNamesMime = "text/uri-list";
inline constexpr const char* kURLMime = "text/uri-list";
inline constexpr const char* kStringMime = "text/plain";

// The MIME type of a type name, and back (empty when mime is not one of ours).
QString MimeTypeFor(const QString& typeName);
QString TypeNameFor(const QString& mimeType);

} // namespace PPasteboardTypes
