#pragma once
// CByteRangeAttributeArray: named attributes laid over byte ranges of one
// byte array (bookmarks among them). The array moves them with every edit:
// bytes before an edit keep theirs, bytes after it take theirs along, and a
// range that loses all its bytes loses the attribute.
#include "CByteRange.h"
#include <functional>
#include <set>
#include <string>
#include <vector>

class CByteRangeAttributeArray {
public:
    struct Entry {
        std::string name;
        CByteRange range;
        bool operator==(const Entry&) const = default;
    };

    // Lays name over range; an empty range adds nothing.
    void AddAttribute(const std::string& name, CByteRange range);
    // Removes every range of name.
    void RemoveAttribute(const std::string& name);
    // The names laid over any byte of range.
    std::set<std::string> AttributesInRange(CByteRange range) const;
    std::vector<CByteRange> RangesOfAttribute(const std::string& name) const;
    const std::vector<Entry>& Entries() const { return iEntries; }
    bool IsEmpty() const { return iEntries.empty(); }

    // The bytes of range were replaced by replacementLength new bytes.
    void ByteRangeReplaced(CByteRange range, uint64_t replacementLength);
    // The attributes over range, clipped to it, relative to its start.
    CByteRangeAttributeArray SubAttributes(CByteRange range) const;
    // Adds the attributes of source over range, moved so that range starts at
    // baseOffset; a validator, when given, picks the names that are taken.
    void TransferAttributes(const CByteRangeAttributeArray& source, CByteRange range, uint64_t baseOffset,
                            const std::function<bool(const std::string&)>& validator = nullptr);

    // Bookmarks: the attribute "bookmark N" for the bookmark number N (1 and up).
    static std::string BookmarkAttribute(uint64_t number);
    // The number of a bookmark attribute; CByteRange::kNotFound for other names.
    static uint64_t BookmarkFromAttribute(const std::string& name);
    std::set<uint64_t> BookmarksInRange(CByteRange range) const;
    // The range of a bookmark, CByteRange::NotFound() when there is none.
    CByteRange RangeOfBookmark(uint64_t number) const;
    // Moves a bookmark to range; CByteRange::NotFound() removes it.
    void SetRangeOfBookmark(uint64_t number, CByteRange range);

private:
    std::vector<Entry> iEntries;
};
