/*
 * Builds reads and edits of a byte sequence from splits and joins of a shared piece tree whose
 * nodes are const. An edit passes CanEdit, then Replace swaps in a new root, and then the
 * attributes are told the same range and its new length, so that both keep describing the same
 * offsets. CopyBytes, SubArray and ForEachSlice load the root once and work on that tree to the
 * end, even if another root is stored meanwhile.
 */
#include "CByteArray.h"
#include "CFileReference.h"
#include "CMemorySlice.h"
#include "CPieceTree.h"
#include <cstdio>
#include <cstring>

CByteArray::CByteArray() = default;

CByteArray::CByteArray(CSliceRef slice) : iRoot(CPieceTree::Leaf(std::move(slice))) {}

CByteArray::CByteArray(NodeRef root) : iRoot(std::move(root)) {}

// The change lock is not copied: the new array starts at 0 and can be edited even when other is
// locked.
CByteArray::CByteArray(const CByteArray& other) : iRoot(other.Root()), iAttributes(other.iAttributes) {}

CByteArray& CByteArray::operator=(const CByteArray& other)
{
    if (this != &other) {
        iRoot.store(other.Root());
        iAttributes = other.iAttributes;
    }
    return *this;
}

CByteArray::~CByteArray() = default;

uint64_t CByteArray::Length() const
{
    return CPieceTree::Bytes(Root());
}

uint64_t CByteArray::SliceCount() const
{
    return CPieceTree::Slices(Root());
}

bool CByteArray::CopyBytes(uint8_t* dst, CByteRange range, std::vector<CByteRange>* unreadable) const
{
    NodeRef root = Root();
    if (!range.FitsIn(CPieceTree::Bytes(root))) return false;
    CPieceTree::Visit(root, 0, range, [&](const CSliceRef& slice, uint64_t start) {
        // For a range of 5+10 and a slice of 4 bytes starting at 8, part is 8+4: it goes to dst +
        // 3 and is read from offset 0 of the slice.
        CByteRange part = range.Intersection({start, slice->Length()});
        size_t before = unreadable != nullptr ? unreadable->size() : 0;
        slice->CopyBytes(dst + (part.location - range.location), {part.location - start, part.length},
                         unreadable);
        // The slice reports its own offsets; move them into the array, and
        // join a run that continues the previous one.
        for (size_t i = before; unreadable != nullptr && i < unreadable->size(); ++i) {
            (*unreadable)[i].location += start;
            // With 8+2 already listed, a next run of 10+4 starts where that one ends, so the two
            // become 8+6.
            if (i > 0 && (*unreadable)[i - 1].End() == (*unreadable)[i].location) {
                (*unreadable)[i - 1].length += (*unreadable)[i].length;
                unreadable->erase(unreadable->begin() + long(i));
                // The erase moved the next entry into slot i, so i steps back for the loop to look
                // at it. It cannot wrap, as i is above 0 here.
                --i;
            }
        }
        return true;
    });
    return true;
}

std::vector<uint8_t> CByteArray::BytesInRange(CByteRange range, std::vector<CByteRange>* unreadable) const
{
    // Checked before the buffer is allocated, so an oversized range costs no memory. The empty
    // result looks the same as that of an empty range.
    if (!range.FitsIn(Length())) return {};
    std::vector<uint8_t> bytes(size_t(range.length));
    CopyBytes(bytes.data(), range, unreadable);
    return bytes;
}

// A raised lock refuses silently; a range that does not fit is also reported on stderr.
bool CByteArray::CanEdit(CByteRange range) const
{
    if (ChangesLocked()) return false;
    if (!range.FitsIn(Length())) {
        std::fprintf(stderr, "CByteArray: range %llu+%llu outside %llu bytes refused\n",
                     (unsigned long long)range.location, (unsigned long long)range.length,
                     (unsigned long long)Length());
        return false;
    }
    return true;
}

