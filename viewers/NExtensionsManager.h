#pragma once
// NExtensionsManager: the editor application for a file, from the table of
// editors per extension (the user default "editorExtensions", kept up to date
// while the object lives), the default editor, then the desktop's default
// application for the file's type and for plain text.
//
// An editor is a desktop entry's path (".desktop") or a program's path.
//
//   NExtensionsManager editors(UserDefaults::Standard(), [&] { return prefs.Editor(); });
//   std::optional<std::string> app = editors.EditorForFile("/tmp/x/index.html");
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PropertyList.h"

namespace tarvo::foundation {
class UserDefaults;
}

class NExtensionsManager {
public:
    struct SEntry {
        std::vector<std::string> ext; // trimmed, never empty
        std::string editor;
    };
    using DefaultEditor = std::function<std::optional<std::string>()>;

    NExtensionsManager(tarvo::foundation::UserDefaults& defaults, DefaultEditor defaultEditor);
    // The desktop's default application for a MIME type; tests replace it.
    using DesktopDefault = std::function<std::optional<std::string>(const std::string& type)>;
    static DesktopDefault& DesktopDefaultHook();
    ~NExtensionsManager();
    NExtensionsManager(const NExtensionsManager&) = delete;
    NExtensionsManager& operator=(const NExtensionsManager&) = delete;

    // Rebuilds the table from rows of "appPath" and "extensions" (separated
    // by ","); an empty array empties it.
    void UpdateExtensions(const tarvo::foundation::PropertyValue::Array& rows);
    // The first entry holding the extension (any case), else the default
    // editor, else (asked) the desktop's plain-text application.
    std::optional<std::string> EditorForExtension(const std::string& ext, bool orTextEdit) const;
    std::optional<std::string> EditorForExtension(const std::string& ext) const
    {
        return EditorForExtension(ext, true);
    }
    // The table or the default editor for the path's extension, else the
    // desktop's default application of the file's type, else of plain text.
    std::optional<std::string> EditorForFile(const std::string& path) const;

    // The program's one table (none in tests that make no program).
    static NExtensionsManager* Shared();
    static void SetShared(NExtensionsManager* manager);

    const std::vector<SEntry>& Table() const { return iExtArray; }

private:
    tarvo::foundation::UserDefaults& iDefaults;
    DefaultEditor iDefaultEditor;
    std::vector<SEntry> iExtArray;
    int iObserver = 0;
};
