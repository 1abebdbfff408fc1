/*
 * Computes two checksums byte by byte, each with a lookup table that replaces eight single-bit
 * steps. The 16-bit one shifts left and the 32-bit one right, so they index their tables by the
 * top and the lowest byte of the running value.
 */
#include "CCrc16.h"

#include <array>

namespace {

using Table16 = std::array<uint16_t, 256>;
using Table32 = std::array<uint32_t, 256>;

const Table16& Crc16Table()
{
    // Built on first use; thread-safe by the rules of function statics.
    static const Table16 table = [] {
        Table16 t{};
        for (uint32_t i = 0; i < 256; ++i) {
            // The index starts in the high byte: for 1, seven shifts reach 0x8000 and the eighth
            // leaves 0x1021.
            uint16_t crc = static_cast<uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                     : static_cast<uint16_t>(crc << 1);
            t[i] = crc;
        }
        return t;
    }();
    return table;
}

const Table32& Crc32Table()
{
    static const Table32 table = [] {
        Table32 t{};
        for (uint32_t i = 0; i < 256; ++i) {
            // Mirrored: entry 128 reaches 1 after seven shifts and becomes 0xEDB88320.
            uint32_t crc = i;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
            t[i] = crc;
        }
        return t;
    }();
    return table;
}

} // namespace

CCrc16::CCrc16(uint16_t start) : iValue(start)
{
    Crc16Table();
}

void CCrc16::Update(uint8_t byte)
{
    iValue = static_cast<uint16_t>((iValue << 8) ^ Crc16Table()[(byte ^ (iValue >> 8)) & 0xFF]);
}

CCrc32::CCrc32(uint32_t start) : iValue(start)
{
    Crc32Table();
}

void CCrc32::Update(uint8_t byte)
{
    iValue = (iValue >> 8) ^ Crc32Table()[(byte ^ iValue) & 0xFF];
}
