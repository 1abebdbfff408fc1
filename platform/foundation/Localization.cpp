/*
 * Looks up texts by key in one process-wide table that is filled from files on first use. A lookup
 * takes the table's lock and goes through Entries, which reads the English folder and then lays at
 * most one other language over it. SetLanguageOrder and Reload only empty the table and mark it
 * unread, so the reading falls to the next lookup; LoadFolder fills it at once and marks it read.
 * The lock is a plain std::mutex, so code that holds it must not call the public functions that
 * take it.
 */
#include "Localization.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#ifndef TARVO_RESOURCES_DIR
#define TARVO_RESOURCES_DIR "resources"
#endif

namespace {

// lock guards all the other fields. languages is the wanted order and survives Reload; language is
// the one actually laid over English, or "en". std::less<> lets a string view be searched without
// building a string first.
struct Table {
    std::mutex lock;
    bool loaded = false;
    std::vector<std::string> languages;
    std::string language = "en";
    std::map<std::u16string, std::u16string, std::less<>> entries;
};

Table& TheTable()
{
    static Table table;
    return table;
}

// Reads one quoted text starting at line[i] == '"'; i ends after the closing
// quote. False when the quote is not closed.
bool ReadQuoted(const std::string& line, size_t& i, std::string& out)
{
    out.clear();
    ++i;
    while (i < line.size()) {
        char c = line[i++];
        if (c == '"') return true;
        if (c == '\\' && i < line.size()) {
            char e = line[i++];
            switch (e) {
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            default:
                out.push_back(e);
                break; // \" and \\ (and any other escaped byte)
            }
            continue;
        }
        out.push_back(c);
    }
    return false;
}

void SkipSpace(const std::string& line, size_t& i)
{
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
        ++i;
}

// Parses one line  "key" = "value";  into key and value (UTF-8).
bool ParseLine(const std::string& line, std::string& key, std::string& value)
{
    size_t i = 0;
    SkipSpace(line, i);
    if (i >= line.size() || line[i] != '"') return false;
    if (!ReadQuoted(line, i, key)) return false;
    SkipSpace(line, i);
    if (i >= line.size() || line[i] != '=') return false;
    ++i;
    SkipSpace(line, i);
    if (i >= line.size() || line[i] != '"') return false;
    // What follows the closing quote is not looked at, the semicolon included.
    return ReadQuoted(line, i, value);
}

void LoadFile(const std::string& path, std::map<std::u16string, std::u16string, std::less<>>& entries)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) // byte-order mark
            line.erase(0, 3);
        first = false;
        std::string key, value;
        if (!ParseLine(line, key, value)) continue; // blank lines, comments and malformed lines
        entries[PUTF8ToUTF16Lossy(key)] = PUTF8ToUTF16Lossy(value);
    }
}

bool LoadFolderInto(const std::string& folder, std::map<std::u16string, std::u16string, std::less<>>& entries)
{
    // Cleared first, so a folder that cannot be opened leaves an empty table, not the previous
    // one.
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".strings") == 0 && name[0] != '.')
            names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting decides which file wins when two define the same key.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        LoadFile(folder + "/" + name, entries);
    return true;
}

// The table, read on first use. Call with the lock held.
const std::map<std::u16string, std::u16string, std::less<>>& Entries(Table& table)
{
    if (!table.loaded) {
        const std::string strings = PLocalization::ResourcesDir() + "/strings";
        LoadFolderInto(strings, table.entries);
        table.language = "en";
        for (const std::string& language : table.languages) {
            // English is already in the table, so reaching it ends the search: with the order en,
            // de the folder "de" is not tried.
            if (language == "en") break;
            // The name becomes a single path component below strings; an empty one would only read
            // the English folder again.
            if (language.empty() || language.find('/') != std::string::npos || language[0] == '.') continue;
            std::map<std::u16string, std::u16string, std::less<>> own;
            // Read into a map of its own, because LoadFolderInto clears its target. A folder
            // without a usable entry counts as absent and the next language gets its turn.
            if (!LoadFolderInto(strings + "/" + language, own) || own.empty()) continue;
            for (auto& entry : own)
                table.entries[entry.first] = std::move(entry.second);
            table.language = language;
            break;
        }
        // Set even when nothing could be read, so a missing folder is not tried again at each
        // lookup.
        table.loaded = true;
    }
    return table.entries;
}

} // namespace

std::string PLocalization::ResourcesDir()
{
    const char* dir = getenv("TARVO_RESOURCES_DIR");
    if (dir && *dir) return dir;
    return TARVO_RESOURCES_DIR;
}

std::u16string PLocalization::Lookup(std::u16string_view key)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto& entries = Entries(table);
    auto it = entries.find(key);
    // Returned as a copy: the entry may vanish as soon as the lock is released.
    return it == entries.end() ? std::u16string(key) : it->second;
}

PStringRef PLocalization::Lookup(const PStringRef& key)
{
    if (!key) return nullptr;
    return PStringCreate(Lookup(std::u16string_view(*key)));
}

std::string PLocalization::LookupUTF8(const char* key)
{
    if (!key) return std::string();
    return PUTF16ToUTF8Lossy(Lookup(PUTF8ToUTF16Lossy(key)));
}

bool PLocalization::Contains(std::u16string_view key)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto& entries = Entries(table);
    return entries.find(key) != entries.end();
}

void PLocalization::SetLanguageOrder(const std::vector<std::string>& languages)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.languages = languages;
    table.entries.clear();
    table.loaded = false;
}

std::string PLocalization::Language()
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Which language applies is known only once the folders have been tried.
    Entries(table);
    return table.language;
}

void PLocalization::Reload()
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    table.entries.clear();
    table.loaded = false;
}

bool PLocalization::LoadFolder(const std::string& folder)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    // Marked as read whatever the outcome; otherwise the next lookup would replace this folder by
    // the regular ones. languages is kept for a later Reload.
    table.loaded = true;
    table.language = "en";
    return LoadFolderInto(folder, table.entries);
}
