/*
 * Wraps GIO's application lookup and launching and hands out plain SDesktopApp copies, so callers
 * have no GIO references to release. List queries go through TakeShown and most single lookups
 * through Taken; both fill the value with Describe and release what GIO gave them. Launches turn
 * paths into file URIs, pass them to GIO and send failures through Report, whose false result the
 * callers pass on.
 */
#include "DesktopApps.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "XdgFolders.h"

namespace tarvo::foundation {

namespace {

// Lets a unique_ptr drop the reference that GIO's constructors hand over, whichever return is
// taken.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using AppPtr = std::unique_ptr<GAppInfo, Unref>;

bool HasCategory(GAppInfo* app, const char* wanted)
{
    // Categories belong to desktop entries; another kind of GAppInfo counts as having none.
    if (!G_IS_DESKTOP_APP_INFO(app)) return false;
    const char* categories = g_desktop_app_info_get_categories(G_DESKTOP_APP_INFO(app));
    if (categories == nullptr) return false;
    // Comparing split pieces matches whole names: "System;TerminalEmulator;" gives "System",
    // "TerminalEmulator" and an empty last piece. A longer category that merely contains the
    // wanted name does not match.
    gchar** list = g_strsplit(categories, ";", -1);
    bool found = false;
    for (gchar** c = list; *c != nullptr && !found; ++c)
        found = std::strcmp(*c, wanted) == 0;
    g_strfreev(list);
    return found;
}

SDesktopApp Describe(GAppInfo* app)
{
    SDesktopApp out;
    // GIO lends these strings, so they are copied while app is alive. A null one leaves its field
    // empty, because a std::string must not be built from null.
    if (const char* id = g_app_info_get_id(app)) out.id = id;
    if (const char* name = g_app_info_get_name(app)) out.name = name;
    if (GIcon* icon = g_app_info_get_icon(app)) {
        // The text is a new allocation, or null for an icon that has no text form; g_free accepts
        // both.
        gchar* text = g_icon_to_string(icon);
        if (text != nullptr) out.icon = text;
        g_free(text);
    }
    out.terminalEmulator = HasCategory(app, "TerminalEmulator");
    if (G_IS_DESKTOP_APP_INFO(app))
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))) out.file = file;
    return out;
}

// The list's shown applications, one per desktop id; the list is freed.
std::vector<SDesktopApp> TakeShown(GList* apps, bool terminalsOnly)
{
    std::vector<SDesktopApp> out;
    for (GList* item = apps; item != nullptr; item = item->next) {
        auto* app = static_cast<GAppInfo*>(item->data);
        // The id is the key for removing duplicates and for a later Launch, so an entry without
        // one is of no use here.
        if (!g_app_info_should_show(app) || g_app_info_get_id(app) == nullptr) continue;
        SDesktopApp described = Describe(app);
        if (terminalsOnly && !described.terminalEmulator) continue;
        bool seen = false;
        // Keeping the first entry of an id preserves the order in which GIO listed the
        // applications.
        for (const SDesktopApp& kept : out)
            seen = seen || kept.id == described.id;
        if (!seen) out.push_back(std::move(described));
    }
    // Frees the nodes and drops one reference per application, so it must come after the loop that
    // reads them.
    g_list_free_full(apps, g_object_unref);
    return out;
}

// Takes over the caller's reference: app is released on return, with or without an id, after
// Describe has copied its strings.
std::optional<SDesktopApp> Taken(GAppInfo* app)
{
    if (app == nullptr) return std::nullopt;
    AppPtr owned(app);
    if (g_app_info_get_id(app) == nullptr) return std::nullopt;
    return Describe(app);
}

// In the started program, before it runs: the folder it was opened on
// becomes its working folder (a terminal opens there).
void EnterFolder(gpointer folder)
{
    // This runs between fork and exec, where little more than plain system calls such as chdir may
    // be used.
    if (chdir(static_cast<const char*>(folder)) != 0) return; // it starts where this program runs
}

// Consumes failure, which the caller must not touch afterwards. The message is copied before the
// error that owns it is freed, and the constant false lets callers write "return Report(...)".
bool Report(GError* failure, std::string* error, const char* fallback)
{
    if (error != nullptr)
        *error = failure != nullptr && failure->message != nullptr ? failure->message : fallback;
    if (failure != nullptr) g_error_free(failure);
    return false;
}

} // namespace

std::vector<SDesktopApp> DesktopApps::ForContentType(const std::string& type)
{
    // GIO may know no content type for the name and return null; the query then uses the name as
    // given. The string must live until the query is done.
    gchar* content = g_content_type_from_mime_type(type.c_str());
    std::vector<SDesktopApp> out =
        TakeShown(g_app_info_get_all_for_type(content ? content : type.c_str()), false);
    g_free(content);
    return out;
}

std::vector<SDesktopApp> DesktopApps::TerminalEmulators()
{
    return TakeShown(g_app_info_get_all(), true);
}

std::optional<SDesktopApp> DesktopApps::DefaultForContentType(const std::string& type)
{
    gchar* content = g_content_type_from_mime_type(type.c_str());
    std::optional<SDesktopApp> out =
        Taken(g_app_info_get_default_for_type(content ? content : type.c_str(), FALSE));
    g_free(content);
    return out;
}

