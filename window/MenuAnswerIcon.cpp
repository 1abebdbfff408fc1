/*
 * Translates a few menu-validation icon names to icon-theme names and asks the theme for the
 * result; a name that is not listed is looked up as it stands.
 */
#include "window/MenuAnswerIcon.h"

#include <map>
#include <string>

QIcon MenuAnswerIcon(const char* image)
{
    static const std::map<std::string, const char*> kNames = {
        {"Mdelete", "edit-delete"},
        {"Meject", "media-eject"},
        {"Mdownload", "go-down"},
        {"Mupload", "go-up"},
        {"Medit", "accessories-text-editor"},
    };
    auto it = kNames.find(image);
    return QIcon::fromTheme(QString::fromLatin1(it != kNames.end() ? it->second : image));
}
