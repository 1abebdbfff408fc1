// The desktop's file manager over org.freedesktop.FileManager1 (QtDBus).
// Without a file manager on the session bus, ShowItems opens the parent
// folder and ShowItemProperties does nothing.
#pragma once

#include <QStringList>

#include "PallonExport.h"

class PALLON_EXPORT PLFileManager {
public:
    static bool ShowItems(const QStringList& paths);
    static bool ShowItemProperties(const QStringList& paths);
    static bool ShowFolders(const QStringList& uris);
};
