/*
 * Splits a mask at its stars into upper-case pieces and tests names against them. SetPattern has
 * to run first; the two tests then read the same pieces differently, as a sequence to find in the
 * name or as a list of extensions. Names are put in upper case too, which makes the comparison
 * ignore case.
 */
#include "CDir.h"

#include <cctype>
#include <cstring>

namespace {

std::string UpperCopy(const char* text)
{
    std::string s = text != nullptr ? text : "";
    for (char& ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

} // namespace

bool CDir::SetPattern(const char* mask, bool prefixMatch)
{
    leadingStar = false;
    trailingStar = false;
    pieces.clear();
    pieceCount = 0;
    pattern = UpperCopy(mask);
    // An empty mask has no pieces, so it fits every name but no extension.
    if (pattern.empty()) {
        trailingStar = prefixMatch;
        return true;
    }

    leadingStar = pattern.front() == '*';
    trailingStar = pattern.back() == '*' || prefixMatch;

    size_t start = 0;
    while (start <= pattern.size() && pieceCount < kMaxPieces) {
        size_t star = pattern.find('*', start);
        size_t end = star == std::string::npos ? pattern.size() : star;
        // Skips the empty pieces around leading, trailing or doubled stars: "ab**cd*" gives AB and
        // CD, with trailingStar set.
        if (end > start) {
            pieces.push_back(pattern.substr(start, end - start));
            ++pieceCount;
        }
        if (star == std::string::npos) break;
        start = star + 1;
    }
    return true;
}

bool CDir::MatchesExtension(const char* name) const
{
    if (pieceCount == 0 || name == nullptr) return false;
    const char* dot = std::strrchr(name, '.');
    // A name without a dot, or one ending in a dot, has no extension.
    if (dot == nullptr || dot[1] == '\0') return false;
    std::string extension = UpperCopy(dot + 1);
    for (const std::string& piece : pieces) {
        if (piece == extension) return true;
    }
    return false;
}

bool CDir::MatchesPattern(const char* name) const
{
    if (pieceCount == 0) return true;
    std::string upper = UpperCopy(name);

    // Each piece is searched from one character after the start of the
    // previous piece's match, so consecutive pieces may overlap in the name.
    size_t from = 0;
    for (int i = 0; i < pieceCount; ++i) {
        size_t at =
            from > upper.size() ? std::string::npos : upper.find(pieces[static_cast<size_t>(i)], from);
        if (at == std::string::npos) return false;
        // Without a leading star the name must begin with the first piece: "a*b" rejects "xab",
        // where A is found at 1.
        if (i == 0 && !leadingStar && at != 0) return false;
        from = at + 1;
    }
    if (trailingStar) return true;
    const std::string& last = pieces.back();
    // Compares the end of the name itself, because the search stops at the first hit: for "*.txt"
    // in "a.txt.txt" that is at 1, yet the name fits.
    return upper.size() >= last.size() && upper.compare(upper.size() - last.size(), last.size(), last) == 0;
}

void FreeDirList(SDir* list)
{
    while (list != nullptr) {
        // The link is read before its node is deleted.
        SDir* next = list->next;
        delete list->dir;
        delete list;
        list = next;
    }
}
