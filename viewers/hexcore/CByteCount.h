#pragma once
// Byte counts typed by the user: a C-style unsigned integer (decimal, 0x hex,
// leading-zero octal) with an optional minus sign before it and an optional
// unit after it: k, m, g, t, p, e (powers of 1000) or ki, mi, ... (powers of
// 1024), each optionally followed by b, in any case ("4 KiB", "-2 mb").
#include <cstdint>
#include <string_view>

// True for a valid count; value and negative are written only then.
bool ParseByteCount(std::string_view text, uint64_t* value, bool* negative = nullptr);
