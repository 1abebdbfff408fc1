/*
 * Looks each text up by its bytes and allocates a new block only on a miss.
 */
#include "SharedTextPool.h"

SharedText SharedTextPool::Get(const char* s)
{
    if (!s) return SharedText();
    return Get(std::string_view(s));
}

SharedText SharedTextPool::Get(std::string_view s)
{
    if (s.empty() || s == " ") return SharedText(s); // no block of their own
    if (const auto found = iTexts.find(s); found != iTexts.end()) return found->second;
    SharedText text(s);
    // The key must view the stored block; the caller's bytes behind s may go away.
    if (s.size() <= kMaxLength && iTexts.size() < kMaxTexts) iTexts.emplace(text.View(), text);
    return text;
}
