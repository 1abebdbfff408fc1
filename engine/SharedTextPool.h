// SharedTextPool: hands out one SharedText for each distinct text, so that the
// entries of one listing share their owner, group and permission texts. Owned
// and used by one thread (the listing's parser); the texts it hands out are
// immutable and may go to any thread. It keeps at most kMaxTexts texts of at
// most kMaxLength bytes; others are handed out as copies of their own.
#pragma once

#include <string_view>
#include <unordered_map>

#include "SharedText.h"

class SharedTextPool {
public:
    static constexpr size_t kMaxTexts = 512;
    static constexpr size_t kMaxLength = 64;

    // The pool's text equal to s (null s gives null).
    SharedText Get(const char* s);
    SharedText Get(std::string_view s);
    // Forgets every text (the entries keep theirs).
    void Clear() { iTexts.clear(); }
    size_t Size() const { return iTexts.size(); }

private:
    // Keys view the bytes of their own value's block.
    std::unordered_map<std::string_view, SharedText> iTexts;
};
