#pragma once
// CRC accumulators folded one byte at a time.
//
// CCrc16 uses the polynomial 0x1021, most significant bit first, without a
// final XOR: started at 0 it gives the CRC-16/XMODEM of the bytes.
// CCrc32 uses the reflected polynomial 0xEDB88320 (the standard CRC-32
// table); the caller chooses the start value and applies any final
// complement itself (start 0xFFFFFFFF and complement the result for the
// standard CRC-32).
//
// Each class builds its 256-entry table once, the first time an object is
// constructed, and keeps it for the life of the process.
#include <cstdint>

class CCrc16 {
public:
    explicit CCrc16(uint16_t start);

    void Update(uint8_t byte);
    void Reset() { iValue = 0; }
    uint16_t GetValue() const { return iValue; }
    void SetValue(uint16_t v) { iValue = v; }

private:
    uint16_t iValue;
};

class CCrc32 {
public:
    explicit CCrc32(uint32_t start);

    void Update(uint8_t byte);
    void Reset() { iValue = 0; }
    uint32_t GetValue() const { return iValue; }
    void SetValue(uint32_t v) { iValue = v; }

private:
    uint32_t iValue;
};
