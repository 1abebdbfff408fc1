#pragma once
// The application's helper class: the program's folders, typed reading of
// property-list dictionaries, colours kept in dictionaries, and the texts of
// byte counts, permissions and dates; and (NAppHelpUi.cpp) the user-interface
// helpers: the light or dark appearance, tints, texts put into controls, menu
// icons, progress indicators and user notices.
//
// Everything except the cached folders is stateless; the operations marked
// "any thread" may be called from engine workers.
#include <netinet/in.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "CServerInfo.h"
#include "PropertyList.h"
#include "XString.h"

namespace tarvo::foundation {
class SecretStore;
class UserDefaults;
} // namespace tarvo::foundation
class QAbstractButton;
class QAction;
class QMenu;
template <typename T> class QList;
class QColor;
class QImage;
class QProgressBar;
class QString;
class QUrl;
class QWidget;

// A colour as plain components, each 0 to 1 (calibrated RGB).
struct NColor {
    double r = 0, g = 0, b = 0, a = 1;
    bool operator==(const NColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const NColor& o) const { return !(*this == o); }
};

class NAppHelp {
public:
    using Dict = tarvo::foundation::PropertyValue; // a dictionary value
    static constexpr const char* kProductFolder = "Tarvo FTP";

    // --- Folders ---
    // The product's data folder, $XDG_DATA_HOME/Tarvo FTP; neither created nor cached.
    static std::string ApplicationSupportFolder();
    // The same as a file URL.
    static std::string SharedFolder();
    // The data folder, created with its parents; cached after the first
    // success (a failure caches nothing). Empty when it cannot be made.
    static std::string MainAppSuppFolder();
    // Same folder, same rules; kept apart because callers name it apart.
    static std::string GetZEMBWorkFolder();
    // $XDG_CACHE_HOME/Tarvo FTP; neither created nor cached.
    static std::string MainCacheFolder();
    // The folder holding the running program.
    static std::string GetMySystemPath();
    // The folder named by a four-character code ('cusr' home, 'desk'/'sdsk'
    // Desktop, 'docs', 'issd' Downloads, 'mdoc' Videos, 'pdoc' Pictures,
    // 'pubb' Public, 0xB5646F63 Music, 'dlib' the user's data home, 'apps'
    // /usr/share/applications); any other code: the folder holding the
    // home folders. Empty when the folder does not exist.
    static std::string RealDirectory(uint32_t code);
    // The user's trash folder (freedesktop Trash in the data home), created
    // when missing. One trash for every volume.
    static std::string TrashFolderForItem(const std::string& path);
    // The path with its symbolic links resolved; for a path that does not
    // exist, its longest existing leading part is resolved and the rest kept.
    static std::string StringByResolvingSymlinksAndAliasesFor(const std::string& path);
    // Any thread. The path's file-system form and terminator into the buffer;
    // false when it does not fit.
    static bool NSPathToUnix(const std::string& path, char* buffer, size_t maxLen);
    static std::string CFStringDirName(const std::string& path);
    static std::string CFStringFileName(const std::string& path);
    // Forgets the cached folders (tests that move the XDG folders).
    static void ForgetCachedFolders();

    // --- Stored values (any thread; the dictionary is only read) ---
    // A value of another type than asked, or a missing key, gives the default;
    // nothing is converted.
    static std::optional<std::string> GetStringFromPrefsOrSetDef(const Dict& prefs, const std::string& key,
                                                                 std::optional<std::string> def);
    static bool GetBoolFromPrefsOrSetDef(const Dict& prefs, const std::string& key, bool def);
    static int32_t GetIntFromPrefsOrSetDef(const Dict& prefs, const std::string& key, int32_t def);
    static uint32_t GetUIntFromPrefsOrSetDef(const Dict& prefs, const std::string& key, uint32_t def);
    // The plain password under the key. A secret-store reference
    // ("mokt.secret|<id>") is looked up in the shared secret store (default
    // when it is not there; secrets null: the shared store); any other text is
    // unscrambled (text without a scrambling mark comes back as it is).
    static std::optional<std::string>
    GetPasswordFromPrefsOrSetDef(const Dict& prefs, const std::string& key, std::optional<std::string> def,
                                 tarvo::foundation::SecretStore* secrets = nullptr);
    // One byte per UTF-16 unit of the text: the unit's low byte.
    static void ConvertNotBase64PassToString(XString& out, const std::string& textUtf8);
    // The colour kept as N+"R", N+"G", N+"B" (single-precision numbers, alpha
    // 1) when all three are numbers; else the default.
    static std::optional<NColor> GetColorFromPrefsOrSetDef(const Dict& prefs, const std::string& name,
                                                           std::optional<NColor> def);

    // --- Facts about the machine and the user ---
    // Any thread. The IPv4 address (network byte order) of "en0", else
    // "eth0", else of the first other interface that is up and not loopback,
    // else of the loopback interface. False when none has one.
    static bool GetMyIPAddress(in_addr* address);
    // The label of the local computer: the localised "MyMac".
    static std::string ComputerName();
    // No address book of the user exists here: always empty.
    static std::string GetUserEmail();
    // Any thread. The program's facts, fixed when it was built:
    // "CFBundleName", "CFBundleIdentifier" (its desktop id),
    // "CFBundleVersion" (the numeric build level) and
    // "CFBundleShortVersionString"; empty for any other key.
    static std::string BoundleInfoFor(const std::string& key);