// Cuts the tree into head, the replaced bytes and tail, drops the middle and joins inserted in its
// place. Callers have already checked range and update the attributes themselves.
void CByteArray::Replace(CByteRange range, NodeRef inserted, bool coalesce)
{
    auto [head, rest] = CPieceTree::Split(Root(), range.location);
    NodeRef tail = CPieceTree::Split(rest, range.length).second;
    if (coalesce && CPieceTree::Slices(inserted) == 1) {
        // Merge small memory neighbours into the new bytes.
        CSliceRef middle = CPieceTree::First(inserted);
        CSliceRef before = CPieceTree::Last(head);
        CSliceRef after = CPieceTree::First(tail);
        uint64_t total = middle->Length();
        // Only slices held in memory are merged; a file slice has no MemoryBytes and stays a
        // reference. With 100 new bytes, a neighbour of 4000 would make 4100, above 4096, and is
        // left alone.
        bool takeBefore = before && before->MemoryBytes() && total + before->Length() <= kCoalesceLimit;
        if (takeBefore) total += before->Length();
        // total already includes a merged before, so all three together stay within the limit.
        bool takeAfter = after && after->MemoryBytes() && total + after->Length() <= kCoalesceLimit;
        if (takeAfter) total += after->Length();
        if (takeBefore || takeAfter) {
            std::vector<uint8_t> bytes;
            bytes.reserve(size_t(total));
            auto append = [&bytes](const CSliceRef& slice) {
                bytes.insert(bytes.end(), slice->MemoryBytes(), slice->MemoryBytes() + slice->Length());
            };
            if (takeBefore) {
                append(before);
                // The merged slice must leave head, or its bytes would appear twice: a head of 30
                // bytes ending in a slice of 10 is cut at 20.
                head = CPieceTree::Split(head, CPieceTree::Bytes(head) - before->Length()).first;
            }
            append(middle);
            if (takeAfter) {
                append(after);
                tail = CPieceTree::Split(tail, after->Length()).second;
            }
            inserted = CPieceTree::Leaf(std::make_shared<const CMemorySlice>(std::move(bytes)));
        }
    }
    // The old nodes are not modified, so copies that share them keep their bytes.
    iRoot.store(CPieceTree::Join(CPieceTree::Join(head, inserted), tail));
}

bool CByteArray::InsertByteSlice(CSliceRef slice, CByteRange range)
{
    if (!CanEdit(range)) return false;
    // Length and kind are read here because the slice is moved away in the Replace call.
    uint64_t length = slice ? slice->Length() : 0;
    bool small = slice && slice->MemoryBytes() != nullptr && length <= kCoalesceLimit;
    Replace(range, CPieceTree::Leaf(std::move(slice)), small);
    iAttributes.ByteRangeReplaced(range, length);
    return true;
}

bool CByteArray::InsertBytes(const uint8_t* bytes, size_t length, CByteRange range)
{
    if (!CanEdit(range)) return false;
    // Inserting nothing is a plain deletion, which keeps an empty slice out of the tree.
    if (length == 0) return DeleteBytes(range);
    return InsertByteSlice(std::make_shared<const CMemorySlice>(bytes, length), range);
}

bool CByteArray::InsertByteArray(const CByteArray& array, CByteRange range)
{
    if (!CanEdit(range)) return false;
    // Taken first: array may be this array itself.
    NodeRef inserted = array.Root();
    // A copy, because ByteRangeReplaced below changes iAttributes, which are the source's own when
    // an array is inserted into itself.
    CByteRangeAttributeArray attributes = array.iAttributes;
    uint64_t length = CPieceTree::Bytes(inserted);
    Replace(range, inserted,
            CPieceTree::Slices(inserted) == 1 && length <= kCoalesceLimit &&
                CPieceTree::First(inserted)->MemoryBytes() != nullptr);
    iAttributes.ByteRangeReplaced(range, length);
    // Comes after ByteRangeReplaced, which adjusts the existing attributes to the new length; the
    // inserted ones then go in at range.location.
    iAttributes.TransferAttributes(attributes, {0, length}, range.location);
    return true;
}

bool CByteArray::DeleteBytes(CByteRange range)
{
    if (!CanEdit(range)) return false;
    Replace(range, nullptr, false);
    iAttributes.ByteRangeReplaced(range, 0);
    return true;
}

CByteArray CByteArray::SubArray(CByteRange range) const
{
    NodeRef root = Root();
    if (!range.FitsIn(CPieceTree::Bytes(root))) return CByteArray();
    NodeRef rest = CPieceTree::Split(root, range.location).second;
    CByteArray part(CPieceTree::Split(rest, range.length).first);
    part.iAttributes = iAttributes.SubAttributes(range);
    return part;
}

void CByteArray::ForEachSlice(const std::function<bool(const CByteSlice&, uint64_t)>& fn) const
{
    NodeRef root = Root();
    CPieceTree::Visit(root, 0, {0, CPieceTree::Bytes(root)},
                      [&fn](const CSliceRef& slice, uint64_t start) { return fn(*slice, start); });
}

void CByteArray::DecrementChangeLock()
{
    // fetch_sub returns the count before the subtraction: from 0 it leaves -1, which the next line
    // puts back to 0.
    if (iChangeLock.fetch_sub(1) <= 0) {
        ++iChangeLock;
        std::fprintf(stderr, "CByteArray: change lock lowered below 0 refused\n");
    }
}

std::string CByteArray::Description() const
{
    std::string text =
        "CByteArray of " + std::to_string(Length()) + " bytes in " + std::to_string(SliceCount()) + " slices";
    ForEachSlice([&text](const CByteSlice& slice, uint64_t offset) {
        text += "\n  " + std::to_string(offset) + "+" + std::to_string(slice.Length()) + ": ";
        if (const std::shared_ptr<CFileReference>* file = slice.SourceFile())
            text += (*file)->Path() + " at " + std::to_string(slice.SourceOffset());
        else
            text += slice.MemoryBytes() != nullptr ? "memory" : "generated";
        return true;
    });
    return text;
}
