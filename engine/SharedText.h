// SharedText: an immutable 8-bit text that its copies share. The bytes live
// in one heap block with a reference count (atomic: copies may be made and
// released on any thread); a copy costs no allocation. Null and the empty
// text are two states, as with XString. The empty text and " " need no block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

class XString;

class SharedText {
public:
    // Null.
    SharedText() noexcept = default;
    // A copy of the bytes; null s gives null.
    SharedText(const char* s);
    SharedText(std::string_view s);
    // A copy of the XString's text; its null stays null.
    SharedText(const XString& s);
    SharedText(const SharedText& other) noexcept;
    SharedText(SharedText&& other) noexcept : iBlock(other.iBlock) { other.iBlock = nullptr; }
    ~SharedText() { Release(); }

    SharedText& operator=(const SharedText& other) noexcept;
    SharedText& operator=(SharedText&& other) noexcept;
    SharedText& operator=(const char* s) { return *this = SharedText(s); }

    // The text, NUL-terminated, or null.
    const char* Get() const { return iBlock ? iBlock->text : nullptr; }
    // Byte count (0 for null).
    int GetLength() const { return iBlock ? static_cast<int>(iBlock->length) : 0; }
    std::string_view View() const
    {
        return iBlock ? std::string_view(iBlock->text, iBlock->length) : std::string_view();
    }
    bool IsNull() const { return iBlock == nullptr; }

    // Null and the empty text are equal to each other; otherwise byte-wise.
    bool operator==(const char* s) const;
    bool operator!=(const char* s) const { return !(*this == s); }
    bool operator==(const SharedText& other) const { return View() == other.View(); }

    // True when both hold the very same block (or both are null).
    bool SharesWith(const SharedText& other) const { return iBlock == other.iBlock; }

    // The empty text and " ", without a block of their own.
    static const SharedText& Empty();
    static const SharedText& Space();

private:
    struct Block {
        std::atomic<uint32_t> refs; // 0 for the static blocks, which are never freed
        uint32_t length;
        char text[1];
    };
    explicit SharedText(Block* block) noexcept : iBlock(block) {}
    static Block* Make(const char* s, size_t length);
    // The lasting block for the empty text and " ", else a new one.
    static Block* BlockFor(const char* s, size_t length);
    void Retain() const noexcept;
    void Release() noexcept;

    Block* iBlock = nullptr;
};
