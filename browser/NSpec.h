#pragma once
// NSpec: the folder a path selector's entry stands for, kept as a value in
// the entry's data: a local folder (iPath) or a folder inside an archive
// (iZipPath, the inner path ending in "/", iPath empty).
#include <QByteArray>
#include <QMetaType>
#include <QString>

struct NSpec {
    QString iPath;
    QByteArray iZipPath;

    bool InArchive() const { return iPath.isEmpty(); }
    bool operator==(const NSpec& other) const = default;
};

Q_DECLARE_METATYPE(NSpec)