std::optional<SDesktopApp> DesktopApps::DefaultForUriScheme(const std::string& scheme)
{
    return Taken(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
}

std::optional<SDesktopApp> DesktopApps::Find(const std::string& id)
{
    // An id names an installed entry and not a path, so a slash means there is nothing to find;
    // FromFile takes paths.
    if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
    return Taken(G_APP_INFO(g_desktop_app_info_new(id.c_str())));
}

bool DesktopApps::SetDefaultForUriScheme(const std::string& id, const std::string& scheme, std::string* error)
{
    if (id.empty() || id.find('/') != std::string::npos) return Report(nullptr, error, "No application");
    AppPtr app(G_APP_INFO(g_desktop_app_info_new(id.c_str())));
    if (!app) return Report(nullptr, error, "The application is not installed");
    // GIO treats a URL scheme as a content type: "mailto" becomes "x-scheme-handler/mailto".
    const std::string type = "x-scheme-handler/" + scheme;
    GError* failure = nullptr;
    if (!g_app_info_set_as_default_for_type(app.get(), type.c_str(), &failure))
        return Report(failure, error, "The default application could not be set");
    return true;
}

void DesktopApps::ResetUriScheme(const std::string& scheme)
{
    g_app_info_reset_type_associations(("x-scheme-handler/" + scheme).c_str());
}

std::optional<SDesktopApp> DesktopApps::FromFile(const std::string& path)
{
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
    if (info == nullptr) return std::nullopt;
    AppPtr app(G_APP_INFO(info));
    SDesktopApp out = Describe(app.get());
    if (out.file.empty()) out.file = path;
    return out;
}

std::vector<std::string> DesktopApps::ApplicationFolders()
{
    std::vector<std::string> roots{XdgFolders::DataHome()};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    // For "/a:/b" the first pass takes "/a" and sets start to 3; the second finds no colon, uses
    // the length 5 as the end, takes "/b" and sets start to 6, which ends the loop.
    for (size_t start = 0; start <= list.size();) {
        size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        std::string dir = list.substr(start, colon - start);
        // The XDG base directory specification tells programs to ignore relative entries; empty
        // pieces between colons go as well.
        if (!dir.empty() && dir.front() == '/') roots.push_back(dir);
        start = colon + 1;
    }
    std::vector<std::string> out;
    for (std::string& root : roots) {
        // Without this, "/usr/share/" and "/usr/share" would give different strings and the same
        // folder would be listed twice.
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        const std::string folder = root + "/applications";
        bool seen = false;
        for (const std::string& kept : out)
            seen = seen || kept == folder;
        if (!seen && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) out.push_back(folder);
    }
    return out;
}

bool DesktopApps::Launch(const std::string& id, const std::vector<std::string>& paths, std::string* error)
{
    if (id.empty() || id.find('/') != std::string::npos) return Report(nullptr, error, "No application");
    AppPtr app(G_APP_INFO(g_desktop_app_info_new(id.c_str())));
    if (!app) return Report(nullptr, error, "The application is not installed");
    GList* uris = nullptr;
    for (const std::string& path : paths) {
        GFile* file = g_file_new_for_path(path.c_str());
        // The list takes over the URI string, which is freed together with the list after the
        // launch.
        uris = g_list_append(uris, g_file_get_uri(file));
        g_object_unref(file);
    }
    // One existing folder also becomes the working folder of the started program. A single file,
    // or two folders, leave it unchanged.
    const bool oneFolder = paths.size() == 1 && g_file_test(paths.front().c_str(), G_FILE_TEST_IS_DIR);
    GError* failure = nullptr;
    const bool started = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app.get()), uris, nullptr, G_SPAWN_SEARCH_PATH, oneFolder ? EnterFolder : nullptr,
        oneFolder ? const_cast<char*>(paths.front().c_str()) : nullptr, nullptr, nullptr, &failure);
    g_list_free_full(uris, g_free);
    if (!started) return Report(failure, error, "The application could not start");
    return true;
}

namespace {

// GIO calls this during the launch, so data may point at a local variable of LaunchEntry.
void KeepPid(GDesktopAppInfo*, GPid pid, gpointer data)
{
    *static_cast<int*>(data) = pid;
}

} // namespace

bool DesktopApps::LaunchEntry(const std::string& entry, const std::vector<std::string>& paths, int* pid,
                              std::string* error)
{
    if (entry.empty()) return Report(nullptr, error, "No application");
    // A leading slash tells a desktop entry file from a desktop id.
    AppPtr app(G_APP_INFO(entry.front() == '/' ? g_desktop_app_info_new_from_filename(entry.c_str())
                                               : g_desktop_app_info_new(entry.c_str())));
    if (!app) return Report(nullptr, error, "The application is not installed");
    GList* uris = nullptr;
    for (const std::string& path : paths) {
        GFile* file = g_file_new_for_path(path.c_str());
        uris = g_list_append(uris, g_file_get_uri(file));
        g_object_unref(file);
    }
    int started = 0;
    GError* failure = nullptr;
    // With G_SPAWN_DO_NOT_REAP_CHILD the process stays a child of this one, so the caller can wait
    // for the pid it receives.
    const bool ok = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app.get()), uris, nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, KeepPid, &started,
        &failure);
    g_list_free_full(uris, g_free);
    if (!ok) return Report(failure, error, "The application could not start");
    if (pid) *pid = started;
    return true;
}

bool DesktopApps::LaunchDefault(const std::vector<std::string>& paths, std::string* error)
{
    // One failure does not stop the loop: the remaining files are still tried, and error ends up
    // with the last failure. An empty list gives true.
    bool all = true;
    for (const std::string& path : paths) {
        GFile* file = g_file_new_for_path(path.c_str());
        gchar* uri = g_file_get_uri(file);
        g_object_unref(file);
        GError* failure = nullptr;
        if (!g_app_info_launch_default_for_uri(uri, nullptr, &failure))
            all = Report(failure, error, "No application opens the file");
        g_free(uri);
    }
    return all;
}

} // namespace tarvo::foundation
