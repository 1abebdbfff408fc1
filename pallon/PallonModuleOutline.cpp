// The outline's side of the module: images and their tints.
#include <QPixmap>

#include "PallonModule.h"

QPixmap PallonModule::ImageNamed(const QString&) const
{
    return {};
}

QPixmap PallonModule::TintedImage(const QPixmap& image, const QColor&)
{
    return image;
}
