// NZIP's archive types by file name; extensions compared exactly.
#include "NMacFS.h"
#include "NZIP.h"

// Maps a file name to a number for its archive type, or 0 for none; a bare "gz" or "bz" counts
// only after ".tar".
int NZIP::ZipType(const QString& name)
{
    const QString ext = NMacFS::PathExtension(name);
    if (ext == QLatin1String("tar")) return 1;
    if (ext == QLatin1String("tgz") ||
        (ext == QLatin1String("gz") && name.endsWith(QLatin1String(".tar.gz"))))
        return 2;
    if (ext == QLatin1String("zip")) return 4;
    if (ext == QLatin1String("tbz") ||
        (ext == QLatin1String("bz") && name.endsWith(QLatin1String(".tar.bz"))))
        return 5;
    return 0;
}

// Being listed is not enough for ZipType: "notes.gz" matches "gz" here but gets 0 there.
QStringList NZIP::ZipExtensionsArray()
{
    return {"tar", "zip", "tgz", "gz", "tbz", "bz"};
}
