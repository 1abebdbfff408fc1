/*
 * Implements a sequence of slices as a treap: nodes are ordered by position in the bytes, and a
 * parent's priority is not lower than its children's, which keeps the depth small on average. Join
 * and Split do not change nodes; they build new ones along the path they walk and share the other
 * subtrees, so trees held elsewhere stay valid. Make sets the totals of each new node, from which
 * offsets are found on the way down.
 */
#include "CPieceTree.h"
#include <atomic>

namespace CPieceTree {
namespace {

// Priorities from a mixed counter: well spread, and safe on any thread.
uint64_t NextPriority()
{
    static std::atomic<uint64_t> counter{0x9E3779B97F4A7C15ull};
    // Relaxed order is enough: threads need different counter values, not an order among other
    // memory accesses.
    uint64_t z = counter.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

CPieceRef Make(CSliceRef slice, CPieceRef left, CPieceRef right, uint64_t priority)
{
    auto node = std::make_shared<CPieceNode>();
    // The totals have to be taken before slice, left and right are moved from below.
    node->bytes = Bytes(left) + slice->Length() + Bytes(right);
    node->slices = Slices(left) + 1 + Slices(right);
    node->slice = std::move(slice);
    node->left = std::move(left);
    node->right = std::move(right);
    node->priority = priority;
    return node;
}

} // namespace

CPieceRef Leaf(CSliceRef slice)
{
    // An empty slice gets no node; null stands for the empty tree.
    if (!slice || slice->Length() == 0) return nullptr;
    return Make(std::move(slice), nullptr, nullptr, NextPriority());
}

CPieceRef Join(const CPieceRef& a, const CPieceRef& b)
{
    if (!a) return b;
    if (!b) return a;
    // All of a's bytes come before b's. The root with the higher priority stays on top, and the
    // other tree is joined into the side that faces it; on a tie b goes on top.
    if (a->priority > b->priority) return Make(a->slice, a->left, Join(a->right, b), a->priority);
    return Make(b->slice, Join(a, b->left), b->right, b->priority);
}

std::pair<CPieceRef, CPieceRef> Split(const CPieceRef& node, uint64_t offset)
{
    if (!node) return {nullptr, nullptr};
    // Cuts at or beyond either end hand back the same tree without copying a node.
    if (offset == 0) return {nullptr, node};
    if (offset >= node->bytes) return {node, nullptr};
    uint64_t start = Bytes(node->left);
    uint64_t length = node->slice->Length();
    // With 10 bytes on the left and a slice of 5, offset 10 goes left, 15 goes right as 0, and 12
    // cuts the slice into {0, 2} and {2, 3}.
    if (offset <= start) {
        auto [a, b] = Split(node->left, offset);
        return {a, Make(node->slice, b, node->right, node->priority)};
    }
    if (offset >= start + length) {
        auto [a, b] = Split(node->right, offset - start - length);
        return {Make(node->slice, node->left, a, node->priority), b};
    }
    // The cut falls inside this node's slice: each half keeps one side.
    uint64_t cut = offset - start;
    CSliceRef head = node->slice->Subslice({0, cut});
    CSliceRef tail = node->slice->Subslice({cut, length - cut});
    // Both halves keep the old priority, which their remaining child already respected.
    return {Make(head, node->left, nullptr, node->priority),
            Make(tail, nullptr, node->right, node->priority)};
}

CSliceRef First(const CPieceRef& node)
{
    const CPieceNode* at = node.get();
    if (at == nullptr) return nullptr;
    while (at->left)
        at = at->left.get();
    return at->slice;
}

CSliceRef Last(const CPieceRef& node)
{
    const CPieceNode* at = node.get();
    if (at == nullptr) return nullptr;
    while (at->right)
        at = at->right.get();
    return at->slice;
}

bool Visit(const CPieceRef& node, uint64_t base, CByteRange range,
           const std::function<bool(const CSliceRef&, uint64_t)>& fn)
{
    // An empty range counts as a completed visit, so the answer is true without a call of fn.
    if (!node || range.length == 0) return true;
    uint64_t start = base + Bytes(node->left);
    uint64_t end = start + node->slice->Length();
    // Left, own slice, right: fn sees the slices in byte order, and its first false ends the walk.
    // The range is passed on unclipped, so fn must cut it to the slice itself. For {12, 6} with 10
    // bytes on the left and a slice of 5, the left is skipped, fn gets start 10, and the right is
    // visited with base 15.
    if (range.location < start && !Visit(node->left, base, range, fn)) return false;
    if (range.location < end && range.End() > start && !fn(node->slice, start)) return false;
    if (range.End() > end) return Visit(node->right, end, range, fn);
    return true;
}

} // namespace CPieceTree
