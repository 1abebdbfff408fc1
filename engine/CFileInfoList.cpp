/*
 * Keeps directory entries in a singly linked chain that owns both the nodes and the entries.
 * Entries come in through Add or AddFirst and are freed by Remove, RemoveFirst and RemoveAll.
 * GetNext reads through a cursor, iGetPtr with its position iGetIndex, and methods that free nodes
 * or shift positions put it back at the front so that it never refers to a freed node.
 */
#include "CFileInfoList.h"

CFileInfoList::CFileInfoList(const CFileInfoList& other)
{
    *this = other;
}

CFileInfoList& CFileInfoList::operator=(const CFileInfoList& other)
{
    // Without this check RemoveAll would free the very nodes about to be copied.
    if (this == &other) return *this;
    RemoveAll();
    for (SFileInfo* node = other.iList; node; node = node->iNext)
        Add(std::make_unique<FileInfoClass>(*node->iEntry));
    ResetCursor();
    return *this;
}

CFileInfoList::CFileInfoList(CFileInfoList&& other) noexcept
{
    *this = std::move(other);
}

CFileInfoList& CFileInfoList::operator=(CFileInfoList&& other) noexcept
{
    if (this == &other) return *this;
    RemoveAll();
    iList = other.iList;
    iLast = other.iLast;
    iGetPtr = other.iGetPtr;
    iCount = other.iCount;
    iGetIndex = other.iGetIndex;
    // If other kept these pointers, both lists would free the same nodes.
    other.iList = other.iLast = other.iGetPtr = nullptr;
    other.iCount = other.iGetIndex = 0;
    return *this;
}

CFileInfoList::~CFileInfoList()
{
    RemoveAll();
}

void CFileInfoList::RemoveAll()
{
    SFileInfo* node = iList;
    while (node) {
        SFileInfo* next = node->iNext;
        delete node->iEntry;
        delete node;
        node = next;
    }
    iList = nullptr;
    iLast = nullptr;
    iGetPtr = nullptr;
    iCount = 0;
    iGetIndex = 0;
}

bool CFileInfoList::Add(std::unique_ptr<FileInfoClass> entry)
{
    if (entry == nullptr) return false;
    // The node is allocated before release(), so if new throws, the unique_ptr still frees the
    // entry.
    SFileInfo* node = new SFileInfo;
    node->iEntry = entry.release();
    if (iLast)
        iLast->iNext = node;
    else
        iList = node;
    iLast = node;
    if (iCount == 0) {
        iGetPtr = node;
        iGetIndex = 0;
    } else if (iGetPtr == nullptr) {
        // The cursor had run past the end; iGetIndex already names this position.
        iGetPtr = node;
    }
    ++iCount;
    return true;
}

bool CFileInfoList::AddFirst(std::unique_ptr<FileInfoClass> entry)
{
    if (entry == nullptr) return false;
    SFileInfo* node = new SFileInfo;
    node->iEntry = entry.release();
    node->iNext = iList;
    iList = node;
    if (iLast == nullptr) iLast = node;
    ++iCount;
    // Existing entries have moved up one position, so the old cursor index would no longer fit its
    // node.
    ResetCursor();
    return true;
}

bool CFileInfoList::Remove(FileInfoClass* entry)
{
    bool found = false;
    SFileInfo* previous = nullptr;
    for (SFileInfo* node = iList; node; previous = node, node = node->iNext) {
        if (node->iEntry != entry) continue;
        if (previous)
            previous->iNext = node->iNext;
        else
            iList = node->iNext;
        // When the last node goes, its predecessor becomes the tail; for a sole node that is null,
        // which Add takes as an empty list.
        if (iLast == node) iLast = previous;
        delete node->iEntry;
        delete node;
        --iCount;
        found = true;
        break;
    }
    ResetCursor();
    return found;
}

void CFileInfoList::RemoveFirst()
{
    if (iList == nullptr) return;
    SFileInfo* node = iList;
    iList = node->iNext;
    if (iLast == node) iLast = nullptr;
    delete node->iEntry;
    delete node;
    --iCount;
    ResetCursor();
}

bool CFileInfoList::GetNext(FileInfoClass** entry, int32_t* index)
{
    int32_t wanted = *index;
    ++*index;
    FileInfoClass* found = nullptr;

    if (wanted == iGetIndex) {
        // Past the end iGetIndex stays put, so it still names the position that the next Add will
        // fill.
        if (iGetPtr) {
            found = iGetPtr->iEntry;
            iGetPtr = iGetPtr->iNext;
            ++iGetIndex;
        }
    } else if (wanted == iGetIndex + 1) {
        // An index one ahead of the cursor, such as 1 after a reset, moves the cursor onto the
        // node read, not past it. The following call with 2 lands here again, so such a walk stays
        // cheap too.
        if (iGetPtr) {
            iGetPtr = iGetPtr->iNext;
            ++iGetIndex;
            if (iGetPtr) found = iGetPtr->iEntry;
        }
    } else if (wanted >= 0) {
        // A jump to another position counts from the front and leaves the cursor alone, so it does
        // not disturb a sequential walk.
        SFileInfo* node = iList;
        for (int32_t i = 0; node && i < wanted; ++i)
            node = node->iNext;
        if (node) found = node->iEntry;
    }

    if (entry) *entry = found;
    return found != nullptr;
}

FileInfoClass* CFileInfoList::FindByName(const char* name) const
{
    for (SFileInfo* node = iList; node; node = node->iNext)
        if (node->iEntry->iName == name) return node->iEntry;
    return nullptr;
}

FileInfoClass* CFileInfoList::FindByFileNumber(uint64_t n) const
{
    for (SFileInfo* node = iList; node; node = node->iNext)
        if (node->iEntry->iFileNumber == n) return node->iEntry;
    return nullptr;
}

FileInfoClass* CFileInfoList::FindByCName(const PStringRef& displayName) const
{
    if (!displayName) return nullptr;
    for (SFileInfo* node = iList; node; node = node->iNext)
        if (node->iEntry->DisplayNameEquals(displayName)) return node->iEntry;
    return nullptr;
}

void CFileInfoList::SetParentEntryTime(const SListingDate& dateFields)
{
    if (iList && iList->iEntry->iName == "..") iList->iEntry->SetTimeFromFields(dateFields);
}
