#pragma once
// CFileInfoList: the owning list of directory entries in which listings,
// selections and command parameters travel, with a read cursor that makes a
// front-to-back walk by index cheap.
#include <cstdint>
#include <memory>

#include "FileInfoClass.h"
#include "foundation/PString.h"
#include "UTCDateTime.h"

// One node of the list: the owned entry and the next node.
struct SFileInfo {
    FileInfoClass* iEntry = nullptr;
    SFileInfo* iNext = nullptr;
};

class CFileInfoList {
public:
    CFileInfoList() = default;
    // Deep copies of every entry, in order; the cursor is reset.
    CFileInfoList(const CFileInfoList& other);
    CFileInfoList& operator=(const CFileInfoList& other);
    // Take over every node of other, cursor included; other is left empty.
    CFileInfoList(CFileInfoList&& other) noexcept;
    CFileInfoList& operator=(CFileInfoList&& other) noexcept;
    virtual ~CFileInfoList();

    // Deletes every entry and node; all fields zero.
    void RemoveAll();
    // Appends; the list owns entry from then on. False (nothing changes) for
    // null. On an empty list, or when the cursor has run past the end, the
    // cursor moves to the new node.
    bool Add(std::unique_ptr<FileInfoClass> entry);
    // The same, adopting a raw entry.
    bool Add(FileInfoClass* entry) { return Add(std::unique_ptr<FileInfoClass>(entry)); }
    // Inserts before the first node; the cursor is reset to it. False for null.
    bool AddFirst(std::unique_ptr<FileInfoClass> entry);
    bool AddFirst(FileInfoClass* entry) { return AddFirst(std::unique_ptr<FileInfoClass>(entry)); }
    // Moves the entries for which take(entry) is true, in order and node and
    // all, to the end of target; both cursors are reset.
    template <class Take> void MoveEntriesTo(CFileInfoList& target, Take take);
    // Unlinks and deletes, in one pass, the entries for which
    // gone(entry, position) is true (position counts from 0 in the list as it
    // was); the cursor is reset.
    template <class Gone> void RemoveIf(Gone gone);
    // Unlinks and deletes the node holding this very entry; true when found.
    // The cursor is reset in either case.
    bool Remove(FileInfoClass* entry);
    // Unlinks and deletes the first entry; the cursor is reset. An empty list
    // is left alone.
    void RemoveFirst();

    // Reads the entry at the 0-based position *index into *entry (null when
    // there is none) and always increments *index; false when there is no
    // entry there. Reading positions in order from 0 (or from the cursor's
    // position) costs constant time per call.
    bool GetNext(FileInfoClass** entry, int32_t* index);

    int32_t GetCount() const { return iCount; }
    bool IsEmpty() const { return iList == nullptr; }
    // True when an entry exists at the 0-based index n.
    bool HasIndex(int32_t n) const { return n >= 0 && n < iCount; }

    // First entry whose iName equals name byte for byte (null and the empty
    // text are equal); null when none.
    FileInfoClass* FindByName(const char* name) const;
    FileInfoClass* FindByName(const XString& name) const { return FindByName(name.Value); }
    // First entry whose iFileNumber equals n; null when none.
    FileInfoClass* FindByFileNumber(uint64_t n) const;
    // First entry whose display name equals the string exactly; entries
    // without a display name never match.
    FileInfoClass* FindByCName(const PStringRef& displayName) const;

    // When the first entry is "..", its time is set from the date fields.
    void SetParentEntryTime(const SListingDate& dateFields);

    SFileInfo* iList = nullptr;   // first node
    SFileInfo* iLast = nullptr;   // last node, null for an empty list
    SFileInfo* iGetPtr = nullptr; // cursor node; null past the end
    int32_t iCount = 0;           // number of entries
    int32_t iGetIndex = 0;        // position of the cursor node

private:
    void ResetCursor()
    {
        iGetPtr = iList;
        iGetIndex = 0;
    }
};

template <class Take> void CFileInfoList::MoveEntriesTo(CFileInfoList& target, Take take)
{
    SFileInfo** link = &iList;
    SFileInfo* last = nullptr;
    while (SFileInfo* node = *link) {
        if (!take(node->iEntry)) {
            last = node;
            link = &node->iNext;
            continue;
        }
        *link = node->iNext;
        --iCount;
        node->iNext = nullptr;
        if (target.iLast)
            target.iLast->iNext = node;
        else
            target.iList = node;
        target.iLast = node;
        ++target.iCount;
    }
    iLast = last;
    ResetCursor();
    target.ResetCursor();
}

template <class Gone> void CFileInfoList::RemoveIf(Gone gone)
{
    SFileInfo** link = &iList;
    SFileInfo* last = nullptr;
    for (size_t position = 0; SFileInfo* node = *link; ++position) {
        if (!gone(static_cast<const FileInfoClass*>(node->iEntry), position)) {
            last = node;
            link = &node->iNext;
            continue;
        }
        *link = node->iNext;
        delete node->iEntry;
        delete node;
        --iCount;
    }
    iLast = last;
    ResetCursor();
}
