#pragma once
// A list of object addresses. One process-wide instance records the port
// owners that are alive; it is changed on the main thread and may be read
// from any thread.
#include <mutex>

class CInfoObjectList {
public:
    CInfoObjectList() = default;
    virtual ~CInfoObjectList();
    CInfoObjectList(const CInfoObjectList&) = delete;
    CInfoObjectList& operator=(const CInfoObjectList&) = delete;

    // Appends address (null is ignored).
    void Add(const void* address);
    // Unlinks the first node holding address; true when found.
    bool Remove(const void* address);
    bool Contains(const void* address) const;
    void RemoveAll();

    // The list of live port owners.
    static CInfoObjectList& LiveObjects();

private:
    struct SNode {
        const void* address;
        SNode* next;
    };

    mutable std::mutex iLock;
    SNode* iFirst = nullptr;
    SNode* iLast = nullptr;
};

// Removes a non-null owner from the list of live owners when it is there.
void RemoveLiveObject(const void* owner);
