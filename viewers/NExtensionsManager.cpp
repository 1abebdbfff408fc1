/*
 * Chooses an editor by falling through ordered sources: the extension table, the default editor
 * callback, then the desktop. The table is parsed in the constructor and again through an observer
 * whenever its key in the defaults changes. Lookups use the parsed rows and ask the callback anew
 * each time they get that far.
 */
#include "NExtensionsManager.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include "DesktopApps.h"
#include "UserDefaults.h"

using tarvo::foundation::DesktopApps;
using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

constexpr const char* kTableKey = "editorExtensions";

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A missing key and a value that is not a string both give an empty string, which UpdateExtensions
// then treats as an unusable row.
std::string StringOf(const PropertyValue& row, const char* key)
{
    const PropertyValue* value = row.Find(key);
    return value != nullptr && value->IsString() ? value->AsString() : std::string();
}

std::optional<std::string> DefaultAppOf(const std::string& type)
{
    // A set hook replaces the desktop entirely: its empty answer is final.
    if (NExtensionsManager::DesktopDefaultHook()) return NExtensionsManager::DesktopDefaultHook()(type);
    std::optional<tarvo::foundation::SDesktopApp> app = DesktopApps::DefaultForContentType(type);
    if (!app || app->file.empty()) return std::nullopt;
    return app->file;
}

} // namespace

namespace {
NExtensionsManager* gShared = nullptr;
}

NExtensionsManager* NExtensionsManager::Shared()
{
    return gShared;
}

void NExtensionsManager::SetShared(NExtensionsManager* manager)
{
    gShared = manager;
}

NExtensionsManager::NExtensionsManager(UserDefaults& defaults, DefaultEditor defaultEditor)
    : iDefaults(defaults), iDefaultEditor(std::move(defaultEditor))
{
    UpdateExtensions(iDefaults.Array(kTableKey));
    // The observer captures this, so the destructor has to remove it before the object goes.
    iObserver = iDefaults.AddObserver([this](const std::string& key) {
        if (key == kTableKey) UpdateExtensions(iDefaults.Array(kTableKey));
    });
}

NExtensionsManager::DesktopDefault& NExtensionsManager::DesktopDefaultHook()
{
    static DesktopDefault hook;
    return hook;
}

NExtensionsManager::~NExtensionsManager()
{
    iDefaults.RemoveObserver(iObserver);
    if (gShared == this) gShared = nullptr;
}

void NExtensionsManager::UpdateExtensions(const PropertyValue::Array& rows)
{
    iExtArray.clear();
    for (const PropertyValue& row : rows) {
        SEntry entry;
        entry.editor = StringOf(row, "appPath");
        const std::string list = StringOf(row, "extensions");
        size_t start = 0;
        while (start <= list.size()) {
            // Without a further comma the part ends at the list's size, and start then passes it
            // and ends the loop. "a, ,b" gives "a" and "b"; the blank part is dropped.
            const size_t comma = std::min(list.find(',', start), list.size());
            std::string part = Trimmed(list.substr(start, comma - start));
            if (!part.empty()) entry.ext.push_back(std::move(part));
            start = comma + 1;
        }
        if (!entry.ext.empty() && !entry.editor.empty()) iExtArray.push_back(std::move(entry));
    }
}

std::optional<std::string> NExtensionsManager::EditorForExtension(const std::string& ext,
                                                                  bool orTextEdit) const
{
    const QString wanted = QString::fromStdString(ext);
    for (const SEntry& entry : iExtArray)
        for (const std::string& one : entry.ext)
            if (QString::fromStdString(one).compare(wanted, Qt::CaseInsensitive) == 0) return entry.editor;
    // An empty string from the callback counts as no editor.
    if (iDefaultEditor)
        if (std::optional<std::string> editor = iDefaultEditor(); editor && !editor->empty()) return editor;
    if (orTextEdit) return DefaultAppOf("text/plain");
    return std::nullopt;
}

std::optional<std::string> NExtensionsManager::EditorForFile(const std::string& path) const
{
    const QFileInfo info(QString::fromStdString(path));
    // The suffix is what follows the last dot, "gz" for "a.tar.gz". Passing false holds back the
    // plain-text application until the file's own type has been tried.
    if (std::optional<std::string> editor = EditorForExtension(info.suffix().toStdString(), false))
        return editor;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (type.isValid())
        if (std::optional<std::string> app = DefaultAppOf(type.name().toStdString())) return app;
    return DefaultAppOf("text/plain");
}
