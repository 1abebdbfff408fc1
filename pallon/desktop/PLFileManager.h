// The desktop's file manager over org.freedesktop.FileManager1 (QtDBus, the
// session bus, an empty startup id). The calls do not wait for the file
// manager; each answers true when the call went out on the bus. When there
// is no file manager (no session bus, or the call fails), ShowItems opens
// each item's parent folder, ShowFolders opens the first URI, and
// ShowItemProperties does nothing.
#pragma once

#include <QStringList>

#include "PallonExport.h"

class PALLON_EXPORT PLFileManager {
public:
    // Reveals the items (local paths) in one file-manager window.
    static bool ShowItems(const QStringList& paths);
    // The file manager's properties window of the items (local paths).
    static bool ShowItemProperties(const QStringList& paths);
    // Opens the folders (URIs, such as "trash:///").
    static bool ShowFolders(const QStringList& uris);
};
