#pragma once
// NZIP: the archive handler of a pane. Here its class methods on names.
#include <QString>
#include <QStringList>

class NZIP {
public:
    // Archive types by file name: 0 none, 1 tar, 2 gzip tar, 4 zip, 5 bzip2 tar.
    static int ZipType(const QString& name);
    // The extensions that mark a local file as an archive.
    static QStringList ZipExtensionsArray();
};
