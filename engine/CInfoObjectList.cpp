/*
 * Keeps a mutex-guarded chain of addresses that are compared but never dereferenced, so asking
 * about an object already destroyed is harmless. LiveObjects gives the shared instance, which
 * CPortComm consults while it waits for an answer.
 */
#include "CInfoObjectList.h"

CInfoObjectList::~CInfoObjectList()
{
    RemoveAll();
}

void CInfoObjectList::Add(const void* address)
{
    if (address == nullptr) return;
    std::lock_guard<std::mutex> guard(iLock);
    // Duplicates are not filtered: an address added twice is still contained after one Remove.
    auto* node = new SNode{address, nullptr};
    if (iLast != nullptr)
        iLast->next = node;
    else
        iFirst = node;
    iLast = node;
}

bool CInfoObjectList::Remove(const void* address)
{
    std::lock_guard<std::mutex> guard(iLock);
    SNode* previous = nullptr;
    for (SNode* node = iFirst; node != nullptr; previous = node, node = node->next) {
        if (node->address != address) continue;
        if (previous != nullptr)
            previous->next = node->next;
        else
            iFirst = node->next;
        if (iLast == node) iLast = previous;
        delete node;
        return true;
    }
    return false;
}

bool CInfoObjectList::Contains(const void* address) const
{
    std::lock_guard<std::mutex> guard(iLock);
    for (SNode* node = iFirst; node != nullptr; node = node->next) {
        if (node->address == address) return true;
    }
    return false;
}

void CInfoObjectList::RemoveAll()
{
    // The mutex is not recursive, so no method here may call another while holding it.
    std::lock_guard<std::mutex> guard(iLock);
    SNode* node = iFirst;
    while (node != nullptr) {
        SNode* next = node->next;
        delete node;
        node = next;
    }
    iFirst = iLast = nullptr;
}

CInfoObjectList& CInfoObjectList::LiveObjects()
{
    // Built on the first call; the language makes that initialization thread-safe.
    static CInfoObjectList live;
    return live;
}

void RemoveLiveObject(const void* owner)
{
    if (owner != nullptr) CInfoObjectList::LiveObjects().Remove(owner);
}
