/*
 * Derives the preview's URL and title from one stored path.
 */
#include "NQLItem.h"

#include <QFileInfo>

QUrl NQLItem::previewItemURL() const
{
    return pPath.isEmpty() ? QUrl() : QUrl::fromLocalFile(pPath);
}

QString NQLItem::previewItemTitle() const
{
    return QFileInfo(pPath).fileName();
}
