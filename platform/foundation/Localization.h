// The application's string table: every "*.strings" file in the folder
// <resources>/strings, each line of the form  "key" = "value";  (escapes \" \\ \n
// and \t inside the quotes; blank lines and lines starting with // are
// ignored). <resources> is the environment variable TARVO_RESOURCES_DIR when
// set, else the folder the program was built with. Files are read in name
// order; a later definition of a key replaces an earlier one.
//
// The table is read once, on the first lookup, and is safe to use from any
// thread.
//
// English is the table of <resources>/strings itself. Another language's
// table lies in <resources>/strings/<language> ("de", "fr"); after
// SetLanguageOrder the first language of the order that has such a folder is
// read over the English table (so its missing keys stay English).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "PString.h"

class PLocalization {
public:
    // The localised text for key; the key itself when the table has none.
    static std::u16string Lookup(std::u16string_view key);
    // Same for platform strings; a null key gives null.
    static PStringRef Lookup(const PStringRef& key);
    // Same in UTF-8; a null key gives the empty text.
    static std::string LookupUTF8(const char* key);
    // True when the table holds key.
    static bool Contains(std::u16string_view key);

    // The resources folder in use (see above).
    static std::string ResourcesDir();
    // Forgets the table; the next lookup reads the files again.
    static void Reload();
    // The user's language order ("AppleLanguages"); takes effect at the next
    // lookup. An empty order, or one without a table, gives English.
    static void SetLanguageOrder(const std::vector<std::string>& languages);
    // The language read over English, or "en".
    static std::string Language();
    // Replaces the table by the "*.strings" files of one folder; false when
    // the folder cannot be read (the table is then empty).
    static bool LoadFolder(const std::string& folder);
};
