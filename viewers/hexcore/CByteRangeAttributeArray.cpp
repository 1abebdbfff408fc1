/*
 * Keeps attributes as a flat list of name and range pairs, in the order they were added; ranges of
 * one name may repeat or overlap and are not merged. Queries scan the whole list, and an edit
 * sends both ends of every entry through MovedStart and MovedEnd, then drops the entries left
 * empty. Bookmarks have no storage of their own: their number is written into an attribute name
 * and parsed back out of it.
 */
#include "CByteRangeAttributeArray.h"
#include <algorithm>
#include <charconv>

namespace {

const char kBookmarkPrefix[] = "bookmark ";

// Where an offset goes when the bytes of range become length new bytes.
// The start of an attributed range stays before an insertion at it; its end
// does not grow over an insertion at it.
uint64_t MovedStart(uint64_t at, CByteRange range, uint64_t length)
{
    if (at < range.location) return at;
    // An insertion has End() equal to location, so a start exactly there moves past the new bytes:
    // 3 bytes inserted at 10 send a start of 10 to 13. Subtracting first cannot go below 0, as at
    // is at least End().
    if (at >= range.End()) return at - range.length + length;
    // A start inside the replaced bytes keeps its distance from their beginning, but no further
    // than the new end: with {10, 4} replaced by 2 bytes, 11 stays 11 and 13 becomes 12.
    return range.location + std::min(at - range.location, length);
}

uint64_t MovedEnd(uint64_t at, CByteRange range, uint64_t length)
{
    // Unlike in MovedStart, an offset equal to location stays put, so an entry that ends where
    // bytes are inserted does not take them in.
    if (at <= range.location) return at;
    if (at >= range.End()) return at - range.length + length;
    return range.location + std::min(at - range.location, length);
}

} // namespace

void CByteRangeAttributeArray::AddAttribute(const std::string& name, CByteRange range)
{
    if (range.length > 0) iEntries.push_back({name, range});
}

void CByteRangeAttributeArray::RemoveAttribute(const std::string& name)
{
    std::erase_if(iEntries, [&name](const Entry& entry) { return entry.name == name; });
}

std::set<std::string> CByteRangeAttributeArray::AttributesInRange(CByteRange range) const
{
    std::set<std::string> names;
    // An entry that only touches range has an overlap of length 0 and does not count; the set
    // folds several entries of one name into one.
    for (const Entry& entry : iEntries)
        if (entry.range.Intersection(range).length > 0) names.insert(entry.name);
    return names;
}

std::vector<CByteRange> CByteRangeAttributeArray::RangesOfAttribute(const std::string& name) const
{
    std::vector<CByteRange> ranges;
    for (const Entry& entry : iEntries)
        if (entry.name == name) ranges.push_back(entry.range);
    return ranges;
}

void CByteRangeAttributeArray::ByteRangeReplaced(CByteRange range, uint64_t replacementLength)
{
    for (Entry& entry : iEntries) {
        uint64_t start = MovedStart(entry.range.location, range, replacementLength);
        uint64_t end = MovedEnd(entry.range.End(), range, replacementLength);
        // An entry whose bytes are all gone collapses here: replacing {10, 4} by 1 byte moves both
        // ends of {12, 2} to 11. The comparison keeps the unsigned difference from wrapping.
        entry.range = {start, end > start ? end - start : 0};
    }
    std::erase_if(iEntries, [](const Entry& entry) { return entry.range.length == 0; });
}

CByteRangeAttributeArray CByteRangeAttributeArray::SubAttributes(CByteRange range) const
{
    CByteRangeAttributeArray part;
    part.TransferAttributes(*this, range, 0);
    return part;
}

void CByteRangeAttributeArray::TransferAttributes(const CByteRangeAttributeArray& source, CByteRange range,
                                                  uint64_t baseOffset,
                                                  const std::function<bool(const std::string&)>& validator)
{
    // The source must be a different object, since appending to the list being walked would
    // invalidate the loop.
    for (const Entry& entry : source.iEntries) {
        CByteRange overlap = entry.range.Intersection(range);
        if (overlap.length == 0 || (validator && !validator(entry.name))) continue;
        // The overlap becomes relative to range before the base is added: entry {10, 10} over
        // range {8, 6} with base 100 overlaps in {10, 4} and is stored as {102, 4}.
        iEntries.push_back({entry.name, {overlap.location - range.location + baseOffset, overlap.length}});
    }
}

std::string CByteRangeAttributeArray::BookmarkAttribute(uint64_t number)
{
    return kBookmarkPrefix + std::to_string(number);
}

uint64_t CByteRangeAttributeArray::BookmarkFromAttribute(const std::string& name)
{
    // sizeof counts the terminating zero, which is not part of the prefix.
    constexpr size_t prefix = sizeof(kBookmarkPrefix) - 1;
    if (name.size() <= prefix || name.compare(0, prefix, kBookmarkPrefix) != 0) return CByteRange::kNotFound;
    uint64_t number = 0;
    const char* end = name.data() + name.size();
    auto [at, failure] = std::from_chars(name.data() + prefix, end, number);
    // from_chars takes neither spaces nor a sign here, and at must reach the end, so "bookmark 5x"
    // is an ordinary attribute. Number 0 is refused too.
    if (failure != std::errc() || at != end || number == 0) return CByteRange::kNotFound;
    return number;
}

std::set<uint64_t> CByteRangeAttributeArray::BookmarksInRange(CByteRange range) const
{
    std::set<uint64_t> numbers;
    for (const std::string& name : AttributesInRange(range)) {
        uint64_t number = BookmarkFromAttribute(name);
        if (number != CByteRange::kNotFound) numbers.insert(number);
    }
    return numbers;
}

CByteRange CByteRangeAttributeArray::RangeOfBookmark(uint64_t number) const
{
    std::vector<CByteRange> ranges = RangesOfAttribute(BookmarkAttribute(number));
    // If several entries carry this bookmark's name, the one added first wins.
    return ranges.empty() ? CByteRange::NotFound() : ranges.front();
}

void CByteRangeAttributeArray::SetRangeOfBookmark(uint64_t number, CByteRange range)
{
    std::string name = BookmarkAttribute(number);
    // The old range goes first, so that the bookmark ends up with one range at most. An empty
    // range also removes the bookmark, because AddAttribute ignores it.
    RemoveAttribute(name);
    if (!range.IsNotFound()) AddAttribute(name, range);
}
