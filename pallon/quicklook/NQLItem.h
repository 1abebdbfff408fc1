// One previewed file.
#pragma once

#include <QString>
#include <QUrl>

#include "PallonExport.h"

class PALLON_EXPORT NQLItem {
public:
    explicit NQLItem(QString path = {}) : pPath(std::move(path)) {}
    // A file URL of the path; empty for an empty path.
    QUrl previewItemURL() const;
    QString previewItemTitle() const;

    QString pPath;
};
