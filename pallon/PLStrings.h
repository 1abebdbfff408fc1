// The framework's own English string table, a Qt resource looked up by key.
#pragma once

#include <QString>
#include <QStringList>

#include "PallonExport.h"

// The text of a key; an unknown key answers itself.
PALLON_EXPORT QString PLLocalized(const QString& key);

// The text of a key with its "%@", "%d" and "%ld" places filled in order.
PALLON_EXPORT QString PLFormat(const QString& key, const QStringList& args);
