#pragma once
// NABExchange: the address book as a whole file. The export archives a
// consistent copy of the store as "Bookmark" into a ZIP file (the secrets
// stay in the secret store: the copy holds only their references). The
// conversion reads the old "Tarvo FTP Bookmarks.plist" once into the group
// My Servers; its scrambled passwords go to the secret store.
#include <string>
#include <vector>

class NNewAddrBook;
namespace tarvo::foundation {
class UserDefaults;
}

class NABExchange {
public:
    inline static constexpr const char* kExportName = "Tarvo FTP Dodo Bookmarks";
    inline static constexpr const char* kOldBookmarks = "Tarvo FTP Bookmarks.plist";
    inline static constexpr const char* kConvertedKey = "ABConvertedDB";

    // Writes the archive at target; false with the reason in error.
    static bool Export(NNewAddrBook& book, const std::string& target, std::string* error = nullptr);

    // Where the old file is looked for, in order: the data folder, then the
    // configuration folder.
    static std::vector<std::string> OldFileFolders();
    // Converts the old file of the first folder that has it (none: nothing
    // to convert); favorsFile is the old favourites file (empty: the
    // default). Sets "ABConvertedDB" to whether it succeeded. Returns the
    // number of servers converted, -1 on failure.
    static int ConvertFrom650(NNewAddrBook& book, tarvo::foundation::UserDefaults& defaults,
                              const std::vector<std::string>& folders, const std::string& favorsFile = {});
    // Whether the conversion is due: not done yet, or the store is new.
    static bool ConversionDue(const NNewAddrBook& book, const tarvo::foundation::UserDefaults& defaults);
};
