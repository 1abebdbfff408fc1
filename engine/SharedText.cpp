/*
 * Keeps a text and its reference count in one heap block that copies share. Constructors get their
 * block from BlockFor, copies go through Retain, and Release frees the block with the last
 * reference. A count of 0 marks the two lasting blocks, which Retain and Release leave alone.
 */
#include "SharedText.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "XString.h"

SharedText::Block* SharedText::Make(const char* s, size_t length)
{
    void* memory = std::malloc(offsetof(Block, text) + length + 1);
    if (!memory) throw std::bad_alloc();
    // The count starts at 1 for the caller, so the constructors take the block over without
    // Retain.
    Block* block = new (memory) Block{{1}, static_cast<uint32_t>(length), {0}};
    if (length) std::memcpy(block->text, s, length);
    block->text[length] = 0;
    return block;
}

SharedText::Block* SharedText::BlockFor(const char* s, size_t length)
{
    // Tested first, since an empty view may carry a null pointer.
    if (length == 0) return Empty().iBlock;
    if (length == 1 && s[0] == ' ') return Space().iBlock;
    return Make(s, length);
}

SharedText::SharedText(const char* s) : iBlock(s ? BlockFor(s, std::strlen(s)) : nullptr) {}

SharedText::SharedText(std::string_view s) : iBlock(BlockFor(s.data(), s.size())) {}

SharedText::SharedText(const XString& s) : SharedText(static_cast<const char*>(s.Value)) {}

SharedText::SharedText(const SharedText& other) noexcept : iBlock(other.iBlock)
{
    Retain();
}

SharedText& SharedText::operator=(const SharedText& other) noexcept
{
    // Holders of the same block, self-assignment included, need no change of the count.
    if (iBlock != other.iBlock) {
        other.Retain();
        Release();
        iBlock = other.iBlock;
    }
    return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept
{
    if (this != &other) {
        Release();
        iBlock = other.iBlock;
        other.iBlock = nullptr;
    }
    return *this;
}

bool SharedText::operator==(const char* s) const
{
    return View() == std::string_view(s ? s : "");
}

// A live block of its own always holds at least the caller's reference, so
// its count is never 0 here; the static blocks' count stays 0.
void SharedText::Retain() const noexcept
{
    if (iBlock && iBlock->refs.load(std::memory_order_relaxed) != 0)
        iBlock->refs.fetch_add(1, std::memory_order_relaxed);
}

void SharedText::Release() noexcept
{
    if (!iBlock || iBlock->refs.load(std::memory_order_relaxed) == 0) return;
    // fetch_sub returns the old count, so 1 means the last reference. The acquire-release order
    // makes other threads' use of the block finish before it is freed.
    if (iBlock->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        iBlock->~Block();
        std::free(iBlock);
    }
    iBlock = nullptr;
}

namespace {

// A block that lives as long as the program: its count set to 0.
template <class MakeBlock> auto Lasting(MakeBlock make)
{
    auto* block = make();
    block->refs.store(0, std::memory_order_relaxed);
    return block;
}

} // namespace

const SharedText& SharedText::Empty()
{
    // Calls Make directly, because BlockFor would come back to Empty while this static is still
    // being built.
    static const SharedText empty(Lasting([] { return Make("", 0); }));
    return empty;
}

const SharedText& SharedText::Space()
{
    static const SharedText space(Lasting([] { return Make(" ", 1); }));
    return space;
}
