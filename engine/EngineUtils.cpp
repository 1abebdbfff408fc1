/*
 * Reads the process clock and converts or inspects short texts, paths and four-byte codes. Nothing
 * here keeps state between calls.
 */
#include "EngineUtils.h"

#include "foundation/Clock.h"

#include <cctype>

double GetTimeSeconds()
{
    // The process clock: the real time of day unless a test installed its own.
    return tarvo::foundation::Clock::Current().Now();
}

std::string Utf8Of(const PStringRef& text)
{
    return text ? PStringToUTF8(text) : std::string();
}

std::string LastPathComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StringHasUppercase(const char* text)
{
    if (text == nullptr) return false;
    // Read as unsigned char: std::isupper is undefined for negative values other than EOF, which a
    // signed char gives for bytes above 0x7F.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (std::isupper(*p)) return true;
    }
    return false;
}

void StrToUpper(char* text)
{
    if (text == nullptr) return;
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

uint32_t ReadUInt32BE(const uint8_t* bytes)
{
    // Widened before shifting, since a byte of 0x80 or more shifted by 24 would overflow int.
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

XString OSTypeToText(uint32_t code)
{
    // Code 0x54455854 fills in T, E, X, T; the fifth byte terminates the text.
    char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                    static_cast<char>(code >> 8), static_cast<char>(code), '\0'};
    return XString(text);
}
