// NZIP's names, entry records, the archive tree and the folder totals.
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>

#include "NZIP.h"

// Converts entry names between raw bytes and printable text, formats entries as listing lines,
// finds nodes of the archive tree and sums folder sizes. EscapeName writes control bytes and
// backslashes as octal, and DecodeName reverses it, so a listed name stays on one line and can be
// read back. Sizes go in through Add before Total can answer for a folder.
QString NZIP::ConvertName(const char* text)
{
    return text == nullptr ? QString() : QString::fromUtf8(DecodeName(text).c_str());
}

// Reads one to three octal digits after a backslash: "\101" gives 1*64 + 0*8 + 1 = 65, the letter
// A. A backslash without an octal digit stays as it is.
std::string NZIP::DecodeName(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs at least three characters after the backslash.
        if (text[i] != '\\' || text.size() - i - 1 < 3) {
            out += text[i];
            continue;
        }
        int value = 0;
        size_t digits = 0;
        // The length check above keeps all three positions inside the text.
        while (digits < 3 && text[i + 1 + digits] >= '0' && text[i + 1 + digits] <= '7') {
            value = value * 8 + (text[i + 1 + digits] - '0');
            ++digits;
        }
        if (digits == 0) {
            out += text[i];
            continue;
        }
        // Three digits can exceed a byte: "\777" is 511 and is cut to 255.
        out += static_cast<char>(value & 0xFF);
        i += digits;
    }
    return out;
}

// Bytes from 0x80 up pass unchanged, so UTF-8 survives; a newline becomes "\012".
std::string NZIP::EscapeName(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, a byte of 0x80 or more would be negative and wrongly count as
        // below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (u == '\\' || u < 0x20 || u == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// ------------------------------------------------------------ entries

bool SZipEntry::IsFolder() const
{
    // An entry whose mode does not say folder still counts as one if its name ends in a slash.
    return (mode & S_IFMT) == S_IFDIR || (!name.empty() && name.back() == '/');
}

bool SZipEntry::IsLink() const
{
    return (mode & S_IFMT) == S_IFLNK;
}

std::string SZipEntry::PermissionText() const
{
    std::string text = IsFolder() ? "d" : IsLink() ? "l" : "-";
    const char* letters = "rwxrwxrwx";
    // The mask moves from 0400 down to 0001, so 0755 reads "rwxr-xr-x".
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400u >> bit)) != 0 ? letters[bit] : '-';
    return text;
}

std::string SZipEntry::ListingLine() const
{
    char date[32] = "";
    const time_t seconds = static_cast<time_t>(mtime);
    struct tm fields {};
    if (::localtime_r(&seconds, &fields) != nullptr)
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &fields);
    const std::string who =
        isZip ? std::string("-/-") : (owner.empty() ? "-" : owner) + "/" + (group.empty() ? "-" : group);
    char head[160];
    std::snprintf(head, sizeof head, "%s %s %10llu %s ", PermissionText().c_str(), who.c_str(),
                  static_cast<unsigned long long>(size), date);
    // The names are added outside the fixed buffer, so their length is not cut.
    std::string line = head + NZIP::EscapeName(name);
    if (IsLink()) line += " -> " + NZIP::EscapeName(linkTarget);
    return line + "\n";
}

// ------------------------------------------------------------ the tree

SZipNode* SZipNodes::GetObjectForFolder(const std::string& name)
{
    // The index gives a position in nodes; the result points at the node itself, not at a copy.
    const auto found = index.find(name);
    return found == index.end() ? nullptr : &nodes[found->second];
}

const SZipNode* SZipNodes::GetObjectForFolder(const std::string& name) const
{
    const auto found = index.find(name);
    return found == index.end() ? nullptr : &nodes[found->second];
}

// ------------------------------------------------------------ folder totals

void CFolderCounter::Add(const std::string& path, uint64_t size)
{
    // Every folder above the file gets the size, so that a total is one
    // look-up (and "doc" never counts "docs").
    size_t end = path.rfind('/');
    // For "doc/a/b.txt" this adds to "doc/a", then "doc". A slash at position 0 ends the walk.
    while (end != std::string::npos && end > 0) {
        iTotals[path.substr(0, end)] += size;
        end = path.rfind('/', end - 1);
    }
    // The empty key holds the total of the whole archive.
    iTotals[std::string()] += size;
}

uint64_t CFolderCounter::Total(const std::string& folder) const
{
    // Keys carry no trailing slash, so "doc/" is looked up as "doc", and "/" gives the whole
    // archive.
    std::string key = folder;
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    const auto found = iTotals.find(key);
    return found == iTotals.end() ? 0 : found->second;
}
