#pragma once
// The desktop's applications through GIO: those that open a content type,
// the default one of a type or of a URL scheme, the terminal emulators, and
// launching one with files (no shell: the desktop entry's command line is
// expanded by GIO into an argument vector).
//
//   for (const SDesktopApp& app : DesktopApps::ForContentType("text/plain"))
//       menu.add(app.name, app.id);
//   DesktopApps::Launch(chosenId, {"/home/me/notes.txt"}, &error);
#include <optional>
#include <string>
#include <vector>

namespace tarvo::foundation {

struct SDesktopApp {
    std::string id;                // desktop id, "org.example.Viewer.desktop"
    std::string name;              // the name the desktop shows
    std::string icon;              // the icon's name or file, may be empty
    bool terminalEmulator = false; // category TerminalEmulator
    std::string file;              // the desktop entry's path, may be empty
};

class DesktopApps {
public:
    // The applications that open the type, one per desktop id, in GIO's
    // order (recommended first); entries hidden from menus are left out.
    static std::vector<SDesktopApp> ForContentType(const std::string& type);
    // Every shown application of the category TerminalEmulator.
    static std::vector<SDesktopApp> TerminalEmulators();
    static std::optional<SDesktopApp> DefaultForContentType(const std::string& type);
    static std::optional<SDesktopApp> DefaultForUriScheme(const std::string& scheme);
    // The installed application of the desktop id.
    static std::optional<SDesktopApp> Find(const std::string& id);
    // Makes the application the user's default of the URL scheme (the type
    // "x-scheme-handler/<scheme>" in the user's mimeapps.list); false (and
    // error) when it is not installed or the list cannot be written.
    static bool SetDefaultForUriScheme(const std::string& id, const std::string& scheme,
                                       std::string* error = nullptr);
    // Forgets the user's own choices for the scheme: the desktop's default
    // applies again.
    static void ResetUriScheme(const std::string& scheme);
    // The application of a desktop entry file ("/usr/share/applications/x.desktop").
    static std::optional<SDesktopApp> FromFile(const std::string& path);
    // The "applications" folders of the XDG data folders that exist, the
    // user's first; read from the environment on each call.
    static std::vector<std::string> ApplicationFolders();
    // Starts the application with the local files; false (and error) when
    // it is unknown or could not start.
    static bool Launch(const std::string& id, const std::vector<std::string>& paths,
                       std::string* error = nullptr);
    // Starts the application of a desktop entry file (or of an installed
    // desktop id) with the local files; *pid is the started process, which
    // the caller reaps. False (and error) when it could not start.
    static bool LaunchEntry(const std::string& entry, const std::vector<std::string>& paths, int* pid,
                            std::string* error = nullptr);
    // Each file with the default application of its type.
    static bool LaunchDefault(const std::vector<std::string>& paths, std::string* error = nullptr);
};

} // namespace tarvo::foundation
