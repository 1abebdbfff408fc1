#include "PasswordScrambler.h"

#include "Base64.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The fixed constants of the stored forms. Changing any of them makes texts
// stored before unreadable.
constexpr size_t kMaxBytes = 512;
constexpr uint8_t kKey = 0xA7;       // combined with every byte ("$", "#")
constexpr uint8_t kSecondKey = 0x3C; // the "*" form, and the filler bytes
constexpr uint8_t kThreshold = 0xC0; // stored values above it get a filler
constexpr uint8_t kFillerOffset = 0x07;
constexpr uint8_t kFillerLow = 0x21; // fillers outside [low, high] become '.'
constexpr uint8_t kFillerHigh = 0x7E;

std::string Plain(const std::string& raw)
{
    // A zero byte ends the plain text, as it ends a C string.
    size_t nul = raw.find('\0');
    return nul == std::string::npos ? raw : raw.substr(0, nul);
}

std::string UnscrambleBytes(const uint8_t* bytes, size_t count)
{
    std::string plain;
    for (size_t i = 0; i < count && plain.size() < kMaxBytes; ++i) {
        uint8_t stored = bytes[i];
        if (stored == 0) break; // the stored bytes are read as a C string
        plain.push_back(static_cast<char>(stored ^ kKey));
        if (stored > kThreshold) ++i; // skip the filler
    }
    return Plain(plain);
}

} // namespace

void ScramblePassword(XString& text)
{
    size_t length = text.Value != nullptr ? std::strlen(text.Value) : 0;
    if (length > kMaxBytes) length = kMaxBytes;

    std::vector<uint8_t> scrambled;
    scrambled.reserve(2 * length);
    for (size_t i = 0; i < length; ++i) {
        uint8_t byte = static_cast<uint8_t>(text.Value[i]);
        uint8_t stored = byte ^ kKey;
        scrambled.push_back(stored);
        if (stored > kThreshold) {
            uint8_t filler = static_cast<uint8_t>((byte ^ kSecondKey) + kFillerOffset);
            if (filler < kFillerLow || filler > kFillerHigh) filler = '.';
            scrambled.push_back(filler);
        }
    }

    std::string result = "$";
    if (!scrambled.empty()) {
        int32_t encodedLength = Base64EncodedLength(static_cast<int32_t>(scrambled.size()));
        std::vector<uint8_t> encoded(static_cast<size_t>(encodedLength));
        if (Base64Encode(scrambled.data(), static_cast<int32_t>(scrambled.size()), encoded.data(),
                         &encodedLength) == 0)
            result.append(reinterpret_cast<const char*>(encoded.data()), static_cast<size_t>(encodedLength));
    }
    text = result.c_str();
}

void UnscramblePassword(XString& text)
{
    if (text.Value == nullptr) return;
    const char* value = text.Value;
    size_t length = std::strlen(value);
    std::string plain;

    switch (value[0]) {
    case '$': {
        int32_t decodedLength = static_cast<int32_t>(length);
        std::vector<uint8_t> decoded(length > 0 ? length : 1);
        if (Base64Decode(reinterpret_cast<const uint8_t*>(value + 1), static_cast<int32_t>(length - 1),
                         decoded.data(), &decodedLength) != 0)
            decodedLength = 0;
        plain = UnscrambleBytes(decoded.data(), static_cast<size_t>(decodedLength));
        break;
    }
    case '#':
        plain = UnscrambleBytes(reinterpret_cast<const uint8_t*>(value + 1), length - 1);
        break;
    case '*':
        for (size_t i = 1; i < length && plain.size() < kMaxBytes; ++i)
            plain.push_back(static_cast<char>(static_cast<uint8_t>(value[i]) ^ kSecondKey));
        plain = Plain(plain);
        break;
    default:
        return;
    }
    text = plain.c_str();
}

bool IsScrambledPassword(char firstCharacter)
{
    return firstCharacter == '$';
}
