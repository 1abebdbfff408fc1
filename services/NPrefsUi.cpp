/*
 * Gives the platform's general font, with 10 points when no GUI application runs or the font has
 * no point size.
 */
#include "NPrefs.h"

#include <QFontDatabase>
#include <QGuiApplication>

NFont NPrefs::DesktopFont()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {"Sans Serif", 10};
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    return {font.family().toStdString(), size};
}
