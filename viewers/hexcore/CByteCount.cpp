/*
 * Reads a typed byte count strictly from left to right: spaces and a sign first, then the digits
 * through strtoull, then whatever is left as a unit whose factor multiplies the number. Each step
 * refuses text it cannot take instead of clamping or skipping it, and the outputs are stored after
 * the last check.
 */
#include "CByteCount.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool IsSpace(char c)
{
    // The character functions of the C library are undefined for negative values, which a plain
    // char above 0x7F may be, hence the cast here and below.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The factor of a unit; false for an unknown unit or one beyond 64 bits.
bool UnitFactor(std::string_view unit, uint64_t* factor)
{
    static constexpr std::array<std::string_view, 8> kDecimal = {"k", "m", "g", "t", "p", "e", "z", "y"};
    static constexpr std::array<std::string_view, 8> kBinary = {"ki", "mi", "gi", "ti",
                                                                "pi", "ei", "zi", "yi"};
    const std::pair<const std::array<std::string_view, 8>&, uint64_t> tables[] = {{kDecimal, 1000},
                                                                                  {kBinary, 1024}};
    // A name's place in its table is its power: f is multiplied once per name passed, so "m",
    // second in kDecimal, gives 1000 * 1000, and "mi" gives 1024 * 1024.
    for (const auto& [table, base] : tables) {
        uint64_t f = 1;
        bool overflow = false;
        for (std::string_view name : table) {
            // Once set, overflow stays set, because f has wrapped and later products mean nothing.
            // "e" (10^18) and "ei" (2^60) still fit; "z" and "zi" match a name but answer false.
            overflow = overflow || __builtin_mul_overflow(f, base, &f);
            if (!EqualsIgnoringCase(unit, name)) continue;
            *factor = f;
            return !overflow;
        }
    }
    return false;
}

} // namespace

bool ParseByteCount(std::string_view text, uint64_t* value, bool* negative)
{
    size_t at = 0;
    bool minus = false;
    // Spaces may stand on either side of the minus, so "- 5" passes; a second minus does not.
    for (; at < text.size() && (IsSpace(text[at]) || text[at] == '-'); ++at) {
        if (text[at] != '-') continue;
        if (minus) return false;
        minus = true;
    }
    // strtoull wants a terminated string; a minus it would accept is ours.
    const std::string rest(text.substr(at));
    // strtoull would itself skip spaces and take a sign, so "-+5" must stop here. A letter gets
    // through this test but then fails as a number without digits.
    if (rest.empty() || !std::isalnum(static_cast<unsigned char>(rest[0]))) return false;
    // strtoull reports a number beyond 64 bits only through errno, and a successful call does not
    // clear an old value.
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(rest.c_str(), &end, 0);
    if (errno != 0 || end == rest.c_str()) return false;

    // For "4 KiB" the number is 4 and the unit shrinks from " KiB" to "KiB" to "Ki", giving 4096.
    // A "b" after hex digits is a digit itself: "0x1b" is 27 with no unit.
    std::string_view unit(end, size_t(rest.c_str() + rest.size() - end));
    while (!unit.empty() && unit.front() == ' ')
        unit.remove_prefix(1);
    while (!unit.empty() && unit.back() == ' ')
        unit.remove_suffix(1);
    if (!unit.empty() && (unit.back() == 'b' || unit.back() == 'B')) unit.remove_suffix(1);
    uint64_t factor = 1;
    if (!unit.empty() && !UnitFactor(unit, &factor)) return false;
    uint64_t count = 0;
    // Number and factor can each fit while their product does not: "15 ei" passes, "16 ei" is 2^64
    // and is refused.
    if (__builtin_mul_overflow(uint64_t(number), factor, &count)) return false;
    *value = count;
    if (negative != nullptr) *negative = minus;
    return true;
}
