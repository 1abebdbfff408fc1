#pragma once
// Small helpers shared by the engine and the application.
#include "XString.h"

#include <cstdint>
#include <type_traits>

// The wall clock (time of day) in seconds, with microseconds as the fraction.
double GetTimeSeconds();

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
template <class Context>
void FreeSheetContext(Context* context)
{
    if (context == nullptr)
        return;
    context->iObject1 = nullptr;
    context->iObject2 = nullptr;
    if constexpr (std::is_pointer_v<decltype(context->iOwned)>) {
        delete context->iOwned;
        context->iOwned = nullptr;
    } else {
        context->iOwned = nullptr;
    }
}
