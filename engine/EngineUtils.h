#pragma once
// Small helpers shared by the engine and the application.
#include "foundation/PString.h"
#include "XString.h"

#include <cstdint>
#include <string>
#include <type_traits>

// The wall clock (time of day) in seconds, with microseconds as the fraction:
// the process clock (tarvo::foundation::Clock::Current), so that tests can
// drive it. The engine reads the time of day only through this.
double GetTimeSeconds();

// The text of a C string: "" for null.
inline const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// The UTF-8 text of a platform string: "" for null.
std::string Utf8Of(const PStringRef& text);

// What follows the last '/' of a path (the whole path when it has none):
// "/a/b.txt" gives "b.txt", "/a/" gives "".
std::string LastPathComponent(const std::string& path);

// True when some byte of the C text is an upper-case letter by the C
// library's classification; false for null.
bool StringHasUppercase(const char* text);

// Upper-cases a C string in place (the C library's classification); null
// does nothing.
void StrToUpper(char* text);

// The big-endian 32-bit value of four bytes.
uint32_t ReadUInt32BE(const uint8_t* bytes);

// The four characters of a four-character code, most significant first, as
// a value of its own.
XString OSTypeToText(uint32_t code);

// Releases what a question sheet's context record holds: its two retained
// objects (iObject1, iObject2) and its optional owned engine object
// (iOwned). The record itself stays with its owner, who deletes it.
// Works on any record type with those three members, whether they are smart
// pointers or (for iOwned) a plain owning pointer.
template <class Context> void FreeSheetContext(Context* context)
{
    if (context == nullptr) return;
    context->iObject1 = nullptr;
    context->iObject2 = nullptr;
    if constexpr (std::is_pointer_v<decltype(context->iOwned)>) {
        delete context->iOwned;
        context->iOwned = nullptr;
    } else {
        context->iOwned = nullptr;
    }
}