    // --- The droplet index "Tarvo FTP ScriptIdx.plist" of the data folder ---
    static constexpr const char* kDropletIndexFile = "Tarvo FTP ScriptIdx.plist";
    // Stores {"objectId", "folder"} under the name (replacing an older entry)
    // and writes the whole file back atomically (mode 0600); a failed write
    // is ignored. folderPath: the data folder (empty: MainAppSuppFolder).
    static void SaveDroplet(const std::string& name, const std::string& objectId, const std::string& folder,
                            const std::string& folderPath = std::string());
    // Fills server from the entry of the name: the record of the address-book
    // object the entry names (lookup of its URI text) with the entry's folder
    // as its initial remote folder. False, and server untouched, without an
    // entry, an "objectId", a server or an address-book entry.
    using DropletLookup = std::function<std::optional<CServerInfo>(const std::string& objectUri)>;
    static bool LoadDroplet(const std::string& name, CServerInfo* server, const DropletLookup& lookup,
                            const std::string& folderPath = std::string());

    // --- Formatting (any thread) ---
    // Decimal units B, kB, MB, GB, TB (powers of 1000).
    static std::string BytesToString(double bytes);
    // "%02d:%02d %02d.%02d.%04d" of hour + 1 (01 to 24), minute, day, month and
    // year in UTC.
    static std::string GetStandarizedDateTime();
    static std::string GetStandarizedDateTime(time_t when);
    // Nine mode bits of a permission text of at least 10 characters (0
    // otherwise): after the type character, each of r, w, x, e (any case)
    // sets its bit; in an execute place "s" and "t" also set it (they mean
    // set-id or sticky *and* executable), "S" and "T" do not.
    static uint16_t GetPermCode(const char* text);
    // Type character and three rwx triples; set-id and sticky bits not shown.
    static std::string GetPermString(uint16_t mode);
    // The MIME type of the path's extension (from /etc/mime.types, else a
    // small table of our own); "binary/octet-stream" when the path is empty
    // or the extension is not known.
    static std::string MimeTypeForFileAtPath(const std::string& path);

    // --- Appearance (main thread) ---
    // True when the palette's window colour is dark.
    static bool DarkMode();
    // The cached answer of DarkMode, filled on first use and renewed when the
    // application's palette or theme changes (which also tells every window).
    static bool DarkModeQuick();
    // The theme change: renews the cache and tells the preferences, the
    // theme listener and every connection window.
    static void ThemeChanged();
    // Who else hears of a theme change (the application controller installs
    // its address book); none by default.
    static void SetThemeListener(std::function<void(bool dark)> listener);
    static std::string ThemeButtonFileName(const std::string& name, bool reducedSet);
    // A copy of the image filled with the colour where the image is opaque
    // (null colour: the neutral tint).
    static QImage TintedImage(const QImage& image, const QColor* color);
    static QColor NeutralTint();
    static QColor AccentTint();
    // The button's icon in the neutral tint, its "on" and pressed state in
    // the accent tint (or the given colours).
    static void SetTintColorButton(QAbstractButton* button);
    static void SetTintColorButton(QAbstractButton* button, const QColor& color);
    static void SetTintColorButton(QAbstractButton* button, const QColor& color, const QColor& mainColor);
    // SetTintColorButton for the direct child buttons of view only.
    static void SetTintColorForButtonsAtView(QWidget* view);

    // --- Texts and menus (main thread) ---
    static void SetPushButtonTextRes(QAbstractButton* button, const char* key);
    // A QLabel, QLineEdit or QAbstractButton gets the localised text.
    static void SetStaticTextFromResource(QWidget* field, const char* key);
    // Replaces "#AppName" in the window title (tag 0) or in the text of the
    // child whose "tag" property is tag.
    static void InsertAppNameWindow(QWidget* window, int tag);
    // The item with the tag in the main menu whose tag is parentTag (tags
    // are QAction::data()); null when either is missing.
    static QAction* GetMenuItemForTag(int tag, int parentTag);
    // Where the main menus come from (the application controller installs
    // its own); none by default.
    static void SetMainMenuSource(std::function<QList<QMenu*>()> source);
    // File-type codes mean nothing here: a code of 0 removes the image of the
    // main-menu item, any other code changes nothing. A key sets the title.
    static void SetMainMenuIcon(uint32_t code, const char* titleKey, int itemTag, int parentTag);
    // An image of the program's resources ("comp": the computer icon); null
    // name removes the image.
    static void SetMainMenuIconFromFile(const char* imageName, const char* titleKey, int itemTag,
                                        int parentTag);
    static void SetMainMenuIconFromOutsideFile(const char* imagePath, const char* titleKey, int itemTag,
                                               int parentTag);
    static void SetMainMenuIconForFile(const char* filePath, const char* title, int itemTag, int parentTag);
    static void SetMenuIconFromFile(const char* imageName, const char* titleKey, QAction* item);
    static void SetMenuIconFromOutsideFile(const char* filePath, const char* titleKey, QAction* item);
    // Code 0 leaves the image as it is.
    static void SetMenuIcon(uint32_t code, const char* titleKey, QAction* item);
    // "Mopera", "Mfirefox", "Mchrome" after the default https handler, else "Mbrowser".
    static std::string DefaultBrowserIcon();
    static void StartProgress(QProgressBar* progress);
    static void StopProgress(QProgressBar* progress);

    // --- Notices ---
    // A desktop notification (org.freedesktop.Notifications); nothing when no
    // session bus offers the service.
    static void NotifyWithTitle(const QString& title, const QString& description,
                                const QImage* icon = nullptr);
    // The hint shown when a folder cannot be read, until the user ticks
    // "dontShowFDA" off (defaults null: the program's user defaults).
    static void ShowFullDiskAccessInfo(const QUrl& folder,
                                       tarvo::foundation::UserDefaults* defaults = nullptr);
};
