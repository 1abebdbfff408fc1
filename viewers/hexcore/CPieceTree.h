#pragma once
// CPieceTree: the byte array's tree of slices, a treap whose nodes never
// change once made (edits copy the path they touch), so that copies share
// it and readers on other threads see a consistent tree. Each node counts
// the bytes and slices below it.
#include "CByteSlice.h"
#include <functional>
#include <utility>

struct CPieceNode;
using CPieceRef = std::shared_ptr<const CPieceNode>;

struct CPieceNode {
    CSliceRef slice;
    CPieceRef left;
    CPieceRef right;
    uint64_t priority = 0;
    uint64_t bytes = 0;  // in this subtree
    uint64_t slices = 0; // in this subtree
};

namespace CPieceTree {

inline uint64_t Bytes(const CPieceRef& node)
{
    return node ? node->bytes : 0;
}
inline uint64_t Slices(const CPieceRef& node)
{
    return node ? node->slices : 0;
}

// A tree of one slice (nullptr for an empty slice).
CPieceRef Leaf(CSliceRef slice);
// The bytes of a then those of b.
CPieceRef Join(const CPieceRef& a, const CPieceRef& b);
// The first offset bytes and the rest; a slice across offset is cut in two.
std::pair<CPieceRef, CPieceRef> Split(const CPieceRef& node, uint64_t offset);
// The first and the last slice (nullptr for an empty tree).
CSliceRef First(const CPieceRef& node);
CSliceRef Last(const CPieceRef& node);
// Calls fn for each slice that overlaps range, in order, with the slice's
// offset in the tree; fn answers false to stop. Answers false when stopped.
bool Visit(const CPieceRef& node, uint64_t base, CByteRange range,
           const std::function<bool(const CSliceRef&, uint64_t)>& fn);

} // namespace CPieceTree
